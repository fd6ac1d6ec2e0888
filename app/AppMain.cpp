#include "app/AppMain.h"

#include "app/DMInvoice.h"
#include "app/Globals.h"
#include "app/InvFRep.h"
#include "app/LogInfo.h"
#include "app/MainInvoice.h"
#include "app/OperatorErrors.h"
#include "app/ShippedTemplates.h"
#include "app/StateSnapshot.h"
#include "app/uFormXL.h"
#include "common/components/DateUtil.h"
#include "common/base/Funcs.h"
#include "common/components/FuncsVCL.h"
#include "common/base/IniFiles.h"
#include "common/components/MsgWin.h"
#include "common/components/YLDCompn.h"
#include "common/reports/RP_Printer.h"
#include "common/components/ylConst.h"
#include "common/vtree/VTreeScaling.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/winapi/Windows.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

namespace {

/// The application's handler of exceptions that escape a command.
class AppExceptionHandler : public TObject {
public:
    void Handle(TObject*, Exception* E)
    {
        if (!E || dynamic_cast<EAbort*>(E))
            return;
        // ErrorMsg writes the program's log before it shows the window; a
        // file routine's system error is told in the operator's words.
        ErrorMsg(OperatorErrorText(*E));
    }
};

AppExceptionHandler& ExceptionHandler()
{
    static AppExceptionHandler Handler;
    return Handler;
}

/// Closes the main window at its first tick after the window was painted
/// (the smoke test's quit: a start timed to its end has shown a frame).
class QuitTimer : public TObject {
public:
    explicit QuitTimer(Cardinal Ms) : FTimer(std::make_unique<TTimer>(nullptr))
    {
        if (TCustomForm* Main = Application->MainForm()) {
            FOuterPaint = Main->OnPaint;
            Main->OnPaint = TNotifyEvent(this, &QuitTimer::Painted);
        }
        FTimer->SetInterval(Ms);
        FTimer->OnTimer = TNotifyEvent(this, &QuitTimer::Fire);
        FTimer->SetEnabled(true);
    }
    ~QuitTimer() override
    {
        if (TCustomForm* Main = Application->MainForm())
            Main->OnPaint = FOuterPaint;
    }

private:
    void Painted(TObject* Sender)
    {
        FPainted = true;
        FOuterPaint(Sender);
    }
    void Fire(TObject*)
    {
        if (!FPainted)
            return;
        FTimer->SetEnabled(false);
        if (Application->MainForm())
            Application->MainForm()->Close();
    }
    std::unique_ptr<TTimer> FTimer;
    TNotifyEvent FOuterPaint;
    bool FPainted = false;
};

/// Failures of the program's own logs, said from the event loop: the entry
/// or report that failed may come in the middle of any work (a paint, a
/// window going) or on another thread, where no message window may open.
/// Texts wait here until the loop shows them; on only while the windows
/// exist.
struct PendingFailures {
    std::mutex Lock;
    std::vector<AnsiString> Texts;
    bool On = false;
};

PendingFailures& Pending()
{
    static PendingFailures P;
    return P;
}

/// The exception log's failure was said in this run.
std::atomic<bool> gExceptionLogFailureTold{false};

void ShowLogFailures(void*)
{
    std::vector<AnsiString> Texts;
    {
        const std::lock_guard<std::mutex> Hold(Pending().Lock);
        Texts.swap(Pending().Texts);
    }
    for (const AnsiString& Text : Texts) {
        try {
            ErrorMsg(Text);
        } catch (const std::exception& E) {
            std::fprintf(stderr, "%s\n", AnsiString(E.what()).ToUtf8().c_str());
        }
    }
}

void TellLogFailure(const AnsiString& Text)
{
    {
        const std::lock_guard<std::mutex> Hold(Pending().Lock);
        if (!Pending().On)
            return;
        Pending().Texts.push_back(Text);
    }
    PostAnswerRequest(ShowLogFailures, nullptr);
}

void SetLogFailuresOn(bool On)
{
    const std::lock_guard<std::mutex> Hold(Pending().Lock);
    Pending().On = On;
    Pending().Texts.clear();
}

} // namespace

void TellExceptionLogFailure(const AnsiString& Reason)
{
    if (gExceptionLogFailureTold.exchange(true))
        return;
    TellLogFailure(Format("Журнал ошибок не записывается, отчеты о сбоях программы в него не "
                          "попадают:\\n%s"_a,
                          {Reason}));
}

void AppUnitsInitialization()
{
    FuncsInitialization();
    MsgWinInitialization();
    YLDCompnInitialization();
    RegisterTreeClasses();
    ylConstInitialization();
    DateUtilInitialization();
    GlobalsInitialization();
    RegisterTreeScaling();
    SetMsgWindowsEnabled(true);
}

