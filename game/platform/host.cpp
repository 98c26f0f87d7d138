// The host: the one layer that talks to the platform. It owns the window, the
// renderer and the streaming texture that shows the current frame, the speaker's
// audio stream, the one open gamepad, the event queue, the clock and a small
// worker pool. The game waits by calling host_pump, which is where time passes.
#include "platform/host.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/keybind.h"
#include "platform/platform.h"

namespace {

constexpr const char* WINDOW_TITLE = "Vantora Enhanced";
constexpr const char* FATAL_TITLE = "Vantora";
constexpr int DEFAULT_WINDOW_W = 960;
constexpr int DEFAULT_WINDOW_H = 720;
constexpr int SPEAKER_CHANNELS = 1;
constexpr size_t AUDIO_CUSHION_BYTES = 4410;     // 50 ms of silence before the first tick
constexpr uint64_t SHOT_GAP_NS = 1000000000ull;
constexpr int FATAL_TEXT_MAX = 512;              // 511 characters and the NUL

struct SavedSource {
    bool valid = false;
    HostFrameSource source = nullptr;
    int w = 0, h = 0;
    bool sharp = false;
};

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
std::vector<uint32_t> g_frame;
int g_frame_w = 0, g_frame_h = 0;
HostFrameSource g_frame_source = nullptr;
bool g_frame_sharp = false;
SavedSource g_saved;
HostTickFn g_tick_handler = nullptr;
HostPumpHook g_pump_hook = nullptr;
HostKeyHook g_key_hook = nullptr;
uint64_t g_ticks_run = 0;
uint64_t g_clock_start_ns = 0;
uint64_t g_last_present_ns = 0;
uint64_t g_last_poll_ns = 0;
bool g_polled_any = false;
bool g_repaint = false;
int g_frame_rate = 0;
uint64_t g_next_frame_ns = 0;
std::string g_game_dir = "Game";
bool g_gamepad = false;
int64_t g_gamepad_id = 0;
bool g_audio = false;
HostSpeakerState g_speaker;
Pool g_pool;

// Keyboard queue: empty when head == tail, full when tail + 1 == head.
uint16_t g_kbd_queue[HOST_KBD_QUEUE_SIZE] = {};
int g_kbd_head = 0;
int g_kbd_tail = 0;
bool g_held_keys = true;

// Screenshots (VN_ENH_SHOT).
bool g_shot_checked = false;
std::string g_shot_dir;
bool g_shot_any = false;
uint64_t g_shot_due_ns = 0;
int g_shot_counter = 0;

uint64_t tick_due_abs(uint64_t k) { return g_clock_start_ns + host_tick_due_ns(k); }

void apply_scaling() {
    if (!g_texture) return;
    if (!g_frame_sharp) {
        plat().texture_scale(g_frame_w > 320 ? PlatScale::linear : PlatScale::nearest);
    } else if (!plat().texture_scale(PlatScale::pixel_art)) {
        plat().texture_scale(PlatScale::nearest);
    }
}

void take_screenshot_if_due() {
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
    g_shot_any = true;
    g_shot_due_ns = now + SHOT_GAP_NS;
}

void present() {
    if (!g_texture) return;
    take_screenshot_if_due();
    plat().texture_upload(g_frame.data(), g_frame_w * 4);
    plat().render_present(g_frame_w, 3 * g_frame_w / 4);
}

void render_audio_tick() {
    if (!g_audio) return;
    int16_t samples[HOST_SPEAKER_MAX_SAMPLES];
    const int n = host_speaker_render(&g_speaker, plat().audio_queued(SPEAKER_CHANNELS), samples);
    if (n > 0) plat().audio_put(SPEAKER_CHANNELS, samples, size_t(n) * sizeof(int16_t));
}

void toggle_fullscreen() { host_set_fullscreen(!plat().is_fullscreen()); }

void kbd_push(uint16_t code) {
    const int next = (g_kbd_tail + 1) % HOST_KBD_QUEUE_SIZE;
    if (next == g_kbd_head) return;   // full: the key is dropped
    g_kbd_queue[g_kbd_tail] = code;
    g_kbd_tail = next;
}

// Keys that reach the game: the bindings first while a stage is driven, else
// the BIOS translation, into the keyboard queue.
void key_to_game(const PlatEvent& ev) {
    if (kb_active()) {
        bool drop = false;
        const int action = kb_lookup(uint16_t(kb_key(ev.scancode) | kb_mods(ev.mods)), &drop);
        if (action >= 0) {
            kbd_push(kb_actions[action].bios_code);
            return;
        }
        if (drop) return;
    }
    uint16_t code = 0;
    if (host_bios_translate(ev.scancode, ev.keycode, ev.mods, &code)) kbd_push(code);
}

// Set-1 scan codes of the letters a..z.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
// Shifted characters of the digits 1..9.
constexpr char DIGIT_SHIFTED[9] = {'!', '@', '#', '$', '%', '^', '&', '*', '('};

struct Punct {
    char ch;
    uint16_t plain, shifted;
};
constexpr Punct PUNCT[] = {
    {'\'', 0x2827, 0x2822}, {',', 0x332C, 0x333C}, {'-', 0x0C2D, 0x0C5F}, {'.', 0x342E, 0x343E},
    {'/', 0x352F, 0x353F},  {';', 0x273B, 0x273A}, {'=', 0x0D3D, 0x0D2B}, {'[', 0x1A5B, 0x1A7B},
    {'\\', 0x2B5C, 0x2B7C}, {']', 0x1B5D, 0x1B7D}, {'`', 0x2960, 0x297E},
};

// The US-layout character of a character key, for backends that report none.
int default_keycode(int sc) {
    if (sc >= PSC_A && sc <= PSC_Z) return 'a' + (sc - PSC_A);
    if (sc >= PSC_1 && sc <= PSC_9) return '1' + (sc - PSC_1);
    switch (sc) {
    case PSC_0: return '0';
    case PSC_APOSTROPHE: return '\'';
    case PSC_COMMA: return ',';
    case PSC_MINUS: return '-';
    case PSC_PERIOD: return '.';
    case PSC_SLASH: return '/';
    case PSC_SEMICOLON: return ';';
    case PSC_EQUALS: return '=';
    case PSC_LEFTBRACKET: return '[';
    case PSC_BACKSLASH: return '\\';
    case PSC_RIGHTBRACKET: return ']';
    case PSC_GRAVE: return '`';
    default: return 0;
    }
}

void handle_events() {
    PlatEvent ev;
    while (plat().poll_event(&ev)) {
        switch (ev.type) {
        case PlatEventType::quit:
            host_shutdown();
            std::exit(0);
        case PlatEventType::window_exposed:
        case PlatEventType::window_resized:
        case PlatEventType::window_restored:
        case PlatEventType::window_fullscreen:
            g_repaint = true;
            break;
        case PlatEventType::gamepad_added:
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
            // Alt+Return (the main Return key) toggles fullscreen before anyone else sees it.
            if (ev.scancode == PSC_RETURN && (ev.mods & PMOD_ALT)) {
                if (!ev.repeat) toggle_fullscreen();
                break;
            }
            if (g_key_hook && g_key_hook(ev.scancode, ev.mods, true, ev.repeat)) break;
            key_to_game(ev);
            break;
        case PlatEventType::key_up:
            if (g_key_hook) g_key_hook(ev.scancode, ev.mods, false, false);
            break;
        default:
            break;
        }
    }
}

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
    if (!changed && !g_repaint) return false;
    g_repaint = false;
    present();
    g_last_present_ns = plat().time_ns();
    return true;
}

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
        plat().sem_post(g_pool.done);
    }
}

