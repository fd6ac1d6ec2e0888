/*
 * Tests the value-entry window TFormGet and its callers GetMeanValue and GetMeanStr, with each
 * kind of value given as a number: 1 a string, 3 an integer, 6 a fraction, 8 a date, 9 a time, 10
 * both, 13 a hidden text. ShowGet opens the window without a modal loop, so simulated keys and
 * pastes reach the focused edit. The modal tests install a ModalHookScope that acts on the window
 * once it runs. Said catches the message routines, so a refused value leaves a recorded text
 * instead of a window waiting for an answer.
 */
#include "common/components/GetMean.h"

#include "common/components/ExLabel.h"
#include "common/components/MsgWin.h"
#include "common/components/ToolEdit.h"
#include "common/components/YLDCompn.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/DateTime.h"

#include "tests/common/base/NoLogScope.h"
#include "tests/common/components/ComponentsTestKit.h"
#include "tests/support/SettingsScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace components_test;

namespace {

/// The window shown (not modally) with a kind and a default, the value
/// edit focused.
std::unique_ptr<TFormGet> ShowGet(Byte Kind, const Variant& Default = Variant(""))
{
    auto F = std::make_unique<TFormGet>(nullptr);
    // Placement saving is off, so these windows neither read nor leave a stored position.
    F->SetSavePlacement(false);
    F->SetKind(Kind);
    F->SetDefault(Default);
    F->Show();
    // Lets the messages of showing run before focus moves, and the second pass lets the focus
    // change settle before any key is simulated.
    Application->ProcessMessages();
    F->ValueControl()->SetFocus();
    Application->ProcessMessages();
    return F;
}

/// Records what the message routines said.
struct Said {
    std::vector<std::string> Texts;
    // The lambda captures this, so a Said must stay where it was made. Each message is recorded by
    // its title, or by its text when the title is empty, and answered with its default button so
    // nothing waits for the operator.
    MsgAnswerHookScope Hook{[this](const MsgRequest& R) {
        Texts.push_back((R.Title.IsEmpty() ? R.Text : R.Title).ToUtf8());
        return R.DefaultButton;
    }};
};

} // namespace

// Every case gets a fresh window, so text and beeps from one case never carry into the next.
TEST(GetMean, KeysTypedPerKind)
{
    struct KeyCase {
        Byte Kind;
        const char* Typed;
        const char* Shown;
        int Beeps;
    };
    const KeyCase Cases[] = {
        {1, "Ab 1", "Ab 1", 0},   // a string takes anything
        {3, "a", "", 1},          // a letter beeps and is dropped
        {3, "-5", "-5", 0},       // a sign and a digit
        {6, "1,5", "1.5", 0},     // the comma becomes the point
        {6, "1.5.2", "1.52", 0},  // a second mark is dropped silently
        {6, "1e", "1", 1},        // no exponent
        {13, "abc", "***", 0},    // hidden: one star per letter
        {99, "x", "", 1},         // an unknown kind takes Backspace only
    };
    for (const KeyCase& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Kind) + " " + C.Typed);
        auto F = ShowGet(C.Kind);
        // The count is taken after the window is shown, so only beeps caused by the typed keys are
        // counted.
        const int Before = MessageBeepCount();
        SimulateText(C.Typed);
        Application->ProcessMessages();
        EXPECT_EQ(F->ed->Text(), C.Shown);
        EXPECT_EQ(MessageBeepCount() - Before, C.Beeps);
    }
}

// In the hidden kind the edit shows stars while HiddenText holds the real letters. Ctrl+A arrives
// as character 0x01 and is dropped, and Backspace empties the whole secret rather than one letter.
TEST(GetMean, HiddenKindKeepsTheRealTextAndBackspaceClearsAll)
{
    auto F = ShowGet(13);
    SimulateText("se");
    // Control characters are no part of a secret.
    SimulateKey('A', {ssCtrl}, "\x01");
    SimulateText("c");
    EXPECT_EQ(F->HiddenText(), "sec");
    EXPECT_EQ(F->Answer().AsString(), "sec");
    SimulateKey(VK_BACK, {}, "\b");
    EXPECT_EQ(F->HiddenText(), "");
    EXPECT_EQ(F->ed->Text(), "");
}

