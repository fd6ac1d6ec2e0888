// The drawing calls: fills, pixels, lines, shapes, paths and blits. Each
// resolves the DC's state once and hands the call to the DC's backend; the
// helpers the backends share are at the end.

#include "platform/winapi/DcBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Returns the selected pen, or the stock black pen when the DC's pen handle is not a pen object,
// so callers always get a usable reference.
GdiObject& PenOf(HDC DC)
{
    GdiObject* P = AsKind(DC->S.Pen, GdiKind::Pen);
    return P ? *P : *AsKind(GetStockObject(BLACK_PEN), GdiKind::Pen);
}

// Same fallback as PenOf, with the stock white brush when the selected handle is not a brush.
GdiObject& BrushOf(HDC DC)
{
    GdiObject* B = AsKind(DC->S.Brush, GdiKind::Brush);
    return B ? *B : *AsKind(GetStockObject(WHITE_BRUSH), GdiKind::Brush);
}

// Same fallback again, with the stock system font.
GdiObject& FontOf(HDC DC)
{
    GdiObject* F = AsKind(DC->S.Font, GdiKind::Font);
    return F ? *F : *AsKind(GetStockObject(SYSTEM_FONT), GdiKind::Font);
}

// Runs Draw(backend, context) and reports the device area it changed; the
// context is Kept when the caller holds it (see ExtTextOutCall).
template <class Fn>
void Draw(HDC DC, Fn&& F, const DrawContext* Kept = nullptr)
{
    // A null DC or a measure-only DC has no target, so nothing is drawn and nothing is reported as
    // changed.
    DcBackend* B = TargetOf(DC);
    if (!B)
        return;
    // A kept context reuses the transform and clip the caller already resolved; otherwise the DC's
    // current state is resolved here, once per call.
    const QRect Changed = Kept ? F(*B, *Kept) : F(*B, ContextOf(DC));
    // Only a non-empty device rectangle is passed to Touch, so calls that draw nothing record no
    // change.
    if (!Changed.isEmpty())
        DC->Touch(Changed);
}

// A logical rectangle from two corners in any order.
QRect Normalised(int L, int T, int R, int B)
{
    // Example: corners (10,20) and (4,5) give left 4, top 5, width 6, height 15. Equal corners
    // give an empty rectangle, which PatBltRect then skips.
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    return QRect(L, T, R - L, B - T);
}

QPolygon ToPolygon(const TPoint* Points, int Count)
{
    QPolygon Poly;
    Poly.reserve(Count);
    for (int I = 0; I < Count; ++I)
        Poly << QPoint(Points[I].X, Points[I].Y);
    return Poly;
}

// Empty rectangles are dropped before the backend is reached. Rop3 is the ternary raster-op index,
// not the full 32-bit ROP code.
void PatBltRect(HDC DC, const QRect& R, GdiObject& Brush, unsigned Rop3)
{
    if (R.isEmpty())
        return;
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.PatBlt(C, R, Brush, Rop3); });
}

// The 2 x 2 checker of the focus rectangle: white pixels invert the target
// under PATINVERT, black ones keep it.
GdiObject& FocusBrush()
{
    // Built once on first use and never freed; Stock is set on it.
    static GdiObject* Brush = [] {
        GdiObject* O = new GdiObject(GdiKind::Brush);
        O->Stock = true;
        O->BrushStyle = BS_PATTERN;
        // An 8 x 8 tile in which a pixel is white when X + Y is even, so neighbouring pixels
        // alternate in both directions.
        O->Pattern = QImage(8, 8, QImage::Format_RGB32);
        for (int Y = 0; Y < 8; ++Y)
            for (int X = 0; X < 8; ++X)
                O->Pattern.setPixel(X, Y, ((X + Y) & 1) == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        return O;
    }();
    return *Brush;
}

}  // namespace

DcBackend* TargetOf(HDC DC)
{
    // Returns the backend only for a live DC that really draws; a measure-only DC counts as having
    // no target.
    return DC && !DC->MeasureOnly ? DC->Backend.get() : nullptr;
}

DrawContext ContextOf(HDC DC)
{
    // Resolves the state once: pen, brush and font with their stock fallbacks, the
    // logical-to-device transform and the effective clip. Watched is set only when the DC has a
    // Changed observer.
    DrawContext C {DC->S, FontOf(DC), PenOf(DC), BrushOf(DC), DC->S.ToDevice(), DC->EffectiveClip()};
    C.Watched = DC->Changed != nullptr;
    return C;
}

// Takes the transform and clip from an earlier context but the objects from the DC now, for a
// caller that has already fixed placement while the selected objects may differ.
DrawContext ContextOf(HDC DC, const DrawContext& Placed)
{
    DrawContext C {DC->S, FontOf(DC), PenOf(DC), BrushOf(DC), Placed.ToDevice, Placed.Clip};
    C.Watched = DC->Changed != nullptr;
    return C;
}

// ---- fills and pixels ---------------------------------------------------------------

