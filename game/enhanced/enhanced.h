// The enhanced road view: the high-resolution renderer laid over the EGA picture.
#pragma once

// Sprites at full detail (true) or with detail chosen by the frame time (false).
extern bool enh_sprite_detail_max;

// Sets the renderer up and registers its overlay hooks with the EGA composer.
void enh_init();

#include "platform/mem.h"

// The stage run's calls: at stage start, at stage end, after a crash, and once
// per frame while driving.
void enh_stage_begin();
void enh_stage_end();
void enh_life_reset();
void enh_frame();
// The gear box at 8 steps a second, and the crash with its cracks (in place of
// the DOS routines).
void enh_gear_box();
void enh_crash_sequence();
// Keeps a shape drawn on the EGA frame over the enhanced view.
void enh_cover_sprite(FarPtr shape);
