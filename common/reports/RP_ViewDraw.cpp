// Drawing of an element: fill, text, picture, frame and the designer's
// marks, in every drawing mode.

#include "common/reports/RP_View.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Graphics.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace {

// Faces whose fonts take the document's character set.
constexpr std::array<const char*, 14> CharsetFaces = {
    "TIMES NEW ROMAN", "ARIAL", "COURIER NEW", "MS SANS SERIF", "ARIAL CYR", "ARIAL BLACK",
    "ARIAL NARROW", "BOOKMAN OLD STYLE", "COMIC SANS MS", "MICROSOFT SANS SERIF", "TAHOMA",
    "VERDANA", "LUCIDA CONSOLE", "COURIER",
};

constexpr TColor BandAreaFontColor = 0x808080;
// The smallest type a text is shrunk to when it is fitted to its box.
constexpr Integer MinFitFontSize = 4;
// The type sizes an element's text takes, in points.
constexpr Extended MinFontSize = 4;
constexpr Extended MaxFontSize = 3072;
constexpr TColor White = 0xFFFFFF;

// Tiles are drawn at least this many pixels each way: a small picture
// tiled one copy at a time over a large element drew (and recorded on the
// output page) a copy for every few pixels, and printing it never ended.
constexpr int MinTileSide = 128;

/// Tile made of CopiesX x CopiesY whole copies of Picture side by side, so
/// it tiles in the same pattern as Picture itself.
void RepeatIntoTile(TBitmap& Picture, TBitmap& Tile, int CopiesX, int CopiesY)
{
    const int W = Picture.Width();
    const int H = Picture.Height();
    const int TW = W * CopiesX;
    const int TH = H * CopiesY;
    TBitmap Row;
    Row.SetSize(TW, H);
    for (int X = 0; X < TW; X += W)
        Row.Canvas()->CopyRect(Rect(X, 0, X + W, H), Picture.Canvas(), Rect(0, 0, W, H));
    Tile.SetSize(TW, TH);
    for (int Y = 0; Y < TH; Y += H)
        Tile.Canvas()->CopyRect(Rect(0, Y, TW, Y + H), Row.Canvas(), Rect(0, 0, TW, H));
}

/// A run of destination pixels and the whole source pixels drawn over it.
struct Span {
    int D0, D1, S0, S1;
};

/// Where source pixel S of Src begins when the picture is Dest pixels long.
int ScaledAt(int S, int Dest, int Src)
{
    return static_cast<int>(static_cast<Int64>(S) * Dest / Src);
}

/// Splits destination pixels [L, R) of a picture Src pixels long drawn Dest
/// pixels long (0 <= L < R <= Dest) into at most three spans: the source
/// pixels wholly inside, and the one cut by L and the one cut by R, each
/// stretched over its visible part only. Returns how many spans Out holds.
int SplitSpan(int L, int R, int Dest, int Src, Span Out[3])
{
    // A: the first source pixel beginning at L or later; B: the last
    // beginning at R or before.
    int A = static_cast<int>(static_cast<Int64>(L) * Src / Dest);
    while (A > 0 && ScaledAt(A - 1, Dest, Src) >= L)
        --A;
    while (A < Src && ScaledAt(A, Dest, Src) < L)
        ++A;
    int B = static_cast<int>(static_cast<Int64>(R) * Src / Dest);
    while (B < Src && ScaledAt(B + 1, Dest, Src) <= R)
        ++B;
    while (B > 0 && ScaledAt(B, Dest, Src) > R)
        --B;
    if (A > B) {
        Out[0] = {L, R, B, B + 1};
        return 1;
    }
    int N = 0;
    const int DA = ScaledAt(A, Dest, Src);
    const int DB = ScaledAt(B, Dest, Src);
    if (L < DA)
        Out[N++] = {L, DA, A - 1, A};
    if (A < B)
        Out[N++] = {DA, DB, A, B};
    if (DB < R)
        Out[N++] = {DB, R, B, B + 1};
    return N;
}

