// The headless platform backend: no window, no sound device, no real clock.
// What a headless run needs is here: a virtual clock that the run advances,
// scripted key, window and gamepad events, captured presents and captured
// audio. Select the backend with plat_select(plat_headless()). The refusals
// and records that only tests use are in the test-support library.
#pragma once

#include "platform.h"

#include <cstdint>
#include <string>
#include <vector>

struct HeadlessPresent {
    int w = 0, h = 0;                 // texture size
    int dst_w = 0, dst_h = 0;         // destination rectangle in logical pixels
    uint64_t time_ns = 0;             // virtual clock at the present
    std::vector<uint32_t> pixels;     // the uploaded pixels, w*h
};

// Puts the backend back to a new state: clock at 1 s, no events, nothing captured,
// no failures, 4 cores, sleep advances the clock, audio drains at once.
void headless_reset();

// Virtual clock. With sleep_advances on (the default), sleep_ns moves the clock on.
void headless_set_time_ns(uint64_t ns);
void headless_advance_ns(uint64_t ns);
uint64_t headless_time_ns();
void headless_set_sleep_advances(bool on);

// Events and keyboard.
void headless_push_event(const PlatEvent& ev);
// Pushes a key event and updates the held-key state; mods defaults to the current state.
void headless_key(int scancode, bool down, int keycode = 0, bool repeat = false);
void headless_set_key_state(int scancode, bool down);
void headless_set_mods(unsigned mods);
size_t headless_pending_events();

// Gamepad: a pad that can be attached (pushes gamepad_added with its id).
void headless_gamepad_attach(int64_t device_id);
void headless_gamepad_detach();
void headless_gamepad_axis(int axis, int value);
void headless_gamepad_button(int button, bool down);

// Captures.
const std::vector<HeadlessPresent>& headless_presents();
void headless_clear_presents();
void headless_set_keep_pixels(bool on);     // default on; off keeps sizes only (benchmarks)
// Default on; off keeps no presents and no audio at all, so that a long headless
// run stays in constant memory (the host's frame still holds the last picture).
void headless_set_capture(bool on);
const std::vector<int16_t>& headless_audio(int channels);
void headless_clear_audio();
void headless_set_audio_autodrain(bool on); // on: the queue empties at once
void headless_audio_drain(int channels);    // empties the queue now (captures stay)
