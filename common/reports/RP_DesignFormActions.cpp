// The designer window's commands: the action handlers, the property tags
// applied to the selection, the band type, the colour lists, the tools for
// new elements, the keyboard and the wheel; and the tool images.

#include "common/reports/RP_DesignForm.h"

#include "common/reports/RP_DesignFormPrivate.h"
#include "common/reports/RP_OptForm.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_StateStack.h"
#include "common/reports/RP_View.h"
#include "common/components/MsgWin.h"

#include "common/reports/RP_Eng.h"

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace design_form {

namespace {

/// The images in list order, by the names of the actions and buttons
/// that show them.
constexpr std::array<const char*, 48> ImageNames = {
    "btSelect", "btNewMemo", "btNewRect", "btNewBitmap", "btNewOwnerDraw", "btNewBand",
    "DocSaveExit", "DocExit", "DocSave", "DocReload", "DocPreview", "DocUndo",
    "DocRedo", "DocScale", "PgNew", "PgDel", "PgPrev", "PgNext",
    "ObjSelect", "ObjCut", "ObjCopy", "ObjPaste", "ObjDelete", "ObjUp",
    "ObjDown", "PropEdit", "ObjFont", "ObjFontColor", "ObjBackgroundColor", "ObjFontBold",
    "ObjFontItalic", "ObjFontUnderLine", "ObjLeftJustify", "ObjRightJustify", "ObjHorzCenter",
    "ObjVertTop", "ObjVertCenter", "ObjVertBottom", "ObjVertHorzText", "ShapeRound",
    "ShapeLeft", "ShapeRight", "ShapeTop", "ShapeBottom", "PropGridShow", "PropGridSnap",
    "PropReport", "PgCheck"};

// Paints R solid in Colour with the brush and leaves the brush at that colour for whatever the
// canvas draws next.
void Fill(TCanvas* C, TColor Colour, const TRect& R)
{
    C->Brush()->SetColor(Colour);
    C->FillRect(R);
}

}  // namespace

// Exposes Fill outside the anonymous namespace; ColorListDraw uses it to draw the stripes of the
// no-colour swatch.
void FillRectIn(TCanvas* C, TColor Colour, const TRect& R)
{
    Fill(C, Colour, R);
}

namespace {

// FrameRect draws its one-pixel outline with the brush, so it is the brush colour, not the pen,
// that sets the frame colour.
void Frame(TCanvas* C, TColor Colour, const TRect& R)
{
    C->Brush()->SetColor(Colour);
    C->FrameRect(R);
}

// Centres Text in the 16×16 cell. Style bits: 1 bold, 2 italic, 4 underline. For example, a letter
// 8 pixels wide and 14 high starts at ((16-8)/2, (16-14)/2) = (4, 1).
void Letter(TCanvas* C, const char* Text, TColor Colour, int Style)
{
    C->Font()->SetName("Arial");
    C->Font()->SetHeight(-12);
    C->Font()->SetColor(Colour);
    TFontStyles S;
    if (Style & 1)
        S.Include(fsBold);
    if (Style & 2)
        S.Include(fsItalic);
    if (Style & 4)
        S.Include(fsUnderline);
    C->Font()->SetStyle(S);
    // A clear brush keeps the text from painting its background over the transparent fuchsia. The
    // solid style is restored afterwards because Fill's FillRect calls need it.
    C->Brush()->SetStyle(bsClear);
    // The literals are UTF-8, and some hold non-ASCII letters, so they are converted before
    // drawing.
    const AnsiString T = AnsiString::FromUtf8(Text);
    C->TextOut((16 - C->TextWidth(T)) / 2, (16 - C->TextHeight(T)) / 2, T);
    C->Brush()->SetStyle(bsSolid);
}

// Draws four 1-pixel bars, 3 pixels apart from Top, alternating 12 and 8 pixels wide. Align 0
// starts at x=2, 1 ends at x=14, and any other value centres them. For example, I=1 with Align 1
// gives W=8 and L=6, a bar from 6 to 14; centred, W=12 gives L=2.
void Lines(TCanvas* C, int Align, int Top)
{
    for (int I = 0; I < 4; ++I) {
        const int W = I % 2 ? 8 : 12;
        const int L = Align == 0 ? 2 : Align == 1 ? 14 - W : (16 - W) / 2;
        Fill(C, clBlack, Rect(L, Top + I * 3, L + W, Top + I * 3 + 1));
    }
}

void Arrow(TCanvas* C, bool Up, TColor Colour)
{
    // Row r spans from 8-r-1 to 8+r+1, so it is 2r+2 wide, and the five rows form a triangle. Up
    // puts the narrow row at y=4 and widens downwards; otherwise the narrow row is at y=11 and it
    // widens upwards.
    for (int Row = 0; Row < 5; ++Row) {
        const int Y = Up ? 4 + Row : 11 - Row;
        Fill(C, Colour, Rect(8 - Row - 1, Y, 8 + Row + 1, Y + 1));
    }
}

// Draws the picture for Name onto a 16×16 canvas already filled with the transparent fuchsia. A
// name with no branch leaves the cell blank, so every entry of ImageNames still takes its slot and
// indices stay aligned.
void DrawGlyph(TCanvas* C, const char* Name)
{
    const auto Is = [Name](const char* N) { return std::strcmp(Name, N) == 0; };
    // A white page with a black border, shared by the document and page glyphs.
    const auto Sheet = [C](const TRect& R) {
        Fill(C, clWhite, R);
        Frame(C, clBlack, R);
    };
    // Draws a silver square, then a black bar for each bit: 8 top, 4 left, 2 bottom, 1 right.
    // These are the same bits ClickDesign sets in FrameTyp for ShapeTop, ShapeLeft, ShapeBottom
    // and ShapeRight, so Side(15) shows all four sides.
    const auto Side = [C](int Bits) {
        Frame(C, clSilver, Rect(2, 2, 14, 14));
        if (Bits & 8)
            Fill(C, clBlack, Rect(2, 2, 14, 4));
        if (Bits & 4)
            Fill(C, clBlack, Rect(2, 2, 4, 14));
        if (Bits & 2)
            Fill(C, clBlack, Rect(2, 12, 14, 14));
        if (Bits & 1)
            Fill(C, clBlack, Rect(12, 2, 14, 14));
    };
    if (Is("btSelect")) {
        // A pointer whose rows widen by two thirds of a pixel each; the last row, Row 9, reaches x
        // = 5 + 9*2/3 = 11. The rectangle below is its stem.
        for (int Row = 0; Row < 10; ++Row)
            Fill(C, clBlack, Rect(4, 2 + Row, 5 + Row * 2 / 3, 3 + Row));
        Fill(C, clBlack, Rect(8, 10, 10, 15));
    } else if (Is("btNewMemo")) {
        Letter(C, "A", clNavy, 1);
    } else if (Is("btNewRect")) {
        Frame(C, clBlack, Rect(2, 3, 14, 13));
        Frame(C, clBlack, Rect(3, 4, 13, 12));
    } else if (Is("btNewBitmap")) {
        Fill(C, clAqua, Rect(1, 2, 15, 14));
        Fill(C, clGreen, Rect(1, 10, 15, 14));
        Fill(C, clYellow, Rect(10, 4, 13, 7));
        Frame(C, clBlack, Rect(1, 2, 15, 14));
    } else if (Is("btNewOwnerDraw")) {
        Frame(C, clBlack, Rect(1, 2, 15, 14));
        Fill(C, clRed, Rect(4, 5, 12, 11));
    } else if (Is("btNewBand")) {
        Fill(C, clSilver, Rect(0, 4, 16, 12));
        Fill(C, clGray, Rect(0, 4, 16, 5));
        Fill(C, clGray, Rect(0, 11, 16, 12));
    } else if (Is("DocSaveExit")) {
        Fill(C, clGreen, Rect(3, 8, 6, 11));
        Fill(C, clGreen, Rect(5, 10, 8, 13));
        // Six steps, each rising two pixels and moving one to the right, form the long stroke of
        // the check mark.
        for (int I = 0; I < 6; ++I)
            Fill(C, clGreen, Rect(7 + I, 10 - I * 2, 10 + I, 12 - I * 2));
    } else if (Is("DocExit")) {
        // Two diagonals of 2×2 squares, one going down-right and one down-left, cross to make an
        // X.
        for (int I = 0; I < 10; ++I) {
            Fill(C, clMaroon, Rect(3 + I, 3 + I, 5 + I, 5 + I));
            Fill(C, clMaroon, Rect(11 - I, 3 + I, 13 - I, 5 + I));
        }
    } else if (Is("DocSave")) {
        Fill(C, clNavy, Rect(1, 1, 15, 15));
        Fill(C, clWhite, Rect(4, 2, 12, 8));
        Fill(C, clSilver, Rect(5, 10, 11, 15));
    } else if (Is("DocReload")) {
        Sheet(Rect(3, 1, 13, 15));
        Arrow(C, true, clGreen);
    } else if (Is("DocPreview")) {
        Sheet(Rect(2, 1, 12, 15));
        Frame(C, clNavy, Rect(7, 7, 14, 14));
        Fill(C, clNavy, Rect(13, 13, 16, 16));
    } else if (Is("DocUndo") || Is("DocRedo")) {
        // Undo and redo share one bar with a wedge of four columns. The wedge is drawn at the left
        // end for undo and at the right end for redo.
        const bool Undo = Is("DocUndo");
        Fill(C, clNavy, Rect(4, 7, 12, 9));
        for (int Row = 0; Row < 4; ++Row) {
            const int X = Undo ? 4 - Row : 11 + Row;
            Fill(C, clNavy, Rect(X, 8 - Row, X + 1, 8 + Row + 1));
        }
    } else if (Is("DocScale")) {
        Frame(C, clBlack, Rect(2, 2, 11, 11));
        Fill(C, clBlack, Rect(10, 10, 15, 15));
        Fill(C, clBlack, Rect(4, 6, 9, 7));
        Fill(C, clBlack, Rect(6, 4, 7, 9));
    } else if (Is("PgNew")) {
        Sheet(Rect(3, 1, 13, 15));
        Fill(C, clGreen, Rect(9, 9, 16, 11));
        Fill(C, clGreen, Rect(11, 7, 13, 14));
    } else if (Is("PgDel")) {
        Sheet(Rect(3, 1, 13, 15));
        Fill(C, clRed, Rect(8, 9, 16, 11));
    } else if (Is("PgPrev") || Is("PgNext")) {
        const bool Prev = Is("PgPrev");
        // A five-column triangle; the column position runs one way for Prev and the other way for
        // Next, so the two glyphs point in opposite directions.
        for (int Row = 0; Row < 5; ++Row) {
            const int X = Prev ? 5 + Row : 10 - Row;
            Fill(C, clBlack, Rect(X, 8 - Row, X + 1, 8 + Row));
        }
    } else if (Is("ObjSelect")) {
        // A dotted, unfilled rectangle. The pen and brush styles are restored afterwards so that
        // the Fill calls that follow draw solid.
        C->Pen()->SetColor(clBlack);
        C->Pen()->SetStyle(psDot);
        C->Brush()->SetStyle(bsClear);
        C->Rectangle(Rect(1, 1, 15, 15));
        C->Pen()->SetStyle(psSolid);
        C->Brush()->SetStyle(bsSolid);
        Fill(C, clNavy, Rect(4, 4, 8, 8));
        Fill(C, clNavy, Rect(9, 8, 12, 12));
    } else if (Is("ObjCut")) {
        Frame(C, clBlack, Rect(2, 10, 7, 15));
        Frame(C, clBlack, Rect(9, 10, 14, 15));
        Fill(C, clBlack, Rect(6, 2, 7, 10));
        Fill(C, clBlack, Rect(9, 2, 10, 10));
    } else if (Is("ObjCopy")) {
        Sheet(Rect(1, 1, 10, 11));
        Sheet(Rect(6, 5, 15, 15));
    } else if (Is("ObjPaste")) {
        Fill(C, clOlive, Rect(2, 2, 12, 15));
        Sheet(Rect(7, 6, 15, 15));
    } else if (Is("ObjDelete")) {
        Letter(C, "X", clRed, 1);
    } else if (Is("ObjUp") || Is("ObjDown")) {
        // Two overlapping squares; the one painted second is on top. For ObjDown both are
        // repainted with the colours swapped, so the front square changes colour.
        Fill(C, clSilver, Rect(2, 2, 11, 11));
        Fill(C, clNavy, Rect(5, 5, 14, 14));
        if (Is("ObjDown")) {
            Fill(C, clNavy, Rect(2, 2, 11, 11));
            Fill(C, clSilver, Rect(5, 5, 14, 14));
        }
    } else if (Is("PropEdit")) {
        Sheet(Rect(2, 1, 14, 15));
        Fill(C, clNavy, Rect(4, 4, 12, 5));
        Fill(C, clNavy, Rect(4, 7, 12, 8));
        Fill(C, clNavy, Rect(4, 10, 10, 11));
    } else if (Is("ObjFont")) {
        Letter(C, "F", clBlack, 1);
    } else if (Is("ObjFontColor")) {
        Letter(C, "A", clBlack, 1);
        Fill(C, clRed, Rect(1, 13, 15, 16));
    } else if (Is("ObjBackgroundColor")) {
        Fill(C, clYellow, Rect(1, 1, 15, 15));
        Frame(C, clBlack, Rect(1, 1, 15, 15));
    } else if (Is("ObjFontBold")) {
        Letter(C, "Ж", clBlack, 1);
    } else if (Is("ObjFontItalic")) {
        Letter(C, "К", clBlack, 2);
    } else if (Is("ObjFontUnderLine")) {
        Letter(C, "Ч", clBlack, 4);
    } else if (Is("ObjLeftJustify")) {
        Lines(C, 0, 3);
    } else if (Is("ObjRightJustify")) {
        Lines(C, 1, 3);
    } else if (Is("ObjHorzCenter")) {
        Lines(C, 2, 3);
    } else if (Is("ObjVertTop") || Is("ObjVertCenter") || Is("ObjVertBottom")) {
        Frame(C, clGray, Rect(1, 1, 15, 15));
        const int Top = Is("ObjVertTop") ? 3 : Is("ObjVertCenter") ? 7 : 11;
        Fill(C, clBlack, Rect(4, Top, 12, Top + 2));
    } else if (Is("ObjVertHorzText")) {
        // Orientation is in tenths of a degree, so 900 runs the text upwards from its start point
        // (3, 14). It is set back to 0 after drawing.
        C->Font()->SetOrientation(900);
        C->Font()->SetName("Arial");
        C->Font()->SetHeight(-11);
        C->Font()->SetColor(clBlack);
        C->Brush()->SetStyle(bsClear);
        C->TextOut(3, 14, "Ab");
        C->Brush()->SetStyle(bsSolid);
        C->Font()->SetOrientation(0);
    } else if (Is("ShapeRound")) {
        Side(15);
    } else if (Is("ShapeLeft")) {
        Side(4);
    } else if (Is("ShapeRight")) {
        Side(1);
    } else if (Is("ShapeTop")) {
        Side(8);
    } else if (Is("ShapeBottom")) {
        Side(2);
    } else if (Is("PropGridShow") || Is("PropGridSnap")) {
        // Dots every 4 pixels at 2, 6, 10 and 14 on both axes, 16 in all. The snap glyph adds a
        // red square over the middle.
        for (int Y = 2; Y < 15; Y += 4)
            for (int X = 2; X < 15; X += 4)
                C->SetPixels(X, Y, clBlack);
        if (Is("PropGridSnap"))
            Fill(C, clRed, Rect(5, 5, 11, 11));
    } else if (Is("PropReport")) {
        Sheet(Rect(2, 1, 14, 15));
        Fill(C, clGray, Rect(4, 4, 12, 6));
    } else if (Is("PgCheck")) {
        Sheet(Rect(2, 1, 14, 15));
        Frame(C, clRed, Rect(4, 3, 12, 13));
    }
}

}  // namespace

TImageList* MakeToolImages(TComponent* AOwner)
{
    auto* List = new TImageList(AOwner);
    List->SetWidth(16);
    List->SetHeight(16);
    for (const char* Name : ImageNames) {
        TBitmap B;
        B.SetSize(16, 16);
        TCanvas* C = B.Canvas();
        Fill(C, clFuchsia, Rect(0, 0, 16, 16));
        DrawGlyph(C, Name);
        List->AddMasked(&B, clFuchsia);
    }
    return List;
}

// Linear search for the index MakeToolImages gave Name; -1 when Name is not in ImageNames.
int ToolImageOf(const AnsiString& Name)
{
    for (size_t I = 0; I < ImageNames.size(); ++I)
        if (Name == ImageNames[I])
            return static_cast<int>(I);
    return -1;
}

}  // namespace design_form

