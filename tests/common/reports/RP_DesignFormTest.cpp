// The template designer driven by simulated mouse and keys on a shipped
// price-tag template: creating, selecting, moving, resizing, snapping,
// copy drags, Esc, bands, the element clipboard, the key table, undo and
// redo across a save, the close questions on real files, the rulers'
// colours, and pictures of the window for a look.

#include "common/reports/RP_DesignForm.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Eng.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_PreviewForm.h"
#include "common/reports/RP_StateStack.h"
#include "common/reports/RP_View.h"
#include "common/reports/RP_ViewCoords.h"

#include "common/base/HBuffFile.h"
#include "common/components/MsgWin.h"
#include "common/components/YLDCompn.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Menus.h"
#include "platform/forms/Printers.h"
#include "platform/forms/StdCtrls.h"
#include "platform/winapi/Windows.h"

#include "tests/common/reports/DesignDialogsKit.h"
#include "tests/common/reports/ReportPrinterScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace design_test;

namespace {

std::filesystem::path ShippedTemplate(const char* Name)
{
    return std::filesystem::path(PRICETAGS_TEST_DATA) / ".." / ".." / "data" / "TXT" / Name;
}

/// The template's pages as their binary form (the writer's Saved flag put
/// back): equal bytes, equal pages.
std::string Bytes(TDocument& Doc)
{
    TMemoryStream S;
    const ScaleOneScope One(Doc);
    const bool WasSaved = Doc.Saved;
    Doc.SaveToStream(S, /*Undo=*/false);
    Doc.Saved = WasSaved;
    const std::string All(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
    // The designer settings (window placement among them) are left out.
    return All.substr(All.find("ENDDD"));
}

/// A designer window open (not modal) on a copy of a template in a fresh
/// folder, with the fallback printer, answers to every question and no
/// print-area check.
struct Designer {
    TFakePrinter Fake;
    ReportPrinterScope Printers{Fake};
    TempDir Dir;
    DialogAnswers Answers;
    std::unique_ptr<TDocument> Doc = std::make_unique<TDocument>(nullptr);
    TDesignForm* Form = nullptr;

    explicit Designer(const char* Template = "Ticket1.dcr", bool Check = false,
                      const std::function<void(TDocument&)>& Prepare = {})
    {
        Fake.Names = {"Fake printer"_a};
        const auto Target = Dir.Path() / Template;
        std::filesystem::copy_file(ShippedTemplate(Template), Target);
        Doc->SetNameSaveFile(AnsiString::FromUtf8(Target.string()));
        Doc->Load();
        Doc->DefDesigner->CheckDimensions = Check;
        Doc->DefDesigner->WState = 0;
        Doc->DefDesigner->Width = 900;
        Doc->DefDesigner->Height = 700;
        if (Prepare)
            Prepare(*Doc);
        Doc->Design(/*Modal=*/false);
        Form = Doc->DesignForm();
        Form->SetFocus();
        Application->ProcessMessages();
    }
    ~Designer()
    {
        if (Doc->DesignForm()) {
            Form->Decision = 2;
            Doc->Saved = true;
            Form->Close();
            Application->ProcessMessages();
        }
    }

    TPreview* S() const { return Form->Surface; }
    TPage* Page() const { return Doc->CurrentPage(); }
    TView* View(int I) const { return Page()->GetView(I); }
    /// The element with Text as its first line.
    TView* Find(const char* Text) const
    {
        for (int I = 0; I < Page()->ViewCount(); ++I)
            if (View(I)->Lines->Count() > 0 && View(I)->Lines->Strings(0).ToUtf8() == Text)
                return View(I);
        return nullptr;
    }
    /// Surface point inside an element, Dx, Dy from its top-left.
    TPoint At(TView* V, int Dx = 5, int Dy = 5) const
    {
        const TRect R = V->GetDisplayRect();
        return Point(R.Left + Dx, R.Top + Dy);
    }
    void Drag(TPoint From, TPoint To, TShiftState Shift = {}, int Steps = 4)
    {
        SimulateMouseMove(S(), From.X, From.Y, Shift);
        SimulateMouseDown(S(), mbLeft, From.X, From.Y, Shift);
        for (int I = 1; I <= Steps; ++I)
            SimulateMouseMove(S(), From.X + (To.X - From.X) * I / Steps,
                              From.Y + (To.Y - From.Y) * I / Steps, Shift);
        SimulateMouseUp(S(), mbLeft, To.X, To.Y, Shift);
        Application->ProcessMessages();
    }
    void Click(TPoint P, TShiftState Shift = {})
    {
        SimulateMouseMove(S(), P.X, P.Y, Shift);
        SimulateClick(S(), P.X, P.Y, mbLeft, Shift);
        Application->ProcessMessages();
    }
    /// An empty point of the page, below everything.
    TPoint Empty() const { return Point(Doc->PageWidth - 30, Doc->PageHeight - 30); }
};

}  // namespace

TEST(RP_DesignForm, OpensTheTemplateWithItsTitleAndPage)
{
    Designer D;
    ASSERT_NE(D.Form, nullptr);
    EXPECT_TRUE(D.Form->Visible());
    EXPECT_EQ(U(D.Form->Caption()),
              "Конструктор отчетов:  \"" + U(D.Doc->NameDocument()) + "\"");
    EXPECT_GT(D.Page()->ViewCount(), 0);
    EXPECT_EQ(D.S()->Width(), D.Doc->PageWidth);
    EXPECT_EQ(U(D.Form->StatusBar->Panels()->Items(1)->Text()), "Лист 1/1");
    EXPECT_FALSE(D.Form->DocUndo->Enabled());
    EXPECT_FALSE(D.Form->DocSave->Enabled());
    EXPECT_FALSE(D.Form->lbNameBand->Visible());
    EXPECT_FALSE(D.Form->lbNameBand->HandleAllocated() && IsWindowVisible(D.Form->lbNameBand->Handle()));
}

// Every shipped template in the window, at 1:1 and 2:1, rulers included.
TEST(RP_DesignForm, PicturesOfTheShippedTemplates)
{
    for (const char* T : {"Ticket1.dcr", "Ticket2.dcr", "Ticket3.dcr", "Report.dcr"}) {
        SCOPED_TRACE(T);
        Designer D(T);
        KeepPng(D.Form, std::string("designer-") + T);
        D.Form->ChooseZoom(2);
        Application->ProcessMessages();
        KeepPng(D.Form, std::string("designer-zoom2-") + T);
    }
}

TEST(RP_DesignForm, SnapsToTheNearestGridLineOnBothSidesOfTheOrigin)
{
    struct Case {
        int V, Origin, Grid, Want;
    };
    const Case Cases[] = {
        {21, 19, 4, 23},  // right of the origin: the line at 23 is nearer than 19
        {20, 19, 4, 19},  // nearer the origin itself
        {18, 19, 4, 19},  // one pixel left of the origin snaps onto it
        {16, 19, 4, 15},  // left of the origin: the line at 15
        {17, 19, 4, 19},  // half-way goes to the larger line
        {-3, 0, 8, -0},   // left of a zero origin
        {5, 3, 1, 5},     // a grid of one pixel changes nothing
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.V);
        EXPECT_EQ(SnapToGridLine(C.V, C.Origin, C.Grid), C.Want);
    }
}

TEST(RP_DesignForm, ClickSelectsAndEmptyClickClears)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    ASSERT_NE(Price, nullptr);
    D.Click(D.At(Price, 20, 10));
    EXPECT_TRUE(Price->Selected);
    EXPECT_EQ(D.Doc->SelectedCount(), 1);
    TView* Name = D.Find("[NAME.1]");
    D.Click(D.At(Name, 20, 5), TShiftState{ssShift});
    EXPECT_EQ(D.Doc->SelectedCount(), 2);
    D.Click(D.Empty());
    EXPECT_EQ(D.Doc->SelectedCount(), 0);
    // Ctrl on an element starts a rubber band instead of selecting it.
    D.Click(D.At(Price, 20, 10), TShiftState{ssCtrl});
    EXPECT_FALSE(Price->Selected);
}

// A selected element shows its marks: inverted dots at its corners, and
// for a single selected element at the middles of its sides too, where the
// pointer finds the grab points. Deselected, the page looks as before.
TEST(RP_DesignForm, SelectedElementShowsItsMarks)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    ASSERT_NE(Price, nullptr);
    D.Click(D.Empty());
    TBitmap Plain;
    GrabWindow(D.S(), &Plain);
    D.Click(D.At(Price, 20, 10));
    ASSERT_TRUE(Price->Selected);
    TBitmap Marked;
    GrabWindow(D.S(), &Marked);
    const TRect R = Price->GetDisplayRect();
    const int MidX = (R.Left + R.Right) / 2;
    const int MidY = (R.Top + R.Bottom) / 2;
    struct Mark {
        const char* Where;
        TPoint P;
    };
    const Mark Marks[] = {
        {"top left", {R.Left, R.Top}},      {"top right", {R.Right, R.Top}},
        {"bottom left", {R.Left, R.Bottom}}, {"bottom right", {R.Right, R.Bottom}},
        {"top middle", {MidX, R.Top}},       {"bottom middle", {MidX, R.Bottom}},
        {"left middle", {R.Left, MidY}},     {"right middle", {R.Right, MidY}},
    };
    const auto Rgb = [](TBitmap& B, int X, int Y) {
        return static_cast<uint32_t>(ColorToRGB(B.Canvas()->Pixels(X, Y)));
    };
    for (const Mark& M : Marks) {
        SCOPED_TRACE(M.Where);
        int Inverted = 0;
        for (int Y = M.P.Y - 1; Y <= M.P.Y + 1; ++Y)
            for (int X = M.P.X - 1; X <= M.P.X + 1; ++X)
                Inverted += Rgb(Marked, X, Y) == (Rgb(Plain, X, Y) ^ 0xFFFFFFu);
        EXPECT_EQ(Inverted, 9) << "the dot inverts what lies under it";
    }
    D.Click(D.Empty());
    TBitmap Again;
    GrabWindow(D.S(), &Again);
    int Left = 0;
    for (const Mark& M : Marks)
        Left += Rgb(Again, M.P.X, M.P.Y) != Rgb(Plain, M.P.X, M.P.Y);
    EXPECT_EQ(Left, 0) << "no mark stays behind";
}

