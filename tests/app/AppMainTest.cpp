// The program's spine: an exception that escapes a command is logged to the
// program's log and shown, and the program goes on.

#include "app/AppMain.h"

#include "app/Globals.h"
#include "app/InvFRep.h"
#include "app/MainInvoice.h"
#include "common/base/IniFiles.h"

#include "common/base/Funcs.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "tests/app/AppWindowsTestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;

namespace {

class Thrower : public TObject {
public:
    void Click(TObject*) { throw Exception("Сбой при пересчете"_a); }
    void Abort(TObject*) { throw EAbort("тихо"); }
};

} // namespace

TEST(AppMain, EscapedExceptionIsLoggedAndShown)
{
    WindowsScope W;
    const TLogHook OldHook = gLogHook;
    const AnsiString OldLog = GetLogFileName();
    InstallDefaultLogHook();
    SetLogFileName(W.Config.Dir().File("pricetags.log"));
    InstallAppExceptionHandler();

    Thrower T;
    TForm Form(nullptr, 0);
    Form.SetBounds(0, 0, 200, 100);
    auto* B = new TButton(&Form);
    B->SetParent(&Form);
    B->SetBounds(10, 10, 100, 25);
    Form.Show();
    Application->ProcessMessages();

    B->OnClick = TNotifyEvent(&T, &Thrower::Click);
    SimulateClick(B, 5, 5);
    B->OnClick = TNotifyEvent(&T, &Thrower::Abort);
    SimulateClick(B, 5, 5);  // the silent abort shows nothing
    Application->ProcessMessages();

    Application->OnException = TExceptionEvent();
    SetLogFileName(OldLog);
    gLogHook = OldHook;

    EXPECT_EQ(W.Said("ShowErrorWindow"), std::vector<std::string>{"Сбой при пересчете"});
    const std::string Log = ReadBytes(W.Config.Dir().Path() / "pricetags.log");
    EXPECT_NE(Log.find(("Сбой при пересчете"_a).c_str()), std::string::npos);
    EXPECT_TRUE(Form.Visible());
}

// At the end the main window's state and the configuration are saved only
// once start-up has completed.
TEST(AppMain, FinishFormsSavesOnlyAfterStartUp)
{
    for (const bool CanSave : {false, true}) {
        SCOPED_TRACE(CanSave);
        WindowsScope W;
        auto Main = std::make_unique<TFormMain>(Application);
        Main->SetupFromConfig();
        Main->cbCalcAll->SetChecked(true);
        const bool Old = gCanSaveSettings;
        gCanSaveSettings = CanSave;
        FinishForms();
        gCanSaveSettings = Old;
        TIniFile& Ini = *W.Config.Cfg().GetIniFile();
        EXPECT_EQ(Ini.SectionExists("Configuration"), CanSave);
        EXPECT_EQ(Ini.SectionExists("MarkupList"), CanSave);
        EXPECT_EQ(Ini.SectionExists("FormMainPosition"), CanSave);
        EXPECT_EQ(W.Config.Cfg().CalcAll, CanSave);
    }
}

// A full disk, and a folder that takes no new files, at the end of the
// program: the settings that could not be written are said in Russian with
// the system's reason, the old settings file stays whole and no part of
// the new one is left behind.
TEST(AppMain, SettingsThatCannotBeWrittenAreSaidAndLeaveNoPart)
{
    for (const WriteFault& C : WriteFaults) {
        SCOPED_TRACE(C.Name);
        WindowsScope W;
        const std::filesystem::path Ini = W.Config.Dir().Path() / "pricetags.ini";
        auto Main = std::make_unique<TFormMain>(Application);
        Main->SetupFromConfig();
        const bool Old = gCanSaveSettings;
        gCanSaveSettings = true;
        FinishForms();
        const std::string Before = ReadBytes(Ini);
        ASSERT_FALSE(Before.empty());
        Main->cbCalcAll->SetChecked(!Main->cbCalcAll->Checked());
        {
            const FolderFaultScope Fault(W.Config.Dir().File(""), C.Errno, /*RoomLeft=*/100);
            EXPECT_THROW(FinishForms(), EAbort);
        }
        gCanSaveSettings = Old;
        const std::vector<std::string> Said = W.Said("ShowErrorWindow");
        ASSERT_EQ(Said.size(), 1u);
        EXPECT_EQ(Said[0].rfind("Ошибка завершения программы", 0), 0u) << Said[0];
        EXPECT_NE(Said[0].find("pricetags.ini"), std::string::npos) << Said[0];
        EXPECT_NE(Said[0].find(C.Reason), std::string::npos) << Said[0];
        EXPECT_EQ(ReadBytes(Ini), Before);
        EXPECT_FALSE(std::filesystem::exists(
            SaveTempFile(W.Config.Dir().Path() / "pricetags.ini", ".tmp$")));
    }
}

