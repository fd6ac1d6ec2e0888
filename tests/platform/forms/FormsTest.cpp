// Forms: showing, modal loops answered through the hook, closing and
// freeing, activation, message boxes and the exception message; image
// lists, the clipboard, and a demo form rendered to a picture.

#include "platform/classes/Strings.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/winapi/SystemMetrics.h"
#include "platform/winapi/Windows.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Journal {
    std::vector<std::string> Log;
    TCloseAction Action = caHide;
    bool AllowClose = true;
    bool FailClose = false;  // the close question raises (a save refused)
    void Show(TObject*) { Log.push_back("show"); }
    void Hide(TObject*) { Log.push_back("hide"); }
    void Activate(TObject* S) { Log.push_back("activate " + static_cast<TComponent*>(S)->Name().Std()); }
    void Deactivate(TObject* S) { Log.push_back("deactivate " + static_cast<TComponent*>(S)->Name().Std()); }
    void Close(TObject*, TCloseAction& A)
    {
        Log.push_back("close");
        A = Action;
    }
    void CloseQuery(TObject*, bool& CanClose)
    {
        Log.push_back("query");
        if (FailClose)
            throw Exception("disk refused the file");
        CanClose = AllowClose;
    }
    void Caught(TObject*, Exception* E) { Log.push_back("error " + E->Message.Std()); }
    void Destroy(TObject*) { Log.push_back("destroy"); }
};

TForm* NewForm(Journal& J, const char* Name)
{
    auto* F = new TForm(Application);
    F->SetName(Name);
    F->OnShow = TNotifyEvent(&J, &Journal::Show);
    F->OnHide = TNotifyEvent(&J, &Journal::Hide);
    F->OnActivate = TNotifyEvent(&J, &Journal::Activate);
    F->OnDeactivate = TNotifyEvent(&J, &Journal::Deactivate);
    F->OnClose = TCloseEvent(&J, &Journal::Close);
    F->OnCloseQuery = TCloseQueryEvent(&J, &Journal::CloseQuery);
    F->OnDestroy = TNotifyEvent(&J, &Journal::Destroy);
    return F;
}

}  // namespace

TEST(Forms, ShowModalRunsUntilTheHookSetsAResult)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Dialog"));
    int Calls = 0;
    ModalHookScope Hook([&](TCustomForm& Form) {
        EXPECT_EQ(&Form, F.get());
        EXPECT_TRUE(Form.Visible());
        EXPECT_TRUE(Form.FormState().Contains(fsModal));
        // The loop keeps turning until a result is set.
        if (++Calls == 3)
            Form.SetModalResult(mrYes);
    });
    EXPECT_EQ(F->ShowModal(), mrYes);
    EXPECT_EQ(Calls, 3);
    EXPECT_FALSE(F->Visible());
    EXPECT_FALSE(F->FormState().Contains(fsModal));
    EXPECT_EQ(J.Log, std::vector<std::string>({"show", "activate Dialog", "query", "close", "hide",
                         "deactivate Dialog"}));
}

TEST(Forms, ModalResultWaitsWhileCloseIsRefused)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Dialog"));
    J.AllowClose = false;
    int Calls = 0;
    ModalHookScope Hook([&](TCustomForm& Form) {
        ++Calls;
        if (Calls == 2)
            J.AllowClose = true;
        Form.Close();  // inside the modal loop Close only sets mrCancel
    });
    EXPECT_EQ(F->ShowModal(), mrCancel);
    EXPECT_EQ(Calls, 2);
}

// A modal form whose close question fails (its save refused by the disk)
// stays up with the work in it, and the error is said as for a failing
// command; the next close that succeeds ends the modal loop.
TEST(Forms, ModalFormStaysWhenItsCloseFails)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Dialog"));
    const TExceptionEvent OldHandler = Application->OnException;
    Application->OnException = TExceptionEvent(&J, &Journal::Caught);
    J.FailClose = true;
    int Calls = 0;
    ModalHookScope Hook([&](TCustomForm& Form) {
        ++Calls;
        if (Calls == 2) {
            EXPECT_TRUE(Form.Visible());
            EXPECT_TRUE(Form.FormState().Contains(fsModal));
            J.Log.push_back("still up");
            J.FailClose = false;
        }
        Form.SetModalResult(mrOk);
    });
    int Result = mrNone;
    EXPECT_NO_THROW(Result = F->ShowModal());
    Application->OnException = OldHandler;
    EXPECT_EQ(Result, mrOk);
    EXPECT_EQ(Calls, 2);
    EXPECT_FALSE(F->Visible());
    EXPECT_EQ(J.Log, std::vector<std::string>({"show", "activate Dialog", "query",
                                               "error disk refused the file",
                                               "still up", "query", "close", "hide",
                                               "deactivate Dialog"}));
}

