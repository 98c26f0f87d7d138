// The held-keys switch of the keyboard input. May be set before host_init.
#include "platform/host.h"

static bool g_held_keys = true;

void host_set_held_keys(bool on) { g_held_keys = on; }
bool host_held_keys() { return g_held_keys; }
