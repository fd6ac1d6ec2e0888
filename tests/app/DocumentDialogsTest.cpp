// The document dialogs: the key guard of the base dialog, the incoming
// invoice (mode 1 with the workbook choice, mode 0 for the header, the
// document name, the supplier list), the statement header, the named
// markups and the about box; each rendered for a look.

#include "app/About.h"
#include "app/ArticleList.h"
#include "app/Articles.h"
#include "app/InvoiceType.h"
#include "app/MarkupList.h"
#include "app/NewIncoming.h"
#include "app/NewMarkup.h"
#include "app/NewOutgoing.h"
#include "app/VelkorCFG.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "common/components/ToolEdit.h"
#include "common/components/YLDCompn.h"
#include "platform/classes/Strings.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/winapi/SystemMetrics.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Ticks.h"
#include "tests/app/AppWindowsTestKit.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <utime.h>

using namespace app_test;

namespace {

/// Lets the dialog take keys at once.
void PassKeyGuard(TFormNewInput& F)
{
    F.ShowTick = GetTickCount() - 2 * TFormNewInput::KeyGuardMs;
}

std::vector<std::string> Items(TStrings* S)
{
    std::vector<std::string> R;
    for (int I = 0; I < S->Count(); ++I)
        R.push_back(U(S->Strings(I)));
    return R;
}

/// Writes a workbook "book.xls" into the test's folder; its name as text.
AnsiString WriteBook(WindowsScope& W)
{
    WriteBytes(W.Config.Dir().Path() / "book.xls", "x");
    return W.Config.Dir().File("book.xls");
}

/// The workbook "book.xls", written for the scope, chosen by every file
/// dialog that opens.
struct ChosenBook {
    explicit ChosenBook(WindowsScope& W)
        : Name(WriteBook(W)), Files([this](TCommonDialog& D) {
              static_cast<TOpenDialog&>(D).SetFileName(Name);
              return true;
          })
    {
    }
    const AnsiString Name;
    DialogHookScope Files;
};

} // namespace

// Enter does nothing in the first second; afterwards it confirms and Escape
// cancels.
TEST(DocumentDialogs, KeysAnswerOnlyAfterTheGuard)
{
    WindowsScope W;
    TshInvoice Invoice(1);
    struct Case {
        bool Guarded;
        Word Key;
        bool Confirmed;
    };
    const Case Cases[] = {
        {true, VK_RETURN, false},   // held-over Enter ignored; the test cancels
        {false, VK_RETURN, true},   // Enter confirms
        {false, VK_ESCAPE, false},  // Escape cancels
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Key);
        AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) {
            if (!C.Guarded)
                PassKeyGuard(F);
            SimulateKey(C.Key);
            Application->ProcessMessages();
        });
        EXPECT_EQ(TFormOutgoing::Execute("", &Invoice), C.Confirmed);
        EXPECT_EQ(A.Shown, 1);
    }
}

// The department is picked from its dropped list by keys: Enter picks the
// item and leaves the dialog open, the next Enter confirms it with that
// department; Esc closes the list only.
TEST(DocumentDialogs, EnterOnADroppedListPicksAndTheNextConfirms)
{
    WindowsScope W;
    TshInvoice Invoice(1);
    std::string Picked;
    AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) {
        PassKeyGuard(F);
        F.cbDepart->SetFocus();
        Application->ProcessMessages();
        Picked = U(F.cbDepart->Items()->Strings(1));
        SimulateKey(VK_DOWN, {ssAlt});
        SimulateKey(VK_DOWN);
        SimulateKey(VK_ESCAPE);
        Application->ProcessMessages();
        EXPECT_EQ(F.ModalResult(), mrNone);
        EXPECT_EQ(F.cbDepart->Text(), "");
        SimulateKey(VK_DOWN, {ssAlt});
        SimulateKey(VK_DOWN);
        SimulateKey(VK_DOWN);
        SimulateKey(VK_RETURN);
        Application->ProcessMessages();
        EXPECT_EQ(F.ModalResult(), mrNone);
        EXPECT_FALSE(F.cbDepart->DroppedDown());
        SimulateKey(VK_RETURN);
        Application->ProcessMessages();
    });
    ASSERT_TRUE(TFormOutgoing::Execute("", &Invoice));
    EXPECT_EQ(U(Invoice.Depart), Picked);
}

// A new invoice: the workbook is chosen first; number, dates and suppliers
// are proposed; OK writes the header, the typed supplier joins the list.
TEST(DocumentDialogs, IncomingNewInvoice)
{
    WindowsScope W;
    const ChosenBook Chosen(W);
    const AnsiString& Book = Chosen.Name;
    TshInvoice Invoice(1);
    std::vector<std::string> Providers;
    std::string NumDoc, NameDoc;
    AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
        EXPECT_TRUE(F.FileChosen);
        NumDoc = U(F.edInvNum->Text());
        Providers = Items(F.cbProvider->Items());
        EXPECT_EQ(F.edInvLoad->GetDate(), Date());
        EXPECT_TRUE(F.cbFindDescr->Visible());
        KeepPng(&F, "dialog-incoming");
        F.cbProvider->SetText("ООО \"Новый\""_a);
        F.edInvNum->SetText("17");
        NameDoc = U(F.MakeDocName());
        F.cbNDS->SetChecked(true);
        F.edNDS->SetValue(20);
        F.DoOk();
    });
    bool Find = false;
    ASSERT_TRUE(TFormIncoming::Execute("", &Invoice, 1, Find));
    EXPECT_EQ(NumDoc, "xxx");
    EXPECT_EQ(Providers.size(), 3u);
    EXPECT_EQ(U(Invoice.NumDoc), "17");
    EXPECT_EQ(U(Invoice.FileName), U(Book));
    EXPECT_EQ(U(Invoice.Provider), "ООО \"Новый\"");
    EXPECT_EQ(U(Invoice.NameDoc), NameDoc);
    EXPECT_EQ(NameDoc.rfind("Накладная №17 от ", 0), 0u);
    EXPECT_NE(NameDoc.find(" (ООО \"Новый\")"), std::string::npos);
    EXPECT_EQ(Invoice.Nds, Curr("20"));
    EXPECT_EQ(U(W.Config.Cfg().Provider), "ООО \"Новый\"");

    // The new supplier is in the list kept in the ini.
    auto Kept = std::make_unique<TStringList>();
    Integer Index = 0;
    W.Config.Cfg().RestIniStrings("ProviderList", Kept.get(), Index);
    EXPECT_EQ(Kept->Count(), 4);
    EXPECT_GE(Kept->IndexOf("ООО \"Новый\""_a), 0);
}

