// The month calendar, the pop-up calendar and the date dialog: month
// layout by start of week, navigation by keys, clicks and buttons, and
// the painted grid.

#include "common/components/PickDate.h"

#include "tests/common/components/ComponentsTestKit.h"
#include "tests/support/SettingsScope.h"

#include "platform/classes/Strings.h"
#include "platform/forms/InputSimulation.h"

#include <gtest/gtest.h>

using namespace components_test;

namespace {

// Each test gets its own 260 by 200 form with the calendar at 10,10, sized 220 by 150. The form is
// shown before the calendar takes the focus, and the simulated keys in the tests go to that
// focused calendar.
struct CalendarFixture : ::testing::Test {
    CalendarFixture() : Form(MakeForm(260, 200))
    {
        Cal = new TylCalendar(Form.get());
        Cal->SetParent(Form.get());
        Cal->SetBounds(10, 10, 220, 150);
        Form->Show();
        Cal->SetFocus();
    }
    // Declared before Form, so the Russian settings are in place before the form and calendar are
    // built, and stay until after the form is freed, since members are destroyed in reverse order.
    RussianSettingsScope Ru;
    std::unique_ptr<TForm> Form;
    // Created with the form as its owner; the fixture never deletes it.
    TylCalendar* Cal = nullptr;
};

/// Pixels of smoothed red text: red well above green and blue.
int CountReddish(TBitmap& Bmp, const TRect& R)
{
    int N = 0;
    for (int Y = R.Top; Y < R.Bottom; ++Y)
        for (int X = R.Left; X < R.Right; ++X) {
            const COLORREF C = PixelOf(Bmp, X, Y);
            // The bool adds 1 when red is above 120 and green and blue are each more than 60 below
            // it: (200,100,100) counts, (200,150,100) does not, because 150 + 60 is not below 200.
            N += GetRValue(C) > 120 && GetGValue(C) + 60 < GetRValue(C) && GetBValue(C) + 60 < GetRValue(C);
        }
    return N;
}

// Years must lie in 1..9999, the range the cast to Word and the calendar tests below work within.
TDateTime D(int Y, int M, int Dd)
{
    return EncodeDate(Word(Y), Word(M), Word(Dd));
}

} // namespace

TEST_F(CalendarFixture, MonthStartsInTheRightColumn)
{
    Cal->SetStartOfWeek(Mon);
    Cal->SetCalendarDate(D(2024, 1, 15)); // 1 January 2024 is a Monday
    // Cells are addressed as (column, row). Row 1 is the first week, so the 15th is in row 3,
    // column 0, and the 17th is two columns right of it.
    EXPECT_EQ(Cal->CellText(0, 1), "1");
    EXPECT_EQ(Cal->CellText(0, 0), "Пн"_a) << "row 0 holds the day names";
    EXPECT_EQ(Cal->CellText(2, 3), "17");
    EXPECT_EQ(Cal->Col(), 0);
    EXPECT_EQ(Cal->Row(), 3) << "the selection is on the 15th";

    Cal->SetCalendarDate(D(2024, 9, 10)); // 1 September 2024 is a Sunday
    // With Monday first, a Sunday 1st fills only the last cell of row 1. The 30th then falls on
    // the Monday of row 6, so the month spans six rows.
    EXPECT_EQ(Cal->CellText(6, 1), "1") << "in the last column of row 1, not row 0";
    EXPECT_EQ(Cal->CellText(0, 1), "");
    EXPECT_EQ(Cal->CellText(0, 6), "30");

    // Changing the start of week lays out the same month again: the Sunday 1st moves to column 0.
    Cal->SetStartOfWeek(Sun);
    EXPECT_EQ(Cal->CellText(0, 1), "1");
    EXPECT_EQ(Cal->CellText(0, 0), "Вс"_a);
}

TEST_F(CalendarFixture, DatePartsAndYearsKeepTheDayValid)
{
    // Each step keeps the day valid for the new month. 29 Feb 2000 plus a year has no 29th and
    // becomes 28 Feb 2001, while 31 Jan 2000 to February clamps to the leap day 29.
    Cal->SetCalendarDate(D(2000, 2, 29));
    Cal->NextYear();
    EXPECT_EQ(Cal->CalendarDate(), D(2001, 2, 28));
    Cal->SetCalendarDate(D(2001, 1, 31));
    Cal->SetMonth(2);
    EXPECT_EQ(Cal->CalendarDate(), D(2001, 2, 28));
    EXPECT_FALSE(Cal->UseCurrentDate());
    Cal->SetCalendarDate(D(2000, 1, 31));
    Cal->SetMonth(2);
    EXPECT_EQ(Cal->CalendarDate(), D(2000, 2, 29));
    // Out-of-range parts are dropped, not clamped: day 31 in February and month 13 both leave the
    // date as it was.
    Cal->SetDay(31);
    EXPECT_EQ(Cal->Day(), 29) << "a day past the month's end is ignored";
    Cal->SetMonth(13);
    EXPECT_EQ(Cal->Month(), 2);
    Cal->SetCalendarDate(D(2000, 3, 31));
    // The clamp carries on: going back from 31 March gives 29 February, and going forward again
    // gives 29 March, not 31.
    Cal->PrevMonth();
    EXPECT_EQ(Cal->CalendarDate(), D(2000, 2, 29));
    Cal->NextMonth();
    EXPECT_EQ(Cal->CalendarDate(), D(2000, 3, 29));
}

