/*
 * Checks the rule that decides whether a stored window position can be used again, and the pixels
 * of the drawn icon. The position rule gets text and a list of display rectangles and answers with
 * a yes or no and the coordinates. The icon is first compared with a picture in letters at 16
 * pixels; the scaling test then uses that size as its reference, so it rests on the first icon
 * test.
 */
#include "platform/icon.h"
#include "core/placement.h"
#include "testutil.h"

TEST(Placement, Rule) {
    // The second display begins where the first ends and reaches to 1920 + 1280 = 3200, so a
    // stored x of 3190 is still inside it and 3300 is past it.
    const std::vector<PlaceRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* stored;
        bool placed;
        int x, y;
    } cases[] = {
        {"100,200", true, 100, 200},
        {"-260,100", true, -260, 100},     // centre off to the left, the corner point on screen
        {"-300,100", false, 0, 0},         // neither point on a display
        {"3000,500", true, 3000, 500},     // the second display
        {"3190,1000", true, 3190, 1000},   // the corner point on the second display
        {"3300,100", false, 0, 0},
        {"100,1073", false, 0, 0},   // y + 8 below every display
        {"100,-8", true, 100, -8},
        {"", false, 0, 0},
        {"100", false, 0, 0},
        {"100,", false, 0, 0},
        {"x,y", false, 0, 0},
        {"100,200,300", false, 0, 0},
        {"9223372036854775807,0", false, 0, 0},
        {"99999999999999999999,0", false, 0, 0},
        {"4294967396,100", false, 0, 0},   // would wrap to 100 in 32 bits
        {" 100 , 200 ", true, 100, 200},
    };
    for (const Case& c : cases) {
        // The outputs are compared only for an accepted position; what a refusal leaves in them is
        // not fixed here.
        int x = -1, y = -1;
        EXPECT_EQ(place_window(c.stored, 520, two, &x, &y), c.placed) << c.stored;
        if (c.placed) {
            EXPECT_EQ(x, c.x) << c.stored;
            EXPECT_EQ(y, c.y) << c.stored;
        }
    }
    int x = 0, y = 0;
    // With no displays at all, even a well-formed position is refused.
    EXPECT_FALSE(place_window("100,100", 520, {}, &x, &y));
}

TEST(Icon, MasterPixels) {
    std::vector<uint32_t> p = icon_pixels(16);
    ASSERT_EQ(p.size(), 256u);
    // A dot has two meanings: white inside the frame and fully transparent outside it. The
    // position decides which one, in the expression below.
    const char* want[16] = {
        "..pq............", "..pqXXXXXXXXXXXX", "..pqXXX..XX..XXX", "..pqXXX..XX..XXX",
        "..pqX..XX..XX..X", "..pqX..XX..XX..X", "..pqXXX..XX..XXX", "..pqXXX..XX..XXX",
        "..pqX..XX..XX..X", "..pqX..XX..XX..X", "..pqXXXXXXXXXXXX", "..pq............",
        "..pq............", "..pq............", "..pq............", "..pq............",
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The white area is x 5 to 14 and y 2 to 9, just within the X border. The dot at (7,
            // 2) is therefore white, while the one at (0, 0) is 0.
            uint32_t c = want[y][x] == 'p'                                            ? 0xFF606060
                         : want[y][x] == 'q'                                          ? 0xFF909090
                         : want[y][x] == 'X'                                          ? 0xFF101010
                         : want[y][x] == '.' && x >= 5 && x <= 14 && y >= 2 && y <= 9 ? 0xFFFFFFFF
                                                                                      : 0;
            EXPECT_EQ(p[y * 16 + x], c) << x << "," << y;
        }
}

TEST(Icon, NearestScaling) {
    std::vector<uint32_t> m = icon_pixels(16);
    for (int size : icon_sizes) {
        std::vector<uint32_t> p = icon_pixels(size);
        // The size must hold before the loops index into the pixels.
        ASSERT_EQ(p.size(), size_t(size) * size);
        // Multiplying before dividing keeps the integer mapping right: at size 32, x = 10 gives
        // 160 / 32 = 5.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(p[y * size + x], m[(y * 16 / size) * 16 + x * 16 / size]) << size;
    }
    EXPECT_EQ(icon_pixels(32)[2 * 32 + 10 * 1], 0xFF101010u);   // (5, 1) of the master: the border
}
