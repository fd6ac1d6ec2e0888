// A program that carries a data block and raises what its first argument
// names, for the exception log's tests in a child process. The report goes
// to standard error and to the log in $EXLOG_DIR; the dialog is off but in
// the screenshot scenarios, where a stand-in dialog leaves the screenshot
// box as $EXLOG_SCREENSHOT_BOX says (1 checked).
//
//   exceptionlog_child SCENARIO

#include "exceptionlog/ExceptionLog.h"
#include "exceptionlog/ExceptionProcessing.h"
#include "exceptionlog/Hooks.h"
#include "exceptionlog/ReportProcess.h"
#include "exceptionlog/ProcessHelpers.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/Exceptions.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::string gDir;
bool gTimerDone = false;
std::function<void()> gTimerAction;

void SaveProgramState()
{
    std::printf("saved\n");
    std::fflush(stdout);
}

[[gnu::noinline]] void RaisePriceError()
{
    throw EConvertError("Bad price");  // line checked by the tests: RaisePriceError
}

[[gnu::noinline]] void FrozenHandler()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
}

// Never 0: the recursion only ends in the stack's guard.
volatile int gDepthLimit = -1;

[[gnu::noinline]] int Recurse(int Depth)
{
    volatile char Frame[512];
    Frame[0] = char(Depth);
    if (Depth == gDepthLimit)
        return Frame[0];
    return Recurse(Depth + 1) + Frame[0];
}

// Addresses in the first page, which is never mapped.
volatile uintptr_t gBadAddress = 16;

// The processor's own fault, also in a build whose checks would stop a
// division by zero before it runs.
[[gnu::noinline, gnu::no_sanitize("integer-divide-by-zero")]] int Divide(int A, int B)
{
    return A / B;
}

int* BadPointer()
{
    return reinterpret_cast<int*>(gBadAddress);
}

std::atomic<bool> gWorkerWaiting{false};
std::atomic<bool> gWorkerStop{false};

