// The SDL2 backend of the platform seam, the only file that includes SDL.
//
// SDL2 stands in for SDL3 here; where it lacks something the seam offers:
// - the nanosecond clock and sleep are the C++ library's steady clock and sleep;
// - audio is one device per channel count, fed through SDL's queue;
// - there is no pixel-art scale mode: it is refused, and the caller falls back
//   to nearest neighbour;
// - there are no fullscreen enter/leave events: size-changed and restored stand
//   in for them;
// - pads are announced by device index but removed by instance id: the event's
//   id is what gamepad_open takes, and gamepad_open answers the instance id that
//   the removal will carry.
#include "platform/platform.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <climits>
#include <new>
#include <string>

// Our numbering is SDL's: scan codes are USB usages, the modifier bits are
// KMOD_ bits, and the pad's axes and buttons follow SDL_GameController's order.
static_assert(int(PSC_COUNT) == int(SDL_NUM_SCANCODES));
// A sample of codes is compared, next to the total count. Scan codes pass through sdl_poll_event
// and sdl_key_down without a table, so a mismatch has to stop the build.
static_assert(int(PSC_A) == int(SDL_SCANCODE_A) && int(PSC_RETURN) == int(SDL_SCANCODE_RETURN) &&
              int(PSC_KP_ENTER) == int(SDL_SCANCODE_KP_ENTER) &&
              int(PSC_RGUI) == int(SDL_SCANCODE_RGUI));
// Modifier state is only masked, never translated, which is right only while each bit has the same
// value on both sides.
static_assert(unsigned(PMOD_LSHIFT) == unsigned(KMOD_LSHIFT) &&
              unsigned(PMOD_RSHIFT) == unsigned(KMOD_RSHIFT) &&
              unsigned(PMOD_LCTRL) == unsigned(KMOD_LCTRL) &&
              unsigned(PMOD_RCTRL) == unsigned(KMOD_RCTRL) &&
              unsigned(PMOD_LALT) == unsigned(KMOD_LALT) &&
              unsigned(PMOD_RALT) == unsigned(KMOD_RALT) &&
              unsigned(PMOD_LGUI) == unsigned(KMOD_LGUI) &&
              unsigned(PMOD_RGUI) == unsigned(KMOD_RGUI) &&
              unsigned(PMOD_NUM) == unsigned(KMOD_NUM) &&
              unsigned(PMOD_CAPS) == unsigned(KMOD_CAPS));
static_assert(int(PAD_AXIS_COUNT) == int(SDL_CONTROLLER_AXIS_MAX));

// Opaque handles of the seam; their records are this backend's own (the
// headless backend has records of another shape under its own names).
struct PlatThread {
    // Filled in by the starting thread after SDL_CreateThread returns. The new thread may already
    // be running by then, so thread_main reads fn and arg only.
    SDL_Thread* thread = nullptr;
    PlatThreadFn fn = nullptr;
    void* arg = nullptr;
};

// The seam's handle owns one SDL semaphore; sdl_sem_create and sdl_sem_destroy make and free the
// two together.
struct PlatSem {
    SDL_sem* sem = nullptr;
};

