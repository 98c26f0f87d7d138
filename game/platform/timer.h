// The DOS game's timer interrupt as a tick handler: the tick counter, the
// divider, the PC-speaker sound sequencer, the tick-based waits and the sound
// calls. The sequencer's state and sound data live in DGROUP.
#pragma once

#include <cstdint>

#include "platform/mem.h"

// DGROUP places of the timer and the sequencer.
constexpr uint16_t DG_PAUSED = 0x6424;          // byte
constexpr uint16_t DG_TICKS = 0x642A;
constexpr uint16_t DG_SND_POS = 0x642C;         // segment-first far pointer
constexpr uint16_t DG_SND_LOOP = 0x6430;        // segment-first far pointer
constexpr uint16_t DG_DIV_RELOAD = 0x6434;
constexpr uint16_t DG_DIV_COUNT = 0x6436;
constexpr uint16_t DG_SND_LEFT = 0x6438;
constexpr uint16_t DG_SND_OFF_POINT = 0x643A;
constexpr uint16_t DG_SND_SHIFT = 0x643C;       // byte
constexpr uint16_t DG_SND_PLAYING = 0x643D;     // byte: 0 nothing, 1 one-shot, 2 loop
constexpr uint16_t DG_SND_FLAGS = 0x643E;       // byte: bit 0 one-shot, 1 loop, 2 sound on
constexpr uint16_t DG_MENU_MODE = 0x643F;       // byte
constexpr uint16_t DG_REP_COUNT = 0x6440;       // 3 words
constexpr uint16_t DG_REP_START = 0x6446;       // 3 words
constexpr uint16_t DG_REP_END = 0x644C;         // 3 words
constexpr uint16_t DG_NOTE_TABLE = 0x6452;      // divisor of note n at + 2n
constexpr uint16_t DG_DEADLINE_START = 0x650C;
constexpr uint16_t DG_DEADLINE_LEN = 0x650E;

constexpr uint8_t SND_ONESHOT_ON = 0x01;
constexpr uint8_t SND_LOOP_ON = 0x02;
constexpr uint8_t SND_SOUND_ON = 0x04;
constexpr uint8_t SND_PLAYING_NONE = 0;
constexpr uint8_t SND_PLAYING_ONESHOT = 1;
constexpr uint8_t SND_PLAYING_LOOP = 2;

constexpr uint16_t TIMER_MENU_DIVIDER = 5;
constexpr uint16_t TIMER_DRIVE_DIVIDER = 32000;
// A sound whose commands never reach a note or a rest is stopped after this
// many commands in one tick.
constexpr uint32_t TIMER_MAX_COMMANDS_PER_TICK = 65536;

using TimerIsrFn = void (*)();

// The sequencer's own two far pointers are stored segment word first, unlike
// every other far pointer of the game.
inline FarPtr dg_rfar_seg_first(uint16_t off) {
    return far_make(dg_rw(off), dg_rw(uint16_t(off + 2)));
}
inline void dg_wfar_seg_first(uint16_t off, FarPtr p) {
    dg_ww(off, far_seg(p));
    dg_ww(uint16_t(off + 2), far_off(p));
}

void timer_init();
void timer_host_tick();
void timer_isr();
void timer_set_driving_isr(TimerIsrFn fn);
void timer_install_menu();
void timer_install_drive();
void timer_restore();
bool timer_is_hooked();

uint16_t ticks_elapsed(uint16_t start);
uint16_t delay_ticks(uint16_t n);
void set_deadline(uint16_t n);
// Whether the deadline's length has elapsed since its start.
bool deadline_passed();
void wait_deadline();

void snd_play_oneshot(FarPtr sound);
void snd_set_loop(FarPtr sound);
void snd_stop_oneshot();
void snd_stop_all();

// The speaker as the sequencer left it: port 0x61 bits and channel 2 divisor.
uint8_t timer_spk_port61();
uint16_t timer_spk_divisor();
bool timer_spk_on();
