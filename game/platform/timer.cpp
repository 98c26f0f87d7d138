// The tick timer and the PC-speaker sequencer.
#include "platform/timer.h"

#include "platform/host.h"

namespace {

// Counts timer ticks and plays sounds on the PC speaker from them. The host calls timer_host_tick,
// which runs the driving handler or timer_isr; timer_isr counts, then lets the current note run
// out or has run_commands read the next one. The snd_ calls only set state in DGROUP, which later
// ticks act on. The waits compare the tick word while they pump the host.
TimerIsrFn g_driving_isr = nullptr;
bool g_timer_hooked = false;
uint8_t g_spk_port61 = 0;
uint16_t g_spk_divisor = 0;

constexpr uint8_t PORT61_SPEAKER_BITS = 0x03;

void speaker_off() {
    g_spk_port61 = uint8_t(g_spk_port61 & ~PORT61_SPEAKER_BITS);
    host_speaker(g_spk_divisor, false);
}

void speaker_note(uint16_t divisor) {
    g_spk_port61 = uint8_t(g_spk_port61 | PORT61_SPEAKER_BITS);
    g_spk_divisor = divisor;
    host_speaker(divisor, true);
}

// Stops the sound: nothing plays, only the loop and sound-on bits stay.
void stop_sound() {
    dg_wb(DG_SND_PLAYING, SND_PLAYING_NONE);
    dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) & (SND_LOOP_ON | SND_SOUND_ON)));
    dg_ww(DG_SND_LEFT, 0);
    speaker_off();
}

void start_loop() {
    dg_wb(DG_SND_PLAYING, SND_PLAYING_LOOP);
    dg_wb(DG_SND_FLAGS, SND_LOOP_ON | SND_SOUND_ON);
    dg_wfar_seg_first(DG_SND_POS, dg_rfar_seg_first(DG_SND_LOOP));
}

// Runs commands from the current position until a note or a rest, or until the
// sound stops.
void run_commands() {
    for (uint32_t done = 0;; ++done) {
        if (done >= TIMER_MAX_COMMANDS_PER_TICK) {
            stop_sound();
            return;
        }
        const uint8_t flags = dg_rb(DG_SND_FLAGS);
        // The playing codes 1 and 2 equal the flag bits of one-shot and loop, so the AND tells
        // whether the current kind is still switched on. After snd_stop_oneshot it is 0, and the
        // loop takes over or the sound stops.
        if ((dg_rb(DG_SND_PLAYING) & flags) == 0) {
            if (!(flags & SND_LOOP_ON)) {
                stop_sound();
                return;
            }
            start_loop();
        }
        const FarPtr pos = dg_rfar_seg_first(DG_SND_POS);
        const uint16_t seg = far_seg(pos);
        const uint16_t off = far_off(pos);
        const uint8_t cmd = mem_rb(seg, off);
        auto go_to = [&](uint16_t to) { dg_ww(uint16_t(DG_SND_POS + 2), to); };

        if (cmd <= 0x7F) {
            const uint16_t d = mem_rw(seg, uint16_t(off + 1));
            dg_ww(DG_SND_LEFT, d);
            go_to(uint16_t(off + 3));
            if (cmd == 0) {
                speaker_off();
            } else {
                const uint8_t shift = dg_rb(DG_SND_SHIFT);
                // The note is silenced when this many ticks are left. With d = 16 and shift 2 that
                // is 4: the speaker is on for 13 ticks and off for 4, and the next command is read
                // 17 ticks after this one. 0 never matches a running count, so the note then
                // sounds through.
                dg_ww(DG_SND_OFF_POINT, shift >= 1 && shift <= 15 ? uint16_t(d >> shift) : 0);
                speaker_note(dg_rw(uint16_t(DG_NOTE_TABLE + 2 * cmd)));
            }
            return;
        }
        if (cmd == 0xFF) {
            // A finished one-shot also comes here, so the loop resumes from its start, not where
            // it was interrupted.
            if (dg_rb(DG_SND_FLAGS) & SND_LOOP_ON) {
                start_loop();
                continue;
            }
            stop_sound();
            return;
        }
        if (cmd == 0xFE) {
            dg_wb(DG_SND_SHIFT, mem_rb(seg, uint16_t(off + 1)));
            go_to(uint16_t(off + 2));
        } else if (cmd >= 0xFB) {                   // repeat start, slots 0..2
            const uint16_t slot = uint16_t(2 * (0xFD - cmd));
            dg_ww(uint16_t(DG_REP_COUNT + slot), mem_rw(seg, uint16_t(off + 1)));
            dg_ww(uint16_t(DG_REP_START + slot), uint16_t(off + 3));
            go_to(uint16_t(off + 3));
        } else if (cmd >= 0xF8) {                   // repeat end
            const uint16_t slot = uint16_t(2 * (0xFA - cmd));
            // The count is of repeats, not passes: 2 goes to 1, 0 and then -1, so the body plays
            // three times.
            const uint16_t count = uint16_t(dg_rw(uint16_t(DG_REP_COUNT + slot)) - 1);
            dg_ww(uint16_t(DG_REP_COUNT + slot), count);
            if (int16_t(count) < 0) {
                go_to(uint16_t(off + 1));
            } else {
                dg_ww(uint16_t(DG_REP_END + slot), off);
                go_to(dg_rw(uint16_t(DG_REP_START + slot)));
            }
        } else if (cmd >= 0xF5) {                   // leave on the last pass
            const uint16_t slot = uint16_t(2 * (0xF7 - cmd));
            // A count of 0 marks the last pass. The jump goes to the repeat end command, which
            // takes the count to -1 and moves on. Its offset is stored when a pass loops back, so
            // the repeat must start with a count of at least 1.
            if (dg_rw(uint16_t(DG_REP_COUNT + slot)) == 0)
                go_to(dg_rw(uint16_t(DG_REP_END + slot)));
            else
                go_to(uint16_t(off + 1));
        } else {                                    // 0x80..0xF4: the end of all sound
            stop_sound();
            return;
        }
        if (!(dg_rb(DG_SND_FLAGS) & SND_SOUND_ON)) {
            stop_sound();
            return;
        }
    }
}

}  // namespace

