// The platform seam: the one small interface through which the game program
// reaches the operating system's window, renderer, audio, input, clock and
// threads. Two backends implement it: SDL2 (platform_sdl2.cpp, the only file
// that includes SDL) and a headless backend for tests, benchmarks and headless runs
// (platform_headless.cpp). An SDL3 backend is one more file of the same shape.
//
// The calls are plain functions that dispatch through the backend selected with
// plat_select(); a backend is a table of function pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Scan codes follow the USB keyboard usage numbering (the same values SDL uses).
enum PlatScancode : int {
    PSC_UNKNOWN = 0,
    PSC_A = 4, PSC_B, PSC_C, PSC_D, PSC_E, PSC_F, PSC_G, PSC_H, PSC_I, PSC_J, PSC_K, PSC_L,
    PSC_M, PSC_N, PSC_O, PSC_P, PSC_Q, PSC_R, PSC_S, PSC_T, PSC_U, PSC_V, PSC_W, PSC_X,
    PSC_Y, PSC_Z,
    PSC_1 = 30, PSC_2, PSC_3, PSC_4, PSC_5, PSC_6, PSC_7, PSC_8, PSC_9, PSC_0,
    PSC_RETURN = 40, PSC_ESCAPE = 41, PSC_BACKSPACE = 42, PSC_TAB = 43, PSC_SPACE = 44,
    PSC_MINUS = 45, PSC_EQUALS = 46, PSC_LEFTBRACKET = 47, PSC_RIGHTBRACKET = 48,
    PSC_BACKSLASH = 49, PSC_NONUSHASH = 50, PSC_SEMICOLON = 51, PSC_APOSTROPHE = 52,
    PSC_GRAVE = 53, PSC_COMMA = 54, PSC_PERIOD = 55, PSC_SLASH = 56, PSC_CAPSLOCK = 57,
    PSC_F1 = 58, PSC_F2, PSC_F3, PSC_F4, PSC_F5, PSC_F6, PSC_F7, PSC_F8, PSC_F9, PSC_F10,
    PSC_F11 = 68, PSC_F12 = 69,
    PSC_PRINTSCREEN = 70, PSC_SCROLLLOCK = 71, PSC_PAUSE = 72, PSC_INSERT = 73,
    PSC_HOME = 74, PSC_PAGEUP = 75, PSC_DELETE = 76, PSC_END = 77, PSC_PAGEDOWN = 78,
    PSC_RIGHT = 79, PSC_LEFT = 80, PSC_DOWN = 81, PSC_UP = 82,
    PSC_NUMLOCKCLEAR = 83, PSC_KP_DIVIDE = 84, PSC_KP_MULTIPLY = 85, PSC_KP_MINUS = 86,
    PSC_KP_PLUS = 87, PSC_KP_ENTER = 88,
    PSC_KP_1 = 89, PSC_KP_2, PSC_KP_3, PSC_KP_4, PSC_KP_5, PSC_KP_6, PSC_KP_7, PSC_KP_8,
    PSC_KP_9, PSC_KP_0, PSC_KP_PERIOD = 99,
    PSC_NONUSBACKSLASH = 100, PSC_APPLICATION = 101,
    PSC_LCTRL = 224, PSC_LSHIFT = 225, PSC_LALT = 226, PSC_LGUI = 227,
    PSC_RCTRL = 228, PSC_RSHIFT = 229, PSC_RALT = 230, PSC_RGUI = 231,
    PSC_COUNT = 512,
};

// Modifier mask (our own bits; the same layout as SDL's KMOD_ values).
enum PlatMod : unsigned {
    PMOD_LSHIFT = 0x0001, PMOD_RSHIFT = 0x0002,
    PMOD_LCTRL = 0x0040, PMOD_RCTRL = 0x0080,
    PMOD_LALT = 0x0100, PMOD_RALT = 0x0200,
    PMOD_LGUI = 0x0400, PMOD_RGUI = 0x0800,
    PMOD_NUM = 0x1000, PMOD_CAPS = 0x2000,
    PMOD_SHIFT = PMOD_LSHIFT | PMOD_RSHIFT,
    PMOD_CTRL = PMOD_LCTRL | PMOD_RCTRL,
    PMOD_ALT = PMOD_LALT | PMOD_RALT,
};

enum class PlatEventType : int {
    none,
    quit,
    window_exposed,
    window_resized,      // pixel size changed
    window_restored,
    window_fullscreen,   // entered or left fullscreen (where the platform reports it)
    key_down,
    key_up,
    gamepad_added,       // id: an id that gamepad_open accepts
    gamepad_removed,     // id: the id of an open gamepad
};

// Key codes of the character keys (the platform's layout-dependent key code):
// printable ASCII for the characters, else 0.
struct PlatEvent {
    PlatEventType type = PlatEventType::none;
    int scancode = 0;      // key events: PlatScancode
    int keycode = 0;       // key events: character of the key in the current layout, 0 if none
    unsigned mods = 0;     // key events: PlatMod mask at the time of the event
    bool repeat = false;   // key events: auto-repeat
    int64_t id = 0;        // gamepad events
};

