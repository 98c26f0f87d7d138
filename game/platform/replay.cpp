// Replays: the script parser, the player, the recorder, the trace and the shots.
//
// The player acts once per timer tick, at the first poll of platform events
// after the tick has run, and at no other time. The headless run polls at
// points that depend only on the game and the virtual clock, so a key the
// player puts down at tick N is seen at the same point of the game in every
// run; the recorder stamps keys with the tick of the poll that handled them,
// which for a headless run is the tick the player acted at.
#include "platform/replay.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string_view>

#include "platform/host.h"
#include "platform/platform_headless.h"
#include "platform/pngout.h"

namespace {

// ---- Names ----------------------------------------------------------------------

struct KeyName {
    const char* name;
    int scancode;
};

// Named keys beyond the letters, digits, f1..f12 and kp0..kp9.
constexpr KeyName KEY_NAMES[] = {
    {"up", PSC_UP},           {"down", PSC_DOWN},         {"left", PSC_LEFT},
    {"right", PSC_RIGHT},     {"enter", PSC_RETURN},      {"esc", PSC_ESCAPE},
    {"space", PSC_SPACE},     {"tab", PSC_TAB},           {"backspace", PSC_BACKSPACE},
    {"pgup", PSC_PAGEUP},     {"pgdn", PSC_PAGEDOWN},     {"home", PSC_HOME},
    {"end", PSC_END},         {"ins", PSC_INSERT},        {"del", PSC_DELETE},
    {"lshift", PSC_LSHIFT},   {"rshift", PSC_RSHIFT},     {"lctrl", PSC_LCTRL},
    {"rctrl", PSC_RCTRL},     {"lalt", PSC_LALT},         {"ralt", PSC_RALT},
    {"minus", PSC_MINUS},     {"equals", PSC_EQUALS},     {"lbracket", PSC_LEFTBRACKET},
    {"rbracket", PSC_RIGHTBRACKET}, {"backslash", PSC_BACKSLASH}, {"semicolon", PSC_SEMICOLON},
    {"apostrophe", PSC_APOSTROPHE}, {"grave", PSC_GRAVE}, {"comma", PSC_COMMA},
    {"period", PSC_PERIOD},   {"slash", PSC_SLASH},       {"kpenter", PSC_KP_ENTER},
    {"kpplus", PSC_KP_PLUS},  {"kpminus", PSC_KP_MINUS},  {"kpstar", PSC_KP_MULTIPLY},
    {"kpslash", PSC_KP_DIVIDE}, {"kpperiod", PSC_KP_PERIOD},
};

// The modifier keys and the mask bit each one holds.
struct ModKey {
    int scancode;
    unsigned mod;
};
constexpr ModKey MOD_KEYS[] = {
    {PSC_LSHIFT, PMOD_LSHIFT}, {PSC_RSHIFT, PMOD_RSHIFT}, {PSC_LCTRL, PMOD_LCTRL},
    {PSC_RCTRL, PMOD_RCTRL},   {PSC_LALT, PMOD_LALT},     {PSC_RALT, PMOD_RALT},
};

// The prefixes of a key name, and the modifier key each one holds down.
struct Prefix {
    // Text is matched against a name already in lower case and includes the plus sign. Each prefix
    // stands for the left-hand modifier.
    const char* text;
    unsigned mod;
    int scancode;
};
constexpr Prefix PREFIXES[] = {
    {"shift+", PMOD_LSHIFT, PSC_LSHIFT}, {"ctrl+", PMOD_LCTRL, PSC_LCTRL}, {"alt+", PMOD_LALT, PSC_LALT}};

// The US layout's characters of the punctuation keys, plain and shifted.
struct CharKey {
    // A shifted character of 0 means the key has none, as for space.
    char plain, shifted;
    int scancode;
};
constexpr CharKey CHAR_KEYS[] = {
    {'-', '_', PSC_MINUS},     {'=', '+', PSC_EQUALS},      {'[', '{', PSC_LEFTBRACKET},
    {']', '}', PSC_RIGHTBRACKET}, {'\\', '|', PSC_BACKSLASH}, {';', ':', PSC_SEMICOLON},
    {'\'', '"', PSC_APOSTROPHE}, {'`', '~', PSC_GRAVE},     {',', '<', PSC_COMMA},
    {'.', '>', PSC_PERIOD},    {'/', '?', PSC_SLASH},       {' ', 0, PSC_SPACE},
};
// Indexed by the digit itself, so ')' at index 0 belongs to the 0 key and '(' at index 9 to the 9
// key.
constexpr char DIGIT_SHIFTED[] = ")!@#$%^&*(";   // shift with 0..9

constexpr const char* EVENTS[] = {"intro",  "scores", "credits",   "select",     "stage", "finish", "crash",
                                  "results", "ending", "game-over", "name",      "play-again", "quit"};

constexpr size_t SHOT_NAME_MAX = 100;

// Returns 0 for a key that is no modifier, which send_key takes as leaving the mask alone.
unsigned mod_of_key(int scancode) {
    for (const ModKey& m : MOD_KEYS)
        if (m.scancode == scancode) return m.mod;
    return 0;
}

// The letters, digits, keypad digits and function keys by scan code, named once.
const std::vector<std::string>& numbered_names() {
    // Built at the first call and kept for the rest of the program, so replay_key_name can hand
    // out pointers into it. An empty string marks a scan code that has no name here.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n(PSC_COUNT);
        for (int c = 'a'; c <= 'z'; ++c) n[size_t(PSC_A + c - 'a')] = std::string(1, char(c));
        for (int d = 0; d <= 9; ++d) {
            // The 0 key has its own case because it does not precede 1 in the scan codes; the
            // keypad digits follow the same pattern.
            n[size_t(d == 0 ? PSC_0 : PSC_1 + d - 1)] = std::to_string(d);
            n[size_t(d == 0 ? PSC_KP_0 : PSC_KP_1 + d - 1)] = std::string("kp").append(std::to_string(d));
        }
        for (int f = 1; f <= 12; ++f) n[size_t(PSC_F1 + f - 1)] = std::string("f").append(std::to_string(f));
        return n;
    }();
    return names;
}

