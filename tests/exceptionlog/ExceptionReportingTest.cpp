// The exception log in a program that carries a data block: the child
// program (tests/exceptionlog/child) runs stripped, with the dialog off, and
// raises what each test asks for. Reports go to its standard error and to
// its log in the test's folder.

#include "tests/exceptionlog/LoopbackServers.h"
#include "tests/exceptionlog/PngDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ChildRun {
    int ExitCode = -1;  // -1: ended by a signal
    int Signal = 0;
    std::string Out;
    std::string Err;
    std::string Log;  // the report log ('' when none was written)
};

int CountOf(const std::string& Text, const std::string& Part)
{
    int N = 0;
    for (size_t P = Text.find(Part); P != std::string::npos; P = Text.find(Part, P + 1))
        ++N;
    return N;
}

// Runs Program with Args in Dir and the environment variables Env (each
// "NAME=value"); killed after 60 s. Log is the report log LogName there.
ChildRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                    const std::filesystem::path& Dir, const std::vector<std::string>& Env,
                    const std::string& LogName)
{
    const std::string OutFile = (Dir / "stdout.txt").string();
    const std::string ErrFile = (Dir / "stderr.txt").string();
    const pid_t Pid = fork();
    if (Pid == 0) {
        const int Out = open(OutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int Err = open(ErrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(Out, 1);
        dup2(Err, 2);
        // Whatever the child writes beside itself stays in the test's folder.
        if (chdir(Dir.c_str()) != 0)
            _exit(126);
        setenv("EXLOG_DIR", Dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const std::string& E : Env)
            putenv(strdup(E.c_str()));
        // In a sanitizer build the sanitizer leaves the fatal signals to
        // the program's own handlers, which are what is tested.
        const char* Asan = getenv("ASAN_OPTIONS");
        const std::string Options = std::string(Asan ? Asan : "") +
                                    ":allow_user_segv_handler=1:handle_segv=0:handle_sigbus=0"
                                    ":handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        setenv("ASAN_OPTIONS", Options.c_str(), 1);
        std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
        for (const std::string& A : Args)
            Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        execv(Program.c_str(), Argv.data());
        _exit(127);
    }
    ChildRun R;
    int Status = 0;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(Pid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Until) {
            kill(Pid, SIGKILL);
            waitpid(Pid, &Status, 0);
            ADD_FAILURE() << Program << ": the child did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(Status))
        R.ExitCode = WEXITSTATUS(Status);
    else if (WIFSIGNALED(Status))
        R.Signal = WTERMSIG(Status);
    R.Out = ReadBytes(OutFile);
    R.Err = ReadBytes(ErrFile);
    const auto LogFile = Dir / LogName;
    if (std::filesystem::is_regular_file(LogFile))
        R.Log = ReadBytes(LogFile);
    return R;
}

// Runs the stripped child with Scenario in Dir.
ChildRun RunChild(const std::string& Scenario, const std::filesystem::path& Dir)
{
    return RunProgram(std::string(EXCEPTIONLOG_CHILD) + "-stripped", {Scenario}, Dir, {},
                      "exceptionlog_child-stripped.elf");
}

// The line of a source file (from the source folder) that holds Marker;
// 0 when none does.
int LineOf(const std::string& Source, const std::string& Marker)
{
    std::ifstream Src(std::string(PRICETAGS_SOURCE_DIR) + "/" + Source);
    std::string Line;
    for (int N = 1; std::getline(Src, Line); ++N)
        if (Line.find(Marker) != std::string::npos)
            return N;
    return 0;
}

// The line of the throw in the child's source.
int ThrowLine()
{
    return LineOf("tests/exceptionlog/child/ExceptionChild.cpp",
                  "line checked by the tests: RaisePriceError");
}

// UTF-8 text as the program's CP1251 bytes.
std::string Cp1251(const char* Utf8)
{
    const AnsiString A = AnsiString::FromUtf8(Utf8);
    return std::string(A.Data(), size_t(A.Length()));
}

// A call-stack row naming Unit, Procedure and (when not 0) Line.
bool HasFrame(const std::string& Report, const std::string& Unit, const std::string& Procedure,
              int Line = 0)
{
    const std::regex Row("\\|" + Unit + " *\\|[^|]*\\|" + Procedure + " *\\|" +
                         (Line ? std::to_string(Line) : std::string("[0-9]+")) + " *\\|");
    return std::regex_search(Report, Row);
}

}  // namespace

TEST(ExceptionReporting, CaughtExceptionIsNotReported)
{
    const TempDir Dir;
    const ChildRun R = RunChild("caught", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(R.Out, "caught Bad price\n");
    EXPECT_EQ(R.Err.find("RazuroLog"), std::string::npos) << R.Err;
    EXPECT_TRUE(R.Log.empty());
}

TEST(ExceptionReporting, EventHandlerExceptionIsReportedOnceWithItsLine)
{
    const TempDir Dir;
    const ChildRun R = RunChild("handler", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "reported\n");
    EXPECT_EQ(CountOf(R.Err, "RazuroLog 5.1.3"), 1);
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1);
    EXPECT_NE(R.Log.find("2.4 Type   : EConvertError"), std::string::npos) << R.Log;
    EXPECT_NE(R.Log.find("2.5 Message: Bad price."), std::string::npos);
    // The focused password field is named, its text hidden.
    EXPECT_NE(R.Log.find("3.1 Form Class   : TForm"), std::string::npos);
    EXPECT_NE(R.Log.find("3.2 Form Text    : Invoice"), std::string::npos);
    EXPECT_NE(R.Log.find("3.3 Control Class: TEdit"), std::string::npos);
    EXPECT_NE(R.Log.find("3.4 Control Text : ******"), std::string::npos);
    EXPECT_EQ(R.Log.find("secret"), std::string::npos);
    ASSERT_GT(ThrowLine(), 0);
    EXPECT_TRUE(HasFrame(R.Log, "ExceptionChild.cpp", "RaisePriceError", ThrowLine())) << R.Log;
    // The frames under it are named too: the event loop's caller.
    EXPECT_TRUE(HasFrame(R.Log, "ExceptionChild.cpp", "RunInEventHandler")) << R.Log;
}

TEST(ExceptionReporting, TerminateKeptBackByTheProgramShowsTheReportWindowAgain)
{
    const TempDir Dir;
    const ChildRun R = RunProgram(std::string(EXCEPTIONLOG_CHILD) + "-stripped", {"terminate-kept"}, Dir.Path(),
                                  {"PRICETAGS_REPORT_WINDOW_ANSWER=terminate"}, "exceptionlog_child-stripped.elf");
    // The window's terminate was asked about twice: kept the first time,
    // then the program saved its state and ended as chosen.
    EXPECT_EQ(R.Out, "asked 1\nasked 2\nsaved\n") << R.Err;
    EXPECT_EQ(R.ExitCode, 1) << R.Err;
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1);
    EXPECT_EQ(R.Err.find("Cannot show the DialogBox window."), std::string::npos) << R.Err;
}

TEST(ExceptionReporting, ThreadExceptionIsReportedAndTheProgramGoesOn)
{
    const TempDir Dir;
    const ChildRun R = RunChild("thread", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "continued\n");
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1);
    EXPECT_NE(R.Log.find("2.4 Type   : std::runtime_error"), std::string::npos) << R.Log;
    EXPECT_NE(R.Log.find("2.5 Message: worker failed."), std::string::npos);
    // The exception's thread is not the main one (which is listed running).
    const size_t Header = R.Log.find("|Exception Thread: ID=");
    ASSERT_NE(Header, std::string::npos);
    const std::string HeaderLine = R.Log.substr(Header, R.Log.find('\n', Header) - Header);
    EXPECT_EQ(HeaderLine.find("Main"), std::string::npos) << HeaderLine;
}

