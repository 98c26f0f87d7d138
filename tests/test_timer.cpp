// The tick timer and the speaker sequencer: per-tick traces of the speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/mem.h"
#include "platform/platform_headless.h"
#include "platform/timer.h"

namespace {

constexpr uint16_t SOUND_SEG = 0x3000;
// Loop sounds sit 256 bytes above the one-shot that play() writes at offset 0, so a test can hold
// both at once.
constexpr uint16_t LOOP_OFF = 0x0100;

// Note n has divisor 1000 + n, so a trace shows which note sounds.
void set_note_table() {
    for (int n = 1; n <= 92; ++n) dg_ww(uint16_t(DG_NOTE_TABLE + 2 * n), uint16_t(1000 + n));
}

// Sound data used below: a note is its number, a duration d and a zero byte, and takes d + 1
// ticks, so {7, 3, 0} lasts 4. Note 0 is a rest and 0xFF ends the sound. The offset wraps at 16
// bits.
void put_sound(uint16_t off, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) mem_wb(SOUND_SEG, uint16_t(off + i), bytes[i]);
}

// Per tick: the note number sounding ("." when silent).
std::string trace(int ticks) {
    std::string out;
    for (int t = 0; t < ticks; ++t) {
        // The tick runs before the speaker is read, so the first item shows the state after the
        // first tick. The divisor is read only while the speaker is on, because it keeps its last
        // value in silence.
        timer_isr();
        if (!out.empty()) out += ' ';
        out += timer_spk_on() ? std::to_string(timer_spk_divisor() - 1000) : ".";
    }
    return out;
}

// n copies of an item.
std::string times(int n, const std::string& item) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + item;
    return out;
}
// Puts one space between parts and none beside an empty one, to match the format of trace().
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() || p.empty() ? "" : " ") + p;
    return out;
}

class Sequencer : public ::testing::Test {
protected:
    // Memory is cleared first because the note table, flags and sequencer state all live in it.
    // Tests with a table of cases call this again for each row, so that no row inherits a shift,
    // counter or position from the one before.
    void SetUp() override {
        std::memset(mem, 0, sizeof mem);
        set_note_table();
        dg_wb(DG_SND_FLAGS, SND_SOUND_ON);
        timer_install_menu();
    }
    void play(const std::vector<uint8_t>& bytes) {
        put_sound(0, bytes);
        snd_play_oneshot(far_make(SOUND_SEG, 0));
    }
};

}  // namespace

// The gap is d >> shift ticks, taken from the note's own d + 1: 10 >> 2 = 2 silent ticks out of
// 11. Note 8 has d = 0, so its gap is 0 and its single tick sounds.
TEST_F(Sequencer, ArticulationShiftLeavesAGapAtTheNoteEnd) {
    // Shift 2 on duration 10: 9 ticks on, 2 off, the next command 11 ticks later.
    play({0xFE, 2, 7, 10, 0, 8, 0, 0, 0xFF});
    EXPECT_EQ(trace(14), join({times(9, "7"), ". .", "8", ". ."}));
    EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE);
}

// Shift 0 is a special case: 3 >> 0 would give a gap of 3 ticks, yet the note sounds for all 4.
TEST_F(Sequencer, ShiftZeroHoldsTheNoteIntoTheNextCommand) {
    struct Case {
        uint8_t shift;
        std::string want;
    };
    const Case cases[] = {
        {0, join({times(4, "7"), "8 8", ". .", "."})},
        {16, join({times(4, "7"), "8 8", ". .", "."})},       // 16 and up: no gap either
        {1, "7 7 7 . 8 8 . . ."},                             // off points 3 >> 1 and 1 >> 1
    };
    for (const Case& c : cases) {
        SetUp();
        play({0xFE, c.shift, 7, 3, 0, 8, 1, 0, 0, 1, 0, 0xFF});
        EXPECT_EQ(trace(9), c.want) << "shift " << int(c.shift);
    }
}

