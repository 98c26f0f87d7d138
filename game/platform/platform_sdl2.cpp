// The SDL2 backend (not written yet).
#include "platform/platform.h"

const PlatBackend* plat_sdl2() { return nullptr; }