/// Draws the part inside Visible of Picture scaled to W x H pixels with its
/// top-left corner at (X, Y): the canvas scales only the source pixels that
/// show, each landing where a scaled copy of the whole picture puts it. A
/// copy of the whole of a large picture at zoom 4 took 16 times its memory.
void DrawScaledPart(TCanvas* Canvas, TBitmap& Picture, int X, int Y, int W, int H,
                    const TRect& Visible)
{
    const int L = std::max(X, Visible.Left) - X;
    const int T = std::max(Y, Visible.Top) - Y;
    const int R = std::min(X + W, Visible.Right) - X;
    const int B = std::min(Y + H, Visible.Bottom) - Y;
    if (L >= R || T >= B)
        return;
    Span Cols[3];
    Span Rows[3];
    const int NC = SplitSpan(L, R, W, Picture.Width(), Cols);
    const int NR = SplitSpan(T, B, H, Picture.Height(), Rows);
    for (int J = 0; J < NR; ++J)
        for (int I = 0; I < NC; ++I) {
            const Span& C = Cols[I];
            const Span& Rw = Rows[J];
            Canvas->CopyRect(Rect(X + C.D0, Y + Rw.D0, X + C.D1, Y + Rw.D1), Picture.Canvas(),
                             Rect(C.S0, Rw.S0, C.S1, Rw.S1));
        }
}

/// Puts a font size back at scope end.
struct SizeRestorer {
    Integer& Size;
    const Integer Own;
    ~SizeRestorer() { Size = Own; }
};

/// Memo takes Source's lines and their objects. A memo already holding as
/// many lines (the element's text of the drawing before) takes them in
/// place and keeps its room; any other is assigned.
void TakeLines(TStringList& Memo, TStringList& Source)
{
    if (Memo.Count() != Source.Count() || Memo.Sorted() || Memo.Delimiter() != Source.Delimiter()
        || Memo.QuoteChar() != Source.QuoteChar()
        || Memo.NameValueSeparator() != Source.NameValueSeparator()) {
        Memo.Assign(&Source);
        return;
    }
    for (int I = 0; I < Source.Count(); ++I) {
        Memo.SetStrings(I, Source.Strings(I));
        if (Memo.Objects(I) != Source.Objects(I))
            Memo.SetObjects(I, Source.Objects(I));
    }
}

// Frame sides.
constexpr Word SideRight = 1;
constexpr Word SideBottom = 2;
constexpr Word SideLeft = 4;
constexpr Word SideTop = 8;

}  // namespace

int ScaledFontSize(Extended Size, Extended Scale)
{
    // Clamped before rounding: scaled, a size near the limit is past int.
    return static_cast<int>(Round(std::clamp(Size * Scale, MinFontSize, MaxFontSize)));
}

void TView::MakeFont(TFont* Target, Byte AKind) const
{
    AnsiString Name = FontName;
    int Size = FontSize;
    TColor Color = FontColor;
    Word Style = FontStyle;
    if (AKind == vkPicture || AKind == vkOwnerDraw || AKind == vkBandArea) {
        Name = "Arial";
        Size = 8;
        Color = AKind == vkBandArea ? BandAreaFontColor : 0;
        Style = 0;
    }
    const Extended Scale = Document ? Document->Scale() : 1.0;
    TFontStyles Styles;
    if (Style & 1)
        Styles.Include(fsItalic);
    if (Style & 2)
        Styles.Include(fsBold);
    if (Style & 4)
        Styles.Include(fsUnderline);
    Target->SetName(Name);
    Target->SetSize(ScaledFontSize(Size, Scale));
    Target->SetColor(Color);
    Target->SetStyle(Styles);
    Target->SetOrientation(0);
    // The faces are plain ASCII: a name with any other letter is none of
    // them, whatever its case.
    const std::string_view N = Name.View();
    const auto SameFace = [N](std::string_view Face) {
        return N.size() == Face.size()
            && std::equal(N.begin(), N.end(), Face.begin(), [](char A, char B) {
                   return (A >= 'a' && A <= 'z' ? static_cast<char>(A - 'a' + 'A') : A) == B;
               });
    };
    for (const char* Face : CharsetFaces)
        if (SameFace(Face)) {
            Target->SetCharset(Document ? Document->Charset() : 204);
            break;
        }
}

