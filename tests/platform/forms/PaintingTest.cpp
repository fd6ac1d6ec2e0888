// Whole windows painted: a small demo form rendered offscreen, through
// PaintTo and through Qt's own painting of the widgets.

#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/InputSimulation.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// A painted control showing the drawing layer's pieces.
class Sampler : public TCustomControl {
public:
    explicit Sampler(TComponent* AOwner) : TCustomControl(AOwner) { SetColor(clWindow); }
    TImageList* Images = nullptr;

protected:
    void Paint() override
    {
        TCanvas* C = Canvas();
        TRect R = ClientRect();
        DrawEdge(C->Handle(), R, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        // The canvas keeps its font between paintings: set every part used.
        C->Font()->SetName("Arial");
        C->Font()->SetHeight(-13);
        C->Font()->SetColor(clWindowText);
        C->Brush()->SetStyle(bsClear);
        TRect T = Rect(R.Left + 6, R.Top + 4, R.Right - 24, R.Top + 40);
        DrawText(C->Handle(), "Цена за &единицу товара, руб."_a, T, DT_WORDBREAK);
        TRect B = Rect(R.Right - 20, R.Top + 4, R.Right - 4, R.Top + 20);
        DrawFrameControl(C->Handle(), B, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(clHighlight);
        C->FillRect(Rect(R.Left + 6, R.Top + 44, R.Left + 120, R.Top + 60));
        C->Font()->SetColor(clHighlightText);
        C->TextOut(R.Left + 8, R.Top + 45, "Выделено"_a);
        C->DrawFocusRect(Rect(R.Left + 6, R.Top + 44, R.Left + 120, R.Top + 60));
        if (Images)
            for (int I = 0; I < Images->Count(); ++I)
                Images->Draw(C, R.Left + 130 + I * 20, R.Top + 44, I, I == 0);
    }
};

// A plain coloured box.
TWinControl* Box(TForm* Form, TWinControl* Parent, TColor Color, TAlign Align, int Size)
{
    auto* W = new TWinControl(Form);
    W->SetParent(Parent);
    W->SetColor(Color);
    if (Align == alTop || Align == alBottom)
        W->SetHeight(Size);
    else
        W->SetWidth(Size);
    W->SetAlign(Align);
    return W;
}

}  // namespace

TEST(Painting, DemoFormRendersOffscreen)
{
    TForm Form(nullptr);
    Form.SetCaption("Demo");
    Form.SetClientWidth(300);
    Form.SetClientHeight(200);
    Box(&Form, &Form, clNavy, alTop, 24);
    TWinControl* Side = Box(&Form, &Form, clBtnFace, alLeft, 60);
    Box(&Form, Side, clTeal, alBottom, 20);
    auto* S = new Sampler(&Form);
    S->SetParent(&Form);
    S->SetAlign(alClient);
    TImageList Images(nullptr, 16, 16);
    TBitmap Glyph;
    Glyph.SetSize(16, 16);
    Glyph.Canvas()->Brush()->SetColor(clFuchsia);
    Glyph.Canvas()->FillRect(Rect(0, 0, 16, 16));
    Glyph.Canvas()->Brush()->SetColor(clGreen);
    Glyph.Canvas()->Ellipse(2, 2, 14, 14);
    Images.AddMasked(&Glyph, clFuchsia);
    Images.AddMasked(&Glyph, clFuchsia);
    S->Images = &Images;

    TBitmap Picture;
    Picture.SetSize(300, 200);
    Form.PaintTo(Picture.Canvas()->Handle(), 0, 0);
    struct {
        int X, Y;
        TColor Color;
        const char* Where;
    } Probes[] = {
        {150, 10, clNavy, "top band"},
        {30, 100, static_cast<TColor>(ColorToRGB(clBtnFace)), "left band"},
        {30, 190, clTeal, "bottom of the left band"},
        {60, 24, static_cast<TColor>(ColorToRGB(clBtnShadow)), "sunken edge of the sampler"},
        {290, 150, clWhite, "sampler ground"},
    };
    for (const auto& P : Probes) {
        SCOPED_TRACE(P.Where);
        EXPECT_EQ(Picture.Canvas()->Pixels(P.X, P.Y), P.Color);
    }
    const TempDir Dir;
    const std::string Png = Picture.SaveToPngBytes();
    WriteBytes(Dir.Path() / "demo.png", Png);
    if (const char* Keep = std::getenv("PRICETAGS_KEEP_DEMO"))
        WriteBytes(Keep, Png);

    // The widgets Qt paints show the same pixels.
    Form.Show();
    TBitmap Shown;
    GrabWindow(&Form, &Shown);
    ASSERT_EQ(Shown.Width(), 300);
    ASSERT_EQ(Shown.Height(), 200);
    for (const auto& P : Probes) {
        SCOPED_TRACE(P.Where);
        EXPECT_EQ(Shown.Canvas()->Pixels(P.X, P.Y), P.Color);
    }
    int Different = 0;
    for (int Y = 0; Y < 200; ++Y)
        for (int X = 0; X < 300; ++X)
            Different += Shown.Canvas()->Pixels(X, Y) != Picture.Canvas()->Pixels(X, Y);
    EXPECT_EQ(Different, 0);
    if (const char* Keep = std::getenv("PRICETAGS_KEEP_DEMO"))
        WriteBytes(std::string(Keep) + ".shown.png", Shown.SaveToPngBytes());
}

TEST(Painting, InvalidatedAreaIsRepaintedOnUpdate)
{
    struct Counter : TCustomControl {
        using TCustomControl::TCustomControl;
        int Paints = 0;
        TColor Fill = clRed;
        void Paint() override
        {
            ++Paints;
            Canvas()->Brush()->SetColor(Fill);
            Canvas()->FillRect(ClientRect());
        }
    };
    TForm Form(nullptr);
    Form.SetClientWidth(100);
    Form.SetClientHeight(100);
    auto* C = new Counter(&Form);
    C->SetParent(&Form);
    C->SetBounds(10, 10, 50, 50);
    Form.Show();
    TBitmap Shown;
    GrabWindow(&Form, &Shown);
    EXPECT_EQ(Shown.Canvas()->Pixels(20, 20), clRed);
    const int Before = C->Paints;
    C->Fill = clBlue;
    C->Update();  // nothing invalid: no painting
    EXPECT_EQ(C->Paints, Before);
    C->Invalidate();
    C->Update();
    EXPECT_EQ(C->Paints, Before + 1);
    GrabWindow(&Form, &Shown);
    EXPECT_EQ(Shown.Canvas()->Pixels(20, 20), clBlue);
    // Drawing on the canvas outside painting shows at once.
    C->Canvas()->Brush()->SetColor(clYellow);
    C->Canvas()->FillRect(Rect(0, 0, 5, 5));
    GrabWindow(&Form, &Shown);
    EXPECT_EQ(Shown.Canvas()->Pixels(11, 11), clYellow);
}

TEST(Painting, CacheDCsWithoutChildClippingDrawOverChildren)
{
    TForm Form(nullptr);
    Form.SetClientWidth(100);
    Form.SetClientHeight(60);
    Form.SetColor(clWhite);
    auto* Panel = new TWinControl(&Form);
    Panel->SetParent(&Form);
    Panel->SetColor(clLime);
    Panel->SetBounds(40, 0, 60, 60);
    Form.Show();
    const auto Line = [&](UINT Flags) {
        HDC DC = GetDCEx(Form.Handle(), nullptr, Flags);
        SelectObject(DC, GetStockObject(WHITE_BRUSH));
        PatBlt(DC, 50, 0, 2, 60, PATINVERT);
        PatBlt(DC, 10, 0, 2, 60, PATINVERT);
        ReleaseDC(Form.Handle(), DC);
    };
    TBitmap Shown;
    // A splitter's tracking line: XOR over the parent and its children.
    Line(DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
    GrabWindow(&Form, &Shown);
    EXPECT_EQ(Shown.Canvas()->Pixels(10, 30), clBlack);
    EXPECT_EQ(Shown.Canvas()->Pixels(50, 30), clFuchsia);  // lime inverted
    EXPECT_EQ(Shown.Canvas()->Pixels(60, 30), clLime);
    Line(DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
    GrabWindow(&Form, &Shown);
    EXPECT_EQ(Shown.Canvas()->Pixels(10, 30), clWhite);
    EXPECT_EQ(Shown.Canvas()->Pixels(50, 30), clLime);
    // A DC that clips children leaves them alone.
    Line(DCX_CACHE | DCX_CLIPCHILDREN);
    GrabWindow(&Form, &Shown);
    EXPECT_EQ(Shown.Canvas()->Pixels(10, 30), clBlack);
    EXPECT_EQ(Shown.Canvas()->Pixels(50, 30), clLime);
}

namespace {

// The form's client area as the screen picture of the program's windows
// shows it (put together from the windows' pixels, no painting run).
void ScreenOfForm(TForm& Form, TBitmap* Into)
{
    Application->ProcessMessages();
    TRect Desktop;
    GetWindowRect(GetDesktopWindow(), Desktop);
    TPoint Origin {0, 0};
    ClientToScreen(Form.Handle(), Origin);
    Into->SetSize(Form.ClientWidth(), Form.ClientHeight());
    HDC Screen = GetWindowDC(GetDesktopWindow());
    BitBlt(Into->Canvas()->Handle(), 0, 0, Into->Width(), Into->Height(), Screen, Origin.X - Desktop.Left,
        Origin.Y - Desktop.Top, SRCCOPY);
    ReleaseDC(GetDesktopWindow(), Screen);
}

struct Probe {
    int X, Y;
    TColor Color;
};

}  // namespace

TEST(Painting, ChildrenKeepTheirPixelsThroughChangesOfPlace)
{
    // A lime panel with a blue child, and a red box above the panel's right
    // side; the form is white.
    TForm Form(nullptr);
    Form.SetClientWidth(120);
    Form.SetClientHeight(80);
    Form.SetColor(clWhite);
    auto* Panel = new TWinControl(&Form);
    Panel->SetParent(&Form);
    Panel->SetColor(clLime);
    Panel->SetBounds(10, 10, 60, 50);
    auto* Child = new TWinControl(&Form);
    Child->SetParent(Panel);
    Child->SetColor(clBlue);
    Child->SetBounds(5, 5, 20, 20);
    auto* Above = new TWinControl(&Form);
    Above->SetParent(&Form);
    Above->SetColor(clRed);
    Above->SetBounds(50, 20, 40, 40);
    Form.Show();
    const auto FillPanel = [&] {
        HDC DC = GetDC(Panel->Handle());
        SelectObject(DC, GetStockObject(WHITE_BRUSH));
        PatBlt(DC, 0, 0, 60, 50, DSTINVERT);
        ReleaseDC(Panel->Handle(), DC);
    };
    const struct {
        const char* What;
        std::function<void()> Do;
        std::vector<Probe> Probes;
    } Steps[] = {
        {"shown", [] {}, {{20, 20, clBlue}, {40, 40, clLime}, {60, 40, clRed}, {100, 10, clWhite}}},
        // The panel's painting stays out of its child and of the box above.
        {"panel repainted", [&] { Panel->Invalidate(); Panel->Update(); },
            {{20, 20, clBlue}, {40, 40, clLime}, {60, 40, clRed}}},
        // So does drawing on it outside painting (lime inverted is fuchsia).
        {"panel drawn on", FillPanel, {{20, 20, clBlue}, {40, 40, clFuchsia}, {60, 40, clRed}}},
        {"panel repainted again", [&] { Panel->Invalidate(); Panel->Update(); }, {{40, 40, clLime}}},
        {"box hidden", [&] { Above->Hide(); }, {{60, 40, clLime}, {80, 40, clWhite}}},
        {"child moved", [&] { Child->SetLeft(30); }, {{20, 20, clLime}, {45, 20, clBlue}}},
        {"box shown over the child", [&] { Above->Show(); }, {{55, 25, clRed}, {45, 25, clBlue}}},
        {"panel raised", [&] { SetWindowPos(Panel->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); },
            {{55, 25, clBlue}, {60, 40, clLime}, {80, 40, clRed}}},
        // The class library's own restacking moves the windows too.
        {"box brought to front", [&] { Above->BringToFront(); }, {{55, 25, clRed}, {60, 40, clRed}}},
        {"box sent to back", [&] { Above->SendToBack(); EXPECT_EQ(Form.Controls(0), Above); },
            {{55, 25, clBlue}, {60, 40, clLime}, {80, 40, clRed}}},
        {"child freed", [&] { delete Child; }, {{45, 25, clLime}, {55, 25, clLime}}},
        {"panel shrunk", [&] { Panel->SetWidth(30); }, {{55, 25, clRed}, {45, 25, clWhite}, {20, 20, clLime}}},
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(S.What);
        S.Do();
        TBitmap Shown, Screen;
        GrabWindow(&Form, &Shown);
        ScreenOfForm(Form, &Screen);
        for (const Probe& P : S.Probes) {
            SCOPED_TRACE(testing::Message() << P.X << "," << P.Y);
            EXPECT_EQ(Shown.Canvas()->Pixels(P.X, P.Y), P.Color);
            EXPECT_EQ(Screen.Canvas()->Pixels(P.X, P.Y), P.Color);
        }
    }
}

namespace {

/// Makes Form a white 140 x 80 form holding a lime 80 x 50 panel at
/// (10, 10) with a blue 20 x 20 child at (5, 5); gives the panel and child.
std::pair<TWinControl*, TWinControl*> PanelWithChild(TForm& Form)
{
    Form.SetClientWidth(140);
    Form.SetClientHeight(80);
    Form.SetColor(clWhite);
    auto* Panel = new TWinControl(&Form);
    Panel->SetParent(&Form);
    Panel->SetColor(clLime);
    Panel->SetBounds(10, 10, 80, 50);
    auto* Child = new TWinControl(&Form);
    Child->SetParent(Panel);
    Child->SetColor(clBlue);
    Child->SetBounds(5, 5, 20, 20);
    return {Panel, Child};
}

}  // namespace

TEST(Painting, ChildrenLeavingAPlaceUncoverItOnEveryRoad)
{
    // A lime panel with a blue child; a red box on the form over the
    // panel's right side; the form is white.
    TForm Form(nullptr);
    const auto [Panel, Child] = PanelWithChild(Form);
    auto* Box = new TWinControl(&Form);
    Box->SetParent(&Form);
    Box->SetColor(clRed);
    Box->SetBounds(70, 20, 30, 30);
    TWinControl* Cover = nullptr;
    Form.Show();
    const struct {
        const char* What;
        std::function<void()> Do;
        std::vector<Probe> Probes;
    } Steps[] = {
        {"shown", [] {}, {{20, 20, clBlue}, {50, 20, clLime}, {80, 30, clRed}}},
        // One step of place and size: the old place is uncovered all the same.
        {"child moved and grown at once", [&] { Child->SetBounds(30, 5, 25, 25); },
            {{20, 20, clLime}, {50, 20, clBlue}, {62, 36, clBlue}}},
        {"child taken to the form", [&] { Child->SetParent(&Form); },
            {{60, 35, clLime}, {35, 7, clBlue}}},
        {"child given back and moved", [&] { Child->SetParent(Panel); Child->SetBounds(5, 25, 20, 20); },
            {{35, 7, clWhite}, {45, 20, clLime}, {20, 40, clBlue}}},
        {"a cover made over the child", [&] {
            Cover = new TWinControl(&Form);
            Cover->SetParent(Panel);
            Cover->SetColor(clYellow);
            Cover->SetBounds(0, 20, 30, 30);
        }, {{20, 40, clYellow}}},
        {"the cover freed", [&] { delete Cover; }, {{20, 40, clBlue}, {12, 55, clLime}}},
        {"the box moved off the panel", [&] { Box->SetLeft(105); }, {{80, 30, clLime}, {110, 30, clRed}}},
        // The hidden panel's child moves where nothing shows it; shown
        // again, the panel shows it at its new place only.
        {"child moved in the hidden panel", [&] {
            Panel->Hide();
            Child->SetBounds(40, 5, 20, 20);
            Panel->Show();
        }, {{20, 40, clLime}, {60, 20, clBlue}, {110, 30, clRed}}},
        {"panel moved under the box", [&] { Panel->SetLeft(40); },
            {{20, 40, clWhite}, {90, 20, clBlue}, {110, 30, clRed}, {60, 50, clLime}}},
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(S.What);
        S.Do();
        TBitmap Shown, Screen;
        GrabWindow(&Form, &Shown);
        ScreenOfForm(Form, &Screen);
        for (const Probe& P : S.Probes) {
            SCOPED_TRACE(testing::Message() << P.X << "," << P.Y);
            EXPECT_EQ(Shown.Canvas()->Pixels(P.X, P.Y), P.Color);
            EXPECT_EQ(Screen.Canvas()->Pixels(P.X, P.Y), P.Color);
        }
    }
}

TEST(Painting, PlacesLeftBeforeAnythingDrawsAndChildrenFreedWithTheirParent)
{
    // A lime panel with a blue child on a white form; each step runs
    // without painting between its moves, and the form paints after it.
    TForm Form(nullptr);
    const auto [Panel, Child] = PanelWithChild(Form);
    Form.Show();
    const struct {
        const char* What;
        std::function<void()> Do;
        std::vector<Probe> Probes;
    } Steps[] = {
        {"shown", [] {}, {{20, 20, clBlue}, {50, 20, clLime}}},
        // The child's pixels stay where its first move keeps it; the second
        // move, before anything draws, leaves them to be uncovered.
        {"child moved twice", [&] { Child->SetBounds(15, 5, 20, 20); Child->SetBounds(50, 25, 20, 20); },
            {{20, 20, clLime}, {30, 20, clLime}, {40, 30, clLime}, {70, 45, clBlue}}},
        {"a box made and moved about", [&] {
            auto* Box = new TWinControl(&Form);
            Box->SetParent(&Form);
            Box->SetColor(clYellow);
            Box->SetBounds(5, 5, 30, 30);
            Box->SetBounds(100, 10, 20, 20);
            Box->SetBounds(110, 50, 20, 20);
        }, {{7, 7, clWhite}, {20, 20, clLime}, {105, 15, clWhite}, {115, 55, clYellow}, {70, 45, clBlue}}},
        {"child moved after the box", [&] { Child->SetBounds(5, 5, 20, 20); },
            {{20, 20, clBlue}, {70, 45, clLime}}},
        // The panel goes with the child in it; the form shows where both were.
        {"panel freed", [&] { delete Panel; },
            {{20, 20, clWhite}, {70, 45, clWhite}, {115, 55, clYellow}}},
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(S.What);
        S.Do();
        TBitmap Shown, Screen;
        GrabWindow(&Form, &Shown);
        ScreenOfForm(Form, &Screen);
        for (const Probe& P : S.Probes) {
            SCOPED_TRACE(testing::Message() << P.X << "," << P.Y);
            EXPECT_EQ(Shown.Canvas()->Pixels(P.X, P.Y), P.Color);
            EXPECT_EQ(Screen.Canvas()->Pixels(P.X, P.Y), P.Color);
        }
    }
    EXPECT_EQ(Form.ControlCount(), 1);
}

namespace {

// Probes the form as Qt paints it afresh, as Qt's backing store holds it
// and as the screen picture shows it: a window left out of an invalidation
// shows in the first, one Qt was not asked to paint in the other two.
void ExpectShown(TForm& Form, const std::vector<Probe>& Probes)
{
    TBitmap Shown, Stored, Screen;
    GrabWindow(&Form, &Shown);
    GrabBackingStore(&Form, &Stored);
    ScreenOfForm(Form, &Screen);
    for (const Probe& P : Probes) {
        SCOPED_TRACE(testing::Message() << P.X << "," << P.Y);
        EXPECT_EQ(Shown.Canvas()->Pixels(P.X, P.Y), P.Color);
        EXPECT_EQ(Stored.Canvas()->Pixels(P.X, P.Y), P.Color);
        EXPECT_EQ(Screen.Canvas()->Pixels(P.X, P.Y), P.Color);
    }
}

}  // namespace

TEST(Painting, ALayoutPassRepaintsWhatItsChildrenLeft)
{
    // A red box on a white form, and a pile of panels over it that one
    // pass of alignment stacks at the top.
    TForm Form(nullptr);
    Form.SetClientWidth(120);
    Form.SetClientHeight(100);
    Form.SetColor(clWhite);
    auto* Box = new TWinControl(&Form);
    Box->SetParent(&Form);
    Box->SetColor(clRed);
    Box->SetBounds(10, 50, 40, 40);
    const TColor Colors[] = {clLime, clBlue, clYellow, clAqua};
    std::vector<TWinControl*> Panels;
    Form.Show();
    Form.DisableAlign();
    for (TColor C : Colors) {
        auto* P = new TWinControl(&Form);
        P->SetParent(&Form);
        P->SetColor(C);
        P->SetBounds(20, 55, 80, 10);
        P->SetAlign(alTop);
        Panels.push_back(P);
    }
    ExpectShown(Form, {{60, 60, clAqua}, {30, 60, clAqua}, {15, 80, clRed}, {60, 5, clWhite}});
    Form.EnableAlign();
    ExpectShown(Form, {{60, 60, clWhite}, {90, 45, clWhite}, {30, 60, clRed}, {5, 5, clLime},
        {110, 15, clBlue}, {60, 25, clYellow}, {60, 35, clAqua}});
    // The next pass moves all of them again, part of each over its old place.
    Panels[0]->SetHeight(5);
    ExpectShown(Form, {{5, 2, clLime}, {5, 7, clBlue}, {60, 17, clYellow}, {60, 27, clAqua},
        {60, 37, clWhite}, {30, 60, clRed}});
    // Panels the pass leaves hidden and freed uncover their places too.
    Panels[1]->Hide();
    delete Panels[2];
    ExpectShown(Form, {{5, 2, clLime}, {5, 7, clAqua}, {60, 17, clWhite}, {60, 27, clWhite}});
}

// A shown form's pixels are the image Qt keeps of it: they follow it when
// Qt makes that image anew (a new size, hidden and shown again), also
// under a DC taken before, and what Qt draws over the form there (the
// caret, a tracking line over the children) never becomes the form's own.
TEST(Painting, AFormsPixelsFollowQtsImageOfIt)
{
    TForm Form(nullptr);
    Form.SetClientWidth(120);
    Form.SetClientHeight(100);
    Form.SetColor(clWhite);
    auto* Box = new TWinControl(&Form);
    Box->SetParent(&Form);
    Box->SetColor(clRed);
    Box->SetBounds(10, 10, 40, 40);
    Form.Show();
    HDC Kept = nullptr;
    const struct {
        const char* What;
        std::function<void()> Do;
        std::vector<Probe> Probes;
    } Steps[] = {
        {"shown", [] {}, {{20, 20, clRed}, {100, 80, clWhite}}},
        {"made larger under a DC taken before", [&] {
             // What the DC drew before goes with the resize's repainting.
             const auto Black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
             Kept = GetDC(Form.Handle());
             FillRect(Kept, Rect(60, 60, 70, 70), Black);
             Form.SetClientWidth(200);
             Form.SetClientHeight(150);
             Application->ProcessMessages();
             FillRect(Kept, Rect(70, 70, 80, 80), Black);
             ReleaseDC(Form.Handle(), Kept);
         },
            {{20, 20, clRed}, {75, 75, clBlack}, {65, 65, clWhite}, {180, 130, clWhite}, {100, 80, clWhite}}},
        {"made smaller", [&] {
             Form.SetClientWidth(90);
             Form.SetClientHeight(80);
         },
            {{20, 20, clRed}, {75, 75, clWhite}, {85, 75, clWhite}}},
        {"hidden and shown", [&] {
             Form.Hide();
             Application->ProcessMessages();
             Form.Show();
         },
            {{20, 20, clRed}, {75, 75, clWhite}, {85, 75, clWhite}}},
    };
    for (const auto& S : Steps) {
        SCOPED_TRACE(S.What);
        S.Do();
        ExpectShown(Form, S.Probes);
    }
}

TEST(Painting, WhatIsDrawnOverAFormStaysOutOfItsPixels)
{
    const auto Caret = [](TForm&, TWinControl* Box, bool On) {
        if (On) {
            ASSERT_TRUE(CreateCaret(Box->Handle(), nullptr, 4, 12));
            ASSERT_TRUE(SetCaretPos(5, 5));
            ASSERT_TRUE(ShowCaret(Box->Handle()));
        } else {
            ASSERT_TRUE(DestroyCaret());
        }
    };
    // A splitter's tracking line over the form and its children, drawn
    // twice to take it away.
    const auto Line = [](TForm& Form, TWinControl*, bool) {
        HDC DC = GetDCEx(Form.Handle(), nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_LOCKWINDOWUPDATE);
        SelectObject(DC, GetStockObject(WHITE_BRUSH));
        PatBlt(DC, 15, 0, 4, 100, PATINVERT);
        ReleaseDC(Form.Handle(), DC);
    };
    const struct {
        const char* What;
        std::function<void(TForm&, TWinControl*, bool)> Draw;
    } Cases[] = {{"caret", Caret}, {"tracking line", Line}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TForm Form(nullptr);
        Form.SetClientWidth(120);
        Form.SetClientHeight(100);
        Form.SetColor(clWhite);
        auto* Box = new TWinControl(&Form);
        Box->SetParent(&Form);
        Box->SetColor(clRed);
        Box->SetBounds(10, 10, 40, 40);
        Form.Show();
        ExpectShown(Form, {{16, 16, clRed}, {60, 60, clWhite}});
        C.Draw(Form, Box, true);
        // Shown over the red box (inverted); the form's own pixels, which
        // the screen picture is put together from, hold the box alone.
        TBitmap Shown, Stored, Screen;
        GrabWindow(&Form, &Shown);
        GrabBackingStore(&Form, &Stored);
        ScreenOfForm(Form, &Screen);
        EXPECT_EQ(Shown.Canvas()->Pixels(16, 16), clAqua);
        EXPECT_EQ(Stored.Canvas()->Pixels(16, 16), clAqua);
        EXPECT_EQ(Screen.Canvas()->Pixels(16, 16), clRed);
        C.Draw(Form, Box, false);
        // Repainting the form repaints under what was drawn over it.
        InvalidateRect(Form.Handle(), nullptr, true);
        InvalidateRect(Box->Handle(), nullptr, true);
        ExpectShown(Form, {{16, 16, clRed}, {60, 60, clWhite}, {16, 60, clWhite}});
    }
}

TEST(Painting, WindowsWaitingForTheirFirstPaintStillGetIt)
{
    // Made on a shown form and not painted yet, each window is wholly
    // invalid with its painting asked for; hiding drops what Qt was asked.
    const struct {
        const char* What;
        std::function<void(TForm&, TWinControl&)> Do;
    } Roads[] = {
        {"hidden and shown again", [](TForm&, TWinControl& P) { P.Hide(); P.Show(); }},
        {"form hidden and shown again", [](TForm& F, TWinControl&) { F.Hide(); F.Show(); }},
        {"validated and invalidated again", [](TForm&, TWinControl& P) {
            ValidateRect(P.Handle(), nullptr);
            InvalidateRect(P.Handle(), nullptr, true);
        }},
        {"moved under its sibling", [](TForm&, TWinControl& P) { P.SetLeft(35); }},
        {"grown", [](TForm&, TWinControl& P) { P.SetBounds(5, 5, 50, 50); }},
    };
    for (const auto& R : Roads) {
        SCOPED_TRACE(R.What);
        TForm Form(nullptr);
        Form.SetClientWidth(100);
        Form.SetClientHeight(80);
        Form.SetColor(clWhite);
        Form.Show();
        ExpectShown(Form, {{20, 20, clWhite}});
        auto* Under = new TWinControl(&Form);
        Under->SetParent(&Form);
        Under->SetColor(clBlue);
        Under->SetBounds(40, 10, 40, 40);
        auto* P = new TWinControl(&Form);
        P->SetParent(&Form);
        P->SetColor(clLime);
        P->SetBounds(10, 10, 30, 30);
        // Still unpainted, the two are invalidated again by what moves.
        Under->SetTop(12);
        P->SetTop(11);
        R.Do(Form, *P);
        const TRect B = P->BoundsRect();
        ExpectShown(Form, {{B.Left + 2, B.Top + 2, clLime}, {B.Right - 2, B.Bottom - 2, clLime},
            {B.Right + 1 < 80 ? std::max<int>(B.Right + 1, 41) : 78, 48, clBlue}, {90, 70, clWhite}});
    }
}

namespace {

// Stripes that follow a scroll position, with a blue child in the corner.
class Stripes : public TCustomControl {
public:
    explicit Stripes(TComponent* AOwner) : TCustomControl(AOwner) {}
    TPoint Pos {0, 0};

protected:
    void Paint() override
    {
        const TColor Colors[] = {clRed, clYellow, clGreen, clAqua, clNavy};
        // Pixels of the content (X + Pos.X, Y + Pos.Y): squares of 4 x 3.
        const auto Cell = [](int V, int Size) { return (V + 1000 * Size) / Size; };
        const TRect R = ClientRect();
        for (int Y = R.Top; Y < R.Bottom; ++Y)
            for (int X = R.Left; X < R.Right; ++X) {
                Canvas()->Brush()->SetColor(Colors[(Cell(X + Pos.X, 4) + Cell(Y + Pos.Y, 3)) % 5]);
                Canvas()->FillRect(Rect(X, Y, X + 1, Y + 1));
            }
    }
};

}  // namespace

TEST(Painting, ScrollingMovesOnlyTheWindowsOwnPixels)
{
    TForm Form(nullptr);
    Form.SetClientWidth(100);
    Form.SetClientHeight(80);
    auto* S = new Stripes(&Form);
    S->SetParent(&Form);
    S->SetBounds(10, 10, 80, 60);
    auto* Child = new TWinControl(&Form);
    Child->SetParent(S);
    Child->SetColor(clBlue);
    Child->SetBounds(20, 20, 16, 16);
    Form.Show();
    const struct {
        int DX, DY;
    } Moves[] = {{0, -5}, {7, 0}, {-3, 4}};
    for (const auto& M : Moves) {
        SCOPED_TRACE(testing::Message() << M.DX << "," << M.DY);
        S->Pos.X -= M.DX;
        S->Pos.Y -= M.DY;
        ScrollWindow(S->Handle(), M.DX, M.DY, nullptr, nullptr);
        S->Update();
        TBitmap Scrolled, Repainted;
        GrabWindow(&Form, &Scrolled);
        S->Invalidate();
        S->Update();
        GrabWindow(&Form, &Repainted);
        int Different = 0;
        for (int Y = 0; Y < 80; ++Y)
            for (int X = 0; X < 100; ++X)
                Different += Scrolled.Canvas()->Pixels(X, Y) != Repainted.Canvas()->Pixels(X, Y);
        EXPECT_EQ(Different, 0);
        EXPECT_EQ(Scrolled.Canvas()->Pixels(35, 35), clBlue);
    }
}

TEST(Painting, AHiddenWindowScrolledLeavesThePixelsWhereItShowedAlone)
{
    // A lime panel over the top of a red box; hidden, the panel's place
    // shows the form and the box, which a scroll of the hidden panel must
    // not move.
    TForm Form(nullptr);
    Form.SetClientWidth(100);
    Form.SetClientHeight(80);
    Form.SetColor(clWhite);
    auto* Box = new TWinControl(&Form);
    Box->SetParent(&Form);
    Box->SetColor(clRed);
    Box->SetBounds(10, 40, 80, 30);
    auto* Panel = new TWinControl(&Form);
    Panel->SetParent(&Form);
    Panel->SetColor(clLime);
    Panel->SetBounds(10, 10, 80, 40);
    Form.Show();
    ExpectShown(Form, {{50, 45, clLime}, {50, 55, clRed}});
    Panel->Hide();
    ExpectShown(Form, {{50, 45, clRed}, {50, 35, clWhite}});
    ScrollWindow(Panel->Handle(), 0, 10, nullptr, nullptr);
    ExpectShown(Form, {{50, 41, clRed}, {50, 45, clRed}, {50, 35, clWhite}, {50, 55, clRed}});
    Panel->Show();
    ExpectShown(Form, {{50, 45, clLime}, {50, 35, clLime}, {50, 55, clRed}});
}

namespace {

/// Counts its paintings.
class PaintCounter : public TCustomControl {
public:
    explicit PaintCounter(TComponent* AOwner) : TCustomControl(AOwner) {}
    int Paints = 0;

protected:
    void Paint() override { ++Paints; }
};

}  // namespace

TEST(LockWindowUpdate, HoldsOneWindowsPaintingBackUntilUnlocked)
{
    TForm A(nullptr, 0);
    A.SetBounds(0, 0, 200, 100);
    auto* Counter = new PaintCounter(&A);
    Counter->SetParent(&A);
    Counter->SetBounds(0, 0, 50, 50);
    TForm B(nullptr, 0);
    A.Show();
    B.Show();
    Counter->Repaint();
    const int Before = Counter->Paints;
    ASSERT_TRUE(LockWindowUpdate(A.Handle()));
    EXPECT_FALSE(LockWindowUpdate(B.Handle())); // one window at a time
    Counter->Invalidate();
    Application->ProcessMessages();
    EXPECT_EQ(Counter->Paints, Before);
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    Application->ProcessMessages();
    EXPECT_GT(Counter->Paints, Before);
    EXPECT_TRUE(LockWindowUpdate(B.Handle()));
    EXPECT_TRUE(LockWindowUpdate(nullptr));
}