// ---- commands ---------------------------------------------------------------------------------------

void TDesignForm::aDocSaveExit(TObject*)
{
    // The two exit commands differ only in the code they pass to Leave: 1 here, 2 in aDocExit.
    Leave(1);
}

void TDesignForm::aDocExit(TObject*)
{
    Leave(2);
}

void TDesignForm::aDocSave(TObject*)
{
    DoSave();
}

void TDesignForm::aDocReload(TObject*)
{
    DoReload();
}

void TDesignForm::aDocPreview(TObject*)
{
    DoPreview();
}

namespace {

/// Each page's record as a file holds it (no selection), at scale 1.
std::vector<std::string> PageRecords(TDocument& Doc)
{
    // The scope holds the document at scale 1 while the records are written, so two snapshots
    // taken at different zooms compare by content alone.
    const ScaleOneScope One(Doc);
    std::vector<std::string> Result;
    for (int I = 0; I < Doc.PageCount(); ++I) {
        const TPage& Page = *Doc.GetPage(I);
        TMemoryStream S;
        // Tags 3 to 5 carry the page settings, followed by every view without undo data. A change
        // to any of these, or to any view, makes the page's record differ.
        RP_Eng::WriteIntegerTag(S, 3, Page.Orientation);
        RP_Eng::WriteBooleanTag(S, 4, Page.PageHeaderOnFirst);
        RP_Eng::WriteBooleanTag(S, 5, Page.PrintToPrevPage);
        for (int J = 0; J < Page.ViewCount(); ++J)
            Page.GetView(J)->SaveToStream(S, /*Undo=*/false);
        // The stream bytes are copied into a std::string so that binary records can be compared
        // with == and !=.
        Result.emplace_back(static_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
    }
    return Result;
}

/// The first page whose record differs between Before and After (a page
/// that only one of them has differs); Shown when none does.
int FirstChangedPage(const std::vector<std::string>& Before,
                     const std::vector<std::string>& After, int Shown)
{
    // Walks to the longer length, so an added or removed page counts as changed. For example, with
    // three pages before and the first two of them after, I=2 hits I >= After.size() and 2 is
    // returned; StepHistory then clamps it to page 1.
    const size_t Count = std::max(Before.size(), After.size());
    for (size_t I = 0; I < Count; ++I)
        if (I >= Before.size() || I >= After.size() || Before[I] != After[I])
            return static_cast<int>(I);
    return Shown;
}

}  // namespace

void TDesignForm::StepHistory(bool Back)
{
    // The surface's drag copy is cleared before the state stack replaces the document's contents.
    Surface->DragCopy = nullptr;
    const int Shown = Document->PageIndex();
    // The records are taken before the step so they can be compared with the records taken after
    // it.
    const std::vector<std::string> Before = PageRecords(*Document);
    if (Back)
        States->Undo();
    else
        States->Redo();
    // A snapshot reads back on its first page; the operator is shown the
    // page the step changed (a removed last page: the one before it).
    const int Changed = FirstChangedPage(Before, PageRecords(*Document), Shown);
    // The page index is clamped to 0..PageCount-1. The max with 0 keeps the upper bound from
    // falling below the lower one when no page is left.
    Document->SetPageIndex(std::clamp(Changed, 0, std::max(Document->PageCount() - 1, 0)));
    // The scroll position is reset only when the step moves to another page; a step on the shown
    // page keeps the operator's view.
    if (Document->PageIndex() != Shown) {
        sb->HorzScrollBar()->SetPosition(0);
        sb->VertScrollBar()->SetPosition(0);
    }
    PresentPage();
    Surface->RedrawAll();
    // False: the step itself is not a new modification to report.
    NotifyChange(false);
    sbResize(nullptr);
}

void TDesignForm::aDocUndo(TObject*)
{
    StepHistory(/*Back=*/true);
}

void TDesignForm::aDocRedo(TObject*)
{
    StepHistory(/*Back=*/false);
}

void TDesignForm::aDocRedraw(TObject*)
{
    Surface->RedrawAll();
}

void TDesignForm::aDocScale(TObject* Sender)
{
    // The zoom level is taken from the sender's Tag, so every menu item or button that runs this
    // must carry the level in its Tag.
    auto* A = dynamic_cast<TComponent*>(Sender);
    assert(A && "the zoom command comes from an action or a component");
    ChooseZoom(A->Tag());
}

void TDesignForm::aPropGridShow(TObject*)
{
    // The grid is drawn on the surface, so it is redrawn here. Snap, in aPropGridSnap, only
    // changes how elements move and needs no redraw.
    Document->DefDesigner->ShowGrid = !Document->DefDesigner->ShowGrid;
    PropGridShow->SetChecked(Document->DefDesigner->ShowGrid);
    Surface->RedrawAll();
}

void TDesignForm::aPropGridSnap(TObject*)
{
    Document->DefDesigner->SnapToGrid = !Document->DefDesigner->SnapToGrid;
    PropGridSnap->SetChecked(Document->DefDesigner->SnapToGrid);
}

void TDesignForm::aPropShowWhite(TObject*)
{
    Document->DefDesigner->ClearAsWhite = !Document->DefDesigner->ClearAsWhite;
    PropShowWhite->SetChecked(Document->DefDesigner->ClearAsWhite);
    Surface->RedrawAll();
}

void TDesignForm::EditOptionsPage(int Page)
{
    // EditOptions returns false on cancel, and then nothing is updated. After OK the title,
    // layout, surface and change notification all follow, since page or document settings may have
    // changed size or name.
    if (!EditOptions(Document, Page, cbFonts->Items(), cbFontSize->Items()))
        return;
    SetTitle();
    Surface->Layout();
    Surface->RedrawAll();
    NotifyChange(true);
}

void TDesignForm::aPropReport(TObject*)
{
    EditOptionsPage(OptPageDocument);
}

void TDesignForm::aPgProp(TObject*)
{
    EditOptionsPage(OptPageSheet);
}

void TDesignForm::aPropDesign(TObject*)
{
    EditOptionsPage(OptPageDesigner);
}

void TDesignForm::aPgNew(TObject*)
{
    NewPage();
}

void TDesignForm::aPgDel(TObject*)
{
    DeletePage();
}

void TDesignForm::aPgCheck(TObject*)
{
    CheckPrintArea(1);
}

void TDesignForm::aPgPrev(TObject*)
{
    // The page being left is kept in PreviousPage for Ctrl+Tab. The first page wraps to the last.
    PreviousPage = Document->PageIndex();
    const int N = Document->PageCount();
    ShowPage(PreviousPage == 0 ? N - 1 : PreviousPage - 1);
}

void TDesignForm::aPgNext(TObject*)
{
    PreviousPage = Document->PageIndex();
    const int N = Document->PageCount();
    // The last page wraps to the first; with a single page the index stays 0.
    ShowPage(PreviousPage >= N - 1 ? 0 : PreviousPage + 1);
}

void TDesignForm::aObjSelect(TObject*)
{
    TPage* P = Document->CurrentPage();
    if (!P)
        return;
    // Works as a toggle: with fewer than two elements selected (so also with exactly one) every
    // element on the page is selected; with two or more all are deselected.
    if (Document->SelectedCount() < 2) {
        for (int I = 0; I < P->ViewCount(); ++I)
            P->GetView(I)->SetSelected(true);
    } else {
        Surface->DeselectAll();
    }
    Surface->RedrawAll();
    NotifyChange(true);
}

void TDesignForm::SelectCornClick(TObject* Sender)
{
    aObjSelect(Sender);
}

void TDesignForm::aObjCut(TObject*)
{
    Surface->CutSelection();
}

void TDesignForm::aObjCopy(TObject*)
{
    Surface->CopySelection();
}

void TDesignForm::aObjPaste(TObject*)
{
    Surface->Paste();
}

void TDesignForm::aObjDelete(TObject*)
{
    Surface->DeleteSelected();
}

void TDesignForm::aObjUp(TObject*)
{
    Surface->ObjUp();
}

void TDesignForm::aObjDown(TObject*)
{
    Surface->ObjDown();
}

void TDesignForm::aObjPrev(TObject*)
{
    Surface->SelectPrevNext(false);
}

void TDesignForm::aObjNext(TObject*)
{
    Surface->SelectPrevNext(true);
}

void TDesignForm::aObjSelectBand(TObject*)
{
    TPage* P = Document->CurrentPage();
    if (!P)
        return;
    // The selected bands' rectangles are gathered first, so bands that become selected inside the
    // loop do not widen the set. Then every view lying wholly inside any gathered band rectangle
    // is selected.
    std::vector<TRect> Bands;
    for (int I = 0; I < P->ViewCount(); ++I)
        if (P->GetView(I)->Selected && P->GetView(I)->Kind == vkBandArea)
            Bands.push_back(P->GetView(I)->GetDisplayRect());
    for (const TRect& B : Bands)
        for (int I = 0; I < P->ViewCount(); ++I) {
            const TRect R = P->GetView(I)->GetDisplayRect();
            if (R.Top >= B.Top && R.Bottom <= B.Bottom && R.Left >= B.Left &&
                R.Right <= B.Right)
                P->GetView(I)->SetSelected(true);
        }
    Surface->RedrawAll();
    NotifyChange(true);
}

// Narrows the selection by deselecting each selected view for which Keep is false; it never adds a
// view.
void TDesignForm::KeepSelection(bool (*Keep)(TView*))
{
    TPage* P = Document->CurrentPage();
    if (!P)
        return;
    for (int I = 0; I < P->ViewCount(); ++I) {
        TView* V = P->GetView(I);
        if (V->Selected && !Keep(V))
            V->SetSelected(false);
    }
    Surface->RedrawAll();
    NotifyChange(true);
}

void TDesignForm::aObjTextSelect(TObject*)
{
    // Keeps text elements whose text is not blank after trimming.
    KeepSelection(
        [](TView* V) { return V->Kind == vkText && !Trim(V->Lines->Text()).IsEmpty(); });
}

void TDesignForm::aObjShapeSelect(TObject*)
{
    // Keeps text elements that have at least one frame side and blank text, that is, drawn shapes.
    KeepSelection([](TView* V) {
        return V->Kind == vkText && V->FrameTyp != 0 && Trim(V->Lines->Text()).IsEmpty();
    });
}

void TDesignForm::aPropEdit(TObject*)
{
    Surface->EditCurrent();
}

void TDesignForm::aToggleApply(TObject* Sender)
{
    auto* A = dynamic_cast<TAction*>(Sender);
    if (!A)
        return;
    // Checked is flipped first because ClickDesign reads it (for example ObjFontBold->Checked())
    // to decide whether the bit goes on or off; the Tag picks the property.
    A->SetChecked(!A->Checked());
    ClickDesign(A->Tag());
}

void TDesignForm::aHorzAlign(TObject* Sender)
{
    auto* A = dynamic_cast<TAction*>(Sender);
    // The three alignment actions act like radio buttons: only the sender stays checked before its
    // Tag is applied.
    for (TAction* B : {ObjLeftJustify, ObjRightJustify, ObjHorzCenter})
        B->SetChecked(B == A);
    ClickDesign(A->Tag());
}

void TDesignForm::aVertAlign(TObject* Sender)
{
    auto* A = dynamic_cast<TAction*>(Sender);
    for (TAction* B : {ObjVertTop, ObjVertCenter, ObjVertBottom})
        B->SetChecked(B == A);
    ClickDesign(A->Tag());
}

void TDesignForm::aObjFont(TObject*)
{
    TView* V = Surface->CurrentElement();
    if (!V)
        return;
    // The dialog opens with the current element's font. An element with no font colour shows
    // black.
    TFont* F = FontDialog->Font();
    F->SetName(V->FontName);
    F->SetSize(V->FontSize);
    F->SetColor(V->FontColor == RP_NoColor ? clBlack : V->FontColor);
    TFontStyles S;
    // In FontStyle, 2 is bold, 1 italic and 4 underline, the same bits ClickDesign uses for tags
    // 9, 10 and 18 (not the order of Letter's Style).
    if (V->FontStyle & 2)
        S.Include(fsBold);
    if (V->FontStyle & 1)
        S.Include(fsItalic);
    if (V->FontStyle & 4)
        S.Include(fsUnderline);
    F->SetStyle(S);
    if (!FontDialog->Execute())
        return;
    // The old rectangle is taken before the font changes, because a new font can make the
    // element's area grow or shrink; both the old and the new areas are redrawn.
    const TRect Before = V->GetInvalidateRect();
    V->AssignFont(F);
    Surface->SetModified();
    Surface->Redraw(Before);
    Surface->Redraw(V->GetInvalidateRect());
    NotifyChange(true);
}

void TDesignForm::aObjFontColor(TObject*)
{
    // The button is found by name. If it is not found, Under is null and the list opens at the
    // form's top-left corner.
    ShowColorList(lbForeground, dynamic_cast<TToolButton*>(FindComponent("btFontColor")));
}

void TDesignForm::aObjBackgroundColor(TObject*)
{
    ShowColorList(lbBackground, dynamic_cast<TToolButton*>(FindComponent("btBackgroundColor")));
}

// ---- colour lists ------------------------------------------------------------------------------

void TDesignForm::ShowColorList(TListBox* List, TToolButton* Under)
{
    // A second press on the colour button hides a list that is already showing.
    if (List->Visible()) {
        List->SetVisible(false);
        return;
    }
    int X = 0;
    int Y = 0;
    if (Under) {
        // The button's bottom-left corner, turned from screen coordinates into the form's client
        // coordinates, puts the list just below the button.
        const TPoint P = ScreenToClient(Under->ClientToScreen(Point(0, Under->Height())));
        X = P.X;
        Y = P.Y;
    }
    // The height fits every item plus 4 for the border. X is clamped to keep the list inside the
    // client width: with ClientWidth 500, a list 120 wide and X 450, X becomes 380; a client
    // narrower than the list gives X 0.
    const int H = List->Items()->Count() * List->ItemHeight() + 4;
    X = std::max(0, std::min(X, ClientWidth() - List->Width()));
    List->SetBounds(X, Y, List->Width(), H);
    List->SetVisible(true);
    List->BringToFront();
    if (List->CanFocus())
        List->SetFocus();
}

void TDesignForm::ColorListDraw(TWinControl* Control, int Index, const TRect& Rect,
                                TOwnerDrawState)
{
    auto* List = dynamic_cast<TListBox*>(Control);
    TCanvas* C = List->Canvas();
    C->Brush()->SetColor(clWindow);
    C->FillRect(Rect);
    // The last row is a text entry that opens the colour dialog, so it is drawn as a label instead
    // of a swatch.
    if (Index == List->Items()->Count() - 1) {
        C->Font()->SetColor(clWindowText);
        C->TextOut(Rect.Left + 4, Rect.Top + 1, "Другой"_a);
        return;
    }
    const TColor Colour = IndexToColor(Index);
    const TRect Swatch = ::Rect(Rect.Left + 3, Rect.Top + 3, Rect.Right - 3, Rect.Bottom - 3);
    // A swatch inset 3 pixels from the row. "No colour" is drawn as silver with three white
    // stripes at rows 4, 6 and 8.
    C->Brush()->SetColor(Colour == RP_NoColor ? clSilver : Colour);
    C->FillRect(Swatch);
    if (Colour == RP_NoColor) {
        for (int Dy : {4, 6, 8})
            design_form::FillRectIn(C, clWhite, ::Rect(Rect.Left + 4, Rect.Top + Dy, Rect.Left + 49,
                                      Rect.Top + Dy + 1));
    }
    // The chosen row gets a white frame inset 2 pixels.
    if (Index == List->ItemIndex()) {
        C->Brush()->SetColor(clWhite);
        C->FrameRect(::Rect(Rect.Left + 2, Rect.Top + 2, Rect.Right - 2, Rect.Bottom - 2));
    }
}

void TDesignForm::ColorListClick(TObject* Sender)
{
    auto* List = dynamic_cast<TListBox*>(Sender);
    const int Index = List->ItemIndex();
    if (Index < 0)
        return;
    const bool Background = List == lbBackground;
    // Target refers to the form's current fill or font colour, chosen by the list that was
    // clicked. ClickDesign later copies that colour to the selected elements.
    TColor& Target = Background ? CurrentFillColor : CurrentFontColor;
    if (Index == List->Items()->Count() - 1) {
        // The dialog starts from the current element's colour when something is selected,
        // otherwise from the last colour chosen. The list is hidden before the dialog opens. A
        // cancelled dialog leaves Target unchanged and applies nothing.
        TView* V = Document->SelectedCount() > 0 ? Surface->CurrentElement() : nullptr;
        ColorDialog->SetColor(V ? (Background ? V->FillColor : V->FontColor) : Target);
        List->SetVisible(false);
        if (!ColorDialog->Execute())
            return;
        Target = ColorDialog->Color();
    } else {
        Target = IndexToColor(Index);
        List->SetVisible(false);
    }
    // Tag 5 applies CurrentFillColor and tag 17 CurrentFontColor to the selection.
    ClickDesign(Background ? 5 : 17);
}

void TDesignForm::ColorListExit(TObject* Sender)
{
    if (auto* L = dynamic_cast<TListBox*>(Sender))
        L->SetVisible(false);
}

// ---- band type ---------------------------------------------------------------------------------

void TDesignForm::ImageControlClick(TObject*)
{
    // Acts only on a single selection. An element that is not a band opens its editor instead of
    // the band list.
    if (Document->SelectedCount() != 1)
        return;
    TView* V = Surface->CurrentElement();
    if (V->Kind != vkBandArea) {
        Surface->EditCurrent();
        return;
    }
    const TPoint P = ScreenToClient(
        btImageControl->ClientToScreen(Point(0, btImageControl->Height())));
    lbNameBand->SetBounds(P.X, P.Y, lbNameBand->Width(), lbNameBand->Height());
    // The list's rows are indexed by band type value up to btOverlay. Any higher type shows no
    // highlighted row.
    lbNameBand->SetItemIndex(V->BandTyp <= btOverlay ? V->BandTyp : -1);
    lbNameBand->SetVisible(true);
    lbNameBand->BringToFront();
    if (lbNameBand->CanFocus())
        lbNameBand->SetFocus();
}

void TDesignForm::NameBandClick(TObject*)
{
    const int Type = lbNameBand->ItemIndex();
    lbNameBand->SetVisible(false);
    // A click that leaves no row chosen (index -1) only hides the list.
    if (Type >= 0)
        SetBandType(Type);
}

void TDesignForm::SetBandType(int Type)
{
    TPage* P = Document->CurrentPage();
    if (!P || Document->SelectedCount() != 1)
        return;
    TView* V = Surface->CurrentElement();
    if (V->Kind != vkBandArea || V->BandTyp == Type)
        return;
    // These band types may appear only once on a page. A second band of the same type is refused
    // with an error and nothing changes.
    const bool Single = Type == btPageHeader || Type == btPageFooter || Type == btOverlay ||
                        Type == btNone;
    if (Single) {
        for (int I = 0; I < P->ViewCount(); ++I) {
            const TView* O = P->GetView(I);
            if (O != V && O->Kind == vkBandArea && O->BandTyp == Type) {
                ErrorMsg("Диапазон: \""_a + Document->BandName(Type) + "\"\r\n" +
                         "не может иметь дубликатов"_a);
                return;
            }
        }
    }
    // The surface is marked modified before the type changes. An overlay band triggers OrderBands
    // so the bands are put back in order.
    Surface->SetModified();
    V->BandTyp = static_cast<Byte>(Type);
    if (Type == btOverlay)
        Surface->OrderBands();
    Surface->RedrawAll();
    NotifyChange(true);
}

// ---- property tags -------------------------------------------------------------------------------

void TDesignForm::ControlDesign(TObject* Sender)
{
    if (auto* C = dynamic_cast<TComponent*>(Sender))
        ClickDesign(C->Tag());
}

void TDesignForm::FontSizeKeyDown(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_RETURN) {
        // Enter applies the typed size as tag 8. Key is cleared so the key goes no further.
        ClickDesign(8);
        Key = 0;
    }
}