int scancode_named(std::string_view name) {
    const std::vector<std::string>& numbered = numbered_names();
    // Starts at 1 because 0 is the answer for an unknown name. The given name must already be in
    // lower case.
    for (size_t sc = 1; sc < numbered.size(); ++sc)
        if (!numbered[sc].empty() && name == numbered[sc]) return int(sc);
    for (const KeyName& k : KEY_NAMES)
        if (name == k.name) return k.scancode;
    return 0;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A count of the script: decimal digits only, at most REPLAY_NUMBER_MAX.
bool parse_number(const std::string& s, uint64_t* out) {
    // Thirteen digits stay far below the 64-bit limit, so the sum below cannot overflow before the
    // range check. Leading zeros count towards the thirteen.
    if (s.empty() || s.size() > 13) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > REPLAY_NUMBER_MAX) return false;
    *out = v;
    return true;
}

// A shot's name becomes a file name in the shot folder: letters, digits, '-',
// '_' and '.', not beginning with '.'.
bool plain_shot_name(const std::string& s) {
    // Since '/' is refused as well, a name cannot lead out of the shot folder.
    if (s.empty() || s.size() > SHOT_NAME_MAX || s[0] == '.') return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.emplace_back(s.substr(start, i - start));
    }
    return words;
}

// ---- The player -------------------------------------------------------------------

struct LoggedEvent {
    uint64_t seq = 0;
    std::string name;
};

struct Player {
    bool active = false;
    ReplayInput input = ReplayInput::headless;
    std::vector<ReplayCmd> cmds;
    // Index of the command being run. A wait or an unfinished type leaves it in place, so the next
    // acting tick comes back to the same command.
    size_t pc = 0;
    size_t sub = 0;                      // type: the next character
    // The starting value matches no real tick, so the player acts at its first poll even at tick
    // 0.
    uint64_t last_tick = UINT64_MAX;     // the tick the player last acted at
    uint64_t resume_tick = 0;            // no command before this tick
    uint64_t timeout = REPLAY_DEFAULT_TIMEOUT_TICKS;
    bool waiting = false;
    // Points into cmds, which must not change while it is set. While it is set, step_commands runs
    // nothing.
    const ReplayCmd* shot = nullptr;     // a shot waiting for the host's next frame
    // Holds a meaning only while waiting is true; step_wait sets it on the first step of each
    // wait.
    uint64_t wait_deadline = 0;
    // Events: a wait counts those after the mark, which is where the command
    // before it began (or, after a wait, the event that ended that wait).
    uint64_t seq = 0;
    // Sequence numbers start at 1, so the starting mark of 0 lets a wait at the head of a script
    // count events logged since play began.
    uint64_t mark = 0;
    std::deque<LoggedEvent> log;
    // The key a press lets go of a tick later.
    bool up_pending = false;
    // There is room for one key only, so a press must be let go before the next one begins;
    // replay_poll therefore does the release ahead of the commands.
    ReplayKey up_key;
    uint64_t up_tick = 0;
    // Modifiers down, and those a prefixed key put down for itself.
    unsigned mods = 0;
    // Indexed by the scan code of the main key, so that key_up lifts just the modifiers which that
    // key's own key_down put down.
    unsigned prefix_mods[PSC_COUNT] = {};
};

