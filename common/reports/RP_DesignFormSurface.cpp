// The design surface: painting one template page with its grid and the
// selection marks, and the mouse: creating, selecting, the rubber band,
// moving, resizing, the Ctrl copy drag and Esc putting a drag back; the
// element commands the window's actions call (delete, z-order, element
// clipboard, keyboard moves).

#include "common/reports/RP_DesignForm.h"

#include "common/reports/RP_Page.h"
#include "common/reports/RP_StateStack.h"
#include "common/reports/RP_View.h"
#include "common/reports/RP_EditorForm.h"
#include "common/reports/RP_GEditorForm.h"

#include "platform/classes/Strings.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Format.h"
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int NoPointer = 0x7FFFFFFF;

// Orders the corners so that Left <= Right and Top <= Bottom, since a drag from press to pointer
// can run in any direction; a press at (50,40) with the pointer at (10,60) gives (10,40,50,60).
TRect Normalized(TRect R)
{
    if (R.Left > R.Right)
        std::swap(R.Left, R.Right);
    if (R.Top > R.Bottom)
        std::swap(R.Top, R.Bottom);
    return R;
}

// Gives the bounding rectangle of both; an empty rectangle is not skipped, so its corner counts
// like any other.
TRect UnionOf(const TRect& A, const TRect& B)
{
    return Rect(std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                std::max(A.Bottom, B.Bottom));
}

// The test is strict, so rectangles that only share an edge do not meet, and an empty rectangle
// meets nothing.
bool Meets(const TRect& A, const TRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// GetKeyState returns a negative value while the key is down, because the high bit is set.
bool AltHeld()
{
    return GetKeyState(VK_MENU) < 0;
}

}  // namespace

// A function-local static, so one element clipboard serves every design form in the process and is
// built on first use.
DesignClipboardData& DesignClipboard()
{
    static DesignClipboardData Data;
    return Data;
}

// Only the remembered source is cleared, and only when it is this document; the copied views stay,
// so a later paste still works but never matches Paste's same document and page test for the
// offset.
void ForgetDesignClipboardSource(const TDocument* Document)
{
    DesignClipboardData& Clip = DesignClipboard();
    if (Clip.Document != Document)
        return;
    Clip.Document = nullptr;
    Clip.PageIndex = -1;
}

// A grid size of 0 or 1 means no grid, and V comes back unchanged.
int SnapToGridLine(int V, int Origin, int GridSize)
{
    if (GridSize <= 1)
        return V;
    // The grid lines run through Origin both ways; the remainder is taken
    // towards minus infinity so that points left of and above the origin
    // snap to their nearest line as those right of and below it do.
    const int Shifted = V + GridSize / 2 - Origin;
    int Rest = Shifted % GridSize;
    if (Rest < 0)
        Rest += GridSize;
    // With Origin 10 and GridSize 8: V=15 gives Shifted 9, Rest 1 and 18; V=13 gives Rest 7 and
    // 10; V=3 gives Shifted -3, Rest 5 and 2, which is the line one step left of the origin.
    return V + GridSize / 2 - Rest;
}

PRICETAGS_DEFINE_CLASS(TPreview)

TPreview::TPreview(TDesignForm* AOwner) : TPanel(AOwner), Designer(AOwner)
{
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    SetBorderWidth(0);
    SetColor(clWhite);
    SetCaption("");
    // Resizing the panel does not repaint all of it; Layout invalidates it itself.
    SetFullRepaint(false);
    // The back buffer is kept between paints and only ever grown by Paint.
    FBack = std::make_unique<TBitmap>();
}

TPreview::~TPreview() = default;

TDocument* TPreview::Doc() const
{
    // Null until a designer is attached, and every caller below checks for it or for the page.
    return Designer ? Designer->Document : nullptr;
}

TPage* TPreview::Page() const
{
    TDocument* D = Doc();
    return D ? D->CurrentPage() : nullptr;
}

// Snapping needs the designer's setting, a grid coarser than one pixel and Alt not held; NoSnap is
// refreshed from Alt on every press, move and release.
bool TPreview::Snapping() const
{
    const TDocument* D = Doc();
    return D && D->DefDesigner->SnapToGrid && !NoSnap && D->DefDesigner->GridSize > 1;
}

// No document counts as fitting. A missing page falls back to orientation 0. The product is taken
// in Int64 so that two large pixel sizes cannot overflow before being compared with the square of
// the largest own paper size.
bool TPreview::ZoomFits(Extended Z) const
{
    TDocument* D = Doc();
    if (!D)
        return true;
    const TPage* P = Page();
    int W = 0, OY = 0, OX = 0, H = 0;
    D->GetScaledPageExtent(P ? P->Orientation : 0, Z, W, OY, OX, H);
    const Int64 Largest = HundredthsMMToPixels(MaxOwnPaper);
    return Int64(W) * H <= Largest * Largest;
}

// The order matters: the zoom is corrected first, then the document scale and page extent are set
// from it, and only then is the panel sized to the page.
void TPreview::Layout()
{
    TDocument* D = Doc();
    if (!D)
        return;
    // A page grown past what its zoom may show (larger paper, another
    // page's orientation) is shown at 1:1.
    if (Zoom != 1.0 && !ZoomFits(Zoom)) {
        Zoom = 1.0;
        if (Designer->HorzRule)
            Designer->HorzRule->SetZoom(Zoom);
        if (Designer->VertRule)
            Designer->VertRule->SetZoom(Zoom);
    }
    D->SetScale(Zoom);
    D->SetScaledPageExtent(Zoom);
    // The panel is kept at least 1 x 1, even for a zero page extent.
    SetBounds(0, 0, std::max(D->PageWidth, 1), std::max(D->PageHeight, 1));
    // The framing panel is grown by its border on both sides so that the page sits inside it.
    if (Designer->pn)
        Designer->pn->SetBounds(Designer->pn->Left(), Designer->pn->Top(),
                                Width() + 2 * Designer->pn->BorderWidth(),
                                Height() + 2 * Designer->pn->BorderWidth());
    if (Designer->HorzRule) {
        // Clearing the cached size makes each ruler measure itself again at the new zoom.
        Designer->HorzRule->CachedSize = {0, 0};
        Designer->HorzRule->Invalidate();
    }
    if (Designer->VertRule) {
        Designer->VertRule->CachedSize = {0, 0};
        Designer->VertRule->Invalidate();
    }
    Invalidate();
}

