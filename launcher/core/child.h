// Child processes of the launcher: started without a shell or a PATH search, their
// output captured through pipes, followed without ever waiting for them.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Reaps the children that were stopped or left to run on their own and have
// ended (only those); returns how many.
int spawn_reap();
// Children left to run on their own and not yet reaped.
int spawn_running();

// A child whose standard output (when asked) and standard error are captured.
// Nothing here blocks: poll collects what has arrived and notices the end.
class ChildRun {
public:
    ChildRun() = default;
    // A child still running is left to run on its own (see leave).
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // Starts path with argv in folder cwd. Standard error is captured, and passed
    // on to echo_fd as well when that is not -1; standard output is captured when
    // capture_out is set, else shared with the launcher. A run still going is
    // left first. False with the system's reason in *reason.
    bool start(const std::string& path, const std::vector<std::string>& argv,
               const std::string& cwd, bool capture_out, int echo_fd, std::string* reason);
    // Reads what the child has written and checks whether it has ended. True
    // once it has ended, its output read.
    bool poll();
    // Started and not yet seen to end.
    bool running() const { return pid_ > 0; }
    // Ends a running child at once (SIGKILL); it is reaped by spawn_reap.
    void stop();
    // Lets a running child go on alone: what it still writes is drained (and
    // passed on to the echo) by a small helper until it closes its side.
    void leave();

    // After the end: the wait status (as waitpid gives it) and the captured text.
    // Only the first 4 KiB and the last 60 KiB of each stream are kept.
    int wait_status() const { return status_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    void close_pipes();
    bool drain(int fd, std::string& into, bool echo);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    int echo_fd_ = -1;
    int status_ = 0;
    std::string out_;
    std::string err_;
};