int FillRect(HDC DC, const TRect& Rect, HBRUSH Brush)
{
    // Both a null DC and a handle that is not a brush fail with 0 before anything is drawn.
    GdiObject* B = AsKind(Brush, GdiKind::Brush);
    if (!DC || !B)
        return 0;
    // 0xF0 is the ternary index that copies the pattern, so the rectangle is filled with the given
    // brush, not the DC's selected one.
    PatBltRect(DC, Normalised(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom), *B, 0xF0);
    return 1;
}

int FrameRect(HDC DC, const TRect& Rect, HBRUSH Brush)
{
    GdiObject* B = AsKind(Brush, GdiKind::Brush);
    // A rectangle with zero or negative width or height is rejected rather than normalised, unlike
    // FillRect.
    if (!DC || !B || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top)
        return 0;
    const QRect R = ToQRect(Rect);
    // Each edge is a one-pixel strip; Qt's right() and bottom() name the last pixel inside the
    // rectangle, so the frame stays inside it.
    PatBltRect(DC, QRect(R.left(), R.top(), R.width(), 1), *B, 0xF0);
    PatBltRect(DC, QRect(R.left(), R.bottom(), R.width(), 1), *B, 0xF0);
    PatBltRect(DC, QRect(R.left(), R.top(), 1, R.height()), *B, 0xF0);
    PatBltRect(DC, QRect(R.right(), R.top(), 1, R.height()), *B, 0xF0);
    return 1;
}

BOOL InvertRect(HDC DC, const TRect& Rect)
{
    if (!DC)
        return false;
    // 0x55 inverts the destination without regard to the pattern, so the selected brush is passed
    // only to satisfy the signature.
    PatBltRect(DC, Normalised(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom), BrushOf(DC), 0x55);
    return true;
}

BOOL DrawFocusRect(HDC DC, const TRect& Rect)
{
    if (!DC || Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top)
        return false;
    // The checker is anchored at the device origin whatever the brush origin.
    const TPoint Org = std::exchange(DC->S.BrushOrg, TPoint {});
    const QRect R = ToQRect(Rect);
    GdiObject& B = FocusBrush();
    // 0x5A XORs the pattern into the destination, so drawing any pixel twice would undo it; the
    // edges below are arranged so that none overlap.
    PatBltRect(DC, QRect(R.left(), R.top(), R.width(), 1), B, 0x5A);
    // With a height of 1 the bottom edge is the top edge, so it is skipped to avoid inverting the
    // row back.
    if (R.height() > 1)
        PatBltRect(DC, QRect(R.left(), R.bottom(), R.width(), 1), B, 0x5A);
    // The side strips start one row below the top and stop one row above the bottom, so the
    // corners already drawn by the horizontal edges are not inverted again.
    if (R.height() > 2) {
        PatBltRect(DC, QRect(R.left(), R.top() + 1, 1, R.height() - 2), B, 0x5A);
        // A width of 1 would make the right side the left side, which would cancel it.
        if (R.width() > 1)
            PatBltRect(DC, QRect(R.right(), R.top() + 1, 1, R.height() - 2), B, 0x5A);
    }
    DC->S.BrushOrg = Org;
    return true;
}

BOOL PatBlt(HDC DC, int X, int Y, int Width, int Height, DWORD Rop)
{
    if (!DC)
        return false;
    // The ternary index sits in bits 16 to 23 of the ROP code. Width and height may be negative;
    // Normalised turns them into a positive rectangle.
    PatBltRect(DC, Normalised(X, Y, X + Width, Y + Height), BrushOf(DC), (Rop >> 16) & 0xFF);
    return true;
}

COLORREF SetPixel(HDC DC, int X, int Y, COLORREF Color)
{
    COLORREF Result = CLR_INVALID;
    Draw(DC, [&](DcBackend& B, const DrawContext& C) {
        Result = B.SetPixel(C, QPoint(X, Y), Color);
        // A failed set reports an empty rectangle, so no change is recorded.
        if (Result == CLR_INVALID)
            return QRect();
        // The changed area is the single device pixel the logical point maps to, rounded half up.
        const QPointF D = C.ToDevice.map(QPointF(X, Y));
        return QRect(RoundDevice(D.x()), RoundDevice(D.y()), 1, 1);
    });
    return Result;
}

COLORREF GetPixel(HDC DC, int X, int Y)
{
    // Reading needs a backend with a pixel image; a measure-only DC or a backend with no image
    // gives CLR_INVALID.
    DcBackend* B = TargetOf(DC);
    QImage* Pixels = B ? B->Pixels() : nullptr;
    if (!Pixels)
        return CLR_INVALID;
    const QPointF D = DC->S.ToDevice().map(QPointF(X, Y));
    const QPoint P(RoundDevice(D.x()), RoundDevice(D.y()));
    // A point outside the image or outside the clip yields CLR_INVALID rather than a colour.
    if (!Pixels->rect().contains(P) || !DC->EffectiveClip().contains(P))
        return CLR_INVALID;
    return FromRgb(Pixels->pixel(P));
}

// ---- lines and shapes ------------------------------------------------------------------