enum class PlatScale : int { nearest, linear, pixel_art };

enum PlatPadAxis : int { PAD_AXIS_LEFTX, PAD_AXIS_LEFTY, PAD_AXIS_RIGHTX, PAD_AXIS_RIGHTY,
                         PAD_AXIS_TRIGGERLEFT, PAD_AXIS_TRIGGERRIGHT, PAD_AXIS_COUNT };
enum PlatPadButton : int { PAD_BUTTON_SOUTH, PAD_BUTTON_EAST, PAD_BUTTON_WEST, PAD_BUTTON_NORTH,
                           PAD_BUTTON_BACK, PAD_BUTTON_GUIDE, PAD_BUTTON_START,
                           PAD_BUTTON_LEFTSTICK, PAD_BUTTON_RIGHTSTICK,
                           PAD_BUTTON_LEFTSHOULDER, PAD_BUTTON_RIGHTSHOULDER,
                           PAD_BUTTON_DPAD_UP, PAD_BUTTON_DPAD_DOWN, PAD_BUTTON_DPAD_LEFT,
                           PAD_BUTTON_DPAD_RIGHT, PAD_BUTTON_COUNT };

struct PlatThread;
struct PlatSem;
using PlatThreadFn = void (*)(void* arg);

// A backend. Every entry is set; calls that a backend cannot serve fail softly.
struct PlatBackend {
    const char* name;
    // Subsystems. The init calls return false with plat_error() set.
    bool (*init_video)();
    bool (*init_audio)();
    bool (*init_gamepad)();
    void (*quit)();
    const char* (*error)();
    // Window and renderer.
    bool (*window_open)(const char* title, int w, int h);   // resizable window + renderer
    void (*window_close)();
    // The window's icon: w × h pixels, rows top to bottom, each 0xAARRGGBB.
    bool (*set_window_icon)(const uint32_t* argb, int w, int h);
    void (*set_vsync)(bool on);
    void (*set_fullscreen)(bool on);
    bool (*is_fullscreen)();
    // Streaming XRGB8888 texture, logical presentation and present.
    bool (*texture_create)(int w, int h);
    void (*texture_destroy)();
    bool (*texture_scale)(PlatScale mode);                  // false: mode refused
    void (*texture_upload)(const uint32_t* pixels, int pitch_bytes);
    void (*set_logical_size)(int w, int h);                 // letterboxed
    void (*render_present)(int dst_w, int dst_h);           // clear black, draw texture at (0,0,w,h), present
    // Events and keyboard.
    bool (*poll_event)(PlatEvent* ev);
    bool (*key_down)(int scancode);
    unsigned (*mod_state)();
    void (*text_input)(bool on);
    // Gamepad.
    bool (*gamepad_open)(int64_t id, int64_t* instance_id);
    void (*gamepad_close)();
    int (*gamepad_axis)(int axis);                          // -32768..32767
    bool (*gamepad_button)(int button);
    // Audio: one stream per channel count (1 = speaker, 2 = Amiga), S16LE 44100 Hz.
    bool (*audio_open)(int channels);
    void (*audio_close)(int channels);
    bool (*audio_put)(int channels, const void* data, size_t bytes);
    size_t (*audio_queued)(int channels);                   // bytes still queued
    // Clock.
    uint64_t (*time_ns)();
    void (*sleep_ns)(uint64_t ns);
    // Threads.
    int (*cpu_count)();
    PlatThread* (*thread_start)(PlatThreadFn fn, void* arg, const char* name);
    void (*thread_join)(PlatThread* t);
    PlatSem* (*sem_create)(unsigned initial);
    void (*sem_destroy)(PlatSem* s);
    void (*sem_post)(PlatSem* s);
    void (*sem_wait)(PlatSem* s);
    // Dialogs and files.
    void (*message_box)(const char* title, const char* text, bool with_parent);
    bool (*save_bmp)(const char* path, const uint32_t* pixels, int w, int h, int pitch_bytes);
};

// Backend selection. The game program selects SDL2; tests and headless runs
// select headless. plat_backend() before any plat_select is a fault of the
// program: it says so and aborts.
void plat_select(const PlatBackend* backend);
const PlatBackend* plat_backend();
// The backends of this program by name ("sdl2", "headless"); null for another name.
const PlatBackend* plat_backend_named(const char* name);
const PlatBackend* plat_sdl2();
const PlatBackend* plat_headless();

// Dispatch helpers used by the host.
inline const PlatBackend& plat() { return *plat_backend(); }

// File system helpers shared by all backends (the C++ library).
bool plat_path_exists(const char* path);
// Lists the names in a folder (no "." or ".."), sorted by byte order. False if it cannot be read.
bool plat_list_dir(const char* path, std::vector<std::string>* names);
// Writes a BMP of a 0x00RRGGBB picture (32-bit, bottom-up). Used by backends without a saver.
bool plat_write_bmp(const char* path, const uint32_t* pixels, int w, int h, int pitch_bytes);
// Monotonic clock and sleep through the C++ library (steady clock, whole waits).
uint64_t plat_monotonic_ns();
void plat_nanosleep(uint64_t ns);
