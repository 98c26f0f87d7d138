// The host: the one layer that talks to the platform. It owns the window, the
// renderer and the streaming texture that shows the current frame, the one open
// gamepad, the event pump, the clock and its pacing, and a small worker pool.
// The keyboard (host_kbd.cpp) and the speaker (host_speaker.cpp) are modules of
// their own. The game waits by calling host_pump, which is where time passes.
#include "platform/host.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/icon.h"
#include "platform/platform.h"
#include "platform/replay.h"

namespace {

constexpr const char* WINDOW_TITLE = "Vantora Enhanced";
constexpr const char* FATAL_TITLE = "Vantora";
constexpr int HOST_ICON_SIZE = 64;               // the window icon, pixels square
constexpr uint64_t SHOT_GAP_NS = 1000000000ull;
constexpr int FATAL_TEXT_MAX = 512;              // 511 characters and the NUL

// A single slot, not a stack: a second save replaces the first. It stays valid after a restore and
// can be restored again.
struct SavedSource {
    bool valid = false;
    HostFrameSource source = nullptr;
    int w = 0, h = 0;
    bool sharp = false;
};

// Work shared between the calling thread and the workers. fn, ctx and count are plain fields: the
// caller writes them before posting wake and leaves them alone until done has been posted once per
// woken worker. Only next is contended during a run.
struct Pool {
    int size = -1;                    // -1 until the first host_parallel_for
    PlatThread* threads[HOST_POOL_MAX_THREADS] = {};
    PlatSem* wake = nullptr;
    PlatSem* done = nullptr;
    HostParallelFn fn = nullptr;
    void* ctx = nullptr;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<bool> quit{false};
};

// Host state, one per process.
bool g_open = false;
bool g_window = false;
bool g_texture = false;
// Always sized for g_frame_w by g_frame_h, since the frame source fills it without being told the
// size.
std::vector<uint32_t> g_frame;
int g_frame_w = 0, g_frame_h = 0;
HostFrameSource g_frame_source = nullptr;
bool g_frame_sharp = false;
SavedSource g_saved;
HostTickFn g_tick_handler = nullptr;
HostPumpHook g_pump_hook = nullptr;
HostKeyHook g_key_hook = nullptr;
// Ticks run since host_init; the next one due is g_ticks_run + 1.
uint64_t g_ticks_run = 0;
// Origin of the tick schedule. host_pump moves it forward when it drops a backlog.
uint64_t g_clock_start_ns = 0;
uint64_t g_last_present_ns = 0;
uint64_t g_last_poll_ns = 0;
bool g_polled_any = false;
// Asks for a present even though the picture is unchanged, after the window was exposed, resized,
// restored or switched to or from fullscreen.
bool g_repaint = false;
int g_frame_rate = 0;
// Time at which host_frame_begin may let the next frame start; 0 means no schedule yet.
uint64_t g_next_frame_ns = 0;
std::string g_game_dir = "Game";
bool g_gamepad = false;
int64_t g_gamepad_id = 0;
Pool g_pool;

// Screenshots (VN_ENH_SHOT).
bool g_shot_checked = false;
std::string g_shot_dir;
bool g_shot_any = false;
uint64_t g_shot_due_ns = 0;
int g_shot_counter = 0;

uint64_t tick_due_abs(uint64_t k) { return g_clock_start_ns + host_tick_due_ns(k); }

// The scale mode belongs to the texture, so this must run again for each new one as well as when
// the sharp flag changes. Without sharp, a 320-pixel frame uses nearest and a wider one linear; a
// backend that refuses pixel_art gets nearest.
void apply_scaling() {
    if (!g_texture) return;
    if (!g_frame_sharp) {
        plat().texture_scale(g_frame_w > 320 ? PlatScale::linear : PlatScale::nearest);
    } else if (!plat().texture_scale(PlatScale::pixel_art)) {
        plat().texture_scale(PlatScale::nearest);
    }
}

void take_screenshot_if_due() {
    // The environment is read once, at the first present; changing the variable later has no
    // effect.
    if (!g_shot_checked) {
        g_shot_checked = true;
        const char* dir = std::getenv("VN_ENH_SHOT");
        if (dir && *dir) g_shot_dir = dir;
    }
    if (g_shot_dir.empty()) return;
    const uint64_t now = plat().time_ns();
    if (g_shot_any && now < g_shot_due_ns) return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/shot%04d.bmp", g_shot_dir.c_str(), g_shot_counter);
    // A failed save is not reported; the counter counts every attempt that wrote a file.
    if (plat().save_bmp(path, g_frame.data(), g_frame_w, g_frame_h, g_frame_w * 4)) g_shot_counter++;
    // Set after a failed save too, so an unwritable folder is tried at most once a second rather
    // than at each present.
    g_shot_any = true;
    g_shot_due_ns = now + SHOT_GAP_NS;
}

void present() {
    if (!g_texture) return;
    take_screenshot_if_due();
    plat().texture_upload(g_frame.data(), g_frame_w * 4);
    // The height comes from the width to give a 4:3 picture whatever the frame's own height: 320
    // wide is shown as 320 by 240.
    plat().render_present(g_frame_w, 3 * g_frame_w / 4);
    replay_presented();
}

void toggle_fullscreen() { host_set_fullscreen(!plat().is_fullscreen()); }

}  // namespace

