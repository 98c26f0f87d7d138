#include "core/child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Children left to run on their own, reaped by spawn_reap.
std::vector<pid_t> children;

// What is kept of each captured stream: its beginning and its end.
constexpr size_t KEEP_HEAD = 4 * 1024;
constexpr size_t KEEP_TAIL = 60 * 1024;
// A roomy pipe, so that a talkative child does not stall between two polls.
constexpr int PIPE_BYTES = 1024 * 1024;

void keep_head_and_tail(std::string& s) {
    if (s.size() > KEEP_HEAD + KEEP_TAIL) s.erase(KEEP_HEAD, s.size() - KEEP_HEAD - KEEP_TAIL);
}

// out_fd and err_fd, when not -1, become the child's standard output and error.
bool spawn_io(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd,
              int out_fd, int err_fd, pid_t* pid, std::string* reason) {
    std::vector<char*> args;
    for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    // The child starts with no blocked signals and the default actions, whatever
    // the toolkit set up in the launcher.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int err = posix_spawn(pid, path.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        *reason = std::strerror(err);
        return false;
    }
    return true;
}

// A pipe whose ends are closed on exec; the read end does not block.
bool open_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
#ifdef F_SETPIPE_SZ
    fcntl(fds[1], F_SETPIPE_SZ, PIPE_BYTES);   // a smaller pipe still works
#endif
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return true;
}

// The helper process of ChildRun::leave: reads fds until each is closed at the
// other end and passes what comes from echo_from on to echo_to. Runs after fork
// in a process that may have threads, so only calls that are safe there.
[[noreturn]] void drain_forever(int out_fd, int err_fd, int echo_to, int max_fd) {
    // Move the pipes to 3 and 4 and close everything else the launcher had open
    // (its display connection above all), so that nothing is kept alive here.
    int fds[2] = {out_fd, err_fd};
    for (int i = 0; i < 2; ++i) {
        if (fds[i] < 0) continue;
        int want = 3 + i;
        if (fds[i] != want) {
            // A pipe already on the other low number moves out of the way first.
            if (i == 0 && fds[1] == want) fds[1] = dup(fds[1]);
            dup2(fds[i], want);
            fds[i] = want;
        }
    }
    if (echo_to >= 0 && echo_to != STDERR_FILENO) echo_to = -1;
    for (int fd = 5; fd < max_fd; ++fd) close(fd);
    char buf[4096];
    for (;;) {
        pollfd p[2];
        int n = 0;
        for (int fd : fds)
            if (fd >= 0) p[n++] = {fd, POLLIN, 0};
        if (n == 0) break;
        if (poll(p, nfds_t(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < n; ++k) {
            if (p[k].revents == 0) continue;
            ssize_t got = read(p[k].fd, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                for (int& fd : fds)
                    if (fd == p[k].fd) fd = -1;
                continue;
            }
            if (p[k].fd == fds[1] && echo_to >= 0) {
                ssize_t unused = write(echo_to, buf, size_t(got));
                (void)unused;
            }
        }
    }
    _exit(0);
}

}   // namespace

int spawn_reap() {
    int reaped = 0;
    for (auto it = children.begin(); it != children.end();) {
        int status = 0;
        pid_t got = waitpid(*it, &status, WNOHANG);
        if (got == *it || (got < 0 && errno == ECHILD)) {
            it = children.erase(it);
            ++reaped;
        } else {
            ++it;
        }
    }
    return reaped;
}

int spawn_running() { return int(children.size()); }

ChildRun::~ChildRun() { leave(); }

bool ChildRun::start(const std::string& path, const std::vector<std::string>& argv,
                     const std::string& cwd, bool capture_out, int echo_fd, std::string* reason) {
    leave();
    out_.clear();
    err_.clear();
    status_ = 0;
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if ((capture_out && !open_pipe(out_pipe)) || !open_pipe(err_pipe)) {
        *reason = std::strerror(errno);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) close(fd);
        return false;
    }
    pid_t child = 0;
    bool ok = spawn_io(path, argv, cwd, out_pipe[1], err_pipe[1], &child, reason);
    for (int fd : {out_pipe[1], err_pipe[1]})
        if (fd >= 0) close(fd);
    if (!ok) {
        for (int fd : {out_pipe[0], err_pipe[0]})
            if (fd >= 0) close(fd);
        return false;
    }
    pid_ = child;
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    echo_fd_ = echo_fd;
    return true;
}

bool ChildRun::drain(int fd, std::string& into, bool echo) {
    if (fd < 0) return false;
    char buf[4096];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
            into.append(buf, size_t(got));
            keep_head_and_tail(into);
            if (echo && echo_fd_ >= 0) {
                ssize_t unused = write(echo_fd_, buf, size_t(got));
                (void)unused;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);   // false at the end
    }
}

bool ChildRun::poll() {
    if (pid_ <= 0) return true;
    if (!drain(out_fd_, out_, false) && out_fd_ >= 0) {
        close(out_fd_);
        out_fd_ = -1;
    }
    if (!drain(err_fd_, err_, true) && err_fd_ >= 0) {
        close(err_fd_);
        err_fd_ = -1;
    }
    int status = 0;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == 0 || (got < 0 && errno == EINTR)) return false;
    // Ended (or, should anyone else have reaped it, gone): what it wrote before
    // the end is in the pipes now. A child of the child may still hold them open,
    // so read what is there and stop.
    status_ = got == pid_ ? status : 0;
    drain(out_fd_, out_, false);
    drain(err_fd_, err_, true);
    close_pipes();
    pid_ = -1;
    return true;
}

void ChildRun::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    close_pipes();
    children.push_back(pid_);
    pid_ = -1;
}

void ChildRun::leave() {
    if (pid_ <= 0) return;
    if (out_fd_ >= 0 || err_fd_ >= 0) {
        rlimit lim{};
        int max_fd = getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                         ? int(std::min<rlim_t>(lim.rlim_cur, 65536))
                         : 65536;
        pid_t helper = fork();
        if (helper == 0) drain_forever(out_fd_, err_fd_, echo_fd_, max_fd);
        if (helper > 0) children.push_back(helper);
    }
    close_pipes();
    children.push_back(pid_);
    pid_ = -1;
}

void ChildRun::close_pipes() {
    for (int* fd : {&out_fd_, &err_fd_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}