namespace {

// Inside a path bracket the outlines go into the path.
bool InPath(HDC DC)
{
    return DC->PathOpen;
}

QPainterPath& OpenPath(HDC DC)
{
    // Only valid when a path exists; callers reach it through InPath or after checking the
    // bracket.
    return *DC->Path;
}

void PathFromCurrent(HDC DC)
{
    QPainterPath& P = OpenPath(DC);
    // A path begun with a LineTo, before any MoveToEx, starts from the DC's current position.
    if (P.elementCount() == 0)
        P.moveTo(DC->S.Pos.X, DC->S.Pos.Y);
}

}  // namespace

BOOL MoveToEx(HDC DC, int X, int Y, TPoint* Old)
{
    if (!DC)
        return false;
    if (Old)
        *Old = DC->S.Pos;
    // The current position moves whether or not a path bracket is open; inside one it also starts
    // a new figure.
    DC->S.Pos = {X, Y};
    if (InPath(DC))
        OpenPath(DC).moveTo(X, Y);
    return true;
}

BOOL LineTo(HDC DC, int X, int Y)
{
    if (!DC)
        return false;
    if (InPath(DC)) {
        PathFromCurrent(DC);
        const QPointF End(X, Y);
        // A line ending where the path already is would be zero-length, so its end is passed
        // through DotEnd instead.
        OpenPath(DC).lineTo(End == OpenPath(DC).currentPosition() ? DotEnd(End) : End);
    } else {
        // Outside a path a LineTo draws from the current position to the end as a two-point
        // polyline.
        const QPolygon Line({QPoint(DC->S.Pos.X, DC->S.Pos.Y), QPoint(X, Y)});
        Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Polyline(C, Line); });
    }
    DC->S.Pos = {X, Y};
    return true;
}

BOOL Polyline(HDC DC, const TPoint* Points, int Count)
{
    return PolylineCall(DC, Points, Count, nullptr);
}

BOOL PolylineCall(HDC DC, const TPoint* Points, int Count, const DrawContext* Kept)
{
    // At least two points are needed; a single point fails without moving anything.
    if (!DC || !Points || Count < 2)
        return false;
    const QPolygon Poly = ToPolygon(Points, Count);
    if (InPath(DC)) {
        // Each polyline starts its own figure in the path; the current position is not used or
        // changed.
        OpenPath(DC).moveTo(Poly[0]);
        for (int I = 1; I < Count; ++I)
            OpenPath(DC).lineTo(Poly[I]);
        return true;
    }
    // Kept lets a caller that has already resolved placement reuse its context, as Draw documents.
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Polyline(C, Poly); }, Kept);
    return true;
}

BOOL PolyPolygon(HDC DC, const TPoint* Points, const int* Counts, int Polygons)
{
    if (!DC || !Points || !Counts || Polygons < 1)
        return false;
    std::vector<QPolygon> Polys;
    int First = 0;
    // All counts are checked before the path or the surface is touched, so a bad count leaves both
    // unchanged. Polygons are read back to back: with counts {3,4}, the second starts at
    // Points[3].
    for (int I = 0; I < Polygons; ++I) {
        if (Counts[I] < 2)
            return false;
        Polys.push_back(ToPolygon(Points + First, Counts[I]));
        First += Counts[I];
    }
    if (InPath(DC)) {
        for (const QPolygon& P : Polys) {
            OpenPath(DC).addPolygon(QPolygonF(P));
            // Each polygon is closed as its own figure.
            OpenPath(DC).closeSubpath();
        }
        return true;
    }
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.PolyPolygon(C, Polys); });
    return true;
}

BOOL Polygon(HDC DC, const TPoint* Points, int Count)
{
    // A single polygon is a PolyPolygon whose count array is the address of Count.
    return PolyPolygon(DC, Points, &Count, 1);
}

BOOL PolyBezier(HDC DC, const TPoint* Points, int Count)
{
    // A Bezier run is one start point plus three points per curve: 4 points give one curve and 7
    // give two; 5 or 6 fail.
    if (!DC || !Points || Count < 4 || (Count - 1) % 3 != 0)
        return false;
    const QPolygon Poly = ToPolygon(Points, Count);
    if (InPath(DC)) {
        QPainterPath& P = OpenPath(DC);
        P.moveTo(Poly[0]);
        for (int I = 1; I + 2 < Count; I += 3)
            P.cubicTo(Poly[I], Poly[I + 1], Poly[I + 2]);
        return true;
    }
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.PolyBezier(C, Poly); });
    return true;
}

namespace {

BOOL DrawShape(HDC DC, ShapeKind Kind, int Left, int Top, int Right, int Bottom, QSize Corner)
{
    if (!DC)
        return false;
    // Corners in any order are accepted; inside a path the outline is the same ShapePath the
    // backends use.
    const QRect R = Normalised(Left, Top, Right, Bottom);
    if (InPath(DC)) {
        OpenPath(DC).addPath(ShapePath(Kind, R, Corner));
        return true;
    }
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Shape(C, Kind, R, Corner); });
    return true;
}

}  // namespace

BOOL Rectangle(HDC DC, int Left, int Top, int Right, int Bottom)
{
    return DrawShape(DC, ShapeKind::Rectangle, Left, Top, Right, Bottom, {});
}

