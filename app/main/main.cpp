// The program: it starts in the current folder, which becomes its start-up
// folder (pricetags.ini, pricetags.log, LastInvoice.inv and TXT/ live there),
// and reads no command-line arguments. It carries the exception log's data
// block: a failure is reported into pricetags.elf beside the other files,
// and the invoice state is saved before a failure ends the program. The
// report windows are shown by the program started again as its own report
// process ("--report-window ...").
//
// PRICETAGS_FAULT_TEST (tests only) makes the running program fail once its
// main window is up, after adding a row to the invoice as the operator
// would: "null" writes through a null pointer, "abort" aborts, "thread"
// lets an exception escape a second thread, "freeze" blocks the main thread
// for three seconds with hang detection at one second; the last two then
// close the main window. "operator-error" lets an error meant for the
// operator escape a command, closes the message window it brings (writing
// "message window closed" to standard error) and then the main window.
// "SIGTERM", "SIGHUP" and "SIGINT" send the program that signal, as the
// desktop does at logout; "SIGTERM-question" sends it while a question
// waits for the operator, "SIGTERM-file-dialog" while the window system's
// file dialog does; "SIGTERM-SIGHUP" sends both at once, as the desktop
// does at logout, "SIGINT-SIGINT" the one twice (Ctrl+C pressed again);
// each then writes "session end signalled" to standard error.
// "new-invoice" and "setup-no-book" give the operator's commands a
// workbook that cannot be read (see OperatorStep).
// "print-view" and "message-window" open that window over the main window
// and wait for the end of the session (see OpenWindowOverMain);
// "settings-changed" checks "Пересчитать все", writes "settings changed"
// to standard error and waits for it too.
// The report window answers as
// PRICETAGS_REPORT_WINDOW_ANSWER says (see exceptionlog/ReportProcess.h).

#include "app/AppMain.h"
#include "app/InvoiceType.h"
#include "app/MainInvoice.h"
#include "app/NewInput.h"
#include "app/OperatorErrors.h"
#include "app/StateSnapshot.h"
#include "app/uFormXL.h"
#include "common/base/Funcs.h"
#include "common/components/MsgWin.h"
#include "exceptionlog/ExceptionLog.h"
#include "exceptionlog/ExceptionProcessing.h"
#include "exceptionlog/Hooks.h"
#include "exceptionlog/ModuleOptions.h"
#include "exceptionlog/ProcessHelpers.h"
#include "exceptionlog/ReportProcess.h"
#include "exceptionlog/ThreadList.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/Heap.h"
#include "platform/winapi/EndSession.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

volatile int* gNoWhere = nullptr;

// The sanitizer build lets the store happen: the fault is what is tested.
[[gnu::noinline, gnu::no_sanitize("null")]] void FailWithNullPointer()
{
    *gNoWhere = 1;  // line checked by the tests: FailWithNullPointer
}

[[gnu::noinline]] void FailInSecondThread()
{
    throw std::runtime_error("Сбой во втором потоке");
}

[[gnu::noinline]] void FreezeMainThread()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
}

