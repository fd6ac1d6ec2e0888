/*
 * Implements the geometry, rectangle and alignment-option parts of TView. Each coordinate is
 * stored in hundredths of a millimetre with a pixel cache beside it, converted at 96 dpi times the
 * document's Scale. Pixel setters convert back and refill the cache, while millimetre setters only
 * mark it stale so the next getter recomputes it. Rectangles are built from the four getters and
 * shifted by the document's offsets for display unless OutputMode is set. Band areas are pinned to
 * left -1 and page width + 2 in both getters and setters.
 */
#include "common/reports/RP_View.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Graphics.h"

#include <algorithm>

PRICETAGS_DEFINE_CLASS(TView)

namespace {

/// Sets a geometry value in millimetres; a change empties its pixel Cache.
void SetMillimetres(Extended Value, Extended& MM, Integer& Cache)
{
    // An unchanged value returns early so a still-valid pixel cache is not discarded.
    if (Value == MM)
        return;
    MM = Value;
    Cache = PxNotComputed;
}

}  // namespace

TView::TView(Byte AKind, TDocument* ADocument)
    : PreparedMemo(std::make_unique<TStringList>()), Memo(std::make_unique<TStringList>()),
      Extents(std::make_unique<T_ExtentStrList>()), Document(ADocument), Kind(AKind),
      Lines(std::make_unique<TStringList>())
{
    if (Document)
        Page = Document->CurrentPage();
    if (Kind == vkPicture)
        Picture = std::make_shared<TBitmap>();
    // IsBandArea requires Document, so BandAreaWidth below never dereferences a null document.
    if (IsBandArea()) {
        SetLeft(-1);
        SetWidth(BandAreaWidth());
    }
}

TView::~TView() = default;

TView* TView::CreateCopy(const TView* Source, TDocument* ADocument)
{
    auto* View = new TView(Source->Kind, ADocument);
    View->Selected = Source->Selected;
    // Geometry is copied in millimetres, so the copy's pixels follow its own document's Scale
    // rather than Source's cached pixels.
    View->SetLeftMM(Source->FLeftMM);
    View->SetTopMM(Source->FTopMM);
    View->SetWidthMM(Source->FWidthMM);
    View->SetHeightMM(Source->FHeightMM);
    View->BandTyp = Source->BandTyp;
    View->FrameTyp = Source->FrameTyp;
    View->FrameWidth = Source->FrameWidth;
    View->FontColor = Source->FontColor;
    View->FillColor = Source->FillColor;
    View->FontName = Source->FontName;
    View->FontSize = Source->FontSize;
    View->FontStyle = Source->FontStyle;
    View->Alignment = Source->Alignment;
    View->SC = Source->SC;
    View->DrawTextToFrame = Source->DrawTextToFrame;
    View->Lines->Assign(Source->Lines.get());
    // This replaces the empty bitmap the constructor made with Source's pointer, so both elements
    // share one bitmap.
    if (Source->Kind == vkPicture && Source->Picture)
        View->Picture = Source->Picture;
    View->Tag = Source->Tag;
    View->Show3d = Source->Show3d;
    View->Type3d = Source->Type3d;
    View->ShadowLen = Source->ShadowLen;
    View->ShadowColor = Source->ShadowColor;
    return View;
}

Extended TView::Scale() const
{
    return Document ? Document->Scale() : 1.0;
}

int TView::BandAreaWidth() const
{
    return Document->PageWidth + 2;
}

int TView::PixelOf(Extended MM, Integer& Cache) const
{
    // 2540 hundredths of a millimetre make an inch, so at Scale 1.0 a value of 2540 gives 96 px,
    // and at Scale 1.5 it gives 144 px.
    if (Cache == PxNotComputed)
        Cache = static_cast<Integer>(Round(Scale() * MM * 96.0 / 2540.0));
    return Cache;
}

void TView::SetPixel(int Value, Extended& MM, Integer& Cache)
{
    // An equal value means MM already maps to it, and returning here avoids rounding drift in MM.
    if (Value == Cache)
        return;
    // Inverse of PixelOf, so at Scale 2.0 a Value of 96 gives MM = 96 × 2540 / 96 / 2 = 1270.
    MM = static_cast<Extended>(Value) * 2540.0 / 96.0 / Scale();
    Cache = Value;
}

int TView::GetLeft()
{
    return IsBandArea() ? -1 : PixelOf(FLeftMM, FLeftPx);
}

int TView::GetTop()
{
    return PixelOf(FTopMM, FTopPx);
}

int TView::GetWidth()
{
    return IsBandArea() ? BandAreaWidth() : PixelOf(FWidthMM, FWidthPx);
}

int TView::GetHeight()
{
    return PixelOf(FHeightMM, FHeightPx);
}

void TView::SetLeft(int Value)
{
    SetPixel(IsBandArea() ? -1 : Value, FLeftMM, FLeftPx);
}

void TView::SetTop(int Value)
{
    SetPixel(Value, FTopMM, FTopPx);
}

void TView::SetWidth(int Value)
{
    SetPixel(IsBandArea() ? BandAreaWidth() : Value, FWidthMM, FWidthPx);
}

void TView::SetHeight(int Value)
{
    SetPixel(Value, FHeightMM, FHeightPx);
}

void TView::SetLeftMM(Extended Value)
{
    SetMillimetres(Value, FLeftMM, FLeftPx);
}

void TView::SetTopMM(Extended Value)
{
    SetMillimetres(Value, FTopMM, FTopPx);
}