BOOL RoundRect(HDC DC, int Left, int Top, int Right, int Bottom, int Width, int Height)
{
    return DrawShape(DC, ShapeKind::RoundRect, Left, Top, Right, Bottom, QSize(Width, Height));
}

BOOL Ellipse(HDC DC, int Left, int Top, int Right, int Bottom)
{
    return DrawShape(DC, ShapeKind::Ellipse, Left, Top, Right, Bottom, {});
}

int SetPolyFillMode(HDC DC, int Mode)
{
    // Only ALTERNATE and WINDING are accepted; the return is the previous mode, or 0 on failure.
    if (!DC || (Mode != ALTERNATE && Mode != WINDING))
        return 0;
    return std::exchange(DC->S.PolyFillMode, Mode);
}

int GetPolyFillMode(HDC DC)
{
    return DC ? DC->S.PolyFillMode : 0;
}

// ---- paths -------------------------------------------------------------------------------

BOOL BeginPath(HDC DC)
{
    if (!DC)
        return false;
    // Beginning a path discards any path left from an earlier bracket, closed or not.
    DC->PathOpen = true;
    DC->Path = QPainterPath();
    return true;
}

BOOL EndPath(HDC DC)
{
    // Closing the bracket keeps the path, so a later FillPath, StrokePath or StrokeAndFillPath can
    // draw it.
    if (!DC || !DC->PathOpen)
        return false;
    DC->PathOpen = false;
    return true;
}

BOOL AbortPath(HDC DC)
{
    if (!DC)
        return false;
    DC->PathOpen = false;
    // Unlike EndPath, the path is dropped, so a following draw call fails.
    DC->Path.reset();
    return true;
}

BOOL CloseFigure(HDC DC)
{
    // There must be an open bracket with at least one element to close.
    if (!DC || !DC->PathOpen || DC->Path->elementCount() == 0)
        return false;
    DC->Path->closeSubpath();
    return true;
}

namespace {

BOOL DrawPath(HDC DC, bool Fill, bool Stroke)
{
    // Drawing needs a closed bracket with a path; during the bracket, or after a path was already
    // drawn, it fails.
    if (!DC || DC->PathOpen || !DC->Path)
        return false;
    // The path is consumed: after this call the DC has no path, so a second draw call returns
    // false.
    QPainterPath Path = std::move(*DC->Path);
    DC->Path.reset();
    // The fill rule is read from the DC at draw time, not when the path was built.
    Path.setFillRule(DC->S.PolyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    if (Fill && Stroke) {
        // The outline of a filled path closes every open figure too.
        QPainterPath Closed;
        Closed.setFillRule(Path.fillRule());
        // Each figure is flattened to a polygon and closed, so curves reach the backend as line
        // segments in this case only.
        for (const QPolygonF& Figure : Path.toSubpathPolygons()) {
            Closed.addPolygon(Figure);
            Closed.closeSubpath();
        }
        Path = Closed;
    }
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Path(C, Path, Fill, Stroke); });
    return true;
}

}  // namespace

BOOL FillPath(HDC DC)
{
    return DrawPath(DC, true, false);
}

BOOL StrokePath(HDC DC)
{
    return DrawPath(DC, false, true);
}

BOOL StrokeAndFillPath(HDC DC)
{
    return DrawPath(DC, true, true);
}

// ---- blits -----------------------------------------------------------------------------------

namespace {

bool UsesSource(unsigned Index)
{
    // With the standard encoding where the pattern is 0xF0, the source 0xCC and the destination
    // 0xAA, bits for source 1 sit at 0xCC and for source 0 at 0x33. Shifting right by 2 lines them
    // up: 0xF0 gives 0x30 both ways, so no source; 0xCC gives 0x33 against 0, so the source is
    // used.
    return ((Index >> 2) & 0x33) != (Index & 0x33);
}

// The source rectangle of a DC in its device pixels (the sign of the
// extents kept, so that mirroring survives).
QRect SourceRect(HDC Source, int SX, int SY, int SWidth, int SHeight)
{
    // Both corners are mapped separately and rounded, so a negative extent or a mirroring
    // transform yields a negative width or height, which the blit must honour.
    const QTransform T = Source->S.ToDevice();
    const QPointF A = T.map(QPointF(SX, SY));
    const QPointF B = T.map(QPointF(SX + SWidth, SY + SHeight));
    const int X0 = RoundDevice(A.x()), Y0 = RoundDevice(A.y());
    return QRect(X0, Y0, RoundDevice(B.x()) - X0, RoundDevice(B.y()) - Y0);
}

BOOL BlitFromDC(HDC DC, int X, int Y, int Width, int Height, HDC Source, int SX, int SY, int SWidth,
    int SHeight, const Blend& How)
{
    // Only zero extents are rejected here; negative ones mean mirroring and pass through.
    if (!DC || !Source || Width == 0 || Height == 0 || SWidth == 0 || SHeight == 0)
        return false;
    DcBackend* From = Source->Backend.get();
    // The source must really hold pixels; a measure-only DC or one without an image cannot be
    // blitted from.
    QImage* Pixels = From && !Source->MeasureOnly ? From->Pixels() : nullptr;
    if (!Pixels)
        return false;
    // The source DC's monochrome flag and background colour travel with its pixels so the backend
    // can convert between depths.
    const BlitSource Src {*Pixels, SourceRect(Source, SX, SY, SWidth, SHeight), Source->IsMonochrome(),
        Source->S.BkColor};
    // A source area that rounds to zero width or height in device pixels is treated as a failure.
    if (Src.Rect.width() == 0 || Src.Rect.height() == 0)
        return false;
    const QRect Dest(X, Y, Width, Height);
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Blit(C, Dest, Src, How); });
    return true;
}

}  // namespace