void host_poll_events() {
    replay_poll();
    PlatEvent ev;
    while (plat().poll_event(&ev)) {
        switch (ev.type) {
        case PlatEventType::quit:
            // The process ends here, inside whatever wait or keyboard read called the pump, so
            // callers get no chance to clean up afterwards.
            host_shutdown();
            std::exit(0);
        case PlatEventType::window_exposed:
        case PlatEventType::window_resized:
        case PlatEventType::window_restored:
        case PlatEventType::window_fullscreen:
            g_repaint = true;
            break;
        case PlatEventType::gamepad_added:
            // Only one pad is open at a time; others are ignored while it is. The instance id from
            // the open call is kept because the removal event is matched against it.
            if (!g_gamepad) {
                int64_t instance = 0;
                if (plat().gamepad_open(ev.id, &instance)) {
                    g_gamepad = true;
                    g_gamepad_id = instance;
                }
            }
            break;
        case PlatEventType::gamepad_removed:
            if (g_gamepad && ev.id == g_gamepad_id) {
                plat().gamepad_close();
                g_gamepad = false;
            }
            break;
        case PlatEventType::key_down:
            // Recorded before the shortcut and the hook can consume the key, so the recording
            // holds those presses as well.
            replay_record_key(ev.scancode, true, ev.repeat);
            // Alt+Return (the main Return key) toggles fullscreen before anyone else sees it.
            if (ev.scancode == PSC_RETURN && (ev.mods & PMOD_ALT)) {
                // Auto-repeat must not flip the mode back and forth while the keys are held, but
                // the repeats are still swallowed.
                if (!ev.repeat) toggle_fullscreen();
                break;
            }
            if (g_key_hook && g_key_hook(ev.scancode, ev.mods, true, ev.repeat)) break;
            host_kbd_key_press(ev.scancode, ev.keycode, ev.mods);
            break;
        case PlatEventType::key_up:
            replay_record_key(ev.scancode, false, false);
            // The result is ignored because nothing follows: the BIOS queue holds presses only.
            if (g_key_hook) g_key_hook(ev.scancode, ev.mods, false, false);
            break;
        default:
            break;
        }
    }
}

