// Edits with a button: the date edit (typing, its date, the drop-down
// calendar opened and closed by keys and mouse, the date dialog) and the
// file-name edit (quoting, checks, the dialog, dropped files).

#include "common/components/PickDate.h"
#include "common/components/ToolEdit.h"

#include "tests/common/components/ComponentsTestKit.h"
#include "tests/support/SettingsScope.h"

#include "platform/classes/Strings.h"
#include "platform/forms/InputSimulation.h"
#include "platform/winapi/ShellAPI.h"
#include "platform/winapi/SystemMetrics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace components_test;

namespace {

int ThisYear()
{
    Word Y = 0, M = 0, Dd = 0;
    DecodeDate(Date(), Y, M, Dd);
    return Y;
}

TDateTime D(int Y, int M, int Dd)
{
    return EncodeDate(Word(Y), Word(M), Word(Dd));
}

struct DateEditFixture : ::testing::Test {
    DateEditFixture() : Form(MakeForm(300, 200))
    {
        Edit = new TDateEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 120, 21);
        Other = new TEdit(Form.get());
        Other->SetParent(Form.get());
        Other->SetBounds(10, 60, 120, 21);
        Form->Show();
        Edit->SetFocus();
    }
    RussianSettingsScope Ru;
    std::unique_ptr<TForm> Form;
    TDateEdit* Edit = nullptr;
    TEdit* Other = nullptr;
};

} // namespace

TEST_F(DateEditFixture, MaskAndDateInDayFirstOrder)
{
    EXPECT_EQ(Edit->EditMask(), "!99/99/9999;1; ");
    EXPECT_EQ(Edit->DateFormat(), "DD/MM/YYYY");
    EXPECT_EQ(Edit->Date(), NoDate) << "an empty edit holds no date";
    Edit->SetDefaultToday(true);
    EXPECT_EQ(Edit->Date(), Date());
    Edit->SetDate(NoDate);
    EXPECT_EQ(Edit->Date(), Date()) << "a default-today edit shows today for no date";
    Edit->SetDefaultToday(false);
    Edit->SetDate(NoDate);
    EXPECT_EQ(Edit->Text(), "  .  .    ");

    Edit->SetDate(D(2020, 2, 1));
    EXPECT_EQ(Edit->Text(), "01.02.2020");
    EXPECT_TRUE(Edit->Modified());
    Edit->SetDate(D(2020, 2, 1));
    EXPECT_FALSE(Edit->Modified()) << "the same date again changes nothing";
    Edit->SetDate(1e9);
    EXPECT_EQ(Edit->Date(), NoDate) << "a value past 9999 is no date";
}

TEST_F(DateEditFixture, TypedDatesAndShortcutKeys)
{
    struct Case { const char* Keys; const char* Text; TDateTime Date; };
    const Case Cases[] = {
        {"01022020", "01.02.2020", D(2020, 2, 1)},
        {"31022020", "31.02.2020", NoDate},      // no such day: no date
        {"0102", "01.02.    ", D(ThisYear(), 2, 1)}, // day and month: this year's
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Keys);
        Edit->SetDate(NoDate);
        Edit->SelectAll();
        Edit->SetSelStart(0);
        Edit->SetSelLength(0);
        SimulateText(C.Keys);
        EXPECT_EQ(Edit->Text(), C.Text);
        EXPECT_EQ(Edit->Date(), C.Date);
    }
    Edit->SetDate(D(2020, 12, 31));
    SimulateKey(VK_ADD);
    EXPECT_EQ(Edit->Date(), D(2021, 1, 1)) << "numeric plus: a day on";
    SimulateKey(VK_SUBTRACT);
    SimulateKey(VK_SUBTRACT);
    EXPECT_EQ(Edit->Date(), D(2020, 12, 30));
    SimulateText("t");
    EXPECT_EQ(Edit->Date(), Date());
    Edit->SetDirectInput(false);
    Edit->SetDate(D(2020, 12, 30));
    SimulateKey(VK_ADD);
    EXPECT_EQ(Edit->Date(), D(2020, 12, 30)) << "without direct input the keys type nothing";
}

