// Stand-ins for the routines of the road scene, the simulation's set-up, the
// enhanced view's stage calls until those modules are built: each ends the program with a clear message.
#include "enhanced/enhanced.h"
#include "platform/res.h"
#include "port/scene.h"
#include "port/sim.h"

namespace {
[[noreturn]] void pending(const char* what) { fatal("%s is not built yet", what); }
}  // namespace

#define VN_PENDING(name) \
    void name() { pending(#name); }
VN_PENDING(project_road_main)
VN_PENDING(project_road_mirror)
VN_PENDING(select_screen)
VN_PENDING(select_road_buffer)
VN_PENDING(present_road_buffer)
VN_PENDING(fill_scenery_above_road)
VN_PENDING(draw_road_main)
VN_PENDING(draw_mirror_background)
VN_PENDING(draw_road_mirror)
VN_PENDING(draw_buffer_overlays)
VN_PENDING(draw_dashboard_dynamic)
VN_PENDING(draw_gear_box)
VN_PENDING(dealership_ending)
VN_PENDING(wait_fire_button)
VN_PENDING(enh_stage_begin)
VN_PENDING(enh_stage_end)
VN_PENDING(enh_life_reset)
VN_PENDING(enh_frame)
VN_PENDING(enh_gear_box)
VN_PENDING(enh_crash_sequence)
VN_PENDING(stage_init_road_ptr)
VN_PENDING(reset_car_state)
VN_PENDING(stage_enter_install_isr)
VN_PENDING(snapshot_sim_state)
void enh_cover_sprite(FarPtr) { pending("enh_cover_sprite"); }