BOOL StretchBlt(HDC DC, int X, int Y, int Width, int Height, HDC Source, int SX, int SY,
    int SWidth, int SHeight, DWORD Rop)
{
    if (!DC)
        return false;
    const unsigned Index = (Rop >> 16) & 0xFF;
    // A ROP that ignores the source becomes a pattern blit, so Source may then be null or
    // unusable.
    if (!UsesSource(Index))
        return PatBlt(DC, X, Y, Width, Height, Rop);
    Blend How;
    How.Rop3 = Index;
    return BlitFromDC(DC, X, Y, Width, Height, Source, SX, SY, SWidth, SHeight, How);
}

BOOL BitBlt(HDC DC, int X, int Y, int Width, int Height, HDC Source, int SX, int SY, DWORD Rop)
{
    // A plain blit is a stretch whose source extents equal the destination's.
    return StretchBlt(DC, X, Y, Width, Height, Source, SX, SY, Width, Height, Rop);
}

BOOL TransparentBlt(HDC DC, int X, int Y, int Width, int Height, HDC Source, int SX, int SY,
    int SWidth, int SHeight, COLORREF Transparent)
{
    // Unlike StretchBlt, negative extents are rejected here, so these blends never mirror.
    if (Width <= 0 || Height <= 0 || SWidth <= 0 || SHeight <= 0)
        return false;
    Blend How;
    How.Kind = BlendKind::Transparent;
    How.Transparent = Transparent;
    return BlitFromDC(DC, X, Y, Width, Height, Source, SX, SY, SWidth, SHeight, How);
}

BOOL AlphaBlend(HDC DC, int X, int Y, int Width, int Height, HDC Source, int SX, int SY,
    int SWidth, int SHeight, BLENDFUNCTION Alpha)
{
    if (Width <= 0 || Height <= 0 || SWidth <= 0 || SHeight <= 0)
        return false;
    Blend How;
    How.Kind = BlendKind::Alpha;
    How.Alpha = Alpha;
    return BlitFromDC(DC, X, Y, Width, Height, Source, SX, SY, SWidth, SHeight, How);
}

int SetStretchBltMode(HDC DC, int Mode)
{
    // The mode must lie in the BLACKONWHITE to HALFTONE range; the previous mode is returned, or 0
    // on failure.
    if (!DC || Mode < BLACKONWHITE || Mode > HALFTONE)
        return 0;
    return std::exchange(DC->S.StretchMode, Mode);
}

int GetStretchBltMode(HDC DC)
{
    return DC ? DC->S.StretchMode : 0;
}

int StretchDIBits(HDC DC, int XDest, int YDest, int DestWidth, int DestHeight, int XSrc, int YSrc,
    int SrcWidth, int SrcHeight, const void* Bits, const BITMAPINFO& Info, UINT Usage, DWORD Rop)
{
    // Only DIB_RGB_COLORS is handled; palette-index DIBs fail with 0.
    if (!DC || Usage != DIB_RGB_COLORS)
        return 0;
    const std::optional<QImage> Image = DibToImage(Info, Bits, std::nullopt);
    if (!Image || DestWidth == 0 || DestHeight == 0 || SrcWidth == 0 || SrcHeight == 0)
        return 0;
    // A bottom-up DIB counts its source rows from the lower-left corner.
    const int Top = Info.bmiHeader.biHeight > 0 ? Image->height() - YSrc - SrcHeight : YSrc;
    const BlitSource Src {*Image, QRect(XSrc, Top, SrcWidth, SrcHeight), false, 0};
    const unsigned Index = (Rop >> 16) & 0xFF;
    if (!UsesSource(Index)) {
        PatBlt(DC, XDest, YDest, DestWidth, DestHeight, Rop);
        // The reported row count is the source height's magnitude, whether or not anything was
        // drawn.
        return std::abs(SrcHeight);
    }
    Blend How;
    How.Rop3 = Index;
    const QRect Dest(XDest, YDest, DestWidth, DestHeight);
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Blit(C, Dest, Src, How); });
    return std::abs(SrcHeight);
}