void TPreview::Redraw(const TRect& R)
{
    // Nothing is done while the form closes or before the window exists, so a redraw never forces
    // a handle to be created.
    if (!Designer || Designer->Closing)
        return;
    if (!HandleAllocated())
        return;
    // An empty rectangle means the whole client area.
    const TRect Area = R.Width() <= 0 || R.Height() <= 0 ? ClientRect() : R;
    // No erase is asked for, because Paint covers every pixel of the clip area from the back
    // buffer.
    InvalidateRect(Handle(), &Area, /*Erase=*/0);
    // Paints at once, so drag feedback follows the pointer without waiting for the message queue.
    Update();
}

void TPreview::RedrawAll()
{
    // An empty rectangle, which Redraw takes as the whole surface.
    Redraw(TRect());
}

// ---- painting -----------------------------------------------------------------------------------

void TPreview::FillBackground(TBitmap* B, const TRect& R)
{
    TDocument* D = Doc();
    // D is not null here, because Paint returns early without a document.
    const T_RPDefDesigner& S = *D->DefDesigner;
    // The grid's 8 x 8 pattern, written straight into the pixels: a
    // pattern brush would be combined pixel by pixel.
    const uint32_t White = 0xFFFFFFFFu;
    const uint32_t Grey = 0xFF808080u;
    uint32_t Pattern[8][8];
    for (auto& Row : Pattern)
        std::fill(std::begin(Row), std::end(Row), White);
    if (S.ShowGrid && S.GridSize > 1) {
        // The dot sits where the page offset falls within the grid, folded into the 8-pixel tile;
        // with OffsetX 21 and GridSize 8 the dot goes in column 5.
        const int X = D->OffsetX % S.GridSize % 8;
        const int Y = D->OffsetY % S.GridSize % 8;
        Pattern[Y][X] = Grey;
        if (S.GridSize == 4) {
            Pattern[Y][(X + 4) % 8] = Grey;
            Pattern[(Y + 4) % 8][X] = Grey;
            Pattern[(Y + 4) % 8][(X + 4) % 8] = Grey;
        }
    }
    // The pattern keeps to the page: page pixel (x, y) takes (x mod 8,
    // y mod 8) wherever the part painted starts.
    for (int Row = 0; Row < R.Height(); ++Row) {
        // The bitmap holds the area R at its own origin, so bitmap row Row is page row R.Top +
        // Row; each row is read as 32-bit pixels.
        auto* Line = static_cast<uint32_t*>(B->ScanLine(Row));
        const uint32_t* Src = Pattern[(R.Top + Row) % 8];
        // R.Left is never negative, since Paint clamps it, so the phase starts between 0 and 7.
        int Phase = R.Left % 8;
        for (int Col = 0; Col < R.Width(); ++Col) {
            Line[Col] = Src[Phase];
            // Masking with 7 is the same as mod 8 for these non-negative phases.
            Phase = (Phase + 1) & 7;
        }
    }
}

void TPreview::PaintInto(TCanvas* C, const TRect& R)
{
    TDocument* D = Doc();
    TPage* P = Page();
    const HDC DC = C->Handle();
    TPoint Old;
    // Moving the viewport by -R.Left, -R.Top lets elements draw in page coordinates while landing
    // at the bitmap's origin; the old origin is restored at the end.
    SetViewportOrgEx(DC, -R.Left, -R.Top, &Old);
    // The printable area, framed in silver.
    C->Brush()->SetColor(0xC0C0C0);
    // The frame leaves the same margin on each side: OffsetX and OffsetY at the left and top, and
    // the same amounts from the right and bottom.
    C->FrameRect(
        Rect(D->OffsetX, D->OffsetY, D->PageWidth - D->OffsetX, D->PageHeight - D->OffsetY));
    C->Brush()->SetStyle(bsSolid);
    if (P) {
        for (int I = 0; I < P->ViewCount(); ++I) {
            TView* V = P->GetView(I);
            // Elements outside the area being painted are skipped, which keeps small redraws
            // cheap.
            if (!Meets(V->GetInvalidateRect(), R))
                continue;
            // The marks go over all the elements, once, below: drawn with
            // the element too, they would invert back to nothing, or stay
            // half covered by the elements drawn after it.
            struct Reselect {
                // Restores the flag in a destructor, so it comes back even if Draw throws.
                TView* V;
                bool Selected;
                ~Reselect() { V->Selected = Selected; }
            } Keep{V, V->Selected};
            V->Selected = false;
            V->Draw(C, dmDesign);
        }
        // During a move or resize drag the marks are drawn in frame mode; a rubber band or a new
        // element's rectangle leaves the ordinary marks.
        const int MarkMode = Pressed && Moved && !RubberBand && !Creating ? dmMarksFrame : dmMarks;
        for (int I = 0; I < P->ViewCount(); ++I) {
            TView* V = P->GetView(I);
            if (V->Selected && Meets(V->GetInvalidateRect(), R))
                V->Draw(C, MarkMode);
        }
    }
    // Drawn last, over elements and marks alike; the whole area comes fresh from the back buffer
    // each time, so the single focus rectangle is never inverted twice.
    if (FDragRectShown)
        C->DrawFocusRect(Normalized(FShownDragRect));
    SetViewportOrgEx(DC, Old.X, Old.Y, nullptr);
}

