#include "common/components/WMsgs.h"

#include "common/base/Funcs.h"
#include "common/components/MsgWin.h"
#include "platform/classes/Strings.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/StdCtrls.h"
#include "platform/winapi/EndSession.h"

#include "platform/rtl/Ticks.h"
#include "tests/common/base/NoLogScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

/// The message routines show their window for the scope; Answer runs
/// inside the window's modal loop, once, and must end it.
class WindowScope {
public:
    explicit WindowScope(std::function<void(TFormMessage&)> Answer)
        : FHook([this](TCustomForm& Form) {
              auto* Msg = dynamic_cast<TFormMessage*>(&Form);
              ASSERT_NE(Msg, nullptr);
              ++Shown;
              if (Shown > 1) { // the answer did not end the window
                  Form.SetModalResult(mrCancel);
                  return;
              }
              FAnswer(*Msg);
          }),
          FAnswer(std::move(Answer))
    {
        SetMsgWindowsEnabled(true);
    }
    ~WindowScope() { SetMsgWindowsEnabled(false); }
    int Shown = 0;

private:
    ModalHookScope FHook;
    std::function<void(TFormMessage&)> FAnswer;
};

/// Captions of the buttons the window shows, in number order.
std::vector<std::string> ShownButtons(TFormMessage& F)
{
    std::vector<std::string> R;
    if (F.GeneratedCount() == 0) {
        if (F.btOk->Visible())
            R.push_back(F.btOk->Caption().ToUtf8());
        if (F.btCancel->Visible())
            R.push_back(F.btCancel->Caption().ToUtf8());
    }
    for (int I = 0; I < F.GeneratedCount(); ++I)
        R.push_back(F.Generated(I)->Caption().ToUtf8());
    return R;
}

void KeepPng(TFormMessage& F, const char* Name)
{
    Application->ProcessMessages();
    TBitmap Shot;
    GrabWindow(&F, &Shot);
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR"))
        WriteBytes(std::filesystem::path(Dir) / Name, Shot.SaveToPngBytes());
}

std::string Cp(const char* Utf8)
{
    return Utf8;
}

} // namespace

// The standard buttons and headers by style, and what Esc answers.
TEST(MessageWindow, StylesChooseButtonsAndHeader)
{
    const NoLogScope NoLog;
    struct Case {
        Word Flags;
        std::vector<const char*> Buttons;
        const char* Header;
        int Esc;
    };
    const Case Cases[] = {
        {1, {"Ok"}, "Сообщение", 2},               // a single Ok
        {3, {"Ok"}, "Сообщение", 2},               // 1 + 2 without 16 leave Ok only
        {16, {"Ok", "Отменить"}, "Сообщение", 2},   // the Ok/Cancel pair
        {32, {"Да", "Нет"}, "Сообщение", 2},        // the Yes/No pair
        {160, {"Да", "Нет"}, "Внимание !!!", 2},    // warning look
        {288, {"Да", "Нет"}, "Выбор", 2},           // choice look
        {65, {"Ok"}, "Ошибка !!!", 2},              // error look
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Flags);
        std::vector<std::string> Buttons;
        std::string Header;
        WindowScope W([&](TFormMessage& F) {
            Buttons = ShownButtons(F);
            Header = F.lbHeader->Caption().ToUtf8();
            SimulateKey(VK_ESCAPE);
        });
        const Integer R = MsgDialog("", "", "Вопрос"_a, nullptr, C.Flags, {""}, "");
        std::vector<std::string> Expected;
        for (const char* B : C.Buttons)
            Expected.push_back(Cp(B));
        EXPECT_EQ(Buttons, Expected);
        EXPECT_EQ(Header, Cp(C.Header));
        EXPECT_EQ(R, C.Esc);
    }
}

