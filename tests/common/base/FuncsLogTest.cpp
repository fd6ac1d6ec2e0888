#include "common/base/Funcs.h"

#include "common/base/IniFiles.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"

#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TDateTime FixedNow()
{
    return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
}

/// The date and time every entry starts with under FixedNow.
AnsiString Stamp()
{
    return DateTimeToStr(FixedNow()) + ": ";
}

/// The program's folder and name pointed at a temporary folder, the default
/// log hook, a fixed clock and Russian settings; all restored afterwards.
class FuncsLog : public testing::Test {
protected:
    void SetUp() override
    {
        FOldStart = GetStartDir();
        FOldExe = GetExeName();
        FOldHook = gLogHook;
        FOldNow = SetNowSource(FixedNow);
        SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string()), "pricetags");
        InstallDefaultLogHook();
    }
    void TearDown() override
    {
        SetAppLocation(FOldStart, FOldExe);
        gLogHook = FOldHook;
        SetNowSource(FOldNow);
    }

    std::string LogBytes() const { return ReadBytes(FTmp.Path() / "pricetags.log"); }

    const RussianSettingsScope FRu;
    TempDir FTmp;

private:
    AnsiString FOldStart;
    AnsiString FOldExe;
    TLogHook FOldHook = nullptr;
    NowSource FOldNow = nullptr;
};

} // namespace

TEST_F(FuncsLog, FilesAreNamedAfterTheProgramInTheStartFolder)
{
    const AnsiString Dir = AnsiString::FromUtf8(FTmp.Path().string()) + "/";
    EXPECT_EQ(GetStartDir(), Dir);
    EXPECT_EQ(GetAppIniName(), Dir + "pricetags.ini");
    EXPECT_EQ(GetLogFileName(), Dir + "pricetags.log");
}

struct KindCase {
    int Kind;
    const char* Entry;
    const char* Why;
};
const KindCase KindCases[] = {
    {0, "x", "plain"},
    {1, "x", "plain"},
    {2, "Лог.ошибка:\"x\"", "prefix and quotes"},
    {3, "Ошибка:\"x\"", "an error that stops an operation"},
    {4, "Предупр.:\"x\"", "a warning"},
    {5, "ErrMess:\"x\"", "an error shown to the user"},
    {6, "Внимание:\"x\"", "attention"},
    {7, "Запрос:\"x\"", "a question"},
    {8, "Ответ:\"x\"", "its answer"},
    {9, "", "kinds from 9 on log no text"},
    {12, "", "kinds from 9 on log no text"},
};

TEST_F(FuncsLog, EachKindHasItsPrefix)
{
    for (const KindCase& C : KindCases) {
        SCOPED_TRACE(C.Why);
        DeleteFile(GetLogFileName());
        LogMessage("x", C.Kind);
        EXPECT_EQ(LogBytes(), (Stamp() + AnsiString::FromUtf8(C.Entry) + "\r\n").Std());
    }
}

TEST_F(FuncsLog, BlankLinesAreDroppedAndContinuationsIndented)
{
    LogMessage("first\r\n  \r\nthird", 0);
    EXPECT_EQ(LogBytes(), (Stamp() + "first\r\n\tthird\r\n").Std());
}

TEST_F(FuncsLog, EscapedLineBreaksBecomeLines)
{
    LogMessage("one\\n\\ntwo", 0);
    EXPECT_EQ(LogBytes(), (Stamp() + "one\r\n\ttwo\r\n").Std());
}

TEST_F(FuncsLog, TrailingLineEndsAndBlanksAreCut)
{
    LogMessage("text  \r\n", 0);
    EXPECT_EQ(LogBytes(), (Stamp() + "text\r\n").Std());
}

TEST_F(FuncsLog, EntriesAreAppended)
{
    WriteBytes(FTmp.Path() / "pricetags.log", "earlier\r\n");
    LogMessage("a", 0);
    LogMessage("b", 4);
    EXPECT_EQ(LogBytes(),
              ("earlier\r\n" + Stamp() + "a\r\n" + Stamp() + "Предупр.:\"b\"\r\n"_a).Std());
}