void TPreview::Paint()
{
    // Painting is skipped while the designer is in an update.
    if (!Designer || Designer->IsUpdating() || !Doc())
        return;
    TCanvas* C = Canvas();
    TRect R = C->ClipRect();
    if (R.Width() <= 0 || R.Height() <= 0)
        R = ClientRect();
    // The clip area is clamped to the client area; an area that ends up empty paints nothing.
    R.Left = std::max(R.Left, 0);
    R.Top = std::max(R.Top, 0);
    R.Right = std::min(R.Right, Width());
    R.Bottom = std::min(R.Bottom, Height());
    if (R.Width() <= 0 || R.Height() <= 0)
        return;
    // The buffer only grows, to the largest clip area seen so far, and only its top-left part is
    // used.
    if (FBack->Width() < R.Width() || FBack->Height() < R.Height())
        FBack->SetSize(std::max(FBack->Width(), R.Width()), std::max(FBack->Height(), R.Height()));
    FillBackground(FBack.get(), R);
    PaintInto(FBack->Canvas(), R);
    C->CopyRect(R, FBack->Canvas(), Rect(0, 0, R.Width(), R.Height()));
    ++PaintCount;
    // The second status panel shows the page number, one-based, over the page count, where the
    // count is shown as at least 1.
    if (Designer->StatusBar && Designer->StatusBar->Panels()->Count() > 1) {
        const int Count = std::max(Doc()->PageCount(), 1);
        Designer->StatusBar->Panels()->Items(1)->SetText(
            Format("Лист %d/%d"_a, {Doc()->PageIndex() + 1, Count}));
    }
}

// Redraws the union of the old and new rectangles, so the old outline is cleared in the same
// paint; the 1 and 2 pixel margins take in the focus rectangle's edge pixels. Old (10,10,50,40)
// and new (10,10,60,45) redraw (9,9,62,47).
void TPreview::ShowDragRect(const TRect& R)
{
    TRect Area = Normalized(R);
    if (FDragRectShown)
        Area = UnionOf(Area, Normalized(FShownDragRect));
    // Stored as given; it is normalized only where it is used.
    FShownDragRect = R;
    FDragRectShown = true;
    Redraw(Rect(Area.Left - 1, Area.Top - 1, Area.Right + 2, Area.Bottom + 2));
}

void TPreview::HideDragRect()
{
    if (!FDragRectShown)
        return;
    // The flag is cleared before the redraw, so that PaintInto leaves the rectangle out.
    FDragRectShown = false;
    const TRect Area = Normalized(FShownDragRect);
    Redraw(Rect(Area.Left - 1, Area.Top - 1, Area.Right + 2, Area.Bottom + 2));
}

// ---- selection and order ------------------------------------------------------------------------------

void TPreview::DeselectAll()
{
    // Selection flags only; callers do their own redraw.
    TPage* P = Page();
    if (!P)
        return;
    for (int I = 0; I < P->ViewCount(); ++I)
        if (P->GetView(I)->Selected)
            P->GetView(I)->SetSelected(false);
}

// Returns the selected element highest in z-order. With nothing selected it returns the topmost
// element of the page, so callers that need a selected one check SelectedCount first. It is null
// only for a missing or empty page.
TView* TPreview::CurrentElement() const
{
    TPage* P = Page();
    if (!P || P->ViewCount() == 0)
        return nullptr;
    for (int I = P->ViewCount() - 1; I >= 0; --I)
        if (P->GetView(I)->Selected)
            return P->GetView(I);
    return P->LastView();
}

// Band areas go to the bottom of the z-order in their own order, and then the first overlay band
// found goes below them all. [Text1, MasterBand, Text2, OverlayBand] becomes [MasterBand,
// OverlayBand, Text1, Text2], and then [OverlayBand, MasterBand, Text1, Text2].
void TPreview::OrderBands()
{
    TPage* P = Page();
    if (!P)
        return;
    int Front = 0;
    for (int I = 0; I < P->ViewCount(); ++I) {
        if (P->GetView(I)->Kind != vkBandArea)
            continue;
        if (I != Front) {
            P->MoveView(I, Front);
            SetModified();
        }
        ++Front;
    }
    // The search starts at 1, because an overlay band already at 0 needs no swap.
    for (int I = 1; I < P->ViewCount(); ++I) {
        TView* V = P->GetView(I);
        if (V->Kind == vkBandArea && V->BandTyp == btOverlay) {
            P->ExchangeViews(0, I);
            SetModified();
            break;
        }
    }
}

void TPreview::Reset()
{
    DeselectAll();
    Pressed = false;
    AfterDblClick = false;
    RubberBand = false;
    Creating = false;
    // Only the pointer is forgotten; a copy already made stays on the page as an ordinary element.
    DragCopy = nullptr;
    // The cursor also stands for the mode, because PressAt, MoveTo and ResizeCurrent decide what
    // to do from SurfaceCursor.
    SetSurfaceCursor(SelectTool ? crArrow : crCross);
    ResizeSide = 0;
}

void TPreview::SetModified()
{
    if (TDocument* D = Doc()) {
        // Both flags are cleared on every change made on the surface.
        D->Saved = false;
        D->StateStored = false;
    }
}

void TPreview::SetSurfaceCursor(TCursor C)
{
    // Kept in its own field, since the mouse handlers read it back to choose between create, move
    // and resize.
    SurfaceCursor = C;
    SetCursor(C);
}

void TPreview::EditCurrent()
{
    TDocument* D = Doc();
    // Editing works on exactly one selected element; otherwise nothing happens.
    if (!D || D->SelectedCount() != 1)
        return;
    TView* V = CurrentElement();
    const TRect Before = V->GetInvalidateRect();
    // Pictures get the picture editor and every other kind the text editor.
    const bool Changed = V->Kind == vkPicture ? EditPicture(D, V) : EditText(D, V);
    if (!Changed)
        return;
    SetModified();
    // The union covers an element that grew or shrank in the editor.
    Redraw(UnionOf(Before, V->GetInvalidateRect()));
    Designer->NotifyChange(true);
}

// Looks below the current element, in falling z-order, for the first element whose rectangle holds
// the last press point, edges included. It does not wrap around, so at the bottom element nothing
// changes.
void TPreview::SelectBeneath()
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P || D->SelectedCount() != 1)
        return;
    TView* Cur = CurrentElement();
    const int From = P->IndexOfView(Cur);
    for (int I = From - 1; I >= 0; --I) {
        TView* V = P->GetView(I);
        if (!PointInRectInclusive(V->GetDisplayRect(), PressPoint))
            continue;
        const TRect Old = Cur->GetInvalidateRect();
        DeselectAll();
        V->SetSelected(true);
        Redraw(Old);
        Redraw(V->GetInvalidateRect());
        Designer->NotifyChange(true);
        return;
    }
}

