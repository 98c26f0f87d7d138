/*
 * Turns a child's output and wait status into status-line text, and decides when the background
 * check has to run again. The text functions pick one displayable line and pair it with how the
 * child ended. check_key condenses arguments and file state into one string: GameCheck compares it
 * to avoid repeating a check, GameWatch to drop a failure that no longer matches the controls.
 * After want() starts a child, repeated poll() calls collect its result or stop it at the
 * time-out. StatusComposer then merges the states and remembers the last settled line.
 */
#include "core/status.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "core/paths.h"

namespace {

const char* const REPLACEMENT = "\xEF\xBF\xBD";   // U+FFFD
const char* const ELLIPSIS = "\xE2\x80\xA6";      // U+2026

// Length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_length(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the length; a stray continuation byte or 0xF8 and above
    // gives 0. For 0xC3 0xA9 the length is 2, and the bits 0x03 and 0x29 combine below to 0xE9.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (t & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past U+10FFFF. 0xC0 0x80 decodes to 0, below
    // the least value 0x80 for two bytes, so it counts as invalid.
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// One line of a child's output made safe to show.
std::string clean_line(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        size_t len = utf8_length(line, i);
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (len == 0) {
            out += REPLACEMENT;
            // Advancing by one byte lets decoding pick up again at the next valid sequence; each
            // bad byte gets its own replacement mark.
            ++i;
        } else if ((len == 1 && (c < 0x20 || c == 0x7F)) ||
                   (len == 2 && c == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0)) {
            out += ' ';   // C0 and C1 controls, tabs and carriage returns
            i += len;
        } else {
            out.append(line, i, len);
            i += len;
        }
    }
    size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > STATUS_LINE_MAX) {
        // Leaves room for the ellipsis within the limit: 300 - 3 = 297 bytes. The loop then backs
        // up to the start of a character, so that a multi-byte sequence is not split.
        size_t cut = STATUS_LINE_MAX - std::strlen(ELLIPSIS);
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out = out.substr(0, cut) + ELLIPSIS;
    }
    return out;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= yields an empty last line for text that ends in a line break, and one empty line for
    // empty text; first_shown skips both.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The first line of [from, to) that shows anything once cleaned.
template <class It>
std::string first_shown(It from, It to) {
    for (; from != to; ++from) {
        std::string clean = clean_line(*from);
        if (!clean.empty()) return clean;
    }
    return {};
}

std::string join_status(const std::string& a, const std::string& b) {
    return a.empty() ? b : a + "\n" + b;
}

// What of path the check depends on; the contents only when content is set.
void stamp_path(std::string& stamp, const std::string& path, bool content) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        // A missing path still leaves a mark, so the key changes when the file appears or
        // vanishes.
        stamp += "-\n";
        return;
    }
    stamp += std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
             std::to_string(st.st_mode);
    // Without content, size and times stay out, so adding a file to a folder does not by itself
    // change the stamp. With it, the change time also reveals a rewrite that put the old
    // modification time back.
    if (content)
        stamp += ' ' + std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
                 std::to_string(st.st_mtim.tv_nsec) + ' ' + std::to_string(st.st_ctim.tv_sec) +
                 '.' + std::to_string(st.st_ctim.tv_nsec);
    stamp += '\n';
}

// The game folder's entries named VNEGA.EXE in any case, sorted.
std::vector<std::string> exe_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* e = readdir(dir))
        if (strcasecmp(e->d_name, "VNEGA.EXE") == 0) names.push_back(e->d_name);
    closedir(dir);
    // readdir promises no order; sorting keeps the key equal for an unchanged folder.
    std::sort(names.begin(), names.end());
    return names;
}

}   // namespace

std::string status_first_line(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    return first_shown(lines.begin(), lines.end());
}

std::string status_last_line(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    // Walking backwards makes first_shown return the last line that shows anything.
    return first_shown(lines.rbegin(), lines.rend());
}

std::string status_exit_text(const std::string& name, int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        const char* what = strsignal(sig);
        return name + " was stopped by signal " + std::to_string(sig) + " (" +
               (what ? what : "unknown") + ").";
    }
    // A status that is neither a signal nor an exit counts as 0 and gives the empty text.
    int code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 0;
    if (code == 0) return {};
    return name + " ended with exit status " + std::to_string(code) + ".";
}