// An entry cut short by a full disk, or foreign bytes at the log's end,
// leave a last line without a line break: the next entry starts a line of
// its own, and the bytes before it stay as they are.
TEST_F(FuncsLog, AnEntryStartsALineEvenAfterALastLineCutShort)
{
    struct Row {
        const char* Name;
        std::string Before;
        std::string Kept;
    };
    const Row Rows[] = {
        {"whole", "earlier\r\n", "earlier\r\n"},
        {"line feed only", "earlier\n", "earlier\n"},
        {"empty", "", ""},
        {"cut short", "14.03.2024 10:0", "14.03.2024 10:0\r\n"},
        {"foreign bytes", std::string("\0\xFF\r", 3), std::string("\0\xFF\r\r\n", 5)},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Name);
        WriteBytes(FTmp.Path() / "pricetags.log", R.Before);
        LogMessage("a", 0);
        LogMessage("b", 0);
        EXPECT_EQ(LogBytes(), R.Kept + (Stamp() + "a\r\n" + Stamp() + "b\r\n").Std());
    }
}

// A log the program may write but not read (a shop's choice of rights)
// still takes its entries: the look at its last byte is only a nicety.
TEST_F(FuncsLog, ALogThatMayNotBeReadStillTakesItsEntries)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser may read any file";
    const std::filesystem::path Log = FTmp.Path() / "pricetags.log";
    WriteBytes(Log, "earlier\r\n");
    std::filesystem::permissions(Log, std::filesystem::perms::owner_write);
    testing::internal::CaptureStderr();
    LogMessage("a", 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::filesystem::permissions(Log, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::owner_write);
    EXPECT_EQ(LogBytes(), "earlier\r\n" + (Stamp() + "a\r\n").Std());
}

TEST_F(FuncsLog, AnotherLogFileName)
{
    const AnsiString Other = FTmp.File("other.log");
    SetLogFileName(Other);
    LogMessage("x", 0);
    EXPECT_TRUE(FileExists(Other));
    SetLogFileName("");
    EXPECT_EQ(GetLogFileName(), FTmp.File("pricetags.log"));
}

TEST_F(FuncsLog, AFailingLogNeverFailsItsCaller)
{
    SetLogFileName(FTmp.File("no/such/folder/x.log"));
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(LogMessage("x", 3));
    const std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_NE(Err.find("x.log"), std::string::npos) << Err;
    EXPECT_EQ(gLogHook, &WriteLogFile);  // the hook is back after the failure
}

namespace {

std::vector<std::pair<AnsiString, int>> Received;

void RecordingHook(const AnsiString& Text, Integer Kind)
{
    Received.emplace_back(Text, Kind);
}

void ThrowingHook(const AnsiString&, Integer)
{
    throw EInOutError("disk gone");
}

} // namespace

TEST_F(FuncsLog, TheHookGetsTheKindTextAndNumber)
{
    Received.clear();
    gLogHook = RecordingHook;
    LogMessage("a\\nb", 7);
    ASSERT_EQ(Received.size(), 1u);
    EXPECT_EQ(Received[0].first, "Запрос:\"a\r\nb\""_a);
    EXPECT_EQ(Received[0].second, 7);

    gLogHook = nullptr;  // no hook: nothing happens
    LogMessage("c", 0);
    EXPECT_EQ(Received.size(), 1u);
}

