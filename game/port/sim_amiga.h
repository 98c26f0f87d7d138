// The Amiga release's driving rules, used by the simulation step when the
// features traffic, cops, wide-roads or signs are chosen. Without them every
// function gives the DOS value, so the step runs the DOS rules unchanged.
#pragma once

#include <cstdint>

// A stage starts: no speed-limit sign seen yet.
void sim_amiga_stage_begin();
// The player passes a speed-limit sign.
void sim_amiga_sign();
// Nonzero when any of the features traffic, cops, signs or wide-roads is chosen.
uint8_t sim_amiga_rules();
// The width factor in force at segment seg (1.0 for the normal road).
double amiga_road_width(uint16_t seg);
// Extra room on the right of the road at road_seg, in lateral units (16-bit).
int16_t sim_amiga_extra_right();
// A traffic car's speed in sub-positions per step: table_speed is the DOS
// table's, kind the slot's kind (word 6 / 40), ahead 0 oncoming, 1 ahead.
uint16_t sim_amiga_traffic_speed(uint16_t table_speed, uint16_t kind, int ahead);
// The radar threshold in speed units (mph x 256), from the DOS threshold.
uint16_t sim_amiga_trap_speed(uint16_t trap_speed);
// The police car's speed in a chase with the cops feature.
uint16_t sim_amiga_cop_speed();
// True when the road ends within the next 440 segments (road_seg included).
bool sim_amiga_near_end();