// Plus and minus at the first and last days a date can hold keep the day:
// the step made no date, which the edit showed as today (or as none).
TEST_F(DateEditFixture, PlusAndMinusStopAtTheFirstAndLastDay)
{
    struct Case { TDateTime Start; Word Key; bool DefaultToday; };
    const Case Cases[] = {
        {D(9999, 12, 31), VK_ADD, true},
        {D(9999, 12, 31), VK_ADD, false},
        {D(1, 1, 1), VK_SUBTRACT, true},
        {D(1, 1, 1), VK_SUBTRACT, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(FormatDateTime("dd.mm.yyyy", C.Start) + (C.DefaultToday ? " today" : ""));
        Edit->SetDefaultToday(C.DefaultToday);
        Edit->SetDate(C.Start);
        SimulateKey(C.Key);
        EXPECT_EQ(Edit->Date(), C.Start);
        EXPECT_EQ(Edit->Text(), FormatDateTime("dd.mm.yyyy", C.Start));
    }
}

TEST_F(DateEditFixture, CheckOnExitRefusesADayThatDoesNotExist)
{
    Edit->SetCheckOnExit(true);
    Edit->SetText("31.02.2020");
    ExpectRaises<EConvertError>([&] { Edit->Perform(CM_EXIT); }, "''31.02.2020'' is not a valid date");
    Edit->SetText("05.03.20  ");
    Edit->Perform(CM_EXIT);
    EXPECT_EQ(Edit->Text(), "05.03.2020") << "leaving writes the date back in full";
}

// A cleared edit holds no date: with the check on it is left as an empty
// one reads, never refused as a date that is wrong.
TEST_F(DateEditFixture, CheckOnExitLetsAClearedEditGo)
{
    struct Case {
        const char* Why;
        char BlanksChar;
        bool DefaultToday;
        const char* Text;  // what the edit shows after leaving
    };
    const Case Cases[] = {
        {"blank", ' ', false, "  .  .    "},
        {"blank, underscores for blanks", '_', false, "  .  .    "},
        {"blank, today by default", ' ', true, nullptr},
    };
    Edit->SetCheckOnExit(true);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Edit->SetBlanksChar(C.BlanksChar);
        Edit->SetDefaultToday(C.DefaultToday);
        Edit->SetDate(D(2020, 2, 1));
        Edit->SelectAll();
        SimulateKey(VK_DELETE);
        Edit->Perform(CM_EXIT);
        const AnsiString Shown = C.Text ? AnsiString(C.Text) : DateToStr(Date());
        EXPECT_EQ(Edit->Text(), Shown);
        EXPECT_EQ(Edit->Date(), C.DefaultToday ? Date() : NoDate);
    }
}

// Every year from 1 to 9999 in both layouts of the year. A date the edit
// is given comes back as given, also where two digits leave its century
// open (the year 1 shows as "01", read alone as 2001), when the edit is
// left with the check on and when the layout changes; a typed year is the
// one the text shows, and shows the same when given back. The calendar
// opens on the date given.
TEST_F(DateEditFixture, GivenAndTypedYearsComeBackUnchanged)
{
    const int Years[] = {1, 99, 100, 1999, 2000, 2049, 2050, 9999};
    for (const TYearDigits Digits : {dyFour, dyTwo}) {
        Edit->SetYearDigits(Digits);
        const bool Four = Digits == dyFour;
        for (const int Y : Years) {
            const std::string Year =
                Four ? std::string(4 - std::to_string(Y).size(), '0') + std::to_string(Y)
                     : std::string(Y % 100 < 10 ? "0" : "") + std::to_string(Y % 100);
            SCOPED_TRACE("05.03." + Year);
            const AnsiString Shown = AnsiString(("05.03." + Year).c_str());

            Edit->SetDate(D(Y, 3, 5));
            EXPECT_EQ(Edit->Text(), Shown);
            EXPECT_EQ(Edit->Date(), D(Y, 3, 5)) << "given";
            SimulateKey(VK_DOWN, {ssAlt});
            ASSERT_TRUE(Edit->PopupVisible());
            EXPECT_EQ(Edit->PopupCalendar()->Calendar()->CalendarDate(), D(Y, 3, 5))
                << "the calendar opens on it";
            SimulateKey(VK_ESCAPE);
            Edit->SetCheckOnExit(true);
            Edit->Perform(CM_EXIT);
            Edit->SetCheckOnExit(false);
            EXPECT_EQ(Edit->Text(), Shown);
            EXPECT_EQ(Edit->Date(), D(Y, 3, 5)) << "left with the check on";
            Edit->SetYearDigits(Four ? dyTwo : dyFour);
            Edit->SetYearDigits(Digits);
            EXPECT_EQ(Edit->Text(), Shown);
            EXPECT_EQ(Edit->Date(), D(Y, 3, 5)) << "through the other layout";

            Edit->SetDate(NoDate);
            Edit->SetSelStart(0);
            Edit->SetSelLength(0);
            SimulateText(("0503" + Year).c_str());
            EXPECT_EQ(Edit->Text(), Shown);
            const TDateTime Typed = Edit->Date();
            EXPECT_EQ(Typed, D(Four ? Y : ExpandYear(Y % 100), 3, 5)) << "typed";
            Edit->SetDate(Typed);
            EXPECT_EQ(Edit->Text(), Shown) << "typed, given back";
            EXPECT_EQ(Edit->Date(), Typed);
        }
    }
}