void TView::SetWidthMM(Extended Value)
{
    SetMillimetres(Value, FWidthMM, FWidthPx);
}

void TView::SetHeightMM(Extended Value)
{
    SetMillimetres(Value, FHeightMM, FHeightPx);
}

void TView::InvalidatePixelCache()
{
    FTopPx = FHeightPx = FWidthPx = FLeftPx = PxNotComputed;
}

TRect TView::GetBoundsRect()
{
    // Left is read once so Right is derived from the same value and the width is preserved.
    const int L = GetLeft();
    const int T = GetTop();
    return Rect(L, T, L + GetWidth(), T + GetHeight());
}

void TView::SetBoundsRect(const TRect& R)
{
    SetLeft(R.Left);
    SetTop(R.Top);
    // Width and height come from edge differences, so SetBoundsRect(GetBoundsRect()) changes
    // nothing.
    SetWidth(R.Right - R.Left);
    SetHeight(R.Bottom - R.Top);
}

TRect TView::GetDisplayRect()
{
    TRect R = GetBoundsRect();
    if (Document && !Document->OutputMode) {
        // A band area spans the whole page width, so it is shifted only vertically.
        const int DX = IsBandArea() ? 0 : Document->OffsetX;
        R.Left += DX;
        R.Right += DX;
        R.Top += Document->OffsetY;
        R.Bottom += Document->OffsetY;
    }
    return R;
}

void TView::SetDisplayRect(const TRect& R)
{
    // Subtracts exactly the offsets GetDisplayRect adds, so the two calls round-trip.
    TRect B = R;
    if (Document && !Document->OutputMode) {
        const int DX = IsBandArea() ? 0 : Document->OffsetX;
        B.Left -= DX;
        B.Right -= DX;
        B.Top -= Document->OffsetY;
        B.Bottom -= Document->OffsetY;
    }
    SetBoundsRect(B);
}

bool TView::PointInView(int X, int Y)
{
    return PtInRect(GetDisplayRect(), Point(X, Y));
}

bool TView::InRect(const TRect& S, bool WholeOnly)
{
    const TRect R = GetDisplayRect();
    // Containment is tested first, so a rectangle equal to S counts as inside even with WholeOnly.
    if (R.Left >= S.Left && R.Right <= S.Right && R.Top >= S.Top && R.Bottom <= S.Bottom)
        return true;
    // The strict inequalities mean only an element overhanging S on all four sides is rejected
    // here.
    if (R.Left < S.Left && R.Right > S.Right && R.Top < S.Top && R.Bottom > S.Bottom)
        return false;
    return !WholeOnly && R.Left <= S.Right && R.Right >= S.Left && R.Top <= S.Bottom &&
           R.Bottom >= S.Top;
}

bool TView::InView(TView* Other, bool WholeOnly)
{
    return InRect(Other->GetDisplayRect(), WholeOnly);
}

TRect TView::GetInvalidateRect()
{
    TRect R = GetDisplayRect();
    // The growth covers the frame and selection marks: FrameWidth 1 gives (5 + 1) / 2 + 1 = 4, and
    // FrameWidth 9 gives (9 + 1) / 2 + 1 = 6.
    const int Grow = (std::max(FrameWidth, 5) + 1) / 2 + 1;
    R.Left -= Grow;
    R.Top -= Grow;
    R.Right += Grow;
    R.Bottom += Grow;
    if (Kind == vkPicture || Kind == vkOwnerDraw) {
        R.Right = std::max(R.Right, R.Left + 20);
        R.Bottom = std::max(R.Bottom, R.Top + 20);
    }
    return R;
}

void TView::SetHorzAlign(int Value)
{
    // Only bits 0-1 are replaced, and any higher bits of Value are dropped.
    Alignment = (Alignment & ~Cardinal(3)) | (static_cast<Cardinal>(Value) & 3);
}

void TView::SetVertAlign(int Value)
{
    // Only bits 3 and 7 of Value are kept, so callers pass the same masked form VertAlign returns.
    Alignment = (Alignment & ~Cardinal(0x88)) | (static_cast<Cardinal>(Value) & 0x88);
}

void TView::SetWordWrap(bool Value)
{
    Alignment = Value ? (Alignment | 0x200) : (Alignment & ~Cardinal(0x200));
}

void TView::SetVertical(bool Value)
{
    Alignment = Value ? (Alignment | 0x10) : (Alignment & ~Cardinal(0x10));
}

void TView::SetSelected(bool Value)
{
    Selected = Value;
    // The page recounts its selected elements later instead of adjusting a count here.
    if (Page)
        Page->InvalidateSelectedCount();
}

void TView::AssignFont(TFont* Font)
{
    FontName = Font->Name().SubString(1, 80);
    FontSize = Font->Size();
    FontColor = Font->Color();
    const TFontStyles Style = Font->Style();
    // Strikeout and any other styles are not recorded.
    FontStyle = static_cast<Word>((Style.Contains(fsItalic) ? 1 : 0) |
                                  (Style.Contains(fsBold) ? 2 : 0) |
                                  (Style.Contains(fsUnderline) ? 4 : 0));
}

void TView::SetKindFromRecord(Byte Value)
{
    Kind = Value;
    if (Kind == vkPicture)
        Picture = std::make_shared<TBitmap>();
}

void TView::ApplyColorPair(Integer Value)
{
    // div and mod truncate toward zero, as the stored values expect.
    FontColor = IndexToColor(Value / 256);
    // For example, Value 0x0305 gives font index 3 and fill index 5.
    FillColor = IndexToColor(Value % 256);
}
