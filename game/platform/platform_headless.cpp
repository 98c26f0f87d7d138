// The headless backend: no window, no sound device, no real clock. A virtual
// clock moves when the run advances it (or when the host sleeps), events come
// from a script, and every present and every queued audio sample is captured.
#include "platform/platform_headless.h"
#include "platform/platform_headless_hooks.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The backend's own thread and semaphore records, handed out as the seam's
// opaque handles (each backend has records of its own shape).
struct HlThread {
    // Destroying a std::thread that is still joinable ends the program, so hl_thread_join joins
    // before it deletes the record.
    std::thread thread;
};

// A counting semaphore: count is read and changed only under lock, and cv wakes a waiter once
// count has gone up.
struct HlSem {
    std::mutex lock;
    std::condition_variable cv;
    unsigned count = 0;
};

// These undo the casts made in hl_thread_start and hl_sem_create, so a handle from another backend
// must not be passed in.
HlThread* hl(PlatThread* t) { return reinterpret_cast<HlThread*>(t); }
HlSem* hl(PlatSem* s) { return reinterpret_cast<HlSem*>(s); }

// The scripted pad. Its device_id is what an open call must name; the instance id is kept apart,
// in Headless.
struct Pad {
    bool attached = false;
    int64_t device_id = 0;
    int axis[PAD_AXIS_COUNT] = {};
    bool button[PAD_BUTTON_COUNT] = {};
};

// captured keeps growing over opens and closes until it is cleared, while queued_bytes models what
// a device has yet to play.
struct Audio {
    bool open = false;
    std::vector<int16_t> captured;
    size_t queued_bytes = 0;
};

// The whole state of the backend. The member defaults are also the reset state, because
// headless_reset copies a default-built object over it.
struct Headless {
    HeadlessHooks hooks;
    uint64_t now_ns = 1000000000ull;
    bool sleep_advances = true;
    std::deque<PlatEvent> events;
    bool keys[PSC_COUNT] = {};
    unsigned mods = 0;
    Pad pad;
    // Raised at each attach before use, so the first pad after a reset gets 101. It then stays put
    // until the next attach, which lets open and detach report the same id.
    int64_t next_instance_id = 100;
    std::vector<HeadlessPresent> presents;
    bool keep_pixels = true;
    bool capture = true;
    std::vector<uint32_t> texture;
    // Indexed by channel count, so audio_of hands out slots 1 and 2 and slot 0 stays idle.
    Audio audio[3];
    bool audio_autodrain = true;
    const char* error = "";
};

Headless& H() {
    static Headless h;
    return h;
}

// What the backend was asked to do, and whether a call is refused.
HeadlessState& rec() { return H().hooks.st; }
// The flags are set through headless_hooks and stay in force until changed or reset, so a refusal
// applies to each call, not just the next one.
bool refused(HeadlessFail what) { return H().hooks.fail[int(what)]; }

bool hl_init_video() {
    if (refused(HeadlessFail::video)) {
        H().error = "headless video refused";
        return false;
    }
    rec().video = true;
    return true;
}

bool hl_init_audio() {
    if (refused(HeadlessFail::audio)) {
        H().error = "headless audio refused";
        return false;
    }
    rec().audio = true;
    return true;
}

bool hl_init_gamepad() {
    if (refused(HeadlessFail::gamepad)) {
        H().error = "headless gamepad refused";
        return false;
    }
    rec().gamepad_sub = true;
    return true;
}

// Only the subsystem flags are cleared. The window, texture and counter records stay readable
// after shutdown, until headless_reset.
void hl_quit() {
    rec().video = rec().audio = rec().gamepad_sub = false;
}

const char* hl_error() { return H().error; }

bool hl_window_open(const char* title, int w, int h) {
    if (refused(HeadlessFail::window)) {
        H().error = "headless window refused";
        return false;
    }
    rec().window = true;
    rec().title = title;
    rec().window_w = w;
    rec().window_h = h;
    return true;
}

void hl_window_close() { rec().window = false; }

// Needs an open window. The pixels are read as packed rows with no pitch, so a 32x32 icon takes
// 1024 values from argb.
bool hl_set_window_icon(const uint32_t* argb, int w, int h) {
    if (!rec().window || !argb || w <= 0 || h <= 0) return false;
    rec().icon_w = w;
    rec().icon_h = h;
    rec().icon.assign(argb, argb + size_t(w) * size_t(h));
    return true;
}
void hl_set_vsync(bool on) { rec().vsync = on; }

