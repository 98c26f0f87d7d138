/*
 * Runs small shell scripts through ChildRun and checks the captured output, the wait status, the
 * start errors and the fate of a child that is stopped or left. A run is started, then polled
 * until poll() returns true, and after that its status and texts are read. Stopped or left
 * children stay in a count shared by the whole process, which spawn_running reads and spawn_reap
 * lowers, so the tests that look at it empty it first.
 */
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>

#include "core/child.h"
#include "testutil.h"

namespace {

bool run_to_end(ChildRun& run) {
    return poll_until([&] { return run.poll(); });
}

// Forgets children that earlier tests stopped or left, so that counts start at 0.
void reap_all() {
    // The reaping call stands left of &&, so each round collects ended children before it reads
    // the count.
    poll_until([] { return spawn_reap() >= 0 && spawn_running() == 0; });
}

}   // namespace

TEST(Child, CapturesOutputAndStatus) {
    TempDir dir;
    write_script(dir / "talk",
                 "pwd\necho 'first'; echo 'a b' >&2; echo 'last words' >&2; exit 3\n");
    for (bool capture_out : {true, false}) {
        ChildRun run;
        std::string reason;
        ASSERT_TRUE(run.start(dir / "talk", {dir / "talk"}, dir.path(), capture_out, -1, &reason))
            << reason;
        EXPECT_TRUE(run.running());
        ASSERT_TRUE(run_to_end(run));
        EXPECT_FALSE(run.running());
        ASSERT_TRUE(WIFEXITED(run.wait_status()));
        EXPECT_EQ(WEXITSTATUS(run.wait_status()), 3);
        EXPECT_EQ(run.err(), "a b\nlast words\n");
        // The script's pwd shows that it ran in the given folder. Without capture out() stays
        // empty, while standard error is kept in both rounds.
        EXPECT_EQ(run.out(), capture_out ? dir.path() + "\nfirst\n" : "");
    }
}

TEST(Child, EchoesStandardError) {
    TempDir dir;
    write_script(dir / "talk", "echo out; echo 'to the echo' >&2\n");
    int echo[2];
    ASSERT_EQ(pipe(echo), 0);
    ChildRun run;
    std::string reason;
    ASSERT_TRUE(run.start(dir / "talk", {dir / "talk"}, dir.path(), true, echo[1], &reason));
    ASSERT_TRUE(run_to_end(run));
    // Left open, this write end would keep the read below waiting if nothing had been echoed.
    close(echo[1]);
    char buf[64] = {};
    ssize_t n = read(echo[0], buf, sizeof buf - 1);
    close(echo[0]);
    EXPECT_EQ(std::string(buf, size_t(n > 0 ? n : 0)), "to the echo\n");
}

TEST(Child, KeepsTheBeginningAndTheEndOfMuchOutput) {
    // 2 MB through one pipe: polling drains it, so the child never stalls, and
    // what is kept holds the first and the last line.
    TempDir dir;
    write_script(dir / "flood",
                 "echo 'the first line' >&2\n"
                 "head -c 2000000 /dev/zero | tr '\\0' x >&2\n"
                 "printf '\\nthe last line\\n' >&2\n");
    ChildRun run;
    std::string reason;
    ASSERT_TRUE(run.start(dir / "flood", {dir / "flood"}, dir.path(), false, -1, &reason));
    ASSERT_TRUE(run_to_end(run));
    EXPECT_EQ(run.wait_status(), 0);
    EXPECT_LE(run.err().size(), 64u * 1024);
    EXPECT_EQ(run.err().rfind("the first line\nxxx", 0), 0u);
    EXPECT_EQ(run.err().substr(run.err().size() - 15), "\nthe last line\n");
}

TEST(Child, EndSeenWhileAGrandchildHoldsThePipes) {
    TempDir dir;
    // The background sleep inherits both pipes and holds them open for 30 seconds, so waiting for
    // end of file would overrun the 10 seconds allowed below. Its process number goes into a file
    // for the cleanup.
    write_script(dir / "fork", "sleep 30 &\necho $! > sleeper\necho 'bye' >&2\nexit 4\n");
    ChildRun run;
    std::string reason;
    ASSERT_TRUE(run.start(dir / "fork", {dir / "fork"}, dir.path(), true, -1, &reason));
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(run_to_end(run));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(WEXITSTATUS(run.wait_status()), 4);
    EXPECT_EQ(run.err(), "bye\n");
    int sleeper = std::atoi(read_file(dir / "sleeper").c_str());
    // atoi gives 0 for an empty file, and kill with 0 would signal the test's own process group.
    if (sleeper > 0) kill(sleeper, SIGTERM);
}

TEST(Child, StartFailures) {
    TempDir dir;
    ChildRun run;
    std::string reason;
    EXPECT_FALSE(run.start(dir / "missing", {dir / "missing"}, dir.path(), true, -1, &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(run.running());
    EXPECT_TRUE(run.poll());   // nothing to follow
    write_script(dir / "quick", "exit 0\n");
    EXPECT_FALSE(run.start(dir / "quick", {dir / "quick"}, dir / "no folder", true, -1, &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(Child, StopEndsTheChildAndReapsOnlyItsOwn) {
    TempDir dir;
    // With exec the shell becomes the sleep, so stopping the child leaves no grandchild behind.
    write_script(dir / "slow", "exec sleep 30\n");
    pid_t other = fork();
    // This child belongs to no ChildRun. The waitpid at the end has to be the one to collect it,
    // and would fail if spawn_reap had taken it.
    if (other == 0) _exit(0);
    reap_all();
    ChildRun run;
    std::string reason;
    ASSERT_TRUE(run.start(dir / "slow", {dir / "slow"}, dir.path(), true, -1, &reason));
    run.stop();
    EXPECT_FALSE(run.running());
    // The stopped child stays counted until a spawn_reap collects it.
    EXPECT_EQ(spawn_running(), 1);
    EXPECT_TRUE(poll_until([] { return spawn_reap() == 1; }));
    EXPECT_EQ(spawn_running(), 0);
    int status = 0;
    EXPECT_EQ(waitpid(other, &status, 0), other);   // the other child was left alone
}

TEST(Child, LeftChildGoesOnWriting) {
    // The launcher closes while the game runs: the game must neither die of a
    // broken pipe nor stall on a full one when it writes afterwards.
    TempDir dir;
    // The script holds back until go exists, so its writing starts after the ChildRun is gone.
    // 300,000 bytes are more than a Linux pipe holds by default (65,536), and finished appears
    // only if the script outlives them.
    write_script(dir / "game",
                 "while [ ! -e go ]; do sleep 0.02; done\n"
                 "head -c 300000 /dev/zero | tr '\\0' x >&2\n"
                 "echo >&2\n"
                 "touch finished\n");
    reap_all();
    {
        ChildRun run;
        std::string reason;
        ASSERT_TRUE(run.start(dir / "game", {dir / "game"}, dir.path(), true, -1, &reason));
    }   // left to run
    EXPECT_GE(spawn_running(), 1);
    write_file(dir / "go", "");
    EXPECT_TRUE(poll_until([&] { return std::filesystem::exists(dir / "finished"); }));
    EXPECT_TRUE(poll_until([] { return spawn_reap() >= 0 && spawn_running() == 0; }));
}
