// Which exceptions the program shows as the operator's and which it leaves
// to the exception log's report: the table, the filter in front of the
// exception log's, and the real program under a real X server meeting a
// workbook that cannot be read.

#include "app/OperatorErrors.h"

#include "app/AppMain.h"
#include "app/ArticleList.h"
#include "app/InvoiceType.h"
#include "common/base/Funcs.h"
#include "common/base/HBuffFile.h"
#include "common/components/MsgWin.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sheets/ExcelApplication.h"
#include "platform/sheets/Workbook.h"
#include "tests/app/ProgramRunKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace app_test;

namespace {

struct OwnerCase {
    const char* ClassName;
    bool Operator;
};
const OwnerCase OwnerCases[] = {
    {"EAppException", true},           // the program's own message
    {"Exception", true},               // "Неверный формат файла", "Нет данных для печати"
    {"EFOpenError", true},             // a file that cannot be opened
    {"EFCreateError", true},           // ... or created
    {"EReadError", true},              // a damaged template or state file
    {"EWriteError", true},             // a full disk
    {"EInOutError", true},             // the log or ini cannot be written
    {"EOSError", true},                // "System Error.  Code: 112."
    {"EWqHugeFile", true},             // the big-file writer's disk errors
    {"EWorkbookError", true},          // "Файл повреждён: ..."
    {"EOleException", true},           // "Нет открытой книги"
    {"EConvertError", true},           // a value that does not convert
    {"EVariantTypeCastError", true},   // a cell that does not convert
    {"EInvalidGraphic", true},         // a damaged picture
    {"EPrinter", true},                // no printer
    {"EOverflow", true},               // a price past what money holds
    {"EAccessViolation", false},       // a fault
    {"EStackOverflow", false},
    {"EExternalException", false},     // abort
    {"EAssertionFailed", false},
    {"ERangeError", false},
    {"EListError", false},             // an index outside a list
    {"EStringListError", false},
    {"EInvalidCast", false},
    {"EInvalidOperation", false},
    {"EOutOfMemory", false},
    {"std::bad_alloc", false},
    {"EZeroDivide", false},
    {"EFrozenApplication", false},
    {"std::runtime_error", false},     // not named: a failure
    {"EAbort", false},                 // silent, never shown at all
    {"", false},
    {"eappexception", false},          // exact names only
};

}  // namespace

TEST(OperatorErrors, TableDecidesByTheExactClass)
{
    for (const OwnerCase& C : OwnerCases) {
        SCOPED_TRACE(C.ClassName);
        EXPECT_EQ(IsOperatorError(C.ClassName), C.Operator);
    }
}

namespace {

int gReportFilterCalls = 0;

// Stands for the exception log's filter: it takes what reaches it.
bool CountingReportFilter(TObject*)
{
    ++gReportFilterCalls;
    return true;
}

}  // namespace

// An operator's error that escapes a command passes the exception log's
// filter by and is logged and shown by the program's handler; a failure
// goes to the exception log's filter and is not shown by the program.
TEST(OperatorErrors, FilterLeavesTheOperatorsErrorsToTheProgram)
{
    struct Case {
        const char* Name;
        std::function<void()> Raise;
        bool Shown;
    };
    const Case Cases[] = {
        {"damaged workbook", [] { throw EWorkbookError("Файл повреждён: a.xls"_a); }, true},
        {"no workbook", [] { throw EOleException("Нет открытой книги"_a); }, true},
        {"report file", [] { throw Exception("Неверный формат файла"_a); }, true},
        {"cannot open", [] { throw EFOpenError("Не удается открыть файл"_a); }, true},
        {"range", [] { throw ERangeError("Range check error"); }, false},
        {"list index", [] { throw EListError("List index out of bounds (5)"); }, false},
        {"standard", [] { throw std::runtime_error("boom"); }, false},
    };
    const ApplicationExceptionFilter Old = SetApplicationExceptionFilter(CountingReportFilter);
    LeaveOperatorErrorsToTheProgram();
    // A second call must not put the filter in front of itself.
    LeaveOperatorErrorsToTheProgram();
    InstallAppExceptionHandler();
    std::vector<std::string> Said;
    const MsgAnswerHookScope Answers([&](const MsgRequest& R) {
        Said.push_back(R.Title.ToUtf8());
        return 1;
    });
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Said.clear();
        gReportFilterCalls = 0;
        try {
            C.Raise();
        } catch (...) {
            Application->HandleException(nullptr);
        }
        EXPECT_EQ(gReportFilterCalls, C.Shown ? 0 : 1);
        EXPECT_EQ(Said.size(), C.Shown ? 1u : 0u);
    }
    Application->OnException = TExceptionEvent();
    SetApplicationExceptionFilter(Old);
}

namespace {

// The real program under a real X server meets a workbook that cannot be
// read in the operator's commands (PRICETAGS_FAULT_TEST, app/main): each
// error comes in the program's message window and in its log, no report
// is made, and the invoice in hand stays.
struct OperatorRun {
    const char* Kind;
    int Messages;  // message windows answered
    std::vector<const char*> Logged;
};

}  // namespace

