// The status line beyond the name check: the game program's own check of the
// files (its --check, run in the background with the options Play would pass),
// and the fate of the game that Play started.
#pragma once

#include <chrono>
#include <string>

#include "core/child.h"
#include "core/filecheck.h"
#include "core/launch.h"

// A child's output made fit for the status line: its first or last line that holds
// more than blanks, with invalid UTF-8 and control characters replaced and the
// length held to STATUS_LINE_MAX bytes ("…" at the end of a cut line).
constexpr size_t STATUS_LINE_MAX = 300;
std::string status_first_line(const std::string& text);
std::string status_last_line(const std::string& text);
// How a child ended, for the player: "NAME ended with exit status N." or "NAME was
// stopped by signal N (DESCRIPTION)."; "" for exit status 0.
std::string status_exit_text(const std::string& name, int wait_status);
// The check's verdict on the files: "" when it passed (exit status 0), else the
// game's own message (its first line on standard error, else on standard output),
// else how it ended.
std::string check_message(const std::string& program_name, int wait_status, const std::string& out,
                          const std::string& err);
// What an ended game leaves in the status line: "" for exit status 0, else the last
// line of its standard error (when there is one) over how it ended.
std::string game_end_message(const std::string& program_name, int wait_status,
                             const std::string& err);

// The command line of r with --check, and the state of the files its check reads
// (the program, the game folder and its VNEGA.EXE in any case, the Amiga disk's
// path): equal keys need no new check.
std::string check_key(const LaunchRecord& r);

enum class CheckState {
    none,      // no check wanted, or it did not answer in time
    pending,   // running
    good,
    bad,   // message() says why
};

// The background check. want() is cheap when nothing changed, so it is called on
// every refresh of the status; poll() is called while running() is true.
class GameCheck {
public:
    GameCheck() = default;
    // A check still running is stopped.
    ~GameCheck() { run_.stop(); }
    GameCheck(const GameCheck&) = delete;
    GameCheck& operator=(const GameCheck&) = delete;

    // The name check passed for r: its --check runs unless the last one ran for the
    // same key. A check of another key still running is stopped.
    void want(const LaunchRecord& r);
    // The name check failed: a running check is stopped and the last result forgotten.
    void drop();
    // Collects the answer; true when the state changed. A check that runs longer
    // than the time-out is stopped, and the state becomes none.
    bool poll();
    bool running() const { return run_.running(); }
    CheckState state() const { return state_; }
    const std::string& message() const { return message_; }
    // The key last wanted ("" after drop).
    const std::string& key() const { return key_; }
    void set_timeout(std::chrono::milliseconds t) { timeout_ = t; }

private:
    ChildRun run_;
    std::string key_;
    std::string program_name_;
    CheckState state_ = CheckState::none;
    std::string message_;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::milliseconds timeout_{10000};
};

// The game that Play started, followed until it ends.
class GameWatch {
public:
    // Starts the game (launch_start); false with the message for the player.
    bool start(const LaunchRecord& r, std::string* error);
    // True when the game has just ended.
    bool poll();
    bool running() const { return run_.running(); }
    // The message of the last game that ended badly, while key (the check key of
    // what the controls show now) is still the one it was started with.
    std::string failure(const std::string& key) const;

private:
    ChildRun run_;
    std::string key_;
    std::string program_name_;
    std::string failure_;
};

// Composes what the status line shows from the name check, the background check
// and the game. While a check runs, the line keeps what it showed last, so that
// it does not flicker between the name check and the check's verdict; before
// anything was shown it shows the name check with Play disabled.
class StatusComposer {
public:
    CheckResult compose(const CheckResult& names, CheckState check,
                        const std::string& check_message, bool game_running,
                        const std::string& game_failure);

private:
    CheckResult settled_;
    bool has_settled_ = false;
};

// The status while the game runs.
constexpr const char* STATUS_RUNNING = "Vantora Enhanced is running.";
