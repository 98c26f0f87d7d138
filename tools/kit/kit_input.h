// The demo game's input tables: stick directions and keys to menu keys and
// driving commands, and the joystick's start state.
#pragma once

#include "kit/kit.h"

void kit_input_items(KitModule& m);