TEST(ExceptionReporting, OtherThreadsStacksAreSampledAndTheyGoOn)
{
    const TempDir Dir;
    const ChildRun R = RunChild("thread-stacks", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "joined\n");
    // The raising (main) thread and the waiting worker, each with its frames.
    EXPECT_TRUE(HasFrame(R.Log, "ExceptionChild.cpp", "RaisePriceError", ThrowLine())) << R.Log;
    EXPECT_TRUE(HasFrame(R.Log, "[^|]*", "WaitingWorker")) << R.Log;
    EXPECT_EQ(CountOf(R.Log, "|Exception Thread: ID="), 1);
    EXPECT_EQ(CountOf(R.Log, "Thread: ID="), 2);
}

// A thread started when the address space has no room left for a default
// stack (ulimit -v) still runs, on a smaller one: Qt's thread pool would
// lose the work it gave the thread, and its caller wait for it for good.
TEST(ExceptionReporting, ThreadStartsWhereItsDefaultStackFindsNoRoom)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer takes address space of its own for each thread";
#endif
    const TempDir Dir;
    const ChildRun R = RunChild("thread-address-limit", Dir.Path());
    EXPECT_EQ(R.Signal, 0) << R.Err;
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "thread ran\n");
}

TEST(ExceptionReporting, InternalErrorReportNamesTheRaiseAndItsStack)
{
    const TempDir Dir;
    const ChildRun R = RunProgram(std::string(EXCEPTIONLOG_CHILD) + "-stripped", {"internal-error"},
                                  Dir.Path(), {"XDG_STATE_HOME=" + (Dir.Path() / "state").string()},
                                  "none");
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    std::smatch M;
    ASSERT_TRUE(std::regex_search(R.Out, M, std::regex("Address   : \\$([0-9A-F]{16})\r\n")))
        << R.Out;
    const std::string Raise = M[1];
    EXPECT_NE(Raise, std::string(16, '0')) << R.Out;
    // The stack opens with the raise and names the module of each frame.
    EXPECT_NE(R.Out.find("Call Stack: \r\n  $" + Raise + " exceptionlog_child-stripped+$"),
              std::string::npos)
        << R.Out;
    EXPECT_GE(CountOf(R.Out, " exceptionlog_child-stripped+$"), 3) << R.Out;
}

TEST(ExceptionReporting, LateAnswerOfASampledThreadStaysOutOfTheNextSample)
{
    const TempDir Dir;
    const ChildRun R = RunChild("late-sample", Dir.Path());
    ASSERT_EQ(R.ExitCode, 0) << R.Err;
    // A thread with its signals blocked gives no sample; its answer, given
    // while another thread's request waits, is dropped, and the other
    // thread's own state is what its sample holds.
    EXPECT_NE(R.Out.find("A answered: 0\n"), std::string::npos) << R.Out;
    EXPECT_NE(R.Out.find("B sample: own\n"), std::string::npos) << R.Out;
}