namespace {

// The modifier bits the seam knows (SDL's MODE and SCROLL bits are dropped).
constexpr unsigned MOD_MASK = PMOD_SHIFT | PMOD_CTRL | PMOD_ALT | PMOD_LGUI | PMOD_RGUI |
                              PMOD_NUM | PMOD_CAPS;
// One 1024-frame buffer at this rate lasts about 23 ms.
constexpr int AUDIO_RATE_HZ = 44100;
constexpr Uint16 AUDIO_BUFFER_FRAMES = 1024;

// Indexed by the seam's button number, so the order of the entries is the mapping. If
// PAD_BUTTON_COUNT grew without a new entry here, the extra slot would be zero, which is SDL's
// button A.
constexpr SDL_GameControllerButton PAD_BUTTONS[PAD_BUTTON_COUNT] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,          SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_BACK,       SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
};
// Indexed by the seam's axis number, in the same way as the buttons.
constexpr SDL_GameControllerAxis PAD_AXES[PAD_AXIS_COUNT] = {
    SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,
    SDL_CONTROLLER_AXIS_RIGHTX,      SDL_CONTROLLER_AXIS_RIGHTY,
    SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

// One window, renderer, texture and pad at a time. Null means not open, and the functions below
// test for it, so calls made before opening or after closing do nothing or report failure.
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
SDL_GameController* g_pad = nullptr;
// SDL never gives out device id 0, so 0 marks a closed slot. Slot 0 itself is unused.
SDL_AudioDeviceID g_audio[3] = {0, 0, 0};   // by channel count: [1] speaker, [2] Amiga

// Has to pass before g_audio is indexed with a caller's channel count.
bool valid_channels(int channels) { return channels == 1 || channels == 2; }

// ---- Subsystems

bool sdl_init_video() {
    // SDL_MAIN_HANDLED keeps SDL from wrapping main, so SDL has to be told that main is set up
    // before it is initialised.
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // SDL2 starts with text input on (an IME may pop up); the game reads keys only.
    SDL_StopTextInput();
    return true;
}

bool sdl_init_audio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

bool sdl_init_gamepad() { return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0; }

const char* sdl_error() { return SDL_GetError(); }

// ---- Window and renderer

void sdl_texture_destroy() {
    if (g_texture) SDL_DestroyTexture(g_texture);
    // Cleared so that a second call, or the close that starts sdl_window_open, does not free the
    // texture twice.
    g_texture = nullptr;
}

// Goes from the innermost object outwards. Destroying a renderer also frees its textures, so
// g_texture has to be released and cleared first or it would be left dangling.
void sdl_window_close() {
    sdl_texture_destroy();
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    g_renderer = nullptr;
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
}

bool sdl_window_open(const char* title, int w, int h) {
    // An open window is replaced, not reused. It is closed before the size is checked, so a failed
    // call leaves no window at all.
    sdl_window_close();
    if (w <= 0 || h <= 0) {
        SDL_SetError("bad window size %dx%d", w, h);
        return false;
    }
    g_window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                w, h, SDL_WINDOW_RESIZABLE);
    if (!g_window) return false;
    g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED);
    // The second try asks for no special features, which lets SDL pick any driver, including its
    // software one.
    if (!g_renderer) g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    if (!g_renderer) {
        // Keep SDL's renderer message across the window's destruction.
        const std::string why = SDL_GetError();
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        // The message is passed through "%s", so a percent sign inside it is not taken as a
        // format.
        SDL_SetError("%s", why.c_str());
        return false;
    }
    return true;
}

// The rows are packed, so the pitch is w * 4: a 32-pixel-wide icon has 128 bytes per row. The
// window has to be open first.
bool sdl_set_window_icon(const uint32_t* argb, int w, int h) {
    if (!g_window || !argb || w <= 0 || h <= 0) {
        SDL_SetError("no window or no icon");
        return false;
    }
    // SDL copies the pixels into the window's icon; the surface only borrows them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), w, h, 32,
                                                        w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    SDL_SetWindowIcon(g_window, s);
    SDL_FreeSurface(s);
    return true;
}

// The setting lives in the renderer and is not remembered here, so it has to be applied again
// after each sdl_window_open.
void sdl_set_vsync(bool on) {
    if (g_renderer) SDL_RenderSetVSync(g_renderer, on ? 1 : 0);
}

