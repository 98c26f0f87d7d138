// The Amiga driving rules. Until they are filled in, every hook gives the DOS
// value, as it does when no Amiga feature is chosen.
#include "port/sim_amiga.h"

void sim_amiga_stage_begin() {}
void sim_amiga_sign() {}
uint8_t sim_amiga_rules() { return 0; }
double amiga_road_width(uint16_t) { return 1.0; }
int16_t sim_amiga_extra_right() { return 0; }
uint16_t sim_amiga_traffic_speed(uint16_t table_speed, uint16_t, int) { return table_speed; }
uint16_t sim_amiga_trap_speed(uint16_t trap_speed) { return trap_speed; }
uint16_t sim_amiga_cop_speed() { return 60; }
bool sim_amiga_near_end() { return false; }