bool TDesignForm::FontSizeAccepted()
{
    // Text that is not a number reads as FontDialogMinSize and passes. For example, "abc" gives
    // the minimum and is accepted; ClickDesign then reads each view with its own size as the
    // default, finds it unchanged and skips the view.
    const int Size = StrToIntDef(Trim(cbFontSize->Text()), FontDialogMinSize);
    if (Size >= FontDialogMinSize && Size <= FontDialogMaxSize)
        return true;
    ErrorMsg(Format("Размер шрифта должен быть от %d до %d"_a,
                    {FontDialogMinSize, FontDialogMaxSize}));
    // The box shows the element's size again.
    NotifyChange(false);
    return false;
}

void TDesignForm::ClickDesign(int Tag)
{
    if (IsUpdating() || !Document)
        return;
    TPage* P = Document->CurrentPage();
    if (!P)
        return;
    // Text that is no number leaves the size as it is (below); a number the
    // font dialog would not take is refused, for text drawn at it leaves
    // the element's box empty.
    if (Tag == 8 && Document->SelectedCount() > 0 && !FontSizeAccepted())
        return;
    TRect Area;
    bool Any = false;
    bool Reorder = false;
    // Sets or clears Bit in Bits according to On.
    const auto SetBit = [](Word& Bits, Word Bit, bool On) {
        Bits = On ? (Bits | Bit) : (Bits & ~Bit);
    };
    for (int I = 0; I < P->ViewCount(); ++I) {
        TView* V = P->GetView(I);
        // Bands take only tag 16, the band type; every other tag skips them.
        if (!V->Selected || (V->Kind == vkBandArea && Tag != 16))
            continue;
        // The size box applies itself whenever it loses the focus: a size
        // left as it was is no change of the template.
        if (Tag == 8 && StrToIntDef(cbFontSize->Text(), V->FontSize) == V->FontSize)
            continue;
        Surface->SetModified();
        const TRect Before = V->GetInvalidateRect();
        // Frame bits: 8 top, 4 left, 2 bottom, 1 right; tag 19 sets all four or none. Font style
        // bits: 2 bold, 1 italic, 4 underline. The vertical alignments passed are 0, 0x08 and
        // 0x80.
        switch (Tag) {
        case 1: SetBit(V->FrameTyp, 8, ShapeTop->Checked()); break;
        case 2: SetBit(V->FrameTyp, 4, ShapeLeft->Checked()); break;
        case 3: SetBit(V->FrameTyp, 2, ShapeBottom->Checked()); break;
        case 4: SetBit(V->FrameTyp, 1, ShapeRight->Checked()); break;
        case 19: V->FrameTyp = ShapeRound->Checked() ? 15 : 0; break;
        case 5: V->FillColor = CurrentFillColor; break;
        case 17: V->FontColor = CurrentFontColor; break;
        case 6: V->FrameWidth = udFrameWidth->Position(); break;
        case 7:
            // The font name is taken only when an item of the list is chosen, and cut to its first
            // 79 characters (SubString counts from 1).
            if (cbFonts->ItemIndex() >= 0)
                V->FontName = cbFonts->Text().SubString(1, 79);
            break;
        case 8: V->FontSize = StrToIntDef(cbFontSize->Text(), V->FontSize); break;
        case 9: {
            Word S = V->FontStyle;
            SetBit(S, 2, ObjFontBold->Checked());
            V->FontStyle = S;
            break;
        }
        case 10: {
            Word S = V->FontStyle;
            SetBit(S, 1, ObjFontItalic->Checked());
            V->FontStyle = S;
            break;
        }
        case 18: {
            Word S = V->FontStyle;
            SetBit(S, 4, ObjFontUnderLine->Checked());
            V->FontStyle = S;
            break;
        }
        case 11: V->SetHorzAlign(0); break;
        case 12: V->SetHorzAlign(1); break;
        case 13: V->SetHorzAlign(2); break;
        case 15: V->SetVertAlign(0); break;
        case 22: V->SetVertAlign(0x08); break;
        case 23: V->SetVertAlign(0x80); break;
        case 14: V->SetVertical(ObjVertHorzText->Checked()); break;
        case 16: break;
        case 20: V->SC = ObjAutoSize->Checked(); break;
        case 21: V->SetWordWrap(ObjWordWrap->Checked()); break;
        default: break;
        }
        // The old and new rectangles of each changed view are joined, and the joins add up in
        // Area. For example, Before (10,10,50,30) and after (10,10,60,40) give U = (10,10,60,40).
        const TRect Both = V->GetInvalidateRect();
        const TRect U = Rect(std::min(Before.Left, Both.Left), std::min(Before.Top, Both.Top),
                             std::max(Before.Right, Both.Right),
                             std::max(Before.Bottom, Both.Bottom));
        Area = Any ? Rect(std::min(Area.Left, U.Left), std::min(Area.Top, U.Top),
                          std::max(Area.Right, U.Right), std::max(Area.Bottom, U.Bottom))
                   : U;
        Any = true;
    }
    // Tag 16 goes on to SetBandType with the list's row; SetBandType checks for a single band
    // itself.
    if (Tag == 16) {
        SetBandType(lbNameBand->ItemIndex());
        return;
    }
    if (!Any)
        return;
    // With one element selected only the joined area is redrawn; otherwise the whole surface is.
    if (Document->SelectedCount() == 1 && !Reorder)
        Surface->Redraw(Area);
    else
        Surface->RedrawAll();
    NotifyChange(true);
}

