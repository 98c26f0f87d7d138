// The enhanced road view.
#include "enhanced/enhanced.h"

bool enh_sprite_detail_max = true;

void enh_init() {}