TEST_F(CalendarFixture, KeysAndClicksMoveTheDate)
{
    int Changes = 0;
    // A local struct bound as the OnChange handler, so the test can count change events.
    struct Counter {
        int* N;
        void Hit(TObject*) { ++*N; }
    } C {&Changes};
    Cal->OnChange = TNotifyEvent(&C, &Counter::Hit);
    // 31 May 2021 is a Monday, and 1 May is a Saturday in row 1. That puts 30 May at the Sunday
    // end of row 5 and 31 May alone in row 6.
    Cal->SetCalendarDate(D(2021, 5, 31));
    SimulateKey(VK_RIGHT);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 6, 1)) << "past the last day into the next month";
    SimulateKey(VK_LEFT);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 31));
    SimulateKey(VK_SUBTRACT);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 30));
    SimulateKey(VK_DOWN);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 30)) << "no day below the last Sunday";
    SimulateKey(VK_UP);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 23)) << "a row up is a week earlier";
    // With Monday first, row 2 starts on 3 May, so column 2 is Wednesday the 5th.
    const TRect R = Cal->CellRect(2, 2); // Wednesday of week 2: 5 May 2021
    SimulateClick(Cal, (R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 5));
    const TRect Empty = Cal->CellRect(0, 1); // before the 1st
    SimulateClick(Cal, (Empty.Left + Empty.Right) / 2, (Empty.Top + Empty.Bottom) / 2);
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 5)) << "an empty cell cannot be chosen";
    SimulateText("t");
    EXPECT_EQ(Cal->CalendarDate(), Date());
    // At the least Right, Left, minus, Up, the click and 't' each change the date.
    EXPECT_GE(Changes, 7);
    Cal->SetReadOnly(true);
    Cal->SetCalendarDate(D(2021, 5, 5));
    // One row below the earlier cell is 12 May, which a read-only calendar does not take.
    SimulateClick(Cal, (R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2 + R.Height());
    EXPECT_EQ(Cal->CalendarDate(), D(2021, 5, 5)) << "a read-only calendar keeps its date";
}

// The first and last days a date can hold: a key stepping past them left
// the calendar on a day it could not draw, and said so in a bare English
// conversion error.
TEST_F(CalendarFixture, KeysStopAtTheFirstAndLastDay)
{
    struct Case { TDateTime Start; Word Key; TDateTime Expected; };
    const Case Cases[] = {
        {D(9999, 12, 31), VK_RIGHT, D(9999, 12, 31)},   // no day after the last
        {D(9999, 12, 31), VK_ADD, D(9999, 12, 31)},
        {D(1, 1, 1), VK_LEFT, D(1, 1, 1)},              // no day before the first
        {D(1, 1, 1), VK_SUBTRACT, D(1, 1, 1)},
        {D(9999, 12, 30), VK_RIGHT, D(9999, 12, 31)},   // up to the last day still
        {D(1, 1, 2), VK_LEFT, D(1, 1, 1)},
        {D(1900, 1, 1), VK_LEFT, D(1899, 12, 31)},      // across the date origin
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(FormatDateTime("dd.mm.yyyy", C.Start) + " key " + IntToStr(C.Key));
        Cal->SetCalendarDate(C.Start);
        // Collects any exception raised while the key is handled; the empty vector expected below
        // means none was raised.
        const ExceptionCollector Caught;
        SimulateKey(C.Key);
        EXPECT_EQ(Caught.Errors, std::vector<std::string>{});
        EXPECT_EQ(Cal->CalendarDate(), C.Expected);
        // The selected cell must show the current day, so the grid was laid out for the date that
        // was kept.
        EXPECT_EQ(Cal->CellText(Cal->Col(), Cal->Row()), IntToStr(Cal->Day()));
    }
    Cal->SetCalendarDate(D(2020, 5, 5));
    // One day past 31 Dec 9999 is refused, and 5 May 2020 stays.
    Cal->SetCalendarDate(D(9999, 12, 31) + 1);
    EXPECT_EQ(Cal->CalendarDate(), D(2020, 5, 5)) << "a value past 9999 is not shown";
}