int SetDIBitsToDevice(HDC DC, int XDest, int YDest, DWORD Width, DWORD Height, int XSrc, int YSrc,
    UINT StartScan, UINT Lines, const void* Bits, const BITMAPINFO& Info, UINT Usage)
{
    // Palette-index DIBs and a zero line count fail with 0.
    if (!DC || Usage != DIB_RGB_COLORS || Lines == 0)
        return 0;
    const int FullHeight = std::abs(Info.bmiHeader.biHeight);
    // A start scan past the bitmap's height draws nothing.
    if (StartScan >= static_cast<UINT>(FullHeight))
        return 0;
    // The bits hold Rows rows from row StartScan on: read them as a DIB of
    // their own.
    const int Rows = static_cast<int>(std::min<UINT>(Lines, static_cast<UINT>(FullHeight) - StartScan));
    const std::optional<QImage> Band = DibToImage(Info, Bits, Rows);
    if (!Band || Width == 0 || Height == 0)
        return 0;
    const int W = static_cast<int>(std::min<DWORD>(Width, static_cast<DWORD>(Band->width())));
    // The drawn height is clamped to the full bitmap height, and the width to the band's.
    const int H = static_cast<int>(std::min<DWORD>(Height, static_cast<DWORD>(FullHeight)));
    // Rows count from the bottom of a bottom-up DIB and from the top of a
    // top-down one; only the source rows the band holds are drawn.
    const int Start = static_cast<int>(StartScan);
    // Lo and Hi bound the source rows both wanted and present. With StartScan 20, 30 rows, YSrc 0
    // and H 100, they are 20 and 50.
    const int Lo = std::max(YSrc, Start);
    const int Hi = std::min(YSrc + H, Start + Rows);
    // No overlap draws nothing but still reports the rows the band held.
    if (Lo >= Hi)
        return Rows;
    const bool BottomUp = Info.bmiHeader.biHeight > 0;
    // Continuing the example bottom-up: BandTop is 20 + 30 - 50 = 0 and DestTop is YDest + 50, as
    // lower scan rows land lower on screen; top-down gives BandTop 0 and DestTop YDest + 20.
    const int BandTop = BottomUp ? Start + Rows - Hi : Lo - Start;
    const int DestTop = BottomUp ? YDest + (YSrc + H - Hi) : YDest + (Lo - YSrc);
    const BlitSource Src {*Band, QRect(XSrc, BandTop, W, Hi - Lo), false, 0};
    // A default Blend, with no ROP or blending set, is used.
    const Blend How;
    const QRect Dest(XDest, DestTop, W, Hi - Lo);
    Draw(DC, [&](DcBackend& B, const DrawContext& C) { return B.Blit(C, Dest, Src, How); });
    return Rows;
}

int GetDIBits(HDC /*DC*/, HBITMAP Bitmap, UINT StartScan, UINT Lines, void* Bits, BITMAPINFO& Info,
    UINT /*Usage*/)
{
    GdiObject* B = Bitmap ? AsKind(Bitmap, GdiKind::Bitmap) : nullptr;
    BITMAPINFOHEADER& H = Info.bmiHeader;
    // Only uncompressed 24- and 32-bit requests are answered; anything else fails with 0.
    if (!B || (H.biBitCount != 32 && H.biBitCount != 24) || H.biCompression != BI_RGB)
        return 0;
    // The bitmap is flushed before its image is read.
    FlushBitmap(B);
    const QImage& Image = B->Image;
    const int Width = Image.width(), Height = Image.height();
    const bool TopDown = H.biHeight < 0;
    // Each row is padded to a multiple of 4 bytes: 10 pixels at 24 bits give (240 + 31) / 32 * 4 =
    // 32 bytes.
    const size_t Stride = (size_t(Width) * H.biBitCount + 31) / 32 * 4;
    H.biWidth = Width;
    // The header is filled with the bitmap's size, keeping the orientation the caller asked for
    // through the sign of biHeight.
    H.biHeight = TopDown ? -Height : Height;
    H.biPlanes = 1;
    H.biSizeImage = DWORD(Stride * size_t(Height));
    // With no buffer, only the header is filled and the full height is returned, so callers can
    // size their buffer first.
    if (!Bits)
        return Height;
    if (StartScan >= UINT(Height))
        return 0;
    const int Rows = int(std::min<UINT>(Lines, UINT(Height) - StartScan));
    const int Bytes = H.biBitCount / 8;
    for (int R = 0; R < Rows; ++R) {
        // Scan lines count from the bottom of a bottom-up DIB.
        const int Scan = int(StartScan) + R;
        // For a bottom-up request scan 0 reads the image's last row.
        const auto* In = reinterpret_cast<const QRgb*>(Image.constScanLine(TopDown ? Scan : Height - 1 - Scan));
        auto* Out = static_cast<uint8_t*>(Bits) + size_t(R) * Stride;
        for (int X = 0; X < Width; ++X, Out += Bytes) {
            // Bytes are written blue, green, red, and a 32-bit pixel gets a zero fourth byte.
            Out[0] = uint8_t(qBlue(In[X]));
            Out[1] = uint8_t(qGreen(In[X]));
            Out[2] = uint8_t(qRed(In[X]));
            if (Bytes == 4)
                Out[3] = 0;
        }
    }
    return Rows;
}

// ---- helpers shared with the backends ------------------------------------------------------

int RoundDevice(double V)
{
    // Rounds half up: 2.5 gives 3 and -2.5 gives -2.
    return static_cast<int>(std::floor(V + 0.5));
}