TEST(OperatorErrors, RealProgramShowsWorkbookErrorsAndReportsNothing)
{
    if (!std::filesystem::exists("/usr/bin/xvfb-run"))
        GTEST_SKIP() << "no xvfb-run";
    const std::string Broken = (TestData() / "Workbook" / "broken" / "truncated-stream.xls").string();
    const OperatorRun Runs[] = {
        // "Новая накладная" with the damaged workbook.
        {"new-invoice", 1, {"Файл повреждён: "}},
        // The set-up window could not open it; "Найти автоматом" and
        // "Экспорт в гл.форму" are pressed all the same.
        {"setup-no-book", 3, {"Файл повреждён: ", "Нет открытой книги", "Нет открытой книги"}},
    };
    for (const OperatorRun& C : Runs) {
        SCOPED_TRACE(C.Kind);
        const TempDir Dir;
        const pid_t Pid = StartProgram({"/usr/bin/xvfb-run", "-a", PRICETAGS_PROGRAM}, Dir.Path(),
                                       {std::string("PRICETAGS_FAULT_TEST=") + C.Kind,
                                        "PRICETAGS_FAULT_FILE=" + Broken,
                                        "PRICETAGS_REPORT_WINDOW_ANSWER=ok"});
        const ProgramEnd R = WaitProgram(Pid, Dir.Path());
        EXPECT_EQ(R.ExitCode, 0) << R.Err;
        EXPECT_EQ(CountOf(R.Err, "message window closed"), C.Messages) << R.Err;
        EXPECT_EQ(CountOf(R.Err, "no message window came"), 0) << R.Err;
        EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "pricetags.elf"));
        const std::string Log = ReadBytes(Dir.Path() / "pricetags.log");
        size_t At = 0;
        for (const char* Text : C.Logged) {
            At = Log.find(Cp1251(Text), At);
            ASSERT_NE(At, std::string::npos) << Text << "\n" << Log;
            ++At;
        }
        // The invoice the operator had, with the row just added, is the
        // one the next start loads.
        EXPECT_NE(ReadBytes(Dir.Path() / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
                  std::string::npos);
    }
}