void hl_set_fullscreen(bool on) {
    rec().fullscreen = on;
    // Counts requests, including those that repeat the current mode.
    rec().fullscreen_calls++;
}

bool hl_is_fullscreen() { return rec().fullscreen; }

// A refused or empty size leaves the earlier texture and its record as they were. On success the
// new texture starts as all zero pixels.
bool hl_texture_create(int w, int h) {
    if (refused(HeadlessFail::texture) || w <= 0 || h <= 0) return false;
    rec().texture_w = w;
    rec().texture_h = h;
    rec().textures_created++;
    H().texture.assign(size_t(w) * size_t(h), 0);
    return true;
}

// With the size at zero, a later upload copies no rows into the emptied vector.
void hl_texture_destroy() {
    rec().texture_w = rec().texture_h = 0;
    H().texture.clear();
}

bool hl_texture_scale(PlatScale mode) {
    // The refusal table is indexed by the mode's value. By default its last entry is set, so a
    // caller's fallback path runs here too.
    if (H().hooks.scale_refused[int(mode)]) return false;
    rec().scale = mode;
    return true;
}

void hl_texture_upload(const uint32_t* pixels, int pitch_bytes) {
    Headless& h = H();
    // Counted before the early return, so uploads are still tallied when pixels are not kept.
    h.hooks.st.uploads++;
    if (!h.keep_pixels) return;
    const int w = h.hooks.st.texture_w;
    for (int y = 0; y < h.hooks.st.texture_h; ++y) {
        // The pitch is in bytes and may exceed the row width, while the stored texture is packed.
        // With w = 320 and a pitch of 1536, row 2 is read from byte 3072 and stored from element
        // 640.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * size_t(pitch_bytes));
        std::copy(row, row + w, h.texture.begin() + ptrdiff_t(size_t(y) * size_t(w)));
    }
}

void hl_set_logical_size(int w, int h) {
    rec().logical_w = w;
    rec().logical_h = h;
}

void hl_render_present(int dst_w, int dst_h) {
    Headless& h = H();
    if (!h.capture) return;
    HeadlessPresent p;
    p.w = h.hooks.st.texture_w;
    p.h = h.hooks.st.texture_h;
    p.dst_w = dst_w;
    p.dst_h = dst_h;
    p.time_ns = h.now_ns;
    // A copy, so later uploads do not alter an earlier present. With keep_pixels off the vector
    // stays empty and only sizes and time are recorded.
    if (h.keep_pixels) p.pixels = h.texture;
    h.presents.push_back(std::move(p));
}

// Hands out events in the order they were pushed. When the queue is empty, *ev is left untouched.
bool hl_poll_event(PlatEvent* ev) {
    if (H().events.empty()) return false;
    *ev = H().events.front();
    H().events.pop_front();
    return true;
}

// Scan code 0 never counts as held; headless_set_key_state refuses to store it as well.
bool hl_key_down(int sc) { return sc > 0 && sc < PSC_COUNT && H().keys[sc]; }
unsigned hl_mod_state() { return H().mods; }
void hl_text_input(bool on) { rec().text_input = on; }

// Takes the device id and answers the instance id. After a reset, attaching device 7 queues an
// added event with id 7, opening 7 answers 101, and the detach event carries 101.
bool hl_gamepad_open(int64_t id, int64_t* instance_id) {
    Headless& h = H();
    if (!h.pad.attached || h.pad.device_id != id) return false;
    h.hooks.st.gamepad_open_id = h.next_instance_id;
    if (instance_id) *instance_id = h.next_instance_id;
    return true;
}

void hl_gamepad_close() { rec().gamepad_open_id = -1; }

int hl_gamepad_axis(int axis) {
    // Scripted values read as zero until the pad has been opened, even if they were set earlier.
    if (rec().gamepad_open_id < 0 || axis < 0 || axis >= PAD_AXIS_COUNT) return 0;
    return H().pad.axis[axis];
}

bool hl_gamepad_button(int button) {
    if (rec().gamepad_open_id < 0 || button < 0 || button >= PAD_BUTTON_COUNT) return false;
    return H().pad.button[button];
}

