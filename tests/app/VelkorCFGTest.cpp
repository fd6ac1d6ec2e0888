#include "app/VelkorCFG.h"

#include "app/AnalizeResult.h"
#include "app/SprList.h"
#include "app/VelkorCFGPrivate.h"
#include "common/base/BaseLst.h"
#include "common/base/Funcs.h"
#include "common/base/IniFiles.h"
#include "common/components/GetMean.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/ValEdit.h"
#include "platform/rtl/StrUtils.h"

#include "tests/app/AppWindowsTestKit.h"
#include "tests/app/SettingsTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace app_test;

namespace {

const char* const StyleRub = "10 - вариант 00 + \"Руб\"";
const char* const StyleRubKop = "14 - в стиле \"123руб. 45коп.\"";

/// Runs the settings dialog with Fn answering it; what ShowCfg returned.
bool RunCfg(const std::function<void(TFormCFG&)>& Fn)
{
    AnswerScope<TFormCFG> Answer([&](TFormCFG& F) {
        Fn(F);
        Application->ProcessMessages();
    });
    const bool Result = ShowCfg("");
    EXPECT_EQ(Answer.Shown, 1);
    return Result;
}

AnsiString Utf(const char* S)
{
    return AnsiString::FromUtf8(S);
}

/// Every cell text of the import page's rows for the tree's tags.
std::vector<std::string> Rows(TFormCFG& F)
{
    std::vector<std::string> R;
    for (int I = 0; I < F.Analysis()->Count(); ++I)
        R.push_back(U(F.CellText(I, 99)) + "|" + U(F.CellText(I, 1)));
    return R;
}

/// Clicks the tab of the dialog's page Index.
void ClickTab(TFormCFG& F, int Index)
{
    const TRect Tab = F.pc->TabRect(Index);
    SimulateClick(F.pc, (Tab.Left + Tab.Right) / 2, (Tab.Top + Tab.Bottom) / 2);
}

/// Clicks the value cell of a value list's grid row (1: the first value).
void ClickValueRow(TValueListEditor& V, int Row)
{
    const TRect R = V.CellRect(1, Row);
    SimulateClick(&V, R.Left + 5, (R.Top + R.Bottom) / 2);
}

/// Replaces the text of the value the editor stands on by Text, typed.
void TypeOver(const char* Text)
{
    SimulateKey('A', {ssCtrl});
    SimulateKey(VK_BACK);
    SimulateText(Utf(Text));
}

void ClickRadio(TRadioButton& R)
{
    SimulateClick(&R, 5, R.Height() / 2);
}

} // namespace