void TView::Draw(TCanvas* Canvas, int Mode)
{
    const bool Output = Document && Document->OutputMode;
    if (Kind == vkBandArea) {
        FrameTyp = 0x0F;
        FrameWidth = 1;
        FontColor = RP_NoColor;
        FillColor = RP_NoColor;
    }
    TRect R = GetDisplayRect();
    if (Output && Band)
        OffsetRect(R, 0, Band->Top);
    FDrawRect = R;

    if (Output) {
        if (Mode == dmPrepared) {
            Memo->Assign(PreparedMemo.get());
            PreparedMemo->Clear();
            FMemoSubstituted = true;
        } else {
            TakeLines(*Memo, *Lines);
            FMemoSubstituted = false;
            Hidden = false;
            if (Kind == vkOwnerDraw) {
                if (Document->OnOwnerDraw) {
                    MakeFont(Canvas->Font(), Kind);
                    TRect DrawRect = R;
                    Document->OnOwnerDraw(Document, DrawBandType(), Memo.get(), Canvas, DrawRect);
                }
            } else if (Document->OnEnterRect) {
                Document->OnEnterRect(Document, DrawBandType(), Memo.get(), this);
            }
        }
    } else if (Mode != dmMarks && Mode != dmMarksFrame) {
        Memo->Assign(Lines.get());
        FMemoSubstituted = false;
    }
    if (Output && Kind == vkOwnerDraw)
        return;
    if (Output && Hidden) {
        // The drawing after a measuring pass finds nothing prepared.
        if (Mode == dmMeasure)
            PreparedMemo->Clear();
        return;
    }

    int T = 0;
    if (Mode == dmDesign || Mode == dmOutput || Mode == dmMeasure || Mode == dmPrepared)
        DrawContents(Canvas, Mode, R, T);
    if (Mode == dmDesign || Mode == dmOutput || Mode == dmPrepared)
        DrawFrame(Canvas, Mode, R);
    if (!Output && Selected && Mode != dmOutput)
        DrawMarks(Canvas, Mode, R);
    if (Mode == dmMeasure) {
        PreparedMemo->Assign(Memo.get());
        if (Document)
            Document->GrowBottom = std::max(Document->GrowBottom, GetTop() + T + 2);
    }
}