// Works on every selected element. Views are deleted from the end, so the indices still to be
// visited keep pointing at the same views.
void TPreview::DeleteSelected()
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P || D->SelectedCount() == 0)
        return;
    SetModified();
    const bool One = D->SelectedCount() == 1;
    // The rectangle is taken before the deletion, while the element still exists. With several
    // selected it stays empty, and Redraw then repaints everything.
    const TRect Area = One ? CurrentElement()->GetInvalidateRect() : TRect();
    for (int I = P->ViewCount() - 1; I >= 0; --I) {
        TView* V = P->GetView(I);
        if (!V->Selected)
            continue;
        if (V == DragCopy)
            DragCopy = nullptr;
        P->DeleteView(I);
    }
    DeselectAll();
    Redraw(Area);
    Designer->NotifyChange(true);
}

void TPreview::ObjUp()
{
    TPage* P = Page();
    if (!P || P->ViewCount() == 0)
        return;
    const int N = P->ViewCount();
    int I = 0;
    for (int Step = 0; Step < N; ++Step) {
        if (P->GetView(I)->Selected) {
            P->ExchangeViews(I, N - 1);
            SetModified();
        } else {
            ++I;
        }
        if (I >= N)
            break;
    }
    OrderBands();
    RedrawAll();
    Designer->NotifyChange(true);
}

// The mirror of ObjUp: selected views are swapped to index 0, walking down from the end, with the
// same N-round cap.
void TPreview::ObjDown()
{
    TPage* P = Page();
    if (!P || P->ViewCount() == 0)
        return;
    const int N = P->ViewCount();
    int I = N - 1;
    for (int Step = 0; Step < N; ++Step) {
        if (P->GetView(I)->Selected) {
            P->ExchangeViews(I, 0);
            SetModified();
        } else {
            --I;
        }
        if (I < 0)
            break;
    }
    OrderBands();
    RedrawAll();
    Designer->NotifyChange(true);
}

// Works only with no selection or one element selected. With none, Next picks the first element
// and otherwise the last. With one, the choice wraps around: index 0 and N=5 give 4 going back,
// and 4 gives 0 going forward.
void TPreview::SelectPrevNext(bool Next)
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P || P->ViewCount() == 0 || D->SelectedCount() > 1)
        return;
    const int N = P->ViewCount();
    int Index = Next ? 0 : N - 1;
    if (D->SelectedCount() == 1) {
        TView* Cur = CurrentElement();
        const int At = P->IndexOfView(Cur);
        Cur->SetSelected(false);
        // The old element is repainted without marks before any scrolling happens.
        Redraw(Cur->GetInvalidateRect());
        Index = Next ? (At + 1) % N : (At + N - 1) % N;
    }
    TView* V = P->GetView(Index);
    V->SetSelected(true);
    // Brought into view when it lies outside the visible area less 20
    // pixels each side.
    if (TScrollBox* Box = Designer->sb) {
        const int HX = Box->HorzScrollBar()->Position();
        const int VY = Box->VertScrollBar()->Position();
        const TRect Seen = Rect(HX + 20, VY + 20, HX + Box->ClientWidth() - 20,
                                VY + Box->ClientHeight() - 20);
        const TRect VR = V->GetDisplayRect();
        if (!Meets(VR, Seen)) {
            // Centres the element in the scroll box, with each position kept from going below 0.
            const int CX = (VR.Left + VR.Right) / 2;
            const int CY = (VR.Top + VR.Bottom) / 2;
            Box->HorzScrollBar()->SetPosition(std::max(0, CX - Box->ClientWidth() / 2));
            Box->VertScrollBar()->SetPosition(std::max(0, CY - Box->ClientHeight() / 2));
        }
    }
    Redraw(V->GetInvalidateRect());
    Designer->NotifyChange(true);
}

// ---- the element clipboard -------------------------------------------------------------------------------

void TPreview::CopySelection()
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P || D->SelectedCount() == 0)
        return;
    DesignClipboardData& Clip = DesignClipboard();
    // The clipboard's old contents are replaced. It owns the copies, which keep the page's
    // z-order.
    Clip.Views.clear();
    Clip.Document = D;
    // The source document and page are remembered, so that Paste can tell whether to offset.
    Clip.PageIndex = D->PageIndex();
    for (int I = 0; I < P->ViewCount(); ++I)
        if (P->GetView(I)->Selected)
            Clip.Views.emplace_back(TView::CreateCopy(P->GetView(I), D));
    Designer->NotifyChange(true);
}

void TPreview::CutSelection()
{
    TDocument* D = Doc();
    if (!Page() || D->SelectedCount() == 0)
        return;
    // The copy has to come first, because DeleteSelected removes the views it copies from.
    CopySelection();
    DeleteSelected();
    RedrawAll();
}

void TPreview::Paste()
{
    TDocument* D = Doc();
    TPage* P = Page();
    DesignClipboardData& Clip = DesignClipboard();
    if (!P)
        return;
    // A page holds one band per type, so a band whose type is already present is left out.
    const auto Skipped = [this](const TView& V) {
        return V.Kind == vkBandArea && PageHasBandType(V.BandTyp, nullptr);
    };
    // Nothing the page can take (bands of types it has): no change, and
    // the selection stays.
    if (std::all_of(Clip.Views.begin(), Clip.Views.end(),
                    [&](const auto& V) { return Skipped(*V); }))
        return;
    SetModified();
    DeselectAll();
    // The offset is 4 pixels only when pasting into the page the copy came from; elsewhere
    // elements keep their positions.
    const int Offset = Clip.Document == D && Clip.PageIndex == D->PageIndex() ? 4 : 0;
    for (const auto& Source : Clip.Views) {
        if (Skipped(*Source))
            continue;
        // The clipboard's own element moves, so that the next paste lands
        // a further step away.
        const Extended Shift = Offset * HundredthsMMPerPixel;
        // Bands span the page, so only their top moves.
        if (Source->Kind != vkBandArea)
            Source->SetLeftMM(Source->LeftMM() + Shift);
        Source->SetTopMM(Source->TopMM() + Shift);
        // The clipboard element is pointed at the target document before it is copied from, so the
        // copy belongs to D.
        Source->Document = D;
        TView* Copy = TView::CreateCopy(Source.get(), D);
        Copy->InvalidatePixelCache();
        // The pasted elements become the new selection, replacing the one cleared above.
        Copy->SetSelected(true);
        P->AddView(Copy);
    }
    OrderBands();
    RedrawAll();
    Designer->NotifyChange(true);
}