// ---- tools ------------------------------------------------------------------------------------

TToolButton* TDesignForm::DownTool() const
{
    // Returns the first pressed tool that creates elements, or null when the select tool or no
    // tool is down.
    for (TToolButton* B : {btNewMemo, btNewRect, btNewBitmap, btNewOwnerDraw, btNewBand})
        if (B->Down())
            return B;
    return nullptr;
}

void TDesignForm::ChooseTool(TToolButton* Button, bool Repeat)
{
    // Only Button stays down. RepeatTool is set only for tools that create elements. The cursor is
    // set on the surface and also kept in SurfaceCursor.
    for (TToolButton* B : {btSelect, btNewMemo, btNewRect, btNewBitmap, btNewOwnerDraw, btNewBand})
        B->SetDown(B == Button);
    Surface->SelectTool = Button == btSelect;
    Surface->RepeatTool = Repeat && Button != btSelect;
    Surface->SetCursor(Surface->SelectTool ? crArrow : crCross);
    Surface->SurfaceCursor = Surface->SelectTool ? crArrow : crCross;
}

void TDesignForm::ToolClick(TObject* Sender)
{
    // Shift makes the tool repeat. The state is taken from ShiftDown, which HandleKey and
    // FormKeyUp keep, or from GetKeyState, whose negative result means the key is down.
    ChooseTool(dynamic_cast<TToolButton*>(Sender), ShiftDown || GetKeyState(VK_SHIFT) < 0);
}