TEST_F(FuncsLog, AHookThatRaisesIsContained)
{
    gLogHook = ThrowingHook;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(CallLogHook("x", 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("disk gone"), std::string::npos);
    EXPECT_EQ(gLogHook, &ThrowingHook);
}

TEST_F(FuncsLog, RaiseAppErrorLogsThenRaises)
{
    ExpectRaises<EAppException>([] { RaiseAppError("Файл\\nне найден"_a); },
                                "Файл\r\nне найден"_a);
    EXPECT_EQ(LogBytes(), (Stamp() + "Ошибка:\"Файл\r\n\tне найден\"\r\n"_a).Std());
}

TEST_F(FuncsLog, TheProgramIniIsSharedAndWrittenWhenFreed)
{
    TIniFile* Ini = GetAppIniFile();
    ASSERT_NE(Ini, nullptr);
    EXPECT_EQ(GetAppIniFile(), Ini);
    EXPECT_EQ(Ini->FileName(), GetAppIniName());
    Ini->WriteString("Configuration", "Customer", "Магазин"_a);

    // Another object on the file sees the value before anything is written.
    {
        TIniFile Other(GetAppIniName());
        EXPECT_EQ(Other.ReadString("Configuration", "Customer", ""), "Магазин"_a);
        Other.SetAutoSave(false);
    }
    EXPECT_FALSE(FileExists(GetAppIniName()));

    // Moving the program's folder frees the object, which writes the file.
    const AnsiString Name = GetAppIniName();
    SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string()), "other");
    EXPECT_EQ(ReadBytes(FTmp.Path() / "pricetags.ini"),
              "[Configuration]\r\nCustomer=Магазин\r\n\r\n"_a.Std());
    EXPECT_NE(GetAppIniName(), Name);
}

TEST_F(FuncsLog, TheMarkerFileTurnsOnDeveloperMode)
{
    EXPECT_FALSE(gDeveloperMode);
    WriteBytes(FTmp.Path() / "pricetags.111", "");
    SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string()), "pricetags");
    EXPECT_TRUE(gDeveloperMode);
    DeleteFile(FTmp.File("pricetags.111"));
    SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string()), "pricetags");
    EXPECT_FALSE(gDeveloperMode);
}

// A shop folder copied from a Windows installation spells the program's
// files as Windows left them: its log goes on in that file (no second log
// beside it), and its marker turns developer mode on; a folder of the
// marker's name does not.
TEST_F(FuncsLog, TheLogAndTheMarkerAreFoundWhateverTheCaseOfTheirNames)
{
    WriteBytes(FTmp.Path() / "PRICETAGS.LOG", "earlier\r\n");
    WriteBytes(FTmp.Path() / "Pricetags.111", "");
    SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string()), "pricetags");
    EXPECT_TRUE(gDeveloperMode);
    LogMessage("a", 0);
    EXPECT_EQ(ReadBytes(FTmp.Path() / "PRICETAGS.LOG"), "earlier\r\n" + (Stamp() + "a\r\n").Std());
    EXPECT_FALSE(std::filesystem::exists(FTmp.Path() / "pricetags.log"));

    std::filesystem::remove(FTmp.Path() / "Pricetags.111");
    std::filesystem::create_directory(FTmp.Path() / "PRICETAGS.111");
    SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string()), "pricetags");
    EXPECT_FALSE(gDeveloperMode);
}

// Two copies of the program started in one folder write one log. An entry
// goes to the file's end as it is when written: one copy's entries never
// land over the other's.
TEST_F(FuncsLog, TwoProcessesWritingTheLogLoseNoEntry)
{
    constexpr int Entries = 3000;
    const auto WriteEntries = [](const char* Who) {
        for (int I = 0; I < Entries; ++I)
            LogMessage(AnsiString(Who) + IntToStr(I), 1);
    };
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        WriteEntries("child ");
        ::_exit(0);
    }
    WriteEntries("parent ");
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    const std::string Log = LogBytes();
    int Lines = 0;
    for (size_t At = 0; (At = Log.find("\r\n", At)) != std::string::npos; At += 2)
        ++Lines;
    EXPECT_EQ(Lines, 2 * Entries);
    for (const char* Who : {"parent ", "child "}) {
        SCOPED_TRACE(Who);
        const std::string Last = Stamp().ToUtf8() + Who + std::to_string(Entries - 1) + "\r\n";
        EXPECT_NE(Log.find(Last), std::string::npos);
    }
}