// Each case fills the clipboard and then presses Ctrl+V, which arrives as character 0x16, as it
// would from the keyboard.
TEST(GetMean, PastedTexts)
{
    struct PasteCase {
        Byte Kind;
        const char* Clip;
        const char* Shown;
        const char* Answer;
    };
    const PasteCase Cases[] = {
        {1, "Привет", "Привет", "Привет"}, // a string pastes as is
        {13, "pw1", "***", "pw1"},         // hidden: appended to the secret
        {13, "pw1\r\nnext", "***", "pw1"}, // hidden: its first line only
        {13, "p\tw", "**", "pw"},          // hidden: no control characters
        {3, "12a", "", ""},                // numbers refuse Ctrl+V as a key
    };
    for (const PasteCase& C : Cases) {
        SCOPED_TRACE(C.Clip);
        auto F = ShowGet(C.Kind);
        Clipboard()->SetAsText(AnsiString::FromUtf8(C.Clip));
        SimulateKey('V', {ssCtrl}, "\x16");
        Application->ProcessMessages();
        EXPECT_EQ(F->ed->Text().ToUtf8(), C.Shown);
        // For the integer kind the Answer is left unchecked: the paste is refused, and the empty
        // edit is the whole check.
        if (C.Kind != 3) {
            EXPECT_EQ(F->Answer().AsString().ToUtf8(), C.Answer);
        }
    }
}

// DateKeyAccepted is called directly on a window that is never shown. Each case gives the text
// before the key and whether that key is taken: "12.10.202" takes '4' as the fourth year digit,
// but "12.10.2024" is full and refuses '1'.
TEST(GetMean, DateKeyCheck)
{
    struct DateCase {
        const char* Text;
        char Key;
        bool Accepted;
    };
    const DateCase Cases[] = {
        {"", '.', false},          // no separator first
        {"32", '.', false},        // day above 31
        {"31", '/', true},         // a separator after a valid day
        {"12.13", '.', false},     // month above 12
        {"12.12", ',', true},      //
        {"1.", '.', false},        // right after a separator
        {"1.2.2024", '.', false},  // a third separator
        {"12", '3', false},        // a day of three digits
        {"12.10.2024", '1', false},// the text is full
        {"12.10.202", '4', true},  // the fourth year digit
        {"1.1", 'a', false},       // not a date character
    };
    TFormGet F(nullptr);
    F.SetKind(8);
    for (const DateCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Text) + " + " + C.Key);
        EXPECT_EQ(F.DateKeyAccepted(C.Text, C.Key), C.Accepted);
    }
}

TEST(GetMean, DefaultMarkerPlacesTheCaret)
{
    // The marker is dropped from the shown text, which reads "abcd", and the caret stands at 3
    // with nothing selected.
    auto F = ShowGet(1, Variant(AnsiString("ab") + KillEditSelectMarker + "cd"));
    Application->ProcessMessages();
    EXPECT_EQ(F->ed->Text(), "abcd");
    EXPECT_EQ(F->ed->SelStart(), 3);
    EXPECT_EQ(F->ed->SelLength(), 0);
    // Numbers come selected whole.
    auto N = ShowGet(3, Variant(Integer(1234)));
    Application->ProcessMessages();
    EXPECT_EQ(N->ed->SelLength(), 4);
}

TEST(GetMean, WindowHasATitle)
{
    auto F = ShowGet(1, Variant("Магазин"_a));
    EXPECT_EQ(F->Caption(), "Введите значение"_a);
}

// A short prompt becomes the header and leaves the description empty. A long one leaves the header
// at the caption the window started with and goes to the description label instead.
TEST(GetMean, LongPromptGoesToTheDescription)
{
    TFormGet F(nullptr);
    const AnsiString Saved = F.lbHeader->Caption();
    F.SetPrompt("Имя"_a);
    EXPECT_EQ(F.lbHeader->Caption(), "Имя"_a);
    EXPECT_EQ(F.lb->Caption(), "");
    const AnsiString Long = "Введите, пожалуйста, полное наименование поставщика, как в накладной"_a;
    F.SetPrompt(Long);
    EXPECT_EQ(F.lbHeader->Caption(), Saved);
    EXPECT_EQ(F.lb->Caption(), Long);
}