namespace {

/// Sets the modification time of File to noon, local time, of the day.
void SetFileDay(const std::filesystem::path& File, int Year, int Month, int Day)
{
    std::tm Noon{};
    Noon.tm_year = Year - 1900;
    Noon.tm_mon = Month - 1;
    Noon.tm_mday = Day;
    Noon.tm_hour = 12;
    Noon.tm_isdst = -1;
    utimbuf Times{};
    Times.actime = Times.modtime = std::mktime(&Noon);
    ASSERT_EQ(utime(File.c_str(), &Times), 0);
}

} // namespace

// A new invoice is dated by the workbook chosen for it, not by the one the
// window held before (the dialog opens on that one's name), and its name
// carries that date.
TEST(DocumentDialogs, IncomingNewInvoiceIsDatedByTheChosenWorkbook)
{
    WindowsScope W;
    const auto Dir = W.Config.Dir().Path();
    WriteBytes(Dir / "before.xls", "x");
    SetFileDay(Dir / "before.xls", 2025, 1, 5);
    WriteBytes(Dir / "chosen.xls", "x");
    SetFileDay(Dir / "chosen.xls", 2026, 3, 10);
    const AnsiString Chosen = W.Config.Dir().File("chosen.xls");
    struct Case {
        const char* Before;  // the workbook the main window held
    };
    const Case Cases[] = {
        {"before.xls"},  // an earlier workbook, still on the disk
        {""},            // none yet: first invoice of the shop
        {"gone.xls"},    // one deleted since
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Before);
        DialogHookScope Files([&](TCommonDialog& D) {
            static_cast<TOpenDialog&>(D).SetFileName(Chosen);
            return true;
        });
        TshInvoice Invoice(1);
        AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
            if (std::string(C.Before) == "before.xls")
                KeepPng(&F, "dialog-incoming-chosen-workbook");
            F.DoOk();
        });
        bool Find = false;
        const AnsiString Before = *C.Before ? W.Config.Dir().File(C.Before) : AnsiString();
        ASSERT_TRUE(TFormIncoming::Execute(Before, &Invoice, 1, Find));
        EXPECT_EQ(Invoice.DateDoc, EncodeDate(2026, 3, 10));
        EXPECT_EQ(U(Invoice.NameDoc).rfind("Накладная №xxx от 10.03.2026", 0), 0u)
            << U(Invoice.NameDoc);
        EXPECT_EQ(Invoice.DateIn, Date());
    }
}

// A workbook typed or pasted into the file field that is not there (a
// mistyped name, letters the code page lacks shown as "?") keeps the
// dialog open with the reason; refused after the dialog, it took the
// header typed for it along. Once the name is mended the dialog confirms.
TEST(DocumentDialogs, IncomingRefusesAWorkbookThatIsNotThere)
{
    struct Case {
        const char* What;
        const char* Typed;  // the file field's text, in the test's folder
    };
    const Case Cases[] = {
        {"mistyped name", "bok.xls"},
        {"letters shown as ?", "накладная ???.xls"},
        {"quoted, as the field shows a chosen file", "\"bok.xls\""},
        {"a folder", "."},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        WindowsScope W;
        const ChosenBook Chosen(W);
        const AnsiString& Book = Chosen.Name;
        std::string Typed = C.Typed;
        const bool Quoted = Typed.front() == '"';
        if (Quoted)
            Typed = Typed.substr(1, Typed.size() - 2);
        const AnsiString Missing = W.Config.Dir().File(Typed);
        TshInvoice Invoice(1);
        int Tries = 0;
        AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
            PassKeyGuard(F);
            F.edInvNum->SetText("17");
            F.edInvFilename->SetText(Quoted ? "\""_a + Missing + "\"" : Missing);
            F.DoOk();
            ++Tries;
            EXPECT_EQ(F.ModalResult(), mrNone) << "kept open";
            EXPECT_EQ(U(F.edInvNum->Text()), "17") << "the typed number stays";
            F.edInvFilename->SetText(Book);
            F.DoOk();
        });
        bool Find = false;
        EXPECT_TRUE(TFormIncoming::Execute("", &Invoice, 1, Find));
        EXPECT_EQ(Tries, 1);
        EXPECT_EQ(W.Said("ShowErrorWindow"),
                  std::vector<std::string>{"Файл не найден: " + U(Missing)});
        EXPECT_EQ(U(Invoice.FileName), U(Book));
        EXPECT_EQ(U(Invoice.NumDoc), "17");
    }
}

// Closing the workbook choice without a file cancels the whole dialog.
TEST(DocumentDialogs, IncomingWithoutFileIsCancelled)
{
    WindowsScope W;
    DialogHookScope Files([](TCommonDialog&) { return false; });
    TshInvoice Invoice(1);
    AnswerScope<TFormIncoming> A([](TFormIncoming&) {});
    bool Find = true;
    EXPECT_FALSE(TFormIncoming::Execute("", &Invoice, 1, Find));
    EXPECT_TRUE(Invoice.NumDoc.IsEmpty());
}

// Every named supplier goes into the document name, the first of the list
// too; without a supplier the name has no brackets.
TEST(DocumentDialogs, IncomingDocumentNameCarriesAnySupplier)
{
    WindowsScope W;
    TshInvoice Invoice(1);
    Invoice.NumDoc = "5";
    Invoice.DateDoc = EncodeDate(2026, 3, 4);
    Invoice.DateIn = EncodeDate(2026, 3, 5);
    std::vector<std::string> Names;
    AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
        EXPECT_FALSE(F.edInvFilename->Enabled());  // header editing keeps the workbook
        EXPECT_FALSE(F.cbFindDescr->Visible());
        for (int I = 0; I < F.cbProvider->Items()->Count(); ++I) {
            F.cbProvider->SetItemIndex(I);
            Names.push_back(U(F.MakeDocName()));
        }
        F.cbProvider->SetItemIndex(-1);
        F.cbProvider->SetText("");
        Names.push_back(U(F.MakeDocName()));
        F.DoCancel();
    });
    bool Find = true;
    EXPECT_FALSE(TFormIncoming::Execute("", &Invoice, 0, Find));
    ASSERT_EQ(Names.size(), 4u);
    EXPECT_EQ(Names[0], "Накладная №5 от 04.03.2026 (Рынок \"Центральный\")");
    EXPECT_NE(Names[1].find(" (Оптовая база"), std::string::npos);
    EXPECT_EQ(Names[3], "Накладная №5 от 04.03.2026");
}