class FaultTest : public TObject {
public:
    explicit FaultTest(std::string Kind)
        : FKind(std::move(Kind)), FTimer(std::make_unique<TTimer>(nullptr))
    {
        FTimer->SetInterval(300);
        FTimer->OnTimer = TNotifyEvent(this, &FaultTest::Tick);
        FTimer->SetEnabled(true);
        // A fatal failure's report lists the other threads that run: one
        // waits here, as a worker of the program would.
        if (FKind == "null" || FKind == "abort")
            FWorker = std::thread([this] {
                std::unique_lock<std::mutex> Lock(FWorkerLock);
                FWorkerWake.wait(Lock, [this] { return FWorkerDone; });
            });
    }
    ~FaultTest() override
    {
        if (!FWorker.joinable())
            return;
        {
            const std::lock_guard<std::mutex> Lock(FWorkerLock);
            FWorkerDone = true;
        }
        FWorkerWake.notify_one();
        FWorker.join();
    }

private:
    void Tick(TObject*)
    {
        ++FTicks;
        if (FTicks == 1 && FormMain) {
            TshInvoiceTovar* Row = FormMain->Invoice->Add();
            Row->Name = "Чайник электрический"_a;
            Row->Kolvo = 3;
            Row->Price = 1250;
            Row->Changed();
            FormMain->RefreshGrids();
        }
        if (FTicks < 3)
            return;
        if (FKind == "new-invoice" || FKind == "setup-no-book") {
            OperatorStep();
            return;
        }
        if (FKind == "settings-changed") {
            FTimer->SetEnabled(false);
            FormMain->cbCalcAll->SetChecked(true);
            std::fputs("settings changed\n", stderr);
            return;
        }
        if (FKind == "print-view" || FKind == "message-window") {
            FTimer->SetEnabled(false);
            OpenWindowOverMain();
            return;
        }
        FTimer->SetEnabled(false);
        ConfigureReportForTest();
        NoteFailureTime();
        if (FKind == "null")
            FailWithNullPointer();
        else if (FKind == "abort")
            std::abort();
        else if (FKind == "thread")
            std::thread(FailInSecondThread).join();
        else if (EndSignal()) {
            std::raise(EndSignal());
            if (const int Next = NextEndSignal())
                std::raise(Next);
            // As a warning of the window system may come while the
            // session ends.
            std::fputs("session end signalled\n", stderr);
            if (FKind == "SIGTERM-question")
                AskYesNo("Продолжить?"_a, "", true);
            if (FKind == "SIGTERM-file-dialog") {
                TOpenDialog Open(nullptr);
                (void)Open.Execute();
            }
            return;
        } else if (FKind == "freeze") {
            CurrentRazuroLogOptions().FreezeTimeout = 1;
            FreezeMainThread();
        } else if (FKind == "operator-error") {
            StartCloser();
            RaiseAppError("Файл \"Накладная.xls\" не найден"_a);
        }
        if (Application->MainForm())
            Application->MainForm()->Close();
    }

    // The operator's commands with the workbook PRICETAGS_FAULT_FILE, one
    // a tick once the window before was answered: "new-invoice" opens it
    // through "Новая накладная"; "setup-no-book" opens it for set-up and
    // then presses "Найти автоматом" and "Экспорт в гл.форму". An error
    // escapes each command as it would from a click; the program closes
    // once the last message window was answered.
    void OperatorStep()
    {
        if (FMessagesClosed < FMessagesAwaited) {
            if (++FWaitTicks < 100)
                return;
            std::fputs("no message window came\n", stderr);
        }
        FWaitTicks = 0;
        const int Step = FStep++;
        const bool NewInvoice = FKind == "new-invoice";
        if (Step == 0) {
            StartCloser();
            const char* File = std::getenv("PRICETAGS_FAULT_FILE");
            const AnsiString Name = AnsiString::FromUtf8(File ? File : "");
            SetDialogHook([Name](TCommonDialog& Dialog) {
                auto* Open = dynamic_cast<TOpenDialog*>(&Dialog);
                if (Open)
                    Open->SetFileName(Name);
                return Open != nullptr;
            });
            FMessagesAwaited = 1;
            if (NewInvoice) {
                FormMain->btInvoice->Click();
                return;
            }
            FormMain->SetInvoiceFileName(Name);
            FormMain->btMakeExcel->Click();
            return;
        }
        if (!NewInvoice && Step <= 2) {
            FMessagesAwaited = Step + 1;
            TButton* Button = Step == 1 ? FormXL->btAnalize : FormXL->btTransfer;
            Button->Click();
            return;
        }
        FTimer->SetEnabled(false);
        SetDialogHook({});
        if (Application->MainForm())
            Application->MainForm()->Close();
    }

    // A window over the main window, as the session may end while one is
    // open: the print view of the tags, or an error's message window. Once
    // it is the active form, "window open" goes to standard error; the
    // program then waits for the end of the session.
    void OpenWindowOverMain()
    {
        FWatch = std::make_unique<TTimer>(nullptr);
        FWatch->SetInterval(100);
        FWatch->OnTimer = TNotifyEvent(this, &FaultTest::WatchWindow);
        FWatch->SetEnabled(true);
        if (FKind == "print-view")
            FormMain->acPrintTicket->Execute();
        else
            ErrorMsg("Шаблон не загружен"_a);
    }

