#pragma once

// The real program run by a test: started in a folder of the test's with
// variables added to its environment, its standard error kept in a file
// there, waited for with a time limit.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace app_test {

struct ProgramEnd {
    int ExitCode = -1;  // -1: ended by a signal, or killed at the time limit
    int Signal = 0;
    std::string Err;
};

/// Starts Argv (the program file first) in Dir with Env ("NAME=value")
/// added and QT_QPA_PLATFORM taken away unless Env gives it; standard output and error go to stdout.txt and stderr.txt there.
/// FileSizeLimit, when given, is the largest file in bytes it may write (ulimit -f).
/// ErrorToClosedPipe puts standard error into a pipe whose reader is gone,
/// as after a pipeline's terminal was closed (stderr.txt stays empty).
inline pid_t StartProgram(const std::vector<std::string>& Argv, const std::filesystem::path& Dir,
                          const std::vector<std::string>& Env,
                          rlim_t FileSizeLimit = RLIM_INFINITY, bool ErrorToClosedPipe = false)
{
    const std::string Out = (Dir / "stdout.txt").string();
    const std::string Err = (Dir / "stderr.txt").string();
    const pid_t Pid = fork();
    if (Pid != 0)
        return Pid;
    const int OutFd = open(Out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int ErrFd = open(Err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(OutFd, 1);
    dup2(ErrFd, 2);
    int Pipe[2];
    if (ErrorToClosedPipe) {
        if (pipe(Pipe) != 0)
            _exit(124);
        close(Pipe[0]);
        dup2(Pipe[1], 2);
    }
    const rlimit Size{FileSizeLimit, FileSizeLimit};
    if (FileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &Size) != 0)
        _exit(125);
    if (chdir(Dir.c_str()) != 0)
        _exit(126);
    // The window system is the one Env names (xvfb-run gives a display).
    unsetenv("QT_QPA_PLATFORM");
    for (const std::string& E : Env)
        putenv(strdup(E.c_str()));
    std::vector<char*> Args;
    for (const std::string& A : Argv)
        Args.push_back(const_cast<char*>(A.c_str()));
    Args.push_back(nullptr);
    execv(Args[0], Args.data());
    _exit(127);
}

/// Waits for Pid at most Limit; killed (and a failure added) past it.
inline ProgramEnd WaitProgram(pid_t Pid, const std::filesystem::path& Dir,
                              std::chrono::seconds Limit = std::chrono::seconds(60))
{
    ProgramEnd R;
    int Status = 0;
    const auto Until = std::chrono::steady_clock::now() + Limit;
    while (waitpid(Pid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Until) {
            kill(Pid, SIGKILL);
            waitpid(Pid, &Status, 0);
            ADD_FAILURE() << "the program did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(Status))
        R.ExitCode = WEXITSTATUS(Status);
    else if (WIFSIGNALED(Status))
        R.Signal = WTERMSIG(Status);
    R.Err = ReadBytes(Dir / "stderr.txt");
    return R;
}

/// Occurrences of Part in Text.
inline int CountOf(const std::string& Text, const std::string& Part)
{
    int N = 0;
    for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1))
        ++N;
    return N;
}

/// Names in Dir other than the program's own files and the run's output.
inline std::set<std::string> StrayFiles(const std::filesystem::path& Dir)
{
    const std::set<std::string> Own = {"LastInvoice.inv", "pricetags.ini", "pricetags.log",
                                       "TXT", "stderr.txt", "stdout.txt"};
    std::set<std::string> Stray;
    for (const auto& E : std::filesystem::directory_iterator(Dir))
        if (!Own.count(E.path().filename().string()))
            Stray.insert(E.path().filename().string());
    return Stray;
}

/// UTF-8 text as the program's CP1251 bytes.
inline std::string Cp1251(const char* Utf8)
{
    const AnsiString A = AnsiString::FromUtf8(Utf8);
    return std::string(A.Data(), size_t(A.Length()));
}

}  // namespace app_test
