#include "platform/forms/Mask.h"
#include "platform/forms/StdCtrls.h"

#include "platform/forms/Forms.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/InputSimulation.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/StrUtils.h"

#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <string>

namespace {

/// A form with one control of type T on it, shown and focused.
template <class T>
class OnForm {
public:
    OnForm()
    {
        Form = std::make_unique<TForm>(nullptr, 0);
        Form->SetBounds(0, 0, 300, 200);
        Control = new T(Form.get());
        Control->SetParent(Form.get());
        Form->Show();
        Control->SetFocus();
    }
    void Type(const AnsiString& Keys)
    {
        for (int I = 1; I <= Keys.Length(); ++I)
            Control->Perform(WM_CHAR, static_cast<unsigned char>(Keys[I]));
    }
    void Key(Word K) { Control->Perform(WM_KEYDOWN, K); }

    std::unique_ptr<TForm> Form;
    T* Control = nullptr;
};

/// Counts the change events it is hooked to.
struct ChangeCounter {
    int N = 0;
    void Changed(TObject*) { ++N; }
};

struct MaskEditCase {
    const char* Mask;
    const char* Keys;
    const char* Text;
    const char* EditText;
};
const MaskEditCase MaskEditCases[] = {
    {"!99/99/9999;1; ", "31122024", "31.12.2024", "31.12.2024"}, // the date edit's mask
    {"!99/99/9999;1; ", "0102", "01.02.    ", "01.02.    "},     // a date typed halfway
    {"!99/99/9999;1;_", "1x5", "15.  .    ", "15.__.____"},       // a letter beeps and is dropped
    {"000-00;0;_", "12345", "12345", "123-45"},                   // literals left out of Text
    {">LLL", "abc", "ABC", "ABC"},                                // upper-casing
    {"", "free", "free", "free"},                                 // no mask: a plain edit
};

TEST(TMaskEdit, TypedKeysGiveTextAndEditText)
{
    const RussianSettingsScope Ru;
    for (const MaskEditCase& C : MaskEditCases) {
        SCOPED_TRACE(std::string(C.Mask) + " / " + C.Keys);
        OnForm<TMaskEdit> F;
        F.Control->SetEditMask(C.Mask);
        F.Control->SetSelStart(0);
        F.Type(C.Keys);
        EXPECT_EQ(F.Control->Text(), C.Text);
        EXPECT_EQ(F.Control->EditText(), C.EditText);
        EXPECT_TRUE(F.Control->Modified());
    }
}

TEST(TMaskEdit, TextSetByTheProgramIsShownThroughTheMask)
{
    const RussianSettingsScope Ru;
    OnForm<TMaskEdit> F;
    F.Control->SetEditMask("!99/99/9999;1; ");
    F.Control->SetText("05.06.2023");
    EXPECT_EQ(F.Control->EditText(), "05.06.2023");
    F.Control->SetText("");
    EXPECT_EQ(F.Control->EditText(), "  .  .    ");
    EXPECT_FALSE(F.Control->Modified());
}

TEST(TMaskEdit, EscapeGivesBackTheTextOfEntering)
{
    const RussianSettingsScope Ru;
    OnForm<TMaskEdit> F;
    F.Control->SetEditMask("!99/99/9999;1; ");
    F.Control->SetText("05.06.2023");
    F.Control->Perform(CM_ENTER);
    F.Control->SetSelStart(0);
    F.Type("11");
    EXPECT_EQ(F.Control->Text(), "11.06.2023");
    F.Type(AnsiString(char(VK_ESCAPE)));
    EXPECT_EQ(F.Control->Text(), "05.06.2023");
    EXPECT_FALSE(F.Control->Modified());
}

TEST(TMaskEdit, IncompleteRequiredTextRaisesOnValidation)
{
    OnForm<TMaskEdit> F;
    F.Control->SetEditMask("000;1;_");
    F.Control->SetSelStart(0);
    F.Type("12");
    ExpectRaises<EDBEditError>([&] { F.Control->ValidateEdit(); },
                               "Invalid input value.  Use escape key to abandon changes");
    EXPECT_EQ(F.Control->SelStart(), 2) << "the caret goes to the missing digit";
    F.Type("3");
    F.Control->ValidateEdit();
}

TEST(TEdit, TypingReplacesTheSelectionAndRespectsMaxLength)
{
    OnForm<TEdit> F;
    F.Control->SetText("hello");
    F.Control->SetMaxLength(6);
    F.Control->SelectAll();
    F.Type("ab");
    EXPECT_EQ(F.Control->Text(), "ab");
    F.Type("cdefg");
    EXPECT_EQ(F.Control->Text(), "abcdef") << "the seventh character is refused";
    F.Key(VK_HOME);
    F.Key(VK_DELETE);
    EXPECT_EQ(F.Control->Text(), "bcdef");
    F.Type(AnsiString(char(VK_BACK)));
    EXPECT_EQ(F.Control->Text(), "bcdef") << "nothing before the caret";
}

namespace {

/// An edit that tells where it draws each position.
class ProbedEdit : public TEdit {
public:
    using TEdit::TEdit;
    using TCustomEdit::PosToX;
};

} // namespace

// A click puts the caret at the position nearest to it, in a short text as
// in one pasted hundreds of kilobytes long (where the click took hours).
TEST(TEdit, ClickPutsTheCaretAtTheNearestPosition)
{
    struct Case {
        const char* What;
        int Copies; // of "Шишка "
    };
    const Case Cases[] = {
        {"a short text", 1},
        {"a text pasted hundreds of kilobytes long", 100000},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        OnForm<ProbedEdit> F;
        F.Control->SetBounds(0, 0, 200, 21);
        AnsiString Text;
        for (int I = 0; I < C.Copies; ++I)
            Text += "Шишка "_a;
        F.Control->SetText(Text);
        ProbedEdit& E = *F.Control;
        auto ClickAt = [&](int X) {
            SimulateClick(&E, X, 10);
            return E.SelStart();
        };
        EXPECT_EQ(ClickAt(0), 0) << "left of the text";
        for (int P = 0; P < 5; ++P) {
            SCOPED_TRACE(P);
            const int X = E.PosToX(P);
            const int Next = E.PosToX(P + 1);
            EXPECT_EQ(ClickAt(X), P) << "on the position";
            EXPECT_EQ(ClickAt((X + Next) / 2 - 1), P) << "left of the middle";
            EXPECT_EQ(ClickAt((X + Next) / 2 + 2), P + 1) << "right of the middle";
        }
    }
}

// Typed on the keyboard, every character with a CP1251 byte reaches the
// edit, also those whose key has no virtual-key code of its own.
TEST(TEdit, KeyboardTypesEveryRussianCharacter)
{
    OnForm<TEdit> F;
    const char* const Typed[] = {
        "Накладная №245",         // "№": Shift+3 of the Russian layout, a key without a name
        "ООО «Ромашка» — ёЁ",     // guillemets, dash and Ё
        "1 200,50-\"Bosch\"",    // punctuation keys
    };
    for (const char* T : Typed) {
        SCOPED_TRACE(T);
        F.Control->SetText("");
        SimulateText(AnsiString::FromUtf8(T));
        EXPECT_EQ(F.Control->Text(), AnsiString::FromUtf8(T));
    }
}

TEST(TMemo, EnteringKeepsTheCaretAndTypingReplacesNothing)
{
    OnForm<TEdit> Other;
    OnForm<TMemo> M;
    M.Control->SetText("first\r\nsecond");
    M.Control->SetSelStart(0);
    Other.Control->SetFocus();
    M.Control->SetFocus();  // an edit would select all here
    EXPECT_EQ(M.Control->SelLength(), 0);
    M.Type("x");
    EXPECT_EQ(M.Control->Text(), "xfirst\r\nsecond");
}

// A click in a memo puts the caret on the line clicked, at the nearest
// position of that line: typing and inserting a variable in a text
// element's editor go where the operator clicked.
TEST(TMemo, ClickPutsTheCaretOnTheLineClicked)
{
    OnForm<TMemo> M;
    M.Control->SetBounds(0, 0, 200, 120);
    M.Control->SetText("first\r\nsecond\r\nthird"_a);
    TBitmap Measure;
    Measure.Canvas()->Font()->Assign(M.Control->Font());
    const int H = Measure.Canvas()->TextHeight("Ag");
    struct Case {
        const char* What;
        int Line; // clicked at its middle; -1: below the last line
        bool Right; // at the right edge, else the left
        int Caret;
    };
    const Case Cases[] = {
        {"start of the first line", 0, false, 0},
        {"end of the first line", 0, true, 5},
        {"start of the second line", 1, false, 7},
        {"end of the third line", 2, true, 20},
        {"below the last line", -1, false, 15},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const int Y = C.Line < 0 ? 100 : 2 + C.Line * H + H / 2;
        SimulateClick(M.Control, C.Right ? 190 : 1, Y);
        EXPECT_EQ(M.Control->SelStart(), C.Caret);
        EXPECT_EQ(M.Control->SelLength(), 0);
    }
}

// A text ending in a line break has an empty last line: a click on it or
// below it, and the down arrow from the line above, put the caret there,
// so what the operator types goes on that line.
TEST(TMemo, TheEmptyLastLineTakesTheCaret)
{
    OnForm<TMemo> M;
    M.Control->SetBounds(0, 0, 200, 120);
    M.Control->SetText("first\r\nsecond\r\n"_a);
    TBitmap Measure;
    Measure.Canvas()->Font()->Assign(M.Control->Font());
    const int H = Measure.Canvas()->TextHeight("Ag");
    struct Case {
        const char* What;
        int Line;   // clicked at its middle, at the right edge; -1: below the last line
        Word Key;   // then pressed; 0: none
        int Caret;
    };
    const Case Cases[] = {
        {"on the empty last line", 2, 0, 15},
        {"below the empty last line", -1, 0, 15},
        {"on the line above it", 1, 0, 13},
        {"down from the line above", 1, VK_DOWN, 15},
        {"down from the last line", 2, VK_DOWN, 15},
        {"up from the last line", 2, VK_UP, 7},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        SimulateClick(M.Control, 190, C.Line < 0 ? 100 : 2 + C.Line * H + H / 2);
        if (C.Key)
            M.Key(C.Key);
        EXPECT_EQ(M.Control->SelStart(), C.Caret);
        EXPECT_EQ(M.Control->SelLength(), 0);
    }
    SimulateClick(M.Control, 190, 100);
    M.Type("x");
    EXPECT_EQ(M.Control->Text(), "first\r\nsecond\r\nx");
}

// Cells copied from a spreadsheet row are joined by tabs: a single-line
// field takes them with a space for each tab (a tab would be kept in the
// name and printed on the tags), a memo keeps the tabs and the lines.
TEST(TEdit, PastedTabsBecomeSpacesOnlyInASingleLine)
{
    struct Case {
        const char* What;
        const char* Clip;  // UTF-8
        const char* Edit;
        const char* Memo;
    };
    const Case Cases[] = {
        {"a row of cells", "Чай\t2\t45,50\r\n", "Чай 2 45,50", "Чай\t2\t45,50\r\n"},
        {"an empty cell at the end", "Чай\t\r\n", "Чай ", "Чай\t\r\n"},
        {"two rows", "a\tb\r\nc\td", "a b", "a\tb\r\nc\td"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(C.Clip));
        OnForm<TEdit> E;
        E.Control->Perform(WM_PASTE);
        EXPECT_EQ(E.Control->Text().ToUtf8(), C.Edit);
        OnForm<TMemo> M;
        M.Control->Perform(WM_PASTE);
        EXPECT_EQ(M.Control->Text().ToUtf8(), C.Memo);
    }
    QGuiApplication::clipboard()->clear();
}

TEST(TEdit, EditMessagesReadAndSetTheSelection)
{
    OnForm<TEdit> F;
    F.Control->SetText("abcdef");
    F.Control->Perform(EM_SETSEL, 1, 4);
    EXPECT_EQ(F.Control->SelText(), "bcd");
    int Start = 0, End = 0;
    F.Control->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
    EXPECT_EQ(Start, 1);
    EXPECT_EQ(End, 4);
    F.Control->Perform(EM_SETMARGINS, 3, MakeLParam(5, 7));
    EXPECT_EQ(F.Control->Perform(EM_GETMARGINS), MakeLParam(5, 7));
    F.Control->SetReadOnly(true);
    F.Type("x");
    EXPECT_EQ(F.Control->Text(), "abcdef") << "read-only refuses typing";
}

TEST(TEdit, ChangesAreReportedToTheParentAndOnChange)
{
    OnForm<TEdit> F;
    ChangeCounter Changes;
    F.Control->OnChange = TNotifyEvent(&Changes, &ChangeCounter::Changed);
    F.Control->SetText("a");
    F.Type("b");
    EXPECT_EQ(Changes.N, 2);
}

TEST(TComboBox, ItemSelectionByKeysAndText)
{
    OnForm<TComboBox> F;
    F.Control->SetStyle(csDropDownList);
    F.Control->Items()->Add("one");
    F.Control->Items()->Add("two");
    F.Control->Items()->Add("three");
    EXPECT_EQ(F.Control->ItemIndex(), -1);
    F.Key(VK_DOWN);
    EXPECT_EQ(F.Control->ItemIndex(), 0);
    EXPECT_EQ(F.Control->Text(), "one");
    F.Key(VK_END);
    EXPECT_EQ(F.Control->Text(), "three");
    F.Type("t");
    EXPECT_EQ(F.Control->ItemIndex(), 1) << "a letter picks the next item starting with it";
    F.Control->SetText("one");
    EXPECT_EQ(F.Control->ItemIndex(), 0);
    F.Control->SetItemIndex(7);
    EXPECT_EQ(F.Control->ItemIndex(), -1);
    EXPECT_EQ(F.Control->Text(), "");
}

namespace {

/// A combo box that counts its paints.
class CountedCombo : public TComboBox {
public:
    using TComboBox::TComboBox;
    int Paints = 0;

protected:
    void PaintWindow(HDC DC) override
    {
        ++Paints;
        TComboBox::PaintWindow(DC);
    }
};

} // namespace

// The box is painted again as the focus comes and as it goes: a box left
// by the focus must not keep showing its highlight and focus frame, nor a
// list box entered miss them.
TEST(TComboBox, RepaintedAsTheFocusComesAndGoes)
{
    for (const TComboBoxStyle Style : {csDropDown, csDropDownList}) {
        SCOPED_TRACE(Style == csDropDown ? "edit box" : "list box");
        OnForm<TEdit> F;
        auto* Box = new CountedCombo(F.Form.get());
        Box->SetParent(F.Form.get());
        Box->SetBounds(0, 40, 120, 21);
        Box->SetStyle(Style);
        Box->Items()->SetText("a\r\nb");
        Box->SetItemIndex(0);
        Application->ProcessMessages();
        for (TWinControl* Next : {static_cast<TWinControl*>(Box), static_cast<TWinControl*>(F.Control)}) {
            const int Paints = Box->Paints;
            Next->SetFocus();
            Application->ProcessMessages();
            EXPECT_EQ(Box->Focused(), Next == Box);
            EXPECT_GT(Box->Paints, Paints) << (Next == Box ? "on entering" : "on leaving");
        }
    }
}

TEST(TComboBox, DroppedListPicksOnEnterOnly)
{
    OnForm<TComboBox> F;
    F.Control->SetStyle(csDropDownList);
    F.Control->Items()->SetText("a\r\nb\r\nc");
    F.Control->SetItemIndex(0);
    F.Control->Perform(WM_KEYDOWN, VK_F4);
    ASSERT_TRUE(F.Control->DroppedDown());
    F.Key(VK_DOWN);
    EXPECT_EQ(F.Control->ItemIndex(), 0) << "moving in the list does not pick";
    F.Key(VK_RETURN);
    EXPECT_FALSE(F.Control->DroppedDown());
    EXPECT_EQ(F.Control->ItemIndex(), 1);
}

// Enter and Esc on a dropped list close the list (Enter picking the item
// shown) and go no further: neither a window's key preview nor its Ok and
// Cancel buttons may take them, which would close the dialog with the
// item not picked. On a closed list they are the window's again.
TEST(TComboBox, EnterAndEscOnADroppedListStayWithTheList)
{
    /// Answers Enter and Esc in the window's key preview, as the
    /// program's dialogs do.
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
    };
    struct Case {
        const char* Name;
        bool ByPreview;  // else by the Ok and Cancel buttons
        bool Dropped;
        Word Key;
        int WantItem;
        int WantResult;
    };
    const Case Cases[] = {
        {"preview, dropped, Enter", true, true, VK_RETURN, 2, mrNone},
        {"preview, dropped, Esc", true, true, VK_ESCAPE, 0, mrNone},
        {"preview, closed, Enter", true, false, VK_RETURN, 0, mrOk},
        {"preview, closed, Esc", true, false, VK_ESCAPE, 0, mrCancel},
        {"buttons, dropped, Enter", false, true, VK_RETURN, 2, mrNone},
        {"buttons, dropped, Esc", false, true, VK_ESCAPE, 0, mrNone},
        {"buttons, closed, Enter", false, false, VK_RETURN, 0, mrOk},
        {"buttons, closed, Esc", false, false, VK_ESCAPE, 0, mrCancel},
    };
    for (const TComboBoxStyle Style : {csDropDown, csDropDownList}) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Name) + (Style == csDropDown ? ", edit box" : ", list box"));
            OnForm<TComboBox> F;
            Preview P;
            P.Form = F.Form.get();
            if (C.ByPreview) {
                F.Form->SetKeyPreview(true);
                F.Form->OnKeyDown = TKeyEvent(&P, &Preview::KeyDown);
            } else {
                auto* Ok = new TButton(F.Form.get());
                Ok->SetParent(F.Form.get());
                Ok->SetBounds(0, 100, 75, 25);
                Ok->SetDefault(true);
                Ok->SetModalResult(mrOk);
                auto* Cancel = new TButton(F.Form.get());
                Cancel->SetParent(F.Form.get());
                Cancel->SetBounds(80, 100, 75, 25);
                Cancel->SetCancel(true);
                Cancel->SetModalResult(mrCancel);
            }
            F.Control->SetStyle(Style);
            F.Control->Items()->SetText("a\r\nb\r\nc");
            F.Control->SetItemIndex(0);
            F.Control->SetFocus();
            Application->ProcessMessages();
            if (C.Dropped) {
                SimulateKey(VK_DOWN, {ssAlt});
                SimulateKey(VK_DOWN);
                SimulateKey(VK_DOWN);
                ASSERT_TRUE(F.Control->DroppedDown());
            }
            F.Form->SetModalResult(mrNone);
            SimulateKey(C.Key);
            Application->ProcessMessages();
            EXPECT_FALSE(F.Control->DroppedDown());
            EXPECT_EQ(F.Control->ItemIndex(), C.WantItem);
            EXPECT_EQ(F.Form->ModalResult(), C.WantResult);
        }
    }
}