std::string check_message(const std::string& program_name, int wait_status, const std::string& out,
                          const std::string& err) {
    std::string how = status_exit_text(program_name + " --check", wait_status);
    if (how.empty()) return {};
    std::string line = status_first_line(err);
    if (line.empty()) line = status_first_line(out);
    return line.empty() ? how : line;
}

std::string game_end_message(const std::string& program_name, int wait_status,
                             const std::string& err) {
    std::string how = status_exit_text(program_name, wait_status);
    if (how.empty()) return {};
    // For standard error "a\nb\n" and exit status 1 this gives "b" above "NAME ended with exit
    // status 1."
    return join_status(status_last_line(err), how);
}

std::string check_key(const LaunchRecord& r) {
    std::string key;
    for (const std::string& a : launch_args(r)) {
        key += a;
        // The terminator keeps argument boundaries in the key: "ab", "c" differs from "a", "bc".
        key += '\0';
    }
    key += "--check";
    key += '\0';
    stamp_path(key, r.program, true);
    stamp_path(key, r.game_folder, false);
    for (const std::string& name : exe_names(r.game_folder)) {
        key += name + '\n';
        stamp_path(key, r.game_folder + "/" + name, true);
    }
    stamp_path(key, r.amiga_disk, false);
    return key;
}

void GameCheck::want(const LaunchRecord& r) {
    std::string key = check_key(r);
    if (key == key_) return;
    run_.stop();
    // Set before the start, so a check that fails to start or times out is not retried on every
    // refresh, but only once the key changes or drop() clears it.
    key_ = key;
    program_name_ = path_file_name(r.program);
    message_.clear();
    std::vector<std::string> args = launch_args(r);
    args.push_back("--check");
    std::string reason;
    if (!run_.start(r.program, args, path_parent(r.program), true, -1, &reason)) {
        state_ = CheckState::bad;
        message_ = "Couldn't start " + program_name_ + ": " + reason + ".";
        return;
    }
    state_ = CheckState::pending;
    started_ = std::chrono::steady_clock::now();
}

void GameCheck::drop() {
    run_.stop();
    key_.clear();
    message_.clear();
    state_ = CheckState::none;
}

bool GameCheck::poll() {
    if (!run_.running()) return false;
    if (!run_.poll()) {
        // The child is polled first, so an answer that is already there counts even past the
        // time-out.
        if (std::chrono::steady_clock::now() - started_ < timeout_) return false;
        run_.stop();
        state_ = CheckState::none;
        return true;
    }
    message_ = check_message(program_name_, run_.wait_status(), run_.out(), run_.err());
    // check_message returns text for every bad ending, so an empty message means the check passed.
    state_ = message_.empty() ? CheckState::good : CheckState::bad;
    return true;
}

bool GameWatch::start(const LaunchRecord& r, std::string* error) {
    if (!launch_start(r, run_, error)) return false;
    // Reached only after a successful launch; a failed one leaves the previous game's key and
    // message in place.
    key_ = check_key(r);
    program_name_ = path_file_name(r.program);
    failure_.clear();
    return true;
}

bool GameWatch::poll() {
    if (!run_.running() || !run_.poll()) return false;
    failure_ = game_end_message(program_name_, run_.wait_status(), run_.err());
    return true;
}

std::string GameWatch::failure(const std::string& key) const {
    return key == key_ ? failure_ : std::string();
}

CheckResult StatusComposer::compose(const CheckResult& names, CheckState check,
                                    const std::string& check_message, bool game_running,
                                    const std::string& game_failure) {
    // Leaves settled_ untouched, so the line from before the game can return while a check is
    // pending.
    if (game_running) return {STATUS_RUNNING, false, false};
    CheckResult shown = names;
    if (names.play) {
        // A game failure outranks the check's state, so it shows even while a new check is
        // pending.
        if (!game_failure.empty()) {
            // Play may try again, unless the check found the files bad.
            shown = {game_failure, true, check != CheckState::bad};
        } else if (check == CheckState::bad) {
            shown = {check_message, true, false};
        } else if (check == CheckState::pending) {
            // Returned whole, with the play flag it settled with.
            if (has_settled_) return settled_;
            shown.play = false;
            return shown;
        }
    }
    settled_ = shown;
    has_settled_ = true;
    return shown;
}