// The header of the invoice in hand after a statement: the supplier's
// number, not the statement's; the name given by hand stays, also when the
// date or the supplier is changed; only a new number names it anew. The
// dialog is headed as the command that opens it.
TEST(DocumentDialogs, HeaderKeepsItsNumberAndName)
{
    WindowsScope W;
    W.Config.Cfg().NumberOut = "41";
    TshInvoice Invoice(1);
    Invoice.NumDoc = "17";
    Invoice.NameDoc = "Приход от Петрова"_a;
    Invoice.DateDoc = EncodeDate(2026, 3, 4);
    {
        AnswerScope<TFormOutgoing> A([](TFormOutgoing& F) { F.DoOk(); });
        ASSERT_TRUE(TFormOutgoing::Execute("", &Invoice));
    }
    std::string Caption, Header, Number, Shown, AfterDate, AfterNumber;
    AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
        Caption = U(F.Caption());
        Header = U(F.lbMode->Caption());
        Number = U(F.edInvNum->Text());
        Shown = U(F.edInvName->Text());
        KeepPng(&F, "dialog-incoming-header");
        F.edInvDate->SetDate(EncodeDate(2026, 3, 10));
        F.cbProvider->SetItemIndex(1);
        AfterDate = U(F.edInvName->Text());
        F.edInvNum->SetText("18");
        AfterNumber = U(F.edInvName->Text());
        F.DoCancel();
    });
    bool Find = true;
    EXPECT_FALSE(TFormIncoming::Execute("", &Invoice, 0, Find));
    EXPECT_EQ(Caption, "Параметры входной накладной");
    EXPECT_EQ(Header, "Параметры входной накладной");
    EXPECT_EQ(Number, "17");
    EXPECT_EQ(Shown, "Приход от Петрова");
    EXPECT_EQ(AfterDate, "Приход от Петрова");
    EXPECT_EQ(AfterNumber.rfind("Накладная №18 от 10.03.2026 (", 0), 0u) << AfterNumber;
}

// A VAT rate that cannot price (past what money holds, negative, above a
// hundred) keeps the dialog open with the reason and leaves the header as
// it was, also when the dialog is then cancelled.
TEST(DocumentDialogs, IncomingRefusesVatOutOfRange)
{
    // "5e" is left by deleting: no number, so no rate either.
    for (const char* Rate : {"999999999999999", "-5", "150", "5e"}) {
        SCOPED_TRACE(Rate);
        WindowsScope W;
        TshInvoice Invoice(1);
        Invoice.NumDoc = "17";
        Invoice.NameDoc = "Приход от Петрова"_a;
        int Tries = 0;
        AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
            PassKeyGuard(F);
            F.edInvNum->SetText("18");
            F.cbNDS->SetChecked(true);
            SimulateClick(F.edNDS, F.edNDS->Width() - 10, 5);
            TypeNumberText(Rate);
            F.DoOk();
            ++Tries;
            EXPECT_EQ(F.ModalResult(), mrNone) << "kept open";
            EXPECT_TRUE(F.edNDS->Focused());
            F.DoCancel();
        });
        bool Find = true;
        EXPECT_FALSE(TFormIncoming::Execute("", &Invoice, 0, Find));
        EXPECT_EQ(Tries, 1);
        EXPECT_EQ(W.Said("ShowErrorWindow"),
                  std::vector<std::string>{"Ставка НДС должна быть от 0 до 100 %"});
        EXPECT_EQ(U(Invoice.NumDoc), "17");
        EXPECT_EQ(U(Invoice.NameDoc), "Приход от Петрова");
        EXPECT_EQ(Invoice.Nds, Currency());
    }
}

// A date typed that names no day (31 February, month 13, a day without its
// month) keeps the dialog open with the text and the field named, and the
// header as it was; before, such a date silently became today.
TEST(DocumentDialogs, TypedDateThatIsNoDateIsRefused)
{
    const TDateTime Given = EncodeDate(2026, 3, 8);
    struct Case {
        const char* Dialog;
        const char* Field;  // the edit's name
        const char* Typed;
        const char* Said;
    };
    const Case Cases[] = {
        // no 31st in February
        {"incoming", "edInvDate", "31.02.2026",
         "Неверная дата \"31.02.2026\" в поле \"Дата накладной\""},
        // no thirteenth month
        {"incoming", "edInvLoad", "12.13.2026",
         "Неверная дата \"12.13.2026\" в поле \"Дата приемки\""},
        // a day without its month and year
        {"outgoing", "edInvDate", "12.  .    ", "Неверная дата \"12.  .\" в поле \"Дата\""},
        // the day that stands for no date: it came back as today
        {"incoming", "edInvDate", "30.12.1899",
         "Неверная дата \"30.12.1899\" в поле \"Дата накладной\""},
        {"outgoing", "edInvDate", "30.12.1899", "Неверная дата \"30.12.1899\" в поле \"Дата\""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Dialog) + " " + C.Typed);
        WindowsScope W;
        TshInvoice Invoice(1);
        Invoice.DateDoc = Given;
        Invoice.DateIn = Given;
        Invoice.NameDoc = "Приход от Петрова"_a;
        int Tries = 0;
        auto Try = [&](TFormNewInput& F) {
            auto* Edit = static_cast<TDateEdit*>(F.FindComponent(C.Field));
            ASSERT_NE(Edit, nullptr);
            Edit->SetText(C.Typed);
            F.DoOk();
            ++Tries;
            EXPECT_EQ(F.ModalResult(), mrNone) << "kept open";
            EXPECT_TRUE(Edit->Focused());
            F.DoCancel();
        };
        if (std::string(C.Dialog) == "incoming") {
            AnswerScope<TFormIncoming> A([&](TFormIncoming& F) { Try(F); });
            bool Find = true;
            EXPECT_FALSE(TFormIncoming::Execute("", &Invoice, 0, Find));
        } else {
            AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) { Try(F); });
            EXPECT_FALSE(TFormOutgoing::Execute("", &Invoice));
        }
        EXPECT_EQ(Tries, 1);
        EXPECT_EQ(W.Said("ShowErrorWindow"), std::vector<std::string>{C.Said});
        EXPECT_EQ(double(Invoice.DateDoc), double(Given));
        EXPECT_EQ(double(Invoice.DateIn), double(Given));
        EXPECT_EQ(U(Invoice.NameDoc), "Приход от Петрова");
    }
}