TEST(Settings, PriceStyleCode)
{
    const struct {
        const char* Text;
        Integer Code;
    } Cases[] = {
        {StyleRub, 10},             // the pick list's text
        {"10", 10},                 // the number alone, as the row first shows it
        {"  14 - в стиле", 14},     // blanks trimmed
        {"-3x", -3},                // a sign first
        {"00 - если есть", 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(PriceStyleCode(Utf(C.Text)), C.Code);
    }
    for (const char* Bad : {"", "Руб", "- 3"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW((void)PriceStyleCode(Utf(Bad)), EConvertError);
    }
}

TEST(Settings, PagesShowTheConfiguration)
{
    WindowsScope W;
    gCfgObject->Customer = Utf("Лавка");
    gCfgObject->PriceStyleRep = 11;
    RunCfg([&](TFormCFG& F) {
        EXPECT_EQ(F.vlSprValue->Values("IniFile"), gCfgObject->GetFileName());
        EXPECT_EQ(F.vlSprValue->Values("TxtPath"), gTxtPath);
        EXPECT_TRUE(F.vlSprValue->ItemProps("AppEXEPath")->ReadOnly());
        EXPECT_EQ(U(F.vlVariant->Values(Utf("Пользователь"))), "Лавка");
        EXPECT_EQ(U(F.vlVariant->Values(Utf("Тип цены ведомости"))), "11");
        TItemProp* Style = F.vlVariant->ItemProps(Utf("Тип цены ценника"));
        EXPECT_TRUE(Style->ReadOnly());
        ASSERT_EQ(Style->PickList()->Count(), 9);
        EXPECT_EQ(U(Style->PickList()->Strings(8)), StyleRubKop);
        // Invoices: the data columns and the sheet total, each with its
        // built-in keywords while none are stored.
        EXPECT_TRUE(F.rbInvoice->Checked());
        const std::vector<std::string> Invoice = Rows(F);
        EXPECT_EQ(Invoice, (std::vector<std::string>{
                               "1|\"Номер\"", "2|\"Товар\"", "3|\"Модель\"", "4|\"Артикул\"",
                               "5|\"Кол-во\"", "6|\"Цена\"", "7|\"Единица\"", "8|\"Сумма\"",
                               "9|Сумма итога:"}));
        EXPECT_EQ(U(F.CellText(5, 2)), "ЦЕНА");
        EXPECT_EQ(U(F.CellText(1, 2)), "ТОВАР, НАИМЕНОВАНИЕ, НАИМНИЕ, НАИМ, НАЗВАНИЕ");
        EXPECT_EQ(U(F.CellText(0, 7)), "???");
        F.rbArticle->SetChecked(true);
        EXPECT_EQ(Rows(F), (std::vector<std::string>{
                               "1|\"Тип\"", "2|\"Модель(наим)\"", "3|\"Артикул\"",
                               "4|\"Описание\"", "5|\"Фирма\"", "6|\"Страна\"",
                               "7|\"Гарантия\""}));
        F.btCancel->Click();
    });
}

TEST(Settings, OkStoresInMemoryOnly)
{
    WindowsScope W;
    gCanSaveSettings = true;
    EXPECT_TRUE(RunCfg([](TFormCFG& F) {
        F.vlVariant->SetValues(Utf("Пользователь"), Utf("Ромашка"));
        F.vlVariant->SetValues("Rub", Utf("р."));
        F.vlVariant->SetValues(Utf("Тип цены ценника"), Utf(StyleRubKop));
        F.vlVariant->SetValues(Utf("Тип цены списков"), Utf(StyleRub));
        F.btOk->Click();
    }));
    gCanSaveSettings = false;
    EXPECT_EQ(U(gCfgObject->Customer), "Ромашка");
    EXPECT_EQ(U(gCfgObject->Rub), "р.");
    EXPECT_EQ(gCfgObject->PriceStyle, 14);
    EXPECT_EQ(gCfgObject->PriceStyleRep, 0);
    EXPECT_EQ(gCfgObject->PriceStyleXxx, 10);
    // The ini file gets the values when the program ends.
    EXPECT_EQ(IniOnDisk().find("Ромашка"), std::string::npos);
}

TEST(Settings, FailedOrCancelledDialogChangesNothing)
{
    WindowsScope W;
    gCfgObject->Customer = Utf("Лавка");
    const struct {
        const char* Name;
        bool Ok;
    } Cases[] = {{"a style that is no number, then Ok", true}, {"Отмена", false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        W.Messages.clear();
        const bool Result = RunCfg([&](TFormCFG& F) {
            F.vlVariant->SetValues(Utf("Пользователь"), Utf("Ромашка"));
            F.vlVariant->SetValues(Utf("Тип цены ведомости"), Utf("Руб"));
            if (C.Ok) {
                F.btOk->Click();
                // The dialog stays open on the failure.
                EXPECT_EQ(F.ModalResult(), mrNone);
                EXPECT_FALSE(F.SaveSettings());
            }
            F.btCancel->Click();
        });
        EXPECT_FALSE(Result);
        EXPECT_EQ(U(gCfgObject->Customer), "Лавка");
        EXPECT_EQ(gCfgObject->PriceStyleRep, 0);
        if (C.Ok) {
            ASSERT_FALSE(W.Said("ShowErrorWindow").empty());
            EXPECT_EQ(W.Said("ShowErrorWindow")[0].rfind(
                          "Ошибка сохранения настроек программы\r\n\r\n", 0), 0u);
        }
    }
}

TEST(Settings, KeywordListOfTheFocusedRowIsWrittenAtOnce)
{
    WindowsScope W;
    std::string Header;
    int Editors = 0;
    const ModalHookScope Hook(KeywordAnswers(
        "Опт",
        [](TFormCFG& F) {
            F.pc->SetActivePage(F.tabImport);
            int Price = -1;
            for (int I = 0; I < F.Analysis()->Count(); ++I)
                if (F.Analysis()->GetItem(I)->Kind == KindPrice)
                    Price = I;
            ASSERT_GT(Price, 0);
            // A Ctrl selection of the first row and the price row, the
            // focus on the price row: the price row's list is edited.
            SelectImportTreeRows(F.vsImport, {0, Price}, Price);
            F.btImportEdit->Click();
            EXPECT_EQ(U(F.CellText(Price, 2)), "ЦЕНА, Опт");
            F.btCancel->Click();
        },
        [&](TFormSprList& E) {
            ++Editors;
            Header = U(E.lbMode->Caption());
            EXPECT_EQ(U(E.Caption()), "Список заголовков колонки входного документа");
        }));
    EXPECT_FALSE(ShowCfg(""));
    EXPECT_EQ(Editors, 1);
    EXPECT_EQ(Header, "Список заголовков для поля " +
                          U(Trim(TAnalizeResult().FindByKind(KindPrice)->Name)));
    // Written to the file when the editor was confirmed, kept though the
    // dialog was cancelled, and read by the next analysis.
    const std::string Ini = IniOnDisk();
    EXPECT_NE(Ini.find("[AnalizeResultList" + std::to_string(KindPrice) + "]"), std::string::npos);
    EXPECT_NE(Ini.find("Опт"), std::string::npos);
    TAnalizeResult Next;
    EXPECT_EQ(Next.FindByKind(KindPrice)->Headers->Count(), 2);
    EXPECT_EQ(Next.MatchHeaderKind(Utf("Опт.")), KindPrice);
}

// Keys only: Ctrl+Tab to the import page, Tab to the tree, Down to the
// second row, Enter: that row's keyword list opens in the editor.
TEST(Settings, KeywordListOpensWithEnter)
{
    WindowsScope W;
    int Editors = 0;
    std::string Header;
    std::string Before;
    std::string Keywords;
    std::string Name;
    const ModalHookScope Hook(KeywordAnswers(
        "Опт",
        [&](TFormCFG& F) {
            F.pc->SetActivePage(F.tabSprav);
            Application->ProcessMessages();
            SimulateKey(VK_TAB, {ssCtrl});
            SimulateKey(VK_TAB, {ssCtrl});
            ASSERT_EQ(F.pc->ActivePage(), F.tabImport);
            // The tree's class is not known here: it goes by its name.
            const auto OnTree = [&F] {
                return F.ActiveControl() && F.ActiveControl()->Name() == "vsImport";
            };
            for (int I = 0; I < 6 && !OnTree(); ++I)
                SimulateKey(VK_TAB);
            ASSERT_TRUE(OnTree());
            SimulateKey(VK_DOWN);
            SimulateKey(VK_DOWN);
            Before = U(F.CellText(1, 2));
            SimulateKey(VK_RETURN);
            Application->ProcessMessages();
            Keywords = U(F.CellText(1, 2));
            Name = U(F.CellText(1, 1));
            F.btCancel->Click();
        },
        [&](TFormSprList& E) {
            ++Editors;
            Header = U(E.lbMode->Caption());
        }));
    EXPECT_FALSE(ShowCfg(""));
    ASSERT_EQ(Editors, 1);
    EXPECT_EQ(Header, "Список заголовков для поля " + Name);
    // The keyword added, nothing else changed: the Enter opened the
    // editor and went no further into it.
    EXPECT_EQ(Keywords, Before + ", Опт");
}

TEST(Settings, TreeLayoutAndLastPageKept)
{
    WindowsScope W;
    AnsiString Layout;
    RunCfg([&](TFormCFG& F) {
        // The operator clicks the tab.
        const TRect Tab = F.pc->TabRect(2);
        SimulateClick(F.pc, (Tab.Left + Tab.Right) / 2, (Tab.Top + Tab.Bottom) / 2);
        ASSERT_EQ(F.pc->ActivePage(), F.tabImport);
        F.btCancel->Click();
    });
    Layout = gCfgObject->RestVar("FormCFG", "vsImport", Variant("")).AsString();
    ASSERT_EQ(Layout.SubString(1, 2), "V1");
    ASSERT_GT(Layout.Pos("T1P1W150V1|"), 0);
    // The operator widened the name column: the next run shows it so.
    Layout = StringReplace(Layout, "T1P1W150V1|", "T1P1W200V1|", {});
    gCfgObject->SaveVar("FormCFG", "vsImport", Variant(Layout));
    RunCfg([&](TFormCFG& F) {
        EXPECT_EQ(F.pc->ActivePage(), F.tabImport);
        EXPECT_GT(ImportTreeLayout(F.vsImport).Pos("T1P1W200V1|"), 0);
        F.btCancel->Click();
    });
}

TEST(Settings, RenderEveryPage)
{
    WindowsScope W;
    RunCfg([&](TFormCFG& F) {
        const struct {
            TTabSheet* Page;
            const char* Name;
        } Pages[] = {{F.tabSprav, "settings-reference"},
                     {F.tabVariables, "settings-variables"},
                     {F.tabImport, "settings-import"}};
        for (const auto& P : Pages) {
            F.pc->SetActivePage(P.Page);
            Application->ProcessMessages();
            KeepPng(&F, P.Name);
        }
        // The nine keyword rows and the columns fit the page: no bars (the
        // tree's window was made with both and kept them).
        auto* Tree = dynamic_cast<TWinControl*>(F.FindComponent("vsImport"));
        ASSERT_TRUE(Tree);
        EXPECT_FALSE(GetWindowLong(Tree->Handle(), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
        F.btCancel->Click();
    });
}

// A value emptied by the keys, then clicks on the rows below it: that value
// is empty, its row stays, and the values below keep theirs.
TEST(Settings, ClearedValueStaysAnEmptyRow)
{
    WindowsScope W;
    gCfgObject->Customer = Utf("Лавка");
    gCfgObject->Rub = Utf("руб.");
    gCfgObject->Kop = Utf("коп.");
    EXPECT_TRUE(RunCfg([](TFormCFG& F) {
        ClickTab(F, 1);
        ASSERT_EQ(F.pc->ActivePage(), F.tabVariables);
        TValueListEditor& V = *F.vlVariant;
        ClickValueRow(V, 1);  // "Пользователь"
        SimulateKey('A', {ssCtrl});
        SimulateKey(VK_BACK);
        ClickValueRow(V, 2);  // "Rub"
        ClickValueRow(V, 3);  // "Kop"
        ClickValueRow(V, 2);
        EXPECT_EQ(V.Strings()->Count(), 6);
        EXPECT_EQ(U(V.Keys(1)), "Пользователь");
        EXPECT_EQ(U(V.Cells(1, 2)), "руб.");
        KeepPng(&F, "settings-cleared-value");
        SimulateClick(F.btOk, 5, 5);
    }));
    EXPECT_EQ(U(gCfgObject->Customer), "");
    EXPECT_EQ(U(gCfgObject->Rub), "руб.");
    EXPECT_EQ(U(gCfgObject->Kop), "коп.");
}

// A shop name and a currency word typed and a tag style picked, then
// "Артикулы" and "Накладная" clicked on the import page: Ok stores what
// the operator gave, not the values the dialog opened with.
TEST(Settings, TypedValuesSurviveTheImportListSwitch)
{
    WindowsScope W;
    gCfgObject->Customer = Utf("Лавка");
    gCfgObject->Rub = Utf("руб.");
    gCfgObject->PriceStyle = 0;
    const PopupMenuHookScope Pick(
        [](TPopupMenu& Menu, TPoint) { return Menu.Items()->Items(2); });
    EXPECT_TRUE(RunCfg([](TFormCFG& F) {
        ClickTab(F, 1);
        TValueListEditor& V = *F.vlVariant;
        ClickValueRow(V, 1);  // "Пользователь"
        TypeOver("Ромашка");
        ClickValueRow(V, 2);  // "Rub"
        TypeOver("р.");
        ClickValueRow(V, 4);  // "Тип цены ценника", from its pick list
        SimulateKey(VK_DOWN, {ssAlt});
        ClickTab(F, 2);
        ClickRadio(*F.rbArticle);
        ASSERT_TRUE(F.rbArticle->Checked());
        ClickRadio(*F.rbInvoice);
        ASSERT_TRUE(F.rbInvoice->Checked());
        ClickTab(F, 1);
        EXPECT_EQ(U(V.Values(Utf("Пользователь"))), "Ромашка");
        SimulateClick(F.btOk, 5, 5);
    }));
    EXPECT_EQ(U(gCfgObject->Customer), "Ромашка");
    EXPECT_EQ(U(gCfgObject->Rub), "р.");
    EXPECT_EQ(gCfgObject->PriceStyle, 2);
}

// Every keyword of the unit column deleted in the list editor: the list
// stays empty in the dialog opened next and in the next analysis.
TEST(Settings, EmptiedKeywordListStaysEmpty)
{
    WindowsScope W;
    W.Answer = [](const MsgRequest&) { return 1; };  // "Да" to each deletion
    const int Unit = 6;                                // "Единица"
    std::vector<std::string> Shown;
    const ModalHookScope Hook([&](TCustomForm& Form) {
        if (auto* E = dynamic_cast<TFormSprList*>(&Form)) {
            E->lvs->SetFocus();
            E->lvs->SetItemIndex(0);
            for (int Guard = 0; E->lvs->Items()->Count() > 0 && Guard < 20; ++Guard)
                SimulateKey(VK_DELETE);
            EXPECT_EQ(E->lvs->Items()->Count(), 0);
            SimulateKey(VK_RETURN, {ssCtrl});
            return;
        }
        if (auto* F = dynamic_cast<TFormCFG*>(&Form)) {
            ClickTab(*F, 2);
            Shown.push_back(U(F->CellText(Unit, 1)) + "|" + U(F->CellText(Unit, 2)));
            if (Shown.size() == 1) {
                SelectImportTreeRows(F->vsImport, {Unit}, Unit);
                F->btImportEdit->Click();
                Shown.push_back(U(F->CellText(Unit, 1)) + "|" + U(F->CellText(Unit, 2)));
            }
            F->btCancel->Click();
            return;
        }
        Form.SetModalResult(mrCancel);
    });
    ShowCfg("");
    ShowCfg("");
    EXPECT_EQ(Shown, (std::vector<std::string>{"\"Единица\"|ЕД., ЕДИНИЦЫ, ЕДИНИЦ",
                                               "\"Единица\"|", "\"Единица\"|"}));
    const TAnalizeResult Next;
    EXPECT_EQ(Next.FindByKind(KindUnit)->Headers->Count(), 0);
    EXPECT_EQ(Next.MatchHeaderKind(Utf("Ед.")), 0);
}

// Both keywords of the article "Тип" column deleted, the list's built-in
// blank entry left alone: the list stays without keywords in the next
// analysis instead of taking the built-in ones back.
TEST(Settings, KeywordListLeftWithItsBlankEntryStaysEmpty)
{
    WindowsScope W;
    W.Answer = [](const MsgRequest&) { return 1; };  // "Да" to each deletion
    const ModalHookScope Hook([&](TCustomForm& Form) {
        if (auto* E = dynamic_cast<TFormSprList*>(&Form)) {
            for (int Row = E->lvs->Items()->Count() - 1; Row >= 0; --Row) {
                E->lvs->SetItemIndex(Row);
                if (!E->CurrentItem()->GetText().IsEmpty())
                    E->DeleteItem();
            }
            EXPECT_EQ(E->lvs->Items()->Count(), 1);
            E->OkCommand();
            return;
        }
        if (auto* F = dynamic_cast<TFormCFG*>(&Form)) {
            ClickTab(*F, 2);
            ClickRadio(*F->rbArticle);
            ASSERT_EQ(F->Analysis()->GetItem(0)->Kind, KindType);
            SelectImportTreeRows(F->vsImport, {0}, 0);
            F->btImportEdit->Click();
            F->btCancel->Click();
            return;
        }
        Form.SetModalResult(mrCancel);
    });
    ShowCfg("");
    const auto Next = TAnalizeResult::CreateForArticles();
    EXPECT_EQ(Next->FindByKind(KindType)->Headers->Count(), 0);
    EXPECT_EQ(Next->MatchHeaderKind(Utf("Тип")), KindNone);
}

// A keyword list is stored as its texts alone: a keyword linked to a main
// synonym would come back unlinked, so the editor does not offer the link
// and refuses it when asked.
TEST(Settings, KeywordListOffersNoSynonymLink)
{
    WindowsScope W;
    std::vector<std::string> Said;
    bool MoveShown = true;
    int Editors = 0;
    const ModalHookScope Hook([&](TCustomForm& Form) {
        if (auto* E = dynamic_cast<TFormSprList*>(&Form)) {
            ++Editors;
            if (E->Mode() != 1) {
                E->SetModalResult(mrCancel);
                return;
            }
            MoveShown = E->btMove->Visible();
            E->lvs->SetItemIndex(1);
            W.Messages.clear();
            try {
                E->MoveItem();
            } catch (const EAbort&) {
            }
            Said = W.Said("ShowErrorWindow");
            E->SetModalResult(mrCancel);
            return;
        }
        if (auto* F = dynamic_cast<TFormCFG*>(&Form)) {
            ClickTab(*F, 2);
            SelectImportTreeRows(F->vsImport, {1}, 1);
            F->btImportEdit->Click();
            F->btCancel->Click();
            return;
        }
        Form.SetModalResult(mrCancel);
    });
    ShowCfg("");
    EXPECT_EQ(Editors, 1);
    EXPECT_FALSE(MoveShown);
    EXPECT_EQ(Said, std::vector<std::string>{"Главный синоним в этом списке не сохраняется"});
}

// The settings dialog and the keyword list editor open where the operator
// left them; the first time they open centred.
TEST(Settings, DialogsOpenWhereTheyWereLeft)
{
    WindowsScope W;
    // Placements are written as the program writes them in use.
    struct SaveScope {
        bool Old = gCanSaveSettings;
        SaveScope() { gCanSaveSettings = true; }
        ~SaveScope() { gCanSaveSettings = Old; }
    } Save;
    std::vector<TRect> Dialog;
    std::vector<TRect> Editor;
    const ModalHookScope Hook([&](TCustomForm& Form) {
        if (auto* E = dynamic_cast<TFormSprList*>(&Form)) {
            Editor.push_back(E->BoundsRect());
            E->SetBounds(40, 50, 500, 450);
            E->SetModalResult(mrCancel);
            return;
        }
        if (auto* F = dynamic_cast<TFormCFG*>(&Form)) {
            Dialog.push_back(F->BoundsRect());
            ClickTab(*F, 2);
            SelectImportTreeRows(F->vsImport, {5}, 5);
            F->btImportEdit->Click();
            F->SetBounds(30, 20, 700, 600);
            F->btCancel->Click();
            return;
        }
        Form.SetModalResult(mrCancel);
    });
    ShowCfg("");
    ShowCfg("");
    ASSERT_EQ(Dialog.size(), 2u);
    ASSERT_EQ(Editor.size(), 2u);
    const struct {
        const char* Name;
        const std::vector<TRect>& Seen;
        TRect Left;
    } Cases[] = {
        {"settings dialog", Dialog, Rect(30, 20, 730, 620)},
        {"keyword list editor", Editor, Rect(40, 50, 540, 500)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TRect& First = C.Seen[0];
        EXPECT_EQ(First.Left, (Screen->Width() - First.Width()) / 2);
        EXPECT_EQ(First.Top, (Screen->Height() - First.Height()) / 2);
        EXPECT_EQ(C.Seen[1], C.Left);
    }
}