// Except lets a caller leave one band out of the check; with null every band counts.
bool TPreview::PageHasBandType(int Type, const TView* Except) const
{
    TPage* P = Page();
    if (!P)
        return false;
    for (int I = 0; I < P->ViewCount(); ++I) {
        const TView* V = P->GetView(I);
        if (V != Except && V->Kind == vkBandArea && V->BandTyp == Type)
            return true;
    }
    return false;
}

// Returns the lowest type from 0 to btOverlay not yet on the page, and btMasterData once all are
// taken.
int TPreview::FirstFreeBandType() const
{
    for (int T = 0; T <= btOverlay; ++T)
        if (!PageHasBandType(T, nullptr))
            return T;
    return btMasterData;
}

// ---- keyboard moves ---------------------------------------------------------------------------------------

void TPreview::NudgeSelection(int DX, int DY, bool Resize)
{
    // DX and DY are in pixels. A move shifts the element, and a resize moves only its right and
    // bottom edges.
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P || D->SelectedCount() == 0)
        return;
    const bool One = D->SelectedCount() == 1;
    TRect Area;
    for (int I = 0; I < P->ViewCount(); ++I) {
        TView* V = P->GetView(I);
        if (!V->Selected)
            continue;
        const TRect Before = V->GetInvalidateRect();
        TRect R = V->GetDisplayRect();
        if (Resize) {
            // A key shrinks an element down to one pixel, no further: past
            // it the element would turn inside out, and a click could no
            // longer find it (a drag of the mouse turns it back at the
            // release; a key has no release).
            R.Right = std::max(R.Right + DX, std::min(R.Right, R.Left + 1));
            R.Bottom = std::max(R.Bottom + DY, std::min(R.Bottom, R.Top + 1));
        } else {
            // Bands move only vertically.
            R = Rect(R.Left + (V->Kind == vkBandArea ? 0 : DX), R.Top + DY,
                     R.Right + (V->Kind == vkBandArea ? 0 : DX), R.Bottom + DY);
        }
        V->SetDisplayRect(R);
        // Overwritten for each element, so it is used only when one element is selected.
        Area = UnionOf(Before, V->GetInvalidateRect());
    }
    SetModified();
    if (One)
        Redraw(Rect(Area.Left - 10, Area.Top - 10, Area.Right + 10, Area.Bottom + 10));
    else
        RedrawAll();
    Designer->ShowElementInfo();
    Designer->NotifyChange(true);
}

// ---- mouse ---------------------------------------------------------------------------------------------

void TPreview::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TPanel::MouseDown(Button, Shift, X, Y);
    if (Button == mbRight) {
        // The pop-up menu works on the element under the pointer.
        if (Doc() && Doc()->SelectedCount() <= 1) {
            PressAt(mbLeft, Shift, X, Y);
            ReleaseAt(mbLeft, Shift, X, Y);
        }
        return;
    }
    if (Button == mbLeft)
        PressAt(Button, Shift, X, Y);
}

void TPreview::MouseMove(TShiftState Shift, int X, int Y)
{
    TPanel::MouseMove(Shift, X, Y);
    MoveTo(Shift, X, Y);
}

void TPreview::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TPanel::MouseUp(Button, Shift, X, Y);
    // A release with no press of its own, such as the one after a double click, does nothing.
    if (Button == mbLeft && Pressed)
        ReleaseAt(Button, Shift, X, Y);
}

void TPreview::DblClick()
{
    TPanel::DblClick();
    // Clearing Pressed stops the coming release from ending a drag. AfterDblClick makes the next
    // PressAt return without starting one.
    Pressed = false;
    EditCurrent();
    AfterDblClick = true;
}

void TPreview::PressAt(TMouseButton, TShiftState Shift, int X, int Y)
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P)
        return;
    // Focus goes to the scroll box on each press.
    if (Designer->sb && Designer->sb->CanFocus())
        Designer->sb->SetFocus();
    // Alt is taken either from the shift state or from the key state.
    NoSnap = Shift.Contains(ssAlt) || AltHeld();
    if (AfterDblClick) {
        AfterDblClick = false;
        return;
    }
    PressPoint = Point(X, Y);
    // Every drag is measured from its own press, a rubber band or a new
    // element's rectangle too (the status bar's distance).
    LastPoint = PressPoint;
    Pressed = true;
    Cancelled = false;
    Moved = false;
    RubberBand = false;
    Creating = false;
    DragMode = 0;
    DragRect = Rect(X, Y, X, Y);
    // Ctrl starts a rubber band; with Shift it adds to the selection, and without it the selection
    // is cleared first.
    if (Shift.Contains(ssCtrl)) {
        RubberBand = true;
        if (!Shift.Contains(ssShift)) {
            DeselectAll();
            RedrawAll();
        }
        return;
    }
    // The cross cursor means a creation tool, and the drag then draws the new element's rectangle.
    if (SurfaceCursor == crCross) {
        Creating = true;
        DeselectAll();
        RedrawAll();
        return;
    }
    if (SurfaceCursor == crArrow || SurfaceCursor == crDefault) {
        TView* Hit = nullptr;
        // Elements are hit-tested from the top of the z-order down, so the visible one wins.
        for (int I = P->ViewCount() - 1; I >= 0; --I) {
            if (P->GetView(I)->PointInView(X, Y)) {
                Hit = P->GetView(I);
                break;
            }
        }
        if (!Hit) {
            DeselectAll();
            RubberBand = true;
            RedrawAll();
            Designer->NotifyChange(false);
            return;
        }
        if (Shift.Contains(ssShift)) {
            Hit->SetSelected(true);
        } else if (!Hit->Selected) {
            const bool Many = D->SelectedCount() > 1;
            DeselectAll();
            Hit->SetSelected(true);
            (void)Many;
        }
        RedrawAll();
        Designer->NotifyChange(true);
    }
    // With a size cursor no hit test is made, and the press falls through to here. The starting
    // state is kept for Esc (OldBounds), for the final redraw (OldDrawRect) and for placing a Ctrl
    // copy (StartPos).
    TView* Cur = CurrentElement();
    if (Cur) {
        OldBounds = Cur->GetDisplayRect();
        OldDrawRect = Cur->GetInvalidateRect();
        StartPos = Point(Cur->GetLeft(), Cur->GetTop());
    }
    LastPoint = Point(X, Y);
}