// Deleting a supplier: nothing named gives the error; a listed one is
// deleted after the question and the list is written on OK.
TEST(DocumentDialogs, IncomingDeletesSupplier)
{
    WindowsScope W;
    TshInvoice Invoice(1);
    W.Answer = [](const MsgRequest&) { return 1; };  // yes, delete
    AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
        F.cbProvider->SetItemIndex(-1);
        F.cbProvider->SetText("");
        F.lbDelProvider->OnClick(F.lbDelProvider);
        F.cbProvider->SetItemIndex(0);
        F.lbDelProvider->OnClick(F.lbDelProvider);
        EXPECT_EQ(F.cbProvider->Items()->Count(), 2);
        F.DoOk();
    });
    bool Find = true;
    ASSERT_TRUE(TFormIncoming::Execute("", &Invoice, 0, Find));
    EXPECT_EQ(W.Said("ShowErrorWindow"), std::vector<std::string>{"Поставщик не выбран"});
    auto Kept = std::make_unique<TStringList>();
    Integer Index = 0;
    W.Config.Cfg().RestIniStrings("ProviderList", Kept.get(), Index);
    EXPECT_EQ(Kept->Count(), 2);
}

// A reference list whose every entry the operator deleted stays empty at
// the next opening: the sample entries of a first start do not come back.
TEST(DocumentDialogs, EmptiedReferenceListStaysEmpty)
{
    struct Case {
        const char* What;
        // Runs the dialog: with Delete, deletes every entry of the list
        // first; Seen receives the list shown; then confirms.
        std::function<void(WindowsScope&, bool Delete, std::vector<std::string>& Seen)> Run;
    };
    const auto Incoming = [](WindowsScope&, bool Delete, std::vector<std::string>& Seen) {
        TshInvoice Invoice(1);
        AnswerScope<TFormIncoming> A([&](TFormIncoming& F) {
            while (Delete && F.cbProvider->Items()->Count() > 0) {
                F.cbProvider->SetItemIndex(0);
                F.lbDelProvider->OnClick(F.lbDelProvider);
            }
            Seen = Items(F.cbProvider->Items());
            F.DoOk();
        });
        bool Find = true;
        ASSERT_TRUE(TFormIncoming::Execute("", &Invoice, 0, Find));
    };
    const auto Outgoing = [](TComboBox* TFormOutgoing::*Combo, TLabel* TFormOutgoing::*Link) {
        return [Combo, Link](WindowsScope&, bool Delete, std::vector<std::string>& Seen) {
            TshInvoice Invoice(1);
            AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) {
                TComboBox* Box = F.*Combo;
                while (Delete && Box->Items()->Count() > 0) {
                    Box->SetItemIndex(0);
                    (F.*Link)->OnClick(F.*Link);
                }
                Seen = Items(Box->Items());
                F.DoOk();
            });
            ASSERT_TRUE(TFormOutgoing::Execute("", &Invoice));
        };
    };
    const Case Cases[] = {
        {"suppliers", Incoming},
        {"departments", Outgoing(&TFormOutgoing::cbDepart, &TFormOutgoing::lbDelDepart)},
        {"persons", Outgoing(&TFormOutgoing::cbRespons, &TFormOutgoing::lbDelRespons)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        WindowsScope W;
        W.Answer = [](const MsgRequest&) { return 1; };  // yes, delete
        std::vector<std::string> Seen;
        C.Run(W, /*Delete=*/true, Seen);
        EXPECT_TRUE(Seen.empty());
        C.Run(W, /*Delete=*/false, Seen);
        EXPECT_EQ(Seen, std::vector<std::string>{});
        EXPECT_TRUE(W.Said("ShowErrorWindow").empty());
    }
}

// The list deletes are reached by keys too: Ctrl+Delete on the focused
// list asks as the link does and deletes the chosen entry; elsewhere, or
// as a plain Delete in the list's text, it deletes no entry.
TEST(DocumentDialogs, CtrlDeleteOnAListDeletesItsEntry)
{
    struct Case {
        const char* What;
        bool Outgoing;           // the statement header, else the incoming invoice
        const char* Combo;       // the list the entry is chosen in
        const char* Focused;     // the control the key goes to
        TShiftState Shift;       // with the Delete key
        bool Deleted;
        const char* Said;        // the error window's text, if any
    };
    const Case Cases[] = {
        {"department", true, "cbDepart", "cbDepart", {ssCtrl}, true, nullptr},
        {"person", true, "cbRespons", "cbRespons", {ssCtrl}, true, nullptr},
        {"supplier", false, "cbProvider", "cbProvider", {ssCtrl}, true, nullptr},
        {"another field focused", true, "cbDepart", "edInvName", {ssCtrl}, false, nullptr},
        // The key acts on the focused list, where nobody is chosen.
        {"the other list focused", true, "cbDepart", "cbRespons", {ssCtrl}, false,
         "Ответственное лицо не выбрано"},
        {"plain Delete edits the text", true, "cbDepart", "cbDepart", {}, false, nullptr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        WindowsScope W;
        W.Answer = [](const MsgRequest&) { return 1; };  // yes, delete
        TshInvoice Invoice(1);
        std::vector<std::string> Before, After;
        const auto Try = [&](TFormNewInput& F) {
            PassKeyGuard(F);
            auto* Box = static_cast<TComboBox*>(F.FindComponent(C.Combo));
            auto* Focus = static_cast<TWinControl*>(F.FindComponent(C.Focused));
            Box->SetItemIndex(1);
            Before = Items(Box->Items());
            Focus->SetFocus();
            Application->ProcessMessages();
            SimulateKey(VK_DELETE, C.Shift);
            Application->ProcessMessages();
            After = Items(Box->Items());
            F.DoCancel();
        };
        if (C.Outgoing) {
            AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) { Try(F); });
            EXPECT_FALSE(TFormOutgoing::Execute("", &Invoice));
        } else {
            AnswerScope<TFormIncoming> A([&](TFormIncoming& F) { Try(F); });
            bool Find = true;
            EXPECT_FALSE(TFormIncoming::Execute("", &Invoice, 0, Find));
        }
        ASSERT_EQ(Before.size(), 3u);
        std::vector<std::string> Expected = Before;
        if (C.Deleted)
            Expected.erase(Expected.begin() + 1);
        EXPECT_EQ(After, Expected);
        EXPECT_EQ(W.Said("MsgDialog").size(), C.Deleted ? 1u : 0u);
        EXPECT_EQ(W.Said("ShowErrorWindow"),
                  C.Said ? std::vector<std::string>{C.Said} : std::vector<std::string>{});
    }
}