namespace {

std::vector<AnsiString> Notices;

void RecordingNotice(const AnsiString& Text)
{
    Notices.push_back(Text);
}

struct UnwritableLog {
    const char* Name;
    void (*Make)(const std::filesystem::path& Log);
    int FolderErrno;    // a fault of the log's folder (0: none)
    const char* Failed; // the failed step (UTF-8)
    const char* Cause;  // the system's words (UTF-8)
};

void NoChange(const std::filesystem::path&) {}

const UnwritableLog UnwritableLogs[] = {
    {"a folder in its place",
     [](const std::filesystem::path& Log) { std::filesystem::create_directory(Log); }, 0,
     "Не удается открыть файл", "Отказано в доступе"},
    {"a file that may not be written",
     [](const std::filesystem::path& Log) {
         WriteBytes(Log, "earlier\r\n");
         std::filesystem::permissions(Log, std::filesystem::perms::owner_read);
     },
     0, "Не удается открыть файл", "Отказано в доступе"},
    {"a link to a folder that is gone",
     [](const std::filesystem::path& Log) {
         std::filesystem::create_symlink(Log.parent_path() / "gone" / "x.log", Log);
     },
     0, "Не удается открыть файл", "Не удается найти указанный файл"},
    {"a folder that may not be written", NoChange, EACCES, "Не удается открыть файл",
     "Отказано в доступе"},
    {"a full disk", NoChange, ENOSPC, "Ошибка записи в файл",
     "Недостаточно места на диске"},
};

} // namespace

// The program works on without its log; the operator is told once a run,
// in the system's words, and not again at every entry that fails after.
TEST_F(FuncsLog, ALogThatCannotBeWrittenIsToldOnce)
{
    for (const UnwritableLog& C : UnwritableLogs) {
        SCOPED_TRACE(C.Name);
        TempDir Dir;
        const std::filesystem::path Log = Dir.Path() / "pricetags.log";
        C.Make(Log);
        SetLogFileName(AnsiString::FromUtf8(Log.string()));
        Notices.clear();
        SetLogFailureNotice(RecordingNotice);
        testing::internal::CaptureStderr();
        {
            const FolderFaultScope Fault(C.FolderErrno ? Dir.File("") : AnsiString(),
                                         C.FolderErrno);
            for (int Kind : {1, 3, 5})
                EXPECT_NO_THROW(LogMessage("x", Kind));
        }
        (void)testing::internal::GetCapturedStderr();
        SetLogFailureNotice(nullptr);
        SetLogFileName("");

        ASSERT_EQ(Notices.size(), 1u);
        const std::string Said = Notices[0].ToUtf8();
        EXPECT_EQ(Said.rfind("Журнал программы не записывается, программа продолжает работу "
                             "без него:\\n" + std::string(C.Failed) + " \"" + Log.string()
                                 + "\": " + C.Cause,
                             0),
                  0u)
            << Said;
        EXPECT_EQ(gLogHook, &WriteLogFile);
    }
}

// A log that fails again after it was set anew is told again; a log that
// is written tells nothing.
TEST_F(FuncsLog, TheNoticeIsToldAgainOnlyAfterItWasSetAnew)
{
    Notices.clear();
    SetLogFailureNotice(RecordingNotice);
    LogMessage("x", 0);
    EXPECT_TRUE(Notices.empty());

    SetLogFileName(FTmp.File("no/such/folder/x.log"));
    testing::internal::CaptureStderr();
    LogMessage("x", 0);
    LogMessage("y", 0);
    SetLogFailureNotice(RecordingNotice);
    LogMessage("z", 0);
    (void)testing::internal::GetCapturedStderr();
    SetLogFailureNotice(nullptr);
    EXPECT_EQ(Notices.size(), 2u);
}
