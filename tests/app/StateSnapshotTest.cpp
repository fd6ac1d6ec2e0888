// The last copy of the invoice state and its save at an abnormal end: the
// save goes into the folder the program started in, fixed when the copies
// started, whatever the routines that build names give by then (exit()
// frees what they keep). Every change the operator makes to the invoice is
// copied at the next idle turn, and a turn with nothing changed copies
// nothing.

#include "app/StateSnapshot.h"

#include "app/ArticleList.h"
#include "app/Articles.h"
#include "app/InvoiceType.h"
#include "app/MainInvoice.h"
#include "app/NewIncoming.h"
#include "app/NewOutgoing.h"
#include "common/base/Funcs.h"
#include "common/components/YLDCompn.h"
#include "common/components/YLDGrids.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/InputSimulation.h"
#include "tests/app/AppWindowsTestKit.h"
#include "tests/app/MainWindowTestKit.h"
#include "tests/app/ProgramRunKit.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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

// Two copies of the program started in one folder keep one state file.
// The save at a failure or at the end of the session leaves the state the
// other copy saved meanwhile when the copied invoice is still the one
// restored at the start; a changed one is written as before.
TEST(StateSnapshot, AnUnchangedInvoiceLeavesTheStateAnotherCopySaved)
{
    for (const bool Changed : {false, true}) {
        SCOPED_TRACE(Changed ? "changed" : "unchanged");
        WindowsScope W;
        const std::filesystem::path State = W.Config.Dir().Path() / "LastInvoice.inv";
        {
            TshInvoice Old(1);
            Old.Add()->Name = "прежняя"_a;
            Old.SaveToFile(W.Config.Dir().File("LastInvoice.inv"));
        }
        auto Main = std::make_unique<TFormMain>(Application);
        Main->SetupFromConfig();
        Main->Show();
        Application->ProcessMessages();
        if (Changed)
            Main->Invoice->Add()->Name = "новая"_a;
        StartStateSnapshots();
        TakeStateSnapshot();
        {
            TshInvoice Other(1);
            Other.Add()->Name = "другой копии"_a;
            Other.SaveToFile(W.Config.Dir().File("LastInvoice.inv"));
        }
        const std::string Others = ReadBytes(State);
        EXPECT_EQ(SaveInvoiceSnapshot(), Changed);
        StopStateSnapshots();
        EXPECT_EQ(ReadBytes(State) == Others, !Changed);
        Main.reset();
    }
}

namespace {

/// One turn of the message loop with no events left, past the least time
/// between two copies (the wait is no measure of anything: a turn sooner
/// would only put the copy off).
void IdleTurn()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    bool Done = true;
    Application->OnIdle(Application, Done);
}

std::string StateBytes(TFormMain& Main)
{
    std::string Bytes;
    EXPECT_TRUE(Main.InvoiceStateBytes(Bytes));
    return Bytes;
}

/// The state a failure would write now: the last copy, saved as at the end.
std::string SavedAfterFailure(const std::filesystem::path& Start)
{
    EXPECT_TRUE(SaveInvoiceSnapshot());
    return ReadBytes(Start / "LastInvoice.inv");
}

/// Opens the grid's editor on the cell of Tag in the first row, with what
/// it held selected.
void OpenEditor(TFormMain& Main, int Tag)
{
    Main.EditCell = TPoint{ColumnOfTag(Main, Tag), 1};
    Main.SetEditMode(true);
    Tyl_DataInplaceEdit* Editor = Main.grid->DataEditor();
    ASSERT_TRUE(Editor && Editor->Visible());
    Editor->SelectAll();
}

/// Types Text into the cell of Tag in the first row and ends the edit
/// with Enter.
void TypeInto(TFormMain& Main, int Tag, const char* Text)
{
    OpenEditor(Main, Tag);
    SimulateText(AnsiString::FromUtf8(Text));
    SimulateKey(VK_RETURN);
    Application->ProcessMessages();
}

}  // namespace