// 0xFD, 0xFC and 0xFB open repeat slots 0, 1 and 2, and a counter of c gives c + 1 passes. 0xFA,
// 0xF9 and 0xF8 close them; 0xF7, 0xF6 and 0xF5 jump past the close on the last pass. None of
// these takes a tick. An inner slot gets its counter afresh on each outer pass, hence 3 4 4 twice.
TEST_F(Sequencer, RepeatSlotsAndLeaveOnLastPass) {
    struct Case {
        const char* what;
        std::vector<uint8_t> sound;
        std::string want;
    };
    const Case cases[] = {
        {"slot 0, counter 2: three passes", {0xFD, 2, 0, 1, 0, 0, 0xFA, 9, 0, 0, 0xFF}, "1 1 1 9 ."},
        {"slot 1, counter 0: one pass", {0xFC, 0, 0, 1, 0, 0, 0xF9, 9, 0, 0, 0xFF}, "1 9 ."},
        {"slot 1 leaves on its last pass", {0xFC, 1, 0, 1, 0, 0, 0xF6, 2, 0, 0, 0xF9, 9, 0, 0, 0xFF},
         "1 2 1 9 ."},
        {"slot 2 leaves on its last pass", {0xFB, 2, 0, 1, 0, 0, 0xF5, 2, 0, 0, 0xF8, 9, 0, 0, 0xFF},
         "1 2 1 2 1 9 ."},
        {"slot 0: a leave before the body", {0xFD, 1, 0, 0xF7, 1, 0, 0, 0xFA, 0xFF}, "1 ."},
        {"nested: slot 0 twice around slot 2 twice",
         {0xFD, 1, 0, 3, 0, 0, 0xFB, 1, 0, 4, 0, 0, 0xF8, 0xFA, 0xFF}, "3 4 4 3 4 4 ."},
    };
    for (const Case& c : cases) {
        SetUp();
        play(c.sound);
        // Runs one tick per expected item: "1 9 ." has two spaces, so three ticks.
        EXPECT_EQ(trace(int(std::count(c.want.begin(), c.want.end(), ' ')) + 1), c.want) << c.what;
    }
}

TEST_F(Sequencer, PauseSilencesAtOnceAndFreezesTheSequence) {
    play({5, 5, 0, 6, 0, 0, 0xFF});
    EXPECT_EQ(trace(2), "5 5");
    // Note 5 has used 2 of its 6 ticks, and the paused ticks do not count against it. The speaker
    // is switched on only when a note starts, so ending the pause does not bring this one back.
    dg_wb(DG_PAUSED, 1);
    EXPECT_EQ(trace(3), ". . .");
    dg_wb(DG_PAUSED, 0);
    // The note's remaining 4 ticks run out silently; then the next note.
    EXPECT_EQ(trace(6), ". . . . 6 .");
}

TEST_F(Sequencer, SoundOffLetsTheNotePlayOutThenStopsAndSoundOnResumesTheLoop) {
    put_sound(LOOP_OFF, {3, 2, 0, 4, 2, 0, 0xFF});
    snd_set_loop(far_make(SOUND_SEG, LOOP_OFF));
    EXPECT_EQ(trace(2), "3 3");
    dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) & ~SND_SOUND_ON));   // the sound-off key
    EXPECT_EQ(trace(3), "3 . .");
    EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE);
    EXPECT_EQ(dg_rb(DG_SND_FLAGS), SND_LOOP_ON);
    // The sound-on key: bit 2 set again, the loop marked as playing.
    dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) | SND_SOUND_ON));
    // The stop cleared this byte, so it is set again along with the flag. The position was kept,
    // so the loop goes on at note 4 instead of starting over at 3.
    dg_wb(DG_SND_PLAYING, SND_PLAYING_LOOP);
    EXPECT_EQ(trace(7), "4 4 4 3 3 3 4");
}

TEST_F(Sequencer, OneShotPlaysOverTheLoopAndTheLoopRestartsAfterIt) {
    put_sound(LOOP_OFF, {1, 1, 0, 2, 1, 0, 0xFF});
    snd_set_loop(far_make(SOUND_SEG, LOOP_OFF));
    EXPECT_EQ(trace(3), "1 1 2");
    play({7, 2, 0, 0xFF});
    // The loop's note finishes, the one-shot plays, then the loop from its start.
    EXPECT_EQ(trace(8), "2 7 7 7 1 1 2 2");
    // The one-shot leaves no bit of its own behind once it has ended.
    EXPECT_EQ(dg_rb(DG_SND_FLAGS), SND_LOOP_ON | SND_SOUND_ON);

    // The last trace ended on the final tick of note 2, so this one-shot has no note to wait for
    // and sounds at once.
    play({7, 1, 0, 0xFF});
    EXPECT_EQ(trace(2), "7 7");
    snd_stop_oneshot();
    EXPECT_EQ(trace(3), "1 1 2") << "the one-shot's note ends, then the loop starts again";

    snd_stop_all();
    EXPECT_EQ(trace(3), "2 . .") << "the current note finishes, then silence";
    EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE);
}