bool AxisAligned(const QTransform& T)
{
    // True when the transform has no shear or rotation terms, so rectangles stay rectangles.
    return T.m12() == 0 && T.m21() == 0 && !T.isRotating();
}

QRect MapRect(const QTransform& T, const QRect& R)
{
    // Every text and line recorded or drawn maps its box: a transform that
    // only scales and moves (the usual one) is read from its factors, not
    // classified first, and gives the corners the general way would.
    double AX, AY, BX, BY;
    // The fast path covers an affine transform with only scale and translation; a pure translation
    // just shifts the rectangle.
    if (T.m12() == 0 && T.m21() == 0 && T.m13() == 0 && T.m23() == 0 && T.m33() == 1) {
        if (T.m11() == 1 && T.m22() == 1)
            return R.translated(RoundDevice(T.dx()), RoundDevice(T.dy()));
        // Example: scale 2 and dx 3 map left 1, width 4 to 5 and 2 * 5 + 3 = 13, so width 8.
        AX = T.m11() * R.left() + T.dx();
        AY = T.m22() * R.top() + T.dy();
        BX = T.m11() * (R.left() + R.width()) + T.dx();
        BY = T.m22() * (R.top() + R.height()) + T.dy();
    } else {
        if (T.type() <= QTransform::TxTranslate)
            return R.translated(RoundDevice(T.dx()), RoundDevice(T.dy()));
        if (!AxisAligned(T))
            return T.mapRect(QRectF(R)).toAlignedRect();
        const QPointF A = T.map(QPointF(R.left(), R.top()));
        const QPointF B = T.map(QPointF(R.left() + R.width(), R.top() + R.height()));
        AX = A.x();
        AY = A.y();
        BX = B.x();
        BY = B.y();
    }
    int L = RoundDevice(AX), Tp = RoundDevice(AY);
    int Rt = RoundDevice(BX), Bt = RoundDevice(BY);
    // Negative scale flips the corners; swapping keeps the result a positive rectangle.
    if (Rt < L)
        std::swap(L, Rt);
    if (Bt < Tp)
        std::swap(Tp, Bt);
    return QRect(L, Tp, Rt - L, Bt - Tp);
}

int DevicePenWidth(const DrawContext& C)
{
    const GdiObject& Pen = C.Pen;
    // A zero width, or a cosmetic width of at most 1 under a translation-only transform, is one
    // device pixel.
    if (Pen.PenWidth <= 0 || (Pen.Geometric == false && Pen.PenWidth <= 1 && C.ToDevice.type() <= QTransform::TxTranslate))
        return 1;
    // A width in logical units: scaled by the transform's mean stretch.
    const double Scale = std::sqrt(std::abs(C.ToDevice.determinant()));
    return std::max(1, RoundDevice(Pen.PenWidth * Scale));
}