TEST(MessageWindow, ButtonListsSetDefaultAndCancel)
{
    const NoLogScope NoLog;
    {
        // One integer: the Yes/No pair with "Нет" as the default.
        WindowScope W([](TFormMessage&) { SimulateKey(VK_RETURN, {ssCtrl}); });
        EXPECT_EQ(MsgDialog("", "", "?", nullptr, 32, {2}, ""), 2);
    }
    {
        // 0x0301: default 1, cancel 3; Esc answers 3.
        std::vector<std::string> Buttons;
        WindowScope W([&](TFormMessage& F) {
            Buttons = ShownButtons(F);
            SimulateKey(VK_ESCAPE);
        });
        EXPECT_EQ(MsgDialog("", "", "?", nullptr, 256, {0x0301, "Раз"_a, "Два"_a, "Три"_a}, ""), 3);
        EXPECT_EQ(Buttons, (std::vector<std::string>{Cp("Раз"), Cp("Два"), Cp("Три")}));
    }
    {
        // A click on a generated button answers its number.
        WindowScope W([](TFormMessage& F) { F.Generated(1)->Click(); });
        EXPECT_EQ(MsgChoice("?", "", {"Раз"_a, "Два"_a}), 2);
    }
    ExpectRaises<EAppException>(
        [] {
            const NoLogScope Quiet;
            WindowScope W([](TFormMessage&) {});
            MsgDialog("", "", "?", nullptr, 1, {"a", 5}, "");
        },
        "FMsg.setButtons: Ошибка в параметрах"_a);
}

TEST(MessageWindow, ChoiceListAnswersTheChosenItem)
{
    const NoLogScope NoLog;
    TStringList Items;
    Items.AddObject("первый"_a, reinterpret_cast<TObject*>(intptr_t(2)));
    Items.Add("второй"_a);
    Items.Add("третий"_a);
    {
        WindowScope W([](TFormMessage& F) {
            EXPECT_TRUE(F.cbList->Visible());
            EXPECT_EQ(F.cbList->ItemIndex(), 2); // preselected by the first object
            KeepPng(F, "message-choice.png");
            SimulateKey(VK_RETURN, {ssCtrl});
        });
        EXPECT_EQ(MsgDialog("", "", "Выберите"_a, &Items, 256, {"Взять"_a, "Отмена"_a}, ""), -3);
    }
    {
        // Another button keeps its number; Esc still records the list.
        WindowScope W([](TFormMessage& F) { F.Generated(1)->Click(); });
        EXPECT_EQ(MsgDialog("", "", "Выберите"_a, &Items, 256, {"Взять"_a, "Отмена"_a}, ""), 2);
    }
}

// Many wide buttons stack; the window grows with its text up to 90 % of the
// work area and keeps its smallest size for short texts.
TEST(MessageWindow, LayoutFollowsTheTexts)
{
    const NoLogScope NoLog;
    int ShortWidth = 0;
    int ShortHeight = 0;
    {
        WindowScope W([&](TFormMessage& F) {
            ShortWidth = F.ClientWidth();
            ShortHeight = F.ClientHeight();
            EXPECT_FALSE(F.lbWarnInform->Visible()); // no title: no title line
            SimulateKey(VK_ESCAPE);
        });
        MsgDialog("", "", "", nullptr, 1, {""}, "Коротко"_a);
    }
    EXPECT_EQ(ShortWidth, 400);
    EXPECT_EQ(ShortHeight, 204);
    {
        AnsiString Long;
        for (int I = 0; I < 30; ++I)
            Long += "длинный текст сообщения "_a;
        WindowScope W([&](TFormMessage& F) {
            EXPECT_GT(F.ClientWidth(), ShortWidth);
            // The window shows at its laid-out size (not the size it had
            // when its window was made).
            TBitmap Shot;
            GrabWindow(&F, &Shot);
            EXPECT_EQ(Shot.Width(), F.ClientWidth());
            EXPECT_LE(F.Width(), Screen->WorkAreaWidth());
            EXPECT_GT(F.lbWarn->Height(), 2 * F.lbWarn->Font()->Size());
            EXPECT_GE(F.lbWarn->Top(), F.bv->Top());
            KeepPng(F, "message-error.png");
            SimulateKey(VK_RETURN, {ssCtrl});
        });
        EXPECT_TRUE(ShowErrorWindow("Не удалось открыть файл|"_a + Long));
    }
    {
        WindowScope W([&](TFormMessage& F) {
            EXPECT_TRUE(F.Vertical());
            for (int I = 1; I < F.GeneratedCount(); ++I)
                EXPECT_GT(F.Generated(I)->Top(), F.Generated(I - 1)->Top());
            SimulateKey(VK_ESCAPE);
        });
        AnsiString Wide = "Очень длинная надпись на кнопке номер"_a;
        MsgChoice("?", "", {Wide + " 1", Wide + " 2", Wide + " 3", Wide + " 4"});
    }
}