// The end byte and the jump back to the start take no tick: five ticks give five notes.
TEST_F(Sequencer, ALoopSoundWrapsAtItsEnd) {
    put_sound(LOOP_OFF, {0xFE, 0, 85, 0, 0, 86, 0, 0, 0xFF});
    snd_set_loop(far_make(SOUND_SEG, LOOP_OFF));
    EXPECT_EQ(trace(5), "85 86 85 86 85");
}

// Unlike 0xFF, which hands over to a waiting loop, these bytes leave nothing playing, though the
// loop's flag stays set. 0xF4 is the upper edge, as 0xF5 is already a repeat command.
TEST_F(Sequencer, BytesFrom0x80To0xF4EndAllSound) {
    for (int b : {0x80, 0x81, 0xA7, 0xF0, 0xF4}) {
        SetUp();
        put_sound(LOOP_OFF, {1, 0, 0, 0xFF});
        snd_set_loop(far_make(SOUND_SEG, LOOP_OFF));
        play({2, 0, 0, uint8_t(b), 3, 0, 0});
        EXPECT_EQ(trace(4), "2 . . .") << std::hex << b;
        EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE) << std::hex << b;
        EXPECT_EQ(dg_rb(DG_SND_FLAGS), SND_LOOP_ON | SND_SOUND_ON) << std::hex << b;
    }
}

// Neither command uses up time and the loop wraps within the tick, so without a limit timer_isr()
// would never return.
TEST_F(Sequencer, ARunawayLoopIsStoppedWithinOneTick) {
    // A loop of only a shift and its end never reaches a note or a rest.
    put_sound(LOOP_OFF, {0xFE, 1, 0xFF});
    snd_set_loop(far_make(SOUND_SEG, LOOP_OFF));
    EXPECT_EQ(trace(2), ". .");
    EXPECT_EQ(dg_rb(DG_SND_PLAYING), SND_PLAYING_NONE);
}

// This is the reverse of the usual x86 far pointer, which has its offset first, so the two words
// must be read separately. Setting a loop while nothing plays also sets the current position.
TEST_F(Sequencer, SoundPointersAreStoredSegmentFirst) {
    snd_set_loop(far_make(0x1234, 0x5678));
    EXPECT_EQ(dg_rw(DG_SND_LOOP), 0x1234);
    EXPECT_EQ(dg_rw(DG_SND_LOOP + 2), 0x5678);
    EXPECT_EQ(dg_rw(DG_SND_POS), 0x1234);
    EXPECT_EQ(dg_rw(DG_SND_POS + 2), 0x5678);
}

// The split falls inside note 3, whose third byte comes from offset 0. Reading on linearly would
// fetch it from 0x40000 instead of 0x30000.
TEST_F(Sequencer, TheSequencerRunsInsideItsSegment) {
    // A sound at the end of its segment continues at offset 0 of the same segment.
    put_sound(0xFFFE, {3, 1});
    put_sound(0x0000, {0, 4, 0, 0, 0xFF});
    snd_play_oneshot(far_make(SOUND_SEG, 0xFFFE));
    EXPECT_EQ(trace(4), "3 3 4 .");
}

TEST(Timer, DividerCountsDownAndReloads) {
    std::memset(mem, 0, sizeof mem);
    timer_install_menu();
    std::string seen;
    for (int i = 0; i < 7; ++i) {
        timer_isr();
        seen += std::to_string(dg_rw(DG_DIV_COUNT)) + " ";
    }
    // The tick that would bring the count to 0 reloads it, so 0 is never seen: the fifth tick goes
    // from 1 to 5.
    EXPECT_EQ(seen, "4 3 2 1 5 4 3 ");
    EXPECT_EQ(dg_rw(DG_TICKS), 7);

    timer_install_drive();
    EXPECT_EQ(dg_rw(DG_DIV_RELOAD), 32000);
    EXPECT_EQ(dg_rw(DG_DIV_COUNT), 3) << "the countdown is left as it is";
    EXPECT_EQ(dg_rb(DG_MENU_MODE), 0);
}