TEST(ExceptionReporting, EventsSeeTheRunAndMayRetryAFailedStep)
{
    const TempDir Dir;
    const ChildRun R = RunChild("events", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // The first exception is left to the program (the entry answers 1:
    // go on); the second is reported, its log cannot be written, the
    // handler asks once for a retry, and the run goes on.
    EXPECT_EQ(R.Out, "notify Left to the program\n"
                     "result 1\n"
                     "notify Bad price\n"
                     "action 2\n"
                     "error 2\n"
                     "error 2\n"
                     "action 3\n"
                     "result 0\n");
    EXPECT_EQ(CountOf(R.Err, "RazuroLog 5.1.3"), 1);
}

TEST(ExceptionReporting, FaultsAreReportedAndEndTheProgram)
{
    struct Case {
        const char* Scenario;
        int Signal;
        const char* Type;
        const char* MessagePart;
        const char* Procedure;  // a frame the stack must name
    };
    const Case Cases[] = {
        {"read", SIGSEGV, "EAccessViolation", "Read of address 0000000000000010", "main"},
        {"write", SIGSEGV, "EAccessViolation", "Write of address 0000000000000010", "main"},
        {"divide", SIGFPE, "EDivByZero", "Division by zero at address", "main"},
        // Reported from the alternate stack.
        {"overflow", SIGSEGV, "EStackOverflow", "Stack overflow at address", "Recurse"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Scenario);
        const TempDir Dir;
        const ChildRun R = RunChild(C.Scenario, Dir.Path());
        EXPECT_EQ(R.Signal, C.Signal);
        // The program's saves ran before the fault ended it.
        EXPECT_EQ(R.Out, "saved\n");
        EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;
        EXPECT_NE(R.Log.find(std::string("2.4 Type   : ") + C.Type), std::string::npos) << R.Log;
        EXPECT_NE(R.Log.find(C.MessagePart), std::string::npos);
        EXPECT_NE(R.Log.find("in module 'exceptionlog_child-stripped'"), std::string::npos);
        EXPECT_TRUE(HasFrame(R.Log, "ExceptionChild.cpp", C.Procedure)) << R.Log;
        EXPECT_NE(R.Err.find(C.Type), std::string::npos);
    }
}

TEST(ExceptionReporting, SecondFailureWhileAFaultIsReportedKeepsTheReport)
{
    struct Case {
        const char* Scenario;
        const char* Out;  // what the program printed before it ended
        int Reports;      // reports in the log
    };
    const Case Cases[] = {
        // Another thread faults, or aborts, while the main thread's fault
        // is reported: the report is finished and saved, the program's
        // saves run, and the first fault ends the program.
        {"second-fault", "second failed\nsaved\n", 1},
        {"second-abort", "second failed\nsaved\n", 1},
        // The report itself faults on its own thread: the program ends at
        // once instead of reporting again.
        {"fault-in-report", "", 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Scenario);
        const TempDir Dir;
        const ChildRun R = RunChild(C.Scenario, Dir.Path());
        EXPECT_EQ(R.Signal, SIGSEGV);
        EXPECT_EQ(R.Out, C.Out);
        EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), C.Reports) << R.Err;
        if (C.Reports > 0) {
            EXPECT_NE(R.Log.find("Read of address 0000000000000010"), std::string::npos) << R.Log;
        }
    }
}

TEST(ExceptionReporting, ProgramEndWaitsForAFaultReportUnderWay)
{
    struct Case {
        const char* Scenario;
        int Signal;       // 0: ended with ExitCode
        int ExitCode;
        const char* Out;  // what the program printed before it ended
        int Reports;      // reports in the log
    };
    const Case Cases[] = {
        // The main thread returns from main while another thread reports
        // its fault: the exit waits before any exit handler runs; the
        // report is saved, the program's saves run, the fault ends it.
        {"fault-while-exiting", SIGSEGV, 0, "saved\n", 1},
        // The program's code exits inside the report: the exit waits for
        // no report, its own included.
        {"exit-in-report", 0, 3, "", 0},
        // The main thread faults in an exit handler: its report is made.
        {"fault-in-exit", SIGSEGV, 0, "saved\n", 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Scenario);
        const TempDir Dir;
        const ChildRun R = RunChild(C.Scenario, Dir.Path());
        EXPECT_EQ(R.Signal, C.Signal);
        if (C.Signal == 0)
            EXPECT_EQ(R.ExitCode, C.ExitCode);
        EXPECT_EQ(R.Out, C.Out);
        EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), C.Reports) << R.Err;
        if (C.Reports > 0) {
            EXPECT_NE(R.Log.find("Write of address 0000000000000010"), std::string::npos) << R.Log;
        }
    }
}

// Another thread faults while the report window of an ordinary exception
// waits for the user, longer than a fault's alarm: the window's report is
// saved, then the fault is reported and ends the program.
TEST(ExceptionReporting, FaultWhileAReportWindowWaitsKeepsBothReports)
{
    const TempDir Dir;
    const ChildRun R = RunProgram(std::string(EXCEPTIONLOG_CHILD) + "-stripped",
                                  {"fault-under-window"}, Dir.Path(),
                                  {"PRICETAGS_REPORT_WINDOW_ANSWER=ok",
                                   "PRICETAGS_REPORT_WINDOW_ANSWER_AFTER_MS=4500",
                                   "PRICETAGS_REPORT_WINDOW_TIMES=" + (Dir.Path() / "times.txt").string()},
                                  "exceptionlog_child-stripped.elf");
    EXPECT_EQ(R.Signal, SIGSEGV) << R.Err;
    EXPECT_NE(R.Out.find("saved\n"), std::string::npos) << R.Out;
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 2) << R.Err;
    EXPECT_NE(R.Log.find("2.4 Type   : EConvertError"), std::string::npos) << R.Log;
    EXPECT_NE(R.Log.find("2.4 Type   : EAccessViolation"), std::string::npos) << R.Log;
}

TEST(ExceptionReporting, BurstEndsTheProgramAfterItsSaves)
{
    const TempDir Dir;
    const ChildRun R = RunChild("burst", Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    // The third of three exceptions within a minute ends it, after the
    // program's save hook ran.
    EXPECT_EQ(R.Out, "saved\n");
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 3);
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "restarted"));
}

TEST(ExceptionReporting, BurstRestartsTheProgramWhenConfigured)
{
    const TempDir Dir;
    const ChildRun R = RunChild("burst-restart", Dir.Path());
    EXPECT_EQ(R.ExitCode, 1);
    EXPECT_EQ(R.Out, "saved\n");
    // The new program notes that it started again.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(Dir.Path() / "restarted") &&
           std::chrono::steady_clock::now() < Until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "restarted"));
}