namespace {

// Polls the frame source when 8 ms have passed; presents on a change or a due
// repaint. True when it presented.
bool poll_frame() {
    if (!g_frame_source) return false;
    const uint64_t now = plat().time_ns();
    if (now < g_last_present_ns + HOST_PRESENT_GAP_NS) return false;
    // An unchanged picture is not asked for again before 8 ms either.
    if (g_polled_any && now < g_last_poll_ns + HOST_PRESENT_GAP_NS) return false;
    g_polled_any = true;
    g_last_poll_ns = now;
    const bool changed = g_frame_source(g_frame.data());
    replay_frame();
    if (!changed && !g_repaint) return false;
    g_repaint = false;
    present();
    // The clock is read again because presenting can block on vsync; the 8 ms gap counts from the
    // end of the present.
    g_last_present_ns = plat().time_ns();
    return true;
}

// A copy host_free releases.
char* copy_text(const std::string& text) {
    // Must be malloc, to match the std::free in host_free. Returns null when memory runs out.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// File names compare ignoring the case of ASCII letters, as DOS did.
bool same_ignoring_case(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// fetch_add hands each index to exactly one thread, so fast threads simply take more. Each thread
// stops at its first index past the end, which leaves next above count until the following run
// resets it.
void pool_take_indices() {
    for (;;) {
        const int i = g_pool.next.fetch_add(1);
        if (i >= g_pool.count) break;
        g_pool.fn(i, g_pool.ctx);
    }
}

void pool_worker(void*) {
    for (;;) {
        plat().sem_wait(g_pool.wake);
        if (g_pool.quit.load()) return;
        pool_take_indices();
        // Exactly one done per wake, even if other threads had already taken every index;
        // host_parallel_for counts on this.
        plat().sem_post(g_pool.done);
    }
}

void pool_create() {
    // Set first, so a failure below leaves 0 instead of -1: work then runs on the calling thread
    // and creation is not tried again.
    g_pool.size = 0;
    // One processor is left for the calling thread, which works too.
    int want = std::min(plat().cpu_count() - 1, HOST_POOL_MAX_THREADS);
    // VN_ENH_THREADS=N: N workers whatever the processors (0: none, every task
    // on the calling thread), so that runs on different machines compare.
    if (const char* text = std::getenv("VN_ENH_THREADS"); text && *text) {
        const long n = std::strtol(text, nullptr, 10);
        want = int(std::clamp<long>(n, 0, HOST_POOL_MAX_THREADS));
    }
    if (want < 1) return;
    g_pool.wake = plat().sem_create(0);
    g_pool.done = plat().sem_create(0);
    if (!g_pool.wake || !g_pool.done) {
        if (g_pool.wake) plat().sem_destroy(g_pool.wake);
        if (g_pool.done) plat().sem_destroy(g_pool.done);
        g_pool.wake = g_pool.done = nullptr;
        return;
    }
    g_pool.quit.store(false);
    int started = 0;
    while (started < want) {
        PlatThread* t = plat().thread_start(pool_worker, nullptr, "pool");
        // Keeps the threads that did start; size is the number running, not the number wanted.
        if (!t) break;
        g_pool.threads[started++] = t;
    }
    g_pool.size = started;
}

void pool_destroy() {
    if (g_pool.size > 0) {
        g_pool.quit.store(true);
        // One post per worker, with quit already set, so each wakes once and returns. The
        // semaphores may go only after the joins, since a worker could still be waiting on them.
        for (int i = 0; i < g_pool.size; ++i) plat().sem_post(g_pool.wake);
        for (int i = 0; i < g_pool.size; ++i) {
            plat().thread_join(g_pool.threads[i]);
            g_pool.threads[i] = nullptr;
        }
    }
    if (g_pool.wake) plat().sem_destroy(g_pool.wake);
    if (g_pool.done) plat().sem_destroy(g_pool.done);
    g_pool.wake = g_pool.done = nullptr;
    // A pool that had workers ends at 0, not -1, so a later host_parallel_for runs everything on
    // the caller instead of starting threads again.
    if (g_pool.size > 0) g_pool.size = 0;
}

}  // namespace

uint64_t host_tick_due_ns(uint64_t k) {
    // Exact for every k: k * periods * 1e9 needs more than 64 bits after about
    // 4 hours. Every HOST_PIT_HZ ticks last exactly HOST_TICK_PERIODS seconds,
    // so those are counted whole; the rest's product stays below 2^54.
    constexpr uint64_t NS_PER_S = 1000000000u;
    const uint64_t whole = k / HOST_PIT_HZ, rest = k % HOST_PIT_HZ;
    // One tick is about 9.996 ms. The result rounds down, but it is worked out from k each time,
    // so the rounding never adds up.
    return whole * HOST_TICK_PERIODS * NS_PER_S + rest * HOST_TICK_PERIODS * NS_PER_S / HOST_PIT_HZ;
}

// Only video and the window are required. Without audio or gamepad support the host reports it and
// carries on.
bool host_init(const char* game_dir, int window_scale) {
    if (!plat().init_video()) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", plat().error());
        return false;
    }
    const bool audio_sub = plat().init_audio();
    if (!audio_sub) std::fprintf(stderr, "audio unavailable: %s\n", plat().error());
    if (!plat().init_gamepad()) std::fprintf(stderr, "gamepad unavailable: %s\n", plat().error());

    g_game_dir = game_dir ? game_dir : "";

    const int64_t scale = window_scale > 0 ? window_scale : HOST_DEFAULT_WINDOW_SCALE;
    // 64-bit products, so an oversized scale is caught below instead of wrapping. The default
    // scale of 3 gives 960 by 720.
    const int64_t w = scale * HOST_WINDOW_BASIS_W, h = scale * HOST_WINDOW_BASIS_H;
    if (w > INT_MAX || h > INT_MAX) {
        std::fprintf(stderr, "window/renderer failed: window of %" PRId64 "x%" PRId64 " is too large\n", w, h);
        plat().quit();
        return false;
    }
    if (!plat().window_open(WINDOW_TITLE, int(w), int(h))) {
        std::fprintf(stderr, "window/renderer failed: %s\n", plat().error());
        plat().quit();
        return false;
    }
    g_window = true;
    g_open = true;
    {
        // The launcher's flag; a window without it still plays.
        const std::vector<uint32_t> icon = icon_pixels(HOST_ICON_SIZE);
        if (!plat().set_window_icon(icon.data(), HOST_ICON_SIZE, HOST_ICON_SIZE))
            std::fprintf(stderr, "window icon not set: %s\n", plat().error());
    }
    plat().text_input(false);
    plat().set_vsync(true);

    host_speaker_start(audio_sub);
    // Started after the slow setup above, so the first pump does not find a backlog of ticks.
    g_clock_start_ns = plat().time_ns();
    g_ticks_run = 0;
    g_last_present_ns = 0;
    g_last_poll_ns = 0;
    g_polled_any = false;
    g_next_frame_ns = 0;
    return true;
}

void host_shutdown() {
    // Done before the g_open test because the pool can be created without host_init. The rest is
    // skipped on a second call, which makes repeated shutdowns harmless.
    pool_destroy();
    if (!g_open) return;
    if (g_gamepad) plat().gamepad_close();
    g_gamepad = false;
    host_speaker_stop();
    if (g_texture) plat().texture_destroy();
    g_texture = false;
    g_frame.clear();
    g_frame.shrink_to_fit();
    g_frame_w = g_frame_h = 0;
    g_frame_source = nullptr;
    if (g_window) plat().window_close();
    g_window = false;
    plat().quit();
    g_open = false;
}

void host_set_fullscreen(bool on) {
    if (!g_window) return;
    plat().set_fullscreen(on);
    g_repaint = true;
}

void host_set_tick_handler(HostTickFn fn) { g_tick_handler = fn; }

void host_set_frame_source(HostFrameSource fn, int w, int h) {
    g_frame_source = fn;
    // The same size keeps the texture and the old pixels, so sources can be swapped cheaply; only
    // a size change clears the frame.
    if (w == g_frame_w && h == g_frame_h) return;
    g_frame.assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
    g_frame_w = w;
    g_frame_h = h;
    if (g_texture) plat().texture_destroy();
    g_texture = false;
    if (g_window && w > 0 && h > 0) {
        g_texture = plat().texture_create(w, h);
        plat().set_logical_size(w, 3 * w / 4);
    }
    apply_scaling();
}

void host_set_frame_sharp(bool sharp) {
    g_frame_sharp = sharp;
    apply_scaling();
}

void host_save_frame_source() {
    g_saved.valid = true;
    g_saved.source = g_frame_source;
    g_saved.w = g_frame_w;
    g_saved.h = g_frame_h;
    g_saved.sharp = g_frame_sharp;
}

void host_restore_frame_source() {
    if (!g_saved.valid) return;
    // Set before the source so that a new texture gets the right scale mode. The later
    // apply_scaling covers the same-size case, where host_set_frame_source returns early.
    g_frame_sharp = g_saved.sharp;
    host_set_frame_source(g_saved.source, g_saved.w, g_saved.h);
    apply_scaling();
}

void host_set_key_hook(HostKeyHook fn) { g_key_hook = fn; }
void host_set_pump_hook(HostPumpHook fn) { g_pump_hook = fn; }

// One pass handles events, then the pump hook, then the ticks that are due, then the frame. It
// sleeps only when no tick ran and nothing was presented, so callers can loop on it while they
// wait.
void host_pump() {
    host_poll_events();
    if (g_pump_hook) g_pump_hook();

    const uint64_t now = plat().time_ns();
    if (now >= tick_due_abs(g_ticks_run + 1)) {
        int run = 0;
        do {
            // Counted before the handler runs, so host_ticks_run called from the handler includes
            // the current tick.
            ++g_ticks_run;
            if (g_tick_handler) g_tick_handler();
            host_speaker_tick();
            // now stays fixed during the loop, so slow handlers cannot keep it going by falling
            // further behind. If 200 ticks are due, 50 run and the other 150 are dropped below.
            ++run;
        } while (run < HOST_MAX_TICKS_PER_PUMP && now >= tick_due_abs(g_ticks_run + 1));
        if (now >= tick_due_abs(g_ticks_run + 1)) {
            // Drop the backlog: the tick just run is due exactly now.
            g_clock_start_ns = now - host_tick_due_ns(g_ticks_run);
        }
        poll_frame();
        return;
    }
    if (poll_frame()) return;
    const uint64_t now2 = plat().time_ns();
    const uint64_t due = tick_due_abs(g_ticks_run + 1);
    // The test guards the unsigned subtraction. The sleep is capped at 1 ms so that input is still
    // handled promptly.
    if (due > now2) plat().sleep_ns(std::min(due - now2, HOST_MAX_SLEEP_NS));
}

// Presents without waiting for the 8 ms gap. An unchanged picture is not shown, and a pending
// repaint is left for poll_frame.
void host_present_now() {
    if (!g_frame_source) return;
    const bool changed = g_frame_source(g_frame.data());
    replay_frame();
    if (!changed) return;
    present();
    g_last_present_ns = plat().time_ns();
}

void host_frame_begin() {
    host_pump();
    if (g_frame_rate == 0) return;
    const uint64_t period = 1000000000ull / uint64_t(g_frame_rate);
    const uint64_t now = plat().time_ns();
    // More than one period late restarts the schedule from now; otherwise a long stall would be
    // followed by a burst of unpaced frames.
    if (g_next_frame_ns == 0 || g_next_frame_ns + period < now) g_next_frame_ns = now;
    while (plat().time_ns() < g_next_frame_ns) host_pump();
    // Added to the planned time, not to the current one, so small delays do not slow the average
    // rate. At 60 fps the period is 16666666 ns.
    g_next_frame_ns += period;
}

void host_set_frame_rate(int fps) { g_frame_rate = fps < 0 ? 0 : fps; }
int host_frame_rate() { return g_frame_rate; }
uint64_t host_time_ns() { return plat().time_ns(); }

// Not reentrant: a task that called this would overwrite the job still in progress.
void host_parallel_for(int n, HostParallelFn fn, void* ctx) {
    if (n <= 0) return;
    if (g_pool.size < 0) pool_create();
    g_pool.count = n;
    g_pool.fn = fn;
    g_pool.ctx = ctx;
    g_pool.next.store(0);
    // The caller takes part, so n tasks need at most n - 1 workers: 4 tasks on a pool of 15 wake
    // 3.
    const int k = std::min(n - 1, g_pool.size);
    for (int i = 0; i < k; ++i) plat().sem_post(g_pool.wake);
    pool_take_indices();
    // Waits for the woken workers, not just for the indices, so none still uses fn or ctx on
    // return and ctx may live on the caller's stack.
    for (int i = 0; i < k; ++i) plat().sem_wait(g_pool.done);
}

void host_set_game_dir(const char* dir) { g_game_dir = dir ? dir : ""; }
const char* host_game_dir() { return g_game_dir.c_str(); }

// Tries the exact name first and then searches the folder ignoring case, for file systems that
// tell cases apart. A missing file gives null, or the plain path if keep_if_missing is set, as for
// a file about to be created. The caller releases the result with host_free.
char* host_game_path(const char* name, bool keep_if_missing) {
    const std::string path = g_game_dir + "/" + name;
    if (plat_path_exists(path.c_str())) return copy_text(path);
    std::vector<std::string> names;
    if (plat_list_dir(g_game_dir.c_str(), &names)) {
        for (const std::string& listed : names)
            if (same_ignoring_case(listed, name)) return copy_text(g_game_dir + "/" + listed);
    }
    return keep_if_missing ? copy_text(path) : nullptr;
}

void host_free(char* path) { std::free(path); }

void host_fatal(const char* fmt, ...) {
    char text[FATAL_TEXT_MAX];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "fatal: %s\n", text);
    // Shown before the shutdown, while the window still exists; stderr has the text already in
    // case no box can appear.
    plat().message_box(FATAL_TITLE, text, g_window);
    host_shutdown();
    std::exit(3);
}