// The countdown presses the default button by itself.
TEST(MessageWindow, CountdownPressesTheDefaultButton)
{
    TFormMessage F(nullptr);
    F.setButtons({2, "Да"_a, "Нет"_a});
    F.SetStyle(MsgStyleYesNo);
    F.SetAutoCloseSeconds(3);
    F.OnShow(&F);
    EXPECT_TRUE(F.lbTimer->Visible());
    EXPECT_EQ(F.lbTimer->Caption(), " 2 ");
    F.TimerStop->OnTimer(F.TimerStop);
    EXPECT_EQ(F.lbTimer->Caption(), " 1 ");
    EXPECT_EQ(F.Pressed(), -1);
    F.TimerStop->OnTimer(F.TimerStop);
    F.TimerStop->OnTimer(F.TimerStop);
    EXPECT_EQ(F.Pressed(), 2);
    EXPECT_EQ(F.ModalResult(), mrOk);
}

TEST(MessageWindow, AskSaveChangesAndAskDeleteThroughTheWindow)
{
    const NoLogScope NoLog;
    {
        WindowScope W([](TFormMessage& F) {
            EXPECT_EQ(ShownButtons(F),
                      (std::vector<std::string>{Cp("Да"), Cp("Нет"), Cp("Отмена")}));
            F.Generated(1)->Click();
        });
        EXPECT_FALSE(AskSaveChanges("Сохранить накладную?|Есть изменения"_a));
    }
    {
        WindowScope W([](TFormMessage&) { SimulateKey(VK_ESCAPE); });
        ExpectRaises<EAbort>([] { AskSaveChanges(""); }, "Operation aborted");
    }
    {
        // "Нет" is the default of a deletion.
        WindowScope W([](TFormMessage&) { SimulateKey(VK_RETURN, {ssCtrl}); });
        EXPECT_FALSE(AskDelete("Строка 5"_a, "", true));
    }
}

// Enter alone presses the button that has the focus: the default one at
// first, another one once Tab has moved the focus to it; standard and
// generated buttons alike.
TEST(MessageWindow, EnterPressesTheFocusedButton)
{
    const NoLogScope NoLog;
    struct Case {
        const char* What;
        int Tabs;      // Tab presses before Enter
        bool Generated;
        int Answer;
    };
    const Case Cases[] = {
        {"Yes/No, focus on Да", 0, false, 1},
        {"Yes/No, Tab to Нет", 1, false, 2},
        {"three captions, focus on the default", 0, true, 1},
        {"three captions, Tab twice", 2, true, 3},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        WindowScope W([&](TFormMessage&) {
            for (int I = 0; I < C.Tabs; ++I)
                SimulateKey(VK_TAB);
            SimulateKey(VK_RETURN);
        });
        const Integer R = C.Generated ? MsgChoice("?", "", {"Раз"_a, "Два"_a, "Три"_a})
                                      : MsgDialog("", "", "Вопрос"_a, nullptr, 32, {""}, "");
        EXPECT_EQ(W.Shown, 1);
        EXPECT_EQ(R, C.Answer);
    }
}

DWORD gTicks = 0;

