// Painting the print view: pages straight into the paint box's window,
// and scrolling by shifting what is drawn there.

#include "common/reports/RP_PreviewForm.h"

#include "common/reports/RP_Document.h"

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Metafiles.h"
#include "platform/forms/StdCtrls.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Numbers.h"

#include <algorithm>

namespace {

constexpr TColor BackColor = 0x808080;
constexpr TColor PageColor = 0xFFFFFF;
constexpr TColor PrintAreaColor = 0xC0C0C0;
constexpr TColor ShadowColor = 0x404040;
constexpr int ShadowDepth = 4;

int RoundInt(Extended Value)
{
    return static_cast<int>(Round(Value));
}

/// A template margin (0.01 mm) in pixels at zoom K.
int MarginPx(Integer Margin, Extended K)
{
    return RoundInt(Margin * K * 96 / 2540);
}

}  // namespace

void TPreviewForm::PBoxScrPaint(TObject*)
{
    // The pages are drawn straight into the window, where the paint asks:
    // the window keeps its pixels between paints, so no picture of the
    // pages is kept beside them. The box covers all of itself (the panel
    // beneath is not painted under it).
    TCanvas& C = *PBoxScr->Canvas();
    const TRect Box = Rect(0, 0, PBoxScr->Width(), PBoxScr->Height());
    if (!FPainting || FClosing) {
        C.Brush()->SetStyle(bsSolid);
        C.Brush()->SetColor(BackColor);
        C.FillRect(Box);
        return;
    }
    TRect Asked;
    if (GetClipBox(C.Handle(), Asked) == NULLREGION || !IntersectRect(Asked, Asked, Box))
        return;
    if (!FDrawnValid) {
        // A full paint, at the scroll bars' places: a paint of part of the
        // box has the rest painted after it.
        FDrawnX = HScrollBar->Position();
        FDrawnY = VScrollBar->Position();
        FDrawnValid = true;
        FStripPaints = 0;
        if (Asked != Box)
            PBoxScr->Invalidate();
    }
    DrawPages(C, Asked);
}

void TPreviewForm::PaintPages()
{
    if (!FPainting || FClosing)
        return;
    FDrawnValid = false;
    PBoxScr->Invalidate();
    PBoxScr->Update();
}

void TPreviewForm::RenderTo(TBitmap& Into)
{
    if (FDrawnValid)
        PBoxScr->Update();
    else
        PaintPages();
    const int W = std::max(PBoxScr->Width(), 1);
    const int H = std::max(PBoxScr->Height(), 1);
    Into.SetSize(W, H);
    HWND Wnd = pnPBox->Handle();
    HDC From = GetDC(Wnd);
    BitBlt(Into.Canvas()->Handle(), 0, 0, W, H, From, PBoxScr->Left(), PBoxScr->Top(), SRCCOPY);
    ReleaseDC(Wnd, From);
}

void TPreviewForm::ShiftView(int Dx, int Dy)
{
    if (Dx == 0 && Dy == 0)
        return;
    const int W = PBoxScr->Width();
    const int H = PBoxScr->Height();
    if (!FPainting || !FDrawnValid || std::abs(Dx) >= W || std::abs(Dy) >= H) {
        PaintPages();
        return;
    }
    // What stays visible moves in the window; only the strip it leaves is
    // painted anew.
    const TRect Box = PBoxScr->BoundsRect();
    ScrollWindow(pnPBox->Handle(), Dx, Dy, &Box, &Box);
    FDrawnX -= Dx;
    FDrawnY -= Dy;
    ++FStripPaints;
}

void TPreviewForm::DrawPages(TCanvas& C, const TRect& Clip)
{
    HDC DC = C.Handle();
    const int Saved = SaveDC(DC);
    IntersectClipRect(DC, Clip.Left, Clip.Top, Clip.Right, Clip.Bottom);
    C.Brush()->SetStyle(bsSolid);
    C.Brush()->SetColor(BackColor);
    C.FillRect(Clip);
    try {
        const int Count = std::min(ShownPages(), static_cast<int>(FViewRects.size()));
        for (int I = 0; I < Count; ++I) {
            TRect R = FViewRects[static_cast<size_t>(I)];
            OffsetRect(R, -FDrawnX, -FDrawnY);
            const TRect WithShadow = Rect(R.Left, R.Top, R.Right + ShadowDepth,
                                          R.Bottom + ShadowDepth);
            TRect Meets;
            if (!IntersectRect(Meets, WithShadow, Clip))
                continue;
            DrawPage(C, I, R);
        }
    } catch (const Exception&) {
        C.Brush()->SetColor(BackColor);
        C.FillRect(Clip);
        C.Font()->SetColor(clWhite);
        C.Brush()->SetStyle(bsClear);
        C.TextOut(10, 10, "Ошибка при прорисовке"_a);
    }
    RestoreDC(DC, Saved);
}