[[gnu::noinline]] void WaitingWorker()
{
    gWorkerWaiting = true;
    while (!gWorkerStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A thread with every signal blocked until it is told to let them in; it
// notes when a signal waits for it, and where its stack lies.
struct DeafWorker {
    std::atomic<pid_t> ThreadID{0};
    std::atomic<uintptr_t> StackLo{0}, StackHi{0};
    std::atomic<bool> SignalWaits{false}, Unblock{false}, Answered{false}, Stop{false};
};

bool AnySignalPending()
{
    sigset_t Pending;
    sigpending(&Pending);
    for (int S = 1; S <= SIGRTMAX; ++S)
        if (sigismember(&Pending, S) == 1)
            return true;
    return false;
}

void RunDeafWorker(DeafWorker& W)
{
    sigset_t All;
    sigfillset(&All);
    pthread_sigmask(SIG_BLOCK, &All, nullptr);
    pthread_attr_t Attr;
    void* Lo = nullptr;
    size_t Size = 0;
    pthread_getattr_np(pthread_self(), &Attr);
    pthread_attr_getstack(&Attr, &Lo, &Size);
    pthread_attr_destroy(&Attr);
    W.StackLo = reinterpret_cast<uintptr_t>(Lo);
    W.StackHi = reinterpret_cast<uintptr_t>(Lo) + Size;
    W.ThreadID = pid_t(syscall(SYS_gettid));
    while (!W.Unblock) {
        if (!W.SignalWaits && AnySignalPending())
            W.SignalWaits = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The waiting signal is handled before this call returns.
    pthread_sigmask(SIG_UNBLOCK, &All, nullptr);
    W.Answered = true;
    while (!W.Stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void WaitFor(const std::atomic<bool>& Flag)
{
    while (!Flag)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Thread A is asked for a sample it cannot give in time; while thread B's
// request waits, A lets its signals in and answers late; then B does.
// Prints whose stack the sample of B holds.
int RunLateSample()
{
    DeafWorker A, B;
    std::thread TA(RunDeafWorker, std::ref(A)), TB(RunDeafWorker, std::ref(B));
    while (A.ThreadID == 0 || B.ThreadID == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ThreadSample SampleA, SampleB;
    std::printf("A answered: %d\n", int(SampleThread(A.ThreadID, SampleA)));
    bool Answered = false;
    std::thread Sampler([&] { Answered = SampleThread(B.ThreadID, SampleB); });
    WaitFor(B.SignalWaits);
    A.Unblock = true;
    WaitFor(A.Answered);
    B.Unblock = true;
    Sampler.join();
    const uintptr_t SP = uintptr_t(SampleB.Context.Registers[5]);
    const char* Whose = !Answered                                 ? "none"
                        : SP >= B.StackLo && SP < B.StackHi       ? "own"
                        : SP >= A.StackLo && SP < A.StackHi       ? "A's"
                                                                  : "unknown";
    std::printf("B sample: %s\n", Whose);
    A.Stop = B.Stop = true;
    TA.join();
    TB.join();
    return 0;
}

// A second thread that fails (SecondSignal: a fault or an abort) while
// the first fault's report runs.
std::atomic<bool> gSecondAsked{false};
std::atomic<pid_t> gSecondThread{0};
int gSecondSignal = SIGSEGV;

[[gnu::noinline]] void FailWhenAsked()
{
    gSecondThread = pid_t(syscall(SYS_gettid));
    while (!gSecondAsked)
        std::this_thread::yield();
    if (gSecondSignal == SIGABRT)
        std::abort();
    *static_cast<volatile int*>(BadPointer()) = 2;
}

// Whether thread ThreadID blocks Signal: it is inside its handler of it.
bool InHandlerOf(pid_t ThreadID, int Signal)
{
    std::ifstream In("/proc/self/task/" + std::to_string(ThreadID) + "/status");
    std::string Line;
    while (std::getline(In, Line))
        if (Line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(Line.substr(7), nullptr, 16) >> (Signal - 1)) & 1;
    return false;
}

// Runs inside the first fault's report: the second thread fails, and the
// report goes on once that thread is in its handler.
void FailSecondThread(const ExceptionFacts&, bool&)
{
    if (gSecondSignal == 0) {
        // The report itself fails on its own thread.
        *static_cast<volatile int*>(BadPointer()) = 3;
        return;
    }
    gSecondAsked = true;
    while (gSecondThread == 0 || !InHandlerOf(gSecondThread, gSecondSignal))
        std::this_thread::yield();
    std::printf("second failed\n");
    std::fflush(stdout);
}

// The end of the program against a fault's report on another thread: the
// report holds, once under way, until the exiting main thread either says
// it waits for it (the program log) or goes on with its exit handlers.
std::atomic<bool> gReportHeld{false};
std::atomic<bool> gExitWaits{false};
std::atomic<bool> gExitWentOn{false};

void HoldReportUntilExit(const ExceptionFacts&, bool&)
{
    gReportHeld = true;
    while (!gExitWaits && !gExitWentOn)
        std::this_thread::yield();
}

void NoteExitWait(const AnsiString& Text)
{
    if (Text.Pos("Exit waits") == 1)
        gExitWaits = true;
}

void NoteExitWentOn()
{
    std::printf("exit went on\n");
    std::fflush(stdout);
    gExitWentOn = true;
}

// The program's own code ends the program from inside the report.
void ExitInsideReport(const ExceptionFacts&, bool&)
{
    std::exit(3);
}

void FaultOnWorker()
{
    std::thread([] { *static_cast<volatile int*>(BadPointer()) = 5; }).detach();
}

int RunExitAgainstReport(const std::string& Scenario)
{
    static ExceptionEventHandlers Handlers;
    if (Scenario == "exit-in-report") {
        Handlers.ExceptionNotify = ExitInsideReport;
        AddExceptionEventHandlers(&Handlers);
        FaultOnWorker();
        for (;;)
            pause();
    }
    if (Scenario == "fault-in-exit") {
        // The main thread's own fault while it exits.
        std::atexit([] { *static_cast<volatile int*>(BadPointer()) = 6; });
        return 0;
    }
    SetProgramLogWriter(NoteExitWait);
    Handlers.ExceptionNotify = HoldReportUntilExit;
    AddExceptionEventHandlers(&Handlers);
    std::atexit(NoteExitWentOn);
    FaultOnWorker();
    while (!gReportHeld)
        std::this_thread::yield();
    return 0;
}

// A thread that faults once the report window of the main thread's
// exception is on the screen (PRICETAGS_REPORT_WINDOW_TIMES notes it).
[[gnu::noinline]] void FaultUnderTheWindow()
{
    const char* Times = std::getenv("PRICETAGS_REPORT_WINDOW_TIMES");
    for (;;) {
        std::ifstream In(Times ? Times : "");
        const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Text.find("shown ") != std::string::npos)
            break;
        std::this_thread::yield();
    }
    *static_cast<volatile int*>(BadPointer()) = 4;
}

// The program goes on with its events after the report, as a program does
// after an ordinary exception, until the fault's report ends it.
bool gRunOnAfterReport = false;

void RaiseWhileAThreadWaitsForTheWindow()
{
    gRunOnAfterReport = true;
    std::thread(FaultUnderTheWindow).detach();
    RaisePriceError();
}

int gErrors = 0;

void EventsNotify(const ExceptionFacts& Facts, bool& Handled)
{
    std::printf("notify %s\n", Facts.Message.ToUtf8().c_str());
    // The program deals with this one itself.
    if (Facts.Message == "Left to the program")
        Handled = false;
}

void EventsAction(ExceptionAction Action)
{
    std::printf("action %d\n", int(Action));
}

void EventsError(ExceptionAction Action, const AnsiString&, bool& Retry)
{
    std::printf("error %d\n", int(Action));
    Retry = ++gErrors == 1;
}

void OnTimer(TObject* Sender)
{
    static_cast<TTimer*>(Sender)->SetEnabled(false);
    gTimerDone = true;
    gTimerAction();
}

// Runs Action from a timer event, inside the window layer's event loop.
int RunInEventHandler(int& Argc, char** Argv, std::function<void()> Action)
{
    GuiStartup(Argc, Argv);
    // A window with a password field in focus: the report names them and
    // hides what was typed.
    auto* Form = new TForm(Application);
    Form->SetCaption("Invoice");
    auto* Password = new TEdit(Form);
    Password->SetParent(Form);
    Password->SetPasswordChar('*');
    Password->SetText("secret");
    Form->Show();
    Password->SetFocus();
    gTimerAction = std::move(Action);
    auto* Timer = new TTimer(nullptr);
    Timer->SetInterval(20);
    Timer->OnTimer = OnTimer;
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!gTimerDone && std::chrono::steady_clock::now() < Until)
        Application->HandleMessage();
    Application->ProcessMessages();
    delete Timer;
    const ProcessResult R = LastProcessResult();
    std::printf("%s%s\n", R.Reported ? "reported" : "not reported", R.Known ? " known" : "");
    std::fflush(stdout);
    for (const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         gRunOnAfterReport && std::chrono::steady_clock::now() < Until;) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int gIdles = 0;

void CountIdle(TObject*, bool&)
{
    ++gIdles;
}

// The program left alone for two seconds with hang detection on: prints
// how often its message loop woke up to idle.
int RunIdle(int& Argc, char** Argv)
{
    GuiStartup(Argc, Argv);
    auto* Form = new TForm(Application);
    Form->SetCaption("Invoice");
    Form->Show();
    Application->ProcessMessages();
    gTimerAction = [] {};
    auto* Timer = new TTimer(nullptr);
    Timer->SetInterval(2000);
    Timer->OnTimer = OnTimer;
    Application->OnIdle = CountIdle;
    while (!gTimerDone)
        Application->HandleMessage();
    Application->OnIdle = nullptr;
    delete Timer;
    std::printf("idle %d\n", gIdles);
    std::fflush(stdout);
    return 0;
}

// The report dialog's stand-in: the screenshot box as the test asks.
bool ScreenshotDialog(const ExceptionFacts&, const AnsiString&)
{
    const char* Box = std::getenv("EXLOG_SCREENSHOT_BOX");
    SetScreenshotChosen(Box && std::strcmp(Box, "1") == 0);
    std::printf("dialog\n");
    return false;
}

// The report dialog's stand-in for a user who reads the window for three
// seconds while the window thread waits for the report run.
bool SlowDialog(const ExceptionFacts&, const AnsiString&)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    return false;
}

// The exception on a second thread while the window thread goes on
// handling its events.
void RaiseOnWorker()
{
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        try {
            RaisePriceError();
        } catch (...) {
            ExceptionManager(nullptr, nullptr, ekRaised, nullptr);
        }
        Done = true;
    });
    while (!Done) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Worker.join();
}

void SetOptions(const std::string& Scenario)
{
    TRazuroModuleOptions& O = CurrentRazuroLogOptions();
    O.ExceptionDialogOptions &= Byte(~1);
    O.OutputPath = AnsiString::FromUtf8(gDir.c_str());
    O.SaveLogFile = true;
    if (Scenario == "known")
        O.LogOptions |= 0x01;
    if (Scenario == "fault-under-window") {
        O.ExceptionDialogOptions |= 1;
        SetFaultAlarmSeconds(3);
    }
    if (Scenario == "terminate-kept") {
        O.ExceptionDialogOptions |= 1;
        O.ErrorsLimit = 0;
        O.TerminateAction = 0;
    }
    if (Scenario == "burst" || Scenario == "burst-restart") {
        O.BehaviourOptions |= 0x01;
        O.BurstCount = 3;
        O.BurstMinutes = 1;
        O.TerminateActionOnBurst = Scenario == "burst" ? 0 : 1;
    }
    if (Scenario == "freeze" || Scenario == "freeze-off" || Scenario == "idle" ||
        Scenario == "slow-dialog" || Scenario == "freeze-long") {
        O.FreezeTimeout = Scenario == "idle"          ? 60
                          : Scenario == "freeze-off"  ? 0
                          : Scenario == "freeze-long" ? 4294968  // seconds: about 50 days
                                                      : 1;
        O.SetFreezeActive(true);
    }
    if (Scenario == "slow-dialog") {
        O.ExceptionDialogOptions |= 1;
        SetExceptionDialog(SlowDialog);
    }
    const bool Screenshot = Scenario == "screenshot" || Scenario == "screenshot-thread";
    if (Scenario == "send" || Screenshot) {
        // Mail through the SMTP client to the test's server ($EXLOG_SMTP_PORT).
        const char* Port = std::getenv("EXLOG_SMTP_PORT");
        O.EmailSendMode = 2;
        O.SmtpHost = "127.0.0.1";
        O.SmtpPort = Word(Port ? std::atoi(Port) : 0);
        O.SmtpFrom = "pricetags@shop.test";
        O.EmailAddresses = "support@shop.test";
        O.EmailSubject = "Error report";
        O.BehaviourOptions &= Byte(~0x20);  // on this thread: the program ends right after
    }
    if (Screenshot) {
        O.ExceptionDialogOptions |= 1;
        O.SendOptions |= 0x10;
        SetExceptionDialog(ScreenshotDialog);
    }
    if (Scenario == "filter") {
        O.UseFilters = true;
        O.FilterClasses->Clear();
        O.FilterMessages->Clear();
        O.FilterClasses->Add("EConvertError");
        O.FilterMessages->Add("Цена введена неверно"_a);
        O.SetCustomText(0, "Прайс"_a);
        // The message box answers at once and says what it showed.
        SetMessageBoxHook([](const AnsiString& Text, const AnsiString& Caption, UINT Type) {
            std::printf("box %s|%s|%08X\n", Caption.ToUtf8().c_str(), Text.ToUtf8().c_str(), Type);
            return 1;
        });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The report window of the "terminate-kept" scenario.
    if (IsReportWindowCommand(argc, argv))
        return RunReportWindowProcess(argc, argv);
    if (argc < 2 || !ExceptionLogActive()) {
        std::fprintf(stderr, "exceptionlog_child: no scenario or no data block\n");
        return 2;
    }
    const std::string Scenario = argv[1];
    const char* Dir = std::getenv("EXLOG_DIR");
    gDir = Dir ? Dir : ".";
    SetOptions(Scenario);
    SetProgramSaveHook(SaveProgramState);

    if (Scenario == "caught") {
        try {
            RaisePriceError();
        } catch (const Exception& E) {
            std::printf("caught %s\n", E.Message.ToUtf8().c_str());
        }
        return 0;
    }
    if (Scenario == "handler" || Scenario == "known" || Scenario == "send" || Scenario == "filter" ||
        Scenario == "screenshot" || Scenario == "slow-dialog")
        return RunInEventHandler(argc, argv, RaisePriceError);
    if (Scenario == "screenshot-thread")
        return RunInEventHandler(argc, argv, RaiseOnWorker);
    if (Scenario == "freeze" || Scenario == "freeze-off" || Scenario == "freeze-long")
        return RunInEventHandler(argc, argv, FrozenHandler);
    if (Scenario == "idle")
        return RunIdle(argc, argv);
    if (Scenario == "fault-under-window") {
        InstallReportWindowProcess();
        return RunInEventHandler(argc, argv, RaiseWhileAThreadWaitsForTheWindow);
    }
    if (Scenario == "terminate-kept") {
        // The report window's terminate button, kept back by the program
        // the first time.
        static ExceptionEventHandlers Handlers;
        Handlers.TerminateNotify = [](bool& Terminate) {
            static int Asked = 0;
            std::printf("asked %d\n", ++Asked);
            std::fflush(stdout);
            Terminate = Asked >= 2;
        };
        AddExceptionEventHandlers(&Handlers);
        InstallReportWindowProcess();
        return RunInEventHandler(argc, argv, RaisePriceError);
    }
    if (Scenario == "thread") {
        std::thread Worker([] { throw std::runtime_error("worker failed"); });
        Worker.join();
        std::printf("continued\n");
        return 0;
    }
    if (Scenario == "thread-address-limit") {
        // Room in the address space for a few megabytes more, not for the
        // default 8 MB stack of one more thread.
        long Pages = 0;
        if (std::FILE* F = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(F, "%ld", &Pages) != 1)
                Pages = 0;
            std::fclose(F);
        }
        const rlim_t Limit = rlim_t(Pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(4) << 20);
        const rlimit Space{Limit, Limit};
        if (Pages == 0 || setrlimit(RLIMIT_AS, &Space) != 0)
            return 3;
        std::thread Worker([] { std::printf("thread ran\n"); });
        Worker.join();
        return 0;
    }
    if (Scenario == "internal-error") {
        // The internal-error report as written, on standard output.
        InternalBugQuestion = [](const AnsiString& File, const AnsiString&) {
            std::ifstream In(File.ToUtf8(), std::ios::binary);
            std::printf("%s", std::string(std::istreambuf_iterator<char>(In), {}).c_str());
        };
        RunSection([] { RaisePriceError(); }, "Test.Section");
        return 0;
    }
    if (Scenario == "late-sample")
        return RunLateSample();
    if (Scenario == "thread-stacks") {
        std::thread Worker(WaitingWorker);
        while (!gWorkerWaiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        try {
            RaisePriceError();
        } catch (...) {
            ExceptionManager(nullptr, nullptr, ekRaised, nullptr);
        }
        gWorkerStop = true;
        Worker.join();
        std::printf("joined\n");
        return 0;
    }
    if (Scenario == "events") {
        static ExceptionEventHandlers Handlers;
        Handlers.ExceptionNotify = EventsNotify;
        Handlers.ActionNotify = EventsAction;
        Handlers.ActionError = EventsError;
        AddExceptionEventHandlers(&Handlers);
        // The log's name is taken by a folder: saving fails.
        std::filesystem::create_directory(gDir + "/exceptionlog_child-stripped.elf");
        for (const char* Message : {"Left to the program", "Bad price"}) {
            try {
                throw EConvertError(Message);
            } catch (...) {
                std::printf("result %d\n", int(ExceptionManager(nullptr, nullptr, ekRaised, nullptr)));
            }
        }
        return 0;
    }
    if (Scenario == "second-fault" || Scenario == "second-abort" ||
        Scenario == "fault-in-report") {
        gSecondSignal = Scenario == "second-fault"   ? SIGSEGV
                        : Scenario == "second-abort" ? SIGABRT
                                                     : 0;
        static ExceptionEventHandlers Handlers;
        Handlers.ExceptionNotify = FailSecondThread;
        AddExceptionEventHandlers(&Handlers);
        std::thread Second(FailWhenAsked);
        Second.detach();
        return *static_cast<volatile int*>(BadPointer());
    }
    if (Scenario == "fault-while-exiting" || Scenario == "exit-in-report" ||
        Scenario == "fault-in-exit")
        return RunExitAgainstReport(Scenario);
    if (Scenario == "read")
        return *static_cast<volatile int*>(BadPointer());
    if (Scenario == "write") {
        *static_cast<volatile int*>(BadPointer()) = 1;
        return 0;
    }
    if (Scenario == "divide") {
        volatile int Zero = 0;
        return Divide(10, Zero);
    }
    if (Scenario == "overflow")
        return Recurse(0);
    if (Scenario == "burst" || Scenario == "burst-restart") {
        const std::string Marker = gDir + "/started";
        if (access(Marker.c_str(), F_OK) == 0) {
            std::ofstream(gDir + "/restarted") << "restarted";
            return 0;
        }
        std::ofstream(Marker) << "started";
        for (int I = 0; I < 5; ++I) {
            try {
                RaisePriceError();
            } catch (...) {
                ExceptionManager(nullptr, nullptr, ekRaised, nullptr);
            }
        }
        std::printf("not ended\n");
        return 0;
    }
    std::fprintf(stderr, "exceptionlog_child: unknown scenario %s\n", Scenario.c_str());
    return 2;
}
