// Test controls of the headless backend that only tests and benchmarks use:
// what the backend was asked to do, refusals on demand and the machine's shape.
// The controls a headless run needs (clock, events, captures) are in
// platform/platform_headless.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform_headless.h"
#include "platform/platform_headless_hooks.h"

const HeadlessState& headless_state();
uint64_t headless_slept_ns();               // total asked for by sleep_ns since reset
const std::vector<HeadlessMessageBox>& headless_message_boxes();

// Failures and machine shape (headless_reset puts them back).
void headless_fail(HeadlessFail what, bool fail);
void headless_set_cpu_count(int n);
void headless_set_scale_refused(PlatScale mode, bool refused);   // pixel_art refused by default