void timer_init() { host_set_tick_handler(timer_host_tick); }

void timer_host_tick() {
    // A driving handler runs in place of timer_isr, so ticks and sound then advance only as far as
    // it sees to them.
    if (g_driving_isr)
        g_driving_isr();
    else
        timer_isr();
}

void timer_isr() {
    dg_ww(DG_TICKS, uint16_t(dg_rw(DG_TICKS) + 1));
    const int16_t count = int16_t(dg_rw(DG_DIV_COUNT) - 1);
    dg_ww(DG_DIV_COUNT, count > 0 ? uint16_t(count) : dg_rw(DG_DIV_RELOAD));

    if (dg_rb(DG_SND_PLAYING) == SND_PLAYING_NONE) return;
    if (dg_rb(DG_PAUSED) != 0) {
        // DG_SND_LEFT stands still during a pause. Afterwards the rest of the note passes
        // silently, as the speaker is turned on only when a note command is read.
        speaker_off();
        return;
    }
    const uint16_t left = dg_rw(DG_SND_LEFT);
    if (left != 0) {
        dg_ww(DG_SND_LEFT, uint16_t(left - 1));
        if (left == dg_rw(DG_SND_OFF_POINT)) speaker_off();
        return;
    }
    if (!(dg_rb(DG_SND_FLAGS) & SND_SOUND_ON)) {
        stop_sound();
        return;
    }
    run_commands();
}

void timer_set_driving_isr(TimerIsrFn fn) { g_driving_isr = fn; }

void timer_install_menu() {
    speaker_off();
    dg_ww(DG_DIV_RELOAD, TIMER_MENU_DIVIDER);
    dg_ww(DG_DIV_COUNT, TIMER_MENU_DIVIDER);
    dg_wb(DG_MENU_MODE, 1);
    dg_wb(DG_SND_PLAYING, SND_PLAYING_NONE);
    g_timer_hooked = true;
}

void timer_install_drive() {
    speaker_off();
    // DG_DIV_COUNT is left alone, unlike in timer_install_menu, so the running count ends before
    // the new value is loaded.
    dg_ww(DG_DIV_RELOAD, TIMER_DRIVE_DIVIDER);
    dg_wb(DG_MENU_MODE, 0);
    dg_wb(DG_SND_PLAYING, SND_PLAYING_NONE);
    g_timer_hooked = true;
}

void timer_restore() {
    if (!g_timer_hooked) return;
    speaker_off();
    g_timer_hooked = false;
}

bool timer_is_hooked() { return g_timer_hooked; }

uint16_t ticks_elapsed(uint16_t start) {
    const uint16_t now = dg_rw(DG_TICKS);
    return now >= start ? uint16_t(now - start) : uint16_t(start - now);
}

uint16_t delay_ticks(uint16_t n) {
    const uint16_t start = dg_rw(DG_TICKS);
    uint16_t e = ticks_elapsed(start);
    while (e < n) {
        host_pump();
        e = ticks_elapsed(start);
    }
    return e;
}

void set_deadline(uint16_t n) {
    dg_ww(DG_DEADLINE_START, dg_rw(DG_TICKS));
    dg_ww(DG_DEADLINE_LEN, n);
}

bool deadline_passed() { return ticks_elapsed(dg_rw(DG_DEADLINE_START)) >= dg_rw(DG_DEADLINE_LEN); }

void wait_deadline() {
    while (!deadline_passed()) host_pump();
}

// Replaces whatever plays, but only once the current note has run out, as DG_SND_LEFT is kept.
// SND_SOUND_ON is not set here; without it timer_isr stops the sound before its first command.
void snd_play_oneshot(FarPtr sound) {
    dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) | SND_ONESHOT_ON));
    dg_wb(DG_SND_PLAYING, SND_PLAYING_ONESHOT);
    dg_wfar_seg_first(DG_SND_POS, sound);
}

void snd_set_loop(FarPtr sound) {
    dg_wfar_seg_first(DG_SND_LOOP, sound);
    // While something plays only the loop pointer changes: a one-shot finishes first, and an older
    // loop plays to its end before start_loop picks up the new one.
    if (dg_rb(DG_SND_PLAYING) == SND_PLAYING_NONE) {
        dg_wb(DG_SND_PLAYING, SND_PLAYING_LOOP);
        dg_wfar_seg_first(DG_SND_POS, sound);
    }
    dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) | SND_LOOP_ON));
}

// Clears the bit only; the note in progress runs out before run_commands sees it.
void snd_stop_oneshot() { dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) & ~SND_ONESHOT_ON)); }

void snd_stop_all() {
    dg_wb(DG_SND_FLAGS, uint8_t(dg_rb(DG_SND_FLAGS) & ~(SND_ONESHOT_ON | SND_LOOP_ON)));
}

uint8_t timer_spk_port61() { return g_spk_port61; }
uint16_t timer_spk_divisor() { return g_spk_divisor; }
bool timer_spk_on() { return (g_spk_port61 & PORT61_SPEAKER_BITS) == PORT61_SPEAKER_BITS; }