// ---- a settings file that cannot be used -----------------------------------------

namespace {

namespace fs = std::filesystem;

/// The program's windows made as its start makes them, and taken down as
/// its end does (Finish saves as the end does).
class StartScope {
public:
    StartScope()
    {
        CreateAppWindows();
        Started = RestForms();
    }
    void Finish()
    {
        if (Started)
            FinishForms();
    }
    ~StartScope()
    {
        FreeAppWindows();
        delete FormFRep;
        Application->OnException = TExceptionEvent();
    }
    StartScope(const StartScope&) = delete;
    StartScope& operator=(const StartScope&) = delete;

    ProgramStartScope Program;  // made before the start, put back after the end
    bool Started = false;
};

struct HostileIni {
    const char* Name;
    void (*Make)(const fs::path& Ini);
    const char* Said;    // the start of the message (UTF-8); '' for none
    const char* Reason;  // a part of the message that gives the reason
    bool SetAside;       // the file is kept as pricetags.ini.bad
    const char* Customer;  // the shop's name the start read
};

std::string RandomBytes(size_t Size)
{
    std::string Bytes(Size, '\0');
    uint32_t X = 2463534242u;
    for (char& C : Bytes) {
        X ^= X << 13;
        X ^= X >> 17;
        X ^= X << 5;
        C = static_cast<char>(X);
    }
    return Bytes;
}

const char* const DefaultCustomer = "Магазин \"Магазин\"";

const HostileIni HostileInis[] = {
    // Larger than any settings: refused unread.
    {"over 32 MB",
     [](const fs::path& Ini) {
         WriteBytes(Ini, "[Configuration]\r\nCustomer=\"Лавка\"\r\n");
         fs::resize_file(Ini, (32 << 20) + 1);
     },
     "Файл настроек \"pricetags.ini\" не прочитан и отложен как pricetags.ini.bad, программа "
     "начинает работу с настройками по умолчанию:",
     "слишком велик: 33554433 байт", true, DefaultCustomer},
    // Sections that would take a hundred times the file's size.
    {"150 000 empty sections",
     [](const fs::path& Ini) {
         std::string Text = "[Configuration]\r\nCustomer=\"Лавка\"\r\n";
         for (int I = 0; I < 150000; ++I)
             Text += "[]\r\n";
         WriteBytes(Ini, Text);
     },
     "Файл настроек \"pricetags.ini\" не прочитан и отложен как pricetags.ini.bad",
     "слишком много разделов и строк для его размера", true, DefaultCustomer},
    // A megabyte of random bytes: the file is kept aside, the start goes on.
    {"random bytes", [](const fs::path& Ini) { WriteBytes(Ini, RandomBytes(1 << 20)); },
     "Файл настроек \"pricetags.ini\" поврежден (строк, которые не являются настройками: ",
     "Он отложен как pricetags.ini.bad, прочитанные из него настройки сохранены", true,
     DefaultCustomer},
    // Damaged by a stray line ahead of the settings: what they say stays.
    {"text ahead of the settings",
     [](const fs::path& Ini) {
         WriteBytes(Ini, std::string("настройки\r\n[Configuration]\r\nCustomer=\"Лавка\"\r\n"_c));
     },
     "Файл настроек \"pricetags.ini\" поврежден (строк, которые не являются настройками: 1). "
     "Он отложен как pricetags.ini.bad, прочитанные из него настройки сохранены",
     "", true, "Лавка"},
    // Saved by a text editor as UTF-8: read as it is meant, nothing to say.
    {"utf-8", [](const fs::path& Ini) {
         WriteBytes(Ini, "\xEF\xBB\xBF[Configuration]\r\nCustomer=\"Лавка\"\r\n");
     },
     "", "", false, "Лавка"},
};

}  // namespace