TEST(ExceptionReporting, KnownReportIsNotSavedTwice)
{
    struct Case { const char* LogFolder; const char* LogFile; const char* Why; };
    const Case Cases[] = {
        {"", "exceptionlog_child-stripped.elf", "the log in the program's folder"},
        // The configured folder is not there: the log is kept in the user
        // log folder, and the duplicate test must read it there.
        {"missing", "state/RazuroLog/exceptionlog_child-stripped.elf",
         "the log in the user log folder"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        const TempDir Dir;
        const std::vector<std::string> Env = {
            "EXLOG_DIR=" + (Dir.Path() / C.LogFolder).string(),
            "XDG_STATE_HOME=" + (Dir.Path() / "state").string()};
        const std::string Program = std::string(EXCEPTIONLOG_CHILD) + "-stripped";
        const ChildRun First = RunProgram(Program, {"known"}, Dir.Path(), Env, C.LogFile);
        EXPECT_EQ(First.Out, "reported\n");
        EXPECT_EQ(CountOf(First.Log, "RazuroLog 5.1.3"), 1);
        // A new run loads at another address; the report is still the same one.
        const ChildRun Second = RunProgram(Program, {"known"}, Dir.Path(), Env, C.LogFile);
        EXPECT_EQ(Second.Out, "reported known\n");
        EXPECT_EQ(CountOf(Second.Log, "RazuroLog 5.1.3"), 1);
    }
}

// A configured mail goes out with the report attached once it is saved.
TEST(ExceptionReporting, ConfiguredMailIsSent)
{
    const TempDir Dir;
    ScriptedSmtpServer Server;
    const ChildRun R =
        RunProgram(std::string(EXCEPTIONLOG_CHILD) + "-stripped", {"send"}, Dir.Path(),
                   {"EXLOG_SMTP_PORT=" + std::to_string(Server.Port())},
                   "exceptionlog_child-stripped.elf");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1);
    const std::vector<SmtpSession> Sessions = Server.Sessions(1);
    ASSERT_EQ(Sessions.size(), 1u) << R.Err;
    const std::vector<std::string>& C = Sessions[0].Commands;
    EXPECT_NE(std::find(C.begin(), C.end(), "RCPT TO:<support@shop.test>"), C.end());
    EXPECT_NE(Sessions[0].Data.find("filename=\"exceptionlog_child-stripped.elf\""),
              std::string::npos)
        << Sessions[0].Data;
}

// The bytes of a mail's base64 attachment named Name; '' without one.
std::string Attachment(const std::string& Mail, const std::string& Name)
{
    const size_t At = Mail.find("filename=\"" + Name + "\"");
    if (At == std::string::npos)
        return std::string();
    const size_t Start = Mail.find("\r\n\r\n", At) + 4;
    const size_t End = Mail.find("\r\n--", Start);
    static const std::string Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Bytes;
    uint32_t Bits = 0;
    int Count = 0;
    for (const char C : Mail.substr(Start, End - Start)) {
        const size_t V = Alphabet.find(C);
        if (V == std::string::npos)
            continue;  // line breaks and padding
        Bits = (Bits << 6) | uint32_t(V);
        if ((Count += 6) >= 8) {
            Count -= 8;
            Bytes += char((Bits >> Count) & 0xFF);
        }
    }
    return Bytes;
}

// The screenshot goes with the mail only when the user left the dialog's
// box checked; taken on the window thread also for an exception on a
// second thread. The picture is the program's window with the focused
// password field framed in red.
TEST(ExceptionReporting, ScreenshotIsSentOnlyWithTheBoxChecked)
{
    struct Case {
        const char* Scenario;
        const char* Box;
        bool Attached;
    };
    const Case Cases[] = {
        {"screenshot", "1", true},         // on the window thread
        {"screenshot", "0", false},        // the user cleared the box
        {"screenshot-thread", "1", true},  // asked of the window thread
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Scenario) + " box " + C.Box);
        const TempDir Dir;
        ScriptedSmtpServer Server;
        const ChildRun R = RunProgram(std::string(EXCEPTIONLOG_CHILD) + "-stripped", {C.Scenario},
                                      Dir.Path(),
                                      {"EXLOG_SMTP_PORT=" + std::to_string(Server.Port()),
                                       std::string("EXLOG_SCREENSHOT_BOX=") + C.Box},
                                      "exceptionlog_child-stripped.elf");
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(R.Out, "dialog\nreported\n");
        const std::vector<SmtpSession> Sessions = Server.Sessions(1);
        ASSERT_EQ(Sessions.size(), 1u) << R.Err;
        const std::string Png = Attachment(Sessions[0].Data, "Screenshot.png");
        ASSERT_EQ(!Png.empty(), C.Attached);
        if (!C.Attached)
            continue;
        EXPECT_NE(Sessions[0].Data.find("Content-Type: image/png"), std::string::npos);
        const Decoded D = Decode(Png);
        EXPECT_GT(D.Width, 100);
        EXPECT_GT(D.Height, 100);
        EXPECT_NE(D.Pixels.find("ff0000ff0000"), std::string::npos) << "no focus frame";
    }
}

// A matched filter shows its message in a message box (caption: the
// options' first text) instead of a report; nothing goes to the log or to
// standard error.
TEST(ExceptionReporting, FilteredExceptionShowsItsMessageInAWindow)
{
    const TempDir Dir;
    const ChildRun R = RunChild("filter", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Out, "box Прайс|Цена введена неверно|00242040\nnot reported\n");
    EXPECT_EQ(R.Err.find("Цена"), std::string::npos) << R.Err;
    EXPECT_TRUE(R.Log.empty());
}

