// The enhanced road view: the high-resolution renderer laid over the EGA picture.
#pragma once

// Sprites at full detail (true) or with detail chosen by the frame time (false).
extern bool enh_sprite_detail_max;

// Sets the renderer up and registers its overlay hooks with the EGA composer.
void enh_init();