TEST_F(DateEditFixture, AltDownOpensTheCalendarUnderTheEdit)
{
    Edit->SetDate(D(2021, 3, 10));
    SimulateKey(VK_DOWN, {ssAlt});
    ASSERT_TRUE(Edit->PopupVisible());
    TPopupCalendar* P = Edit->PopupCalendar();
    ASSERT_NE(P, nullptr);
    const TPoint EditOnScreen = Form->ClientToScreen({Edit->Left(), Edit->Top()});
    EXPECT_EQ(P->Top(), EditOnScreen.Y + Edit->Height());
    // Right-aligned with the edit, unless that would leave the screen.
    const int Right = EditOnScreen.X - (P->Width() - Edit->Width());
    EXPECT_EQ(P->Left(), Right < 0 ? EditOnScreen.X : Right);
    EXPECT_EQ(P->Calendar()->CalendarDate(), D(2021, 3, 10));
    EXPECT_TRUE(Edit->Focused()) << "the edit keeps the focus";
    // The calendar has its window: the pop-up shows the month, not an
    // empty box.
    EXPECT_TRUE(P->Calendar()->HandleAllocated());
    EXPECT_TRUE(P->Calendar()->Showing());
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLong(P->Handle(), GWL_HWNDPARENT)), Form->Handle())
        << "owned by the form, so that a modal form lets the calendar take the mouse";
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR")) {
        TBitmap Shot;
        GrabWindow(P, &Shot);
        WriteBytes(std::filesystem::path(Dir) / "date-edit-calendar.png", Shot.SaveToPngBytes());
    }

    SimulateKey(VK_NEXT);
    SimulateKey(VK_RIGHT);
    EXPECT_EQ(P->Calendar()->CalendarDate(), D(2021, 4, 11)) << "keys go to the calendar";
    EXPECT_EQ(Edit->Date(), D(2021, 3, 10)) << "the edit waits for the choice";
    SimulateKey(VK_RETURN);
    EXPECT_FALSE(Edit->PopupVisible());
    EXPECT_EQ(Edit->Date(), D(2021, 4, 11)) << "Enter accepts";

    SimulateKey(VK_DOWN, {ssAlt});
    SimulateKey(VK_NEXT);
    SimulateKey(VK_ESCAPE);
    EXPECT_FALSE(Edit->PopupVisible());
    EXPECT_EQ(Edit->Date(), D(2021, 4, 11)) << "Escape closes without taking the date";

    Edit->DoClick();
    ASSERT_TRUE(Edit->PopupVisible());
    SimulateClick(P->Buttons(2), 5, 5);
    EXPECT_TRUE(Edit->PopupVisible()) << "the month buttons leave it open";
    EXPECT_EQ(P->Calendar()->Month(), 5);
    SimulateClick(P->Buttons(1), 5, 5);
    TylCalendar* Cal = P->Calendar();
    const TRect Cell = Cal->CellRect(2, 3);
    const int Day = Cal->DayOfCell(2, 3);
    SimulateClick(Cal, (Cell.Left + Cell.Right) / 2, (Cell.Top + Cell.Bottom) / 2);
    EXPECT_FALSE(Edit->PopupVisible()) << "a click on a day closes it";
    EXPECT_EQ(Edit->Date(), D(2021, 4, Day));

    Edit->DoClick();
    Other->SetFocus();
    EXPECT_FALSE(Edit->PopupVisible()) << "losing the focus closes it";
}

