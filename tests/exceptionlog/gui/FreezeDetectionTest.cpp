// Hang detection asked for by the program's options begins once the program
// is up, its first window painted, not at activation: a start runs on the
// program's own thread alone.

#include "exceptionlog/DataBlock.h"
#include "exceptionlog/ExceptionLog.h"
#include "exceptionlog/FreezeDetection.h"
#include "exceptionlog/ModuleOptions.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timers.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

// Checked in a fresh run of this program, which has painted no window yet.
TEST(FreezeDetection, StartsOnceTheFirstWindowIsPainted)
{
    const std::string Style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The verdict is taken inside, so that the folder is gone
            // before the run ends: _exit runs no destructor.
            const int Verdict = [] {
                const TempDir Dir;
                TRazuroModuleOptions O;
                O.SetFreezeActive(true);  // and Activate
                WriteBytes(Dir.Path() / "program",
                           ReadBytes("/bin/true") + BuildTrailerBlock(O, 502, 45000.5, ""));
                if (!ActivateExceptionLog(AnsiString::FromUtf8((Dir.Path() / "program").string())))
                    return 16;
                const bool AtActivation = FreezeDetectionRunning();
                TTimer Wake(nullptr);
                Wake.SetInterval(10);
                for (int I = 0; I < 5; ++I)
                    Application->HandleMessage();
                const bool WithoutWindow = FreezeDetectionRunning();
                auto* Form = new TForm(Application);
                Form->Show();
                for (int I = 0; I < 200 && !FreezeDetectionRunning(); ++I)
                    Application->HandleMessage();
                const bool Painted = FreezeDetectionRunning();
                DeactivateExceptionLog();
                delete Form;
                return (AtActivation ? 1 : 0) | (WithoutWindow ? 2 : 0) | (Painted ? 0 : 4)
                       | (FreezeDetectionRunning() ? 8 : 0);
            }();
            _exit(Verdict);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, Style);
}