// ---- keys and wheel -------------------------------------------------------------------------------

void TDesignForm::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // A handled key is cleared so that no other handler acts on it.
    if (HandleKey(Key, Shift))
        Key = 0;
}

void TDesignForm::FormShortCut(TWMKey& Msg, bool& Handled)
{
    // The surface's moving keys come here first: the window would take
    // arrows, Tab, Enter and Esc for moving the focus between controls.
    switch (Msg.CharCode) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
        // Only these keys are claimed here, and only when HandleKey takes them; every other key
        // goes on to the normal shortcut lookup.
        Handled = HandleKey(Msg.CharCode, KeyDataToShiftState(Msg.KeyData));
        break;
    default: break;
    }
}

namespace {

/// Keys that edit the text of a box: deleting, the clipboard and select
/// all. Ctrl+Z stays the designer's undo: the boxes keep no history.
bool IsTextEditingKey(Word Key, TShiftState Shift)
{
    // Alt combinations never count as text editing. Shift+Insert and Ctrl+Insert are paste and
    // copy. For example, Ctrl+C is a text key while a plain C is not.
    if (Shift.Contains(ssAlt))
        return false;
    const bool Ctrl = Shift.Contains(ssCtrl);
    switch (Key) {
    case VK_DELETE:
    case VK_BACK: return true;
    case VK_INSERT: return Ctrl || Shift.Contains(ssShift);
    case 'A':
    case 'C':
    case 'V':
    case 'X': return Ctrl;
    default: return false;
    }
}

}  // namespace