// The calendar under the edit is a window of its own that no window
// manager frames: it draws its one-pixel border itself, or it would melt
// into the dialog behind it (a combo box there seems to run into it).
TEST_F(DateEditFixture, CalendarHasItsBorder)
{
    Edit->SetDate(D(2021, 3, 10));
    Edit->DoClick();
    ASSERT_TRUE(Edit->PopupVisible());
    TPopupCalendar* P = Edit->PopupCalendar();
    ASSERT_NE(P, nullptr);
    TBitmap Shot;
    GrabWindow(P, &Shot);
    ASSERT_EQ(Shot.Width(), P->Width()) << "the window is shown whole, border included";
    ASSERT_EQ(Shot.Height(), P->Height());
    const int W = Shot.Width();
    const int H = Shot.Height();
    const TRect Edges[] = {
        {0, 0, W, 1},         // top
        {0, H - 1, W, H},     // bottom
        {0, 0, 1, H},         // left
        {W - 1, 0, W, H},     // right
    };
    for (const TRect& E : Edges) {
        SCOPED_TRACE(testing::Message() << E.Left << "," << E.Top << "-" << E.Right << "," << E.Bottom);
        EXPECT_EQ(CountPixels(Shot, E, clWindowFrame), E.Width() * E.Height());
    }
    const TPoint ClientOnScreen = P->ClientToScreen({0, 0});
    EXPECT_EQ(ClientOnScreen.X, P->Left() + 1) << "the days lie inside the border";
    EXPECT_EQ(ClientOnScreen.Y, P->Top() + 1);
}

// Enter and Esc on the open calendar are the calendar's even in a dialog
// that answers them itself (in its key preview, as the program's dialogs
// do, or by its Ok and Cancel buttons): Enter takes the date shown and
// leaves the dialog open, Esc closes the calendar only. With the calendar
// closed the keys answer the dialog.
TEST_F(DateEditFixture, EnterAndEscOnTheCalendarStayWithTheCalendar)
{
    struct Preview : TComponent {
        Preview() : TComponent(nullptr) {}
        TForm* Form = nullptr;
        void KeyDown(TObject*, Word& Key, TShiftState)
        {
            if (Key == VK_RETURN || Key == VK_ESCAPE) {
                Form->SetModalResult(Key == VK_RETURN ? mrOk : mrCancel);
                Key = 0;
            }
        }
        void KeyPress(TObject*, char& Key)
        {
            if (Key == '\r' || Key == '\x1B')
                Key = 0;
        }
    } P;
    P.Form = Form.get();
    auto* Ok = new TButton(Form.get());
    Ok->SetParent(Form.get());
    Ok->SetBounds(10, 100, 75, 25);
    Ok->SetModalResult(mrOk);
    auto* Cancel = new TButton(Form.get());
    Cancel->SetParent(Form.get());
    Cancel->SetBounds(90, 100, 75, 25);
    Cancel->SetModalResult(mrCancel);
    struct Case {
        const char* Name;
        bool ByPreview;  // else by the Ok and Cancel buttons
        bool Open;
        Word Key;
        TDateTime Want;
        int WantResult;
    };
    const Case Cases[] = {
        {"preview, open, Enter", true, true, VK_RETURN, D(2021, 3, 11), mrNone},
        {"preview, open, Esc", true, true, VK_ESCAPE, D(2021, 3, 10), mrNone},
        {"preview, closed, Enter", true, false, VK_RETURN, D(2021, 3, 10), mrOk},
        {"preview, closed, Esc", true, false, VK_ESCAPE, D(2021, 3, 10), mrCancel},
        {"buttons, open, Enter", false, true, VK_RETURN, D(2021, 3, 11), mrNone},
        {"buttons, open, Esc", false, true, VK_ESCAPE, D(2021, 3, 10), mrNone},
        {"buttons, closed, Enter", false, false, VK_RETURN, D(2021, 3, 10), mrOk},
        {"buttons, closed, Esc", false, false, VK_ESCAPE, D(2021, 3, 10), mrCancel},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Form->SetKeyPreview(C.ByPreview);
        Form->OnKeyDown = C.ByPreview ? TKeyEvent(&P, &Preview::KeyDown) : TKeyEvent();
        Form->OnKeyPress = C.ByPreview ? TKeyPressEvent(&P, &Preview::KeyPress) : TKeyPressEvent();
        Ok->SetDefault(!C.ByPreview);
        Cancel->SetCancel(!C.ByPreview);
        Edit->SetDate(D(2021, 3, 10));
        Edit->SetFocus();
        Application->ProcessMessages();
        if (C.Open) {
            SimulateKey(VK_DOWN, {ssAlt});
            ASSERT_TRUE(Edit->PopupVisible());
            SimulateKey(VK_RIGHT);
        }
        Form->SetModalResult(mrNone);
        SimulateKey(C.Key);
        Application->ProcessMessages();
        EXPECT_FALSE(Edit->PopupVisible());
        EXPECT_EQ(Edit->Date(), C.Want);
        EXPECT_EQ(Form->ModalResult(), C.WantResult);
    }
}