void TView::DrawContents(TCanvas* Canvas, int Mode, const TRect& Bounds, int& T)
{
    const bool Output = Document && Document->OutputMode;
    TRect TR = Bounds;
    if (Kind != vkPicture) {
        const int Half = FrameWidth / 2;
        const int HalfUp = (FrameWidth + 1) / 2;
        if (FrameTyp & SideRight)
            TR.Right -= Half + 1;
        if (FrameTyp & SideBottom)
            TR.Bottom -= Half + 1;
        if (FrameTyp & SideLeft)
            TR.Left += HalfUp + 1;
        if (FrameTyp & SideTop)
            TR.Top += HalfUp + 1;
    }

    TColor Fill = FillColor;
    if (!Output && Fill == RP_NoColor && Document && Document->DefDesigner->ClearAsWhite)
        Fill = White;
    if (Fill != RP_NoColor && Kind != vkBandArea && Mode != dmMeasure) {
        Canvas->Brush()->SetColor(Fill);
        Canvas->Brush()->SetStyle(bsSolid);
        TRect FillR = Bounds;
        if (!Output) {
            FillR = TR;
            InflateRect(FillR, 1, 1);
        }
        Canvas->FillRect(FillR);
    }
    Canvas->Brush()->SetStyle(bsClear);

    if (Kind == vkText) {
        // A text fitted to its box is drawn in a smaller type this time only.
        const SizeRestorer KeepSize{FontSize, FontSize};
        MakeFont(Canvas->Font(), Kind);
        // The lines' height in the type fitted, measured while fitting.
        int Fitted = -1;
        if (DrawTextToFrame && !Vertical())
            Fitted = FitFontToFrame(Canvas, TR);
        const int VA = VertAlign();
        if (VA == 0x80 || VA == 0x88) {
            int Measured = 0;
            if (Vertical())
                DrawVerticalText(Canvas, dmMeasure, TR, Measured);
            else if (Fitted >= 0)
                Measured = Fitted;  // the same pass again would give the same
            else
                DrawHorizontalText(Canvas, dmMeasure, TR, Measured);
            const int Room = Vertical() ? Bounds.Right - Bounds.Left : Bounds.Bottom - Bounds.Top;
            if (Room > Measured) {
                if (Vertical())
                    FDrawRect.Left = VA == 0x88 ? TR.Left + (Room - Measured)
                                                : TR.Left + (Room - Measured) / 2;
                else
                    FDrawRect.Top = VA == 0x88 ? TR.Bottom - Measured
                                               : TR.Top + (Room - Measured) / 2;
            }
        }
        if (Vertical())
            DrawVerticalText(Canvas, Mode, TR, T);
        else
            DrawHorizontalText(Canvas, Mode, TR, T);
        FDrawRect = Bounds;
    }

    if (Kind == vkPicture && Mode != dmMeasure)
        DrawPicture(Canvas, TR);

    if (Kind == vkBandArea && !Output && Document && Document->DefDesigner->ShowBandName) {
        MakeFont(Canvas->Font(), vkBandArea);
        Canvas->TextOut(Bounds.Left + 2, Bounds.Top + 2,
                        Document->BandName(std::min<int>(BandTyp, btNone)));
    }
}

int TView::FitFontToFrame(TCanvas* Canvas, const TRect& TR)
{
    // The layout grows the text rectangle's right edge by 1, but a fitted
    // text keeps inside the element.
    const int RoomWidth = TR.Right - TR.Left;
    const int RoomHeight = TR.Bottom - TR.Top;
    for (;;) {
        int Height = 0;
        int Widest = 0;
        DrawHorizontalText(Canvas, dmMeasure, TR, Height, &Widest);
        const bool TooWide = Widest > RoomWidth;
        // A text that can grow makes its band taller instead.
        const bool TooTall = !SC && Height > RoomHeight;
        if ((!TooWide && !TooTall) || FontSize <= MinFitFontSize)
            return Height;
        // Text widths follow the type size closely: shrink in proportion,
        // then a point at a time while it still does not fit.
        double Ratio = 1;
        if (TooWide)
            Ratio = std::min(Ratio, static_cast<double>(RoomWidth) / Widest);
        if (TooTall)
            Ratio = std::min(Ratio, static_cast<double>(RoomHeight) / Height);
        const int Next = std::min<int>(FontSize - 1, static_cast<int>(FontSize * Ratio));
        FontSize = std::max<Integer>(MinFitFontSize, Next);
        MakeFont(Canvas->Font(), Kind);
    }
}

namespace {

/// The most pixels a side of Pixels screen pixels (96 dpi) shows printed
/// at 600 dpi.
int PrintedPixels(int Pixels)
{
    return (std::abs(Pixels) * 600 + 95) / 96;
}

}  // namespace