TEST(Timer, TickCounterWrapsAndElapsedIsTheAbsoluteDifference) {
    std::memset(mem, 0, sizeof mem);
    dg_ww(DG_TICKS, 0xFFFF);
    timer_isr();
    EXPECT_EQ(dg_rw(DG_TICKS), 0);
    dg_ww(DG_TICKS, 100);
    EXPECT_EQ(ticks_elapsed(90), 10);
    EXPECT_EQ(ticks_elapsed(110), 10);
    dg_ww(DG_TICKS, 2);
    // The true distance from 65530 to 2 is 8 ticks, but the plain difference is 65528, which
    // exceeds nearly any wait.
    EXPECT_EQ(ticks_elapsed(65530), 65528) << "a wait across the wrap ends early";
}

TEST(Timer, InstallAndRestoreSilenceTheSpeaker) {
    std::memset(mem, 0, sizeof mem);
    for (int n = 1; n <= 92; ++n) dg_ww(uint16_t(DG_NOTE_TABLE + 2 * n), 1193);
    dg_wb(DG_SND_FLAGS, SND_SOUND_ON);
    timer_install_menu();
    mem_wb(0x3000, 0, 10);
    // The third byte is 0 from the memset, so the note lasts 51 ticks and is still sounding when
    // timer_restore() cuts it off.
    mem_wb(0x3000, 1, 50);
    snd_play_oneshot(far_make(0x3000, 0));
    timer_isr();
    EXPECT_TRUE(timer_spk_on());
    timer_restore();
    EXPECT_FALSE(timer_spk_on());
    EXPECT_EQ(timer_spk_divisor(), 1193) << "the divisor stays";
    EXPECT_FALSE(timer_is_hooked());
}

int g_driving_ticks = 0;
void driving_tick() { ++g_driving_ticks; }

// While a driving handler is set, DG_TICKS stands still, which shows that timer_isr() is not run
// as well. Setting nullptr gives the ticks back to it.
TEST(Timer, HostTickRunsTheDrivingHandlerInsteadOfTheIsr) {
    std::memset(mem, 0, sizeof mem);
    timer_host_tick();
    EXPECT_EQ(dg_rw(DG_TICKS), 1);
    timer_set_driving_isr(driving_tick);
    timer_host_tick();
    EXPECT_EQ(g_driving_ticks, 1);
    EXPECT_EQ(dg_rw(DG_TICKS), 1);
    timer_set_driving_isr(nullptr);
    timer_host_tick();
    EXPECT_EQ(dg_rw(DG_TICKS), 2);
}

// Here the ticks come from the host pump, not from direct calls of timer_isr(), so the waits need
// a running host. The headless platform is reset and selected before host_init().
class TimerWaits : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(mem, 0, sizeof mem);
        headless_reset();
        plat_select(plat_headless());
        ASSERT_TRUE(host_init("game", 1));
        timer_init();
        timer_install_menu();
    }
    void TearDown() override { host_shutdown(); }
};

TEST_F(TimerWaits, DelayTicksPumpsUntilTheTicksHavePassed) {
    EXPECT_EQ(delay_ticks(0), 0);
    EXPECT_EQ(host_ticks_run(), 0u) << "a delay of 0 does not pump";
    dg_ww(DG_TICKS, 500);
    const uint16_t waited = delay_ticks(25);
    EXPECT_GE(waited, 25);
    // One pump can run several ticks and the wait checks the counter only between pumps, so it may
    // overshoot, by no more than one pump.
    EXPECT_LE(waited, 25 + HOST_MAX_TICKS_PER_PUMP);
    EXPECT_EQ(dg_rw(DG_TICKS), 500 + waited);
}

// The wait is measured from the stored start, 1000 + 30 = 1030, and not from the call, so work
// done in between shortens it. The deadline stays stored, and a second wait returns without
// pumping.
TEST_F(TimerWaits, WaitDeadlineWaitsFromTheDeadlineStart) {
    dg_ww(DG_TICKS, 1000);
    set_deadline(30);
    EXPECT_EQ(dg_rw(DG_DEADLINE_START), 1000);
    EXPECT_EQ(dg_rw(DG_DEADLINE_LEN), 30);
    wait_deadline();
    EXPECT_GE(dg_rw(DG_TICKS), 1030);
    const uint16_t now = dg_rw(DG_TICKS);
    wait_deadline();
    EXPECT_EQ(dg_rw(DG_TICKS), now) << "a passed deadline does not wait";
}
