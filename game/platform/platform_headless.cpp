// The headless backend (not written yet).
#include "platform/platform_headless.h"

const PlatBackend* plat_headless() { return nullptr; }