TEST(Forms, KeysInAModalFormReachItsControls)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Dialog"));
    struct CancelOnEscape {
        TForm* Form;
        void Key(TObject*, Word& K, TShiftState)
        {
            if (K == VK_ESCAPE)
                Form->SetModalResult(mrCancel);
        }
    } C {F.get()};
    F->SetKeyPreview(true);
    F->OnKeyDown = TKeyEvent(&C, &CancelOnEscape::Key);
    ModalHookScope Hook([&](TCustomForm&) { SimulateKey(VK_ESCAPE); });
    EXPECT_EQ(F->ShowModal(), mrCancel);
}

// A modal form is owned by the form it comes over, so that the window
// manager keeps it above that form (OwnedWindowStaysAboveItsOwner): an
// unowned dialog went under a main window raised from a task bar, and the
// program waited on a window nobody could see while the main window took
// no click. A form given an owner of its own keeps it.
TEST(Forms, ModalFormIsOwnedByTheFormItComesOver)
{
    Journal J;
    std::unique_ptr<TForm> Other(NewForm(J, "Other"));
    std::unique_ptr<TForm> Main(NewForm(J, "Main"));
    Other->Show();
    Main->Show();
    std::unique_ptr<TForm> Dialog(NewForm(J, "Dialog"));
    std::unique_ptr<TForm> Owned(NewForm(J, "Owned"));
    SetWindowLong(Owned->Handle(), GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Other->Handle()));
    std::vector<HWND> Owners;
    ModalHookScope Hook([&](TCustomForm& Form) {
        Owners.push_back(reinterpret_cast<HWND>(GetWindowLong(Form.Handle(), GWL_HWNDPARENT)));
        Form.SetModalResult(mrCancel);
    });
    Dialog->ShowModal();
    Owned->ShowModal();
    EXPECT_EQ(Owners, std::vector<HWND>({Main->Handle(), Other->Handle()}));
}

TEST(Forms, ShowModalRefusesAVisibleOrDisabledForm)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Dialog"));
    F->Show();
    ExpectRaises<EInvalidOperation>([&] { F->ShowModal(); }, "Cannot make a visible window modal");
    F->Hide();
    F->SetEnabled(false);
    ExpectRaises<EInvalidOperation>([&] { F->ShowModal(); }, "Cannot make a visible window modal");
}

TEST(Forms, CloseHidesOrFreesAsOnCloseSays)
{
    Journal J;
    TForm* F = NewForm(J, "Window");
    F->Show();
    F->Close();
    EXPECT_FALSE(F->Visible());
    J.Log.clear();
    J.AllowClose = false;
    F->Show();
    F->Close();
    EXPECT_TRUE(F->Visible());  // OnCloseQuery said no
    J.AllowClose = true;
    J.Action = caFree;
    TComponent* Owner = F->Owner();
    const int Before = Owner->ComponentCount();
    F->Close();
    // Freed once the queued messages are handled, not inside Close.
    EXPECT_EQ(Owner->ComponentCount(), Before);
    Application->ProcessMessages();
    EXPECT_EQ(Owner->ComponentCount(), Before - 1);
    EXPECT_EQ(J.Log.back(), "destroy");
}

// A modal form freed on closing lives until its ShowModal is done: hiding
// it activates the form below, whose handler lets the queued messages run
// (the designer does so when its print view closes).
TEST(Forms, ModalFormFreedOnCloseOutlivesItsOwnHiding)
{
    Journal J;
    std::unique_ptr<TForm> Below(NewForm(J, "Below"));
    struct LetMessagesRun {
        Journal& J;
        void Activate(TObject*)
        {
            J.Log.push_back("activate Below");
            Application->ProcessMessages();
        }
    } Run {J};
    Below->OnActivate = TNotifyEvent(&Run, &LetMessagesRun::Activate);
    Below->Show();
    TForm* Dialog = NewForm(J, "Dialog");
    J.Action = caFree;
    ModalHookScope Hook([](TCustomForm& Form) { Form.Close(); });
    J.Log.clear();
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);
    EXPECT_NE(std::find(J.Log.begin(), J.Log.end(), "activate Below"), J.Log.end());
    EXPECT_EQ(std::find(J.Log.begin(), J.Log.end(), "destroy"), J.Log.end())
        << "freed before ShowModal was done with it";
    Application->ProcessMessages();
    EXPECT_EQ(J.Log.back(), "destroy");
}

TEST(Forms, ShowingAFormActivatesItAndFocusesItsFirstControl)
{
    Journal J;
    std::unique_ptr<TForm> A(NewForm(J, "A"));
    std::unique_ptr<TForm> B(NewForm(J, "B"));
    auto* Edit = new TWinControl(B.get());
    Edit->SetParent(B.get());
    Edit->SetTabStop(true);
    A->Show();
    EXPECT_EQ(Screen->ActiveForm(), A.get());
    B->Show();
    EXPECT_EQ(Screen->ActiveForm(), B.get());
    EXPECT_FALSE(A->Active());
    EXPECT_TRUE(Edit->Focused());
    EXPECT_EQ(B->ActiveControl(), Edit);
    EXPECT_EQ(Screen->Forms(0), B.get());  // the front form first
    // Hiding the active form hands activation back.
    B->Hide();
    EXPECT_EQ(Screen->ActiveForm(), A.get());
    const std::vector<std::string> Expected = {"show", "activate A", "show", "deactivate A", "activate B",
        "hide", "deactivate B", "activate A"};
    EXPECT_EQ(J.Log, Expected);
}