// The status bar's last panel describes the element selected now: it
// follows a change of selection and is empty when nothing is selected (on
// the statement's bands as on the tags), never naming an element that was
// deselected, deleted or left on another sheet.
TEST(RP_DesignForm, ElementPanelFollowsTheSelection)
{
    struct Case {
        const char* Template;
        const char* Name;
        std::function<void(Designer&)> Steps;  // after [PRICE.1] or [NAME] was selected
        const char* Want;  // UTF-8 text the panel ends with; "" for an empty panel
    };
    const auto Act = [](TAction* A) {
        Application->ProcessMessages();
        ASSERT_TRUE(A->Enabled());
        A->Execute();
    };
    const Case Cases[] = {
        {"Ticket1.dcr", "a click on an empty point", [](Designer& D) { D.Click(D.Empty()); }, ""},
        {"Report.dcr", "a click below the bands",
         [](Designer& D) {
             int Bottom = 0;
             for (int I = 0; I < D.Page()->ViewCount(); ++I)
                 Bottom = std::max(Bottom, static_cast<int>(D.View(I)->GetDisplayRect().Bottom));
             ASSERT_LT(Bottom + 20, D.Doc->PageHeight);
             D.Click(Point(D.Doc->PageWidth / 2, Bottom + 20));
         },
         ""},
        {"Ticket1.dcr", "another element clicked",
         [](Designer& D) { D.Click(D.At(D.Find("[NAME.1]"), 20, 5)); }, "\"[NAME.1]\""},
        {"Ticket1.dcr", "Esc selects the frame beneath",
         [](Designer& D) { D.Form->KeyDown(VK_ESCAPE, {}); }, "(W: 40,0; H: 60,1)) \"\""},
        {"Ticket1.dcr", "the element deleted",
         [&](Designer& D) { Act(D.Form->ObjDelete); }, ""},
        {"Report.dcr", "the element cut",
         [&](Designer& D) { Act(D.Form->ObjCut); }, ""},
        {"Ticket1.dcr", "all deselected by the command",
         [&](Designer& D) {
             Act(D.Form->ObjSelect);
             Act(D.Form->ObjSelect);
         },
         ""},
        {"Ticket1.dcr", "a new sheet", [](Designer& D) { D.Form->NewPage(); }, ""},
        {"Report.dcr", "the deletion undone",
         [&](Designer& D) {
             Act(D.Form->ObjDelete);
             Act(D.Form->DocUndo);
         },
         nullptr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Template) + ": " + C.Name);
        Designer D(C.Template);
        TView* First = D.Find(std::string(C.Template) == "Report.dcr" ? "[NAME]" : "[PRICE.1]");
        ASSERT_NE(First, nullptr);
        D.Click(D.At(First, 20, 5));
        const auto Panel = [&] { return U(D.Form->StatusBar->Panels()->Items(4)->Text()); };
        ASSERT_NE(Panel().find(U(First->Lines->Strings(0))), std::string::npos) << Panel();
        C.Steps(D);
        Application->ProcessMessages();
        if (D.Doc->SelectedCount() == 0) {
            EXPECT_EQ(Panel(), "");
        } else {
            const TView* Cur = D.S()->CurrentElement();
            const std::string Text = Cur->Kind == vkBandArea ? "Band: "
                                     : Cur->Lines->Count() == 0
                                         ? "\"\""
                                         : "\"" + U(Cur->Lines->Strings(0)) + "\"";
            EXPECT_NE(Panel().find(Text), std::string::npos) << Panel();
        }
        if (C.Want) {
            const std::string Want = C.Want;
            const std::string Got = Panel();
            EXPECT_TRUE(Got.size() >= Want.size() &&
                        Got.compare(Got.size() - Want.size(), Want.size(), Want) == 0)
                << Got;
        }
    }
}

// The element panel gives an element's place, edges and size as its editor
// shows them, in either unit: through the screen's pixels an element placed
// at 58 pixels (15,346 mm) read 15,4 there and 15,3 in the editor, and the
// edges, which the editor adds up from what it shows, could differ too.
// Looking changes nothing stored.
TEST(RP_DesignForm, ElementPanelShowsWhatTheEditorShows)
{
    const struct {
        Extended Left, Top, Width, Height;  // stored, hundredths of a millimetre
        const char* PanelMM;
        const char* EditorMM;  // X, Y, R, B, DX, DY
        const char* PanelPixels;
        const char* EditorPixels;
    } Cases[] = {
        {58 * 2540.0 / 96, 1530, 2000, 6000,
         "(X: 15,3; Y: 15,3; R: 35,3; B: 75,3; (W: 20,0; H: 60,0))", "15,3 15,3 35,3 75,3 20 60",
         "(X: 58; Y: 58; R: 134; B: 285; (W: 76; H: 227))", "58 58 134 285 76 227"},
        {978.958, 2553.3, 1000.4, 1000.4,
         "(X: 9,8; Y: 25,5; R: 19,8; B: 35,5; (W: 10,0; H: 10,0))", "9,8 25,5 19,8 35,5 10 10",
         "(X: 37; Y: 96; R: 75; B: 134; (W: 38; H: 38))", "37 96 75 134 38 38"},
        {2040, 2566.8, 3600, 846.7,
         "(X: 20,4; Y: 25,7; R: 56,4; B: 34,2; (W: 36,0; H: 8,5))", "20,4 25,7 56,4 34,2 36 8,5",
         "(X: 77; Y: 97; R: 213; B: 129; (W: 136; H: 32))", "77 97 213 129 136 32"},
    };
    for (const auto& C : Cases) {
        for (const bool MM : {true, false}) {
            SCOPED_TRACE(std::string(C.PanelMM) + (MM ? " in mm" : " in pixels"));
            Designer D("Ticket1.dcr", false,
                       [MM](TDocument& Doc) { Doc.DefDesigner->CoordMM = MM; });
            TView* V = D.Find("[PRICE.1]");
            ASSERT_NE(V, nullptr);
            D.Click(D.At(V, 20, 5));
            ASSERT_TRUE(V->Selected);
            V->SetLeftMM(C.Left);
            V->SetTopMM(C.Top);
            V->SetWidthMM(C.Width);
            V->SetHeightMM(C.Height);
            D.Form->ShowElementInfo();
            EXPECT_EQ(U(D.Form->StatusBar->Panels()->Items(4)->Text()),
                      " " + std::string(MM ? C.PanelMM : C.PanelPixels) + " \"[PRICE.1]\"");
            std::string Shown;
            D.Answers.Editor = [&](TEditorForm& F) {
                const ViewCoordGroup& G = *F.Coords;
                const auto Add = [&Shown](const AnsiString& Text) {
                    Shown += (Shown.empty() ? "" : " ") + U(Text);
                };
                const auto Edge = [](TLabel* Label) {
                    return Label->Caption().SubString(3, Label->Caption().Length());
                };
                Add((MM ? G.XEditMM : static_cast<Tyl_CustomNumEdit*>(G.XEdit))->Text());
                Add((MM ? G.YEditMM : static_cast<Tyl_CustomNumEdit*>(G.YEdit))->Text());
                Add(Edge(MM ? G.lbRightMM : G.lbRight));
                Add(Edge(MM ? G.lbBottomMM : G.lbBottom));
                Add((MM ? G.DXEditMM : static_cast<Tyl_CustomNumEdit*>(G.DXEdit))->Text());
                Add((MM ? G.DYEditMM : static_cast<Tyl_CustomNumEdit*>(G.DYEdit))->Text());
                F.btCancel->Click();
            };
            EXPECT_FALSE(EditText(D.Doc.get(), V));
            EXPECT_EQ(Shown, MM ? C.EditorMM : C.EditorPixels);
            EXPECT_EQ(V->LeftMM(), C.Left);
            EXPECT_EQ(V->TopMM(), C.Top);
        }
    }
}

TEST(RP_DesignForm, RubberBandSelectsWhatLiesWhollyInside)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    const TRect R = Price->GetDisplayRect();
    // Ctrl starts a rubber band wherever the press is.
    D.Drag(Point(R.Left - 3, R.Top - 3), Point(R.Right + 3, R.Bottom + 3), TShiftState{ssCtrl});
    EXPECT_TRUE(Price->Selected);
    for (int I = 0; I < D.Page()->ViewCount(); ++I) {
        const TRect V = D.View(I)->GetDisplayRect();
        const bool Inside = V.Left >= R.Left - 3 && V.Right <= R.Right + 3 &&
                            V.Top >= R.Top - 3 && V.Bottom <= R.Bottom + 3;
        EXPECT_EQ(D.View(I)->Selected, Inside) << I;
    }
}

// The status bar's drag panel measures each drag from its own press: a
// rubber band or a new element's rectangle, too, not from where an
// element was pressed before.
TEST(RP_DesignForm, DragPanelMeasuresFromThePressOfEachDrag)
{
    struct Case {
        const char* Name;
        const char* Tool;  // the tool button, or none for the arrow
        TShiftState Shift;
        bool OnElement;    // the press is on an element, else on an empty point
    };
    const Case Cases[] = {
        {"a rubber band from an empty point", nullptr, {}, false},
        {"a rubber band with Ctrl over an element", nullptr, TShiftState{ssCtrl}, true},
        {"a new text element", "btNewMemo", {}, false},
        {"a new picture", "btNewBitmap", {}, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D("Ticket1.dcr", false, [](TDocument& Doc) { Doc.DefDesigner->SnapToGrid = false; });
        ASSERT_TRUE(D.Doc->DefDesigner->CoordMM);
        const auto Mm = [](int Px) {
            return U(FormatFloat("0.0", PixelsToHundredthsMM(Px) * 0.01));
        };
        // An element pressed far from the drag that follows.
        D.Click(D.At(D.Find("[NAME.4]"), 3, 3));
        if (C.Tool) {
            auto* Tool = dynamic_cast<TToolButton*>(D.Form->FindComponent(C.Tool));
            ASSERT_NE(Tool, nullptr);
            D.Form->ChooseTool(Tool, false);
        }
        const TPoint From = C.OnElement ? D.At(D.Find("[NAME.1]"), 4, 3) : Point(30, 300);
        const int DX = 40, DY = 12;
        SimulateMouseMove(D.S(), From.X, From.Y, C.Shift);
        SimulateMouseDown(D.S(), mbLeft, From.X, From.Y, C.Shift);
        SimulateMouseMove(D.S(), From.X + DX / 2, From.Y + DY / 2, C.Shift);
        SimulateMouseMove(D.S(), From.X + DX, From.Y + DY, C.Shift);
        Application->ProcessMessages();
        const std::string Want = "dX: " + Mm(DX) + "  dY: " + Mm(DY);
        EXPECT_EQ(U(D.Form->StatusBar->Panels()->Items(3)->Text()), Want);
        SimulateMouseUp(D.S(), mbLeft, From.X + DX, From.Y + DY, C.Shift);
        Application->ProcessMessages();
    }
}

TEST(RP_DesignForm, CreatesElementsByDragging)
{
    struct Case {
        const char* Tool;
        int W, H;          // the rectangle drawn
        bool Alt;          // single pixels, no snapping
        int WantW, WantH;  // the element made
        Byte Kind;
    };
    const Case Cases[] = {
        {"btNewMemo", 5, 5, false, 80, 24, vkText},         // under 9 x 9: default size
        {"btNewRect", 8, 3, true, 80, 24, vkText},          // still both under 9
        {"btNewBitmap", 3, 3, true, 80, 80, vkPicture},     // a picture's default
        {"btNewOwnerDraw", 2, 2, true, 80, 80, vkOwnerDraw},
        {"btNewMemo", 40, 2, true, 40, 4, vkText},          // thin: raised to 4 high
        {"btNewMemo", 2, 30, true, 4, 30, vkText},          // narrow: raised to 4 wide
    };
    Designer D;
    const TPoint From = Point(D.Doc->OffsetX + 41, D.Doc->PageHeight - 200);
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Tool) + " " + std::to_string(C.W) + "x" + std::to_string(C.H));
        auto* Tool = dynamic_cast<TToolButton*>(D.Form->FindComponent(C.Tool));
        ASSERT_NE(Tool, nullptr);
        D.Form->ChooseTool(Tool, false);
        const int Before = D.Page()->ViewCount();
        D.Drag(From, Point(From.X + C.W, From.Y + C.H),
               C.Alt ? TShiftState{ssAlt} : TShiftState{});
        ASSERT_EQ(D.Page()->ViewCount(), Before + 1);
        TView* V = D.Page()->LastView();
        EXPECT_EQ(V->Kind, C.Kind);
        EXPECT_EQ(V->GetWidth(), C.WantW);
        EXPECT_EQ(V->GetHeight(), C.WantH);
        EXPECT_TRUE(V->Selected);
        // The arrow comes back after one element.
        EXPECT_TRUE(D.Form->btSelect->Down());
        EXPECT_FALSE(D.Doc->Saved);
    }
    D.Form->ChooseTool(D.Form->btNewRect, false);
    D.Drag(From, From);
    EXPECT_EQ(D.Page()->LastView()->FrameTyp, 15);
    EXPECT_EQ(D.Page()->LastView()->Lines->Count(), 0);
}

