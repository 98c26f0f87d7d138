// Test controls of the headless backend, over the records it keeps.
#include "headless_test.h"

const HeadlessState& headless_state() { return headless_hooks().st; }
uint64_t headless_slept_ns() { return headless_hooks().slept_ns; }
const std::vector<HeadlessMessageBox>& headless_message_boxes() { return headless_hooks().boxes; }

void headless_fail(HeadlessFail what, bool fail) { headless_hooks().fail[int(what)] = fail; }
void headless_set_cpu_count(int n) { headless_hooks().cpu_count = n; }
void headless_set_scale_refused(PlatScale mode, bool refused) {
    headless_hooks().scale_refused[int(mode)] = refused;
}