// A key held down from before does not answer the window: a held Enter
// closed one error window after another, each close letting the key reach
// the command that brought the next. Held means repeating: marked, or down
// already when the window came and let go and down again at once (the
// window system does not always mark a repeat). A fresh press answers,
// also when the up of the press that brought the window went to the window
// under it: under X the first Enter after an error raised by Enter in a
// field did nothing, and what the operator typed next went to the error.
TEST(MessageWindow, HeldKeyAnswersNothing)
{
    const NoLogScope NoLog;
    gTicks = 1000;
    const TickSource OldTicks = SetTickSource([] { return gTicks; });
    struct Case {
        const char* What;
        Word HeldBefore;  // down on another window before this one came; 0 none
        std::function<void()> Keys;
        int Shown;   // 2: the keys left the window open
        int Answer;  // when they answered it
    };
    const Case Cases[] = {
        {"Enter repeating", 0, [] { for (int I = 0; I < 3; ++I) SimulateKeyRepeat(VK_RETURN); }, 2, 0},
        {"Escape repeating", 0, [] { for (int I = 0; I < 3; ++I) SimulateKeyRepeat(VK_ESCAPE); }, 2, 0},
        // The up went to the window under this one; the down is a new press.
        {"Enter down before, its up not seen, pressed", VK_RETURN,
         [] { SimulateKeyDown(VK_RETURN); }, 1, 1},
        {"Escape down before, its up not seen, pressed", VK_ESCAPE,
         [] { SimulateKeyDown(VK_ESCAPE); }, 1, 2},
        // The window system's repeat: an up and a down at the same moment.
        {"Enter down before, up and down at once", VK_RETURN,
         [] {
             SimulateKeyUp(VK_RETURN);
             SimulateKeyDown(VK_RETURN);
         },
         2, 0},
        {"Enter down before, let go, pressed", VK_RETURN,
         [] {
             SimulateKeyRepeat(VK_RETURN);
             SimulateKeyUp(VK_RETURN);
             gTicks += TFormMessage::HeldKeyGapMs + 50;
             SimulateKey(VK_RETURN);
         },
         1, 1},
        {"Escape pressed", 0, [] { SimulateKey(VK_ESCAPE); }, 1, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        std::unique_ptr<TForm> Before;
        if (C.HeldBefore) {
            Before = std::make_unique<TForm>(Application);
            Before->Show();
            Application->ProcessMessages();
            SimulateKeyDown(C.HeldBefore);
        }
        WindowScope W([&](TFormMessage&) { C.Keys(); });
        const Integer R = MsgDialog("", "", "Вопрос"_a, nullptr, 32, {""}, "");
        EXPECT_EQ(W.Shown, C.Shown);
        if (C.Shown == 1) {
            EXPECT_EQ(R, C.Answer);
        }
        // Nothing stays down for the next row.
        if (Before)
            Before->Show();
        SimulateKeyUp(VK_RETURN);
        SimulateKeyUp(VK_ESCAPE);
    }
    SetTickSource(OldTicks);
}

// The press that answers a message window goes no further: held on, its
// repeats reached the button of the window under it, which brought the
// error again. The window system does not always mark its repeats: under X
// a repeat can come as an unmarked up and down at the same event time. The
// next press reaches that button as ever, also right after.
TEST(MessageWindow, AnsweringPressGoesNoFurther)
{
    const NoLogScope NoLog;
    struct Case {
        const char* What;
        void (*Hold)(Word Key);  // the rest of the answering press
    };
    const Case Cases[] = {
        {"marked repeats",
         [](Word Key) {
             for (int I = 0; I < 3; ++I)
                 SimulateKeyRepeat(Key);
             SimulateKeyUp(Key);
         }},
        {"unmarked ups and downs at once",
         [](Word Key) {
             for (unsigned long long T : {5040, 5080, 5120})
                 SimulateKeyUnmarkedRepeat(Key, T);
             SimulateKeyUp(Key);
         }},
        {"marked and unmarked mixed",
         [](Word Key) {
             SimulateKeyRepeat(Key);
             SimulateKeyUnmarkedRepeat(Key, 7040);
             SimulateKeyRepeat(Key);
             SimulateKeyUp(Key);
         }},
    };
    for (const Case& C : Cases) {
        for (const Word Key : {VK_RETURN, VK_ESCAPE}) {
            SCOPED_TRACE(C.What);
            SCOPED_TRACE(Key);
            TForm Under(Application);
            auto* Button = new TButton(&Under);
            Button->SetParent(&Under);
            (Key == VK_RETURN ? Button->SetDefault(true) : Button->SetCancel(true));
            struct Counter {
                int N = 0;
                void Hit(TObject*) { ++N; }
            } Clicks;
            Button->OnClick = TNotifyEvent(&Clicks, &Counter::Hit);
            Under.Show();
            Application->ProcessMessages();
            {
                WindowScope W([&](TFormMessage&) { SimulateKeyDown(Key); });
                MsgDialog("", "", "Ошибка"_a, nullptr, 32, {""}, "");
                EXPECT_EQ(W.Shown, 1);
            }
            Under.Show();
            Application->ProcessMessages();
            C.Hold(Key);
            EXPECT_EQ(Clicks.N, 0) << "the answering press went on to the window under";
            SimulateKey(Key);
            EXPECT_EQ(Clicks.N, 1) << "a new press";
        }
    }
}

// A window without a title keeps the title line's least height (the
// cancel-application button's), as one with a one-line title does.
TEST(MessageWindow, NoTitleKeepsTheTitleLineHeight)
{
    const NoLogScope NoLog;
    AnsiString Long;
    for (int I = 0; I < 12; ++I)
        Long += "строка сообщения\\n"_a;
    int WithTitle = 0;
    int WithoutTitle = 0;
    {
        WindowScope W([&](TFormMessage& F) {
            WithTitle = F.ClientHeight();
            SimulateKey(VK_ESCAPE);
        });
        MsgDialog("", "", "Заголовок"_a, nullptr, 1, {""}, Long);
    }
    {
        WindowScope W([&](TFormMessage& F) {
            WithoutTitle = F.ClientHeight();
            KeepPng(F, "message-no-title.png");
            SimulateKey(VK_ESCAPE);
        });
        MsgDialog("", "", "", nullptr, 1, {""}, Long);
    }
    EXPECT_GT(WithoutTitle, 204);  // the text needs more than the least height
    EXPECT_EQ(WithoutTitle, WithTitle);
}

// A word wider than the window (a long file name without blanks) is
// broken where the window's edge comes, in the title and in the text: a
// label breaks only between words, and the name was cut at both edges of
// the centred text, so the operator could not read which file was meant.
TEST(MessageWindow, WordWiderThanTheWindowIsBroken)
{
    const NoLogScope NoLog;
    const AnsiString Name = "/tmp/"_a + AnsiString(std::string(240, 'W')) + ".xls";
    const auto Joined = [](AnsiString S) {
        std::string Text = S.ToUtf8();
        std::erase_if(Text, [](char C) { return C == '\r' || C == '\n'; });
        return Text;
    };
    WindowScope W([&](TFormMessage& F) {
        for (TLabel* L : {F.lbWarnInform, F.lbWarn}) {
            SCOPED_TRACE(L->Name().ToUtf8());
            EXPECT_LE(TextSizeWrapped(L->Caption(), L->Font(), L->Width()).X, L->Width());
            EXPECT_LE(L->Left() + L->Width(), L->Parent()->ClientWidth());
        }
        EXPECT_EQ(Joined(F.lbWarnInform->Caption()), "Файл: " + Name.ToUtf8());
        EXPECT_EQ(Joined(F.lbWarn->Caption()), "Файл не является книгой Excel: " + Name.ToUtf8());
        EXPECT_LE(F.Width(), Screen->WorkAreaWidth());
        KeepPng(F, "message-long-word.png");
        SimulateKey(VK_ESCAPE);
    });
    MsgDialog("", "", "Файл: "_a + Name, nullptr, 1, {""},
              "Файл не является книгой Excel: "_a + Name);
    EXPECT_EQ(W.Shown, 1);
}

namespace {

/// A top-level window that notes the end of the session it is told.
class SessionWatch : public TForm {
public:
    explicit SessionWatch(TComponent* AOwner) : TForm(AOwner) {}
    int Ended = 0;

protected:
    void Dispatch(TMessage& Message) override
    {
        if (Message.Msg == WM_ENDSESSION && Message.WParam)
            ++Ended;
        TForm::Dispatch(Message);
    }
};

} // namespace

// The developer's "X" on a message ends the program as the desktop ends a
// session, so the main window saves the open work; it must not pull the
// program down from inside the message's own loop (which ended the process
// with the work unsaved, or in a crash).
TEST(MessageWindow, DevelopersEndOfTheProgramEndsTheSession)
{
    const NoLogScope NoLog;
    const bool WasDeveloper = gDeveloperMode;
    gDeveloperMode = true;
    // The quit that ends the session is the scope's own application's.
    TApplication* const Old = Application;
    TApplication Ending(nullptr);
    Application = &Ending;
    SessionWatch Main(nullptr);
    int Asked = 0;
    {
        const MessageBoxHookScope Box([&](const AnsiString& Text, const AnsiString&, UINT) {
            ++Asked;
            EXPECT_EQ(Text, "Вы действительно хотите прекратить работу программы ?"_a);
            return Asked == 1 ? IDNO : IDYES;
        });
        WindowScope W([](TFormMessage& F) {
            ASSERT_TRUE(F.btCancelApp->Visible());
            F.btCancelApp->Click(); // "Нет": the message stays
            EXPECT_TRUE(F.Visible());
            F.btCancelApp->Click();
        });
        ErrorMsg("Шаблон не загружен"_a);
        EXPECT_EQ(W.Shown, 1);
    }
    gDeveloperMode = WasDeveloper;
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(Main.Ended, 1);
    Ending.ProcessMessages();
    EXPECT_TRUE(Ending.Terminated());
    Application = Old;
}