TEST(RP_DesignForm, MovesBySnappedStepsOrSinglePixelsWithAlt)
{
    struct Case {
        int Dx, Dy;
        bool Alt;
        int WantDx, WantDy;
    };
    const Case Cases[] = {
        {3, 2, false, 0, 0},    // shorter than one grid step: stays
        {9, 0, false, 8, 0},    // whole steps only
        {3, 2, true, 3, 2},     // Alt: single pixels
        {-13, 7, false, -12, 4},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Dx) + "," + std::to_string(C.Dy));
        Designer D;
        TView* Price = D.Find("[PRICE.1]");
        const TRect Before = Price->GetDisplayRect();
        const TPoint P = D.At(Price, 30, 10);
        D.Drag(P, Point(P.X + C.Dx, P.Y + C.Dy), C.Alt ? TShiftState{ssAlt} : TShiftState{}, 1);
        const TRect After = Price->GetDisplayRect();
        EXPECT_EQ(After.Left - Before.Left, C.WantDx);
        EXPECT_EQ(After.Top - Before.Top, C.WantDy);
        EXPECT_EQ(After.Width(), Before.Width());
    }
}

TEST(RP_DesignForm, ResizesByTheGrabPoints)
{
    struct Case {
        const char* Name;
        int Gx, Gy;  // grab point: 0 left/top, 1 middle, 2 right/bottom
        int Dx, Dy;
        TRect Want;  // change of left, top, right, bottom
    };
    const Case Cases[] = {
        {"bottom-right", 2, 2, 8, 8, {0, 0, 8, 8}},
        {"top-left", 0, 0, -8, -4, {-8, -4, 0, 0}},
        {"right middle", 2, 1, 12, 5, {0, 0, 12, 0}},
        {"top middle", 1, 0, 6, -8, {0, -8, 0, 0}},
        {"top-right", 2, 0, 4, -4, {0, -4, 4, 0}},
        {"bottom-left", 0, 2, -4, 4, {-4, 0, 0, 4}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        TView* Price = D.Find("[PRICE.1]");
        D.Click(D.At(Price, 30, 10));
        const TRect B = Price->GetDisplayRect();
        const int X = C.Gx == 0 ? B.Left : C.Gx == 1 ? (B.Left + B.Right) / 2 : B.Right;
        const int Y = C.Gy == 0 ? B.Top : C.Gy == 1 ? (B.Top + B.Bottom) / 2 : B.Bottom;
        D.Drag(Point(X, Y), Point(X + C.Dx, Y + C.Dy), TShiftState{ssAlt}, 2);
        const TRect A = Price->GetDisplayRect();
        EXPECT_EQ(A.Left - B.Left, C.Want.Left);
        EXPECT_EQ(A.Top - B.Top, C.Want.Top);
        EXPECT_EQ(A.Right - B.Right, C.Want.Right);
        EXPECT_EQ(A.Bottom - B.Bottom, C.Want.Bottom);
    }
}

TEST(RP_DesignForm, EscPutsAMultiMoveBack)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    TView* Name = D.Find("[NAME.1]");
    D.Click(D.At(Price, 30, 10));
    D.Click(D.At(Name, 30, 5), TShiftState{ssShift});
    const TRect P0 = Price->GetDisplayRect();
    const TRect N0 = Name->GetDisplayRect();
    const TPoint From = D.At(Price, 30, 10);
    SimulateMouseDown(D.S(), mbLeft, From.X, From.Y);
    SimulateMouseMove(D.S(), From.X + 20, From.Y + 16);
    EXPECT_NE(Price->GetDisplayRect(), P0);
    SimulateKey(VK_ESCAPE);
    SimulateMouseUp(D.S(), mbLeft, From.X + 20, From.Y + 16);
    Application->ProcessMessages();
    EXPECT_EQ(Price->GetDisplayRect(), P0);
    EXPECT_EQ(Name->GetDisplayRect(), N0);
}

TEST(RP_DesignForm, BandsMoveOnlyVertically)
{
    Designer D;
    TView* Band = nullptr;
    for (int I = 0; I < D.Page()->ViewCount(); ++I)
        if (D.View(I)->Kind == vkBandArea)
            Band = D.View(I);
    ASSERT_NE(Band, nullptr);
    const TRect B0 = Band->GetDisplayRect();
    // Grabbed at its left end, beside the tags.
    const TPoint P = Point(B0.Left + 30, B0.Top + 3);
    D.Drag(P, Point(P.X + 40, P.Y + 8));
    ASSERT_TRUE(Band->Selected);
    TRect B1 = Band->GetDisplayRect();
    EXPECT_EQ(B1.Left, B0.Left);
    EXPECT_EQ(B1.Top, B0.Top + 8);
    SimulateKey(VK_RIGHT, TShiftState{ssCtrl});
    SimulateKey(VK_DOWN, TShiftState{ssCtrl});
    B1 = Band->GetDisplayRect();
    EXPECT_EQ(B1.Left, B0.Left);
    EXPECT_EQ(B1.Top, B0.Top + 9);
}

TEST(RP_DesignForm, CtrlDragLeavesACopyAndReleaseForgetsIt)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    const int Count = D.Page()->ViewCount();
    const TRect P0 = Price->GetDisplayRect();
    D.Click(D.At(Price, 30, 10));
    const TPoint From = D.At(Price, 30, 10);
    SimulateMouseDown(D.S(), mbLeft, From.X, From.Y);
    D.Form->KeyDown(VK_CONTROL, TShiftState{ssCtrl});
    SimulateMouseMove(D.S(), From.X + 16, From.Y + 40, TShiftState{ssCtrl});
    SimulateMouseUp(D.S(), mbLeft, From.X + 16, From.Y + 40, TShiftState{ssCtrl});
    Application->ProcessMessages();
    ASSERT_EQ(D.Page()->ViewCount(), Count + 1);
    EXPECT_EQ(D.S()->DragCopy, nullptr);
    // The copy stays where the original was.
    int AtOld = 0;
    for (int I = 0; I < D.Page()->ViewCount(); ++I)
        if (D.View(I) != Price && D.View(I)->GetDisplayRect() == P0)
            ++AtOld;
    EXPECT_EQ(AtOld, 1);
    EXPECT_EQ(Price->GetDisplayRect().Left, P0.Left + 16);
    // A later Ctrl release during another drag removes nothing.
    D.Form->KeyUp(VK_CONTROL);
    TView* Name = D.Find("[NAME.1]");
    D.Click(D.At(Name, 30, 5));
    const TPoint N = D.At(Name, 30, 5);
    SimulateMouseDown(D.S(), mbLeft, N.X, N.Y);
    SimulateMouseMove(D.S(), N.X + 8, N.Y);
    D.Form->KeyUp(VK_CONTROL);
    SimulateMouseUp(D.S(), mbLeft, N.X + 8, N.Y);
    Application->ProcessMessages();
    EXPECT_EQ(D.Page()->ViewCount(), Count + 1);
}

TEST(RP_DesignForm, OverlayBandStaysFirstAndNewBandTakesAFreeType)
{
    Designer D;
    D.Form->ChooseTool(D.Form->btNewBand, false);
    const TPoint P = Point(D.Doc->OffsetX + 20, D.Doc->PageHeight - 150);
    D.Drag(P, P);
    TView* Band = D.Page()->LastView()->Kind == vkBandArea ? D.Page()->LastView() : nullptr;
    for (int I = 0; I < D.Page()->ViewCount() && !Band; ++I)
        if (D.View(I)->Selected)
            Band = D.View(I);
    ASSERT_NE(Band, nullptr);
    EXPECT_EQ(Band->Kind, vkBandArea);
    EXPECT_NE(Band->BandTyp, btMasterData);  // the template already has one
    D.Form->SetBandType(btOverlay);
    EXPECT_EQ(D.View(0), Band);
    D.S()->ObjDown();
    D.S()->ObjUp();
    EXPECT_EQ(D.View(0), Band);
    // A second overlay band is refused with the program's words.
    D.Form->ChooseTool(D.Form->btNewBand, false);
    D.Drag(Point(P.X, P.Y + 90), Point(P.X, P.Y + 90));
    D.Form->SetBandType(btOverlay);
    ASSERT_FALSE(D.Answers.Messages.empty());
    EXPECT_NE(D.Answers.Messages.back().find("не может иметь дубликатов"), std::string::npos);
}

TEST(RP_DesignForm, PasteOffsetsFourPixelsEachTimeIntoTheSourcePage)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    const TRect P0 = Price->GetDisplayRect();
    D.Click(D.At(Price, 30, 10));
    D.Form->KeyDown('C', TShiftState{ssCtrl});
    D.Form->KeyDown('V', TShiftState{ssCtrl});
    D.Form->KeyDown('V', TShiftState{ssCtrl});
    Application->ProcessMessages();
    std::vector<TRect> Copies;
    for (int I = 0; I < D.Page()->ViewCount(); ++I)
        if (D.View(I) != Price && D.View(I)->Lines->Count() > 0 &&
            D.View(I)->Lines->Strings(0).ToUtf8() == "[PRICE.1]")
            Copies.push_back(D.View(I)->GetDisplayRect());
    ASSERT_EQ(Copies.size(), 2u);
    EXPECT_EQ(Copies[0].Left - P0.Left, 4);
    EXPECT_EQ(Copies[0].Top - P0.Top, 4);
    EXPECT_EQ(Copies[1].Left - P0.Left, 8);
    EXPECT_EQ(Copies[1].Top - P0.Top, 8);
    // A band of a type the page has is skipped.
    for (int I = 0; I < D.Page()->ViewCount(); ++I)
        D.View(I)->SetSelected(D.View(I)->Kind == vkBandArea);
    const int Count = D.Page()->ViewCount();
    D.S()->CopySelection();
    D.S()->Paste();
    EXPECT_EQ(D.Page()->ViewCount(), Count);
}

// A pasted picture element shows the picture of the element copied, read
// from no file: the file may have gone or changed since it was placed.
TEST(RP_DesignForm, PastedPictureIsTheCopiedOne)
{
    Designer D;
    const std::filesystem::path File = D.Dir.Path() / "logo.bmp";
    auto* Placed = new TView(vkPicture, D.Doc.get());
    Placed->Lines->Add(AnsiString::FromUtf8(File.string()));
    Placed->Picture->SetSize(6, 4);
    D.Page()->AddView(Placed);
    for (int I = 0; I < D.Page()->ViewCount(); ++I)
        D.View(I)->SetSelected(D.View(I) == Placed);
    const std::shared_ptr<TBitmap> Shown = Placed->Picture;
    D.S()->CopySelection();
    {
        TBitmap Other;
        Other.SetSize(2, 2);
        TFileStream Out(AnsiString::FromUtf8(File.string()), fmCreate);
        Other.SaveToStream(&Out);
    }
    D.S()->Paste();
    ASSERT_EQ(D.Doc->SelectedCount(), 1);
    const TView* Pasted = D.S()->CurrentElement();
    ASSERT_NE(Pasted, Placed);
    EXPECT_EQ(Pasted->Picture.get(), Shown.get());
}