TEST(Forms, FocusingAControlOfAHiddenFormFails)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Hidden"));
    auto* Edit = new TWinControl(F.get());
    Edit->SetParent(F.get());
    ExpectRaises<EInvalidOperation>([&] { Edit->SetFocus(); }, "Cannot focus a disabled or invisible window");
}

TEST(Forms, PositionAndMaximisedStateUseTheWorkArea)
{
    SystemMetricsScope Metrics;
    Metrics->SetScreen(800, 600, 40);
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Placed"));
    F->SetBounds(0, 0, 300, 200);
    F->SetPosition(poScreenCenter);
    F->Show();
    EXPECT_EQ(F->BoundsRect(), Bounds(250, 180, 300, 200));
    F->SetWindowState(wsMaximized);
    // The border goes past the work area's edges; the caption stays in it.
    EXPECT_EQ(F->ClientOrigin(), Point(0, 19));
    EXPECT_EQ(F->ClientWidth(), 800);
    EXPECT_EQ(F->ClientHeight(), 560 - 19);
    F->SetWindowState(wsNormal);
    EXPECT_EQ(F->BoundsRect(), Bounds(250, 180, 300, 200));
    EXPECT_EQ(Screen->WorkAreaRect(), Rect(0, 0, 800, 560));
    EXPECT_EQ(Screen->MonitorCount(), 1);
    EXPECT_EQ(Screen->MonitorFromPoint(Point(5000, 5))->WorkareaRect(), Rect(0, 0, 800, 560));
}

// A maximised form is maximised by the window system, before and after it
// shows; the title bar's buttons move the form's state the other way.
TEST(Forms, MaximisedStateIsTheWindowSystems)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Maximised"));
    F->SetBounds(40, 30, 400, 300);
    F->SetWindowState(wsMaximized);
    F->Show();
    EXPECT_TRUE(WindowMaximizedOnScreen(F.get())) << "maximised before it showed";
    F->SetWindowState(wsNormal);
    EXPECT_FALSE(WindowMaximizedOnScreen(F.get()));
    EXPECT_EQ(F->BoundsRect(), Bounds(40, 30, 400, 300));
    F->SetWindowState(wsMaximized);
    EXPECT_TRUE(WindowMaximizedOnScreen(F.get())) << "maximised while shown";

    SimulateSystemMaximize(F.get(), /*Maximize=*/false);
    EXPECT_EQ(F->WindowState(), wsNormal) << "restored by the title bar";
    SimulateSystemMaximize(F.get(), /*Maximize=*/true);
    EXPECT_EQ(F->WindowState(), wsMaximized) << "maximised by the title bar";
}

TEST(Forms, FrameSizesFollowTheBorderStyle)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Frames"));
    F->SetBounds(0, 0, 300, 200);
    struct {
        TFormBorderStyle Style;
        int Width;
        int Height;
    } Cases[] = {
        {bsNone, 300, 200},
        {bsSizeable, 300 - 8, 200 - 8 - 19},
        {bsSingle, 300 - 6, 200 - 6 - 19},
        {bsToolWindow, 300 - 6, 200 - 6 - 16},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Style);
        F->SetBorderStyle(C.Style);
        EXPECT_EQ(F->ClientWidth(), C.Width);
        EXPECT_EQ(F->ClientHeight(), C.Height);
    }
}