struct Wrapped {
    const PlatBackend* real = nullptr;
    PlatBackend table{};
    // The player's own events, which wr_poll_event hands out before it asks the real backend for
    // anything.
    std::deque<PlatEvent> events;
    bool keys[PSC_COUNT] = {};
    unsigned mods = 0;
};

struct Recorder {
    std::FILE* file = nullptr;
    // The tick up to which the file is written; the next ticks line covers the time from here.
    uint64_t last_tick = 0;
};

struct Deferred {
    // Only the pointer is kept, so the text must stay valid until replay_presented has run.
    const char* name = nullptr;
    int arg = REPLAY_NO_ARG;
};

Player g_player;
std::vector<Deferred> g_deferred;   // events that wait for the next present
Wrapped g_wrapped;
Recorder g_recorder;
bool g_trace = false;

bool wr_poll_event(PlatEvent* ev) {
    if (!g_wrapped.events.empty()) {
        *ev = g_wrapped.events.front();
        g_wrapped.events.pop_front();
        return true;
    }
    // The keyboard is the player's: the real one's keys are dropped.
    while (g_wrapped.real->poll_event(ev))
        if (ev->type != PlatEventType::key_down && ev->type != PlatEventType::key_up) return true;
    return false;
}

// Reads the state that send_key keeps, not the real keyboard, so a physical key held down has no
// effect on the game.
bool wr_key_down(int sc) { return sc > 0 && sc < PSC_COUNT && g_wrapped.keys[sc]; }
unsigned wr_mod_state() { return g_wrapped.mods; }

void push_event(const PlatEvent& ev) {
    if (g_player.input == ReplayInput::headless) headless_push_event(ev);
    else g_wrapped.events.push_back(ev);
}

void send_key(int sc, bool down, bool repeat) {
    Player& p = g_player;
    // The mask changes before the event is built, so a modifier's own key-down already carries its
    // bit and its key-up no longer does.
    if (const unsigned m = mod_of_key(sc)) p.mods = down ? (p.mods | m) : (p.mods & ~m);
    if (p.input == ReplayInput::headless) {
        // The modifiers go first, so the key that follows is delivered under the new mask.
        headless_set_mods(p.mods);
        headless_key(sc, down, 0, repeat);
        return;
    }
    // The key table is written when the event is queued, so wr_key_down may show a key as down
    // before the game has polled its event.
    g_wrapped.keys[sc] = down;
    g_wrapped.mods = p.mods;
    PlatEvent ev;
    ev.type = down ? PlatEventType::key_down : PlatEventType::key_up;
    ev.scancode = sc;
    ev.mods = p.mods;
    ev.repeat = repeat;
    push_event(ev);
}

void key_down(const ReplayKey& k) {
    unsigned added = 0;
    for (const Prefix& pre : PREFIXES) {
        // A modifier that is already down is neither sent again nor claimed. After "hold lshift",
        // a press of shift+a adds nothing, so the shift stays down when the a is let go.
        if (!(k.mods & pre.mod) || (g_player.mods & pre.mod)) continue;
        send_key(pre.scancode, true, false);
        added |= pre.mod;
    }
    // Bits are added rather than replaced: a second hold of the same key finds its modifiers down
    // and adds none, and must not forget those the first hold put down.
    g_player.prefix_mods[k.scancode] |= added;
    send_key(k.scancode, true, false);
}