TEST(ExceptionReporting, FrozenHandlerIsReportedWithTheMainThreadsStack)
{
    const TempDir Dir;
    const ChildRun R = RunChild("freeze", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    // A hang of three timeouts is one report.
    ASSERT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;
    EXPECT_NE(R.Log.find("2.4 Type   : EFrozenApplication"), std::string::npos);
    EXPECT_NE(R.Log.find("2.5 Message: The application seems to be frozen."), std::string::npos);
    EXPECT_NE(R.Log.find("; Main "), std::string::npos);
    EXPECT_TRUE(HasFrame(R.Log, "[^|]*", "FrozenHandler")) << R.Log;
}

// The window thread waits while the user reads the report window of its
// exception, three times the hang timeout: one report, and no second one
// of a frozen program for the wait itself.
TEST(ExceptionReporting, WaitForTheReportWindowIsNoHang)
{
    const TempDir Dir;
    const ChildRun R = RunChild("slow-dialog", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Log;
    EXPECT_EQ(R.Log.find("EFrozenApplication"), std::string::npos) << R.Log;
}

// A timeout of some fifty days, far past the three-second handler: no
// report (in milliseconds it no longer fits 32 bits).
TEST(ExceptionReporting, FreezeTimeoutPastTheHandlerIsNoAlarm)
{
    const TempDir Dir;
    const ChildRun R = RunChild("freeze-long", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(R.Log.empty()) << R.Log;
}

TEST(ExceptionReporting, FreezeTimeoutOfZeroSwitchesDetectionOff)
{
    const TempDir Dir;
    const ChildRun R = RunChild("freeze-off", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_TRUE(R.Log.empty()) << R.Log;
}

// Hang detection asks the main thread through its event queue, and each
// question wakes the program's idle work (which copies the whole invoice
// state): an idle program is asked about once a second, not twenty times.
TEST(ExceptionReporting, HangDetectionLetsAnIdleProgramSleep)
{
    const TempDir Dir;
    const ChildRun R = RunChild("idle", Dir.Path());
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    int Idles = -1;
    ASSERT_EQ(std::sscanf(R.Out.c_str(), "idle %d", &Idles), 1) << R.Out << R.Err;
    // Two seconds: two or three questions and the timer that ends the wait.
    EXPECT_LE(Idles, 8);
    EXPECT_TRUE(R.Log.empty()) << R.Log;
}

// The real program fails while the operator works: a failure on the main
// thread, on a second thread, an abort and a frozen main thread each leave
// one report in pricetags.elf, and the invoice as it stood before the
// failure (a row the operator just added) is in the state file that the
// next start loads.
struct PricetagsFault {
    const char* Fault;
    int Signal;  // 0: the program goes on and closes normally
    const char* Type;
    const char* MessagePart;  // UTF-8
    const char* Procedure;    // a frame of main.cpp the stack must name
    const char* LineMarker;   // the text on its line ('': any line)
};

void PrintTo(const PricetagsFault& F, std::ostream* Out)
{
    *Out << F.Fault;
}

class PricetagsFailure : public testing::TestWithParam<PricetagsFault> {};

TEST_P(PricetagsFailure, IsReportedAndTheInvoiceSurvives)
{
    const PricetagsFault& C = GetParam();
    const int Line = *C.LineMarker ? LineOf("app/main/main.cpp", C.LineMarker) : 0;
    ASSERT_TRUE(Line > 0 || !*C.LineMarker);
    const TempDir Dir;
    const TempDir Temp;
    // The report window is answered with OK as soon as it is painted.
    const ChildRun R = RunProgram(PRICETAGS_PROGRAM, {}, Dir.Path(),
                                  {std::string("PRICETAGS_FAULT_TEST=") + C.Fault,
                                   "PRICETAGS_REPORT_WINDOW_ANSWER=ok",
                                   "TMPDIR=" + Temp.Path().string()},
                                  "pricetags.elf");
    // The report's private folder (its files, the options with their
    // stored credentials) is gone, also after a fault ended the program.
    for (const auto& Entry : std::filesystem::directory_iterator(Temp.Path()))
        EXPECT_NE(Entry.path().filename().string().rfind("RazuroLog-", 0), 0u) << Entry.path();
    EXPECT_EQ(R.Signal, C.Signal) << R.Err;
    if (!C.Signal) {
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
    }
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;
    EXPECT_NE(R.Log.find(std::string("2.4 Type   : ") + C.Type), std::string::npos) << R.Log;
    EXPECT_NE(R.Log.find(Cp1251(C.MessagePart)), std::string::npos) << R.Log;
    EXPECT_TRUE(HasFrame(R.Log, "main.cpp", C.Procedure, Line)) << R.Log;
    for (const char* Section : {"Computer:", "Operating System:", "Call Stack Information:",
                                "Modules Information:"})
        EXPECT_NE(R.Log.find(Section), std::string::npos) << Section;
    // The console reads UTF-8.
    EXPECT_NE(R.Err.find(std::string(C.Type) + ": "), std::string::npos);
    EXPECT_NE(R.Err.find(C.MessagePart), std::string::npos) << R.Err;

    const std::string RowName = Cp1251("Чайник электрический");
    const std::filesystem::path State = Dir.Path() / "LastInvoice.inv";
    EXPECT_NE(ReadBytes(State).find(RowName), std::string::npos);
    // The next start loads it (a state that does not load is set aside as
    // ".bad") and keeps it at its normal end.
    const ChildRun Next = RunProgram(PRICETAGS_PROGRAM, {}, Dir.Path(),
                                     {"PRICETAGS_QUIT_AFTER_MS=300"}, "pricetags.elf");
    EXPECT_EQ(Next.ExitCode, 0) << Next.Err;
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "LastInvoice.inv.bad"));
    EXPECT_NE(ReadBytes(State).find(RowName), std::string::npos);
    EXPECT_EQ(CountOf(Next.Log, "RazuroLog 5.1.3"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PricetagsFailure,
    testing::Values(
        PricetagsFault{"null", SIGSEGV, "EAccessViolation", "Write of address 0000000000000000",
                       "FailWithNullPointer", "line checked by the tests: FailWithNullPointer"},
        PricetagsFault{"thread", 0, "std::runtime_error", "Сбой во втором потоке",
                       "FailInSecondThread", ""},
        PricetagsFault{"abort", SIGABRT, "EExternalException", "The program was aborted", "Tick",
                       "std::abort();"},
        PricetagsFault{"freeze", 0, "EFrozenApplication", "Программа не отвечает.",
                       "FreezeMainThread", "std::this_thread::sleep_for(std::chrono::milliseconds(3000));"}),
    [](const testing::TestParamInfo<PricetagsFault>& Info) { return std::string(Info.param.Fault); });

// A report of a failure the program goes on after, with a folder in the
// place of pricetags.elf: the report window shows, the operator is told
// once that the log is not written (the message window writes the
// program's log first), and the program works on to its normal end with
// the invoice kept. The failure went only to the program's log before.
// The operator reads the file and the system's reason, not the exception
// log's own text.
TEST(PricetagsReportLog, ThatCannotBeWrittenIsTold)
{
    const TempDir Dir;
    std::filesystem::create_directory(Dir.Path() / "pricetags.elf");
    const ChildRun R = RunProgram(PRICETAGS_PROGRAM, {}, Dir.Path(),
                                  {"PRICETAGS_FAULT_TEST=thread", "PRICETAGS_REPORT_WINDOW_ANSWER=ok"},
                                  "pricetags.elf");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    const std::string Log = ReadBytes(Dir.Path() / "pricetags.log");
    EXPECT_EQ(CountOf(Log, Cp1251("Журнал ошибок не записывается, отчеты о сбоях программы в него "
                                  "не попадают:\r\n\tpricetags.elf: Отказано в доступе\"")),
              1)
        << Log;
    EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
              std::string::npos);
}

// A fault's report window read longer than the fault's alarm allows a
// report (shortened to ten seconds here, still room enough for the work
// before the window and after it on a loaded machine): the program waits
// for the user, then writes the report and ends by its signal; the invoice
// and the settings were saved before the window showed.
TEST(PricetagsFailure, WindowLeftOpenPastTheAlarmLosesNothing)
{
    struct Case {
        const char* Fault;
        int Signal;
    };
    const Case Cases[] = {
        {"null", SIGSEGV},   // a fault in the window thread
        {"abort", SIGABRT},  // an abort there
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Fault);
        const TempDir Dir;
        const ChildRun R = RunProgram(PRICETAGS_PROGRAM, {}, Dir.Path(),
                                      {std::string("PRICETAGS_FAULT_TEST=") + C.Fault,
                                       "PRICETAGS_FAULT_ALARM_SECONDS=10",
                                       "PRICETAGS_REPORT_WINDOW_ANSWER=ok",
                                       "PRICETAGS_REPORT_WINDOW_ANSWER_AFTER_MS=12000"},
                                      "pricetags.elf");
        EXPECT_EQ(R.Signal, C.Signal) << R.Err;
        EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;
        EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
                  std::string::npos);
        EXPECT_NE(ReadBytes(Dir.Path() / "pricetags.ini").find("[Configuration]"), std::string::npos)
            << ReadBytes(Dir.Path() / "pricetags.ini");
    }
}

// The end of the session (the desktop's SIGTERM at logout, SIGHUP from a
// closed terminal, Ctrl+C): the program ends as at a normal exit, with the
// invoice the operator just added to and the window placement saved and
// nothing reported, also while a question or a file dialog waits for the
// operator, and when a second signal follows the first at once (SIGTERM
// and SIGHUP together at logout, Ctrl+C pressed twice).
class PricetagsSessionEnd : public testing::TestWithParam<const char*> {};

TEST_P(PricetagsSessionEnd, SavesTheInvoiceAndEndsNormally)
{
    const TempDir Dir;
    const ChildRun R = RunProgram(PRICETAGS_PROGRAM, {}, Dir.Path(),
                                  {std::string("PRICETAGS_FAULT_TEST=") + GetParam()},
                                  "pricetags.elf");
    EXPECT_EQ(R.Signal, 0) << R.Err;
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Log, "");
    EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
              std::string::npos);
    EXPECT_NE(ReadBytes(Dir.Path() / "pricetags.ini").find("[FormMainPosition]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, PricetagsSessionEnd,
                         testing::Values("SIGTERM", "SIGHUP", "SIGINT", "SIGTERM-question",
                                         "SIGTERM-file-dialog", "SIGTERM-SIGHUP",
                                         "SIGINT-SIGINT"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                             std::string Name = Info.param;
                             Name.erase(std::remove(Name.begin(), Name.end(), '-'), Name.end());
                             return Name;
                         });

// An error meant for the operator that escapes a command is shown by the
// program's own message window and logged in the program's log; it is no
// failure: no report, no report window, and the program goes on.
TEST(PricetagsOperatorError, IsShownByTheProgramAndNotReported)
{
    const TempDir Dir;
    const ChildRun R = RunProgram(PRICETAGS_PROGRAM, {}, Dir.Path(),
                                  {"PRICETAGS_FAULT_TEST=operator-error",
                                   "PRICETAGS_REPORT_WINDOW_ANSWER=ok"},
                                  "pricetags.elf");
    EXPECT_EQ(R.Signal, 0) << R.Err;
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(R.Log, "");
    EXPECT_EQ(CountOf(R.Err, "message window closed"), 1) << R.Err;
    EXPECT_NE(ReadBytes(Dir.Path() / "pricetags.log").find(Cp1251("Файл \"Накладная.xls\" не найден")),
              std::string::npos);
    EXPECT_NE(ReadBytes(Dir.Path() / "pricetags.ini").find("[FormMainPosition]"), std::string::npos);
}

// The report window of the real program on a real X server: it appears for
// each kind of failure (its picture is taken; PRICETAGS_REPORT_PNG names a
// folder to keep them), and the choice made in it is carried out: the
// report mailed to a server on this machine, the program ended by the
// terminate button with the invoice kept.
struct WindowFault {
    const char* Fault;
    int Signal;          // the failure ends the program by this signal (0: it goes on)
    const char* Answer;  // the button pressed
    bool Mail;           // mail configured (and chosen by "send")
    int ExitCode;        // when no signal ends it
    bool Screenshot;     // the mail carries the screen's picture
};

// A copy of pricetags in Dir/bin, packed as a shop's build packs it: its
// Russian texts, then the shop's options file (Options, its text).
std::string PackedProgram(const std::filesystem::path& Dir, const std::string& Options)
{
    const std::filesystem::path Bin = Dir / "bin";
    std::filesystem::create_directories(Bin);
    const std::filesystem::path Program = Bin / "pricetags";
    std::filesystem::copy_file(PRICETAGS_PROGRAM, Program);
    WriteBytes(Dir / "shop-report.txt", Options);
    const std::string Command = std::string("'" ELDATA_PACK "' '") + Program.string() +
                                "' --freeze-timeout 60 --options '" PRICETAGS_SOURCE_DIR
                                "/data/report-options.ru.txt' --options '" +
                                (Dir / "shop-report.txt").string() + "'";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
    return Program.string();
}

void PrintTo(const WindowFault& F, std::ostream* Out)
{
    *Out << F.Fault << "-" << F.Answer;
}

class PricetagsReportWindow : public testing::TestWithParam<WindowFault> {};

TEST_P(PricetagsReportWindow, AppearsAndItsChoiceIsCarriedOut)
{
    const WindowFault& C = GetParam();
    if (!std::filesystem::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "no xvfb-run";
    const TempDir Dir;
    ScriptedSmtpServer Server;
    const std::filesystem::path Png = Dir.Path() / "window.png";
    const std::filesystem::path Times = Dir.Path() / "times.txt";
    std::vector<std::string> Env = {std::string("PRICETAGS_FAULT_TEST=") + C.Fault,
                                    std::string("PRICETAGS_REPORT_WINDOW_ANSWER=") + C.Answer,
                                    "PRICETAGS_REPORT_WINDOW_PNG=" + Png.string(),
                                    "PRICETAGS_REPORT_WINDOW_TIMES=" + Times.string(),
                                    "QT_QPA_PLATFORM=xcb"};
    // Mail as a shop's build configures it: the program's own SMTP client
    // to a server on this machine, the screenshot offered.
    const std::string Program =
        C.Mail ? PackedProgram(Dir.Path(), "EmailSendMode = 2\n"
                                           "SmtpHost = 127.0.0.1\n"
                                           "SmtpPort = " + std::to_string(Server.Port()) + "\n"
                                           "SmtpFrom = pricetags@shop.test\n"
                                           "EmailAddresses = support@shop.test\n"
                                           "EmailSubject = Error report\n"
                                           "AttachScreenshot = yes\n")
               : std::string(PRICETAGS_PROGRAM);
    if (std::string(C.Answer) == "terminate")
        Env.push_back("PRICETAGS_FAULT_TERMINATE=1");
    // A shell between xvfb-run and the program writes the program's status
    // (a signal as 128 + its number) into a file and ends with 0: xvfb-run
    // cleans up after a failed command with that status pending, and the
    // X server's signal at its reset, when it comes during the clean-up,
    // turns xvfb-run's status into 5 and leaves the server running.
    const std::filesystem::path Status = Dir.Path() / "status.txt";
    const ChildRun R = RunProgram("/usr/bin/xvfb-run",
                                  {"-a", "/bin/sh", "-c", "\"$0\"; echo $? > \"$1\"", Program,
                                   Status.string()},
                                  Dir.Path(), Env, "pricetags.elf");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(ReadBytes(Status), std::to_string(C.Signal ? 128 + C.Signal : C.ExitCode) + "\n")
        << R.Err;
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;

    // The window was on the screen: its picture is a painted window.
    ASSERT_TRUE(std::filesystem::exists(Png)) << R.Err;
    const std::string Picture = ReadBytes(Png);
    EXPECT_GT(Picture.size(), 1000u);
    if (const char* Keep = std::getenv("PRICETAGS_REPORT_PNG"))
        WriteBytes(std::filesystem::path(Keep) /
                       (std::string("xvfb-") + C.Fault + "-" + C.Answer + ".png"),
                   Picture);
    // The boxes it offered: send with mail configured, the screenshot only
    // when a picture was taken (never while the window thread cannot
    // answer), copy always.
    const std::string Boxes = std::string("boxes ") + (C.Mail ? "1 " : "0 ") +
                              (C.Screenshot ? "1" : "0") + " 1\n";
    EXPECT_NE(ReadBytes(Times).find(Boxes), std::string::npos) << ReadBytes(Times);

    if (C.Mail && std::string(C.Answer) == "send") {
        const std::vector<SmtpSession> Sessions = Server.Sessions(1);
        ASSERT_EQ(Sessions.size(), 1u) << R.Err;
        const std::vector<std::string>& Commands = Sessions[0].Commands;
        EXPECT_NE(std::find(Commands.begin(), Commands.end(), "RCPT TO:<support@shop.test>"),
                  Commands.end());
        EXPECT_NE(Sessions[0].Data.find("filename=\"pricetags.elf\""), std::string::npos)
            << Sessions[0].Data;
        const std::string Shot = Attachment(Sessions[0].Data, "Screenshot.png");
        EXPECT_EQ(!Shot.empty(), C.Screenshot);
        if (!Shot.empty()) {
            const Decoded D = Decode(Shot);
            EXPECT_GT(D.Width, 100);
            EXPECT_GT(D.Height, 100);
        }
    } else {
        EXPECT_TRUE(Server.Sessions(0).empty());
    }
    // Whatever was chosen, the row the operator added is kept.
    EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
              std::string::npos);
}

// The report window on a screen larger than 1024 x 768: centred on that
// screen, and the placement the user stored (Details) is left as it stands.
TEST(PricetagsReportWindowPlacement, FollowsTheRealScreen)
{
    if (!std::filesystem::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "no xvfb-run";
    const TempDir Dir;
    const std::filesystem::path Config = Dir.Path() / "config";
    std::filesystem::create_directories(Config);
    const std::string Stored =
        "[Coordinates]\r\nWidth=745\r\nHeight=468\r\nLeft=1000\r\nTop=400\r\nWindowsState=1\r\n";
    WriteBytes(Config / "RazuroLog.ini", Stored);
    const std::filesystem::path Times = Dir.Path() / "times.txt";
    const ChildRun R = RunProgram(
        "/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1920x1080x24", PRICETAGS_PROGRAM}, Dir.Path(),
        {"PRICETAGS_FAULT_TEST=thread", "PRICETAGS_REPORT_WINDOW_ANSWER=ok",
         "PRICETAGS_REPORT_WINDOW_TIMES=" + Times.string(), "QT_QPA_PLATFORM=xcb",
         "XDG_CONFIG_HOME=" + Config.string()},
        "pricetags.elf");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    std::ifstream In(Times);
    std::string Kind;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    while (In >> Kind && Kind != "window")
        In.ignore(1 << 20, '\n');
    ASSERT_TRUE(In >> Left >> Top >> Width >> Height) << ReadBytes(Times);
    EXPECT_NEAR(Left + Width / 2, 960, 4) << Left << " " << Width;
    // Centred with the room for the boxes under the buttons.
    EXPECT_NEAR(Top + Height / 2, 540, 40) << Top << " " << Height;
    EXPECT_EQ(ReadBytes(Config / "RazuroLog.ini").find("Left=1000"), Stored.find("Left=1000"));
}

// "Copy to Clipboard" in the report window of a failure on a second thread
// (the window thread waits for it and cannot copy): another program pastes
// the report, also after the failing program has ended, until it takes the
// clipboard over itself; then the report process ends.
TEST(PricetagsReportWindowCopy, IsPastedByOtherProgramsUntilTakenOver)
{
    if (!std::filesystem::exists("/usr/bin/xvfb-run") || !std::filesystem::exists("/usr/bin/xclip"))
        GTEST_SKIP() << "no xvfb-run or xclip";
    const TempDir Dir;
    WriteBytes(Dir.Path() / "paste.sh",
               "\"$1\" & P=$!\n"
               "i=0\n"
               "while [ $i -lt 200 ]; do\n"
               "  timeout 2 xclip -o -selection clipboard > during.txt 2>/dev/null &&\n"
               "    grep -q RazuroLog during.txt && break\n"
               "  sleep 0.1; i=$((i+1))\n"
               "done\n"
               "wait $P; echo $? > status.txt\n"
               "timeout 2 xclip -o -selection clipboard > after.txt 2>/dev/null\n"
               "echo taken | xclip -selection clipboard -i\n"
               "i=0\n"
               "while [ $i -lt 100 ] && ! grep -q '^ended' times.txt; do sleep 0.1; i=$((i+1)); done\n");
    const ChildRun R = RunProgram(
        "/usr/bin/xvfb-run", {"-a", "/bin/sh", (Dir.Path() / "paste.sh").string(), PRICETAGS_PROGRAM},
        Dir.Path(),
        {"PRICETAGS_FAULT_TEST=thread", "PRICETAGS_REPORT_WINDOW_ANSWER=copy",
         "PRICETAGS_REPORT_WINDOW_TIMES=" + (Dir.Path() / "times.txt").string(),
         "QT_QPA_PLATFORM=xcb"},
        "pricetags.elf");
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    EXPECT_EQ(ReadBytes(Dir.Path() / "status.txt"), "0\n") << R.Err;
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;
    for (const char* Pasted : {"during.txt", "after.txt"}) {
        SCOPED_TRACE(Pasted);
        const std::string Text = ReadBytes(Dir.Path() / Pasted);
        EXPECT_NE(Text.find("RazuroLog 5.1.3"), std::string::npos) << Text;
        EXPECT_NE(Text.find("Сбой во втором потоке"), std::string::npos);
    }
    EXPECT_NE(ReadBytes(Dir.Path() / "times.txt").find("\nended "), std::string::npos)
        << ReadBytes(Dir.Path() / "times.txt");
}

// While a mail server stalls (it accepts and stays silent for five
// seconds), the report process's window thread keeps running its event
// loop: the progress window repaints, and the report copied to the
// clipboard is pasted by another program meanwhile.
TEST(PricetagsReportWindowSend, WindowThreadAnswersWhileTheServerStalls)
{
    if (!std::filesystem::exists("/usr/bin/xvfb-run") || !std::filesystem::exists("/usr/bin/xclip"))
        GTEST_SKIP() << "no xvfb-run or xclip";
    using Clock = std::chrono::system_clock;
    const auto Seconds = [](Clock::time_point T) {
        return std::chrono::duration<double>(T.time_since_epoch()).count();
    };
    std::atomic<double> Accepted{0}, Closed{0};
    LoopbackTcpServer Server([&](LoopbackConnection&, int) {
        Accepted = Seconds(Clock::now());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        Closed = Seconds(Clock::now());
    });
    const TempDir Dir;
    const std::string Program = PackedProgram(Dir.Path(), "EmailSendMode = 2\n"
                                                          "SmtpHost = 127.0.0.1\n"
                                                          "SmtpPort = " + std::to_string(Server.Port()) + "\n"
                                                          "EmailAddresses = support@shop.test\n"
                                                          "AttachScreenshot = no\n");
    WriteBytes(Dir.Path() / "paste.sh",
               "\"$1\" & P=$!\n"
               "while kill -0 $P 2>/dev/null; do\n"
               "  if timeout 1 xclip -o -selection clipboard 2>/dev/null | grep -q RazuroLog; then\n"
               "    date +%s.%N >> pasted.txt\n"
               "  fi\n"
               "  sleep 0.2\n"
               "done\n"
               "echo taken | xclip -selection clipboard -i\n");
    const ChildRun R = RunProgram(
        "/usr/bin/xvfb-run", {"-a", "/bin/sh", (Dir.Path() / "paste.sh").string(), Program},
        Dir.Path(),
        {"PRICETAGS_FAULT_TEST=null", "PRICETAGS_REPORT_WINDOW_ANSWER=send-copy",
         "QT_QPA_PLATFORM=xcb"},
        "pricetags.elf");
    EXPECT_EQ(CountOf(R.Log, "RazuroLog 5.1.3"), 1) << R.Err;
    ASSERT_GT(Accepted.load(), 0) << R.Err;
    int During = 0;
    std::istringstream Pasted(ReadBytes(Dir.Path() / "pasted.txt"));
    for (double At = 0; Pasted >> At;)
        During += At > Accepted + 1.0 && At < Closed - 0.5;
    EXPECT_GE(During, 3) << ReadBytes(Dir.Path() / "pasted.txt") << "accepted " << std::fixed
                         << Accepted.load() << ", closed " << Closed.load();
}

INSTANTIATE_TEST_SUITE_P(
    Xvfb, PricetagsReportWindow,
    testing::Values(WindowFault{"null", SIGSEGV, "send", true, 0, true},
                    WindowFault{"thread", 0, "terminate", false, 1, false},
                    // the window thread waits for the failing thread
                    WindowFault{"thread", 0, "send", true, 0, false},
                    WindowFault{"abort", SIGABRT, "ok", false, 0, false},
                    WindowFault{"freeze", 0, "send", true, 0, false}),
    [](const testing::TestParamInfo<WindowFault>& Info) {
        return std::string(Info.param.Fault) + "_" + Info.param.Answer;
    });