// Every start goes on whatever the settings file holds: the operator is
// told in Russian what was wrong with it, the file is kept as .bad, and the
// settings written at the end are the program's own, in CP1251.
// Started in a folder whose name the program's text cannot hold, the
// program says so and makes nothing: neither a folder of the name with '?'
// for the character nor a file in the folder it was started in.
TEST(AppMain, StartInAFolderTheTextCannotNameMakesNothing)
{
    const TempDir Tmp;
    const fs::path Here = Tmp.Path() / "Mü";
    fs::create_directory(Here);
    const CurrentDirScope Cd(Here);
    // Were the program to start after all, it closes itself.
    setenv("PRICETAGS_QUIT_AFTER_MS", "300", 1);
    std::vector<std::string> Boxes;
    int Result = 0;
    {
        const MessageBoxHookScope Box([&](const AnsiString& Text, const AnsiString&, UINT) {
            Boxes.push_back(U(Text));
            return int(IDOK);
        });
        Result = RunApplication();
    }
    unsetenv("PRICETAGS_QUIT_AFTER_MS");
    EXPECT_EQ(Result, 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].rfind("Имя папки, в которой запущена программа, содержит знаки", 0), 0u)
        << Boxes[0];
    EXPECT_NE(Boxes[0].find(Tmp.Path().string() + "/M?\n"), std::string::npos) << Boxes[0];
    EXPECT_TRUE(fs::is_empty(Here));
    EXPECT_FALSE(fs::exists(Tmp.Path() / "M?"));
}

TEST(AppMain, HostileSettingsFileIsSetAsideAndTheStartGoesOn)
{
    for (const HostileIni& C : HostileInis) {
        SCOPED_TRACE(C.Name);
        WindowsScope W;
        const fs::path Ini = W.Config.Dir().Path() / "pricetags.ini";
        const fs::path Bad = W.Config.Dir().Path() / "pricetags.ini.bad";
        C.Make(Ini);
        const std::string Before = ReadBytes(Ini);
        {
            StartScope Start;
            EXPECT_TRUE(Start.Started);
            EXPECT_EQ(U(gCfgObject->Customer), C.Customer);
            EXPECT_NO_THROW(Start.Finish());
        }
        const std::vector<std::string> Said = W.Said("ShowErrorWindow");
        if (*C.Said == '\0') {
            EXPECT_TRUE(Said.empty()) << Said.front();
        } else {
            ASSERT_EQ(Said.size(), 1u);
            EXPECT_EQ(Said[0].rfind(C.Said, 0), 0u) << Said[0];
            EXPECT_NE(Said[0].find(C.Reason), std::string::npos) << Said[0];
        }
        EXPECT_EQ(fs::exists(Bad), C.SetAside);
        if (C.SetAside) {
            EXPECT_EQ(ReadBytes(Bad), Before) << "the file kept aside is whole";
        }
        // The settings written at the end are the program's, in CP1251.
        const std::string After = ReadBytes(Ini);
        EXPECT_NE(After.find("[Configuration]\r\n"), std::string::npos);
        EXPECT_NE(After.find("Customer=\""_c + std::string(AnsiString::FromUtf8(C.Customer).c_str())),
                  std::string::npos);
    }
}

// A settings file set aside before keeps its name: the next damaged one goes
// to the first free .bad name, and the message names it. Both the file that
// cannot be read and the one with lines that are no settings were written
// over the one kept before.
TEST(AppMain, DamagedSettingsFileKeepsTheOneSetAsideBefore)
{
    struct Case {
        const HostileIni* Ini;
        const char* Said;  // the part of the message that names the file (UTF-8)
    };
    const Case Cases[] = {
        {&HostileInis[0], "не прочитан и отложен как pricetags.ini.bad1, программа"},
        {&HostileInis[3], "Он отложен как pricetags.ini.bad1, прочитанные"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Ini->Name);
        WindowsScope W;
        const fs::path Dir = W.Config.Dir().Path();
        const std::string Earlier("[Configuration]\r\nCustomer=\"Лавка\"\r\nдо\r\n"_c);
        WriteBytes(Dir / "pricetags.ini.bad", Earlier);
        C.Ini->Make(Dir / "pricetags.ini");
        const uintmax_t Size = fs::file_size(Dir / "pricetags.ini");
        {
            StartScope Start;
            EXPECT_TRUE(Start.Started);
            EXPECT_NO_THROW(Start.Finish());
        }
        const std::vector<std::string> Said = W.Said("ShowErrorWindow");
        ASSERT_EQ(Said.size(), 1u);
        EXPECT_NE(Said[0].find(C.Said), std::string::npos) << Said[0];
        EXPECT_TRUE(ReadBytes(Dir / "pricetags.ini.bad") == Earlier) << "the earlier file is kept";
        ASSERT_TRUE(fs::exists(Dir / "pricetags.ini.bad1"));
        EXPECT_EQ(fs::file_size(Dir / "pricetags.ini.bad1"), Size);
    }
}