    void WatchWindow(TObject*)
    {
        TCustomForm* Active = Screen->ActiveForm();
        if (!Active || Active == Application->MainForm() || !Active->Visible())
            return;
        FWatch->SetEnabled(false);
        std::fputs("window open\n", stderr);
    }

    void StartCloser()
    {
        FCloser = std::make_unique<TTimer>(nullptr);
        FCloser->SetInterval(300);
        FCloser->OnTimer = TNotifyEvent(this, &FaultTest::CloseMessage);
        FCloser->SetEnabled(true);
    }

    // A modal window is the active form while it waits for the operator: a
    // dialog is confirmed with its "Ok", any other window (the message
    // window) answered with OK. After "operator-error" the program closes
    // once that was done (and so it does when none came within half a
    // minute).
    void CloseMessage(TObject*)
    {
        TCustomForm* Active = Screen->ActiveForm();
        if (Active && Active != Application->MainForm() && Active->FormState().Contains(fsModal)
            && Active->ModalResult() == mrNone) {
            if (auto* Dialog = dynamic_cast<TFormNewInput*>(Active)) {
                Dialog->btOk->Click();
                return;
            }
            std::fputs("message window closed\n", stderr);
            Active->SetModalResult(mrOk);
            ++FMessagesClosed;
            return;
        }
        if (FKind != "operator-error")
            return;
        if (!FMessagesClosed && ++FCloserTicks < 100)
            return;
        FCloser->SetEnabled(false);
        if (Application->MainForm())
            Application->MainForm()->Close();
    }

    int EndSignal() const
    {
        if (FKind == "SIGTERM" || FKind == "SIGTERM-question" || FKind == "SIGTERM-file-dialog"
            || FKind == "SIGTERM-SIGHUP")
            return SIGTERM;
        if (FKind == "SIGHUP")
            return SIGHUP;
        return FKind == "SIGINT" || FKind == "SIGINT-SIGINT" ? SIGINT : 0;
    }

    // The signal that follows the first one at once (0: none).
    int NextEndSignal() const
    {
        if (FKind == "SIGTERM-SIGHUP")
            return SIGHUP;
        return FKind == "SIGINT-SIGINT" ? SIGINT : 0;
    }

    // PRICETAGS_FAULT_TERMINATE offers the terminate button at the first
    // failure and ends the program without a restart;
    // PRICETAGS_FAULT_ALARM_SECONDS shortens the time a fault's report may
    // take (exceptionlog/Hooks.h).
    static void ConfigureReportForTest()
    {
        TRazuroModuleOptions& O = CurrentRazuroLogOptions();
        if (std::getenv("PRICETAGS_FAULT_TERMINATE")) {
            O.ErrorsLimit = 0;
            O.TerminateAction = 0;
        }
        if (const char* Seconds = std::getenv("PRICETAGS_FAULT_ALARM_SECONDS"))
            SetFaultAlarmSeconds(unsigned(std::atoi(Seconds)));
    }

    // The moment of the failure, for the measure of the time until the
    // report window shows (PRICETAGS_REPORT_WINDOW_TIMES).
    static void NoteFailureTime()
    {
        const char* Times = std::getenv("PRICETAGS_REPORT_WINDOW_TIMES");
        if (!Times)
            return;
        timespec T{};
        clock_gettime(CLOCK_MONOTONIC, &T);
        if (FILE* F = std::fopen(Times, "a")) {
            std::fprintf(F, "failure %lld\n", static_cast<long long>(T.tv_sec) * 1000000000LL + T.tv_nsec);
            std::fclose(F);
        }
    }

    std::string FKind;
    std::unique_ptr<TTimer> FTimer;
    std::unique_ptr<TTimer> FCloser;
    std::unique_ptr<TTimer> FWatch;
    int FMessagesClosed = 0;
    int FMessagesAwaited = 0;
    int FCloserTicks = 0;
    int FStep = 0;
    int FWaitTicks = 0;
    int FTicks = 0;
    std::thread FWorker;
    std::mutex FWorkerLock;
    std::condition_variable FWorkerWake;
    bool FWorkerDone = false;
};