TCursor TPreview::HandleCursorAt(int X, int Y, int Tolerance) const
{
    TView* Cur = CurrentElement();
    if (!Cur)
        return crArrow;
    const TRect R = Cur->GetDisplayRect();
    // The window around a handle is not symmetric: with Tolerance 2 and a corner at X=100, any X
    // from 98 to 103 hits.
    const auto Hit = [&](int PX, int PY) {
        return PX - Tolerance <= X && X <= PX + Tolerance + 1 && PY - Tolerance <= Y &&
               Y <= PY + Tolerance + 1;
    };
    const int MX = (R.Left + R.Right) / 2;
    const int MY = (R.Top + R.Bottom) / 2;
    if (Cur->Kind == vkBandArea) {
        // A band spans the page and is sized only at its top and bottom:
        // anywhere along those edges, corners included.
        const bool Across = R.Left - Tolerance <= X && X <= R.Right + Tolerance + 1;
        if (Across && (Hit(X, R.Top) || Hit(X, R.Bottom)))
            return crSizeNS;
        return crArrow;
    }
    // Corners are tested before edge midpoints, so on a small element where the two overlap, the
    // corner wins.
    if (Hit(R.Left, R.Top) || Hit(R.Right, R.Bottom))
        return crSizeNWSE;
    if (Hit(R.Right, R.Top) || Hit(R.Left, R.Bottom))
        return crSizeNESW;
    if (Hit(MX, R.Top) || Hit(MX, R.Bottom))
        return crSizeNS;
    if (Hit(R.Left, MY) || Hit(R.Right, MY))
        return crSizeWE;
    return crArrow;
}

TPoint TPreview::SnapPoint(TPoint P) const
{
    if (!Snapping())
        return P;
    const TDocument* D = Doc();
    const int G = D->DefDesigner->GridSize;
    // Both coordinates snap to grid lines through the page offset.
    return Point(SnapToGridLine(P.X, D->OffsetX, G), SnapToGridLine(P.Y, D->OffsetY, G));
}

TPoint TPreview::GridStep(int DX, int DY) const
{
    if (!Snapping())
        return Point(DX, DY);
    const int G = Doc()->DefDesigner->GridSize;
    // Less than a step on both axes moves nothing. Otherwise each axis is cut toward zero to whole
    // steps: with G 8, (19,-5) gives (16,0) and (5,9) gives (0,8).
    if (std::abs(DX) < G && std::abs(DY) < G)
        return Point(0, 0);
    return Point(DX - DX % G, DY - DY % G);
}

void TPreview::MoveTo(TShiftState Shift, int X, int Y)
{
    TDocument* D = Doc();
    if (!Page())
        return;
    // Any motion while the button is down counts as a drag.
    Moved = Pressed;
    NoSnap = Shift.Contains(ssAlt) || AltHeld();
    // The rulers get the pointer relative to the page offset.
    if (Designer->HorzRule)
        Designer->HorzRule->SetPointer(X - D->OffsetX);
    if (Designer->VertRule)
        Designer->VertRule->SetPointer(Y - D->OffsetY);
    const TPoint P = SnapPoint(Point(X, Y));
    if (!Pressed) {
        Designer->ShowPointer(X, Y);
        TCursor C = SelectTool ? crArrow : crCross;
        if (SelectTool && D->SelectedCount() == 1)
            C = HandleCursorAt(X, Y, 2);
        SetSurfaceCursor(C);
        return;
    }
    Designer->ShowDragDistance(P.X - LastPoint.X, P.Y - LastPoint.Y);
    if (Cancelled)
        return;
    if (RubberBand || Creating) {
        DragMode = dgRect;
        // Built from the raw pointer; a new element is snapped only in CreateElement.
        DragRect = Rect(PressPoint.X, PressPoint.Y, X, Y);
        ShowDragRect(DragRect);
        return;
    }
    if (!SelectTool || D->SelectedCount() == 0)
        return;
    // crDrag is the cursor during a Ctrl copy drag, and it keeps moving the selection.
    if (SurfaceCursor == crArrow || SurfaceCursor == crDefault || SurfaceCursor == crDrag) {
        DragMode = dgMove;
        // The distance is the pointer's own: snapping then moves by whole
        // grid steps only, so a drag shorter than a step moves nothing.
        const TPoint Step = GridStep(X - LastPoint.X, Y - LastPoint.Y);
        if (Step.X == 0 && Step.Y == 0)
            return;
        MoveSelection(Step.X, Step.Y);
        // LastPoint advances by the step only, so the remainder carries over. With G 8, a motion
        // of 5 moves nothing, and a further 5 moves 8 with 2 kept.
        LastPoint = Point(LastPoint.X + Step.X, LastPoint.Y + Step.Y);
        Designer->ShowElementInfo();
        return;
    }
    // Any other cursor is a size cursor, and it resizes only a single selected element.
    if (D->SelectedCount() == 1) {
        DragMode = dgResize;
        ResizeCurrent(Point(X, Y));
        Designer->ShowElementInfo();
    }
}

void TPreview::MoveSelection(int DX, int DY)
{
    TDocument* D = Doc();
    TPage* P = Page();
    TRect Area;
    bool Any = false;
    for (int I = 0; I < P->ViewCount(); ++I) {
        TView* V = P->GetView(I);
        if (!V->Selected)
            continue;
        const TRect Before = V->GetInvalidateRect();
        // Bands move only vertically.
        const int EX = V->Kind == vkBandArea ? 0 : DX;
        const TRect R = V->GetDisplayRect();
        V->SetDisplayRect(Rect(R.Left + EX, R.Top + DY, R.Right + EX, R.Bottom + DY));
        const TRect Both = UnionOf(Before, V->GetInvalidateRect());
        // The Any flag keeps the empty starting rectangle out of the union.
        Area = Any ? UnionOf(Area, Both) : Both;
        Any = true;
    }
    SetModified();
    // Up to 50 elements get one combined redraw; more repaint the whole surface.
    if (D->SelectedCount() == 1 || D->SelectedCount() <= 50)
        Redraw(Area);
    else
        RedrawAll();
}

