// Test controls of the headless platform backend: a virtual clock that a test
// advances, scripted key, window and gamepad events, captured presents and
// captured audio. Select the backend with plat_select(plat_headless()).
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

struct HeadlessMessageBox {
    std::string title, text;
    bool with_parent = false;
};

// What the backend was asked to do, for tests to inspect.
struct HeadlessState {
    bool video = false, audio = false, gamepad_sub = false;
    bool window = false;
    std::string title;
    int window_w = 0, window_h = 0;
    bool vsync = false;
    bool fullscreen = false;
    int fullscreen_calls = 0;
    bool text_input = true;
    int texture_w = 0, texture_h = 0;
    int textures_created = 0;
    PlatScale scale = PlatScale::nearest;
    int logical_w = 0, logical_h = 0;
    int uploads = 0;
    int64_t gamepad_open_id = -1;     // instance id of the open gamepad, -1 none
    int threads_started = 0;
};

enum class HeadlessFail : int { video, window, audio, gamepad, texture, threads, sem, count };

// Puts the backend back to a new state: clock at 1 s, no events, nothing captured,
// no failures, 4 cores, sleep advances the clock, audio drains at once.
void headless_reset();
const HeadlessState& headless_state();

// Virtual clock. With sleep_advances on (the default), sleep_ns moves the clock on.
void headless_set_time_ns(uint64_t ns);
void headless_advance_ns(uint64_t ns);
uint64_t headless_time_ns();
void headless_set_sleep_advances(bool on);
uint64_t headless_slept_ns();               // total asked for by sleep_ns since reset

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

// Failures and machine shape.
void headless_fail(HeadlessFail what, bool fail);
void headless_set_cpu_count(int n);
void headless_set_scale_refused(PlatScale mode, bool refused);   // pixel_art refused by default

// Captures.
const std::vector<HeadlessPresent>& headless_presents();
void headless_clear_presents();
void headless_set_keep_pixels(bool on);     // default on; off keeps sizes only (benchmarks)
const std::vector<int16_t>& headless_audio(int channels);
void headless_clear_audio();
void headless_set_audio_autodrain(bool on); // on: the queue empties at once
void headless_audio_drain(int channels);    // empties the queue now (captures stay)
const std::vector<HeadlessMessageBox>& headless_message_boxes();