TEST(DocumentDialogs, NextOutgoingNumber)
{
    struct Case {
        const char* Last;
        const char* Next;
    };
    const Case Cases[] = {
        {"41", "42"},   // a whole number goes on by one
        {"A-41", ""},   // anything else proposes nothing
        {"", ""},       // first statement
        {" 9 ", "10"},  // blanks around do not matter
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Last);
        EXPECT_EQ(U(NextOutgoingNumber(C.Last)), C.Next);
    }
}

// The statement header: proposed number, default lists, and on OK the
// header, the configuration and the new department in its list.
TEST(DocumentDialogs, OutgoingFillsHeaderAndLists)
{
    WindowsScope W;
    W.Config.Cfg().NumberOut = "41";
    TshInvoice Invoice(1);
    Invoice.NameDoc = "Накладная №5"_a;
    Invoice.NumDoc = "5";
    std::string Proposed;
    AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) {
        Proposed = U(F.edInvNum->Text());
        EXPECT_EQ(F.cbDepart->Items()->Count(), 3);
        EXPECT_EQ(F.cbRespons->Items()->Count(), 3);
        KeepPng(&F, "dialog-outgoing");
        F.cbDepart->SetText("Посуда"_a);
        F.cbRespons->SetItemIndex(1);
        F.DoOk();
    });
    ASSERT_TRUE(TFormOutgoing::Execute("", &Invoice));
    EXPECT_EQ(Proposed, "42");
    EXPECT_EQ(U(Invoice.NumDoc), "5");  // the supplier's number stays
    EXPECT_EQ(U(Invoice.NameDoc), "Накладная №5");
    EXPECT_EQ(U(Invoice.Depart), "Посуда");
    EXPECT_EQ(U(W.Config.Cfg().NumberOut), "42");
    EXPECT_EQ(Invoice.RespFio, W.Config.Cfg().ResponsFIO);
    auto Kept = std::make_unique<TStringList>();
    Integer Index = 0;
    W.Config.Cfg().RestIniStrings("DepartList", Kept.get(), Index);
    EXPECT_EQ(Kept->Count(), 4);
}

// A header without a date (an invoice typed in by hand) and a date field
// emptied by the operator both give the statement today's date, never the
// empty date that prints as 30.12.1899; a header's own date stays.
TEST(DocumentDialogs, StatementWithoutDateIsDatedToday)
{
    WindowsScope W;
    const TDateTime Given = EncodeDate(2026, 3, 8);
    const struct {
        const char* What;
        TDateTime HeaderDate;
        bool Empty;
        TDateTime Expected;
    } Cases[] = {
        {"no date in the header", 0, false, Date()},
        {"date emptied", Given, true, Date()},
        {"the header's date", Given, false, Given},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TshInvoice Invoice(1);
        Invoice.DateDoc = C.HeaderDate;
        AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) {
            if (C.Empty)
                F.edInvDate->SetText("");
            F.DoOk();
        });
        ASSERT_TRUE(TFormOutgoing::Execute("", &Invoice));
        EXPECT_EQ(double(Invoice.DateDoc), double(C.Expected));
    }
}

TEST(DocumentDialogs, OutgoingDeleteWithoutDepartmentSaysSo)
{
    WindowsScope W;
    TshInvoice Invoice(1);
    AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) {
        F.cbDepart->SetItemIndex(-1);
        F.cbDepart->SetText("");
        F.lbDelDepart->OnClick(F.lbDelDepart);
        F.DoCancel();
    });
    EXPECT_FALSE(TFormOutgoing::Execute("", &Invoice));
    EXPECT_EQ(W.Said("ShowErrorWindow"), std::vector<std::string>{"Отдел не выбран"});
}

// Change, add and delete act on the main window's list at once.
TEST(DocumentDialogs, NamedMarkupsEditTheList)
{
    WindowsScope W;
    TMarkupList List;
    List.Add("Основная"_a, Curr("30"), Curr("10"));
    List.Add("Мелочь"_a, Curr("50"), Curr("20"));
    int Selected = -1;
    AnswerScope<TFormNewMarkup> A([&](TFormNewMarkup& F) {
        EXPECT_EQ(F.cbMarkup->ItemIndex(), 0);
        EXPECT_EQ(U(F.edName->Text()), "Основная");
        F.cbMarkup->SetItemIndex(1);
        F.cbMarkup->OnChange(F.cbMarkup);
        EXPECT_EQ(U(F.edName->Text()), "Мелочь");
        F.edMarkup->SetValue(45);
        F.ChangeCurrent();
        EXPECT_EQ(F.cbMarkup->ItemIndex(), 1);
        F.edName->SetText("Опт"_a);
        F.edMarkup->SetValue(12.5);
        F.edDiscount->SetValue(0);
        F.AddMarkup();
        EXPECT_EQ(F.cbMarkup->ItemIndex(), 2);
        KeepPng(&F, "dialog-markups");
        F.cbMarkup->SetItemIndex(0);
        F.cbMarkup->OnChange(F.cbMarkup);
        F.DeleteCurrent();
        EXPECT_EQ(F.cbMarkup->ItemIndex(), 0);  // the first one when the first went
        F.DoOk();
    });
    EXPECT_TRUE(TFormNewMarkup::Execute("Изменение списка наценок"_a, &List, Selected));
    ASSERT_EQ(List.Count(), 2);
    EXPECT_EQ(U(List.GetItem(0)->Name), "Мелочь");
    EXPECT_EQ(List.GetItem(0)->Markup, Curr("45"));
    EXPECT_EQ(U(List.GetItem(1)->GetAsString()), "Опт|1250|0");
    EXPECT_EQ(Selected, 0);
}

