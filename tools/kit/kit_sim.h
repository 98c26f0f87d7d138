// The demo game's driving data, all invented: the input and drag tables, the
// engine tones, the interpolation tables, the road types and the road maps of
// the five stages, the traffic, radar and police tables, par times and base
// points, and the three cars (the car list and each car's data record).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

void kit_sim_items(KitModule& m);
// CARS.TXT and each car's "%s.bin" record.
bool kit_sim_files(const std::string& dir, std::string* err);

constexpr int KIT_CAR_COUNT = 3;
constexpr uint32_t KIT_CAR_RECORD_SIZE = 1238;
// The names in CARS.TXT, in order.
extern const char* const kit_car_names[KIT_CAR_COUNT];
// Car i's data record, as its .bin file holds it.
std::vector<uint8_t> kit_car_record(int car);