TEST(Forms, MessageBoxesAreAnsweredByTheHook)
{
    std::vector<std::string> Seen;
    MessageBoxHookScope Hook([&](const AnsiString& Text, const AnsiString& Caption, UINT Type) {
        Seen.push_back(Caption.Std() + ": " + Text.Std() + " " + std::to_string(Type));
        return IDNO;
    });
    EXPECT_EQ(Application->MessageBox("Save?", "Shop", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Direct", "Box", MB_OK), IDNO);
    EXPECT_EQ(Seen, std::vector<std::string>({"Shop: Save? 36", "Box: Direct 0"}));
}

TEST(Forms, UnhandledExceptionsAreShownWithAFullStop)
{
    std::vector<std::string> Texts;
    MessageBoxHookScope Hook([&](const AnsiString& Text, const AnsiString& Caption, UINT Type) {
        Texts.push_back(Text.Std());
        EXPECT_EQ(Caption, Application->Title());
        EXPECT_EQ(Type, UINT(MB_OK | MB_ICONSTOP));
        return IDOK;
    });
    struct {
        std::function<void()> Raise;
        const char* Shown;
    } Cases[] = {
        {[] { throw EConvertError("Bad number"); }, "Bad number."},      // a full stop is added
        {[] { throw Exception("Done."); }, "Done."},                     // not twice
        {[] { throw Exception("Why?"); }, "Why?."},                      // '?' comes after '.'
        {[] { throw Exception("Stop!"); }, "Stop!"},                     // '!' comes before it
        {[] { throw std::runtime_error("std failure"); }, "std failure."},  // other exceptions too
        {[] { Abort(); }, nullptr},                                      // silent
    };
    for (const auto& C : Cases) {
        Texts.clear();
        try {
            C.Raise();
        } catch (...) {
            Application->HandleException(nullptr);
        }
        if (C.Shown)
            EXPECT_EQ(Texts, std::vector<std::string>({C.Shown}));
        else
            EXPECT_TRUE(Texts.empty());
    }
}

TEST(Forms, MinimisingTheMainFormTellsTheApplicationOnce)
{
    Journal J;
    std::unique_ptr<TForm> F(NewForm(J, "Main"));
    struct Counter {
        int Minimized = 0;
        int Restored = 0;
        void Min(TObject*) { ++Minimized; }
        void Restore(TObject*) { ++Restored; }
    } C;
    Application->SetMainForm(F.get());
    Application->OnMinimize = TNotifyEvent(&C, &Counter::Min);
    Application->OnRestore = TNotifyEvent(&C, &Counter::Restore);
    F->Show();
    Application->Minimize();
    Application->Minimize();
    EXPECT_TRUE(Application->Minimized());
    EXPECT_EQ(C.Minimized, 1);
    Application->Restore();
    EXPECT_EQ(C.Restored, 1);
    EXPECT_FALSE(Application->Minimized());
    Application->OnMinimize = nullptr;
    Application->OnRestore = nullptr;
    F.reset();
    EXPECT_EQ(Application->MainForm(), nullptr);  // a freed main form is forgotten
}

namespace first_paint {

int Paints = 0;
int PaintsSeen = -1;
int Runs = 0;

struct Counter : TObject {
    void Count(TObject*) { ++Paints; }
};

/// A form whose paints are counted, and the waiting work that notes how
/// many it had seen when it ran.
TForm* CountedForm(Counter& C)
{
    CallAfterFirstPaint([] {
        ++Runs;
        PaintsSeen = Paints;
    });
    auto* Form = new TForm(Application);
    Form->OnPaint = TNotifyEvent(&C, &Counter::Count);
    return Form;
}

/// Pumps the event loop, woken every 10 ms, Rounds times, or until the
/// work ran when UntilRun.
void Pump(int Rounds, bool UntilRun)
{
    TTimer Wake(nullptr);
    Wake.SetInterval(10);
    for (int I = 0; I < Rounds && !(UntilRun && Runs > 0); ++I)
        Application->HandleMessage();
}

/// Body, which ends the process with its verdict, in a fresh run of this
/// program: a test before this one may have painted a window.
void InFreshProgram(void (*Body)())
{
    const std::string Style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Body(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, Style);
}

}  // namespace first_paint

// Work left until the program is up runs from the event loop after the
// first window was painted, once; asked for later, it runs at once.
TEST(Forms, WorkAfterTheFirstPaintWaitsForAPaintedWindow)
{
    using namespace first_paint;
    InFreshProgram([] {
        static int Late = 0;
        Counter C;
        TForm* Form = CountedForm(C);
        Application->ProcessMessages();
        const int BeforeShow = Runs;
        Form->Show();
        Pump(200, true);
        Form->Invalidate();
        Pump(5, false);
        CallAfterFirstPaint([] { ++Late; });
        delete Form;
        _exit((BeforeShow == 0 ? 0 : 1) | (Runs == 1 ? 0 : 2) | (PaintsSeen >= 1 ? 0 : 4)
              | (Late == 1 ? 0 : 8));
    });
}

// A program whose first window is shown but not painted (minimized, or
// hidden again at once) is up all the same a second later.
TEST(Forms, WorkAfterTheFirstPaintRunsForAnUnpaintedWindowToo)
{
    using namespace first_paint;
    InFreshProgram([] {
        Counter C;
        TForm* Form = CountedForm(C);
        Form->Show();
        Form->Hide();
        Pump(300, true);
        delete Form;
        _exit((Runs == 1 ? 0 : 1) | (PaintsSeen == 0 ? 0 : 2));
    });
}

// A desktop set for a high-density screen asks Qt programs to scale their
// windows screen by screen; the program's windows stay one pixel a pixel
// all the same, as they do at any density: they are laid out and painted
// in pixels of their own. Each factor in a fresh run of this program.
TEST(Forms, ScreenScaleFactorsOfTheSessionLeaveWindowsOnePixelAPixel)
{
    for (const char* Factors : {"2", "1.5"}) {
        SCOPED_TRACE(Factors);
        setenv("QT_SCREEN_SCALE_FACTORS", Factors, /*overwrite=*/1);
        first_paint::InFreshProgram([] {
            TForm Form(nullptr, 0);
            Form.SetClientWidth(200);
            Form.SetClientHeight(100);
            Form.Show();
            TBitmap Shot;
            GrabWindow(&Form, &Shot);
            _exit((Shot.Width() == 200 ? 0 : 1) | (Shot.Height() == 100 ? 0 : 2));
        });
        unsetenv("QT_SCREEN_SCALE_FACTORS");
    }
}

TEST(Forms, MainWindowHooksSeeTheApplicationsMessages)
{
    struct Hooks {
        std::vector<UINT> Seen;
        bool Stop(TMessage& M)
        {
            Seen.push_back(M.Msg);
            return M.Msg == WM_USER + 1;
        }
    } H;
    Application->HookMainWindow(TWindowHook(&H, &Hooks::Stop));
    PostMessage(nullptr, WM_USER + 1, 0, 0);
    Application->ProcessMessages();
    Application->UnhookMainWindow(TWindowHook(&H, &Hooks::Stop));
    PostMessage(nullptr, WM_USER + 2, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(H.Seen, std::vector<UINT>({WM_USER + 1}));
}

// ---- image lists ------------------------------------------------------------------------------

namespace {

// Two 4 x 4 images side by side: lime ground, a red (first) or blue
// (second) 2 x 2 square in the middle.
std::unique_ptr<TBitmap> TwoImages()
{
    auto B = std::make_unique<TBitmap>();
    B->SetSize(8, 4);
    B->Canvas()->Brush()->SetColor(clLime);
    B->Canvas()->FillRect(Rect(0, 0, 8, 4));
    B->Canvas()->Brush()->SetColor(clRed);
    B->Canvas()->FillRect(Rect(1, 1, 3, 3));
    B->Canvas()->Brush()->SetColor(clBlue);
    B->Canvas()->FillRect(Rect(5, 5 - 4, 7, 3));
    return B;
}

struct Target {
    TBitmap Bitmap;
    explicit Target(TColor Ground)
    {
        Bitmap.SetSize(6, 6);
        Bitmap.Canvas()->Brush()->SetColor(Ground);
        Bitmap.Canvas()->FillRect(Rect(0, 0, 6, 6));
    }
    TColor At(int X, int Y) { return Bitmap.Canvas()->Pixels(X, Y); }
};

}  // namespace

TEST(Forms, ApplicationHelpContextReachesOnHelpOnlyForATopic)
{
    std::vector<intptr_t> Shown;
    struct Host {
        std::vector<intptr_t>* Shown;
        bool Help(Word, intptr_t Data, bool&)
        {
            Shown->push_back(Data);
            return true;
        }
    } H{&Shown};
    EXPECT_FALSE(Application->HelpContext(12));  // nobody answers
    Application->OnHelp = THelpEvent(&H, &Host::Help);
    EXPECT_FALSE(Application->HelpContext(0));   // topic 0 is no topic
    EXPECT_TRUE(Application->HelpContext(12));
    Application->OnHelp = nullptr;
    EXPECT_EQ(Shown, std::vector<intptr_t>{12});
}

TEST(ImageLists, MaskedImagesDrawOnlyTheirShape)
{
    TImageList List(nullptr, 4, 4);
    auto Images = TwoImages();
    EXPECT_EQ(List.AddMasked(Images.get(), clLime), 0);
    EXPECT_EQ(List.Count(), 2);
    Target T(clWhite);
    List.Draw(T.Bitmap.Canvas(), 1, 1, 1);
    EXPECT_EQ(T.At(1, 1), clWhite);  // the lime ground stays out
    EXPECT_EQ(T.At(2, 2), clBlue);
    EXPECT_EQ(T.At(5, 5), clWhite);
    // clDefault takes the bottom-left pixel as the transparent colour.
    TImageList Auto(nullptr, 4, 4);
    Auto.AddMasked(Images.get(), clDefault);
    Target U(clWhite);
    Auto.Draw(U.Bitmap.Canvas(), 0, 0, 0);
    EXPECT_EQ(U.At(0, 0), clWhite);
    EXPECT_EQ(U.At(1, 1), clRed);
}

TEST(ImageLists, DrawExBackgroundColours)
{
    TImageList List(nullptr, 4, 4);
    auto Images = TwoImages();
    List.AddMasked(Images.get(), clLime);
    struct {
        COLORREF Bk;
        TColor ListBk;
        UINT Style;
        TColor Corner;
        const char* Name;
    } Cases[] = {
        {CLR_NONE, clNone, ILD_NORMAL, clWhite, "no background"},
        {RGB(0, 0, 128), clNone, ILD_NORMAL, clNavy, "given background"},
        {CLR_DEFAULT, clYellow, ILD_NORMAL, clYellow, "the list's background"},
        {CLR_DEFAULT, clNone, ILD_NORMAL, clWhite, "the list has none"},
        {RGB(0, 0, 128), clNone, ILD_TRANSPARENT, clWhite, "transparent wins"},
        {CLR_NONE, clNone, ILD_MASK, clWhite, "the mask: white ground"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        List.SetBkColor(C.ListBk);
        Target T(clWhite);
        ImageList_DrawEx(List.Handle(), 0, T.Bitmap.Canvas()->Handle(), 1, 1, 0, 0, C.Bk, CLR_NONE, C.Style);
        EXPECT_EQ(T.At(1, 1), C.Corner);
        EXPECT_EQ(T.At(2, 2), (C.Style & ILD_MASK) ? clBlack : clRed);
    }
    EXPECT_FALSE(ImageList_DrawEx(List.Handle(), 9, nullptr, 0, 0, 0, 0, CLR_NONE, CLR_NONE, 0));
}

TEST(ImageLists, DeleteReplaceAndOverlay)
{
    TImageList List(nullptr, 4, 4);
    auto Images = TwoImages();
    List.AddMasked(Images.get(), clLime);
    List.AddMasked(Images.get(), clLime);
    EXPECT_EQ(List.Count(), 4);
    List.Delete(0);
    EXPECT_EQ(List.Count(), 3);
    Target T(clWhite);
    List.Draw(T.Bitmap.Canvas(), 0, 0, 0);
    EXPECT_EQ(T.At(1, 1), clBlue);  // the old second image moved up
    ExpectRaises<EInvalidOperation>([&] { List.Delete(3); }, "Invalid ImageList Index");
    ExpectRaises<EInvalidOperation>([&] { List.Replace(-1, Images.get(), nullptr); }, "Invalid ImageList Index");
    // An overlay is drawn over the image.
    TBitmap Dot;
    Dot.SetSize(4, 4);
    Dot.Canvas()->Brush()->SetColor(clLime);
    Dot.Canvas()->FillRect(Rect(0, 0, 4, 4));
    Dot.Canvas()->SetPixels(0, 0, clBlack);
    const int DotIndex = List.AddMasked(&Dot, clLime);
    EXPECT_TRUE(List.Overlay(DotIndex, 0));
    Target O(clWhite);
    List.DrawOverlay(O.Bitmap.Canvas(), 0, 0, 1, 0);
    EXPECT_EQ(O.At(0, 0), clBlack);
    EXPECT_EQ(O.At(1, 1), clRed);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
}

TEST(ImageLists, DisabledImagesAreEmbossed)
{
    TImageList List(nullptr, 4, 4);
    auto Images = TwoImages();
    List.AddMasked(Images.get(), clLime);
    Target T(clWhite);
    List.Draw(T.Bitmap.Canvas(), 0, 0, 0, /*Enabled=*/false);
    EXPECT_EQ(T.At(1, 1), static_cast<TColor>(ColorToRGB(clBtnShadow)));
    EXPECT_EQ(T.At(3, 3), static_cast<TColor>(ColorToRGB(clBtnHighlight)));  // the highlight below-right
    EXPECT_EQ(T.At(0, 0), clWhite);
}

// ---- clipboard --------------------------------------------------------------------------------

namespace {

void PutU32(std::string& Bytes, size_t Offset, uint32_t V)
{
    for (size_t I = 0; I < 4; ++I)
        Bytes[Offset + I] = static_cast<char>((V >> (8 * I)) & 0xFF);
}

/// The smallest EMF: its header record and the end-of-file record.
std::string TinyEmf()
{
    std::string Bytes(88 + 20, '\0');
    PutU32(Bytes, 0, 1);           // EMR_HEADER
    PutU32(Bytes, 4, 88);          // its size
    PutU32(Bytes, 40, 0x464D4520); // " EMF"
    PutU32(Bytes, 48, 108);        // the file's size
    PutU32(Bytes, 52, 2);          // records
    PutU32(Bytes, 88, 14);         // EMR_EOF
    PutU32(Bytes, 92, 20);
    return Bytes;
}

}  // namespace

TEST(ClipboardMetafile, KeepsTheBytesWithAPictureBeside)
{
    const std::string Emf = TinyEmf();
    TBitmap Picture;
    Picture.SetSize(4, 3);
    Clipboard()->SetAsEnhMetaFile(Emf, &Picture);
    EXPECT_EQ(Clipboard()->AsEnhMetaFile(), Emf);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
    // Text put later replaces the metafile.
    Clipboard()->SetAsText("12");
    EXPECT_EQ(Clipboard()->AsEnhMetaFile(), "");
    EXPECT_FALSE(Clipboard()->HasFormat(CF_ENHMETAFILE));
}

TEST(ClipboardMetafile, RefusesBytesThatAreNoMetafileAndKeepsTheClipboard)
{
    struct Case {
        const char* Name;
        size_t Offset; // where the good file is spoiled
        uint32_t Value;
        size_t Length; // 0: the whole file
    };
    const Case Cases[] = {
        {"empty", 0, 0, 1},                  // nothing but a byte
        {"cut header", 0, 1, 60},            // shorter than the header record
        {"other record first", 0, 2, 0},     // not EMR_HEADER
        {"no signature", 40, 0x20202020, 0}, // " EMF" missing
        {"size past the end", 48, 4000, 0},  // the header claims more bytes
    };
    Clipboard()->SetAsText("Цена"_a);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::string Bad = TinyEmf();
        PutU32(Bad, C.Offset, C.Value);
        if (C.Length)
            Bad.resize(C.Length);
        ExpectRaises<EInvalidGraphic>([&] { Clipboard()->SetAsEnhMetaFile(Bad); }, "Metafile is not valid");
        EXPECT_EQ(Clipboard()->AsText(), "Цена"_a);
    }
    Clipboard()->Clear();
}

TEST(ClipboardText, KeepsCp1251TextOnOurSide)
{
    const AnsiString Text = "Цена 12,50 руб."_a;
    Clipboard()->SetAsText(Text);
    EXPECT_EQ(Clipboard()->AsText(), Text);
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    Clipboard()->Clear();
    EXPECT_EQ(Clipboard()->AsText(), "");
}

// Text another program copied reaches the program as near as its code page
// allows: what only looks different there keeps or takes the byte it looks
// like, and only what the page cannot show at all comes as "?".
TEST(ClipboardText, TakesOtherProgramsTextAsTheCodePageAllows)
{
    struct Case {
        const char* What;
        std::u16string Clip;
        const char* Taken; // UTF-8
    };
    const Case Cases[] = {
        {"и and a breve is й", u"Чаи\u0306ник", "Чайник"},
        {"е and a diaeresis is ё", u"Е\u0308лка", "Ёлка"},
        {"a stress mark is dropped", u"молоко\u0301", "молоко"},
        {"an accent the page lacks leaves its letter", u"Nestl\u00E9 Cafe\u0301", "Nestle Cafe"},
        {"a narrow no-break space between thousands", u"1\u202F234,50", "1\u00A0234,50"},
        {"thin and em spaces", u"a\u2009b\u2003c", "a b c"},
        {"zero-width marks and the byte-order mark", u"\uFEFFx\u200By\u200Dz\u200E", "xyz"},
        {"a NUL", std::u16string(u"a\0b", 3), "ab"},
        {"minus sign and hyphens", u"\u2212" u"5 \u2010\u2011", "-5 --"},
        {"what the page has stays", u"«Ёлка» №1\t\u00A0€", "«Ёлка» №1\t\u00A0€"},
        {"what it cannot show", u"Товар 中\U0001F600", "Товар ??"},
        {"an emoji's variation selector goes with it", u"\u2764\uFE0F", "?"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        QGuiApplication::clipboard()->setText(QString::fromStdU16String(C.Clip));
        EXPECT_EQ(Clipboard()->AsText().ToUtf8(), C.Taken);
    }
    Clipboard()->Clear();
}

// Font lists name the faces templates and settings use ("Arial"), drawn by
// their installed stand-ins, beside the installed families; each once, and
// not the faces' "Cyr" aliases.
TEST(Screen, FontsListTheProgramFacesOnce)
{
    TStrings* Fonts = Screen->Fonts();
    for (const char* Face : {"Arial", "Times New Roman", "Courier New", "Liberation Sans"})
        EXPECT_GE(Fonts->IndexOf(Face), 0) << Face;
    EXPECT_LT(Fonts->IndexOf("Arial Cyr"), 0);
    EXPECT_LT(Fonts->IndexOf("MS Shell Dlg"), 0);
    for (int I = 1; I < Fonts->Count(); ++I)
        EXPECT_LT(AnsiCompareText(Fonts->Strings(I - 1), Fonts->Strings(I)), 0)
            << Fonts->Strings(I).ToUtf8();
}

/// openbox managing the X server's windows for the scope's life. Running()
/// is false off X or without openbox (the caller skips).
class WindowManagerScope {
public:
    WindowManagerScope()
    {
        const char* Platform = std::getenv("QT_QPA_PLATFORM");
        if (!Platform || std::string(Platform) != "xcb" || !std::getenv("DISPLAY"))
            return;
        FPid = fork();
        if (FPid == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (FPid < 0)
            return;
        usleep(1500 * 1000);
        int Status = 0;
        if (waitpid(FPid, &Status, WNOHANG) == FPid)
            FPid = -1;
    }
    ~WindowManagerScope()
    {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    WindowManagerScope(const WindowManagerScope&) = delete;
    WindowManagerScope& operator=(const WindowManagerScope&) = delete;
    bool Running() const { return FPid > 0; }

private:
    pid_t FPid = -1;
};

// Under a window manager, which frames every window: a form stored
// maximised comes back maximised with its frame on the screen, its bottom
// edge (where the main window's totals stand) included. Runs on X with
// openbox in forms_xvfb_window_manager; skipped elsewhere.
TEST(FormsUnderWindowManager, MaximisedFormFitsTheScreen)
{
    const WindowManagerScope Wm;
    if (!Wm.Running())
        GTEST_SKIP() << "no openbox on an X server to manage the windows";

    // The X server's screen, as the program takes it at start.
    MONITORINFO Info;
    ASSERT_TRUE(
        GetMonitorInfo(MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY), Info));
    SystemMetricsScope Metrics;
    Metrics->SetScreen(Info.rcMonitor.Width(), Info.rcMonitor.Height(),
                       Info.rcMonitor.Height() - Info.rcWork.Height());
    TForm Form(nullptr, 0);
    Form.SetBounds(40, 30, 400, 300);
    // What the stored placement does for a maximised main window.
    Form.SetBoundsRect(Screen->WorkAreaRect());
    Form.SetWindowState(wsMaximized);
    Form.Show();
    TRect Frame;
    for (int I = 0; I < 50; ++I) {
        usleep(50 * 1000);
        Frame = WindowFrameOnScreen(&Form);
        if (WindowMaximizedOnScreen(&Form) && Frame.Top < Form.ClientOrigin().Y)
            break;
    }
    const TRect Desktop = Screen->DesktopRect();
    SCOPED_TRACE(std::to_string(Frame.Left) + "," + std::to_string(Frame.Top) + " " +
                 std::to_string(Frame.Width()) + "x" + std::to_string(Frame.Height()));
    EXPECT_TRUE(WindowMaximizedOnScreen(&Form));
    EXPECT_LE(Frame.Bottom, Desktop.Bottom) << "the frame's bottom edge is on the screen";
    EXPECT_LE(Form.ClientOrigin().Y + Form.ClientHeight(), Desktop.Bottom)
        << "the client's bottom edge is on the screen";
    EXPECT_GE(Frame.Top, Desktop.Top);
}

// Under a window manager that puts a window's frame where its client was
// asked for (openbox does), a form placed by the program stays on that
// place once it is shown: the main window's place, kept at exit, came
// back a caption lower at every start. The second form lands on its place
// at once. Runs on X with openbox in forms_xvfb_window_manager.
TEST(FormsUnderWindowManager, ShownFormKeepsThePlaceItWasGiven)
{
    const WindowManagerScope Wm;
    if (!Wm.Running())
        GTEST_SKIP() << "no openbox on an X server to manage the windows";
    const auto Framed = [](TForm& F) {
        // The window manager has framed and placed it when a frame lies
        // above the client; then the window's answers are awaited a while.
        for (int I = 0; I < 250 && WindowFrameOnScreen(&F).Top >= F.ClientOrigin().Y; ++I) {
            Application->ProcessMessages();
            usleep(20 * 1000);
        }
        for (int I = 0; I < 25; ++I) {
            Application->ProcessMessages();
            usleep(20 * 1000);
        }
        return WindowFrameOnScreen(&F).Top < F.ClientOrigin().Y;
    };
    TForm First(nullptr, 0);
    First.SetBounds(200, 150, 400, 300);
    First.Show();
    ASSERT_TRUE(Framed(First));
    EXPECT_EQ(First.Left(), 200);
    EXPECT_EQ(First.Top(), 150);
    TForm Second(nullptr, 0);
    Second.SetBounds(260, 210, 400, 300);
    Second.Show();
    ASSERT_TRUE(Framed(Second));
    EXPECT_EQ(Second.Left(), 260);
    EXPECT_EQ(Second.Top(), 210);
    // Both clients lie alike within their places.
    EXPECT_EQ(Second.ClientOrigin().X - 260, First.ClientOrigin().X - 200);
    EXPECT_EQ(Second.ClientOrigin().Y - 210, First.ClientOrigin().Y - 150);
}

// A plain window given an owner window (the set-up window over the main
// window) stays above its owner when the owner is brought to the front, as
// a click on the owner does. Runs on X with openbox in
// forms_xvfb_window_manager; skipped elsewhere.
TEST(FormsUnderWindowManager, OwnedWindowStaysAboveItsOwner)
{
    const WindowManagerScope Wm;
    if (!Wm.Running())
        GTEST_SKIP() << "no openbox on an X server to manage the windows";
    const auto At = [](TForm& F, int X, int Y) {
        return WindowFromPoint(F.ClientToScreen(Point(X, Y)));
    };
    /// Waits (a bounded while) for the window manager to show Expected at
    /// the point of F, asking again now and then: on busy cores openbox may
    /// come up, and restack, seconds late, and pass over a request made
    /// before it manages the windows.
    const auto WaitFor = [&](TForm& F, HWND Expected, void (*Ask)(HWND) = nullptr) {
        for (int I = 0; I < 1000 && At(F, 20, 20) != Expected; ++I) {
            if (Ask && I % 25 == 0)
                Ask(Expected);
            Application->ProcessMessages();
            usleep(20 * 1000);
        }
    };
    TForm Owner(nullptr, 0);
    Owner.SetBounds(40, 40, 500, 400);
    TForm Owned(nullptr, 0);
    Owned.SetBounds(120, 120, 240, 180);
    SetWindowLong(Owned.Handle(), GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Owner.Handle()));
    // Another window over the owner's right half, beside the owned one:
    // brought up, then under the owner once the window manager has brought
    // the owner up.
    TForm Other(nullptr, 0);
    Other.SetBounds(380, 60, 260, 200);
    Other.Show();
    Owner.Show();
    Owned.Show();
    WaitFor(Owned, Owned.Handle());
    ASSERT_EQ(At(Owned, 20, 20), Owned.Handle());
    WaitFor(Other, Other.Handle(), [](HWND Wnd) { BringWindowToTop(Wnd); });
    ASSERT_EQ(At(Other, 20, 20), Other.Handle());

    WaitFor(Other, Owner.Handle(), [](HWND Wnd) { SetForegroundWindow(Wnd); });
    ASSERT_EQ(At(Other, 20, 20), Owner.Handle());
    EXPECT_EQ(At(Owned, 20, 20), Owned.Handle()) << "the owned window went under its owner";
    EXPECT_EQ(At(Owned, 200, 150), Owned.Handle());
}
