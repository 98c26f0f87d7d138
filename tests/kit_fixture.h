// Test helper: a fresh mem that holds the demo kit's load module where the
// loader puts it (no build check, no resource manager start).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/kit.h"
#include "platform/mem.h"

inline void test_load_kit_module() {
    std::memset(mem, 0, MEM_SIZE);
    const std::vector<uint8_t> module = kit_module_bytes(kit_demo_module());
    std::memcpy(mem + mem_addr(MEM_LOAD_SEG, 0), module.data(), module.size());
}