// Worked by keys alone: a dialog opens on its first field, and Tab walks
// the fields top down before the buttons that end it, then comes round.
TEST(DocumentDialogs, KeysStartOnTheFirstFieldAndTabReachesTheButtonsLast)
{
    WindowsScope W;
    TshInvoice Invoice(1);
    TMarkupList List;
    List.Add("Основная"_a, Curr("30"), Curr("10"));
    TshArticleList Articles;
    Articles.Add()->Model = "NRB 110"_a;
    /// The names of the focused controls: on showing, then after each Tab.
    const auto Walk = [](TCustomForm& F, int Tabs) {
        Application->ProcessMessages();
        std::vector<std::string> Names;
        for (int I = 0;; ++I) {
            const TWinControl* C = F.ActiveControl();
            // A list's editor has no name of its own: it goes by its list's.
            if (C && C->Name().IsEmpty() && C->Parent())
                Names.push_back(U(C->Parent()->Name()) + " editor");
            else
                Names.push_back(C ? U(C->Name()) : "(none)");
            if (I == Tabs)
                break;
            SimulateKey(VK_TAB);
            Application->ProcessMessages();
        }
        return Names;
    };
    struct Case {
        const char* Dialog;
        std::function<std::vector<std::string>()> Run;
        std::vector<std::string> Focused;
    };
    const Case Cases[] = {
        {"statement header",
         [&] {
             std::vector<std::string> Names;
             AnswerScope<TFormOutgoing> A([&](TFormOutgoing& F) { Names = Walk(F, 7); });
             (void)TFormOutgoing::Execute("", &Invoice);
             return Names;
         },
         {"edInvNum", "edInvDate", "edInvName", "cbDepart", "cbRespons", "btOk", "btCancel",
          "edInvNum"}},
        {"named markups",
         [&] {
             std::vector<std::string> Names;
             int Selected = 0;
             AnswerScope<TFormNewMarkup> A([&](TFormNewMarkup& F) { Names = Walk(F, 1); });
             (void)TFormNewMarkup::Execute("Изменение списка наценок"_a, &List, Selected);
             return Names;
         },
         {"cbMarkup", "edName"}},
        {"article picker",
         [&] {
             std::vector<std::string> Names;
             int Index = 0;
             AnswerScope<TFormArticles> A([&](TFormArticles& F) { Names = Walk(F, 3); });
             (void)TFormArticles::Execute(&Articles, Index);
             return Names;
         },
         {"grid", "btOk", "btCancel", "grid"}},
        {"settings",
         [&] {
             std::vector<std::string> Names;
             AnswerScope<TFormCFG> A([&](TFormCFG& F) {
                 // The dialog reopens on the page shown last in this run,
                 // wherever an earlier test left it: the walk starts on
                 // the first page.
                 F.pc->SetActivePage(F.tabSprav);
                 Names = Walk(F, 4);
             });
             (void)ShowCfg("");
             return Names;
         },
         {"pc", "vlSprValue editor", "btOk", "btCancel", "pc"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Dialog);
        EXPECT_EQ(C.Run(), C.Focused);
    }
}

TEST(DocumentDialogs, AboutShowsShopAndVersion)
{
    WindowsScope W;
    W.Config.Cfg().Customer = "Магазин \"Уют\""_a;
    auto About = std::make_unique<TFormAbout>(Application);
    EXPECT_EQ(U(About->lbCustom->Caption()), "Магазин \"Уют\"");
    EXPECT_EQ(U(About->lbVersData->Caption()).rfind("v", 0), 0u);
    AnswerScope<TFormAbout> A([](TFormAbout& F) {
        KeepPng(&F, "dialog-about");
        F.DoOk();
    });
    EXPECT_EQ(About->ShowModal(), mrOk);
}

struct AboutShopCase {
    const char* Name;
    const char* Customer;
};

const AboutShopCase AboutShopCases[] = {
    // One line: the box keeps its layout.
    {"short", "Магазин \"Уют\""},
    // A name as long as a company's full name runs to three lines.
    {"long", "Общество с ограниченной ответственностью \"Торговый дом бытовой техники "
             "и электроники Ромашка-Плюс\", магазин № 12 на Садовой улице"},
};

// The shop's name is shown whole: the label holds every line its text
// wraps to, the labels under it stay clear of it, and so do the buttons.
TEST(DocumentDialogs, AboutShowsAWrappedShopNameWhole)
{
    WindowsScope W;
    for (const AboutShopCase& C : AboutShopCases) {
        SCOPED_TRACE(C.Name);
        W.Config.Cfg().Customer = AnsiString::FromUtf8(C.Customer);
        auto About = std::make_unique<TFormAbout>(Application);
        TLabel* Shop = About->lbCustom;
        TPoint Needed;
        MeasureText(Shop->Caption(), Shop->Font(), Shop->Width(), Needed, /*WordWrap=*/true);
        EXPECT_LE(Needed.Y, Shop->Height());
        EXPECT_LE(Shop->Top() + Shop->Height(), About->lbAppName->Top());
        EXPECT_LE(About->lbAppName->Top() + About->lbAppName->Height(),
                  About->lbVersData->Top());
        EXPECT_LE(About->lbVersData->Top() + About->lbVersData->Height(),
                  About->lbSite->Top());
        EXPECT_LE(About->lbSite->Top() + About->lbSite->Height(), About->btOk->Parent()->Top());
        if (std::string(C.Name) == "short") {
            EXPECT_EQ(Shop->Height(), 20);
            EXPECT_EQ(About->lbAppName->Top(), 34 + 36);
        }
        AnswerScope<TFormAbout> A([&C](TFormAbout& F) {
            KeepPng(&F, std::string("dialog-about-") + C.Name + "-shop-name");
            F.DoOk();
        });
        EXPECT_EQ(About->ShowModal(), mrOk);
    }
}

// The article picker: cell texts, the preselected row, and a double click
// that takes the article after the question.
TEST(DocumentDialogs, ArticlePickerTakesDoubleClickedRow)
{
    WindowsScope W;
    TshArticleList List;
    List.FileName = "Articles.fl";
    for (const char* Model : {"NRB 110", "ABC"}) {
        TshArticle& A = *List.Add();
        A.Model = AnsiString::FromUtf8(Model);
        A.Tip = "Холодильник"_a;
        A.Description = "Двухкамерный"_a;
        A.Country = "Беларусь"_a;
        A.Firm = "Атлант"_a;
        A.Warranty = 12;
    }
    int Start = -1;
    std::vector<std::string> Row2;
    std::string Title;
    AnswerScope<TFormArticles> A([&](TFormArticles& F) {
        Start = F.grid->Row();
        for (int Col = 0; Col < 7; ++Col)
            Row2.push_back(U(F.CellText(Col, 2)));
        Title = U(F.CellText(2, 0));
        KeepPng(&F, "dialog-articles");
        const TRect R = F.grid->CellRect(2, 1);
        SimulateDoubleClick(F.grid, R.Left + 5, R.Top + 5);
        Application->ProcessMessages();
    });
    int Index = 1;
    ASSERT_TRUE(TFormArticles::Execute(&List, Index));
    EXPECT_EQ(Start, 2);
    EXPECT_EQ(Row2, (std::vector<std::string>{"2", "Холодильник", "ABC", "Двухкамерный",
                                              "Беларусь", "Атлант", "12"}));
    EXPECT_EQ(Title, "Наименование товара");
    EXPECT_EQ(Index, 0);
    EXPECT_EQ(W.Said("MsgDialog"),
              std::vector<std::string>{"Взять это описание для текущего товара?"});
}

// On a screen 800 pixels wide the picker, 860 wide as built, is cut to
// the screen: its buttons stay whole inside it, by the right edge, as on a
// wide screen.
TEST(DocumentDialogs, ArticlePickerButtonsStayOnASmallScreen)
{
    struct Case {
        int Width;
        int Height;
    };
    const Case Cases[] = {
        {800, 600},   // the smallest screen a shop has
        {1024, 768},  // room for the whole picker
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Width);
        WindowsScope W;
        SystemMetricsScope Metrics;
        Metrics->SetScreen(C.Width, C.Height, 40);
        TshArticleList List;
        List.FileName = "Articles.fl";
        List.Add()->Model = "NRB 110";
        int Shown = 0;
        AnswerScope<TFormArticles> A([&](TFormArticles& F) {
            ++Shown;
            EXPECT_LE(F.Width(), C.Width);
            const int Room = F.pnButtons->ClientWidth();
            for (TButton* B : {F.btOk, F.btCancel}) {
                SCOPED_TRACE(U(B->Caption()));
                EXPECT_GE(B->Left(), 0);
                EXPECT_LE(B->Left() + B->Width(), Room);
            }
            EXPECT_EQ(Room - (F.btCancel->Left() + F.btCancel->Width()), 8)
                << "the margin on the right";
            F.SetModalResult(mrCancel);
        });
        int Index = 0;
        EXPECT_FALSE(TFormArticles::Execute(&List, Index));
        EXPECT_EQ(Shown, 1);
    }
}