QRgb SurfaceRgb(bool Monochrome, COLORREF C)
{
    if (Monochrome) {
        // A monochrome surface gets white when the channels sum to at least 384, else black:
        // 128,128,128 is white and 127,128,128 is black.
        const int Sum = GetRValue(C) + GetGValue(C) + GetBValue(C);
        return Sum >= 384 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return ToRgb(C);
}

namespace {

// 8 x 8 hatch patterns, one byte per row, bit 7 = leftmost pixel.
constexpr unsigned char HatchRows[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // HS_HORIZONTAL
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // HS_VERTICAL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // HS_FDIAGONAL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // HS_BDIAGONAL
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // HS_CROSS
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // HS_DIAGCROSS
};

bool HatchBit(int Hatch, int X, int Y)
{
    // Out-of-range hatch indices are clamped to the nearest table entry; masking with 7 keeps
    // negative coordinates inside the tile.
    const int H = std::clamp(Hatch, 0, 5);
    return (HatchRows[H][Y & 7] & (0x80 >> (X & 7))) != 0;
}

int Mod(int A, int B)
{
    // C++ remainder keeps the dividend's sign, so -3 mod 8 gives -3 and is lifted to 5.
    const int M = A % B;
    return M < 0 ? M + B : M;
}

}  // namespace

// Returns false where the brush leaves the pixel untouched; otherwise Out holds the brush colour
// there. Coordinates are taken relative to the brush origin.
bool BrushPixel(const DrawContext& C, GdiObject& Brush, int X, int Y, QRgb& Out, bool ForRop, bool Monochrome)
{
    switch (Brush.BrushStyle) {
    case BS_NULL: return false;
    case BS_HATCHED: {
        if (HatchBit(Brush.Hatch, X - C.S.BrushOrg.X, Y - C.S.BrushOrg.Y)) {
            Out = SurfaceRgb(Monochrome, Brush.BrushColor);
            return true;
        }
        // Hatch gaps show the background colour unless the mode is transparent; a raster operation
        // always gets the background colour, since it needs a value.
        if (C.S.BkMode == TRANSPARENT && !ForRop)
            return false;
        Out = SurfaceRgb(Monochrome, C.S.BkColor);
        return true;
    }
    case BS_PATTERN: {
        if (Brush.Pattern.isNull())
            return false;
        const int PX = Mod(X - C.S.BrushOrg.X, Brush.Pattern.width());
        const int PY = Mod(Y - C.S.BrushOrg.Y, Brush.Pattern.height());
        const QRgb P = Brush.Pattern.pixel(PX, PY);
        if (Brush.MonoPattern)
            Out = SurfaceRgb(Monochrome, (P & 0xFFFFFF) ? C.S.BkColor : C.S.TextColor);
        else
            Out = SurfaceRgb(Monochrome, FromRgb(P));
        return true;
    }
    default:
        Out = SurfaceRgb(Monochrome, Brush.BrushColor);
        return true;
    }
}

QBrush MakeQBrush(const DrawContext& C, GdiObject& Brush, const QTransform& PainterTransform, bool Monochrome)
{
    if (Brush.BrushStyle == BS_NULL)
        return Qt::NoBrush;
    if (Brush.BrushStyle == BS_SOLID)
        return QBrush(QColor::fromRgb(SurfaceRgb(Monochrome, Brush.BrushColor)));
    // Hatch tiles are always 8 x 8; patterns use their own size, and an empty pattern gives no
    // brush.
    const QSize Size = Brush.BrushStyle == BS_HATCHED ? QSize(8, 8) : Brush.Pattern.size();
    if (Size.isEmpty())
        return Qt::NoBrush;
    QImage Tile(Size, QImage::Format_ARGB32);
    for (int Y = 0; Y < Tile.height(); ++Y)
        for (int X = 0; X < Tile.width(); ++X) {
            QRgb Colour = 0;
            // Adding the brush origin cancels its subtraction in BrushPixel, so tile pixel X,Y
            // holds pattern pixel X,Y; untouched pixels stay fully transparent.
            Tile.setPixel(X, Y,
                BrushPixel(C, Brush, X + C.S.BrushOrg.X, Y + C.S.BrushOrg.Y, Colour, false, Monochrome) ? Colour : 0);
        }
    QBrush B(Tile);
    // Patterns are anchored at the device brush origin, whatever the
    // painter's transform.
    B.setTransform(QTransform::fromTranslate(C.S.BrushOrg.X, C.S.BrushOrg.Y) * PainterTransform.inverted());
    return B;
}

QPen MakeQPen(const DrawContext& C, bool Monochrome)
{
    const GdiObject& Pen = C.Pen;
    if (Pen.PenStyle == PS_NULL)
        return Qt::NoPen;
    const int Width = DevicePenWidth(C);
    QPen P(QColor::fromRgb(SurfaceRgb(Monochrome, Pen.PenColor)));
    // Cosmetic pens take their width in device pixels, which DevicePenWidth has already computed.
    P.setCosmetic(true);
    P.setWidth(Width);
    if (Pen.Geometric) {
        switch (Pen.EndCap) {
        case PS_ENDCAP_SQUARE: P.setCapStyle(Qt::SquareCap); break;
        case PS_ENDCAP_FLAT: P.setCapStyle(Qt::FlatCap); break;
        default: P.setCapStyle(Qt::RoundCap); break;
        }
        switch (Pen.Join) {
        case PS_JOIN_BEVEL: P.setJoinStyle(Qt::BevelJoin); break;
        case PS_JOIN_MITER: P.setJoinStyle(Qt::MiterJoin); break;
        default: P.setJoinStyle(Qt::RoundJoin); break;
        }
    } else {
        P.setJoinStyle(Qt::MiterJoin);
        // Thin cosmetic pens use square caps and wider ones round caps.
        P.setCapStyle(Width <= 1 ? Qt::SquareCap : Qt::RoundCap);
    }
    switch (Pen.PenStyle) {
    case PS_DASH: P.setStyle(Qt::DashLine); break;
    case PS_DOT: P.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: P.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: P.setStyle(Qt::DashDotDotLine); break;
    case PS_ALTERNATE: P.setDashPattern({1.0, 1.0}); break;
    case PS_USERSTYLE: {
        // Qt counts dashes in pen widths; user styles are in logical units.
        const double Scale = std::sqrt(std::abs(C.ToDevice.determinant())) / Width;
        QList<qreal> Pattern;
        for (DWORD L : Pen.UserStyle)
            Pattern << std::max(0.1, L * Scale);
        // Qt needs dash and gap pairs, so an odd count repeats its last entry.
        if (Pattern.size() % 2)
            Pattern << Pattern.back();
        if (!Pattern.isEmpty())
            P.setDashPattern(Pattern);
        break;
    }
    default: break;
    }
    return P;
}

QPainterPath ShapePath(ShapeKind Kind, const QRect& R, QSize Corner)
{
    // The outline runs through the centres of the edge pixels.
    const QRectF Box(R.left(), R.top(), R.width() - 1, R.height() - 1);
    QPainterPath Path;
    switch (Kind) {
    case ShapeKind::Rectangle: Path.addRect(Box); break;
    case ShapeKind::Ellipse: Path.addEllipse(Box); break;
    // The corner size is a full ellipse width and height, so halving it gives the radii.
    case ShapeKind::RoundRect: Path.addRoundedRect(Box, Corner.width() / 2.0, Corner.height() / 2.0); break;
    }
    return Path;
}