TEST(GetMean, OkChecksTheValue)
{
    const RussianSettingsScope Ru;
    const NoLogScope NoLog;
    struct OkCase {
        Byte Kind;
        const char* Text;
        bool Closes;
        Variant Value;
    };
    const OkCase Cases[] = {
        {3, "12a", false, Variant()},         // pasted junk
        {3, "-5", true, Variant(Integer(-5))},
        {3, "", false, Variant()},            // nothing typed
        {6, "1.5", true, Variant(1.5)},       // the point reads with Russian settings
        {6, "-", false, Variant()},
        {1, "", true, Variant("")},
    };
    for (const OkCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        Said Messages;
        // The starting value differs from every closing case's answer: "x" for the string kind,
        // where "" is typed, and "" otherwise. A closing case therefore proves the value was
        // overwritten from the edit.
        Variant V(C.Kind == 1 ? Variant("x") : Variant(""));
        bool WasOpen = false;
        // The hook types and presses OK only on its first call. If the window is still open and
        // the hook runs again, it cancels, so a refused value ends GetMeanValue with false instead
        // of a loop that never ends.
        const ModalHookScope Hook([&](TCustomForm& Form) {
            auto& F = static_cast<TFormGet&>(Form);
            if (WasOpen) {
                F.SetModalResult(mrCancel);
                return;
            }
            WasOpen = true;
            F.ed->SetText(C.Text);
            F.btOk->Click();
        });
        const bool Ok = GetMeanValue("Значение"_a, C.Kind, V);
        EXPECT_EQ(Ok, C.Closes);
        if (C.Closes) {
            // The type is compared as well as the text, so "-5" must come back as an Integer and
            // "1.5" as a fraction, not as strings.
            EXPECT_EQ(VarType(V), VarType(C.Value));
            EXPECT_EQ(V.AsString(), C.Value.AsString());
            EXPECT_TRUE(Messages.Texts.empty());
        } else {
            EXPECT_EQ(Messages.Texts, std::vector<std::string>{"Неверное значение !!!"});
        }
    }
}

TEST(GetMean, DateAndTimeKinds)
{
    const RussianSettingsScope Ru;
    const TDateTime Day = EncodeDate(2026, 12, 9);
    const TDateTime Noon = EncodeTime(12, 30, 0, 0);
    struct DateKindCase {
        Byte Kind;
        TDateTime Default;
        TDateTime Answer;
    };
    const DateKindCase Cases[] = {
        {8, Day + Noon, Day},          // the date part
        {9, Day + Noon, Noon},         // hour and minute
        {10, Day + Noon, Day + Noon},  // both
    };
    for (const DateKindCase& C : Cases) {
        SCOPED_TRACE(int(C.Kind));
        Variant V{TDateTime(C.Default)};
        // The hook presses OK without typing, so each answer is the default cut to the kind: 9
        // December 2026 for kind 8, 12:30 for kind 9, and both for kind 10.
        const ModalHookScope Hook([&](TCustomForm& Form) {
            auto& F = static_cast<TFormGet&>(Form);
            // The date and time controls took the text edit's place.
            EXPECT_EQ(F.ed, nullptr);
            F.btOk->Click();
        });
        ASSERT_TRUE(GetMeanValue("Дата"_a, C.Kind, V));
        EXPECT_EQ(VarType(V), varDate);
        // TDateTime counts days as a fraction, so a tolerance of 1e-9 day absorbs rounding in the
        // time part.
        EXPECT_NEAR(V.AsDateTime(), C.Answer, 1e-9);
    }
    // A date kind needs a date default.
    Variant Text("вчера"_a);
    // The hook cancels in case a window opens, so the exception for a text default is reached
    // without waiting.
    const ModalHookScope Hook([](TCustomForm& Form) { Form.SetModalResult(mrCancel); });
    ExpectRaises<Exception>([&] { GetMeanValue("Дата"_a, 8, Text); }, "Default is'nt Date/Time");
}