namespace {

std::string* gLogged = nullptr;

/// Collects what is written to the program's log for a scope.
class LogCapture {
public:
    LogCapture() : FOld(gLogHook)
    {
        gLogged = &Text;
        gLogHook = [](const AnsiString& Line, Integer) { *gLogged += Line.ToUtf8() + "\n"; };
    }
    ~LogCapture()
    {
        gLogHook = FOld;
        gLogged = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Text;

private:
    TLogHook FOld;
};

struct CauseCase {
    const char* Name;
    std::function<std::unique_ptr<Exception>()> Make;
    const char* Cause;  // UTF-8
    const char* Shown;  // OperatorErrorText; nullptr: the message as it stands
};

template <class E>
std::function<std::unique_ptr<Exception>()> Raised(const char* Utf8)
{
    return [Utf8] { return std::make_unique<E>(AnsiString::FromUtf8(Utf8)); };
}

const CauseCase CauseCases[] = {
    // The runtime's reading errors say nothing to the operator.
    {"stream", Raised<EReadError>("Stream read error"), "файл повреждён", "Файл повреждён"},
    {"string prefix", Raised<EReadError>("ReadString: Ошибка чтения"), "файл повреждён",
     "Файл повреждён"},
    {"template", Raised<Exception>("Error loading report from file"), "файл повреждён", nullptr},
    {"write", Raised<EWriteError>("Stream write error"), "ошибка записи", "Ошибка записи"},
    // The file streams name the file in English.
    {"open", Raised<EFOpenError>("Cannot open file /shop/a.rep"), "не удается открыть файл",
     "Не удается открыть файл \"/shop/a.rep\""},
    {"create", Raised<EFCreateError>("Cannot create file /shop/b.rep"), "не удается создать файл",
     "Не удается создать файл \"/shop/b.rep\""},
    // A save that failed adds the system's reason under the stream's line;
    // a Russian folder in that line is no reason.
    {"create, with the reason",
     Raised<EFCreateError>("Cannot create file /магазин/b.rep.tmp4711\r\nОтказано в доступе"),
     "Отказано в доступе", "Не удается создать файл \"/магазин/b.rep\""},
    // The system's Russian text under the file routine's English line.
    {"full disk",
     Raised<EWqHugeFile>("TWqHugeFile.FreeBuffer(/shop/Articles.fl.tmp4711) failed. System Error.  "
                         "Code: 112.\r\nНа диске недостаточно места."),
     "На диске недостаточно места",
     "Ошибка работы с файлом \"/shop/Articles.fl\": На диске недостаточно места"},
    {"no permission",
     Raised<EWqHugeFile>("TWqHugeFile.Rewrite(/shop/a.rep.tmp) failed. System Error.  Code: 5.\r\n"
                         "Отказано в доступе."),
     "Отказано в доступе", "Ошибка работы с файлом \"/shop/a.rep\": Отказано в доступе"},
    // A Russian folder in the routine's line is no reason.
    {"russian folder",
     Raised<EWqHugeFile>("TWqHugeFile.Rewrite(/магазин/a.rep.tmp) failed. System Error.  Code: "
                         "5.\r\nОтказано в доступе."),
     "Отказано в доступе", "Ошибка работы с файлом \"/магазин/a.rep\": Отказано в доступе"},
    {"reason on the routine's line",
     Raised<EWqHugeFile>("TWqHugeFile.SetDate(/магазин/a.rep) failed. Отказано в доступе"),
     "Отказано в доступе", "Ошибка работы с файлом \"/магазин/a.rep\": Отказано в доступе"},
    {"digits ending a name",
     Raised<EWqHugeFile>("TWqHugeFile.Rewrite(/shop/Prices2026) failed. System Error.  Code: 5.\r\n"
                         "Отказано в доступе."),
     "Отказано в доступе", "Ошибка работы с файлом \"/shop/Prices2026\": Отказано в доступе"},
    {"unknown system error",
     Raised<EWqHugeFile>("TWqHugeFile.Reset(/shop/x) failed. A call to an OS function failed"),
     "ошибка системы", "Ошибка работы с файлом \"/shop/x\": ошибка системы"},
    {"rename", Raised<EOSError>("System Error.  Code: 28.\r\nНа устройстве не осталось места"),
     "На устройстве не осталось места", "На устройстве не осталось места"},
    // The program's own Russian texts stand.
    {"own text", Raised<EAppException>("Ошибка загрузки: Неверный заголовок"),
     "Ошибка загрузки: Неверный заголовок", nullptr},
};

}  // namespace

// A file error in the operator's words, one phrase; the whole text of the
// exception goes to the log.
TEST(OperatorErrors, FileErrorCauseSpeaksRussianAndLogsTheDetails)
{
    for (const CauseCase& C : CauseCases) {
        SCOPED_TRACE(C.Name);
        const std::unique_ptr<Exception> E = C.Make();
        {
            const LogCapture Log;
            EXPECT_EQ(FileErrorCause(*E).ToUtf8(), C.Cause);
            EXPECT_NE(Log.Text.find(std::string(E->ClassName()) + ": " + E->Message.ToUtf8()),
                      std::string::npos)
                << Log.Text;
        }
        const LogCapture Quiet;
        EXPECT_EQ(OperatorErrorText(*E).ToUtf8(), C.Shown ? C.Shown : E->Message.ToUtf8());
    }
}

// A file that could not be written, as one short line under a heading:
// the file's own name and the reason. Nothing goes to the log (the caller
// has the whole text).
TEST(OperatorErrors, FileErrorLineNamesTheFileAndTheReason)
{
    const struct {
        const char* Name;
        std::function<std::unique_ptr<Exception>()> Make;
        const char* Line;  // UTF-8
    } Cases[] = {
        {"temporary file",
         Raised<EFCreateError>("Cannot create file /магазин/pricetags.elf.tmp4711\r\n"
                               "Отказано в доступе"),
         "pricetags.elf: Отказано в доступе"},
        {"replaced file",
         Raised<EFCreateError>("Cannot create file /shop/pricetags.elf\r\nОтказано в доступе"),
         "pricetags.elf: Отказано в доступе"},
        {"no reason", Raised<EFCreateError>("Cannot create file /shop/pricetags.elf"),
         "pricetags.elf: не удается создать файл"},
        {"write names no file",
         Raised<EWriteError>("Stream write error\r\nНедостаточно места на диске"),
         "Недостаточно места на диске"},
        {"file routine",
         Raised<EWqHugeFile>("TWqHugeFile.Rewrite(/shop/a.rep.tmp) failed. System Error.  Code: "
                             "5.\r\nОтказано в доступе."),
         "a.rep: Отказано в доступе"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const LogCapture Log;
        EXPECT_EQ(FileErrorLine(*C.Make()).ToUtf8(), C.Line);
        EXPECT_EQ(Log.Text, "");
    }
}

// A data file that cannot be replaced (a folder stands in its place) is
// named to the operator as a failed write names it, whichever file it is.
TEST(OperatorErrors, FileThatCannotBeReplacedIsNamed)
{
    const struct {
        const char* File;
        std::function<void(const AnsiString& Name)> Save;
    } Savers[] = {
        {"Articles.fl", [](const AnsiString& Name) { TshArticleList().SaveToFile(Name); }},
        {"LastInvoice.inv", [](const AnsiString& Name) { TshInvoice(1).SaveToFile(Name); }},
    };
    for (const auto& C : Savers) {
        SCOPED_TRACE(C.File);
        const TempDir Dir;
        const AnsiString Name = Dir.File(C.File);
        std::filesystem::create_directory(Dir.Path() / C.File);
        AnsiString Shown;
        try {
            C.Save(Name);
            ADD_FAILURE() << "nothing raised";
        } catch (const Exception& E) {
            const LogCapture Quiet;
            Shown = OperatorErrorText(E);
        }
        EXPECT_EQ(Shown.ToUtf8(),
                  "Ошибка работы с файлом \"" + Name.ToUtf8() + "\": Отказано в доступе");
        EXPECT_FALSE(std::filesystem::exists(SaveTempFile(Dir.Path() / C.File)));
    }
}