void sdl_set_fullscreen(bool on) {
    // The desktop variant keeps the display's current mode and resizes the window to cover it; 0
    // goes back to a window.
    if (g_window) SDL_SetWindowFullscreen(g_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool sdl_is_fullscreen() {
    // The flag for desktop fullscreen contains the SDL_WINDOW_FULLSCREEN bit, so this one test
    // covers both kinds.
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// ---- Texture and presentation

bool sdl_texture_create(int w, int h) {
    // The old texture goes first, whatever happens next, so after a failure there is none and
    // presents show black.
    sdl_texture_destroy();
    if (!g_renderer) {
        SDL_SetError("no renderer");
        return false;
    }
    if (w <= 0 || h <= 0) {
        SDL_SetError("bad texture size %dx%d", w, h);
        return false;
    }
    // Despite its name, RGB888 takes 32 bits per pixel with the top byte unused, so the seam's
    // uint32_t pixels go in without conversion. Streaming access suits a texture that is updated
    // often.
    g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  w, h);
    return g_texture != nullptr;
}

bool sdl_texture_scale(PlatScale mode) {
    SDL_ScaleMode sdl_mode = SDL_ScaleModeNearest;
    switch (mode) {
    case PlatScale::nearest: sdl_mode = SDL_ScaleModeNearest; break;
    case PlatScale::linear: sdl_mode = SDL_ScaleModeLinear; break;
    case PlatScale::pixel_art:
        // SDL2 has no pixel-art mode.
        return false;
    }
    // The mode belongs to the current texture, so it has to be set after sdl_texture_create and
    // again for each new texture.
    return g_texture && SDL_SetTextureScaleMode(g_texture, sdl_mode) == 0;
}

void sdl_texture_upload(const uint32_t* pixels, int pitch_bytes) {
    // The null rectangle means the whole texture, so pixels must hold pitch_bytes for each of its
    // rows.
    if (g_texture && pixels) SDL_UpdateTexture(g_texture, nullptr, pixels, pitch_bytes);
}

void sdl_set_logical_size(int w, int h) {
    // From here on SDL scales drawing to the window and keeps the aspect ratio, so the sizes given
    // to sdl_render_present are logical pixels.
    if (g_renderer && w > 0 && h > 0) SDL_RenderSetLogicalSize(g_renderer, w, h);
}

void sdl_render_present(int dst_w, int dst_h) {
    if (!g_renderer) return;
    // The back buffer's contents are undefined after a present, so each frame starts from black.
    // That also fills any area the picture does not cover, and the whole window when there is no
    // texture.
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    if (g_texture && dst_w > 0 && dst_h > 0) {
        const SDL_Rect dst{0, 0, dst_w, dst_h};
        SDL_RenderCopy(g_renderer, g_texture, nullptr, &dst);
    }
    SDL_RenderPresent(g_renderer);
}

// ---- Events and keyboard

int key_character(SDL_Keycode sym) { return (sym >= 0x20 && sym < 0x7F) ? int(sym) : 0; }

bool sdl_poll_event(PlatEvent* ev) {
    SDL_Event e;
    // Loops past events the seam has no type for. A false result therefore means that the queue is
    // empty, not that an unknown event was met, and *ev is then untouched.
    while (SDL_PollEvent(&e)) {
        PlatEvent out;
        switch (e.type) {
        case SDL_QUIT: out.type = PlatEventType::quit; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_EXPOSED: out.type = PlatEventType::window_exposed; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: out.type = PlatEventType::window_resized; break;
            case SDL_WINDOWEVENT_RESTORED: out.type = PlatEventType::window_restored; break;
            // This continue belongs to the while loop, so an unhandled window event fetches the
            // next one and is not handed on without a type.
            default: continue;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int sc = int(e.key.keysym.scancode);
            // Keeps out codes that would not fit a table of PSC_COUNT keys.
            if (sc < 0 || sc >= int(PSC_COUNT)) continue;
            out.type = e.type == SDL_KEYDOWN ? PlatEventType::key_down : PlatEventType::key_up;
            out.scancode = sc;
            out.keycode = key_character(e.key.keysym.sym);
            // SDL's key modifiers include bits the seam does not know; masking them keeps
            // comparisons with PMOD_ values exact.
            out.mods = unsigned(e.key.keysym.mod) & MOD_MASK;
            out.repeat = e.key.repeat != 0;
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            out.type = PlatEventType::gamepad_added;
            out.id = e.cdevice.which;   // device index
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            out.type = PlatEventType::gamepad_removed;
            out.id = e.cdevice.which;   // instance id
            break;
        default: continue;
        }
        *ev = out;
        return true;
    }
    return false;
}

// Reads SDL's own key array, which changes only as events are pumped, so sdl_poll_event has to be
// called regularly for this to stay current.
bool sdl_key_down(int scancode) {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return keys && scancode >= 0 && scancode < count && keys[scancode] != 0;
}

unsigned sdl_mod_state() { return unsigned(SDL_GetModState()) & MOD_MASK; }

void sdl_text_input(bool on) {
    if (on)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

// ---- Gamepad

void sdl_gamepad_close() {
    if (g_pad) SDL_GameControllerClose(g_pad);
    g_pad = nullptr;
}

// The id is the device index from the added event; the answer is the instance id that the removal
// will carry. The new pad is opened before the old one is closed, so a failed open leaves the
// current pad working. SDL counts opens of a controller, so reopening the same pad survives the
// close of the earlier handle.
bool sdl_gamepad_open(int64_t id, int64_t* instance_id) {
    // SDL takes an int index, so a wider id is turned away before the cast could change it into
    // another device's number.
    if (id < 0 || id > INT_MAX) {
        SDL_SetError("bad gamepad id %lld", static_cast<long long>(id));
        return false;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(int(id));
    if (!pad) return false;
    const SDL_JoystickID inst = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // A pad without an instance id could not be matched to its removal event, so it is closed
    // again.
    if (inst < 0) {
        SDL_GameControllerClose(pad);
        return false;
    }
    // One pad at a time: the new one replaces the old.
    sdl_gamepad_close();
    g_pad = pad;
    if (instance_id) *instance_id = inst;
    return true;
}

int sdl_gamepad_axis(int axis) {
    if (!g_pad || axis < 0 || axis >= PAD_AXIS_COUNT) return 0;
    // Values keep SDL's range: sticks run from -32768 to 32767 and triggers from 0 to 32767.
    return SDL_GameControllerGetAxis(g_pad, PAD_AXES[axis]);
}

bool sdl_gamepad_button(int button) {
    if (!g_pad || button < 0 || button >= PAD_BUTTON_COUNT) return false;
    return SDL_GameControllerGetButton(g_pad, PAD_BUTTONS[button]) != 0;
}

// ---- Audio

void sdl_audio_close(int channels) {
    if (!valid_channels(channels) || g_audio[channels] == 0) return;
    // Closing drops whatever is still queued; nothing is played out first.
    SDL_CloseAudioDevice(g_audio[channels]);
    g_audio[channels] = 0;
}

bool sdl_audio_open(int channels) {
    if (!valid_channels(channels)) {
        SDL_SetError("unsupported channel count %d", channels);
        return false;
    }
    // Opening twice succeeds and keeps the running device along with its queue.
    if (g_audio[channels] != 0) return true;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = AUDIO_RATE_HZ;
    // Signed 16-bit little-endian samples, so a stereo frame is 4 bytes and a mono frame 2.
    want.format = AUDIO_S16LSB;
    want.channels = Uint8(channels);
    want.samples = AUDIO_BUFFER_FRAMES;
    want.callback = nullptr;   // fed through SDL_QueueAudio
    SDL_AudioSpec have;
    SDL_zero(have);
    // No allowed changes: SDL converts to whatever the device really plays.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) return false;
    g_audio[channels] = dev;
    // SDL opens devices paused. Once started, the device plays silence whenever the queue is
    // empty.
    SDL_PauseAudioDevice(dev, 0);
    return true;
}

bool sdl_audio_put(int channels, const void* data, size_t bytes) {
    if (!valid_channels(channels) || g_audio[channels] == 0) return false;
    // Nothing to queue is a success, even with a null pointer, so this comes before the check of
    // data.
    if (bytes == 0) return true;
    // SDL's length is 32 bits wide; a larger size would be cut short by the cast below.
    if (!data || bytes > size_t(UINT32_MAX)) return false;
    return SDL_QueueAudio(g_audio[channels], data, Uint32(bytes)) == 0;
}

size_t sdl_audio_queued(int channels) {
    if (!valid_channels(channels) || g_audio[channels] == 0) return 0;
    // Bytes, not frames, and only those still in SDL's queue: 8192 on the stereo device are 2048
    // frames, about 46 ms.
    return SDL_GetQueuedAudioSize(g_audio[channels]);
}

// ---- Threads

int sdl_cpu_count() { return SDL_GetCPUCount(); }

// Adapts SDL's int-returning entry point to the seam's function type. It reads the PlatThread
// record, which therefore has to outlive the start; sdl_thread_join is what frees it.
int SDLCALL thread_main(void* data) {
    PlatThread* t = static_cast<PlatThread*>(data);
    t->fn(t->arg);
    return 0;
}

PlatThread* sdl_thread_start(PlatThreadFn fn, void* arg, const char* name) {
    if (!fn) return nullptr;
    PlatThread* t = new (std::nothrow) PlatThread;
    if (!t) return nullptr;
    // fn and arg must be in place before SDL_CreateThread, since the new thread may read them
    // before that call returns.
    t->fn = fn;
    t->arg = arg;
    t->thread = SDL_CreateThread(thread_main, name ? name : "thread", t);
    if (!t->thread) {
        delete t;
        return nullptr;
    }
    return t;
}

void sdl_thread_join(PlatThread* t) {
    if (!t) return;
    // Waits for the thread to finish before the record it was started with is deleted. SDL frees
    // its own thread object here as well, so a handle can be joined only once.
    SDL_WaitThread(t->thread, nullptr);
    delete t;
}

PlatSem* sdl_sem_create(unsigned initial) {
    PlatSem* s = new (std::nothrow) PlatSem;
    if (!s) return nullptr;
    s->sem = SDL_CreateSemaphore(Uint32(initial));
    // A wrapper without a semaphore is never handed out, so the other functions need to test only
    // the handle for null.
    if (!s->sem) {
        delete s;
        return nullptr;
    }
    return s;
}

// No thread may still be waiting on the semaphore when it is destroyed.
void sdl_sem_destroy(PlatSem* s) {
    if (!s) return;
    SDL_DestroySemaphore(s->sem);
    delete s;
}

void sdl_sem_post(PlatSem* s) {
    if (s) SDL_SemPost(s->sem);
}

void sdl_sem_wait(PlatSem* s) {
    // Blocks until the count is above zero, then takes one from it.
    if (s) SDL_SemWait(s->sem);
}

// ---- Dialogs and files

void sdl_message_box(const char* title, const char* text, bool with_parent) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "",
                             with_parent ? g_window : nullptr);
}

bool sdl_save_bmp(const char* path, const uint32_t* pixels, int w, int h, int pitch_bytes) {
    // The width limit is tested before w * 4 is computed, so the product cannot overflow an int.
    // The pitch may be larger than the row but not smaller.
    if (!path || !pixels || w <= 0 || h <= 0 || w > INT_MAX / 4 || pitch_bytes < w * 4) return false;
    // The surface borrows the caller's pixels, so freeing it leaves them alone. The format has no
    // alpha, so the top byte of each pixel is ignored.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), w, h, 32,
                                                        pitch_bytes, SDL_PIXELFORMAT_RGB888);
    if (!s) return false;
    const bool ok = SDL_SaveBMP(s, path) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// ---- Shutdown

void sdl_quit() {
    sdl_gamepad_close();
    sdl_audio_close(1);
    sdl_audio_close(2);
    sdl_window_close();
    SDL_Quit();
}

// Filled by position, so the order must follow PlatBackend's members. The clock and sleep entries
// are the shared functions directly, which makes time here real time.
const PlatBackend SDL2_BACKEND = {
    "sdl2",
    sdl_init_video,
    sdl_init_audio,
    sdl_init_gamepad,
    sdl_quit,
    sdl_error,
    sdl_window_open,
    sdl_window_close,
    sdl_set_window_icon,
    sdl_set_vsync,
    sdl_set_fullscreen,
    sdl_is_fullscreen,
    sdl_texture_create,
    sdl_texture_destroy,
    sdl_texture_scale,
    sdl_texture_upload,
    sdl_set_logical_size,
    sdl_render_present,
    sdl_poll_event,
    sdl_key_down,
    sdl_mod_state,
    sdl_text_input,
    sdl_gamepad_open,
    sdl_gamepad_close,
    sdl_gamepad_axis,
    sdl_gamepad_button,
    sdl_audio_open,
    sdl_audio_close,
    sdl_audio_put,
    sdl_audio_queued,
    plat_monotonic_ns,
    plat_nanosleep,
    sdl_cpu_count,
    sdl_thread_start,
    sdl_thread_join,
    sdl_sem_create,
    sdl_sem_destroy,
    sdl_sem_post,
    sdl_sem_wait,
    sdl_message_box,
    sdl_save_bmp,
};

}  // namespace

// Only gives the table's address. SDL is not touched until one of the init entries is called, so
// this can be used merely to look at the name.
const PlatBackend* plat_sdl2() { return &SDL2_BACKEND; }