TEST_F(DateEditFixture, CalendarOpensAboveNearTheScreenBottom)
{
    SystemMetricsScope Metrics;
    Metrics->SetScreen(800, 600);
    const TPoint Origin = Form->ClientToScreen({0, 0});
    Edit->SetTop(600 - Origin.Y - 30);
    Edit->DoClick();
    ASSERT_TRUE(Edit->PopupVisible());
    const TPoint EditOnScreen = Form->ClientToScreen({Edit->Left(), Edit->Top()});
    EXPECT_EQ(Edit->PopupCalendar()->Top(), EditOnScreen.Y - Edit->PopupCalendar()->Height());
    Edit->DoClick();
    EXPECT_FALSE(Edit->PopupVisible()) << "the button closes it again";
}

TEST_F(DateEditFixture, DialogStyleAndAcceptDate)
{
    Edit->SetCalendarStyle(csDialog);
    EXPECT_EQ(Edit->Popup(), nullptr);
    Edit->SetDate(D(2021, 6, 15));
    TDateTime Offered = 0;
    struct Guard {
        TDateTime* Offered;
        void Accept(TObject*, TDateTime& Date, bool& Action)
        {
            *Offered = Date;
            Date += 1;
            Action = true;
        }
    } G {&Offered};
    Edit->OnAcceptDate = TExecDateDialog(&G, &Guard::Accept);
    ModalHookScope Hook([](TCustomForm& F) {
        auto& Dlg = dynamic_cast<TSelectDateDlg&>(F);
        EXPECT_EQ(Dlg.Date(), D(2021, 6, 15));
        Dlg.Calendar()->NextMonth();
        Dlg.SetModalResult(mrOk);
    });
    Edit->DoClick();
    EXPECT_EQ(Offered, D(2021, 7, 15));
    EXPECT_EQ(Edit->Date(), D(2021, 7, 16)) << "the handler may change the date";
}

TEST(TCustomComboEdit, ReadOnlyAndDirectInputRules)
{
    auto Form = MakeForm(300, 100);
    auto* Edit = new TFilenameEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 200, 21);
    Form->Show();
    int Clicks = 0;
    struct Counter {
        int* N;
        void Hit(TObject*) { ++*N; }
    } C {&Clicks};
    Edit->OnButtonClick = TNotifyEvent(&C, &Counter::Hit);
    DialogHookScope NoDialog([](TCommonDialog&) { return false; });
    Edit->SetReadOnly(true);
    Edit->DoClick();
    EXPECT_EQ(Clicks, 0) << "read-only without AlwaysEnable";
    Edit->SetAlwaysEnable(true);
    Edit->DoClick();
    EXPECT_EQ(Clicks, 1);
    Edit->SetReadOnly(false);
    Edit->SetDirectInput(false);
    Edit->SetFocus();
    SimulateText("abc");
    EXPECT_EQ(Edit->Text(), "") << "no typing without direct input";
    SimulateKey(VK_DOWN, {ssAlt});
    // Alt let go as well, or it stays held for the tests after this one.
    SimulateKeyUp(VK_MENU, {});
    EXPECT_EQ(Clicks, 2) << "but the button's key works";
    Edit->SetButtonWidth(Edit->ClientWidth());
    EXPECT_LT(Edit->ButtonWidth(), Edit->ClientWidth()) << "a button as wide as the edit is refused";
    auto Bmp = Render(Form.get());
    SavePng(*Bmp, "file-edit");
}

