// The enhanced road view: while a stage is driven, the road window is drawn
// again as a supersampled, hazed and sharpened true-colour picture at the
// output resolution and laid over the EGA picture, which keeps the dashboard,
// the mirror and all text.
#pragma once

#include <cstdint>

#include "platform/mem.h"

// Sprites at full detail (true) or with detail chosen by their size (false).
extern bool enh_sprite_detail_max;

// Builds the tables and registers the overlay hooks with the EGA composer.
void enh_init();
// The stage run: at stage start, at stage end, after a crash, once per frame.
void enh_stage_begin();
void enh_stage_end();
void enh_life_reset();
void enh_frame();
// The stage run drew the shape on the EGA frame; it must stay visible over the view.
void enh_cover_sprite(FarPtr shape);
// The gear box and the crash sequence, in place of the DOS routines.
void enh_gear_box();
void enh_crash_sequence();

// The DOS routines of the road scene that the enhanced view wraps: the road
// scene's own by default; tests put fakes in their place (null: the defaults).
// A hook left null is skipped.
struct EnhDosHooks {
    void (*gear_box_draw)() = nullptr;   // the DOS gear-box drawing
    void (*crash_redraw)() = nullptr;    // mirror background, mirror road, buffer overlays, road buffer to the screen
    void (*wait_fire)() = nullptr;       // wait for the fire button
};
void enh_set_dos_hooks(const EnhDosHooks* hooks);