// The article picker opens with the list focused: the arrow keys choose
// the row and Enter takes it (the focus was on the OK button, and the keys
// did nothing in the list).
TEST(DocumentDialogs, ArticlePickerTakesKeysInTheList)
{
    WindowsScope W;
    TshArticleList List;
    for (const char* Model : {"NRB 110", "ABC", "XYZ"})
        List.Add()->Model = AnsiString::FromUtf8(Model);
    bool ListFocused = false;
    AnswerScope<TFormArticles> A([&](TFormArticles& F) {
        ListFocused = F.grid->Focused();
        SimulateKey(VK_DOWN);
        SimulateKey(VK_DOWN);
        SimulateKey(VK_UP);
        SimulateKey(VK_RETURN);
        Application->ProcessMessages();
    });
    int Index = 0;
    ASSERT_TRUE(TFormArticles::Execute(&List, Index));
    EXPECT_TRUE(ListFocused);
    EXPECT_EQ(Index, 1);
}

// Texts read from workbook cells in lines show in the article picker on
// one line with a space for each break, where they ran together; the
// article keeps its lines.
TEST(DocumentDialogs, ArticlePickerShowsTextsInLinesWithASpace)
{
    WindowsScope W;
    TshArticleList List;
    TshArticle& A = *List.Add();
    A.Tip = "Бытовая\rтехника"_a;
    A.Model = "Чайник\nBosch"_a;
    A.Description = "1,7 л\r\n2400 Вт"_a;
    A.Country = "Германия"_a;
    A.Firm = "Bosch\r\n"_a;
    std::vector<std::string> Shown;
    AnswerScope<TFormArticles> Pick([&](TFormArticles& F) {
        for (int Col = 1; Col <= 5; ++Col)
            Shown.push_back(U(F.CellText(Col, 1)));
        F.btCancel->Click();
    });
    int Index = 0;
    EXPECT_FALSE(TFormArticles::Execute(&List, Index));
    EXPECT_EQ(Shown, (std::vector<std::string>{"Бытовая техника", "Чайник Bosch",
                                               "1,7 л 2400 Вт", "Германия", "Bosch "}));
    EXPECT_EQ(A.Description, "1,7 л\r\n2400 Вт"_a);
}