void TPreviewForm::DrawPage(TCanvas& C, int Index, const TRect& R)
{
    const TPageInfo& Page = *FDocument->GetPageInfo(Index);
    C.Brush()->SetStyle(bsSolid);
    C.Brush()->SetColor(ShadowColor);
    C.FillRect(Rect(R.Left + ShadowDepth, R.Bottom, R.Right + ShadowDepth, R.Bottom + ShadowDepth));
    C.FillRect(Rect(R.Right, R.Top + ShadowDepth, R.Right + ShadowDepth, R.Bottom));
    C.Brush()->SetColor(PageColor);
    C.FillRect(R);
    C.Brush()->SetColor(clBlack);
    C.FrameRect(R);

    // Each margin at least the unprintable border of its side.
    int PageW = 0, OffY = 0, OffX = 0, PageH = 0;
    PageExtentOf(Page, PageW, OffY, OffX, PageH);
    const int OX = RoundInt(OffX * FZoom);
    const int OY = RoundInt(OffY * FZoom);
    const int ML = std::max(MarginPx(FDocument->MarginLeft, FZoom), OX);
    const int MT = std::max(MarginPx(FDocument->MarginTop, FZoom), OY);
    const int MR = std::max(MarginPx(FDocument->PrintedMarginRight(), FZoom), OX);
    const int MB = std::max(MarginPx(FDocument->PrintedMarginBottom(), FZoom), OY);
    const TRect Printable = Rect(R.Left + OX, R.Top + OY, R.Right - OX, R.Bottom - OY);
    // The mark goes round the printable area, so the drawing never hides it.
    C.Brush()->SetColor(PrintAreaColor);
    C.FrameRect(Rect(Printable.Left - 1, Printable.Top - 1, Printable.Right + 1,
                     Printable.Bottom + 1));
    TRect Area = Rect(R.Left + ML, R.Top + MT, R.Right - MR, R.Bottom - MB);
    if (Area.Right <= Area.Left || Area.Bottom <= Area.Top || !Page.Metafile())
        return;
    if (Area != Printable) {
        // The template's margins inside the printable area.
        C.Pen()->SetColor(PrintAreaColor);
        C.Pen()->SetStyle(psDot);
        C.Brush()->SetStyle(bsClear);
        C.Rectangle(Area);
        C.Pen()->SetStyle(psSolid);
        C.Brush()->SetStyle(bsSolid);
    }
    if (!FDocument->PrintStretchDraw) {
        // Without fitting the printer puts the page at its own size from the
        // left and top margins, and what passes the printable area is not
        // printed; squeezed between the margins here, it was shown smaller
        // than it comes out.
        const TRect Own = Rect(Area.Left, Area.Top,
                               Area.Left + RoundInt(Page.DrawingWidth() * FZoom),
                               Area.Top + RoundInt(Page.DrawingHeight() * FZoom));
        HDC DC = C.Handle();
        const int Saved = SaveDC(DC);
        IntersectClipRect(DC, Printable.Left, Printable.Top, Printable.Right, Printable.Bottom);
        C.StretchDraw(Own, Page.Metafile());
        RestoreDC(DC, Saved);
        return;
    }
    // Fitted, the page goes into the area between the margins keeping its
    // shape, as the printer puts it: stretched to the area's shape it was
    // shown wider or taller than it prints.
    if (Page.DrawingWidth() > 0 && Page.DrawingHeight() > 0) {
        const Extended K = std::min(static_cast<Extended>(Area.Width()) / Page.DrawingWidth(),
                                    static_cast<Extended>(Area.Height()) / Page.DrawingHeight());
        Area.Right = Area.Left + RoundInt(Page.DrawingWidth() * K);
        Area.Bottom = Area.Top + RoundInt(Page.DrawingHeight() * K);
    }
    if (Page.OutsidePrint) {
        TRect Fit = Rect(0, 0, Area.Width(), Area.Height());
        Page.ScaleRect(Fit);
        OffsetRect(Fit, Area.Left, Area.Top);
        Area = Fit;
    }
    C.StretchDraw(Area, Page.Metafile());
}