// A file that can be neither read nor set aside (a folder is in the way of
// its .bad name) stays as it is: the program starts on its defaults and
// never writes them over it.
TEST(AppMain, SettingsFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    WindowsScope W;
    const fs::path Ini = W.Config.Dir().Path() / "pricetags.ini";
    const fs::path Bad = W.Config.Dir().Path() / "pricetags.ini.bad";
    fs::create_directories(Bad / "inside");
    HostileInis[0].Make(Ini);
    {
        StartScope Start;
        EXPECT_TRUE(Start.Started);
        EXPECT_EQ(U(gCfgObject->Customer), DefaultCustomer);
        EXPECT_NO_THROW(Start.Finish());
    }
    const std::vector<std::string> Said = W.Said("ShowErrorWindow");
    ASSERT_EQ(Said.size(), 1u);
    EXPECT_EQ(Said[0].rfind("Файл настроек \"pricetags.ini\" не прочитан и не может быть отложен: "
                            "программа работает с настройками по умолчанию и не запишет их "
                            "поверх него:",
                            0),
              0u)
        << Said[0];
    EXPECT_TRUE(fs::is_directory(Bad / "inside"));
    EXPECT_EQ(fs::file_size(Ini), uintmax_t(32 << 20) + 1);
    std::ifstream In(Ini, std::ios::binary);
    std::string Head(15, '\0');
    In.read(Head.data(), 15);
    EXPECT_EQ(Head, "[Configuration]");
}

// A log that cannot be written (here a folder of its name) leaves the
// program working: the operator is told once, from the message loop after
// the entry that failed, and not again at the entries after it; the
// settings are saved at the end as ever.
TEST(AppMain, ALogThatCannotBeWrittenIsSaidOnceAndTheWorkGoesOn)
{
    WindowsScope W;
    const TLogHook OldHook = gLogHook;
    const AnsiString OldLog = GetLogFileName();
    InstallDefaultLogHook();
    SetLogFileName(W.Config.Dir().File("pricetags.log"));
    fs::create_directory(W.Config.Dir().Path() / "pricetags.log");
    testing::internal::CaptureStderr();
    {
        StartScope Start;
        EXPECT_TRUE(Start.Started);
        Application->ProcessMessages();
        LogMessage("Накладная открыта"_a, 0);
        Application->ProcessMessages();
        EXPECT_NO_THROW(Start.Finish());
    }
    (void)testing::internal::GetCapturedStderr();
    SetLogFileName(OldLog);
    gLogHook = OldHook;

    const std::vector<std::string> Said = W.Said("ShowErrorWindow");
    ASSERT_EQ(Said.size(), 1u);
    EXPECT_EQ(Said[0].rfind("Журнал программы не записывается, программа продолжает работу без "
                            "него:",
                            0),
              0u)
        << Said[0];
    EXPECT_NE(Said[0].find("pricetags.log\": Отказано в доступе"), std::string::npos) << Said[0];
    EXPECT_TRUE(fs::exists(W.Config.Dir().Path() / "pricetags.ini"));
}

// A report the exception log could not keep is told to the operator once a
// run, from the message loop: the report is made on the thread that failed,
// where no window may open, and a second one adds nothing.
TEST(AppMain, AReportTheExceptionLogCannotKeepIsSaidOnce)
{
    WindowsScope W;
    {
        StartScope Start;
        EXPECT_TRUE(Start.Started);
        std::thread([] { TellExceptionLogFailure("pricetags.elf: Отказано в доступе"_a); }).join();
        TellExceptionLogFailure("pricetags.elf: Нет места на диске"_a);
        EXPECT_TRUE(W.Said("ShowErrorWindow").empty()) << "nothing from inside the report";
        Application->ProcessMessages();
        EXPECT_NO_THROW(Start.Finish());
    }
    EXPECT_EQ(W.Said("ShowErrorWindow"),
              std::vector<std::string>{"Журнал ошибок не записывается, отчеты о сбоях программы "
                                       "в него не попадают:\r\npricetags.elf: Отказано в "
                                       "доступе"});
}