// A date typed that does not exist is refused on OK with the window's
// message and the window stays open; a real one closes it.
TEST(GetMean, OkRefusesADateThatDoesNotExist)
{
    const RussianSettingsScope Ru;
    const NoLogScope NoLog;
    struct BadDateCase {
        Byte Kind;
        const char* Text;
        bool Closes;
        TDateTime Answer;
    };
    const BadDateCase Cases[] = {
        {8, "31.02.2026", false, 0},                        // no 31st in February
        {8, "29.02.2026", false, 0},                        // not a leap year
        {8, "  .  .    ", false, 0},                        // nothing typed
        {8, "29.02.2028", true, EncodeDate(2028, 2, 29)},   // a leap year
        {10, "31.04.2026", false, 0},                       // the date of date and time
        {10, "30.04.2026", true, EncodeDate(2026, 4, 30) + EncodeTime(12, 30, 0, 0)},
    };
    for (const BadDateCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        Said Messages;
        Variant V{TDateTime(EncodeDate(2026, 12, 9) + EncodeTime(12, 30, 0, 0))};
        bool WasOpen = false;
        // This is the same open-once hook as in OkChecksTheValue, but it types into DateEdit, the
        // control that replaces the text edit for date kinds.
        const ModalHookScope Hook([&](TCustomForm& Form) {
            auto& F = static_cast<TFormGet&>(Form);
            if (WasOpen) {
                F.SetModalResult(mrCancel);
                return;
            }
            WasOpen = true;
            // For kind 10 only the date is typed, so the accepted answer keeps the default's
            // 12:30, as the case for 30 April 2026 shows.
            F.DateEdit->SetText(C.Text);
            F.btOk->Click();
        });
        EXPECT_EQ(GetMeanValue("Дата"_a, C.Kind, V), C.Closes);
        if (C.Closes) {
            EXPECT_TRUE(Messages.Texts.empty());
            EXPECT_NEAR(V.AsDateTime(), C.Answer, 1e-9);
        } else {
            EXPECT_EQ(Messages.Texts,
                      std::vector<std::string>{"Неверное значение !!!"});
        }
    }
}

TEST(GetMean, GetMeanStrAnswersAString)
{
    AnsiString Value = "старое"_a;
    {
        // The hook first checks that the current value is shown in the edit, then replaces it.
        const ModalHookScope Hook([](TCustomForm& Form) {
            auto& F = static_cast<TFormGet&>(Form);
            EXPECT_EQ(F.ed->Text(), "старое"_a);
            F.ed->SetText("новое"_a);
            F.btOk->Click();
        });
        EXPECT_TRUE(GetMeanStr("Имя"_a, Value));
    }
    EXPECT_EQ(Value, "новое"_a);
    const ModalHookScope Cancel([](TCustomForm& Form) {
        static_cast<TFormGet&>(Form).btCancel->Click();
    });
    // Cancel reports false and leaves the value as the previous call set it.
    EXPECT_FALSE(GetMeanStr("Имя"_a, Value));
    EXPECT_EQ(Value, "новое"_a);
}

TEST(GetMean, RenderEveryKind)
{
    const RussianSettingsScope Ru;
    const struct {
        Byte Kind;
        const char* Name;
        Variant Default;
    } Kinds[] = {
        {1, "getmean-string", Variant("Магазин"_a)},
        {3, "getmean-integer", Variant(Integer(25))},
        {6, "getmean-float", Variant("12.5")},
        {8, "getmean-date", Variant(TDateTime(EncodeDate(2026, 12, 9)))},
        {9, "getmean-time", Variant(TDateTime(EncodeTime(9, 45, 0, 0)))},
        {10, "getmean-datetime", Variant(TDateTime(EncodeDate(2026, 12, 9) + EncodeTime(9, 45, 0, 0)))},
        {13, "getmean-password", Variant("")},
    };
    for (const auto& K : Kinds) {
        SCOPED_TRACE(K.Name);
        auto F = std::make_unique<TFormGet>(nullptr);
        F->SetSavePlacement(false);
        F->SetKind(K.Kind);
        // Only the fraction kind gets the long prompt, so one render shows the description label.
        F->SetPrompt(K.Kind == 6 ? "Введите, пожалуйста, величину наценки в процентах, можно с дробной частью"_a
                                 : "Введите значение"_a);
        F->SetDefault(K.Default);
        F->Show();
        // The hidden kind gets text typed before the render, so its picture shows stars rather
        // than an empty edit.
        if (K.Kind == 13)
            SimulateText("abc");
        Application->ProcessMessages();
        auto Shot = Render(F.get());
        SavePng(*Shot, K.Name);
    }
}
