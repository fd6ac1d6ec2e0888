#pragma once

// The scroll bars a grid draws at the right and bottom edges of its window,
// found in what the grid paints, and the mouse on them as the window system
// delivers it. Points are client pixels of the grid's window (its
// ClientRect and the bars together), as the input simulation takes them.

#include "platform/forms/Graphics.h"
#include "platform/forms/Grids.h"
#include "platform/forms/InputSimulation.h"

#include <algorithm>

struct GridBarProbe {
    bool Horizontal = false;
    /// The whole bar, arrows included.
    TRect Bar;
    /// Length of each arrow button (the bar's thickness).
    int Arrow = 0;
    /// First and last pixel along the bar that the thumb's edges paint
    /// (client pixels on the bar's axis); -1 when no thumb shows.
    int ThumbFirst = -1;
    int ThumbLast = -1;

    /// The point at Along (pixels on the bar's axis) on the bar's middle line.
    [[nodiscard]] TPoint At(int Along) const
    {
        return Horizontal ? Point(Along, (Bar.Top + Bar.Bottom) / 2)
                          : Point((Bar.Left + Bar.Right) / 2, Along);
    }
    [[nodiscard]] int Start() const { return Horizontal ? Bar.Left : Bar.Top; }
    [[nodiscard]] int End() const { return Horizontal ? Bar.Right : Bar.Bottom; }
    [[nodiscard]] TPoint LessArrow() const { return At(Start() + Arrow / 2); }
    [[nodiscard]] TPoint MoreArrow() const { return At(End() - Arrow / 2 - 1); }
    [[nodiscard]] TPoint Thumb() const { return At((ThumbFirst + ThumbLast) / 2); }
    /// The middle of the trough between the thumb and an arrow.
    [[nodiscard]] TPoint TroughBefore() const { return At((Start() + Arrow + ThumbFirst) / 2); }
    [[nodiscard]] TPoint TroughAfter() const { return At((ThumbLast + End() - Arrow) / 2); }
};

/// The grid's bar of an axis as the grid paints it now; Bar is empty when
/// the grid shows no such bar.
inline GridBarProbe ProbeGridBar(TCustomGrid* Grid, bool Horizontal)
{
    GridBarProbe P;
    P.Horizontal = Horizontal;
    const TRect Frame = Grid->WindowClientRect();
    const TRect Window = Rect(0, 0, Frame.Width(), Frame.Height());
    const TRect Cells = Grid->ClientRect();
    P.Bar = Horizontal ? Rect(0, Cells.Bottom, Cells.Right, Window.Bottom)
                       : Rect(Cells.Right, 0, Window.Right, Cells.Bottom);
    if (IsRectEmpty(P.Bar))
        return P;
    P.Arrow = Horizontal ? P.Bar.Height() : P.Bar.Width();
    TBitmap Bmp;
    Bmp.SetSize(Grid->Width(), Grid->Height());
    Grid->PaintTo(Bmp.Canvas()->Handle(), 0, 0);
    // The track is one colour; the thumb's raised edges are not.
    const TPoint Origin = Frame.TopLeft();
    const auto Track = ColorToRGB(clScrollBar);
    for (int A = P.Start() + P.Arrow; A < P.End() - P.Arrow; ++A) {
        const TPoint Pt = P.At(A);
        if (ColorToRGB(Bmp.Canvas()->Pixels(Origin.X + Pt.X, Origin.Y + Pt.Y)) == Track)
            continue;
        if (P.ThumbFirst < 0)
            P.ThumbFirst = A;
        P.ThumbLast = A;
    }
    return P;
}

/// Presses the left button on the thumb, moves the mouse by Offset pixels
/// along the bar in a few steps and lets go.
inline void DragGridThumb(TCustomGrid* Grid, const GridBarProbe& Probe, int Offset)
{
    const TPoint From = Probe.Thumb();
    SimulateMouseDown(Grid, mbLeft, From.X, From.Y);
    TPoint To = From;
    for (int Step = 1; Step <= 4; ++Step) {
        const int Along = Offset * Step / 4;
        To = Probe.Horizontal ? Point(From.X + Along, From.Y) : Point(From.X, From.Y + Along);
        SimulateMouseMove(Grid, To.X, To.Y, {ssLeft});
    }
    SimulateMouseUp(Grid, mbLeft, To.X, To.Y);
}