void pool_create() {
    g_pool.size = 0;
    const int want = std::min(plat().cpu_count() - 1, HOST_POOL_MAX_THREADS);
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
        if (!t) break;
        g_pool.threads[started++] = t;
    }
    g_pool.size = started;
}

void pool_destroy() {
    if (g_pool.size > 0) {
        g_pool.quit.store(true);
        for (int i = 0; i < g_pool.size; ++i) plat().sem_post(g_pool.wake);
        for (int i = 0; i < g_pool.size; ++i) {
            plat().thread_join(g_pool.threads[i]);
            g_pool.threads[i] = nullptr;
        }
    }
    if (g_pool.wake) plat().sem_destroy(g_pool.wake);
    if (g_pool.done) plat().sem_destroy(g_pool.done);
    g_pool.wake = g_pool.done = nullptr;
    if (g_pool.size > 0) g_pool.size = 0;
}

}  // namespace

uint64_t host_tick_due_ns(uint64_t k) {
    // Exact for every k: the product needs more than 64 bits after about 4 hours.
    const unsigned __int128 p = (unsigned __int128)k * HOST_TICK_PERIODS * 1000000000u;
    return uint64_t(p / HOST_PIT_HZ);
}

bool host_init(const char* game_dir, int window_scale) {
    if (!plat().init_video()) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", plat().error());
        return false;
    }
    const bool audio_sub = plat().init_audio();
    if (!audio_sub) std::fprintf(stderr, "audio unavailable: %s\n", plat().error());
    if (!plat().init_gamepad()) std::fprintf(stderr, "gamepad unavailable: %s\n", plat().error());

    g_game_dir = game_dir ? game_dir : "";

    int64_t w = DEFAULT_WINDOW_W, h = DEFAULT_WINDOW_H;
    if (window_scale > 0) {
        w = int64_t(window_scale) * 320;
        h = int64_t(window_scale) * 240;
    }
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
    plat().text_input(false);
    plat().set_vsync(true);

    if (audio_sub) {
        if (plat().audio_open(SPEAKER_CHANNELS)) {
            g_audio = true;
            std::vector<uint8_t> silence(AUDIO_CUSHION_BYTES, 0);
            plat().audio_put(SPEAKER_CHANNELS, silence.data(), silence.size());
        } else {
            std::fprintf(stderr, "audio unavailable: %s\n", plat().error());
        }
    }
    g_speaker = HostSpeakerState{};
    g_clock_start_ns = plat().time_ns();
    g_ticks_run = 0;
    g_last_present_ns = 0;
    g_last_poll_ns = 0;
    g_polled_any = false;
    g_next_frame_ns = 0;
    return true;
}