// An output page is a metafile, and each picture drawn on it keeps a copy
// of all the picture's pixels: a photograph of 4000 x 4000 stretched into
// a tag put 64 MB into the page for every band, and the preview of one
// page of three tags took ten seconds. No printer shows more than 600 dpi
// of a box, so a larger picture is drawn from a copy shrunk to that, made
// once for all the bands. A transparent or monochrome picture is drawn as
// it is: averaging would blur its key colour or its black and white.
TBitmap* TView::OutputPicture(const TRect& R)
{
    if (!Document || !Document->OutputMode || Picture->Transparent() || Picture->Monochrome())
        return Picture.get();
    const int W = std::min(Picture->Width(), PrintedPixels(R.Width()));
    const int H = std::min(Picture->Height(), PrintedPixels(R.Height()));
    if (W <= 0 || H <= 0 || (W == Picture->Width() && H == Picture->Height()))
        return Picture.get();
    if (!FOutputPicture || FOutputSource.lock() != Picture || FOutputPicture->Width() != W ||
        FOutputPicture->Height() != H) {
        auto Shrunk = std::make_shared<TBitmap>();
        Shrunk->SetSize(W, H);
        SetStretchBltMode(Shrunk->Canvas()->Handle(), HALFTONE);
        Shrunk->Canvas()->StretchDraw(Rect(0, 0, W, H), Picture.get());
        FOutputPicture = std::move(Shrunk);
        FOutputSource = Picture;
    }
    return FOutputPicture.get();
}

void TView::DrawPicture(TCanvas* Canvas, const TRect& R)
{
    if (!Picture || Picture->Empty())
        return;
    if (Stretch()) {
        Canvas->StretchDraw(R, OutputPicture(R));
        return;
    }
    const Extended Scale = Document ? Document->Scale() : 1.0;
    const int W = static_cast<int>(Round(Picture->Width() * Scale));
    const int H = static_cast<int>(Round(Picture->Height() * Scale));
    if (W <= 0 || H <= 0)
        return;
    // Only what shows is drawn: parts outside the canvas's clip (off the
    // output page, outside the designer's repainted area) are left out.
    TRect Visible;
    if (!IntersectRect(Visible, R, Canvas->ClipRect()))
        return;
    if (!Tile()) {
        DrawScaledPart(Canvas, *Picture, R.Left, R.Top, W, H, Visible);
        return;
    }
    TBitmap Repeated;
    TBitmap* Cell = Picture.get();
    int CW = W;
    int CH = H;
    if (W < MinTileSide || H < MinTileSide) {
        const int CopiesX = (MinTileSide + W - 1) / W;
        const int CopiesY = (MinTileSide + H - 1) / H;
        RepeatIntoTile(*Picture, Repeated, CopiesX, CopiesY);
        Cell = &Repeated;
        CW = W * CopiesX;
        CH = H * CopiesY;
    }
    // Cells wholly outside Visible are not drawn: an element far larger
    // than the page would otherwise record millions of them.
    const int Left = R.Left + (Visible.Left - R.Left) / CW * CW;
    const int Top = R.Top + (Visible.Top - R.Top) / CH * CH;
    for (int Y = Top; Y < Visible.Bottom; Y += CH)
        for (int X = Left; X < Visible.Right; X += CW)
            DrawScaledPart(Canvas, *Cell, X, Y, CW, CH, Visible);
}