void AppUnitsFinalization()
{
    SetMsgWindowsEnabled(false);
    GlobalsFinalization();
    FuncsVCLFinalization();
    MsgWinFinalization();
    FuncsFinalization();
    IniFilesFinalization();
}

void InstallAppExceptionHandler()
{
    Application->OnException = TExceptionEvent(&ExceptionHandler(), &AppExceptionHandler::Handle);
}

void CreateAppWindows()
{
    Application->Initialize();
    InstallAppExceptionHandler();
    // The program works on when its log cannot be written; the operator
    // learns it once.
    SetLogFailuresOn(true);
    gExceptionLogFailureTold = false;
    SetLogFailureNotice(TellLogFailure);
    // Before anything reads it: a settings file that cannot be read is set
    // aside once and the program starts on its defaults.
    const AnsiString IniProblem = OpenAppIniFile();
    try {
        AppStartHook();
    } catch (const Exception& E) {
        // Keys that could be read keep their values; the rest their defaults.
        Screen->SetCursor(crDefault);
        ErrorMsg(E.Message);
    }
    if (!IniProblem.IsEmpty()) {
        Screen->SetCursor(crDefault);
        ErrorMsg(IniProblem);
    }
    // A first start, or a template the shop deleted: the shipped ones go
    // into TXT before the main window lists the tag kinds.
    InstallShippedTemplates(gTxtPath);
    // Documents measure their pages on, and print to, the process's printer.
    InstallReportPrinter(PlatformReportPrinter());
    InstallReportPrintJob(PlatformReportPrintJob());
    SetApplicationFonts({nullptr});
    Application->SetTitle("Velkor");
    TFormMain* Main = nullptr;
    Application->CreateForm(TFormMain::StaticClass(), Main);
    Application->CreateForm(TFormXL::StaticClass(), FormXL);
    TFormView* View = nullptr;
    Application->CreateForm(TFormView::StaticClass(), View);
    new TDM(Application);
    Application->CreateForm(TFormFRep::StaticClass(), FormFRep);
}

bool RestForms()
{
    try {
        TraceMsg("RestForms", false);
        SetApplicationFonts({nullptr});
        RestoreFormPosition(FormXL);
        RestoreFormPosition(FormMain);
        gFormsRestored = true;
        FormMain->SetupFromConfig();
        Screen->SetCursor(crDefault);
        gCanSaveSettings = true;
        return true;
    } catch (const Exception& E) {
        if (AskYesNo("Ошибка инициализации приложения:\\n"_a + E.Message,
                     "Прервать выполнение ?"_a, false))
            return false;
        Screen->SetCursor(crDefault);
        return true;
    }
}

void FinishForms()
{
    try {
        if (FormMain)
            FormMain->SaveLayout();
        if (FormXL)
            SaveFormPosition(FormXL);
        if (gCanSaveSettings && FormMain) {
            FormMain->StoreToConfig();
            SaveCfgSection();
        }
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& E) {
        ErrorMsgAbort("Ошибка завершения программы\\n"_a + E.Message);
    }
}

void FreeAppWindows()
{
    SetLogFailureNotice(nullptr);
    SetLogFailuresOn(false);
    InstallReportPrintJob(nullptr);
    InstallReportPrinter(nullptr);
    delete DM;
    delete FormView;
    delete FormXL;
    delete FormMain;
    Application->SetMainForm(nullptr);
}

int RunApplication()
{
    // Every file of the program is named from the start-up folder: where
    // that name cannot be held, nothing may start (the units would already
    // make the folder of the other name).
    const AnsiString StartProblem = StartLocationProblem();
    if (!StartProblem.IsEmpty()) {
        Application->MessageBox(StartProblem, "Velkor", MB_OK | MB_ICONERROR);
        return 1;
    }
    AppUnitsInitialization();
    CreateAppWindows();
    if (RestForms()) {
        std::unique_ptr<QuitTimer> Quit;
        if (const char* Ms = std::getenv("PRICETAGS_QUIT_AFTER_MS"))
            Quit = std::make_unique<QuitTimer>(static_cast<Cardinal>(std::atoi(Ms)));
        gAppRunning = true;
        StartStateSnapshots();
        Application->Run();
        StopStateSnapshots();
        gAppRunning = false;
        try {
            FinishForms();
        } catch (const EAbort&) {
            // Shown and logged already; the program ends without saving more.
        }
    }
    FreeAppWindows();
    AppUnitsFinalization();
    return 0;
}