void host_shutdown() {
    pool_destroy();
    if (!g_open) return;
    if (g_gamepad) plat().gamepad_close();
    g_gamepad = false;
    if (g_audio) plat().audio_close(SPEAKER_CHANNELS);
    g_audio = false;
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
    g_frame_sharp = g_saved.sharp;
    host_set_frame_source(g_saved.source, g_saved.w, g_saved.h);
    apply_scaling();
}

void host_set_key_hook(HostKeyHook fn) { g_key_hook = fn; }
void host_set_pump_hook(HostPumpHook fn) { g_pump_hook = fn; }

void host_pump() {
    handle_events();
    if (g_pump_hook) g_pump_hook();

    const uint64_t now = plat().time_ns();
    if (now >= tick_due_abs(g_ticks_run + 1)) {
        int run = 0;
        do {
            ++g_ticks_run;
            if (g_tick_handler) g_tick_handler();
            render_audio_tick();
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
    if (due > now2) plat().sleep_ns(std::min(due - now2, HOST_MAX_SLEEP_NS));
}

void host_present_now() {
    if (!g_frame_source) return;
    if (!g_frame_source(g_frame.data())) return;
    present();
    g_last_present_ns = plat().time_ns();
}

void host_frame_begin() {
    host_pump();
    if (g_frame_rate == 0) return;
    const uint64_t period = 1000000000ull / uint64_t(g_frame_rate);
    const uint64_t now = plat().time_ns();
    if (g_next_frame_ns == 0 || g_next_frame_ns + period < now) g_next_frame_ns = now;
    while (plat().time_ns() < g_next_frame_ns) host_pump();
    g_next_frame_ns += period;
}

void host_set_frame_rate(int fps) { g_frame_rate = fps < 0 ? 0 : fps; }
int host_frame_rate() { return g_frame_rate; }
uint64_t host_time_ns() { return plat().time_ns(); }

void host_parallel_for(int n, HostParallelFn fn, void* ctx) {
    if (n <= 0) return;
    if (g_pool.size < 0) pool_create();
    g_pool.count = n;
    g_pool.fn = fn;
    g_pool.ctx = ctx;
    g_pool.next.store(0);
    const int k = std::min(n - 1, g_pool.size);
    for (int i = 0; i < k; ++i) plat().sem_post(g_pool.wake);
    pool_take_indices();
    for (int i = 0; i < k; ++i) plat().sem_wait(g_pool.done);
}

void host_set_game_dir(const char* dir) { g_game_dir = dir ? dir : ""; }
const char* host_game_dir() { return g_game_dir.c_str(); }

char* host_game_path(const char* name, bool keep_if_missing) {
    const std::string path = g_game_dir + "/" + name;
    if (plat_path_exists(path.c_str())) return strdup(path.c_str());
    std::vector<std::string> names;
    if (plat_list_dir(g_game_dir.c_str(), &names)) {
        for (const std::string& listed : names)
            if (strcasecmp(listed.c_str(), name) == 0) return strdup((g_game_dir + "/" + listed).c_str());
    }
    return keep_if_missing ? strdup(path.c_str()) : nullptr;
}

void host_free(char* path) { std::free(path); }

void host_fatal(const char* fmt, ...) {
    char text[FATAL_TEXT_MAX];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "fatal: %s\n", text);
    plat().message_box(FATAL_TITLE, text, g_window);
    host_shutdown();
    std::exit(3);
}

bool host_bios_translate(int sc, int keycode, unsigned mods, uint16_t* code) {
    const bool shift = mods & PMOD_SHIFT, ctrl = mods & PMOD_CTRL, alt = mods & PMOD_ALT;
    const bool num = mods & PMOD_NUM, caps = mods & PMOD_CAPS;
    // Keys translated by their position: keypad, arrows, editing and function keys,
    // and the named keys.
    switch (sc) {
    case PSC_BACKSPACE: *code = ctrl ? 0x0E7F : 0x0E08; return true;
    case PSC_TAB: *code = shift ? 0x0F00 : 0x0F09; return true;
    case PSC_RETURN:
    case PSC_KP_ENTER: *code = ctrl ? 0x1C0A : 0x1C0D; return true;
    case PSC_ESCAPE: *code = 0x011B; return true;
    case PSC_SPACE: *code = 0x3920; return true;
    case PSC_DELETE: *code = 0x5300; return true;
    case PSC_INSERT: *code = 0x5200; return true;
    case PSC_HOME: *code = 0x4700; return true;
    case PSC_PAGEUP: *code = 0x4900; return true;
    case PSC_END: *code = 0x4F00; return true;
    case PSC_PAGEDOWN: *code = 0x5100; return true;
    case PSC_RIGHT: *code = 0x4D00; return true;
    case PSC_LEFT: *code = 0x4B00; return true;
    case PSC_DOWN: *code = 0x5000; return true;
    case PSC_UP: *code = 0x4800; return true;
    case PSC_KP_MULTIPLY: *code = 0x372A; return true;
    case PSC_KP_MINUS: *code = 0x4A2D; return true;
    case PSC_KP_PLUS: *code = 0x4E2B; return true;
    default: break;
    }
    if (sc >= PSC_F1 && sc <= PSC_F10) {
        *code = uint16_t((0x3B + (sc - PSC_F1)) << 8);
        return true;
    }
    if (sc >= PSC_KP_1 && sc <= PSC_KP_PERIOD) {
        static constexpr uint8_t scan[11] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53};
        static constexpr char chars[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '.'};
        const int i = sc - PSC_KP_1;
        *code = uint16_t(scan[i] << 8);
        if (num != shift) *code |= uint8_t(chars[i]);
        return true;
    }
    // Character keys by the character of the current layout.
    int ch = keycode ? keycode : default_keycode(sc);
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') {
        const uint16_t scan = uint16_t(LETTER_SCAN[ch - 'a'] << 8);
        if (alt) *code = scan;
        else if (ctrl) *code = uint16_t(scan | (ch - 'a' + 1));
        else *code = uint16_t(scan | ((shift != caps) ? ch - 'a' + 'A' : ch));
        return true;
    }
    if (ch >= '1' && ch <= '9') {
        const int d = ch - '0';
        if (alt) *code = uint16_t((0x78 + d - 1) << 8);
        else *code = uint16_t(((0x02 + d - 1) << 8) | uint8_t(shift ? DIGIT_SHIFTED[d - 1] : ch));
        return true;
    }
    if (ch == '0') {
        *code = alt ? 0x8100 : (shift ? 0x0B29 : 0x0B30);
        return true;
    }
    for (const Punct& p : PUNCT) {
        if (p.ch == ch) {
            *code = shift ? p.shifted : p.plain;
            return true;
        }
    }
    return false;
}