void key_up(const ReplayKey& k) {
    // The main key goes up first, while its modifiers are still down. The prefixes in k play no
    // part; what is lifted comes from prefix_mods, so "release a" also ends "hold shift+a".
    send_key(k.scancode, false, false);
    const unsigned added = g_player.prefix_mods[k.scancode];
    g_player.prefix_mods[k.scancode] = 0;
    for (const Prefix& pre : PREFIXES)
        if (added & pre.mod) send_key(pre.scancode, false, false);
}

void press(const ReplayKey& k, uint64_t now, uint64_t next_after) {
    key_down(k);
    g_player.up_pending = true;
    g_player.up_key = k;
    // The release is only scheduled here; replay_poll carries it out at the first poll at or after
    // this tick. next_after sets separately when the next command may run.
    g_player.up_tick = now + REPLAY_PRESS_TICKS;
    g_player.resume_tick = now + next_after;
}

void trim_log() {
    while (!g_player.log.empty() && g_player.log.front().seq <= g_player.mark) g_player.log.pop_front();
}

[[noreturn]] void timed_out(const ReplayCmd& c) {
    // Flushing first gets the trace and shot lines out ahead of the error message.
    std::fflush(stdout);
    std::fprintf(stderr, "replay: line %d: wait %s timed out\n", c.line, c.name.c_str());
    host_shutdown();
    std::exit(REPLAY_EXIT_TIMEOUT);
}

// Takes the shot from the frame the host has just filled (and shows, if it changed).
void take_shot(const ReplayCmd& c) {
    const char* dir = std::getenv("VN_ENH_SHOT");
    // An unset or empty variable gives a path relative to the current directory.
    const std::string path = (dir && *dir ? std::string(dir) + "/" : std::string()) + c.name + ".png";
    const int w = host_frame_w(), h = host_frame_h();
    const uint32_t* px = host_frame_pixels();
    // The CRC is of the pixels, not of the PNG file, and is printed before the write. A failed
    // write is reported and the script goes on.
    const uint32_t crc = pngout_pixels_crc32(px, w, h);
    std::printf("shot %s crc32 %08X\n", c.name.c_str(), unsigned(crc));
    std::fflush(stdout);
    if (!pngout_write(path.c_str(), px, w, h))
        std::fprintf(stderr, "replay: line %d: cannot write %s\n", c.line, path.c_str());
}

// The wait's step: true when it is over.
bool step_wait(const ReplayCmd& c, uint64_t now) {
    Player& p = g_player;
    if (!p.waiting) {
        p.waiting = true;
        // The limit is fixed when the wait begins, from the timeout then in force. Begun at tick
        // 100 with a timeout of 50, the wait fails at tick 150.
        p.wait_deadline = now + p.timeout;
    }
    uint64_t found = 0;
    for (const LoggedEvent& e : p.log) {
        if (e.seq <= p.mark || e.name != c.name) continue;
        // Counts matching events up to the Nth. With the mark at 4 and the log 5 stage, 6 finish,
        // 7 stage, "wait stage 2" ends at 7; the finish is dropped too, so a later "wait finish"
        // needs a new one.
        if (++found < c.n) continue;
        p.mark = e.seq;
        trim_log();
        p.waiting = false;
        return true;
    }
    // Checked after the log, so an event that is already there on the deadline tick still ends the
    // wait.
    if (now >= p.wait_deadline) timed_out(c);
    return false;
}