void TView::DrawFrame(TCanvas* Canvas, int Mode, const TRect& Bounds)
{
    const bool Output = Document && Document->OutputMode;
    const int L = Bounds.Left;
    const int Tp = Bounds.Top;
    const int W = Bounds.Right - Bounds.Left;
    const int H = Bounds.Bottom - Bounds.Top;
    TPen* Pen = Canvas->Pen();
    if (!Output && Mode == dmDesign) {
        // Corner marks show where an element without visible sides lies.
        const bool Thin = W < 4 || H < 4;
        const bool Show = !Thin || ((W >= 4 || !(FrameTyp & (SideRight | SideLeft))) &&
                                    (H >= 4 || !(FrameTyp & (SideBottom | SideTop))));
        if (Show) {
            Pen->SetColor(0);
            Pen->SetWidth(1);
            Pen->SetStyle(psSolid);
            Pen->SetMode(pmNot);
            const auto MarkLen = [](int Size) { return Size > 18 ? 8 : Size < 8 ? Size : 4; };
            const int MX = MarkLen(W);
            const int MY = MarkLen(H) - 1;
            const int Rt = L + W - 1;
            const int Bt = Tp + H - 1;
            const auto Mark = [Canvas](int X1, int Y1, int X2, int Y2) {
                Canvas->MoveTo(X1, Y1);
                Canvas->LineTo(X2, Y2);
            };
            Mark(L, Tp, L + MX, Tp);
            Mark(L, Tp, L, Tp + MY);
            Mark(Rt, Tp, Rt - MX, Tp);
            Mark(Rt, Tp, Rt, Tp + MY);
            Mark(L, Bt, L + MX, Bt);
            Mark(L, Bt, L, Bt - MY);
            Mark(Rt, Bt, Rt - MX, Bt);
            Mark(Rt, Bt, Rt, Bt - MY);
        }
    }
    if (FrameTyp == 0)
        return;
    Pen->SetColor(0);
    Pen->SetWidth(FrameWidth);
    Pen->SetMode(pmCopy);
    Pen->SetStyle(Kind == vkBandArea ? psDot : psSolid);
    if (FrameTyp & SideRight) {
        Canvas->MoveTo(L + W, Tp);
        Canvas->LineTo(L + W, Tp + H);
    }
    if (FrameTyp & SideLeft) {
        Canvas->MoveTo(L, Tp);
        Canvas->LineTo(L, Tp + H);
    }
    if (FrameTyp & SideBottom) {
        Canvas->MoveTo(L, Tp + H);
        Canvas->LineTo(L + W, Tp + H);
    }
    if (FrameTyp & SideTop) {
        Canvas->MoveTo(L, Tp);
        Canvas->LineTo(L + W, Tp);
    }
    Pen->SetStyle(psSolid);
}

void TView::DrawMarks(TCanvas* Canvas, int Mode, const TRect& Bounds)
{
    TPen* Pen = Canvas->Pen();
    if (Mode == dmMarksFrame) {
        const TRect R = Rect(Bounds.Left, Bounds.Top, Bounds.Right + 1, Bounds.Bottom + 1);
        if (Document && Document->DefDesigner->ShapeInvers) {
            Pen->SetMode(pmNot);
            Pen->SetWidth(1);
            Canvas->Brush()->SetStyle(bsSolid);
            Canvas->Rectangle(R);
            Pen->SetMode(pmCopy);
        } else {
            DrawSelectionRect(Canvas, R);
        }
        return;
    }
    Pen->SetMode(pmNot);
    Pen->SetWidth(5);
    Pen->SetStyle(psSolid);
    const auto Dot = [Canvas](int X, int Y) {
        Canvas->MoveTo(X, Y);
        Canvas->LineTo(X, Y);
    };
    const int MidX = (Bounds.Left + Bounds.Right) / 2;
    const int MidY = (Bounds.Top + Bounds.Bottom) / 2;
    if (Kind == vkBandArea) {
        Dot(MidX, Bounds.Top);
        Dot(MidX, Bounds.Bottom);
    } else {
        Dot(Bounds.Left, Bounds.Top);
        Dot(Bounds.Right, Bounds.Top);
        Dot(Bounds.Left, Bounds.Bottom);
        Dot(Bounds.Right, Bounds.Bottom);
        if (Page && Page->GetSelectedCount() == 1) {
            Dot(MidX, Bounds.Top);
            Dot(MidX, Bounds.Bottom);
            Dot(Bounds.Left, MidY);
            Dot(Bounds.Right, MidY);
        }
    }
    Pen->SetMode(pmCopy);
    Pen->SetWidth(1);
}