bool host_kbd_peek(uint16_t* code) {
    handle_events();
    if (g_kbd_head == g_kbd_tail) return false;
    if (code) *code = g_kbd_queue[g_kbd_head];
    return true;
}

bool host_kbd_read(uint16_t* code) {
    handle_events();
    if (g_kbd_head == g_kbd_tail) return false;
    if (code) *code = g_kbd_queue[g_kbd_head];
    g_kbd_head = (g_kbd_head + 1) % HOST_KBD_QUEUE_SIZE;
    return true;
}

void host_kbd_flush() {
    handle_events();
    g_kbd_head = g_kbd_tail = 0;
}

uint8_t host_kbd_shift_flags() {
    const unsigned m = plat().mod_state();
    uint8_t f = 0;
    if (m & PMOD_RSHIFT) f |= 0x01;
    if (m & PMOD_LSHIFT) f |= 0x02;
    if (m & PMOD_CTRL) f |= 0x04;
    if (m & PMOD_ALT) f |= 0x08;
    if (m & PMOD_NUM) f |= 0x20;
    if (m & PMOD_CAPS) f |= 0x40;
    return f;
}

void host_set_held_keys(bool on) { g_held_keys = on; }
bool host_held_keys() { return g_held_keys; }
bool host_key_down(int scancode) { return plat().key_down(scancode); }
unsigned host_mod_state() { return plat().mod_state(); }

