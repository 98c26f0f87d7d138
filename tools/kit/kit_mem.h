// The kit's executable-image area: the build identity and the loader's seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"

// The contributor's items: the build digits and the road shape file's name.
void kit_mem_items(KitModule& m);

// The 20 build digits the kit writes at DG:0x00DE: the build's VN_BUILD_DIGITS
// when set, else a fixed number of our own.
const char* kit_build_digits();

// A module of size bytes with stretches of noise and runs of 0x00, 0x90 and 0xFF.
std::vector<uint8_t> kit_random_module(uint32_t seed, size_t size);

// Seeds of fuzz_mem_load_exe: kit executables in every packing.
bool kit_mem_fuzz_seeds(const std::string& dir, std::string* err);