void TPreview::ResizeCurrent(TPoint P)
{
    TView* Cur = CurrentElement();
    if (!Cur)
        return;
    const TPoint Step = GridStep(P.X - LastPoint.X, P.Y - LastPoint.Y);
    if (Step.X == 0 && Step.Y == 0)
        return;
    const TRect Before = Cur->GetInvalidateRect();
    TRect R = Cur->GetDisplayRect();
    // Tests whether LastPoint lies within -3..+4 pixels of a handle; on the first step LastPoint
    // is still the press point.
    const auto On = [this](int X, int Y) {
        return X - 3 <= LastPoint.X && LastPoint.X <= X + 4 && Y - 3 <= LastPoint.Y &&
               LastPoint.Y <= Y + 4;
    };
    const int MX = (R.Left + R.Right) / 2;
    const int MY = (R.Top + R.Bottom) / 2;
    switch (SurfaceCursor) {
    case crSizeWE:
        // ResizeSide records the side in use: 1 for top-left, 2 for top-right, 3 for left, 4 for
        // top, 5 for the right or bottom sides, and 0 while it is still undecided.
        if (ResizeSide == 3 || (ResizeSide == 0 && On(R.Left, MY))) {
            ResizeSide = 3;
            R.Left += Step.X;
        } else {
            R.Right += Step.X;
        }
        break;
    case crSizeNWSE:
        if (ResizeSide == 1 || (ResizeSide == 0 && On(R.Left, R.Top))) {
            ResizeSide = 1;
            R.Left += Step.X;
            R.Top += Step.Y;
        } else {
            R.Right += Step.X;
            R.Bottom += Step.Y;
        }
        break;
    case crSizeNS:
        // A band is taken anywhere along its top edge.
        if (ResizeSide == 4 ||
            (ResizeSide == 0 && On(Cur->Kind == vkBandArea ? LastPoint.X : MX, R.Top))) {
            ResizeSide = 4;
            R.Top += Step.Y;
        } else {
            R.Bottom += Step.Y;
        }
        break;
    case crSizeNESW:
        if (ResizeSide == 2 || (ResizeSide == 0 && On(R.Right, R.Top))) {
            ResizeSide = 2;
            R.Right += Step.X;
            R.Top += Step.Y;
        } else {
            R.Left += Step.X;
            R.Bottom += Step.Y;
        }
        break;
    // A cursor that is not a size cursor changes nothing.
    default:
        return;
    }
    // The side decided first keeps being the one moved: a corner dragged
    // past the opposite one gives a negative size, made good at the release.
    if (ResizeSide == 0)
        ResizeSide = 5;
    Cur->SetDisplayRect(R);
    SetModified();
    Redraw(UnionOf(Before, Cur->GetInvalidateRect()));
    LastPoint = Point(LastPoint.X + Step.X, LastPoint.Y + Step.Y);
}

void TPreview::ReleaseAt(TMouseButton, TShiftState Shift, int X, int Y)
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P)
        return;
    NoSnap = Shift.Contains(ssAlt) || AltHeld();
    // Pressed is cleared first, so MoveTo stops dragging even if something below returns early.
    Pressed = false;
    // A cancelled drag leaves no copy behind, as if Ctrl went up first;
    // otherwise the copy of a Ctrl drag stays as an ordinary element, and
    // a later Ctrl release must not take it for the copy of another drag.
    if (Cancelled)
        DropDragCopy();
    DragCopy = nullptr;
    if (Creating) {
        HideDragRect();
        Creating = false;
        if (!Cancelled) {
            // Rebuilt from the release point and left unsnapped; CreateElement does the snapping.
            DragRect = Rect(PressPoint.X, PressPoint.Y, X, Y);
            CreateElement();
        }
        DragMode = 0;
        return;
    }
    if (RubberBand) {
        HideDragRect();
        RubberBand = false;
        if (!Cancelled) {
            const TRect S = Normalized(Rect(PressPoint.X, PressPoint.Y, X, Y));
            for (int I = 0; I < P->ViewCount(); ++I) {
                TView* V = P->GetView(I);
                const TRect VR = V->GetDisplayRect();
                // Only elements wholly inside the band are selected. They are added, since the
                // press already cleared the selection when Shift was not held.
                if (VR.Left >= S.Left && VR.Right <= S.Right && VR.Top >= S.Top &&
                    VR.Bottom <= S.Bottom)
                    V->SetSelected(true);
            }
            RedrawAll();
            Designer->NotifyChange(true);
        }
        DragMode = 0;
        return;
    }
    EndMoveOrResize();
    (void)D;
}

void TPreview::EndMoveOrResize()
{
    TDocument* D = Doc();
    // With no motion, or nothing selected, there is only a redraw and a reset.
    if (!Moved || D->SelectedCount() == 0) {
        RedrawAll();
        Moved = false;
        ResizeSide = 0;
        DragMode = 0;
        return;
    }
    TView* Cur = CurrentElement();
    if (Cancelled) {
        // A cancelled resize gets its old rectangle back. A cancelled move shifts every selected
        // element back by the current element's offset, since they all moved together: a left edge
        // gone from 100 to 140 moves by -40.
        if (DragMode == dgResize) {
            Cur->SetDisplayRect(OldBounds);
        } else {
            const TRect Now = Cur->GetDisplayRect();
            const int DX = OldBounds.Left - Now.Left;
            const int DY = OldBounds.Top - Now.Top;
            MoveSelection(DX, DY);
        }
        RedrawAll();
        Designer->NotifyChange(true);
    } else {
        // A resize dragged past the opposite edge leaves a negative size, which is turned right
        // way round here.
        if (D->SelectedCount() == 1) {
            TRect R = Cur->GetDisplayRect();
            if (R.Right < R.Left)
                std::swap(R.Left, R.Right);
            if (R.Bottom < R.Top)
                std::swap(R.Top, R.Bottom);
            Cur->SetDisplayRect(R);
            Redraw(UnionOf(OldDrawRect, Cur->GetInvalidateRect()));
        }
        RedrawAll();
        Designer->NotifyChange(true);
    }
    Moved = false;
    ResizeSide = 0;
    DragMode = 0;
}