// Runs the commands due at this tick; false when the script has ended.
bool step_commands(uint64_t now) {
    Player& p = g_player;
    // Several commands can run in one tick: the loop goes on until one of them moves resume_tick
    // ahead, leaves a shot pending or has to wait.
    while (now >= p.resume_tick && !p.shot) {
        // Reached only once resume_tick has come, so a final press or ticks command has its full
        // time before the script counts as ended.
        if (p.pc >= p.cmds.size()) return false;
        const ReplayCmd& c = p.cmds[p.pc];
        if (c.op == ReplayOp::wait) {
            if (!step_wait(c, now)) return true;
            ++p.pc;
            continue;
        }
        // The mark moves when a command begins, so a wait after it also sees events the command
        // itself caused. For type this happens at the first character only, and events during the
        // rest of the text still count.
        if (c.op != ReplayOp::type || p.sub == 0) {
            p.mark = p.seq;
            trim_log();
        }
        switch (c.op) {
        case ReplayOp::wait: break;
        // A count of 0 leaves resume_tick at the present tick, so the next command runs at once.
        case ReplayOp::ticks: p.resume_tick = now + c.n; break;
        case ReplayOp::press: press(c.key, now, REPLAY_PRESS_TICKS); break;
        case ReplayOp::hold: key_down(c.key); break;
        case ReplayOp::release: key_up(c.key); break;
        // Sends the key alone with the repeat flag; prefixes in the script are ignored here, and
        // modifiers already down stay in the mask.
        case ReplayOp::repeat: send_key(c.key.scancode, true, true); break;
        case ReplayOp::type:
            press(c.keys[p.sub], now, REPLAY_TYPE_GAP_TICKS);
            // Leaves pc on this command until the last character is sent; the gap set by press
            // ends the loop for this tick.
            if (++p.sub < c.keys.size()) continue;
            p.sub = 0;
            break;
        case ReplayOp::shot: p.shot = &c; break;
        case ReplayOp::timeout: p.timeout = c.n; break;
        }
        ++p.pc;
    }
    return true;
}

}  // namespace

// ---- Parser -----------------------------------------------------------------------

bool replay_event_known(const std::string& name) {
    for (const char* e : EVENTS)
        if (name == e) return true;
    return false;
}

const char* replay_key_name(int scancode) {
    // Valid scan codes run from 1 to PSC_COUNT - 1; outside that range, or for a key without a
    // name, the result is null.
    if (scancode <= 0 || scancode >= PSC_COUNT) return nullptr;
    const std::string& numbered = numbered_names()[size_t(scancode)];
    if (!numbered.empty()) return numbered.c_str();
    for (const KeyName& k : KEY_NAMES)
        if (k.scancode == scancode) return k.name;
    return nullptr;
}

bool replay_key_named(const std::string& name, ReplayKey* key) {
    std::string rest = lower(name);
    unsigned mods = 0;
    // Repeats until a pass strips nothing, so prefixes may come in any order. "ctrl+shift+a" loses
    // ctrl+ in the first pass and shift+ in the second, leaving "a" with both bits set.
    for (bool again = true; again;) {
        again = false;
        for (const Prefix& pre : PREFIXES) {
            const std::string_view p = pre.text;
            // The name must be longer than the prefix, so a bare "shift+" stays whole and fails as
            // an unknown key.
            if (rest.size() > p.size() && rest.compare(0, p.size(), p) == 0) {
                mods |= pre.mod;
                rest.erase(0, p.size());
                again = true;
            }
        }
    }
    const int sc = scancode_named(rest);
    if (!sc) return false;
    // The key is written only on success; a failed lookup leaves the caller's value as it was.
    key->scancode = sc;
    key->mods = mods;
    return true;
}

bool replay_char_key(char c, ReplayKey* key) {
    *key = ReplayKey{};
    if (c >= 'a' && c <= 'z') {
        key->scancode = PSC_A + (c - 'a');
        return true;
    }
    if (c >= 'A' && c <= 'Z') {
        key->scancode = PSC_A + (c - 'A');
        key->mods = PMOD_LSHIFT;
        return true;
    }
    for (int d = 0; d <= 9; ++d) {
        const int sc = d == 0 ? PSC_0 : PSC_1 + d - 1;
        if (c == '0' + d) {
            key->scancode = sc;
            return true;
        }
        if (c == DIGIT_SHIFTED[d]) {
            key->scancode = sc;
            key->mods = PMOD_LSHIFT;
            return true;
        }
    }
    for (const CharKey& k : CHAR_KEYS) {
        // The test of k.shifted keeps a NUL character from matching the space entry.
        if (c == k.plain || (k.shifted && c == k.shifted)) {
            key->scancode = k.scancode;
            key->mods = c == k.plain ? 0u : unsigned(PMOD_LSHIFT);
            return true;
        }
    }
    return false;
}

