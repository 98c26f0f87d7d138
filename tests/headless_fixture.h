// Test fixture: the host over the headless backend with the DOS key set.
#pragma once

#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/keybind.h"
#include "platform/platform_headless.h"

class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        plat_select(plat_headless());
        kb_init(KB_SET_DOS);
        ASSERT_TRUE(host_init("game", 1));
    }
    void TearDown() override { host_shutdown(); }
};