// The dropped list is a pop-up the window manager leaves alone: no frame,
// no title bar of its own, over the other windows. A form without a
// border stays a window of its own, and a form with one keeps its frame.
TEST(TComboBox, DroppedListIsAPopupWithoutAFrame)
{
    OnForm<TComboBox> F;
    F.Control->Items()->SetText("a\r\nb");
    SimulateKey(VK_DOWN, {ssAlt});
    ASSERT_TRUE(F.Control->DroppedDown());
    const QWidget* List = F.Control->DropDownList()->Widget();
    ASSERT_NE(List, nullptr);
    EXPECT_TRUE(List->isWindow());
    EXPECT_EQ(List->windowType(), Qt::ToolTip);
    SimulateKey(VK_ESCAPE);

    for (const TFormBorderStyle Border : {bsNone, bsSizeable, bsDialog}) {
        SCOPED_TRACE(Border);
        TForm Form(nullptr, 0);
        Form.SetBorderStyle(Border);
        Form.Show();
        const QWidget* W = Form.Widget();
        ASSERT_NE(W, nullptr);
        EXPECT_NE(W->windowType(), Qt::ToolTip);
        EXPECT_EQ(W->windowFlags().testFlag(Qt::FramelessWindowHint), Border == bsNone);
    }
}

// A click on the box's arrow shows its items in a window under the box;
// a click on one of them picks it, a click elsewhere picks nothing.
TEST(TComboBox, MouseDropsTheListAndPicksFromIt)
{
    OnForm<TComboBox> F;
    F.Control->SetStyle(csDropDownList);
    F.Control->Items()->SetText("a\r\nb\r\nc");
    F.Control->SetItemIndex(0);
    ChangeCounter Changes;
    F.Control->OnChange = TNotifyEvent(&Changes, &ChangeCounter::Changed);

    SimulateClick(F.Control, F.Control->Width() - 5, 5);
    ASSERT_TRUE(F.Control->DroppedDown());
    TCustomListBox* List = F.Control->DropDownList();
    ASSERT_NE(List, nullptr);
    EXPECT_TRUE(List->Visible());
    EXPECT_EQ(List->Items()->Count(), 3);
    EXPECT_EQ(List->ItemIndex(), 0);
    const TPoint Under = F.Control->ClientToScreen(Point(0, F.Control->Height()));
    EXPECT_EQ(List->Left(), Under.X);
    EXPECT_EQ(List->Top(), Under.Y);
    EXPECT_GE(List->ClientHeight(), 3 * List->ItemHeight()) << "every item shows";
    // Owned by the form, so that a modal form lets the list take the mouse.
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLong(List->Handle(), GWL_HWNDPARENT)),
              F.Form->Handle());
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR")) {
        TBitmap Shot;
        GrabWindow(List, &Shot);
        WriteBytes(std::filesystem::path(Dir) / "combo-drop-list.png", Shot.SaveToPngBytes());
    }

    const TRect Third = List->ItemRect(2);
    SimulateClick(List, Third.Left + 4, Third.Top + 2);
    EXPECT_FALSE(F.Control->DroppedDown());
    EXPECT_FALSE(List->Visible());
    EXPECT_EQ(F.Control->ItemIndex(), 2);
    EXPECT_EQ(F.Control->Text(), "c");
    EXPECT_EQ(Changes.N, 1);

    SimulateClick(F.Control, F.Control->Width() - 5, 5);
    ASSERT_TRUE(List->Visible());
    SimulateMouseDown(List, mbLeft, 4, 4);
    SimulateMouseUp(List, mbLeft, 4, List->Height() + 40);  // released outside
    EXPECT_FALSE(F.Control->DroppedDown());
    EXPECT_EQ(F.Control->ItemIndex(), 2);
    EXPECT_EQ(Changes.N, 1);
}

