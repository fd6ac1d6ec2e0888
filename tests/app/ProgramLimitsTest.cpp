// The real program under the limits a session may put on it (ulimit): the
// saves at its end fail and must leave what the operator saved before.

#include "tests/app/ProgramRunKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace app_test;

namespace {

namespace fs = std::filesystem;

/// Runs the program in Dir until its session ends (PRICETAGS_FAULT_TEST
/// adds a row to the invoice, then sends SIGTERM).
ProgramEnd RunToSessionEnd(const fs::path& Dir, rlim_t FileSizeLimit = RLIM_INFINITY)
{
    const pid_t Pid = StartProgram({PRICETAGS_PROGRAM}, Dir,
                                   {"QT_QPA_PLATFORM=offscreen", "PRICETAGS_FAULT_TEST=SIGTERM",
                                    "PRICETAGS_REPORT_WINDOW_ANSWER=ok"},
                                   FileSizeLimit);
    return WaitProgram(Pid, Dir);
}

}  // namespace

// A file size limit smaller than the invoice state and the settings: the
// program is not ended by the system's signal in the middle of its saves,
// the files of the last run stay whole and no unfinished file is left;
// the next run without the limit saves again.
TEST(ProgramLimits, FileSizeLimitKeepsTheSavedFiles)
{
    const TempDir Dir;
    const std::string Row = Cp1251("Чайник электрический");
    const ProgramEnd First = RunToSessionEnd(Dir.Path());
    ASSERT_EQ(First.ExitCode, 0) << First.Err;
    const std::string Invoice = ReadBytes(Dir.Path() / "LastInvoice.inv");
    const std::string Settings = ReadBytes(Dir.Path() / "pricetags.ini");
    ASSERT_EQ(CountOf(Invoice, Row), 1);
    ASSERT_GT(Settings.size(), Invoice.size());

    // The second row makes the state larger than the limit.
    const ProgramEnd Limited = RunToSessionEnd(Dir.Path(), rlim_t(Invoice.size()));
    EXPECT_EQ(Limited.Signal, 0) << Limited.Err;
    EXPECT_EQ(Limited.ExitCode, 0) << Limited.Err;
    EXPECT_EQ(ReadBytes(Dir.Path() / "LastInvoice.inv"), Invoice);
    EXPECT_EQ(ReadBytes(Dir.Path() / "pricetags.ini"), Settings);
    EXPECT_EQ(StrayFiles(Dir.Path()), std::set<std::string>());

    const ProgramEnd Free = RunToSessionEnd(Dir.Path());
    EXPECT_EQ(Free.ExitCode, 0) << Free.Err;
    EXPECT_EQ(CountOf(ReadBytes(Dir.Path() / "LastInvoice.inv"), Row), 2);
}

// Standard error is a pipe whose reader went away (the program was started
// as "pricetags 2>&1 | tee ..." and the terminal was closed): what the
// program writes there while its session ends fails quietly, and the
// invoice and the settings are saved as at any session end.
TEST(ProgramLimits, ClosedStandardErrorKeepsTheSessionEnd)
{
    const TempDir Dir;
    const pid_t Pid = StartProgram({PRICETAGS_PROGRAM}, Dir.Path(),
                                   {"QT_QPA_PLATFORM=offscreen", "PRICETAGS_FAULT_TEST=SIGTERM",
                                    "PRICETAGS_REPORT_WINDOW_ANSWER=ok"},
                                   RLIM_INFINITY, true);
    const ProgramEnd R = WaitProgram(Pid, Dir.Path());
    EXPECT_EQ(R.Signal, 0);
    EXPECT_EQ(R.ExitCode, 0);
    EXPECT_EQ(CountOf(ReadBytes(Dir.Path() / "LastInvoice.inv"), Cp1251("Чайник электрический")), 1);
    EXPECT_NE(ReadBytes(Dir.Path() / "pricetags.ini").find("[FormMainPosition]"), std::string::npos);
    EXPECT_EQ(StrayFiles(Dir.Path()), std::set<std::string>());
}