TEST(RP_DesignForm, KeyTable)
{
    struct Case {
        const char* Name;
        Word Key;
        TShiftState Shift;
        TRect Want;  // change of left, top, width, height of the selection
    };
    const Case Cases[] = {
        {"Ctrl+Right moves a pixel", VK_RIGHT, {ssCtrl}, {1, 0, 0, 0}},
        {"Ctrl+Up moves a pixel", VK_UP, {ssCtrl}, {0, -1, 0, 0}},
        {"Shift+Right widens", VK_RIGHT, {ssShift}, {0, 0, 1, 0}},
        {"Shift+Up lowers the height", VK_UP, {ssShift}, {0, 0, 0, -1}},
        {"Ctrl+Shift+Down moves a grid step", VK_DOWN, {ssCtrl, ssShift}, {0, 4, 0, 0}},
        {"plain Left only scrolls", VK_LEFT, {}, {0, 0, 0, 0}},
        {"Alt is not handled", VK_RIGHT, {ssAlt, ssCtrl}, {0, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        TView* Price = D.Find("[PRICE.1]");
        D.Click(D.At(Price, 30, 10));
        const int L = Price->GetLeft(), T = Price->GetTop();
        const int W = Price->GetWidth(), H = Price->GetHeight();
        SimulateKey(C.Key, C.Shift);
        Application->ProcessMessages();
        EXPECT_EQ(Price->GetLeft() - L, C.Want.Left);
        EXPECT_EQ(Price->GetTop() - T, C.Want.Top);
        EXPECT_EQ(Price->GetWidth() - W, C.Want.Right);
        EXPECT_EQ(Price->GetHeight() - H, C.Want.Bottom);
    }
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    D.Click(D.At(Price, 30, 10));
    const int Count = D.Page()->ViewCount();
    SimulateKey(VK_DELETE);
    EXPECT_EQ(D.Page()->ViewCount(), Count - 1);
    EXPECT_EQ(D.Find("[PRICE.1]"), nullptr);
    Application->ProcessMessages();
    D.Form->DocUndo->Execute();
    Application->ProcessMessages();
    EXPECT_NE(D.Find("[PRICE.1]"), nullptr);
}

TEST(RP_DesignForm, PagesAddDeleteAndTheOnlyPageIsEmptied)
{
    Designer D;
    D.Form->NewPage();
    EXPECT_EQ(D.Doc->PageCount(), 2);
    EXPECT_EQ(D.Doc->PageIndex(), 1);
    D.Form->KeyDown('1', TShiftState{ssCtrl});
    EXPECT_EQ(D.Doc->PageIndex(), 0);
    D.Form->KeyDown(VK_TAB, TShiftState{ssCtrl});
    EXPECT_EQ(D.Doc->PageIndex(), 1);
    D.Form->DeletePage();
    EXPECT_EQ(D.Doc->PageCount(), 1);
    EXPECT_GT(D.Page()->ViewCount(), 0);
    D.Form->DeletePage();
    EXPECT_EQ(D.Doc->PageCount(), 1);
    EXPECT_EQ(D.Page()->ViewCount(), 0);
    EXPECT_EQ(D.Answers.Boxes.back(), "Удалить лист шаблона.  Вы уверены?");
}

TEST(RP_DesignForm, ZoomButtonTogglesBackToTheLastZoomAboveOne)
{
    Designer D;
    const int W1 = D.S()->Width();
    D.Form->ChooseZoom(4);
    EXPECT_EQ(D.S()->Zoom, 4.0);
    EXPECT_NEAR(D.S()->Width(), W1 * 4, 4);
    D.Form->ChooseZoom(0);
    EXPECT_EQ(D.S()->Zoom, 1.0);
    D.Form->ChooseZoom(0);
    EXPECT_EQ(D.S()->Zoom, 4.0);
    D.Form->ChooseZoom(1);
    D.Form->LastZoom = 1.0;
    D.Form->ChooseZoom(0);
    EXPECT_EQ(D.S()->Zoom, 2.0);
}

// The page is shown in a window of its zoomed size, which holds an image of
// that size: a zoom that would make it larger than the largest paper at
// 1:1 is refused, the zoom shown stays, and a page that grows past it
// under a zoom (larger paper chosen in the options) is shown at 1:1. At
// 3 m x 3 m and 4:1 the image took 8 GB.
TEST(RP_DesignForm, ZoomStaysWithinTheLargestPaperAtOneToOne)
{
    struct Case {
        const char* Name;
        Integer Width, Height;  // own paper, hundredths of a millimetre
        int Tag;                // the zoom chosen
        Extended Zoom;          // the zoom shown afterwards
        const char* Message;    // '' when none
    };
    const Case Cases[] = {
        {"A4 at 4:1", 21000, 29700, 4, 4.0, ""},
        {"a roll of 3 m at 4:1", 300000, 6000, 4, 4.0, ""},
        {"A0 at 2:1", 84100, 118900, 2, 2.0, ""},
        {"A0 at 4:1", 84100, 118900, 4, 1.0, "|Лист слишком велик для масштаба 4:1"},
        {"3 m x 3 m at 2:1", 300000, 300000, 2, 1.0, "|Лист слишком велик для масштаба 2:1"},
        {"3 m x 3 m, the toggle", 300000, 300000, 0, 1.0,
         "|Лист слишком велик для масштаба 2:1"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D("Ticket1.dcr", false, [&](TDocument& Doc) {
            Doc.PrinterPageDefaultSize = false;
            Doc.PrinterPageWidth = C.Width;
            Doc.PrinterPageHeight = C.Height;
        });
        D.Form->ChooseZoom(C.Tag);
        Application->ProcessMessages();
        EXPECT_EQ(D.S()->Zoom, C.Zoom);
        EXPECT_EQ(D.Doc->Scale(), C.Zoom);
        EXPECT_LE(Int64(D.S()->Width()) * D.S()->Height(), Int64(11339) * 11339);
        if (*C.Message) {
            ASSERT_EQ(D.Answers.Messages.size(), 1u);
            EXPECT_EQ(D.Answers.Messages[0], C.Message);
        } else {
            EXPECT_TRUE(D.Answers.Messages.empty());
        }
    }

    // Larger paper under a zoom: the page comes back at 1:1.
    Designer D;
    D.Form->ChooseZoom(4);
    ASSERT_EQ(D.S()->Zoom, 4.0);
    D.Doc->PrinterPageDefaultSize = false;
    D.Doc->PrinterPageWidth = 300000;
    D.Doc->PrinterPageHeight = 300000;
    D.S()->Layout();
    EXPECT_EQ(D.S()->Zoom, 1.0);
    EXPECT_EQ(D.Doc->Scale(), 1.0);
    EXPECT_EQ(D.S()->Width(), 11339);
}

TEST(RP_DesignForm, UndoAndRedoAcrossASave)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    D.Click(D.At(Price, 30, 10));
    D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
    EXPECT_FALSE(D.Doc->Saved);
    D.Form->DoSave();
    EXPECT_TRUE(D.Doc->Saved);
    EXPECT_EQ(D.Form->States->SavedIndex, D.Form->States->Current);
    Application->ProcessMessages();
    EXPECT_FALSE(D.Form->DocSave->Enabled());
    D.Form->DocUndo->Execute();
    // Past the save: changed again.
    EXPECT_FALSE(D.Doc->Saved);
    Application->ProcessMessages();
    EXPECT_TRUE(D.Form->DocSave->Enabled());
    D.Form->DocRedo->Execute();
    EXPECT_TRUE(D.Doc->Saved);
}

TEST(RP_DesignForm, ClosePathsOnRealFiles)
{
    struct Case {
        const char* Name;
        bool Change;
        int Answer;         // the close question's button: 1 Да, 2 Нет, 3 Отмена; 0 none asked
        bool WantOpen;      // the window stays
        bool WantFileMoved; // the file holds the moved price
    };
    const Case Cases[] = {
        {"unchanged closes quietly", false, 0, false, false},
        {"changed, Да saves", true, 1, false, true},
        {"changed, Нет keeps the file", true, 2, false, false},
        {"changed, Отмена stays", true, 3, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        const AnsiString File = D.Doc->NameSaveFile();
        const std::string Before = ReadBytes(File.ToUtf8());
        int Asked = 0;
        MsgAnswerHookScope Answer([&](const MsgRequest&) {
            ++Asked;
            return C.Answer;
        });
        if (C.Change) {
            D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
            D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
        }
        const std::string Changed = Bytes(*D.Doc);
        D.Form->Close();
        Application->ProcessMessages();
        EXPECT_EQ(Asked, C.Change ? 1 : 0);
        EXPECT_EQ(D.Doc->DesignForm() != nullptr, C.WantOpen);
        const std::string After = ReadBytes(File.ToUtf8());
        EXPECT_EQ(After != Before, C.WantFileMoved);
        if (!C.WantOpen) {
            // The document equals its file again.
            EXPECT_EQ(Bytes(*D.Doc), C.WantFileMoved ? Changed : Bytes(*D.Doc));
        }
    }
}

// The preview shown over the designer closes with its button back into the
// designer, which is activated again and goes on working.
TEST(RP_DesignForm, PreviewClosesBackIntoTheDesigner)
{
    Designer D;
    int Shown = 0;
    ModalHookScope Modal([&](TCustomForm& Form) {
        auto* View = dynamic_cast<TPreviewForm*>(&Form);
        if (!View)
            return;
        if (++Shown > 1) {
            Form.SetModalResult(mrCancel);
            return;
        }
        View->ExitBtn->Click();
    });
    D.Form->DocPreview->Execute();
    Application->ProcessMessages();
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(D.Doc->PreviewForm(), nullptr);
    ASSERT_EQ(D.Doc->DesignForm(), D.Form);
    EXPECT_FALSE(D.Doc->SamplePreview);
    TView* Price = D.Find("[PRICE.1]");
    ASSERT_NE(Price, nullptr);
    const int Top = Price->GetDisplayRect().Top;
    D.Click(D.At(Price, 30, 10));
    D.Form->KeyDown(VK_DOWN, TShiftState{ssCtrl});
    EXPECT_GT(Price->GetDisplayRect().Top, Top) << "the designer moves elements again";
}

TEST(RP_DesignForm, AfterASaveCancelThenFirstWritesTheOpeningStateBack)
{
    Designer D;
    const AnsiString File = D.Doc->NameSaveFile();
    const std::string Opening = ReadBytes(File.ToUtf8());
    D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
    D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
    D.Form->DoSave();
    EXPECT_NE(ReadBytes(File.ToUtf8()), Opening);
    std::vector<std::string> Asked;
    MsgAnswerHookScope Answer([&](const MsgRequest& R) {
        Asked.push_back(R.Title.ToUtf8());
        return 2;  // "Первоначальный"
    });
    D.Form->DocExit->Execute();
    Application->ProcessMessages();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], "Документ был изменен и сохранен");
    EXPECT_EQ(D.Doc->DesignForm(), nullptr);
    // Written back by the document as it was opened.
    TDocument Check(nullptr);
    Check.SetNameSaveFile(File);
    Check.Load();
    TDocument First(nullptr);
    TMemoryStream S;
    S.WriteBuffer(Opening.data(), static_cast<int>(Opening.size()));
    S.SetPosition(0);
    First.LoadFromAnyStream(S);
    EXPECT_EQ(Bytes(Check), Bytes(First));
}

// A save that asks (here: another designer saved the template meanwhile)
// lets the surface repaint under the question; afterwards the surface shows
// the page at its zoom, not as the save's scale 1 would paint it.
TEST(RP_DesignForm, ASaveThatAsksLeavesThePageShownAtItsZoom)
{
    Designer D;
    D.Form->ChooseZoom(4);
    Application->ProcessMessages();
    TDocument Other(nullptr);
    Other.SetNameSaveFile(D.Doc->NameSaveFile());
    Other.Load();
    Other.MarginLeft += 10;
    Other.Save();
    TView* Price = D.Find("[PRICE.1]");
    D.Click(D.At(Price, 30, 10));
    D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
    int Asked = 0;
    const MsgAnswerHookScope Answer([&](const MsgRequest&) {
        ++Asked;
        D.S()->Invalidate();
        Application->ProcessMessages();
        return 2;  // "Нет"
    });
    EXPECT_THROW(D.Form->DoSave(), EAbort);
    EXPECT_EQ(Asked, 1);
    Application->ProcessMessages();
    TBitmap Shown;
    GrabBackingStore(D.S(), &Shown);
    ASSERT_FALSE(Shown.Empty()) << "the platform keeps the surface's pixels";
    TBitmap Fresh;
    GrabWindow(D.S(), &Fresh);
    // Around the element clicked, which the window shows.
    const TPoint P = D.At(Price, 30, 10);
    int Differ = 0;
    int Inked = 0;
    for (int Y = P.Y - 20; Y < P.Y + 40; ++Y)
        for (int X = P.X - 30; X < P.X + 90; ++X) {
            Differ += Shown.Canvas()->Pixels(X, Y) != Fresh.Canvas()->Pixels(X, Y);
            Inked += Fresh.Canvas()->Pixels(X, Y) == clBlack;
        }
    EXPECT_GT(Inked, 0) << "the price's big digits lie there";
    EXPECT_EQ(Differ, 0) << "pixels left as the save's scale painted them";
}

TEST(RP_DesignForm, ACancelledSaveLeavesTheTemplateUnsaved)
{
    Designer D;
    struct Host {
        void Begin(TObject*, const AnsiString&, TStream*& S) { S = &Stream; }
        void End(TObject*) { Abort(); }
        TMemoryStream Stream;
    } H;
    D.Doc->OnSaveBegin = TLoadSaveEvent(&H, &Host::Begin);
    D.Doc->OnSaveEnd = TNotifyEvent(&H, &Host::End);
    D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
    D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
    EXPECT_THROW(D.Form->DoSave(), EAbort);
    EXPECT_FALSE(D.Doc->Saved);
    D.Doc->OnSaveBegin = {};
    D.Doc->OnSaveEnd = {};
    int Asked = 0;
    MsgAnswerHookScope Answer([&](const MsgRequest&) {
        ++Asked;
        return 2;
    });
    D.Form->Close();
    Application->ProcessMessages();
    EXPECT_EQ(Asked, 1);
}

// A save the disk has no room for keeps the old template whole and the
// operator's changes open and unsaved, whether saved by the button or on
// closing: the window stays, a later close asks again, and once there is
// room the same work is saved.
TEST(RP_DesignForm, ASaveWithoutRoomKeepsTheOldTemplateAndTheWork)
{
    struct Case {
        const char* Name;
        bool ByClose;
    };
    const Case Cases[] = {{"saved by the button", false}, {"saved on closing", true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        const AnsiString File = D.Doc->NameSaveFile();
        const std::string Before = ReadBytes(File.ToUtf8());
        D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
        D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
        Application->ProcessMessages();
        const std::string Changed = Bytes(*D.Doc);
        int Asked = 0;
        int Answer = 1;  // Да
        MsgAnswerHookScope Answers([&](const MsgRequest& R) {
            if (R.Text == "Документ изменен"_a)
                ++Asked;
            return Answer;
        });
        {
            const FileSizeLimit Limit(1024);
            // The application's handler tells the operator the failure.
            if (C.ByClose)
                EXPECT_THROW(D.Form->Close(), EWqHugeFile);
            else
                EXPECT_THROW(D.Form->DocSave->Execute(), EWqHugeFile);
            Application->ProcessMessages();
        }
        EXPECT_TRUE(ReadBytes(File.ToUtf8()) == Before) << "the old template is whole";
        ASSERT_EQ(D.Doc->DesignForm(), D.Form) << "the window stays open";
        EXPECT_FALSE(D.Doc->Saved);
        EXPECT_TRUE(D.Form->DocSave->Enabled());
        EXPECT_TRUE(Bytes(*D.Doc) == Changed) << "the work stays";
        if (C.ByClose) {
            Answer = 3;  // Отмена
            D.Form->Close();
            Application->ProcessMessages();
            EXPECT_EQ(Asked, 2) << "the next close asks again";
            ASSERT_EQ(D.Doc->DesignForm(), D.Form);
            EXPECT_TRUE(ReadBytes(File.ToUtf8()) == Before);
        }
        D.Form->DocSave->Execute();
        EXPECT_TRUE(ReadBytes(File.ToUtf8()) != Before) << "saved once there is room";
        TDocument Check(nullptr);
        Check.SetNameSaveFile(File);
        Check.Load();
        EXPECT_TRUE(Bytes(Check) == Changed) << "the saved template is the work";
    }
}

TEST(RP_DesignForm, PrintAreaCheckRunsOncePerWindowAndOnlyWhenAsked)
{
    for (bool Check : {false, true}) {
        SCOPED_TRACE(Check);
        // An element far left of the paper.
        Designer D("Ticket1.dcr", Check,
                   [](TDocument& Doc) { Doc.GetPage(0)->GetView(3)->SetLeft(-500); });
        EXPECT_EQ(D.Answers.Messages.size(), Check ? 1u : 0u);
        PostMessage(D.Form->Handle(), WM_USER + 1, 2, 0);
        Application->ProcessMessages();
        EXPECT_EQ(D.Answers.Messages.size(), Check ? 1u : 0u);
        D.Form->PgCheck->Execute();
        EXPECT_EQ(D.Answers.Messages.size(), Check ? 2u : 1u);
    }
}

TEST(RP_DesignForm, RulerColoursFromThePanel)
{
    // White: a light background equal to white, ticks at a quarter of its
    // luminance.
    EXPECT_EQ(Lighten(clWhite, 75), clWhite);
    EXPECT_EQ(ScaleLuminance(clWhite, 25), static_cast<TColor>(0x404040));
    EXPECT_EQ(AverageColor(0x000000, 0xFEFEFE), static_cast<TColor>(0x7F7F7F));
    const YCbCr Red = RGBToYCbCr(0x0000FF);
    EXPECT_EQ(Red.Y, 76);
    EXPECT_EQ(YCbCrToRGB(Red), static_cast<TColor>(0x0000FF));
    const YCbCr Grey = RGBToYCbCr(0x808080);
    EXPECT_EQ(Grey.Cb, 128);
    EXPECT_EQ(YCbCrToRGB(Grey), static_cast<TColor>(0x808080));
}

TEST(RP_DesignForm, StoredMinimisedStateOpensMaximised)
{
    TFakePrinter Fake;
    ReportPrinterScope Printers{Fake};
    DialogAnswers Answers;
    TDocument Doc(nullptr);
    Doc.DefDesigner->WState = 1;
    Doc.DefDesigner->CheckDimensions = false;
    Doc.Design(false);
    Application->ProcessMessages();
    ASSERT_NE(Doc.DesignForm(), nullptr);
    EXPECT_EQ(Doc.DefDesigner->WState, 2);
    EXPECT_EQ(Doc.DesignForm()->WindowState(), wsMaximized);
}

// A selected price while it is dragged, and the colour list dropped, for a
// look at the marks, the status bar and the list.
TEST(RP_DesignForm, PicturesOfEditing)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    D.Click(D.At(Price, 30, 10));
    // The font box names the element's face, "Arial" too (drawn by its
    // installed stand-in).
    EXPECT_EQ(U(D.Form->cbFonts->Text()), U(Price->FontName));
    EXPECT_FALSE(D.Form->cbFonts->Text().IsEmpty());
    KeepPng(D.Form, "designer-selected");
    const TPoint P = D.At(Price, 30, 10);
    SimulateMouseDown(D.S(), mbLeft, P.X, P.Y);
    SimulateMouseMove(D.S(), P.X + 40, P.Y + 40);
    KeepPng(D.Form, "designer-dragging");
    SimulateMouseUp(D.S(), mbLeft, P.X + 40, P.Y + 40);
    D.Form->ObjBackgroundColor->Execute();
    KeepPng(D.Form, "designer-colours");
}


// Keys typed into the tool bar's boxes are the box's: the element commands
// on Delete and Ctrl+X/C/V/A leave the page alone while a box has the
// focus, and act again once the surface has it.
TEST(RP_DesignForm, KeysTypedInTheToolBoxesStayThere)
{
    struct Case {
        const char* Name;
        Word Key;
        TShiftState Shift;
    };
    const Case Cases[] = {
        {"Delete", VK_DELETE, {}},
        {"Ctrl+X", 'X', {ssCtrl}},
        {"Ctrl+C then Ctrl+V", 'C', {ssCtrl}},
        {"Ctrl+V", 'V', {ssCtrl}},
        {"Ctrl+A", 'A', {ssCtrl}},
        {"Ctrl+Right", VK_RIGHT, {ssCtrl}},
    };
    for (const char* Box : {"cbFontSize", "cbFonts", "edFrameWidth"}) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(Box) + " " + C.Name);
            Designer D;
            TView* Price = D.Find("[PRICE.1]");
            D.Click(D.At(Price, 30, 10));
            const int Count = D.Page()->ViewCount();
            auto* Focus = dynamic_cast<TWinControl*>(D.Form->FindComponent(Box));
            ASSERT_NE(Focus, nullptr);
            Focus->SetFocus();
            Application->ProcessMessages();
            ASSERT_EQ(D.Form->ActiveControl(), Focus);
            SimulateKey(C.Key, C.Shift);
            if (C.Key == 'C')
                SimulateKey('V', C.Shift);
            Application->ProcessMessages();
            EXPECT_EQ(D.Page()->ViewCount(), Count);
            EXPECT_NE(D.Find("[PRICE.1]"), nullptr);
            EXPECT_EQ(D.Doc->SelectedCount(), 1);
            EXPECT_TRUE(D.Doc->Saved);
        }
    }
    // Back on the surface Delete deletes again.
    Designer D;
    D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
    const int Count = D.Page()->ViewCount();
    D.Form->cbFontSize->SetFocus();
    D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
    SimulateKey(VK_DELETE);
    EXPECT_EQ(D.Page()->ViewCount(), Count - 1);
}