// The wheel scrolls the article list as the main grid does and leaves the
// chosen row where it is; warranty 0 reads "0"; Cancel keeps no placement.
TEST(DocumentDialogs, ArticlePickerScrollsAndCancelKeepsNothing)
{
    WindowsScope W;
    TshArticleList List;
    for (int I = 0; I < 60; ++I) {
        TshArticle& A = *List.Add();
        A.Model = "Модель "_a + IntToStr(I + 1);
    }
    int Top = 0, Chosen = 0, Visible = 0;
    std::string Warranty;
    AnswerScope<TFormArticles> A([&](TFormArticles& F) {
        Warranty = U(F.CellText(6, 1));
        Visible = F.grid->VisibleRowCount();
        const TRect R = F.grid->CellRect(2, 2);
        SimulateWheel(F.grid, -120, R.Left + 5, R.Top + 5);
        SimulateWheel(F.grid, -120, R.Left + 5, R.Top + 5, {ssCtrl});
        Top = F.grid->TopRow();
        Chosen = F.grid->Row();
        F.SetBounds(F.Left() + 40, F.Top() + 30, F.Width(), F.Height());
        F.btCancel->Click();
    });
    const bool OldCanSave = gCanSaveSettings;
    gCanSaveSettings = true;
    int Index = 4;
    EXPECT_FALSE(TFormArticles::Execute(&List, Index));
    ASSERT_LT(Visible, 40);
    EXPECT_EQ(Top, 1 + 3 + 9);
    EXPECT_EQ(Chosen, 5) << "the wheel does not move the chosen row";
    EXPECT_EQ(Warranty, "0");
    EXPECT_EQ(Index, 4);
    const auto Saved = [] {
        auto Sections = std::make_unique<TStringList>();
        GetAppIniFile()->ReadSections(Sections.get());
        return Sections->IndexOf("FormArticlesPosition") >= 0;
    };
    EXPECT_FALSE(Saved());
    // Taken with OK, the placement is kept.
    AnswerScope<TFormArticles> Ok([](TFormArticles& F) { F.btOk->Click(); });
    EXPECT_TRUE(TFormArticles::Execute(&List, Index));
    EXPECT_TRUE(Saved());
    gCanSaveSettings = OldCanSave;
}

// "Закончить" keeps what was typed into the shown markup; a value out of
// range keeps the dialog open with the reason.
TEST(DocumentDialogs, NamedMarkupsFinishKeepsTypedValues)
{
    WindowsScope W;
    TMarkupList List;
    List.Add("Основная"_a, Curr("30"), Curr("10"));
    int Selected = -1;
    int Tries = 0;
    AnswerScope<TFormNewMarkup> A([&](TFormNewMarkup& F) {
        PassKeyGuard(F);
        SimulateClick(F.edDiscount, F.edDiscount->Width() - 10, 5);
        SimulateText("150");
        SimulateClick(F.btOk, 10, 10);  // "Закончить"
        Application->ProcessMessages();
        ++Tries;
        EXPECT_EQ(F.ModalResult(), mrNone) << "kept open";
        EXPECT_TRUE(F.edDiscount->Focused());
        SimulateText("15");
        SimulateClick(F.edMarkup, F.edMarkup->Width() - 10, 5);
        SimulateText("35");
        SimulateKey(VK_RETURN);  // Enter is "Закончить" as well
        Application->ProcessMessages();
    });
    EXPECT_TRUE(TFormNewMarkup::Execute("", &List, Selected));
    EXPECT_EQ(Tries, 1);
    EXPECT_EQ(W.Said("ShowErrorWindow"),
              std::vector<std::string>{"Скидка по карте должна быть от 0 до 100 %"});
    EXPECT_EQ(U(List.GetItem(0)->GetAsString()), "Основная|3500|1500");
}

// Another markup chosen in the box after typing into the shown one: what
// was typed is kept for the markup it was typed for.
TEST(DocumentDialogs, NamedMarkupsChoosingAnotherKeepsTypedValues)
{
    WindowsScope W;
    TMarkupList List;
    List.Add("Основная"_a, Curr("30"), Curr("10"));
    List.Add("Опт"_a, Curr("25"), Curr("5"));
    int Selected = -1;
    std::string Shown;
    AnswerScope<TFormNewMarkup> A([&](TFormNewMarkup& F) {
        PassKeyGuard(F);
        SimulateClick(F.edMarkup, F.edMarkup->Width() - 10, 5);
        F.edMarkup->SelectAll();
        SimulateText("35");
        F.cbMarkup->SetFocus();
        SimulateKey(VK_DOWN);
        Application->ProcessMessages();
        Shown = std::to_string(F.cbMarkup->ItemIndex()) + " " + U(F.edName->Text());
        F.btOk->Click();  // "Закончить"
        Application->ProcessMessages();
    });
    EXPECT_TRUE(TFormNewMarkup::Execute("", &List, Selected));
    EXPECT_EQ(Shown, "1 Опт");
    EXPECT_EQ(U(List.GetItem(0)->GetAsString()), "Основная|3500|1000");
    EXPECT_EQ(U(List.GetItem(1)->GetAsString()), "Опт|2500|500");
}

// A text deleting leaves in a percent edit ("5e") is no markup: "Закончить"
// names it and keeps the dialog open, however often it is pressed, and the
// list keeps its markup until a number is typed.
TEST(DocumentDialogs, NamedMarkupsNameATextThatIsNoNumber)
{
    WindowsScope W;
    TMarkupList List;
    List.Add("Основная"_a, Curr("30"), Curr("10"));
    int Selected = -1;
    int Tries = 0;
    AnswerScope<TFormNewMarkup> A([&](TFormNewMarkup& F) {
        PassKeyGuard(F);
        SimulateClick(F.edMarkup, F.edMarkup->Width() - 10, 5);
        TypeNumberText("5e");
        // "Закончить" pressed twice, the focus kept in the edit (by its
        // key), so that leaving the edit says nothing first.
        for (int Press = 0; Press < 2; ++Press) {
            F.btOk->Click();
            Application->ProcessMessages();
            EXPECT_EQ(F.ModalResult(), mrNone) << "kept open";
            EXPECT_TRUE(F.edMarkup->Focused());
        }
        EXPECT_EQ(U(List.GetItem(0)->GetAsString()), "Основная|3000|1000");
        ++Tries;
        F.edMarkup->SelectAll();
        SimulateText("35");
        SimulateKey(VK_RETURN);  // Enter is "Закончить" as well
        Application->ProcessMessages();
    });
    EXPECT_TRUE(TFormNewMarkup::Execute("", &List, Selected));
    EXPECT_EQ(Tries, 1);
    EXPECT_EQ(W.Said("ShowErrorWindow"),
              std::vector<std::string>(2, "Введено не число: \"5e\""));
    EXPECT_EQ(U(List.GetItem(0)->GetAsString()), "Основная|3500|1000");
}