bool host_xt_key_down(uint8_t scan) {
    const bool num_off = !(plat().mod_state() & PMOD_NUM);
    auto held = [](int action) { return (kb_held(action) & 0xFF) == 1; };
    auto pad = [num_off](int sc) { return num_off && plat().key_down(sc); };
    switch (scan) {
    case 0x1E: return held(KB_SHIFT_UP);
    case 0x2C: return held(KB_SHIFT_DOWN);
    case 0x48: return held(KB_ACCELERATE) || pad(PSC_KP_8);
    case 0x50: return held(KB_BRAKE) || pad(PSC_KP_2);
    case 0x4B: return held(KB_STEER_LEFT) || pad(PSC_KP_4);
    case 0x4D: return held(KB_STEER_RIGHT) || pad(PSC_KP_6);
    case 0x47: return plat().key_down(PSC_HOME) || pad(PSC_KP_7);
    case 0x49: return plat().key_down(PSC_PAGEUP) || pad(PSC_KP_9);
    case 0x4F: return plat().key_down(PSC_END) || pad(PSC_KP_1);
    case 0x51: return plat().key_down(PSC_PAGEDOWN) || pad(PSC_KP_3);
    default: return false;
    }
}

bool host_joy_read(int* x, int* y, int* buttons) {
    if (!g_gamepad) return false;
    int ax = plat().gamepad_axis(PAD_AXIS_LEFTX);
    int ay = plat().gamepad_axis(PAD_AXIS_LEFTY);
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

void host_speaker(uint16_t divisor, bool on) {
    g_speaker.divisor = divisor;
    g_speaker.on = on;
}

int host_speaker_render(HostSpeakerState* st, size_t queued_bytes, int16_t* out) {
    st->carry += HOST_SAMPLES_PER_TICK;
    const double whole = std::floor(st->carry);
    st->carry -= whole;
    if (queued_bytes > HOST_AUDIO_MAX_QUEUED_BYTES) return 0;
    const int n = std::min(int(whole), HOST_SPEAKER_MAX_SAMPLES);
    if (!st->on) {
        std::fill(out, out + n, int16_t(0));
        return n;
    }
    const double divisor = st->divisor ? double(st->divisor) : 65536.0;
    const double step = double(HOST_PIT_HZ) / divisor / double(HOST_AUDIO_RATE);
    double phase = st->phase;
    for (int i = 0; i < n; ++i) {
        out[i] = int16_t(phase < 0.5 ? HOST_SPEAKER_AMPLITUDE : -HOST_SPEAKER_AMPLITUDE);
        phase += step;
        phase -= std::floor(phase);
    }
    st->phase = phase;
    return n;
}

uint64_t host_ticks_run() { return g_ticks_run; }
int host_pool_size() { return g_pool.size; }
bool host_audio_open() { return g_audio; }
int host_frame_w() { return g_frame_w; }
int host_frame_h() { return g_frame_h; }
const uint32_t* host_frame_pixels() { return g_frame.data(); }
bool host_gamepad_open() { return g_gamepad; }
