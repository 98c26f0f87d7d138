// Replays: a script of key presses and waits for the flow's events played into
// the run, a recording of the run's key events as such a script, the trace of
// the flow's events, and the shots of the presented frame.
//
// The player and the recorder work on timer ticks (host_ticks_run): the player
// acts when the host handles platform events (host_poll_events), so that a key
// it puts down is seen at the tick it was meant for, and the recorder stamps
// each key event with the tick at which the host handled it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

constexpr int REPLAY_EXIT_TIMEOUT = 4;           // a wait timed out
constexpr int REPLAY_NO_ARG = -1;                // an event without an argument
constexpr uint64_t REPLAY_DEFAULT_TIMEOUT_TICKS = 360000;   // about an hour of game time
constexpr uint64_t REPLAY_TYPE_GAP_TICKS = 2;    // from one typed character to the next
constexpr uint64_t REPLAY_PRESS_TICKS = 1;       // a press: key down, up this much later
constexpr uint64_t REPLAY_NUMBER_MAX = 1000000000000ull;   // the largest count a script may give

enum class ReplayOp : int { wait, ticks, press, hold, release, repeat, type, shot, timeout };

// A key as the platform reports it: scan code and the modifiers held for it.
struct ReplayKey {
    int scancode = 0;
    unsigned mods = 0;       // PMOD_LSHIFT, PMOD_LCTRL, PMOD_LALT
};

struct ReplayCmd {
    ReplayOp op = ReplayOp::ticks;
    int line = 0;
    std::string name;          // wait: the event; shot: the file's name without ".png"
    uint64_t n = 0;            // wait: the count; ticks, timeout: ticks
    ReplayKey key;             // press, hold, release, repeat
    std::vector<ReplayKey> keys;   // type: one key per character
};

struct ReplayScript {
    std::vector<ReplayCmd> cmds;
    std::string error;         // "replay: line N: ..." when the script is bad
    bool ok() const { return error.empty(); }
};

// Parses a script; the first bad line stops it with its error.
ReplayScript replay_parse(const std::string& text);
// A key by name, with any "shift+", "ctrl+" and "alt+" prefixes (any case).
bool replay_key_named(const std::string& name, ReplayKey* key);
// The script's name of a scan code, or null.
const char* replay_key_name(int scancode);
// The key that types a printable character on a US keyboard.
bool replay_char_key(char c, ReplayKey* key);
bool replay_event_known(const std::string& name);

// ---- The run's side -----------------------------------------------------------
// How the player's keys reach the game: through the headless backend's key
// events, or through replay_input_backend's queue in front of a real backend.
enum class ReplayInput : int { headless, wrapped };

// Prints every event as "tick N EVENT [ARG]" to standard output.
void replay_set_trace(bool on);
// Starts the player on a parsed script; it acts from the next poll on.
void replay_play(const std::vector<ReplayCmd>& cmds, ReplayInput input);
// A backend that is `real` with its keyboard replaced by the player's keys
// (replay_play with ReplayInput::wrapped); select it before the host opens.
const PlatBackend* replay_input_backend(const PlatBackend* real);
// The player's step, from host_poll_events before the platform's events.
void replay_poll();
bool replay_playing();
// The host has filled its frame from the frame source (host_frame_pixels): a
// shot the script asked for is taken from it. Shots never make the host
// present, so that a script with shots runs as one without.
void replay_frame();

// Opens the recording: the header comment line, then the key events. False with
// the reason when the file cannot be written.
bool replay_record_open(const char* path, const std::string& header, std::string* err);
// A key event the host is handling (from host_poll_events).
void replay_record_key(int scancode, bool down, bool repeat);
// Ends the recording with the ticks since its last key; at exit and from tests.
void replay_record_close();

// A flow event: counted by the player's waits and printed by the trace. Does
// nothing unless a replay or a trace is on.
void replay_event(const char* name, int arg = REPLAY_NO_ARG);

// The same, once the host has presented its next frame (an event about what
// the player sees), and the host's call when it has.
void replay_event_when_presented(const char* name, int arg = REPLAY_NO_ARG);
void replay_presented();

// Back to nothing playing, recording or tracing (tests).
void replay_reset();