void TPreview::CreateElement()
{
    TDocument* D = Doc();
    TPage* P = Page();
    TToolButton* Tool = Designer->DownTool();
    if (!Tool)
        return;
    const T_RPDefDesigner& S = *D->DefDesigner;
    Byte Kind = vkText;
    // The pressed tool button sets the kind. The rectangle tool makes a text element with no text,
    // no fill and FrameTyp 15.
    if (Tool == Designer->btNewBitmap)
        Kind = vkPicture;
    else if (Tool == Designer->btNewOwnerDraw)
        Kind = vkOwnerDraw;
    else if (Tool == Designer->btNewBand)
        Kind = vkBandArea;
    auto* V = new TView(Kind, D);
    int DefW = 80;
    // Default sizes are 80 x 24 for text and 80 x 80 for pictures, owner-draw elements and bands.
    int DefH = Kind == vkText || Kind == vkBandArea ? 24 : 80;
    if (Kind == vkBandArea)
        DefH = 80;
    if (Kind == vkText) {
        V->FontName = S.FontName;
        V->FontSize = S.FontSize;
        V->FontStyle = S.FontStyle;
        V->SetHorzAlign(S.LabelAlignment);
        V->SetVertAlign(S.LabelVertCenter ? 0x08 : 0);
        V->SetWordWrap(S.LabelWordWrap);
        V->SetVertical(S.LabelVertical);
        V->FontColor = Designer->CurrentFontColor;
        V->FillColor = Designer->CurrentFillColor;
        V->FrameTyp = S.FrameTyp;
        V->Lines->SetText(S.LabelText);
        if (Tool == Designer->btNewRect) {
            V->FontColor = clBlack;
            V->FillColor = RP_NoColor;
            V->FrameTyp = 15;
            V->Lines->Clear();
        }
    } else if (Kind == vkBandArea) {
        // A new band takes the lowest band type the page lacks.
        V->BandTyp = static_cast<Byte>(FirstFreeBandType());
        V->FrameTyp = 15;
        V->Lines->SetText(" ");
    } else {
        V->FrameTyp = 15;
        V->FontColor = Designer->CurrentFontColor;
        V->FillColor = Designer->CurrentFillColor;
    }
    TRect R = Normalized(DragRect);
    if (Snapping()) {
        R.Left = SnapToGridLine(R.Left, D->OffsetX, S.GridSize);
        R.Right = SnapToGridLine(R.Right, D->OffsetX, S.GridSize);
        R.Top = SnapToGridLine(R.Top, D->OffsetY, S.GridSize);
        R.Bottom = SnapToGridLine(R.Bottom, D->OffsetY, S.GridSize);
    }
    P->AddView(V);
    // Snapping comes before this test. A drag under 9 pixels both ways counts as a click and gets
    // the default size at its corner; otherwise each side is at least 4 pixels, so a 3 x 30 drag
    // becomes 4 x 30.
    if (R.Width() < 9 && R.Height() < 9) {
        R = Rect(R.Left, R.Top, R.Left + DefW, R.Top + DefH);
    } else {
        if (R.Width() < 4)
            R.Right = R.Left + 4;
        if (R.Height() < 4)
            R.Bottom = R.Top + 4;
    }
    V->SetDisplayRect(R);
    V->FrameWidth = S.FrameWidth;
    V->SetSelected(true);
    if (Kind == vkBandArea)
        OrderBands();
    SetModified();
    RedrawAll();
    // Without RepeatTool the select tool comes back after each element.
    if (!RepeatTool)
        Designer->ChooseTool(Designer->btSelect, false);
    Designer->NotifyChange(true);
}

void TPreview::CtrlChanged(bool Down)
{
    TDocument* D = Doc();
    TPage* P = Page();
    if (!P)
        return;
    if (Down) {
        // The copy is made only during a press with exactly one element selected, once per drag,
        // and never while drawing a rubber band or a new element.
        if (!Pressed || D->SelectedCount() != 1 || DragCopy || RubberBand || Creating)
            return;
        TView* Cur = CurrentElement();
        TView* Copy = TView::CreateCopy(Cur, D);
        const int At = P->IndexOfView(Cur);
        P->AddView(Copy);
        // The copy is placed at the dragged element's index, just below it in z-order, and at
        // StartPos, where the drag began. It stays unselected, so the drag keeps moving the
        // original.
        P->MoveView(P->ViewCount() - 1, At);
        Copy->SetLeft(StartPos.X);
        Copy->SetTop(StartPos.Y);
        Copy->SetSelected(false);
        DragCopy = Copy;
        // Outside the three data band types, the dragged band takes a free type and the copy keeps
        // the old one, so no type appears twice on the page.
        if (Cur->Kind == vkBandArea && Cur->BandTyp != btMasterData &&
            Cur->BandTyp != btDetailData && Cur->BandTyp != btSubDetailData)
            Cur->BandTyp = static_cast<Byte>(FirstFreeBandType());
        // crDrag keeps MoveTo in move mode.
        SetSurfaceCursor(crDrag);
        SetModified();
        Redraw(Copy->GetInvalidateRect());
        return;
    }
    DropDragCopy();
}

void TPreview::DropDragCopy()
{
    TPage* P = Page();
    if (!DragCopy || !P)
        return;
    // The dragged band takes back the type it gave the copy.
    TView* Cur = CurrentElement();
    if (Cur && Cur->Kind == vkBandArea)
        Cur->BandTyp = DragCopy->BandTyp;
    const TRect Area = DragCopy->GetInvalidateRect();
    P->DeleteView(P->IndexOfView(DragCopy));
    DragCopy = nullptr;
    SetSurfaceCursor(crArrow);
    Redraw(Area);
}

void TPreview::EscapePressed()
{
    // Esc during a drag ends it as a cancelled release at the press point; at any other time it
    // selects the element below.
    if (Pressed && Moved) {
        Cancelled = true;
        ReleaseAt(mbLeft, {}, PressPoint.X, PressPoint.Y);
        return;
    }
    SelectBeneath();
}