Audio* audio_of(int channels) {
    if (channels < 1 || channels > 2) return nullptr;
    return &H().audio[channels];
}

bool hl_audio_open(int channels) {
    Audio* a = audio_of(channels);
    if (!a || refused(HeadlessFail::audio)) {
        H().error = "headless audio refused";
        return false;
    }
    a->open = true;
    // Reopening empties the modelled queue but keeps the samples captured so far.
    a->queued_bytes = 0;
    return true;
}

void hl_audio_close(int channels) {
    // The byte count is left alone; hl_audio_queued reports 0 for a closed device anyway.
    if (Audio* a = audio_of(channels)) a->open = false;
}

bool hl_audio_put(int channels, const void* data, size_t bytes) {
    Audio* a = audio_of(channels);
    if (!a || !a->open) return false;
    const int16_t* s = static_cast<const int16_t*>(data);
    // Data is taken as 16-bit samples, so 4096 bytes add 2048 values, which is 1024 stereo frames.
    if (H().capture) a->captured.insert(a->captured.end(), s, s + bytes / 2);
    // Independent of capture: with autodrain off the queue grows even when no samples are kept, so
    // a caller's throttling can still be exercised.
    if (!H().audio_autodrain) a->queued_bytes += bytes;
    return true;
}

size_t hl_audio_queued(int channels) {
    Audio* a = audio_of(channels);
    return a && a->open ? a->queued_bytes : 0;
}

uint64_t hl_time_ns() { return H().now_ns; }

// Returns at once. The request is added to slept_ns in either mode, but the virtual clock moves
// only while sleep_advances is on.
void hl_sleep_ns(uint64_t ns) {
    H().hooks.slept_ns += ns;
    if (H().sleep_advances) H().now_ns += ns;
}

int hl_cpu_count() { return H().hooks.cpu_count; }

// Time is virtual but threads are real: fn runs concurrently on a std::thread. The name is
// ignored.
PlatThread* hl_thread_start(PlatThreadFn fn, void* arg, const char*) {
    if (refused(HeadlessFail::threads)) return nullptr;
    HlThread* t = new HlThread;
    t->thread = std::thread(fn, arg);
    rec().threads_started++;
    return reinterpret_cast<PlatThread*>(t);
}

void hl_thread_join(PlatThread* handle) {
    HlThread* t = hl(handle);
    if (!t) return;
    if (t->thread.joinable()) t->thread.join();
    // The handle is dead after this, so each started thread is joined exactly once.
    delete t;
}

PlatSem* hl_sem_create(unsigned initial) {
    if (refused(HeadlessFail::sem)) return nullptr;
    HlSem* s = new HlSem;
    s->count = initial;
    return reinterpret_cast<PlatSem*>(s);
}

void hl_sem_destroy(PlatSem* s) { delete hl(s); }

void hl_sem_post(PlatSem* handle) {
    HlSem* s = hl(handle);
    {
        // Changing count under the lock keeps a waiter from missing the post between testing count
        // and going to sleep.
        std::lock_guard<std::mutex> g(s->lock);
        s->count++;
    }
    s->cv.notify_one();
}

void hl_sem_wait(PlatSem* handle) {
    HlSem* s = hl(handle);
    std::unique_lock<std::mutex> g(s->lock);
    // The predicate is tested again after each wake, so a spurious wake or a count already taken
    // by another waiter just waits on.
    s->cv.wait(g, [s] { return s->count > 0; });
    s->count--;
}

void hl_message_box(const char* title, const char* text, bool with_parent) {
    H().hooks.boxes.push_back({title, text, with_parent});
}

bool hl_save_bmp(const char* path, const uint32_t* pixels, int w, int h, int pitch_bytes) {
    return plat_write_bmp(path, pixels, w, h, pitch_bytes);
}

// The entries are matched to PlatBackend's members by position. A change of order there has to be
// repeated here and in the SDL2 table.
const PlatBackend g_headless = {
    "headless",
    hl_init_video, hl_init_audio, hl_init_gamepad, hl_quit, hl_error,
    hl_window_open, hl_window_close, hl_set_window_icon, hl_set_vsync, hl_set_fullscreen, hl_is_fullscreen,
    hl_texture_create, hl_texture_destroy, hl_texture_scale, hl_texture_upload,
    hl_set_logical_size, hl_render_present,
    hl_poll_event, hl_key_down, hl_mod_state, hl_text_input,
    hl_gamepad_open, hl_gamepad_close, hl_gamepad_axis, hl_gamepad_button,
    hl_audio_open, hl_audio_close, hl_audio_put, hl_audio_queued,
    hl_time_ns, hl_sleep_ns,
    hl_cpu_count, hl_thread_start, hl_thread_join,
    hl_sem_create, hl_sem_destroy, hl_sem_post, hl_sem_wait,
    hl_message_box, hl_save_bmp,
};

}  // namespace