// A size typed into the size box replaces the one shown (the box's text is
// selected as it gets the focus), Backspace mends a typing slip, and a size
// the font dialog would not take is refused with the program's words; the
// element keeps its size and stays on the surface.
TEST(RP_DesignForm, FontSizeBoxTakesTheTypedSizeOnly)
{
    struct Case {
        const char* Name;
        const char* Typed;  // Backspace as '\b'
        int Want;           // the element's size after Enter
        bool Refused;
    };
    const Case Cases[] = {
        {"a size replaces the shown one", "16", 16, false},
        {"Backspace mends a slip", "17\b6", 16, false},
        {"a size as large as the dialog takes", "512", 512, false},
        {"larger than the dialog takes", "1416", 0, true},
        {"zero", "0", 0, true},
        {"no number leaves the size", "abc", 0, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        TView* Price = D.Find("[PRICE.1]");
        D.Click(D.At(Price, 30, 10));
        const int Before = Price->FontSize;
        ASSERT_EQ(U(D.Form->cbFontSize->Text()), std::to_string(Before));
        D.Form->cbFontSize->SetFocus();
        Application->ProcessMessages();
        for (const char* P = C.Typed; *P; ++P) {
            if (*P == '\b')
                SimulateKey(VK_BACK);
            else
                SimulateText(AnsiString(*P));
        }
        SimulateKey(VK_RETURN);
        Application->ProcessMessages();
        EXPECT_EQ(Price->FontSize, C.Want ? C.Want : Before);
        EXPECT_EQ(D.Page()->IndexOfView(Price) >= 0, true);
        if (C.Refused) {
            ASSERT_EQ(D.Answers.Messages.size(), 1u);
            EXPECT_EQ(D.Answers.Messages[0], "|Размер шрифта должен быть от 1 до 512");
            EXPECT_EQ(U(D.Form->cbFontSize->Text()), std::to_string(Before))
                << "the element's size is shown again";
        } else {
            EXPECT_TRUE(D.Answers.Messages.empty());
        }
    }
}

// Esc during a Ctrl copy-drag puts the element back and takes the copy
// away: no hidden duplicate under a text element, and no band of a new type
// when the dragged element is a band.
TEST(RP_DesignForm, EscDuringACtrlCopyDragLeavesNoCopy)
{
    struct Case {
        const char* Template;
        bool Band;
    };
    for (const Case& C : {Case{"Ticket1.dcr", false}, Case{"Report.dcr", true}}) {
        SCOPED_TRACE(C.Template);
        Designer D(C.Template);
        TView* V = nullptr;
        for (int I = 0; I < D.Page()->ViewCount() && !V; ++I) {
            TView* W = D.View(I);
            if (C.Band ? W->Kind == vkBandArea && W->BandTyp != btMasterData &&
                             W->BandTyp != btDetailData && W->BandTyp != btSubDetailData
                       : W->Kind == vkText && !W->Lines->Text().IsEmpty())
                V = W;
        }
        ASSERT_NE(V, nullptr);
        std::vector<int> Types;
        for (int I = 0; I < D.Page()->ViewCount(); ++I)
            Types.push_back(D.View(I)->BandTyp);
        const int Count = D.Page()->ViewCount();
        const TRect R0 = V->GetDisplayRect();
        const TPoint From = C.Band ? Point(R0.Left + 30, R0.Top + 3) : D.At(V, 5, 5);
        D.Click(From);
        ASSERT_TRUE(V->Selected);
        SimulateMouseDown(D.S(), mbLeft, From.X, From.Y);
        D.Form->KeyDown(VK_CONTROL, TShiftState{ssCtrl});
        SimulateMouseMove(D.S(), From.X + 16, From.Y + 40, TShiftState{ssCtrl});
        ASSERT_EQ(D.Page()->ViewCount(), Count + 1) << "the copy during the drag";
        SimulateKey(VK_ESCAPE, TShiftState{ssCtrl});
        SimulateMouseUp(D.S(), mbLeft, From.X + 16, From.Y + 40, TShiftState{ssCtrl});
        D.Form->KeyUp(VK_CONTROL);
        Application->ProcessMessages();
        EXPECT_EQ(D.Page()->ViewCount(), Count);
        EXPECT_EQ(V->GetDisplayRect(), R0);
        std::vector<int> After;
        for (int I = 0; I < D.Page()->ViewCount(); ++I)
            After.push_back(D.View(I)->BandTyp);
        EXPECT_EQ(After, Types);
    }
}

// The element-kind button's arrow does what its face does: the band type
// list under it for a band, the element's editor for another element.
TEST(RP_DesignForm, ElementKindArrowOpensTheListOrTheEditor)
{
    Designer D("Report.dcr");
    PopupMenuHookScope NoMenu([](TPopupMenu&, TPoint) -> TMenuItem* { return nullptr; });
    TView* Band = nullptr;
    for (int I = 0; I < D.Page()->ViewCount() && !Band; ++I)
        if (D.View(I)->Kind == vkBandArea)
            Band = D.View(I);
    ASSERT_NE(Band, nullptr);
    const TRect B = Band->GetDisplayRect();
    D.Click(Point(B.Left + 30, B.Top + 3));
    ASSERT_EQ(D.Doc->SelectedCount(), 1);
    Application->ProcessMessages();
    TToolButton* Kind = D.Form->btImageControl;
    SimulateClick(Kind, Kind->Width() - 5, Kind->Height() / 2);
    Application->ProcessMessages();
    EXPECT_TRUE(D.Form->lbNameBand->Visible());
    EXPECT_EQ(D.Form->lbNameBand->ItemIndex(), Band->BandTyp);
    KeepPng(D.Form, "designer-band-types");
    SimulateKey(VK_ESCAPE);

    int Edited = 0;
    D.Answers.Editor = [&](TEditorForm&) { ++Edited; };
    TView* Text = nullptr;
    for (int I = 0; I < D.Page()->ViewCount() && !Text; ++I)
        if (D.View(I)->Kind == vkText && !D.View(I)->Lines->Text().IsEmpty())
            Text = D.View(I);
    ASSERT_NE(Text, nullptr);
    D.Click(D.At(Text, 3, 3));
    ASSERT_EQ(D.Doc->SelectedCount(), 1);
    Application->ProcessMessages();
    SimulateClick(Kind, Kind->Width() - 5, Kind->Height() / 2);
    Application->ProcessMessages();
    EXPECT_EQ(Edited, 1);
}

// A band is sized along the whole of its top and bottom edges, corners
// included; its width stays the page's.
TEST(RP_DesignForm, BandsAreSizedAnywhereAlongTheirEdges)
{
    struct Case {
        const char* Name;
        int Gx;       // along the edge: 0 left end, 1 a third in, 2 right end
        bool Bottom;
        int Dy;
        int WantTop, WantBottom;  // change of top and bottom
    };
    const Case Cases[] = {
        {"bottom-right corner", 2, true, 8, 0, 8},
        {"bottom edge a third in", 1, true, -4, 0, -4},
        {"top-left corner", 0, false, -8, -8, 0},
        {"top edge a third in", 1, false, 4, 4, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        TView* Band = nullptr;
        for (int I = 0; I < D.Page()->ViewCount() && !Band; ++I)
            if (D.View(I)->Kind == vkBandArea)
                Band = D.View(I);
        ASSERT_NE(Band, nullptr);
        const TRect B0 = Band->GetDisplayRect();
        D.Click(Point(B0.Left + 30, B0.Top + 3));
        ASSERT_TRUE(Band->Selected);
        // The band runs past the surface's edges: its ends are taken where
        // the surface ends.
        const int Right = std::min<int>(B0.Right, D.S()->Width()) - 2;
        const int X = C.Gx == 0 ? std::max<int>(B0.Left, 0) + 2
                      : C.Gx == 1 ? B0.Left + B0.Width() / 3
                                  : Right;
        const int Y = C.Bottom ? B0.Bottom : B0.Top;
        SimulateMouseMove(D.S(), X, Y);
        EXPECT_EQ(D.S()->SurfaceCursor, crSizeNS);
        D.Drag(Point(X, Y), Point(X + 20, Y + C.Dy), TShiftState{ssAlt}, 2);
        const TRect B1 = Band->GetDisplayRect();
        EXPECT_EQ(B1.Top - B0.Top, C.WantTop);
        EXPECT_EQ(B1.Bottom - B0.Bottom, C.WantBottom);
        EXPECT_EQ(B1.Left, B0.Left);
        EXPECT_EQ(B1.Right, B0.Right);
    }
}

// The clipboard forgets a freed source document: a later document that
// gets the same address is another document, and its paste is not offset.
TEST(RP_DesignForm, ClipboardForgetsAFreedSourceDocument)
{
    const TDocument* Source = nullptr;
    {
        Designer D;
        D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
        D.Form->KeyDown('C', TShiftState{ssCtrl});
        Source = D.Doc.get();
        EXPECT_EQ(DesignClipboard().Document, Source);
    }
    EXPECT_EQ(DesignClipboard().Document, nullptr);
    EXPECT_FALSE(DesignClipboard().Views.empty()) << "the copies stay for another document";
}

// The font dialog knows only the installed families: confirmed with the
// family it showed, the element keeps the face the template names (Arial,
// drawn here by its stand-in), so the template reads the same in a shop
// with other fonts. The size and style chosen are taken.
TEST(RP_DesignForm, FontDialogKeepsTheTemplatesFace)
{
    Designer D;
    TView* Price = D.Find("[PRICE.1]");
    ASSERT_EQ(U(Price->FontName), "Arial");
    D.Click(D.At(Price, 30, 10));
    int Shown = 0;
    const NativeDialogProbeScope Probe([&](const NativeDialogView&) { ++Shown; },
                                       NativeDialogAnswer{true, {}, {}});
    D.Form->ObjFont->Execute();
    Application->ProcessMessages();
    EXPECT_EQ(Shown, 1);
    EXPECT_EQ(U(Price->FontName), "Arial");
    EXPECT_FALSE(D.Doc->Saved) << "the dialog's choice was taken";
}

// The leave buttons of the tool bar show their captions beside their
// pictures and leave as the actions do.
TEST(RP_DesignForm, LeaveButtonsShowTheirCaptions)
{
    struct Case {
        const char* Name;
        const char* Caption;
        int Decision;  // 1 save, 2 discard
    };
    for (const Case& C : {Case{"btDocSaveExit", "  Ok", 1}, Case{"btDocExit", "Отмена ", 2}}) {
        SCOPED_TRACE(C.Name);
        Designer D;
        auto* B = dynamic_cast<TSpeedButton*>(D.Form->FindComponent(C.Name));
        ASSERT_NE(B, nullptr);
        EXPECT_EQ(U(B->Caption()), C.Caption);
        EXPECT_FALSE(B->Glyph()->Empty());
        EXPECT_GT(B->Width(), D.Form->Canvas()->TextWidth(B->Caption()) + 16);
        SimulateClick(B, 5, 5);
        Application->ProcessMessages();
        EXPECT_EQ(D.Doc->DesignForm(), nullptr) << "the window left";
    }
}

namespace {

std::string FocusName(TDesignForm* Form)
{
    const TWinControl* C = Form->ActiveControl();
    return C ? U(C->Name()) : std::string("(none)");
}

}  // namespace

// The keyboard alone gets round the window: it opens with the focus on the
// design surface, Tab goes through the enabled boxes of the tool bar and
// back to the surface, and Esc in a box gives the focus back to the
// surface, where the keys move the elements again.
TEST(RP_DesignForm, TabAndEscLeadTheFocusRoundAndBackToTheSurface)
{
    {
        Designer D;
        EXPECT_EQ(FocusName(D.Form), "sb") << "the window opens on the surface";
        KeepPng(D.Form, "designer-opened");
    }
    struct Case {
        const char* Name;
        const char* Select;  // the first line of the element clicked, or none
        std::vector<std::string> Round;  // the focus after each Tab, back to sb
    };
    const Case Cases[] = {
        {"nothing selected: Tab stays on the surface", nullptr, {"sb"}},
        {"a text: through its boxes and back", "[PRICE.1]",
         {"cbFonts", "cbFontSize", "edFrameWidth", "sb"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        if (C.Select)
            D.Click(D.At(D.Find(C.Select), 30, 10));
        else
            D.Click(D.Empty());
        ASSERT_EQ(FocusName(D.Form), "sb");
        for (const std::string& Want : C.Round) {
            SimulateKey(VK_TAB);
            Application->ProcessMessages();
            EXPECT_EQ(FocusName(D.Form), Want);
            ASSERT_NE(D.Form->ActiveControl(), nullptr);
            EXPECT_TRUE(D.Form->ActiveControl()->CanFocus());
        }
        // Shift+Tab walks the same round backwards.
        for (auto It = C.Round.rbegin() + 1; It != C.Round.rend(); ++It) {
            SimulateKey(VK_TAB, TShiftState{ssShift});
            Application->ProcessMessages();
            EXPECT_EQ(FocusName(D.Form), *It);
        }
    }
    // Esc in each box: the focus is the surface's again, the element keeps
    // its place, and Ctrl+Right moves it a pixel.
    for (const char* Box : {"cbFonts", "cbFontSize", "edFrameWidth"}) {
        SCOPED_TRACE(Box);
        Designer D;
        TView* Price = D.Find("[PRICE.1]");
        D.Click(D.At(Price, 30, 10));
        auto* Focus = dynamic_cast<TWinControl*>(D.Form->FindComponent(Box));
        ASSERT_NE(Focus, nullptr);
        Focus->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(D.Form->ActiveControl(), Focus);
        const int Left = Price->GetLeft(), Size = Price->FontSize;
        const AnsiString Font = Price->FontName;
        // On a dropped list the first Esc only closes the list.
        if (auto* List = dynamic_cast<TComboBox*>(Focus)) {
            SimulateKey(VK_DOWN, TShiftState{ssAlt});
            Application->ProcessMessages();
            ASSERT_TRUE(List->DroppedDown());
            SimulateKey(VK_ESCAPE);
            Application->ProcessMessages();
            EXPECT_FALSE(List->DroppedDown());
            EXPECT_EQ(D.Form->ActiveControl(), Focus);
        }
        SimulateKey(VK_ESCAPE);
        Application->ProcessMessages();
        EXPECT_EQ(FocusName(D.Form), "sb");
        EXPECT_EQ(D.Doc->SelectedCount(), 1);
        EXPECT_EQ(Price->FontSize, Size);
        EXPECT_EQ(U(Price->FontName), U(Font));
        SimulateKey(VK_RIGHT, TShiftState{ssCtrl});
        Application->ProcessMessages();
        EXPECT_EQ(Price->GetLeft(), Left + 1);
    }
}

// The size box applies its size when it loses the focus. Leaving it as it
// was (by Tab, Esc or a click on the surface) changes no element, so the
// template stays unchanged and closing asks nothing; a size typed before
// leaving is applied.
TEST(RP_DesignForm, LeavingTheFontSizeBoxUntouchedChangesNothing)
{
    struct Case {
        const char* Name;
        std::vector<const char*> Select;  // first lines of the elements clicked (Shift)
        const char* Typed;                // '' when nothing is typed
        Word Leave;                       // the key that leaves the box; 0: a click
        bool WantChanged;
    };
    const Case Cases[] = {
        {"one text, Tab", {"[PRICE.1]"}, "", VK_TAB, false},
        {"one text, Esc", {"[PRICE.1]"}, "", VK_ESCAPE, false},
        {"one text, a click on it", {"[PRICE.1]"}, "", 0, false},
        {"two texts, Tab", {"[PRICE.1]", "[PRICE.2]"}, "", VK_TAB, false},
        {"one text, a size typed, Tab", {"[PRICE.1]"}, "31", VK_TAB, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        std::vector<TView*> Chosen;
        for (const char* Text : C.Select) {
            TView* V = D.Find(Text);
            ASSERT_NE(V, nullptr) << Text;
            D.Click(D.At(V, 30, 10), Chosen.empty() ? TShiftState{} : TShiftState{ssShift});
            Chosen.push_back(V);
        }
        ASSERT_EQ(D.Doc->SelectedCount(), int(Chosen.size()));
        std::vector<int> Sizes;
        for (TView* V : Chosen)
            Sizes.push_back(V->FontSize);
        D.Form->cbFontSize->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(D.Form->ActiveControl(), D.Form->cbFontSize);
        for (const char* P = C.Typed; *P; ++P)
            SimulateText(AnsiString(*P));
        if (C.Leave)
            SimulateKey(C.Leave);
        else
            D.Click(D.At(Chosen[0], 30, 10));
        Application->ProcessMessages();
        ASSERT_NE(D.Form->ActiveControl(), D.Form->cbFontSize);
        EXPECT_EQ(!D.Doc->Saved, C.WantChanged);
        EXPECT_EQ(D.Form->DocSave->Enabled(), C.WantChanged);
        for (size_t I = 0; I < Chosen.size(); ++I)
            EXPECT_EQ(Chosen[I]->FontSize, C.WantChanged ? 31 : Sizes[I]);
        int Asked = 0;
        MsgAnswerHookScope Answer([&](const MsgRequest&) {
            ++Asked;
            return 2;  // "Нет"
        });
        D.Form->Close();
        Application->ProcessMessages();
        EXPECT_EQ(Asked, C.WantChanged ? 1 : 0);
        EXPECT_TRUE(D.Answers.Messages.empty());
    }
}

// Undo and redo restore the whole template and show the sheet that the
// step changed, whichever sheet was shown before; a step that changed no
// sheet leaves the shown one. The status bar names the sheet shown.
TEST(RP_DesignForm, UndoAndRedoShowTheSheetTheyChange)
{
    struct Case {
        const char* Name;
        std::function<void(Designer&)> Steps;  // after the paste on sheet 2
        int WantPages;
        int WantPage;    // 0-based
        int WantViews;   // elements on the sheet shown
    };
    // The commands as the operator gives them: enabled by the control update.
    static const auto Step = [](Designer&, TAction* A) {
        Application->ProcessMessages();
        ASSERT_TRUE(A->Enabled());
        A->Execute();
    };
    const auto MovePrice = [](Designer& D) {
        D.Form->ShowPage(0);
        D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
        D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
    };
    const int Sheet1 = [] {
        Designer D;
        return D.Page()->ViewCount();
    }();
    const Case Cases[] = {
        {"undo of the paste, from sheet 2",
         [](Designer& D) { Step(D, D.Form->DocUndo); }, 2, 1, 0},
        {"undo of the paste, from sheet 1",
         [](Designer& D) {
             D.Form->ShowPage(0);
             Step(D, D.Form->DocUndo);
         },
         2, 1, 0},
        {"redo of the paste, from sheet 1",
         [](Designer& D) {
             Step(D, D.Form->DocUndo);
             D.Form->ShowPage(0);
             Step(D, D.Form->DocRedo);
         },
         2, 1, 1},
        {"undo of a move on sheet 1, from sheet 2",
         [&](Designer& D) {
             MovePrice(D);
             D.Form->ShowPage(1);
             Step(D, D.Form->DocUndo);
         },
         2, 0, Sheet1},
        {"redo of a move on sheet 1, from sheet 2",
         [&](Designer& D) {
             MovePrice(D);
             Step(D, D.Form->DocUndo);
             D.Form->ShowPage(1);
             Step(D, D.Form->DocRedo);
         },
         2, 0, Sheet1},
        {"undo of deleting sheet 2",
         [](Designer& D) {
             D.Form->DeletePage();
             ASSERT_EQ(D.Doc->PageCount(), 1);
             Step(D, D.Form->DocUndo);
         },
         2, 1, 1},
        {"undo of a new sheet 3, from sheet 1",
         [](Designer& D) {
             D.Form->NewPage();
             D.Form->ShowPage(0);
             Step(D, D.Form->DocUndo);
         },
         2, 1, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
        D.Form->KeyDown('C', TShiftState{ssCtrl});
        D.Form->NewPage();
        D.Form->KeyDown('V', TShiftState{ssCtrl});
        ASSERT_EQ(D.Doc->PageIndex(), 1);
        ASSERT_EQ(D.Page()->ViewCount(), 1);
        C.Steps(D);
        Application->ProcessMessages();
        EXPECT_EQ(D.Doc->PageCount(), C.WantPages);
        EXPECT_EQ(D.Doc->PageIndex(), C.WantPage);
        EXPECT_EQ(D.Page()->ViewCount(), C.WantViews);
        EXPECT_EQ(U(D.Form->StatusBar->Panels()->Items(1)->Text()),
                  "Лист " + std::to_string(C.WantPage + 1) + "/" + std::to_string(C.WantPages));
    }
}

// A paste whose elements the page cannot take (bands of types the page
// already has) adds nothing: the template stays unchanged, no undo step is
// recorded, and the selection stays.
TEST(RP_DesignForm, APasteThatAddsNothingChangesNothing)
{
    for (const char* Template : {"Ticket1.dcr", "Report.dcr"}) {
        SCOPED_TRACE(Template);
        Designer D(Template);
        for (int I = 0; I < D.Page()->ViewCount(); ++I)
            D.View(I)->SetSelected(D.View(I)->Kind == vkBandArea);
        ASSERT_GT(D.Doc->SelectedCount(), 0);
        D.S()->CopySelection();
        Application->ProcessMessages();
        TView* Kept = nullptr;
        for (int I = 0; I < D.Page()->ViewCount() && !Kept; ++I)
            if (D.View(I)->Kind == vkText)
                Kept = D.View(I);
        ASSERT_NE(Kept, nullptr);
        D.S()->DeselectAll();
        Kept->SetSelected(true);
        const int Count = D.Page()->ViewCount();
        const int States = D.Form->States->Count();
        D.Form->ObjPaste->Execute();
        Application->ProcessMessages();
        EXPECT_EQ(D.Page()->ViewCount(), Count);
        EXPECT_TRUE(D.Doc->Saved);
        EXPECT_FALSE(D.Form->DocSave->Enabled());
        EXPECT_EQ(D.Form->States->Count(), States);
        EXPECT_TRUE(Kept->Selected);
        EXPECT_EQ(D.Doc->SelectedCount(), 1);
    }
}

// Ctrl+S saves once. A save the host refuses (the operator cancelled the
// file choice) ends there: the key is not handled a second time by the
// window, which would ask for the file again.
TEST(RP_DesignForm, CtrlSSavesOnceEvenWhenTheSaveIsCancelled)
{
    for (bool Cancel : {false, true}) {
        SCOPED_TRACE(Cancel ? "cancelled" : "saved");
        Designer D;
        struct Host {
            void Begin(TObject*, const AnsiString&, TStream*& S) { S = &Stream; }
            void End(TObject*)
            {
                ++Saves;
                if (Cancel)
                    Abort();
            }
            TMemoryStream Stream;
            int Saves = 0;
            bool Cancel = false;
        } H;
        H.Cancel = Cancel;
        D.Doc->OnSaveBegin = TLoadSaveEvent(&H, &Host::Begin);
        D.Doc->OnSaveEnd = TNotifyEvent(&H, &Host::End);
        D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
        D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
        Application->ProcessMessages();
        ASSERT_TRUE(D.Form->DocSave->Enabled());
        SimulateKey('S', TShiftState{ssCtrl});
        Application->ProcessMessages();
        EXPECT_EQ(H.Saves, 1);
        EXPECT_EQ(D.Doc->Saved, !Cancel);
        D.Doc->OnSaveBegin = {};
        D.Doc->OnSaveEnd = {};
    }
}

// The commands the window disables (saving an unchanged template, undo at
// the first step, the element commands with nothing selected) stay disabled
// when the program's idle update runs, as the operator sees them.
TEST(RP_DesignForm, DisabledCommandsStayDisabledAtIdle)
{
    Designer D;
    Application->ProcessMessages();
    UpdateFormActions();
    const std::vector<std::pair<const char*, TAction*>> Disabled = {
        {"DocSave", D.Form->DocSave},         {"DocReload", D.Form->DocReload},
        {"DocUndo", D.Form->DocUndo},         {"DocRedo", D.Form->DocRedo},
        {"ObjCut", D.Form->ObjCut},           {"ObjCopy", D.Form->ObjCopy},
        {"ObjDelete", D.Form->ObjDelete},     {"ObjUp", D.Form->ObjUp},
        {"ObjFont", D.Form->ObjFont},         {"ObjFontBold", D.Form->ObjFontBold},
        {"ObjLeftJustify", D.Form->ObjLeftJustify}, {"ShapeRound", D.Form->ShapeRound},
    };
    for (const auto& [Name, A] : Disabled)
        EXPECT_FALSE(A->Enabled()) << Name;
    EXPECT_TRUE(D.Form->DocSaveExit->Enabled());
}

// Ctrl+S on a template that has not changed since it was opened or saved
// does what the disabled "Сохранить" does: nothing. It neither writes the
// file nor asks the host for one, and a refused file choice cannot leave
// the template taken for changed.
TEST(RP_DesignForm, CtrlSOnAnUnchangedTemplateSavesNothing)
{
    struct Case {
        const char* Name;
        bool SavedBefore;  // saved once in the window, then Ctrl+S
        std::function<void(Designer&)> Press;
    };
    const Case Cases[] = {
        {"the key, as opened", false,
         [](Designer&) {
             UpdateFormActions();
             SimulateKey('S', TShiftState{ssCtrl});
         }},
        {"the window's key handler, as opened", false,
         [](Designer& D) { D.Form->KeyDown('S', TShiftState{ssCtrl}); }},
        {"the key, after a save", true,
         [](Designer&) {
             UpdateFormActions();
             SimulateKey('S', TShiftState{ssCtrl});
         }},
        {"the window's key handler, after a save", true,
         [](Designer& D) { D.Form->KeyDown('S', TShiftState{ssCtrl}); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        struct Host {
            void Begin(TObject*, const AnsiString&, TStream*& S) { S = &Stream; }
            void End(TObject*)
            {
                ++Saves;
                if (Refuse)
                    Abort();
            }
            TMemoryStream Stream;
            int Saves = 0;
            bool Refuse = false;
        } H;
        D.Doc->OnSaveBegin = TLoadSaveEvent(&H, &Host::Begin);
        D.Doc->OnSaveEnd = TNotifyEvent(&H, &Host::End);
        if (C.SavedBefore) {
            D.Click(D.At(D.Find("[PRICE.1]"), 30, 10));
            D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl});
            Application->ProcessMessages();
            D.Form->DocSave->Execute();
            Application->ProcessMessages();
            ASSERT_EQ(H.Saves, 1);
        }
        ASSERT_TRUE(D.Doc->Saved);
        H.Saves = 0;
        H.Refuse = true;
        C.Press(D);
        Application->ProcessMessages();
        EXPECT_EQ(H.Saves, 0);
        EXPECT_TRUE(D.Doc->Saved);
        EXPECT_FALSE(D.Form->DocSave->Enabled());
        D.Doc->OnSaveBegin = {};
        D.Doc->OnSaveEnd = {};
    }
}

// A band type the page may hold once, chosen from the list for another
// band, is refused with one message, and the band keeps its type.
TEST(RP_DesignForm, ADuplicateBandTypeIsRefusedOnce)
{
    Designer D("Report.dcr");
    PopupMenuHookScope NoMenu([](TPopupMenu&, TPoint) -> TMenuItem* { return nullptr; });
    TView* Band = nullptr;
    bool HasPageHeader = false;
    for (int I = 0; I < D.Page()->ViewCount(); ++I) {
        TView* V = D.View(I);
        if (V->Kind != vkBandArea)
            continue;
        if (V->BandTyp == btPageHeader)
            HasPageHeader = true;
        else if (!Band && V->BandTyp != btOverlay)
            Band = V;
    }
    ASSERT_TRUE(HasPageHeader);
    ASSERT_NE(Band, nullptr);
    const Byte Type = Band->BandTyp;
    const TRect B = Band->GetDisplayRect();
    D.Click(Point(B.Left + 3, B.Top + 3));
    ASSERT_EQ(D.Doc->SelectedCount(), 1);
    ASSERT_EQ(D.S()->CurrentElement(), Band);
    Application->ProcessMessages();
    TToolButton* Kind = D.Form->btImageControl;
    SimulateClick(Kind, Kind->Width() - 5, Kind->Height() / 2);
    Application->ProcessMessages();
    TListBox* List = D.Form->lbNameBand;
    ASSERT_TRUE(List->Visible());
    const TRect Item = List->ItemRect(btPageHeader);
    SimulateClick(List, Item.Left + 5, (Item.Top + Item.Bottom) / 2);
    Application->ProcessMessages();
    ASSERT_EQ(D.Answers.Messages.size(), 1u);
    EXPECT_NE(D.Answers.Messages[0].find("не может иметь дубликатов"), std::string::npos);
    EXPECT_EQ(Band->BandTyp, Type);
    EXPECT_FALSE(List->Visible());
}

// Shift with an arrow shrinks an element by a pixel at a time down to one
// pixel, no further: turned inside out, it could no longer be clicked.
TEST(RP_DesignForm, KeysShrinkToOnePixelAndNoFurther)
{
    struct Case {
        const char* Name;
        Word Key;
        bool Both;  // [NAME.1] is selected too
    };
    const Case Cases[] = {
        {"Shift+Left on one element", VK_LEFT, false},
        {"Shift+Up on one element", VK_UP, false},
        {"Shift+Left on two elements", VK_LEFT, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Designer D;
        TView* Price = D.Find("[PRICE.1]");
        TView* Name = D.Find("[NAME.1]");
        D.Click(D.At(Price, 30, 10));
        if (C.Both)
            D.Click(D.At(Name, 10, 5), {ssShift});
        const TRect Was = Price->GetDisplayRect();
        const int Presses = std::max(Was.Width(), Was.Height()) + 5;
        for (int I = 0; I < Presses; ++I)
            D.Form->KeyDown(C.Key, TShiftState{ssShift});
        Application->ProcessMessages();
        const bool Horz = C.Key == VK_LEFT;
        for (TView* V : C.Both ? std::vector<TView*>{Price, Name} : std::vector<TView*>{Price}) {
            EXPECT_EQ(Horz ? V->GetWidth() : V->GetHeight(), 1);
            EXPECT_GT(Horz ? V->GetHeight() : V->GetWidth(), 1);
        }
        const TRect Now = Price->GetDisplayRect();
        EXPECT_EQ(Now.Left, Was.Left);
        EXPECT_EQ(Now.Top, Was.Top);
        // Still there for the mouse.
        D.Click(D.Empty());
        ASSERT_EQ(D.Doc->SelectedCount(), 0);
        D.Click(Horz ? Point(Now.Left, Now.Top + Now.Height() / 2)
                     : Point(Now.Left + Now.Width() / 2, Now.Top));
        EXPECT_TRUE(Price->Selected);
        // And it grows back from there.
        D.Form->KeyDown(Horz ? VK_RIGHT : VK_DOWN, TShiftState{ssShift});
        EXPECT_EQ(Horz ? Price->GetWidth() : Price->GetHeight(), 2);
    }
}

// At 2:1 a key or an Alt drag moves and sizes elements by halves of a
// pixel of the paper. Undo and redo put every element exactly where it
// was at each step, also after a later change of another element.
TEST(RP_DesignForm, UndoAtAZoomPutsEveryStepBackExactly)
{
    // Place and size of every element of every sheet, as the elements hold
    // them.
    const auto Geometry = [](TDocument& Doc) {
        std::vector<Extended> All;
        for (int P = 0; P < Doc.PageCount(); ++P)
            for (int I = 0; I < Doc.GetPage(P)->ViewCount(); ++I) {
                const TView* V = Doc.GetPage(P)->GetView(I);
                All.insert(All.end(), {V->LeftMM(), V->TopMM(), V->WidthMM(), V->HeightMM()});
            }
        return All;
    };
    {
        Designer D;
        D.Form->ChooseZoom(2);
        Application->ProcessMessages();
        std::map<int, std::vector<Extended>> At;  // snapshot index -> geometry
        const auto Step = [&](const std::function<void()>& Do) {
            Do();
            Application->ProcessMessages();
            At[D.Form->States->Current] = Geometry(*D.Doc);
        };
        Step([] {});
        TView* Price = D.Find("[PRICE.1]");
        Step([&] { D.Click(D.At(Price, 30, 10)); });
        Step([&] { D.Form->KeyDown(VK_RIGHT, TShiftState{ssCtrl}); });
        Step([&] { D.Form->KeyDown(VK_DOWN, TShiftState{ssShift}); });
        Step([&] { D.Form->KeyDown(VK_UP, TShiftState{ssCtrl}); });
        Step([&] { D.Drag(D.At(Price, 30, 10), D.At(Price, 33, 11), {ssAlt}); });
        Step([&] { D.Click(D.At(D.Find("[NAME.1]"), 10, 5)); });
        Step([&] { D.Form->ShapeTop->Execute(); });
        ASSERT_GE(D.Form->States->Current, 5);
        while (D.Form->States->CanUndo()) {
            D.Form->DocUndo->Execute();
            Application->ProcessMessages();
            SCOPED_TRACE("undo to " + std::to_string(D.Form->States->Current));
            ASSERT_EQ(At.count(D.Form->States->Current), 1u);
            EXPECT_EQ(Geometry(*D.Doc), At[D.Form->States->Current]);
        }
        while (D.Form->States->CanRedo()) {
            D.Form->DocRedo->Execute();
            Application->ProcessMessages();
            SCOPED_TRACE("redo to " + std::to_string(D.Form->States->Current));
            EXPECT_EQ(Geometry(*D.Doc), At[D.Form->States->Current]);
        }
    }
}

// A template may store sample counts past what the options dialog lets
// through: the preview stops at as many rows as a large invoice has
// instead of laying out pages for minutes.
TEST(RP_DesignForm, SamplePreviewStopsAtALargeInvoice)
{
    const auto PagesFor = [](Integer Master) {
        Designer D("Report.dcr");
        D.Doc->DefDesigner->BMasterCount = Master;
        D.Doc->SamplePreview = true;
        D.Doc->BuildReport();
        D.Doc->SamplePreview = false;
        return D.Doc->PageInfoCount();
    };
    const int Most = PagesFor(MaxSampleRows);
    EXPECT_GT(Most, PagesFor(MaxSampleRows / 2));
    EXPECT_EQ(PagesFor(2 * MaxSampleRows), Most);
}