// Each change the operator makes to the invoice reaches the copy a failure
// writes at the next idle turn: the state saved then is the invoice's own.
// Turns with nothing changed take no copy; marks, which the state does not
// hold, change nothing in it.
TEST(StateSnapshot, EveryChangeOfTheInvoiceIsCopied)
{
    WindowsScope W;
    {
        TshArticleList Base;
        TshArticle& A = *Base.Add();
        A.Model = "Пылесос ABC"_a;
        A.MatchKey = MakeModelKey(A.Model);
        A.Description = "Моющий"_a;
        A.Warranty = 36;
        Base.SaveToFile(gTxtPath + "Articles.fl");
    }
    DialogHookScope Files([](TCommonDialog& D) {
        static_cast<TOpenDialog&>(D).SetFileName(ExampleBook());
        return true;
    });
    auto Main = std::make_unique<TFormMain>(Application);
    Main->SetupFromConfig();
    Main->Show();
    Application->ProcessMessages();
    const std::filesystem::path Start = W.Config.Dir().Path();
    StartStateSnapshots();
    IdleTurn();
    // Yes to every question (a reload, a restore, the article taken).
    W.Answer = [](const MsgRequest& R) { return R.Buttons.empty() ? R.DefaultButton : 1; };
    const std::filesystem::path Written = Start / "written.inv";

    struct Case {
        const char* What;
        std::function<void(TFormMain&)> Act;
        bool Changes;  // the state's bytes change
    };
    const Case Cases[] = {
        {"invoice opened", [](TFormMain& M) { OpenInvoiceNumber17(M); }, true},
        {"name typed", [](TFormMain& M) { TypeInto(M, 4, "Самовар"); }, true},
        {"type typed", [](TFormMain& M) { TypeInto(M, 3, "Посуда"); }, true},
        {"country typed", [](TFormMain& M) { TypeInto(M, 6, "Тула"); }, true},
        {"firm typed", [](TFormMain& M) { TypeInto(M, 7, "Штамп"); }, true},
        {"markup typed", [](TFormMain& M) { TypeInto(M, 11, "40"); }, true},
        {"retail price typed", [](TFormMain& M) { TypeInto(M, 12, "150"); }, true},
        {"warranty typed", [](TFormMain& M) { TypeInto(M, 8, "24"); }, true},
        {"unit typed", [](TFormMain& M) { TypeInto(M, 14, "кг"); }, true},
        // Every keystroke is stored in the row; Escape takes it back.
        {"keystrokes in the editor",
         [](TFormMain& M) {
             OpenEditor(M, 5);
             SimulateText("Медный");
             Application->ProcessMessages();
         },
         true},
        {"Escape",
         [](TFormMain& M) {
             SimulateKey(VK_ESCAPE);
             Application->ProcessMessages();
             M.SetEditMode(false);
         },
         true},
        {"price keystrokes in the editor",
         [](TFormMain& M) {
             OpenEditor(M, 13);
             SimulateText("140");
             Application->ProcessMessages();
         },
         true},
        {"Escape on the price",
         [](TFormMain& M) {
             SimulateKey(VK_ESCAPE);
             Application->ProcessMessages();
             M.SetEditMode(false);
         },
         true},
        {"all rows repriced",
         [](TFormMain& M) {
             M.edMarkup->SetValue(30);
             M.edDiscount->SetValue(10);
             M.cbCalcAll->SetChecked(true);
             M.acReCalc->Execute();
         },
         true},
        {"rows marked", [](TFormMain& M) { M.acSelectAll->Execute(); }, false},
        {"marked rows repriced",
         [](TFormMain& M) {
             M.edMarkup->SetValue(50);
             M.acReCalc->Execute();
         },
         true},
        {"descriptions matched", [](TFormMain& M) { M.MatchArticles(); }, true},
        {"article picked",
         [](TFormMain& M) {
             M.grid->SetRow(3);
             AnswerScope<TFormArticles> Pick([](TFormArticles& F) {
                 const TRect R = F.grid->CellRect(2, 1);
                 SimulateDoubleClick(F.grid, R.Left + 5, R.Top + 5);
                 Application->ProcessMessages();
             });
             M.acArticlesShow->Execute();
         },
         true},
        {"header of the invoice",
         [](TFormMain& M) {
             AnswerScope<TFormIncoming> A([](TFormIncoming& F) {
                 F.edInvNum->SetText("18");
                 F.DoOk();
             });
             M.acIncoming->Execute();
         },
         true},
        {"header of the statement",
         [](TFormMain& M) {
             AnswerScope<TFormOutgoing> A([](TFormOutgoing& F) {
                 F.edInvName->SetText("Перемещение в зал");
                 F.DoOk();
             });
             TFormOutgoing::Execute(AnsiString(), M.Invoice.get());
         },
         true},
        {"state written",
         [&](TFormMain& M) {
             M.acSaveLastInvoice->Execute();
             std::filesystem::copy_file(Start / "LastInvoice.inv", Written);
         },
         false},
        {"invoice reloaded", [](TFormMain& M) { M.acReload->Execute(); }, true},
        {"written state restored",
         [&](TFormMain& M) {
             std::filesystem::copy_file(Written, Start / "LastInvoice.inv",
                                        std::filesystem::copy_options::overwrite_existing);
             M.acOpenLastInvoice->Execute();
         },
         true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Before = StateBytes(*Main);
        const std::uint64_t Copies = StateSnapshotCopies();
        C.Act(*Main);
        const std::string Now = StateBytes(*Main);
        if (C.Changes) {
            ASSERT_NE(Now, Before) << "the action changed the invoice";
        }
        IdleTurn();
        EXPECT_EQ(StateSnapshotCopies(), Copies + (C.Changes ? 1 : 0));
        EXPECT_EQ(SavedAfterFailure(Start), Now);
        // Nothing changed since: the next turn copies nothing.
        IdleTurn();
        EXPECT_EQ(StateSnapshotCopies(), Copies + (C.Changes ? 1 : 0));
    }
    // The last copy restored in a new window is the invoice as it stands.
    const std::string Last = StateBytes(*Main);
    StopStateSnapshots();
    Main->Modified = false;
    Main.reset();
    auto Next = std::make_unique<TFormMain>(Application);
    Next->SetupFromConfig();
    Next->Show();
    Application->ProcessMessages();
    EXPECT_EQ(StateBytes(*Next), Last);
    Next->Modified = false;
}