const PlatBackend* plat_headless() { return &g_headless; }

// Assigns a never-modified default object over the live one, so settings, hooks, captures and
// events all go back together. References from the getters still name the same members, but their
// contents are replaced.
void headless_reset() {
    static const Headless fresh;
    H() = fresh;
}
HeadlessHooks& headless_hooks() { return H().hooks; }

void headless_set_time_ns(uint64_t ns) { H().now_ns = ns; }
void headless_advance_ns(uint64_t ns) { H().now_ns += ns; }
uint64_t headless_time_ns() { return H().now_ns; }
void headless_set_sleep_advances(bool on) { H().sleep_advances = on; }

void headless_push_event(const PlatEvent& ev) { H().events.push_back(ev); }

void headless_key(int scancode, bool down, int keycode, bool repeat) {
    // The held state changes when the event is pushed, not when it is polled. A scan code outside
    // the table still queues an event but alters no held state.
    headless_set_key_state(scancode, down);
    PlatEvent ev;
    ev.type = down ? PlatEventType::key_down : PlatEventType::key_up;
    ev.scancode = scancode;
    ev.keycode = keycode;
    ev.mods = H().mods;
    ev.repeat = repeat;
    H().events.push_back(ev);
}

// Changes the polled state without queuing an event, for keys that are held but were never
// announced.
void headless_set_key_state(int scancode, bool down) {
    if (scancode > 0 && scancode < PSC_COUNT) H().keys[scancode] = down;
}

void headless_set_mods(unsigned mods) { H().mods = mods; }
size_t headless_pending_events() { return H().events.size(); }

void headless_gamepad_attach(int64_t device_id) {
    Headless& h = H();
    // A fresh Pad drops the axis and button values of the one before it.
    h.pad = Pad{};
    h.pad.attached = true;
    h.pad.device_id = device_id;
    h.next_instance_id++;
    PlatEvent ev;
    ev.type = PlatEventType::gamepad_added;
    ev.id = device_id;
    h.events.push_back(ev);
}

void headless_gamepad_detach() {
    Headless& h = H();
    // A second detach queues nothing, so each attached pad is announced as removed at most once.
    if (!h.pad.attached) return;
    h.pad.attached = false;
    PlatEvent ev;
    ev.type = PlatEventType::gamepad_removed;
    ev.id = h.next_instance_id;
    h.events.push_back(ev);
}

void headless_gamepad_axis(int axis, int value) {
    if (axis >= 0 && axis < PAD_AXIS_COUNT) H().pad.axis[axis] = value;
}

void headless_gamepad_button(int button, bool down) {
    if (button >= 0 && button < PAD_BUTTON_COUNT) H().pad.button[button] = down;
}

const std::vector<HeadlessPresent>& headless_presents() { return H().presents; }
void headless_clear_presents() { H().presents.clear(); }
void headless_set_keep_pixels(bool on) { H().keep_pixels = on; }

// Sets both switches, so turning capture on also brings pixels back. To record sizes only, call
// headless_set_keep_pixels(false) after this.
void headless_set_capture(bool on) {
    H().capture = on;
    H().keep_pixels = on;
}

const std::vector<int16_t>& headless_audio(int channels) {
    // Stands in for an unsupported channel count, so that a reference can be returned in that case
    // too.
    static const std::vector<int16_t> none;
    Audio* a = audio_of(channels);
    return a ? a->captured : none;
}

void headless_clear_audio() {
    // Forgets the recorded samples only; the queued byte counts are left to headless_audio_drain.
    for (Audio& a : H().audio) a.captured.clear();
}

void headless_set_audio_autodrain(bool on) { H().audio_autodrain = on; }

void headless_audio_drain(int channels) {
    if (Audio* a = audio_of(channels)) a->queued_bytes = 0;
}
