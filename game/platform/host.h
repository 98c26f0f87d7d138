// The host: window, presentation, the event pump that runs the emulated timer
// ticks, frame pacing, the worker pool, game-file lookup and the fatal path.
// Everything here runs on the main thread except the pool's workers. The BIOS
// keyboard (host_kbd.h) and the PC speaker (host_speaker.h) are modules of
// their own; their names come with this header.
#pragma once

#include <cstddef>
#include <cstdint>

using HostTickFn = void (*)();
using HostPumpHook = void (*)();
// Fills the frame (0x00RRGGBB, rows top to bottom); true when the picture changed.
using HostFrameSource = bool (*)(uint32_t* pixels);
// Sees every key event first: (platform scan code, modifier mask, down, repeat) -> consumed.
using HostKeyHook = bool (*)(int scancode, unsigned mods, bool down, bool repeat);
using HostParallelFn = void (*)(int index, void* ctx);

// PC timer: one tick every 11927 periods of the 1193182 Hz clock.
constexpr uint64_t HOST_PIT_HZ = 1193182;
constexpr uint64_t HOST_TICK_PERIODS = 11927;
constexpr uint64_t HOST_PRESENT_GAP_NS = 8000000;   // frames polled at most every 8 ms
constexpr uint64_t HOST_MAX_SLEEP_NS = 1000000;     // idle pumps sleep at most 1 ms
constexpr int HOST_MAX_TICKS_PER_PUMP = 50;
constexpr int HOST_POOL_MAX_THREADS = 15;
// The window's size at scale n is n times this basis (the game's 320x200 picture
// shown at 4:3); HOST_DEFAULT_WINDOW_SCALE when no scale is given.
constexpr int HOST_WINDOW_BASIS_W = 320;
constexpr int HOST_WINDOW_BASIS_H = 240;
constexpr int HOST_DEFAULT_WINDOW_SCALE = 3;

bool host_init(const char* game_dir, int window_scale);
void host_shutdown();
void host_set_fullscreen(bool on);
void host_set_tick_handler(HostTickFn fn);
void host_set_frame_source(HostFrameSource fn, int w, int h);
void host_set_frame_sharp(bool sharp);
void host_save_frame_source();
void host_restore_frame_source();
void host_set_key_hook(HostKeyHook fn);
void host_set_pump_hook(HostPumpHook fn);
void host_pump();
// Handles the pending platform events only (the keyboard reads call it).
void host_poll_events();
void host_present_now();
void host_frame_begin();
void host_set_frame_rate(int fps);
int host_frame_rate();
uint64_t host_time_ns();
void host_parallel_for(int n, HostParallelFn fn, void* ctx);
// Sets the game folder for lookups before host_init (host_init sets it too).
void host_set_game_dir(const char* dir);
char* host_game_path(const char* name, bool keep_if_missing);
void host_free(char* path);
// The gamepad read as an analogue joystick: stick or pad position (-32768..32767)
// and the two buttons (bit 0 south, bit 1 east); false without a gamepad.
bool host_joy_read(int* x, int* y, int* buttons);
[[noreturn]] void host_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Tick clock: offset of tick k from the clock's start, exact for every k.
uint64_t host_tick_due_ns(uint64_t k);
uint64_t host_ticks_run();
int host_pool_size();           // -1 before the first host_parallel_for
int host_frame_w();
int host_frame_h();
const uint32_t* host_frame_pixels();
bool host_gamepad_open();
const char* host_game_dir();

#include "platform/host_kbd.h"
#include "platform/host_speaker.h"