bool TDesignForm::ToolBoxFocused() const
{
    const TWinControl* C = ActiveControl();
    // True only while one of the tool bar's three editing boxes has the focus.
    return C && (C == cbFontSize || C == cbFonts || C == edFrameWidth);
}

bool TDesignForm::IsShortCut(TWMKey& Message)
{
    // The element commands Delete, Ctrl+X/C/V/A would otherwise run before
    // the box sees the key and act on the selected elements.
    if (ToolBoxFocused() &&
        IsTextEditingKey(Message.CharCode, KeyDataToShiftState(Message.KeyData)))
        return false;
    // Any other key goes through the normal shortcut lookup.
    return TForm::IsShortCut(Message);
}

bool TDesignForm::KeyDown(Word Key, TShiftState Shift)
{
    return HandleKey(Key, Shift);
}

void TDesignForm::KeyUp(Word Key)
{
    // FormKeyUp takes the key by reference, so a local copy is passed, with no shift state.
    Word K = Key;
    FormKeyUp(this, K, {});
}

void TDesignForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_SHIFT)
        ShiftDown = false;
    if (Key == VK_CONTROL) {
        CtrlDown = false;
        Surface->CtrlChanged(false);
    }
}

bool TDesignForm::HandleKey(Word Key, TShiftState Shift)
{
    // With no document, no current page, or the window closing, no key is handled.
    if (!Document || !Document->CurrentPage() || Closing)
        return false;
    // Shift and Ctrl presses are only recorded and never consumed, so other handlers still see
    // them.
    if (Key == VK_SHIFT) {
        ShiftDown = true;
        return false;
    }
    if (Key == VK_CONTROL) {
        CtrlDown = true;
        Surface->CtrlChanged(true);
        return false;
    }
    // Alt combinations are left to the menus.
    if (Shift.Contains(ssAlt))
        return false;
    // Keys typed into the tool bar's boxes stay theirs, but Esc: it gives
    // the keys back to the surface the way a click on it does. On a
    // dropped list Esc only closes the list.
    if (ToolBoxFocused()) {
        const auto* Box = dynamic_cast<const TComboBox*>(ActiveControl());
        // Esc moves the focus to the scroll box sb. On a dropped-down combo Esc is left to the
        // combo, and if sb cannot take the focus the key is not handled.
        if (Key != VK_ESCAPE || (Box && Box->DroppedDown()) || !sb->CanFocus())
            return false;
        sb->SetFocus();
        return true;
    }
    const bool S = Shift.Contains(ssShift);
    const bool C = Shift.Contains(ssCtrl);
    const int Selected = Document->SelectedCount();
    switch (Key) {
    case VK_ESCAPE:
        // Esc first closes any open popup list; the surface gets Esc only when none is showing.
        if (lbNameBand->Visible() || lbBackground->Visible() || lbForeground->Visible()) {
            for (TListBox* L : {lbNameBand, lbBackground, lbForeground})
                L->SetVisible(false);
            return true;
        }
        Surface->EscapePressed();
        return true;
    case VK_DELETE:
        if (Selected == 0)
            return false;
        Surface->DeleteSelected();
        return true;
    case VK_RETURN:
        if (Selected != 1)
            return false;
        Surface->EditCurrent();
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (S || C)
            return false;
        // Page Up and Page Down scroll vertically by PageStep of the visible height; with Shift or
        // Ctrl they are not handled.
        ScrollBy(true, (Key == VK_NEXT ? 1 : -1) * PageStep(sb->ClientHeight()));
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        const bool Horz = Key == VK_LEFT || Key == VK_RIGHT;
        const int Sign = Key == VK_LEFT || Key == VK_UP ? -1 : 1;
        // The first argument to ScrollBy is true for vertical scrolling. A plain arrow scrolls by
        // the bar's increment, at least 1.
        if (!S && !C) {
            TControlScrollBar* Bar = Horz ? sb->HorzScrollBar() : sb->VertScrollBar();
            ScrollBy(!Horz, Sign * std::max(Bar->Increment(), 1));
            return true;
        }
        // With Shift or Ctrl held and nothing selected, the arrow scrolls by a page instead.
        if (Selected == 0) {
            ScrollBy(!Horz, Sign * PageStep(Horz ? sb->ClientWidth() : sb->ClientHeight()));
            return true;
        }
        // Ctrl+Shift nudges the selection by the grid size, and Ctrl or Shift alone by 1. The
        // third argument is true only for Shift without Ctrl.
        const int Step = S && C ? Document->DefDesigner->GridSize : 1;
        Surface->NudgeSelection(Horz ? Sign * Step : 0, Horz ? 0 : Sign * Step, S && !C);
        return true;
    }
    case VK_TAB:
        if (!C)
            return false;
        {
            // Ctrl+Tab swaps the current and previous pages, so repeated presses switch between
            // the two. PreviousPage is clamped in case pages were deleted since it was set.
            const int Left = Document->PageIndex();
            ShowPage(std::min(PreviousPage, Document->PageCount() - 1));
            PreviousPage = Left;
        }
        return true;
    case VK_INSERT:
        // Ctrl+Insert copies and Shift+Insert pastes, as the text boxes treat them.
        if (C) {
            Surface->CopySelection();
            return true;
        }
        if (S) {
            Surface->Paste();
            return true;
        }
        return false;
    default: break;
    }
    if (!C)
        return false;
    switch (Key) {
    case 'S':
        // As the disabled "Сохранить": a template unchanged since it was
        // opened or saved is not saved again (the host would ask for its
        // file, and a refusal would take it for changed).
        if (!Document->Saved)
            DoSave();
        return true;
    case 'V': Surface->Paste(); return true;
    case 'X': Surface->CutSelection(); return true;
    case 'C': Surface->CopySelection(); return true;
    default: break;
    }
    // Ctrl+1 to Ctrl+9 go to pages 0 to 8 and Ctrl+0 to page 9, clamped to the last page: with
    // three pages, Ctrl+5 gives Wanted 4 and page 2. PreviousPage changes only when the page does.
    if (Key >= '0' && Key <= '9') {
        const int Wanted = Key == '0' ? 9 : Key - '1';
        const int Page = std::min(Wanted, Document->PageCount() - 1);
        if (Page != Document->PageIndex()) {
            PreviousPage = Document->PageIndex();
            ShowPage(Page);
        }
        return true;
    }
    return false;
}