ReplayScript replay_parse(const std::string& text) {
    ReplayScript script;
    int line_no = 0;
    size_t at = 0;
    // The first error ends the parse and empties the list, so a script is taken whole or not at
    // all. line_no is captured by reference and gives the line being read.
    auto fail = [&](const std::string& why) {
        script.cmds.clear();
        script.error = "replay: line " + std::to_string(line_no) + ": " + why;
        return script;
    };
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++line_no;
        // Accepts files with CRLF line ends; without this the '\r' would be typed by a type
        // command or stick to the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // The command word; `type` takes the rest of the line as it is.
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i == line.size() || line[i] == '#') continue;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        const std::string word(line.substr(i, j - i));
        ReplayCmd c;
        c.line = line_no;
        if (word == "type") {
            c.op = ReplayOp::type;
            // Just one separator is skipped, so further blanks are typed: two blanks and then "a"
            // give a space and an a. A '#' is text here, not a comment.
            const std::string_view rest = j < line.size() ? line.substr(j + 1) : std::string_view();
            if (rest.empty()) return fail("type: nothing to type");
            for (char ch : rest) {
                ReplayKey k;
                if (!replay_char_key(ch, &k)) {
                    char why[64];
                    std::snprintf(why, sizeof why, "type: cannot type character 0x%02X",
                                  unsigned(static_cast<unsigned char>(ch)));
                    return fail(why);
                }
                c.keys.push_back(k);
            }
            script.cmds.push_back(std::move(c));
            continue;
        }
        std::string_view args = line.substr(j);
        // A comment may begin anywhere in the arguments, even inside a word: "press a#b" presses
        // a.
        if (const size_t hash = args.find('#'); hash != std::string_view::npos) args = args.substr(0, hash);
        const std::vector<std::string> w = words_of(args);
        auto want_words = [&](size_t lo, size_t hi) { return w.size() >= lo && w.size() <= hi; };

        if (word == "wait") {
            c.op = ReplayOp::wait;
            if (!want_words(1, 2)) return fail("usage: wait EVENT [N]");
            // Event names are matched without regard to case, whereas command words must be in
            // lower case and shot names are kept as written.
            c.name = lower(w[0]);
            if (!replay_event_known(c.name)) return fail("unknown event '" + w[0] + "'");
            c.n = 1;
            if (w.size() == 2 && (!parse_number(w[1], &c.n) || c.n == 0)) return fail("bad count '" + w[1] + "'");
        } else if (word == "ticks" || word == "timeout") {
            c.op = word == "ticks" ? ReplayOp::ticks : ReplayOp::timeout;
            if (!want_words(1, 1)) return fail("usage: " + word + " N");
            // "ticks 0" is accepted but "timeout 0" is not, since a wait under it would fail on
            // its first step unless its event was already logged.
            if (!parse_number(w[0], &c.n) || (c.op == ReplayOp::timeout && c.n == 0))
                return fail("bad number '" + w[0] + "'");
        } else if (word == "press" || word == "hold" || word == "release" || word == "repeat") {
            c.op = word == "press" ? ReplayOp::press
                   : word == "hold" ? ReplayOp::hold
                   : word == "release" ? ReplayOp::release
                                       : ReplayOp::repeat;
            if (!want_words(1, 1)) return fail("usage: " + word + " KEY");
            if (!replay_key_named(w[0], &c.key)) return fail("unknown key '" + w[0] + "'");
        } else if (word == "shot") {
            c.op = ReplayOp::shot;
            if (!want_words(1, 1)) return fail("usage: shot NAME");
            if (!plain_shot_name(w[0])) return fail("bad shot name '" + w[0] + "'");
            c.name = w[0];
        } else {
            return fail("unknown command '" + word + "'");
        }
        script.cmds.push_back(std::move(c));
    }
    return script;
}

// ---- The run's side -------------------------------------------------------------

void replay_set_trace(bool on) { g_trace = on; }

void replay_play(const std::vector<ReplayCmd>& cmds, ReplayInput input) {
    // Starting from a fresh Player drops any earlier run's log, pending shot and held modifiers;
    // the commands are then copied, so the caller's list need not live on.
    g_player = Player{};
    g_player.active = true;
    g_player.input = input;
    g_player.cmds = cmds;
}

bool replay_playing() { return g_player.active; }

const PlatBackend* replay_input_backend(const PlatBackend* real) {
    g_wrapped.real = real;
    // The whole table is copied and three entries replaced, so the other calls go straight to the
    // real backend. The result points to static storage, and real must stay valid because
    // wr_poll_event calls through it.
    g_wrapped.table = *real;
    g_wrapped.table.poll_event = wr_poll_event;
    g_wrapped.table.key_down = wr_key_down;
    g_wrapped.table.mod_state = wr_mod_state;
    return &g_wrapped.table;
}

