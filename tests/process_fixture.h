// Test helper: runs a built program as a process, with its output in files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

struct ProcResult {
    int status = -1;
    std::string out, err;
};

// A new empty folder under the tests' output folder, named for the test and the process.
inline fs::path scratch(const char* name) {
    fs::path d = fs::path(VN_TEST_OUT) / (std::string(name) + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

inline std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a program with its output in files in dir; env maps a name to a value,
// or to nullptr to remove it from the environment; cwd, when given, is the
// program's working folder.
inline ProcResult run_program(const std::vector<std::string>& argv, const std::map<std::string, const char*>& env,
                              const fs::path& dir, const fs::path& cwd = {}) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : env) {
            if (value) ::setenv(name.c_str(), value, 1);
            else ::unsetenv(name.c_str());
        }
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0) ::_exit(120);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(122);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(121);
    }
    ProcResult r;
    int ws = 0;
    if (pid < 0 || ::waitpid(pid, &ws, 0) != pid) return r;
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}