void TDesignForm::FormMouseWheel(TObject*, TShiftState Shift, int WheelDelta, TPoint,
                                 bool& Handled)
{
    Handled = true;
    // Ctrl makes the wheel step three times larger. Shift scrolls horizontally. A positive delta,
    // wheel forward, scrolls backwards. The wheel is always reported as handled.
    const int Step = Shift.Contains(ssCtrl) ? 90 : 30;
    ScrollBy(!Shift.Contains(ssShift), WheelDelta > 0 ? -Step : Step);
}

// ---- file commands -----------------------------------------------------------------------------

namespace {

// Description and pattern pairs separated by bars; the first pair matches all files.
constexpr char TemplateFilter[] =
    "Все файлы (*.*)|*.*|Файлы документов (*.dc*)|*.dc*";

}  // namespace

void TDesignForm::SaveAsClick(TObject*)
{
    // The dialog is freed when the function returns.
    auto Dialog = std::make_unique<TSaveDialog>(nullptr);
    Dialog->SetFilter(AnsiString::FromUtf8(TemplateFilter));
    Dialog->SetFilterIndex(1);
    // The dialog starts in the folder, and with the name, of the document's current save file.
    const AnsiString Name = ExpandFileName(Document->NameSaveFile());
    Dialog->SetInitialDir(ExtractFilePath(Name));
    Dialog->SetFileName(ExtractFileName(Name));
    if (!Dialog->Execute())
        return;
    // The chosen name becomes the save file before the save runs.
    Document->SetNameSaveFile(Dialog->FileName());
    DoSave();
}

void TDesignForm::OpenNewWindowClick(TObject*)
{
    auto Dialog = std::make_unique<TOpenDialog>(nullptr);
    Dialog->SetFilter(AnsiString::FromUtf8(TemplateFilter));
    Dialog->SetFilterIndex(1);
    const AnsiString Name = ExpandFileName(Document->NameSaveFile());
    Dialog->SetInitialDir(ExtractFilePath(Name));
    Dialog->SetFileName(ExtractFileName(Name));
    if (!Dialog->Execute())
        return;
    // The chosen file opens in a second, read-only document shown modally. The document is freed
    // when the function returns.
    auto Second = std::make_unique<TDocument>(nullptr);
    Second->SetNameSaveFile(Dialog->FileName());
    Second->Load();
    Second->ReadOnly = true;
    Second->Design(/*Modal=*/true);
    Application->ProcessMessages();
}