bool host_joy_read(int* x, int* y, int* buttons) {
    if (!g_gamepad) return false;
    int ax = plat().gamepad_axis(PAD_AXIS_LEFTX);
    int ay = plat().gamepad_axis(PAD_AXIS_LEFTY);
    // The d-pad overrides the stick on each axis separately, with full deflection; right wins over
    // left and down over up.
    if (plat().gamepad_button(PAD_BUTTON_DPAD_RIGHT)) ax = 32767;
    else if (plat().gamepad_button(PAD_BUTTON_DPAD_LEFT)) ax = -32768;
    if (plat().gamepad_button(PAD_BUTTON_DPAD_DOWN)) ay = 32767;
    else if (plat().gamepad_button(PAD_BUTTON_DPAD_UP)) ay = -32768;
    if (x) *x = ax;
    if (y) *y = ay;
    if (buttons)
        *buttons = (plat().gamepad_button(PAD_BUTTON_SOUTH) ? 1 : 0) |
                   (plat().gamepad_button(PAD_BUTTON_EAST) ? 2 : 0);
    return true;
}

uint64_t host_ticks_run() { return g_ticks_run; }
int host_pool_size() { return g_pool.size; }
int host_frame_w() { return g_frame_w; }
int host_frame_h() { return g_frame_h; }
const uint32_t* host_frame_pixels() { return g_frame.data(); }
bool host_gamepad_open() { return g_gamepad; }