void replay_poll() {
    Player& p = g_player;
    if (!p.active) return;
    const uint64_t now = host_ticks_run();
    // Further polls within the same tick do nothing, which keeps the player to one step per tick
    // however often the game polls.
    if (now == p.last_tick) return;
    p.last_tick = now;
    if (p.up_pending && now >= p.up_tick) {
        p.up_pending = false;
        key_up(p.up_key);
    }
    if (step_commands(now)) return;
    // The end of the script: as if the window were closed.
    if (p.shot) take_shot(*p.shot);
    // Cleared before the quit event goes out, so later polls return early and the event is sent
    // once.
    p.active = false;
    PlatEvent quit;
    quit.type = PlatEventType::quit;
    push_event(quit);
}

void replay_frame() {
    if (!g_player.shot) return;
    take_shot(*g_player.shot);
    // Clearing the pointer lets the script go on, at the next tick in which the player acts.
    g_player.shot = nullptr;
}

void replay_event(const char* name, int arg) {
    if (!g_trace && !g_player.active) return;
    if (g_trace) {
        if (arg == REPLAY_NO_ARG) std::printf("tick %" PRIu64 " %s\n", host_ticks_run(), name);
        else std::printf("tick %" PRIu64 " %s %d\n", host_ticks_run(), name, arg);
        std::fflush(stdout);
    }
    // A run that is only traced stops here, so its log does not grow with no wait to trim it.
    if (!g_player.active) return;
    g_player.log.push_back({++g_player.seq, name});
}

void replay_event_when_presented(const char* name, int arg) {
    // Nothing is queued unless someone is listening, so an ordinary run does not pile up events.
    if (g_trace || g_player.active) g_deferred.push_back({name, arg});
}

void replay_presented() {
    if (g_deferred.empty()) return;
    // The list is taken over before it is sent, and the clear makes the moved-from vector surely
    // empty. Events go out in the order they were queued and carry the tick of the present.
    const std::vector<Deferred> due = std::move(g_deferred);
    g_deferred.clear();
    for (const Deferred& d : due) replay_event(d.name, d.arg);
}

bool replay_record_open(const char* path, const std::string& header, std::string* err) {
    // A recording already open is finished first, even if the new file then cannot be opened.
    replay_record_close();
    std::FILE* f = std::fopen(path, "w");
    if (!f) {
        if (err) *err = std::string("cannot write ") + path;
        return false;
    }
    // The '#' makes the header a comment to replay_parse, so it must be a single line.
    std::fprintf(f, "# %s\n", header.c_str());
    g_recorder.file = f;
    // Time counts from the opening, not from tick 0: opened at tick 90 with a first key at 100,
    // the file begins with "ticks 10".
    g_recorder.last_tick = host_ticks_run();
    return true;
}

namespace {

void record_ticks_to_now() {
    const uint64_t now = host_ticks_run();
    // Keys of the same tick get no ticks line between them, so the player sends them in one tick
    // as well.
    if (now > g_recorder.last_tick) std::fprintf(g_recorder.file, "ticks %" PRIu64 "\n", now - g_recorder.last_tick);
    g_recorder.last_tick = now;
}

}  // namespace

void replay_record_key(int scancode, bool down, bool repeat) {
    if (!g_recorder.file) return;
    record_ticks_to_now();
    const char* name = replay_key_name(scancode);
    // A repeat takes precedence over down. Modifiers are recorded as keys of their own, so no
    // prefixed names are written.
    const char* what = repeat ? "repeat" : down ? "hold" : "release";
    if (name) std::fprintf(g_recorder.file, "%s %s\n", what, name);
    else std::fprintf(g_recorder.file, "# %s of key %d, which has no name\n", what, scancode);
}

void replay_record_close() {
    if (!g_recorder.file) return;
    // Writes the time since the last key, so a playback lasts as long as the recording did before
    // it quits.
    record_ticks_to_now();
    std::fclose(g_recorder.file);
    g_recorder.file = nullptr;
}

void replay_reset() {
    // Closing comes first and still writes the remaining ticks; with no recording open it does
    // nothing.
    replay_record_close();
    g_player = Player{};
    g_deferred.clear();
    g_trace = false;
}