TEST(TFilenameEdit, NamesQuotesAndTheDialog)
{
    TempDir Dir;
    auto Form = MakeForm(300, 100);
    auto* Edit = new TFilenameEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 200, 21);
    Form->Show();

    Edit->SetFileName("/tmp/Новая накладная.xls"_a);
    EXPECT_EQ(Edit->Text(), "\"/tmp/Новая накладная.xls\""_a);
    EXPECT_EQ(Edit->FileName(), "/tmp/Новая накладная.xls"_a) << "read back without quotes";
    ExpectRaises<EComboEditError>([&] { Edit->SetFileName("a|b"); }, "Invalid file name - a|b");
    EXPECT_EQ(Edit->Filter(), "All files (*.*)|*.*");
    EXPECT_EQ(Edit->DialogTitle(), "Browse");

    // A path of 300 characters goes through whole.
    const std::string Sub(250, 'd');
    std::filesystem::create_directories(Dir.Path() / Sub);
    const std::string Name(40, 'f');
    WriteBytes(Dir.Path() / Sub / Name, "x");
    const AnsiString Long = AnsiString::FromUtf8((Dir.Path() / Sub / Name).string());
    ASSERT_GT(Long.Length(), 300);
    Edit->SetFileName(Long);
    EXPECT_EQ(Edit->FileName(), Long);
    EXPECT_EQ(Edit->LongFormOfName(), AnsiString(Name));

    AnsiString Seen;
    DialogHookScope Hook([&](TCommonDialog& Dlg) {
        auto& Open = dynamic_cast<TOpenDialog&>(Dlg);
        Seen = Open.InitialDir();
        Open.SetFileName(AnsiString::FromUtf8((Dir.Path() / "chosen file.xls").string()));
        return true;
    });
    Edit->DoClick();
    EXPECT_EQ(Seen, AnsiString::FromUtf8((Dir.Path() / Sub).string())) << "the dialog starts in the name's folder";
    EXPECT_EQ(Edit->FileName(), AnsiString::FromUtf8((Dir.Path() / "chosen file.xls").string()));

    Edit->SetAcceptFiles(true);
    SimulateDropFiles(Edit->Handle(), {Long, "/tmp/second"}, {5, 5});
    EXPECT_EQ(Edit->FileName(), Long) << "one dropped name, whole";
}

// A file dropped from a folder whose name the program's text cannot hold
// is refused with the file dialogs' message, and the edit keeps its name:
// taken with '?' for the character, it would name another file. A name
// the text holds is taken; the check looks at the taken names only.
TEST(TFilenameEdit, RefusesADroppedNameTheTextCannotHold)
{
    const struct {
        const char* Folder;
        bool Taken;
    } Cases[] = {
        {"Магазин", true},  // Cyrillic: the code page holds it
        {"Mü", false},      // no CP1251 byte for ü
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder);
        TempDir Dir;
        std::filesystem::create_directory(Dir.Path() / C.Folder);
        const std::string Dropped = (Dir.Path() / C.Folder / "Накладная.xls").string();
        WriteBytes(Dropped, "x");
        auto Form = MakeForm(300, 100);
        auto* Edit = new TFilenameEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 200, 21);
        Form->Show();
        const AnsiString Before = AnsiString::FromUtf8((Dir.Path() / "before.xls").string());
        Edit->SetFileName(Before);
        Edit->SetAcceptFiles(true);
        int Drops = 0;
        struct Counter {
            int* N;
            void Hit(TObject*) { ++*N; }
        } Count {&Drops};
        Edit->OnDropFiles = TNotifyEvent(&Count, &Counter::Hit);
        std::vector<std::string> Boxes;
        const MessageBoxHookScope Box([&](const AnsiString& Text, const AnsiString&, UINT) {
            Boxes.push_back(Text.ToUtf8());
            return int(IDOK);
        });
        // The second name is not taken by a single-file edit, so not looked at.
        SimulateDropSystemFiles(Edit->Handle(), {Dropped, "/tmp/Mü/second.xls"}, {5, 5});
        if (C.Taken) {
            EXPECT_TRUE(Boxes.empty());
            EXPECT_EQ(Edit->FileName().ToUtf8(), Dropped);
            EXPECT_EQ(Drops, 1);
            continue;
        }
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0], "Имя файла или его папки содержит знаки, которые программа не может "
                            "использовать:\n"
                                + AnsiString::FromUtf8(Dropped).ToUtf8()
                                + "\nОни показаны знаком \"?\". Переименуйте файл или папку "
                                  "либо выберите другой файл.");
        EXPECT_EQ(Edit->FileName(), Before);
        EXPECT_EQ(Drops, 0);
    }
}

