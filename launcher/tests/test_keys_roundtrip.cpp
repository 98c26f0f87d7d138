// The launcher's --keys text against the game's own parser and lookup.
#include "core/keys.h"
#include "platform/keybind.h"
#include "testutil.h"

TEST(KeysRoundTrip, EveryStorableCodeReachesItsAction) {
    kb_init(KB_SET_DOS);
    int checked = 0;
    for (int key = 1; key <= KB_KEY_MASK; ++key) {
        for (int mods = 0; mods < 8; ++mods) {
            int code = key | (mods << 12);
            if (keys::load_code(code, -1) != code) continue;   // not storable: no name, or refused
            for (int action = 0; action < KEY_ACTION_COUNT; ++action) {
                // As the page leaves it: the action takes the key, and another
                // action holding the same key is left without one.
                auto codes = keys::default_codes();
                int other = keys::holder(codes, code, action);
                if (other >= 0) codes[other] = 0;
                codes[action] = code;
                std::string list = keys::keys_list(codes);
                kb_reset();
                ASSERT_TRUE(kb_parse(list.c_str())) << list;
                bool drop = false;
                EXPECT_EQ(kb_lookup(uint16_t(code), &drop), keys::actions[action].kb_index) << list;
                EXPECT_EQ(kb_bound_code(keys::actions[action].kb_index), code) << list;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 13 * 8 * 60);   // about seventy named, bindable keys
}