// More items than DropDownCount: the wheel scrolls the dropped list, so
// the mouse reaches every item.
TEST(TComboBox, WheelScrollsTheDroppedList)
{
    OnForm<TComboBox> F;
    F.Control->SetStyle(csDropDownList);
    for (const char* Item : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"})
        F.Control->Items()->Add(Item);
    F.Control->SetItemIndex(0);
    SimulateClick(F.Control, F.Control->Width() - 5, 5);
    TCustomListBox* List = F.Control->DropDownList();
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(List->VisibleItemCount(), F.Control->DropDownCount());
    SimulateWheel(List, -120, 5, 5);
    ASSERT_EQ(List->TopIndex(), 3);
    SimulateWheel(List, -120, 5, 5);
    EXPECT_EQ(List->TopIndex(), 4) << "no further than the last item";
    SimulateWheel(List, 120, 5, 5);
    EXPECT_EQ(List->TopIndex(), 1);
    SimulateClick(List, 5, List->ItemRect(8).Top + 2);
    EXPECT_FALSE(F.Control->DroppedDown());
    EXPECT_EQ(F.Control->Text(), "i");
}

namespace {

/// Dark pixels of the box painted into a bitmap, in the columns [X0, X1)
/// and the rows that keep clear of the focus frame.
int InkIn(TComboBox& Box, int X0, int X1)
{
    TBitmap Bmp;
    Bmp.SetSize(Box.Width(), Box.Height());
    Box.PaintTo(Bmp.Canvas()->Handle(), 0, 0);
    int Ink = 0;
    for (int Y = 4; Y < Box.Height() - 4; ++Y)
        for (int X = X0; X < X1; ++X) {
            const TColor C = Bmp.Canvas()->Pixels(X, Y);
            if ((C & 0xFF) + ((C >> 8) & 0xFF) + ((C >> 16) & 0xFF) < 3 * 128)
                ++Ink;
        }
    return Ink;
}

} // namespace

// An edit box shows the end of a text typed past its width, where the
// typing goes on, as an edit scrolls to its caret; left by the focus it
// shows the text from its start again. A text that fits stays at the left.
TEST(TComboBox, TypedTextPastTheWidthShowsItsEnd)
{
    const int BoxWidth = 120;
    const AnsiString Long = "W" + StringOfChar(' ', 80) + "W";
    struct Case {
        const char* What;
        bool Long;
        bool FocusLeaves;
        bool StartShown;
        bool EndShown;
    };
    const Case Cases[] = {
        {"long text being typed", true, false, false, true},
        {"long text, focus gone", true, true, true, false},
        {"short text being typed", false, false, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        OnForm<TComboBox> F;
        F.Control->SetStyle(csDropDown);
        F.Control->SetBounds(0, 0, BoxWidth, 21);
        auto* Other = new TEdit(F.Form.get());
        Other->SetParent(F.Form.get());
        Other->SetTop(40);
        F.Type(C.Long ? Long : AnsiString("W"));
        if (C.FocusLeaves)
            Other->SetFocus();
        Application->ProcessMessages();
        // The text field ends where the drop-down button begins.
        const int FieldRight = BoxWidth - GetSystemMetrics(SM_CXVSCROLL) - 1;
        EXPECT_EQ(InkIn(*F.Control, 3, 14) > 0, C.StartShown) << "the first letter";
        EXPECT_EQ(InkIn(*F.Control, FieldRight - 14, FieldRight - 3) > 0, C.EndShown)
            << "the last letter";
    }
}

// An editable box takes a paste as an edit does: Ctrl+V, Shift+Insert or
// WM_PASTE; the first line of the clipboard, letters the code page lacks
// shown as "?", cut to MaxLength; it replaces a selected text.
TEST(TComboBox, EditableBoxTakesAPaste)
{
    enum How { CtrlV, ShiftInsert, Message };
    struct Case {
        const char* What;
        How By;
        const char* Before;   // typed first (UTF-8); nullptr: set by the program
        const char* Clip;     // UTF-8
        int MaxLength;
        const char* After;    // UTF-8
    };
    const Case Cases[] = {
        {"plain text after typed text", CtrlV, "Отдел ", "обуви", 0, "Отдел обуви"},
        {"by Shift+Insert", ShiftInsert, "", "Склад", 0, "Склад"},
        {"by the message", Message, "", "Склад", 0, "Склад"},
        {"first line only", CtrlV, "", "Петров\r\nСидоров", 0, "Петров"},
        {"cells of a spreadsheet row", CtrlV, "", "Чай\t2\t45,50\r\n", 0, "Чай 2 45,50"},
        {"letters outside the code page", CtrlV, "", "Товар 中😀 € №", 0, "Товар ?? € №"},
        {"cut to the room left", CtrlV, "ab", "cdefg", 5, "abcde"},
        {"replaces the text the program set", CtrlV, nullptr, "новый", 0, "новый"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        OnForm<TComboBox> F;
        F.Control->SetStyle(csDropDown);
        F.Control->SetMaxLength(C.MaxLength);
        if (C.Before)
            F.Type(AnsiString::FromUtf8(C.Before));
        else
            F.Control->SetText("старый"_a);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(C.Clip));
        switch (C.By) {
        case CtrlV: F.Type("\x16"); break;
        case ShiftInsert: SimulateKey(VK_INSERT, {ssShift}); break;
        case Message: F.Control->Perform(WM_PASTE); break;
        }
        Application->ProcessMessages();
        EXPECT_EQ(F.Control->Text().ToUtf8(), C.After);
    }
    QGuiApplication::clipboard()->clear();
}

// A list the operator only picks from takes no paste.
TEST(TComboBox, PickOnlyBoxTakesNoPaste)
{
    OnForm<TComboBox> F;
    F.Control->SetStyle(csDropDownList);
    F.Control->Items()->Add("one");
    F.Control->SetItemIndex(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("two"));
    F.Type("\x16");
    F.Control->Perform(WM_PASTE);
    EXPECT_EQ(F.Control->Text(), "one");
    EXPECT_EQ(F.Control->ItemIndex(), 0);
    QGuiApplication::clipboard()->clear();
}

// An editable box copies and cuts its selected text as an edit does, so the
// name can be pasted elsewhere: Ctrl+C, Ctrl+Insert or WM_COPY copy; Ctrl+X,
// Shift+Delete or WM_CUT also take it out. Without a selection the
// clipboard keeps what it held.
TEST(TComboBox, EditableBoxCopiesAndCutsItsSelectedText)
{
    enum How { CtrlC, CtrlInsert, CopyMessage, CtrlX, ShiftDelete, CutMessage };
    struct Case {
        const char* What;
        How By;
        bool Selected;
        const char* Clip;   // UTF-8, after
        const char* After;  // the box's text, UTF-8
    };
    const Case Cases[] = {
        {"Ctrl+C", CtrlC, true, "ООО «Ёлка»", "ООО «Ёлка»"},
        {"Ctrl+Insert", CtrlInsert, true, "ООО «Ёлка»", "ООО «Ёлка»"},
        {"the copy message", CopyMessage, true, "ООО «Ёлка»", "ООО «Ёлка»"},
        {"Ctrl+X", CtrlX, true, "ООО «Ёлка»", ""},
        {"Shift+Delete", ShiftDelete, true, "ООО «Ёлка»", ""},
        {"the cut message", CutMessage, true, "ООО «Ёлка»", ""},
        {"copy without a selection", CtrlC, false, "before", "ООО «Ёлка»"},
        {"cut without a selection", CtrlX, false, "before", "ООО «Ёлка»"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        OnForm<TComboBox> F;
        F.Control->SetStyle(csDropDown);
        F.Type("ООО «Ёлка»"_a);
        if (C.Selected)
            F.Control->SelectAll();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        switch (C.By) {
        case CtrlC: F.Type("\x03"); break;
        case CtrlInsert: SimulateKey(VK_INSERT, {ssCtrl}); break;
        case CopyMessage: F.Control->Perform(WM_COPY); break;
        case CtrlX: F.Type("\x18"); break;
        case ShiftDelete: SimulateKey(VK_DELETE, {ssShift}); break;
        case CutMessage: F.Control->Perform(WM_CUT); break;
        }
        Application->ProcessMessages();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), C.Clip);
        EXPECT_EQ(F.Control->Text().ToUtf8(), C.After);
    }
    QGuiApplication::clipboard()->clear();
}

TEST(TListBox, SelectionAndSelectString)
{
    OnForm<TListBox> F;
    F.Control->Items()->SetText("Apple\r\nБанан\r\nbanana\r\nCherry"_a);
    F.Key(VK_DOWN);
    EXPECT_EQ(F.Control->ItemIndex(), 0);
    const AnsiString Prefix = "ба"_a;
    EXPECT_EQ(F.Control->Perform(LB_SELECTSTRING, 0xFFFF, reinterpret_cast<LPARAM>(Prefix.c_str())), 1);
    EXPECT_EQ(F.Control->ItemIndex(), 1) << "case is ignored, Cyrillic included";
    EXPECT_EQ(F.Control->Perform(LB_SELECTSTRING, 1, reinterpret_cast<LPARAM>("BAN")), 2);
    EXPECT_EQ(F.Control->Perform(LB_GETCURSEL), 2);
    F.Control->Items()->Delete(3);
    F.Control->Items()->Delete(2);
    EXPECT_EQ(F.Control->ItemIndex(), -1) << "the selected item went away";
}

// One mouse click on an item is one OnClick, whether it selects the item
// or the item was selected already; a drag down the list clicks once per
// item it selects, and not again at the release. The keys that move the
// selection click once each.
TEST(TListBox, ClickEventOncePerClickOrSelection)
{
    struct Case {
        const char* Name;
        std::function<void(TListBox&)> Act;
        int WantClicks;
        int WantIndex;
    };
    const auto At = [](TListBox& L, int I) { return (L.ItemRect(I).Top + L.ItemRect(I).Bottom) / 2; };
    std::function<void()> Release;  // the release of the button, run by the handler
    const Case Cases[] = {
        {"a click on another item", [&](TListBox& L) { SimulateClick(&L, 5, At(L, 2)); }, 1, 2},
        {"a click on the selected item", [&](TListBox& L) { SimulateClick(&L, 5, At(L, 0)); }, 1, 0},
        {"a drag over two more items",
         [&](TListBox& L) {
             SimulateMouseDown(&L, mbLeft, 5, At(L, 1));
             SimulateMouseMove(&L, 5, At(L, 2), TShiftState{ssLeft});
             SimulateMouseMove(&L, 5, At(L, 3), TShiftState{ssLeft});
             SimulateMouseUp(&L, mbLeft, 5, At(L, 3));
         },
         3, 3},
        {"the Down key", [](TListBox& L) { L.Perform(WM_KEYDOWN, VK_DOWN); }, 1, 1},
        // The handler's window (an error shown) runs the events while it is
        // up: the button goes up then.
        {"a click whose handler is up at the release",
         [&](TListBox& L) {
             Release = [&L, Y = At(L, 2)] { SimulateMouseUp(&L, mbLeft, 5, Y); };
             SimulateMouseDown(&L, mbLeft, 5, At(L, 2));
         },
         1, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        OnForm<TListBox> F;
        F.Control->Items()->SetText("Один\r\nДва\r\nТри\r\nЧетыре"_a);
        F.Control->SetItemIndex(0);
        struct Counter {
            int N = 0;
            std::function<void()>* Release = nullptr;
            void Clicked(TObject*)
            {
                ++N;
                if (*Release)
                    std::exchange(*Release, {})();
            }
        } Clicks;
        Release = {};
        Clicks.Release = &Release;
        F.Control->OnClick = TNotifyEvent(&Clicks, &Counter::Clicked);
        C.Act(*F.Control);
        Application->ProcessMessages();
        EXPECT_EQ(Clicks.N, C.WantClicks);
        EXPECT_EQ(F.Control->ItemIndex(), C.WantIndex);
    }
}

TEST(TButton, DefaultAndCancelAnswerDialogKeys)
{
    OnForm<TButton> F;
    auto* Cancel = new TButton(F.Form.get());
    Cancel->SetParent(F.Form.get());
    Cancel->SetCancel(true);
    Cancel->SetModalResult(mrCancel);
    F.Control->SetDefault(true);
    F.Control->SetModalResult(mrOk);
    EXPECT_EQ(F.Form->Perform(CM_DIALOGKEY, VK_RETURN), 1);
    EXPECT_EQ(F.Form->ModalResult(), mrOk);
    F.Form->SetModalResult(mrNone);
    EXPECT_EQ(F.Form->Perform(CM_DIALOGKEY, VK_ESCAPE), 1);
    EXPECT_EQ(F.Form->ModalResult(), mrCancel);
}


/// A dialog walked by the keyboard, in tab order: the edit "Edit"; a group
/// box with the radio buttons "A1", "A2", "A3" and the check box "Check"; a
/// group box with the radio buttons "B1", "B2"; the memo "Memo" (text "ab");
/// the button "Ok".
class KeyboardDialog {
public:
    KeyboardDialog(int CheckedA, int CheckedB, bool WantTabs)
    {
        Form = std::make_unique<TForm>(nullptr, 0);
        Form->SetBounds(0, 0, 320, 300);
        Add<TEdit>(Form.get(), "Edit");
        TWinControl* GroupA = Add<TGroupBox>(Form.get(), "GroupA");
        for (const char* N : {"A1", "A2", "A3"})
            Add<TRadioButton>(GroupA, N);
        Add<TCheckBox>(GroupA, "Check");
        TWinControl* GroupB = Add<TGroupBox>(Form.get(), "GroupB");
        for (const char* N : {"B1", "B2"})
            Add<TRadioButton>(GroupB, N);
        Memo = Add<TMemo>(Form.get(), "Memo");
        Memo->SetText("ab");
        Memo->SetWantTabs(WantTabs);
        Add<TButton>(Form.get(), "Ok");
        if (CheckedA > 0)
            Radio("A" + std::to_string(CheckedA))->SetChecked(true);
        if (CheckedB > 0)
            Radio("B" + std::to_string(CheckedB))->SetChecked(true);
        Form->Show();
    }

    TRadioButton* Radio(const std::string& Name) const
    {
        return dynamic_cast<TRadioButton*>(Form->FindComponent(AnsiString(Name.c_str())));
    }
    void Focus(const char* Name) const
    {
        static_cast<TWinControl*>(Form->FindComponent(Name))->SetFocus();
    }
    std::string Focused() const
    {
        return Form->ActiveControl() ? Form->ActiveControl()->Name().Std() : "";
    }
    /// The checked radio buttons' names, with spaces between.
    std::string Checked() const
    {
        std::string Names;
        for (const char* N : {"A1", "A2", "A3", "B1", "B2"}) {
            if (Radio(N)->Checked())
                Names += (Names.empty() ? "" : " ") + std::string(N);
        }
        return Names;
    }

    std::unique_ptr<TForm> Form;
    TMemo* Memo = nullptr;

private:
    template <class T>
    T* Add(TWinControl* Parent, const char* Name)
    {
        auto* C = new T(Form.get());
        C->SetName(Name);
        C->SetParent(Parent);
        C->SetBounds(8, Parent->ControlCount() * 24, 120, 21);
        return C;
    }
};

// Tab stops once in a group of radio buttons, at the checked one (or the
// first while none is checked); the arrows move within the group and check
// the button they reach; a memo keeps Tab only when it wants tabs.
TEST(TRadioButton, KeyboardWalkOverGroupsAndAMemo)
{
    struct Case {
        const char* Name;
        int CheckedA;  // 1-based; 0 none
        int CheckedB;
        bool WantTabs;
        const char* From;
        Word Key;
        TShiftState Shift;
        const char* Focused;  // after the key
        const char* Checked;  // after the key
        const char* MemoText;
    };
    const Case Cases[] = {
        {"Tab into a group stops at its checked button", 2, 0, false, "Edit", VK_TAB, {}, "A2",
         "A2", "ab"},
        {"Tab leaves the group for its check box", 2, 0, false, "A2", VK_TAB, {}, "Check", "A2",
         "ab"},
        {"Tab into a group without a check stops at its first", 2, 0, false, "Check", VK_TAB, {},
         "B1", "A2", "ab"},
        {"Tab leaves a group without a check", 2, 0, false, "B1", VK_TAB, {}, "Memo", "A2", "ab"},
        {"Shift+Tab into a group without a check", 2, 0, false, "Memo", VK_TAB, {ssShift}, "B1",
         "A2", "ab"},
        {"Shift+Tab into a group stops at its checked button", 2, 0, false, "Check", VK_TAB,
         {ssShift}, "A2", "A2", "ab"},
        {"Shift+Tab leaves the group", 2, 0, false, "A2", VK_TAB, {ssShift}, "Edit", "A2", "ab"},
        {"the checked button moved, the stop moves", 3, 2, false, "Edit", VK_TAB, {}, "A3",
         "A3 B2", "ab"},
        {"Shift+Tab to the last checked", 3, 2, false, "Memo", VK_TAB, {ssShift}, "B2", "A3 B2",
         "ab"},
        {"Down moves and checks", 2, 0, false, "A2", VK_DOWN, {}, "A3", "A3", "ab"},
        {"Up moves and checks", 2, 0, false, "A2", VK_UP, {}, "A1", "A1", "ab"},
        {"Down past the last radio button goes round the group", 3, 0, false, "A3", VK_DOWN, {},
         "A1", "A1", "ab"},
        {"Left before the first goes round the group", 1, 0, false, "A1", VK_LEFT, {}, "A3", "A3",
         "ab"},
        {"Right in a group without a check", 2, 0, false, "B1", VK_RIGHT, {}, "B2", "A2 B2", "ab"},
        {"Tab leaves a memo that wants no tabs", 2, 0, false, "Memo", VK_TAB, {}, "Ok", "A2",
         "ab"},
        {"Ctrl+Tab types nothing in a memo that wants no tabs", 2, 0, false, "Memo", VK_TAB,
         {ssCtrl}, "Memo", "A2", "ab"},
        {"a memo that wants tabs types Tab", 2, 0, true, "Memo", VK_TAB, {}, "Memo", "A2",
         "ab\t"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        KeyboardDialog D(C.CheckedA, C.CheckedB, C.WantTabs);
        D.Focus(C.From);
        D.Memo->SetSelStart(2);
        // Tab comes with its character whatever the shift keys, as from the keyboard.
        SimulateKey(C.Key, C.Shift, C.Key == VK_TAB ? "\t" : nullptr);
        Application->ProcessMessages();
        EXPECT_EQ(D.Focused(), C.Focused);
        EXPECT_EQ(D.Checked(), C.Checked);
        EXPECT_EQ(D.Memo->Text().Std(), C.MemoText);
    }
}

// A checked button that cannot take the focus gives the group's stop to
// its first button; the arrows pass over a disabled button.
TEST(TRadioButton, DisabledButtonsAreNoStops)
{
    KeyboardDialog D(2, 0, false);
    D.Radio("A2")->SetEnabled(false);
    D.Focus("Edit");
    SimulateKey(VK_TAB);
    EXPECT_EQ(D.Focused(), "A1");
    SimulateKey(VK_DOWN);
    EXPECT_EQ(D.Focused(), "A3");
    EXPECT_EQ(D.Checked(), "A3");
}

} // namespace
