// The last copy of the invoice state and its save at an abnormal end: the
// save goes into the folder the program started in, fixed when the copies
// started, whatever the routines that build names give by then (exit()
// frees what they keep).

#include "app/StateSnapshot.h"

#include "app/InvoiceType.h"
#include "app/MainInvoice.h"
#include "common/base/Funcs.h"
#include "tests/app/AppWindowsTestKit.h"
#include "tests/app/ProgramRunKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace app_test;

TEST(StateSnapshot, LastSaveGoesWhereTheProgramStarted)
{
    WindowsScope W;
    auto Main = std::make_unique<TFormMain>(Application);
    Main->SetupFromConfig();
    Main->Show();
    Application->ProcessMessages();
    TshInvoiceTovar& Row = *Main->Invoice->Add();
    Row.Name = "Чайник электрический"_a;
    Row.Kolvo = Curr("3");
    const std::filesystem::path Start = W.Config.Dir().Path();

    // Before the copies start there is nothing to write.
    EXPECT_FALSE(SaveInvoiceSnapshot());
    EXPECT_FALSE(std::filesystem::exists(Start / "LastInvoice.inv"));

    StartStateSnapshots();
    TakeStateSnapshot();
    {
        // The names the program builds now point elsewhere.
        const TempDir Elsewhere;
        SetAppLocation(Elsewhere.File(""), "pricetags");
        EXPECT_TRUE(SaveInvoiceSnapshot());
        SetAppLocation(W.Config.Dir().File(""), "pricetags");
        EXPECT_TRUE(std::filesystem::is_empty(Elsewhere.Path()));
    }
    StopStateSnapshots();
    EXPECT_NE(ReadBytes(Start / "LastInvoice.inv").find(Cp1251("Чайник электрический")),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(SaveTempFile(Start / "LastInvoice.inv")));
    Main.reset();
}