// The display went away (the session ends): the program's saves run as
// before a failure ends it (the invoice as the last copy holds it, and the
// configuration while it is still whole, with the main window's settings
// in it as at a normal exit), once for both, and the program ends at once.
void SaveAtDisplayLoss()
{
    StoreSettingsForLastSave();
    RunProgramSaveHook();
    EndProcessNow(1);
}

void IgnoreBrokenPipe(int) {}

// A report of an exception the program goes on after is kept in
// pricetags.elf; when that cannot be written the operator learns it once,
// as for the program's log. Not for a fault or a frozen main thread: the
// window thread may be stopped anywhere then, and nothing of it is waited
// for from inside the report.
thread_local bool tReportGoesOn = false;

void NoteReportKind(const ExceptionFacts& Facts, bool&)
{
    // A frozen main thread is reported from another thread, a fault comes
    // with the registers it stopped at.
    const bool OwnThread = Facts.ThreadID == 0 || Facts.ThreadID == CurrentThreadID();
    tReportGoesOn = !Facts.Fatal && OwnThread && !Facts.Context.has_value();
}

void TellReportNotKept(ExceptionAction Action, const AnsiString& Message, bool&)
{
    if (Action != eaSavingLog || !tReportGoesOn)
        return;
    // The exception log's text is the developer's ("Cannot create file
    // ..."); the operator reads the file and the system's reason. The
    // step's exception is the one being handled here.
    if (!std::current_exception()) {
        TellExceptionLogFailure(Message);
        return;
    }
    try {
        throw;
    } catch (const Exception& E) {
        TellExceptionLogFailure(FileErrorLine(E));
    } catch (...) {
        TellExceptionLogFailure(Message);
    }
}

const ExceptionEventHandlers ReportLogHandlers{NoteReportKind, nullptr, TellReportNotKept,
                                               nullptr};

}  // namespace

int main(int argc, char** argv)
{
    // A write past the file size limit of the session (ulimit -f) fails
    // with EFBIG, as on a full disk, instead of ending the program on the
    // spot: the save under way reports it, removes its unfinished
    // temporary file and keeps the old one. The report process writes
    // files too, so this comes first.
    std::signal(SIGXFSZ, SIG_IGN);
    // So does a write into a pipe whose reader went away: standard error
    // may be one (pricetags 2>&1 | tee ...) whose reader ended with the
    // terminal, and a warning written there must not end the program in
    // the middle of the saves at the end of the session. A handler that
    // does nothing, not SIG_IGN: the programs started from here get the
    // usual behaviour back.
    struct sigaction BrokenPipe {};
    BrokenPipe.sa_handler = IgnoreBrokenPipe;
    sigemptyset(&BrokenPipe.sa_mask);
    BrokenPipe.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &BrokenPipe, nullptr);
    // Started by itself to show the report windows of a failure.
    if (IsReportWindowCommand(argc, argv))
        return RunReportWindowProcess(argc, argv);
    UseProgramHeap();
    SetProgramSaveHook(SaveStateAfterFailure);
    InstallReportWindowProcess();
    AddExceptionEventHandlers(&ReportLogHandlers);
    // An operator's error is shown by the program, never reported.
    LeaveOperatorErrorsToTheProgram();
    GuiStartup(argc, argv);
    InstallEndSessionSignals();
    SetDisplayLostHook(SaveAtDisplayLoss);
    std::unique_ptr<FaultTest> Fault;
    if (const char* Kind = std::getenv("PRICETAGS_FAULT_TEST"))
        Fault = std::make_unique<FaultTest>(Kind);
    // The first import or print runs in small pages, which the heap puts
    // together into 2 MB ones while the operator looks at the result.
    SettleProgramHeapWhenIdle();
    const int Result = RunApplication();
    Fault.reset();
    // Everything of the operator's is saved by now. Freeing every window
    // and library once more would only make each close of the program
    // slower, unless the program holds the clipboard: the desktop takes it
    // over only from an orderly end.
    if (!GuiHoldsClipboard())
        EndProcessNow(Result);
    GuiShutdown();
    return Result;
}