TEST_F(CalendarFixture, WeekendsArePaintedInTheirColour)
{
    Cal->SetCalendarDate(D(2021, 5, 12));
    auto Bmp = Render(Form.get());
    SavePng(*Bmp, "calendar");
    // 12 May 2021 is in row 3. Row 2 holds Monday 3 May in column 0 and Sunday 9 May in column 6.
    const TRect Sunday = Cal->CellRect(6, 2);
    const TRect Monday = Cal->CellRect(0, 2);
    const auto OnForm = [&](TRect R) {
        // Maps calendar coordinates onto the rendered form: the calendar's position plus one pixel
        // on each axis.
        OffsetRect(R, Cal->Left() + 1, Cal->Top() + 1);
        return R;
    };
    EXPECT_GT(CountReddish(*Bmp, OnForm(Sunday)), 3);
    EXPECT_EQ(CountReddish(*Bmp, OnForm(Monday)), 0);
    const TRect Selected = Cal->CellRect(Cal->Col(), Cal->Row());
    EXPECT_GT(CountPixels(*Bmp, OnForm(Selected), clHighlight), 20);
}

TEST(TPopupCalendar, ValuesAndNavigation)
{
    const RussianSettingsScope Ru;
    auto Owner = MakeForm(100, 100);
    TPopupCalendar* P = MakePopupCalendar(Owner.get());
    // The pop-up has a fixed size whatever its owner's size.
    EXPECT_EQ(P->Width(), 187);
    EXPECT_EQ(P->Height(), 124);
    P->WriteValue(Variant(D(2020, 3, 15)));
    EXPECT_EQ(P->ReadValue().AsDateTime(), D(2020, 3, 15));
    EXPECT_EQ(P->TitleLabel()->Caption(), "Март, 2020"_a);
    auto Bmp = Render(P);
    SavePng(*Bmp, "popup-calendar");
    EXPECT_GT(CountPixels(*Bmp, {0, 0, 30, 18}, clBlack), 10) << "the year and month buttons";
    Word Key = VK_NEXT;
    // HandleKey takes the key by reference, hence the variable. Page Down is a month on; with
    // Ctrl, Page Up is a year back.
    P->HandleKey(Key, {});
    EXPECT_EQ(P->Calendar()->CalendarDate(), D(2020, 4, 15));
    Key = VK_PRIOR;
    P->HandleKey(Key, {ssCtrl});
    EXPECT_EQ(P->Calendar()->CalendarDate(), D(2019, 4, 15));
    P->Buttons(3)->Click();
    EXPECT_EQ(P->Calendar()->CalendarDate(), D(2020, 4, 15)) << "the next-year button";
    // A mask with no digits and a Null both fall back to today.
    P->WriteValue(Variant(AnsiString("  .  .    ")));
    EXPECT_EQ(P->Calendar()->CalendarDate(), Date()) << "an empty mask shows today";
    P->WriteValue(Null());
    EXPECT_EQ(P->Calendar()->CalendarDate(), Date());
}

TEST(TSelectDateDlg, KeysNavigateAndEnterAccepts)
{
    const RussianSettingsScope Ru;
    TDateTime Date = D(2022, 1, 10);
    int Round = 0;
    ModalHookScope Hook([&](TCustomForm& F) {
        auto& Dlg = dynamic_cast<TSelectDateDlg&>(F);
        // Only the first showing of the dialog is driven; the counter keeps later showings
        // untouched.
        if (Round++ == 0) {
            EXPECT_EQ(Dlg.Caption(), "Дата накладной"_a);
            EXPECT_EQ(Dlg.Calendar()->StartOfWeek(), Mon);
            EXPECT_EQ(Dlg.Buttons(1)->Hint(), "Назад"_a);
            EXPECT_EQ(Dlg.Buttons(0)->Hint(), "Previous Year|") << "empty hints keep the default";
            Word K = VK_NEXT;
            Dlg.Perform(WM_KEYDOWN, K, 0);
            K = VK_TAB;
            // Sets the modifier state the dialog reads while handling the key messages sent by
            // Perform.
            SetKeyStateForTest(VK_SHIFT, false);
            Dlg.Perform(WM_KEYDOWN, K, 0);
            K = VK_NEXT;
            SetKeyStateForTest(VK_CONTROL, true);
            Dlg.Perform(WM_KEYDOWN, K, 0);
            SetKeyStateForTest(VK_CONTROL, false);
            K = VK_RETURN;
            Dlg.Perform(WM_KEYDOWN, K, 0);
        }
    });
    TStringList Hints;
    Hints.Add("");
    Hints.Add("Назад"_a);
    // Passes the caption, Monday first, Saturday and Sunday as weekends in red, and the hint list.
    // Its empty first entry leaves button 0's default hint.
    ASSERT_TRUE(PickDateInDialog(Date, "Дата накладной"_a, Mon, TDaysOfWeek{Sun, Sat}, clRed, &Hints));
    EXPECT_EQ(Date, D(2023, 3, 10)) << "a month, another month, then a year on";

    ModalHookScope Cancel([](TCustomForm& F) { F.Perform(WM_KEYDOWN, VK_ESCAPE, 0); });
    TDateTime Kept = D(2022, 1, 10);
    // Escape cancels: the call returns false and leaves the date as passed in.
    EXPECT_FALSE(PickDateInDialog(Kept, "", Mon, {Sun}, clRed, nullptr));
    EXPECT_EQ(Kept, D(2022, 1, 10));
}
