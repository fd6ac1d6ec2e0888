// Drawing objects, stock objects, system colours and metrics, device
// contexts and their state, device capabilities, DIBs, regions and
// clipping, and the rectangle helpers.

#include "platform/winapi/DcBackend.h"
#include "platform/winapi/GdiPrivate.h"
#include "platform/winapi/SystemMetrics.h"

#include <QPaintDevice>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- conversions -------------------------------------------------------------

QColor ToQColor(COLORREF C)
{
    // Only the red, green and blue bytes of the COLORREF are read, so any flag in its high byte is
    // dropped and the colour is always opaque.
    return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

QRgb ToRgb(COLORREF C)
{
    return qRgb(GetRValue(C), GetGValue(C), GetBValue(C));
}

COLORREF FromRgb(QRgb C)
{
    return RGB(qRed(C), qGreen(C), qBlue(C));
}

// Each byte becomes exactly one UTF-16 unit through the CP1251 table, so the result has Count
// characters; a zero or negative Count gives an empty string without reading Bytes.
QString ToQString(const char* Bytes, int Count)
{
    if (Count <= 0)
        return {};
    QString Out(Count, Qt::Uninitialized);
    QChar* To = Out.data();
    for (int I = 0; I < Count; ++I)
        To[I] = QChar(static_cast<char16_t>(cp1251::ToUnicode(static_cast<unsigned char>(Bytes[I]))));
    return Out;
}

QString ToQString(const AnsiString& S)
{
    return ToQString(S.Data(), S.Length());
}

AnsiString FromQString(const QString& S)
{
    return AnsiString::FromUtf8(S.toStdString());
}

namespace {

/// CP1251 byte of a code point, -1 when the page lacks it: FromUnicode by
/// a table, for texts of any length.
int ByteOfChar(char32_t C)
{
    // The table inverts cp1251::ToUnicode: it is indexed by code point and holds the byte that
    // produces it, or -1. It is built once, on first call, so each later lookup costs one index
    // instead of a search of 256 bytes.
    constexpr char32_t TableEnd = 0x2200;  // past the page's last character
    static const std::array<int16_t, TableEnd> Table = [] {
        std::array<int16_t, TableEnd> T {};
        T.fill(-1);
        // Bytes are written in ascending order, so if two bytes gave the same code point the
        // higher byte would be the one kept.
        for (int B = 0; B < 256; ++B)
            T[cp1251::ToUnicode(static_cast<unsigned char>(B))] = static_cast<int16_t>(B);
        return T;
    }();
    // Code points at or above the table's end never belong to the page and return -1 without a
    // lookup.
    return C < TableEnd ? Table[C] : -1;
}

/// The byte a character outside the code page stands in for, -1 to drop
/// it, -2 when there is none ('?').
int OutsideStandIn(char32_t C)
{
    // The two negative values are the ones FromOutsideText tests: -1 leaves the character out, -2
    // writes '?'.
    constexpr int Drop = -1;
    constexpr int None = -2;
    constexpr int NoBreakSpace = 0xA0;
    switch (C) {
    case 0x0000: return Drop;  // would end the text wherever it is passed on
    case 0x2007:               // figure space
    case 0x202F: return NoBreakSpace;  // narrow no-break space, a thousands mark
    case 0x2010:               // hyphen
    case 0x2011:               // non-breaking hyphen
    case 0x2212: return '-';   // minus sign
    default: break;
    }
    // Other spacing characters become a plain space, and invisible format characters and combining
    // marks are dropped, since they add nothing once the base letter is written. For example, an
    // em space gives ' ', and a lone combining mark left after normalisation gives nothing.
    switch (QChar::category(C)) {
    case QChar::Separator_Space: return ' ';
    case QChar::Other_Format:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing: return Drop;
    default: break;
    }
    // A letter with an accent the code page lacks: the letter alone.
    if (QChar::decompositionTag(C) == QChar::Canonical) {
        // The decomposition starts with its base letter. For example, U+01CE (a with caron)
        // decomposes to 'a' followed by a combining caron; 'a' is in the page, so its byte is
        // returned.
        const QString Parts = QChar::decomposition(C);
        const uint Base = Parts.isEmpty() ? 0 : Parts.toUcs4().front();
        if (Base && ByteOfChar(Base) >= 0)
            return ByteOfChar(Base);
    }
    return None;
}

}  // namespace

AnsiString FromOutsideText(const QString& S)
{
    // Composing first (NFC) lets a letter typed as base plus combining mark reach the table as one
    // character when the page has the composed form. For example, Cyrillic и followed by a
    // combining breve becomes й, which has its own byte.
    const QList<uint> Chars = S.normalized(QString::NormalizationForm_C).toUcs4();
    std::string Out;
    Out.reserve(Chars.size());
    for (const uint C : Chars) {
        int Byte = ByteOfChar(C);
        if (Byte < 0 || C == 0)
            Byte = OutsideStandIn(C);
        if (Byte >= 0)
            Out += static_cast<char>(Byte);
        else if (Byte == -2)
            Out += '?';
    }
    return AnsiString(std::move(Out));
}

QRect ToQRect(const TRect& R)
{
    // TRect keeps right and bottom as exclusive edges, so the width and height are plain
    // differences; FromQRect below turns them back the same way, and a round trip keeps the
    // rectangle unchanged.
    return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
}

TRect FromQRect(const QRect& R)
{
    return Rect(R.left(), R.top(), R.left() + R.width(), R.top() + R.height());
}

// Applies a binary raster operation to the pen colour P and the destination pixel D, bit by bit
// over the whole word.
QRgb Rop2(int Mode, QRgb P, QRgb D)
{
    QRgb R = 0;
    switch (Mode) {
    case R2_BLACK: R = 0; break;
    case R2_NOTMERGEPEN: R = ~(P | D); break;
    case R2_MASKNOTPEN: R = ~P & D; break;
    case R2_NOTCOPYPEN: R = ~P; break;
    case R2_MASKPENNOT: R = P & ~D; break;
    case R2_NOT: R = ~D; break;
    case R2_XORPEN: R = P ^ D; break;
    case R2_NOTMASKPEN: R = ~(P & D); break;
    case R2_MASKPEN: R = P & D; break;
    case R2_NOTXORPEN: R = ~(P ^ D); break;
    case R2_NOP: R = D; break;
    case R2_MERGENOTPEN: R = ~P | D; break;
    case R2_MERGEPEN: R = P | D; break;
    case R2_MERGEPENNOT: R = P | ~D; break;
    case R2_WHITE: R = 0xFFFFFF; break;
    default: R = P; break;  // R2_COPYPEN and unknown modes copy
    }
    // The operators also flip the alpha byte, so only the 24 colour bits are kept and the pixel is
    // forced opaque. For example, R2_XORPEN with a white pen over 0x123456 gives 0xEDCBA9 and
    // alpha 0xFF.
    return 0xFF000000u | (R & 0x00FFFFFFu);
}

// ---- objects -------------------------------------------------------------------

GdiObject* AsKind(HGDIOBJ Object, GdiKind Kind)
{
    // A null handle, or a handle of another kind, gives null; callers can therefore take any
    // HGDIOBJ and treat a wrong kind the same way as a missing one.
    return Object && Object->Kind == Kind ? Object : nullptr;
}

namespace {

GdiObject* NewStock(GdiKind Kind)
{
    GdiObject* O = new GdiObject(Kind);
    // The Stock flag makes DeleteObject refuse the object and keeps Release from ever freeing it,
    // however its count falls.
    O->Stock = true;
    return O;
}

// Stock objects live for the whole process; they are created on first use.
GdiObject* StockObject(int Index)
{
    // An index within the array that no entry below fills holds null, as does an index outside it,
    // so GetStockObject returns null for both.
    static std::array<GdiObject*, 18> Objects = [] {
        std::array<GdiObject*, 18> A {};
        const auto Brush = [](int Style, COLORREF C) {
            GdiObject* O = NewStock(GdiKind::Brush);
            O->BrushStyle = Style;
            O->BrushColor = C;
            return O;
        };
        const auto Pen = [](int Style, COLORREF C) {
            GdiObject* O = NewStock(GdiKind::Pen);
            O->PenStyle = Style;
            O->PenColor = C;
            return O;
        };
        A[WHITE_BRUSH] = Brush(BS_SOLID, RGB(255, 255, 255));
        A[LTGRAY_BRUSH] = Brush(BS_SOLID, RGB(192, 192, 192));
        A[GRAY_BRUSH] = Brush(BS_SOLID, RGB(128, 128, 128));
        A[DKGRAY_BRUSH] = Brush(BS_SOLID, RGB(64, 64, 64));
        A[BLACK_BRUSH] = Brush(BS_SOLID, RGB(0, 0, 0));
        A[NULL_BRUSH] = Brush(BS_NULL, 0);
        A[WHITE_PEN] = Pen(PS_SOLID, RGB(255, 255, 255));
        A[BLACK_PEN] = Pen(PS_SOLID, RGB(0, 0, 0));
        A[NULL_PEN] = Pen(PS_NULL, 0);
        LOGFONT System;
        System.lfHeight = 16;
        System.lfWeight = FW_BOLD;
        System.lfFaceName = "System";
        A[SYSTEM_FONT] = NewStock(GdiKind::Font);
        A[SYSTEM_FONT]->LogFont = System;
        LOGFONT Gui;
        Gui.lfHeight = -11;
        Gui.lfFaceName = "MS Sans Serif";
        A[DEFAULT_GUI_FONT] = NewStock(GdiKind::Font);
        A[DEFAULT_GUI_FONT]->LogFont = Gui;
        return A;
    }();
    if (Index < 0 || Index >= static_cast<int>(Objects.size()))
        return nullptr;
    return Objects[static_cast<size_t>(Index)];
}

// The 1 x 1 monochrome bitmap a fresh memory DC holds.
GdiObject* StockBitmap()
{
    // CreateCompatibleBitmap tests for this exact object to tell a memory DC that has not yet
    // selected a bitmap of its own, which is why a single instance is shared by all such DCs.
    static GdiObject* Bitmap = [] {
        GdiObject* O = NewStock(GdiKind::Bitmap);
        O->Image = QImage(1, 1, QImage::Format_RGB32);
        O->Image.fill(qRgb(0, 0, 0));
        O->Monochrome = true;
        return O;
    }();
    return Bitmap;
}

// SelectCount counts every place that holds the object: the current state of a DC, each state
// saved by SaveDC, and a memory DC's selected bitmap.
void Retain(HGDIOBJ O)
{
    if (O)
        ++O->SelectCount;
}

void Release(HGDIOBJ O)
{
    if (!O)
        return;
    --O->SelectCount;
    // An object is freed here only when DeleteObject was called while it was still held and the
    // last holder has now let it go; without that request it stays alive at zero.
    if (O->SelectCount <= 0 && O->DeletePending && !O->Stock)
        delete O;
}

}  // namespace

void RetainGdiObject(HGDIOBJ Object)
{
    Retain(Object);
}

void ReleaseGdiObject(HGDIOBJ Object)
{
    Release(Object);
}

HGDIOBJ GetStockObject(int Index)
{
    return StockObject(Index);
}

HBRUSH GetSysColorBrush(int Index)
{
    // One brush for each system colour index, made on first request and kept for the life of the
    // process; as stock objects they can never be deleted.
    static std::array<GdiObject*, COLOR_ENDCOLORS + 1> Brushes {};
    if (Index < 0 || Index > COLOR_ENDCOLORS)
        return nullptr;
    GdiObject*& B = Brushes[static_cast<size_t>(Index)];
    if (!B)
        B = NewStock(GdiKind::Brush);
    // The system colours can change (tests); the brush follows them.
    B->BrushColor = GetSysColor(Index);
    return B;
}

COLORREF GetSysColor(int Index)
{
    const SystemMetrics& M = SystemMetrics::Current();
    // An index outside the table gives 0, which reads as black for colours and as a zero metric in
    // GetSystemMetrics.
    if (Index < 0 || Index >= static_cast<int>(M.Colors.size()))
        return 0;
    return M.Colors[static_cast<size_t>(Index)];
}

int GetSystemMetrics(int Index)
{
    const SystemMetrics& M = SystemMetrics::Current();
    if (Index < 0 || Index >= static_cast<int>(M.Metrics.size()))
        return 0;
    return M.Metrics[static_cast<size_t>(Index)];
}

HPEN CreatePen(int Style, int Width, COLORREF Color)
{
    GdiObject* O = new GdiObject(GdiKind::Pen);
    O->PenStyle = Style;
    O->PenWidth = Width;
    // The high byte of the COLORREF is cleared, so the stored pen colour is always a plain 24-bit
    // RGB value; the brush constructors below do the same.
    O->PenColor = Color & 0xFFFFFF;
    return O;
}

HBRUSH CreateSolidBrush(COLORREF Color)
{
    GdiObject* O = new GdiObject(GdiKind::Brush);
    O->BrushStyle = BS_SOLID;
    O->BrushColor = Color & 0xFFFFFF;
    return O;
}

HBRUSH CreateHatchBrush(int Hatch, COLORREF Color)
{
    GdiObject* O = new GdiObject(GdiKind::Brush);
    O->BrushStyle = BS_HATCHED;
    O->Hatch = Hatch;
    O->BrushColor = Color & 0xFFFFFF;
    return O;
}

HBRUSH CreatePatternBrush(HBITMAP Bitmap)
{
    GdiObject* B = AsKind(Bitmap, GdiKind::Bitmap);
    if (!B)
        return nullptr;
    // Drawing still held by a painter on the bitmap is written into its image first. The brush
    // keeps a copy, so later drawing on the bitmap, or deleting it, leaves the brush unchanged.
    FlushBitmap(B);
    GdiObject* O = new GdiObject(GdiKind::Brush);
    O->BrushStyle = BS_PATTERN;
    O->Pattern = B->Image.copy();
    O->MonoPattern = B->Monochrome;
    return O;
}

HFONT CreateFontIndirect(const LOGFONT& LogFont)
{
    GdiObject* O = new GdiObject(GdiKind::Font);
    O->LogFont = LogFont;
    return O;
}

BOOL GetObject(HFONT Font, LOGFONT& LogFont)
{
    GdiObject* F = AsKind(Font, GdiKind::Font);
    if (!F)
        return false;
    LogFont = F->LogFont;
    return true;
}

HBITMAP CreateBitmapObject(QImage Image, bool Monochrome)
{
    GdiObject* O = new GdiObject(GdiKind::Bitmap);
    // Bitmaps are always stored as RGB32; an image already in that format is moved in without
    // conversion.
    O->Image = Image.format() == QImage::Format_RGB32 ? std::move(Image)
                                                      : Image.convertToFormat(QImage::Format_RGB32);
    O->Monochrome = Monochrome;
    return O;
}

HBITMAP CreateBitmap(int Width, int Height, UINT /*Planes*/, UINT BitsPerPixel, const void* Bits)
{
    // A zero or negative size still yields a 1 x 1 image, and the image starts black.
    QImage Image(std::max(Width, 1), std::max(Height, 1), QImage::Format_RGB32);
    Image.fill(qRgb(0, 0, 0));
    const bool Mono = BitsPerPixel == 1;
    if (Bits && Mono) {
        // Rows of 1-bit pixels, most significant bit first, padded to words.
        const auto* P = static_cast<const unsigned char*>(Bits);
        // Each row is padded to whole 16-bit words. For example, a width of 10 takes (10 + 15) /
        // 16 * 2 = 2 bytes per row, and a width of 17 takes 4. Only 1-bit data is read from Bits;
        // for any other depth the image stays black.
        const int Stride = ((Width + 15) / 16) * 2;
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                if (P[Y * Stride + X / 8] & (0x80 >> (X % 8)))
                    Image.setPixel(X, Y, qRgb(255, 255, 255));
    }
    return CreateBitmapObject(std::move(Image), Mono);
}

HBITMAP CreateCompatibleBitmap(HDC DC, int Width, int Height)
{
    // A memory DC that still holds the stock 1 x 1 bitmap yields a 1-bit bitmap; every other DC,
    // including null, yields a 32-bit one.
    const bool Mono = DC && DC->Memory && DC->Bitmap == StockBitmap();
    return CreateBitmap(Width, Height, 1, Mono ? 1 : 32, nullptr);
}

void FlushBitmap(HBITMAP Bitmap)
{
    // PainterOwner is the DC whose painter may still hold drawing for this bitmap, and Flush
    // writes that drawing into Image before the image is read or freed.
    if (Bitmap && Bitmap->PainterOwner)
        Bitmap->PainterOwner->Flush();
}

BOOL DeleteObject(HGDIOBJ Object)
{
    // Stock objects are never deleted, and the call reports failure for them.
    if (!Object || Object->Stock)
        return false;
    if (Object->Kind == GdiKind::Bitmap)
        FlushBitmap(Object);
    // While the object is still selected or saved somewhere, deletion is only marked; Release
    // frees it once the last holder lets it go, and the call already reports success.
    if (Object->SelectCount > 0) {
        Object->DeletePending = true;
        return true;
    }
    delete Object;
    return true;
}

HPEN ExtCreatePen(DWORD Style, DWORD Width, const LOGBRUSH& Brush, DWORD StyleCount, const DWORD* StyleArray)
{
    const int PenStyle = static_cast<int>(Style & PS_STYLE_MASK);
    const bool Geometric = (Style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Styles past PS_ALTERNATE and unknown pen types are rejected before any object is made.
    if (PenStyle > PS_ALTERNATE || (Style & PS_TYPE_MASK) > PS_GEOMETRIC)
        return nullptr;
    // A cosmetic pen is one pixel wide; PS_ALTERNATE is cosmetic only.
    if ((!Geometric && Width != 1) || (Geometric && PenStyle == PS_ALTERNATE))
        return nullptr;
    if (PenStyle == PS_USERSTYLE) {
        // A user style needs between 1 and 16 dash lengths, not all of them zero; otherwise the
        // call returns null.
        if (!StyleArray || StyleCount == 0 || StyleCount > 16)
            return nullptr;
        if (std::all_of(StyleArray, StyleArray + StyleCount, [](DWORD L) { return L == 0; }))
            return nullptr;
    }
    COLORREF Color = 0;
    switch (Brush.lbStyle) {
    case BS_SOLID:
    case BS_HATCHED: Color = Brush.lbColor & 0xFFFFFF; break;
    case BS_NULL: break;
    default:
        // Pattern pens draw in black; the program never asks for them.
        break;
    }
    GdiObject* O = new GdiObject(GdiKind::Pen);
    // A null brush turns the pen into PS_NULL whatever style was asked for, so it draws nothing.
    O->PenStyle = Brush.lbStyle == BS_NULL ? PS_NULL : PenStyle;
    // The width is capped at 0x7FFF so it fits the int field as a positive value.
    O->PenWidth = static_cast<int>(std::min<DWORD>(Width, 0x7FFF));
    O->PenColor = Color;
    O->Geometric = Geometric;
    O->EndCap = static_cast<int>(Style & PS_ENDCAP_MASK);
    O->Join = static_cast<int>(Style & PS_JOIN_MASK);
    if (PenStyle == PS_USERSTYLE)
        O->UserStyle.assign(StyleArray, StyleArray + StyleCount);
    return O;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH& Brush)
{
    switch (Brush.lbStyle) {
    case BS_SOLID: return CreateSolidBrush(Brush.lbColor);
    case BS_NULL: {
        GdiObject* O = new GdiObject(GdiKind::Brush);
        O->BrushStyle = BS_NULL;
        return O;
    }
    case BS_HATCHED:
        if (Brush.lbHatch > HS_DIAGCROSS)
            return nullptr;
        return CreateHatchBrush(static_cast<int>(Brush.lbHatch), Brush.lbColor);
    // For these styles lbHatch carries a bitmap handle or a pointer to a packed DIB instead of a
    // hatch index, and for BS_DIBPATTERNPT the low word of lbColor carries the colour usage.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(Brush.lbHatch));
    case BS_DIBPATTERNPT:
        return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(Brush.lbHatch), Brush.lbColor & 0xFFFF);
    default: return nullptr;
    }
}

// Gives the byte size of the header plus the colour table or masks that follow it. For example, 8
// bits with biClrUsed 0 gives 40 + 256 * 4 = 1064; 4 bits with biClrUsed 20 is capped at 16
// colours, giving 104; BI_BITFIELDS with a 40-byte header gives 40 + 12 = 52.
size_t DibHeaderBytes(const BITMAPINFOHEADER& H)
{
    size_t Colors = 0;
    if (H.biBitCount <= 8)
        Colors = H.biClrUsed ? std::min<size_t>(H.biClrUsed, size_t(1) << H.biBitCount) : size_t(1) << H.biBitCount;
    else if (H.biCompression == BI_BITFIELDS && H.biSize == sizeof(BITMAPINFOHEADER))
        Colors = 3;  // the three masks follow the header
    return H.biSize + Colors * sizeof(RGBQUAD);
}

namespace {

// Where a mask's lowest bit is and how many bits it spans.
struct Channel {
    int Shift = 0;
    int Bits = 0;
    // Only the lowest run of set bits in the mask is measured. For example, 0x03E0 gives Shift 5
    // and Bits 5, and a zero mask leaves both at 0.
    explicit Channel(DWORD Mask)
    {
        if (!Mask)
            return;
        while (!(Mask & 1)) {
            Mask >>= 1;
            ++Shift;
        }
        while (Mask & 1) {
            Mask >>= 1;
            ++Bits;
        }
    }
    // Scales the channel's value to 0..255, rounding to nearest. For example, a 5-bit value of 31
    // gives (31 * 255 + 15) / 31 = 255 and 16 gives 132; a channel with no bits always reads 0.
    int Of(DWORD V) const
    {
        if (!Bits)
            return 0;
        const DWORD Max = (Bits >= 32) ? 0xFFFFFFFFu : ((1u << Bits) - 1);
        const DWORD C = (V >> Shift) & Max;
        return static_cast<int>(Max ? (C * 255 + Max / 2) / Max : 0);
    }
};

}  // namespace

// Rows, when given, replaces the header's height, so only that many rows are read; the orientation
// still comes from the sign of biHeight.
std::optional<QImage> DibToImage(const BITMAPINFO& Info, const void* Bits, std::optional<int> Rows)
{
    const BITMAPINFOHEADER& H = Info.bmiHeader;
    constexpr int MaxSide = 16384;
    // Width is capped at 16384 pixels and the height at 16384 rows either way; a zero height is
    // refused because it names no orientation.
    if (!Bits || H.biSize < sizeof(BITMAPINFOHEADER) || H.biWidth <= 0 || H.biWidth > MaxSide
        || H.biHeight == 0 || H.biHeight < -MaxSide || H.biHeight > MaxSide)
        return std::nullopt;
    const int Bpp = H.biBitCount;
    if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 16 && Bpp != 24 && Bpp != 32)
        return std::nullopt;
    // Compressed DIBs are refused, and bit masks are accepted only at 16 and 32 bits.
    if (H.biCompression != BI_RGB && !(H.biCompression == BI_BITFIELDS && (Bpp == 16 || Bpp == 32)))
        return std::nullopt;
    const int Width = H.biWidth;
    const int Height = Rows ? *Rows : std::abs(H.biHeight);
    // A sheet at 600 dpi has about 35 million pixels; a picture larger than
    // that is refused rather than allocated.
    constexpr int64_t MaxPixels = 64 * 1024 * 1024;
    // The pixel cap applies after Rows has chosen the height. For example, 16384 x 16384 is about
    // 268 million pixels and is refused, while 8192 x 8192 (about 67 million) passes.
    if (Height <= 0 || Height > MaxSide || static_cast<int64_t>(Width) * Height > MaxPixels)
        return std::nullopt;
    const bool BottomUp = H.biHeight > 0;
    const auto* Table = reinterpret_cast<const unsigned char*>(&Info) + H.biSize;
    QList<QRgb> Palette;
    if (Bpp <= 8) {
        // The palette length matches DibHeaderBytes, so it is bounded by both biClrUsed and the
        // bit depth; RGBQUAD stores blue, green, red, so the bytes are read in reverse.
        const size_t Count = (DibHeaderBytes(H) - H.biSize) / sizeof(RGBQUAD);
        for (size_t I = 0; I < Count; ++I)
            Palette << qRgb(Table[I * 4 + 2], Table[I * 4 + 1], Table[I * 4]);
    }
    // Without BI_BITFIELDS, 16-bit pixels are read as 5-5-5 and 32-bit pixels as 8-8-8.
    DWORD Masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (Bpp == 32)
        Masks[0] = 0xFF0000, Masks[1] = 0xFF00, Masks[2] = 0xFF;
    // With the 40-byte header the masks follow it; a larger header holds them inside itself at
    // offset 40.
    if (H.biCompression == BI_BITFIELDS)
        std::memcpy(Masks, H.biSize == sizeof(BITMAPINFOHEADER) ? Table
                                                                 : reinterpret_cast<const unsigned char*>(&Info) + 40,
            sizeof(Masks));
    const Channel R(Masks[0]), G(Masks[1]), B(Masks[2]);
    // Rows are padded to four bytes. For example, 3 pixels at 24 bits take 9 bytes, stored in 12.
    const size_t Stride = ((static_cast<size_t>(Width) * Bpp + 31) / 32) * 4;
    const auto* Data = static_cast<const unsigned char*>(Bits);
    QImage Image(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Height; ++Y) {
        // A positive biHeight stores rows bottom-up, so output row Y reads stored row Height - 1 -
        // Y; a negative one stores them top-down.
        const unsigned char* Row = Data + Stride * static_cast<size_t>(BottomUp ? Height - 1 - Y : Y);
        auto* Out = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < Width; ++X) {
            int Index = 0;
            switch (Bpp) {
            case 1: Index = (Row[X / 8] >> (7 - X % 8)) & 1; break;
            case 4: Index = (Row[X / 2] >> (X % 2 ? 0 : 4)) & 0xF; break;
            case 8: Index = Row[X]; break;
            case 16: {
                // 16-bit pixels are little-endian.
                const DWORD V = Row[X * 2] | (Row[X * 2 + 1] << 8);
                Out[X] = qRgb(R.Of(V), G.Of(V), B.Of(V));
                continue;
            }
            case 24: Out[X] = qRgb(Row[X * 3 + 2], Row[X * 3 + 1], Row[X * 3]); continue;
            default: {
                DWORD V = 0;
                std::memcpy(&V, Row + X * 4, 4);
                Out[X] = qRgb(R.Of(V), G.Of(V), B.Of(V));
                continue;
            }
            }
            // An index past the colour table reads as black.
            Out[X] = Index < Palette.size() ? Palette[Index] : qRgb(0, 0, 0);
        }
    }
    return Image;
}

// Reads a whole BMP file: a 14-byte file header whose bits offset is at byte 10, then a DIB header
// and table, then rows. Monochrome is set only for 1-bit files whose colour table holds nothing
// but pure black and pure white.
std::optional<QImage> BmpFileToImage(const std::string& Bytes, bool& Monochrome)
{
    Monochrome = false;
    constexpr size_t FileHeader = 14;
    constexpr size_t LargestHeader = 124;  // BITMAPV5HEADER
    const size_t Size = Bytes.size();
    if (Size < FileHeader + sizeof(BITMAPINFOHEADER) || Bytes[0] != 'B' || Bytes[1] != 'M')
        return std::nullopt;
    const auto Dword = [&Bytes](size_t At) {
        DWORD V = 0;
        std::memcpy(&V, Bytes.data() + At, sizeof(V));
        return V;
    };
    // OffBits is where the pixel rows start, counted from the start of the file.
    const DWORD OffBits = Dword(10);
    BITMAPINFOHEADER H;
    std::memcpy(&H, Bytes.data() + FileHeader, sizeof(H));
    // The header must lie within the bytes and be no larger than the 124-byte header the code
    // knows; a zero bit count or one above 32 is refused before any size is derived from it.
    if (H.biSize < sizeof(BITMAPINFOHEADER) || H.biSize > LargestHeader
        || H.biSize > Size - FileHeader || H.biBitCount == 0 || H.biBitCount > 32)
        return std::nullopt;
    // Masks of a larger header sit inside it, after the first 40 bytes.
    if (H.biCompression == BI_BITFIELDS && H.biSize > sizeof(BITMAPINFOHEADER) && H.biSize < 52)
        return std::nullopt;
    const size_t InfoBytes = DibHeaderBytes(H);
    if (InfoBytes > Size - FileHeader || H.biWidth <= 0 || H.biHeight == 0
        || H.biHeight == INT32_MIN)
        return std::nullopt;
    // An offset of 0 means the rows follow the header and table directly.
    const size_t Bits = OffBits ? OffBits : FileHeader + InfoBytes;
    const size_t Stride = ((static_cast<size_t>(H.biWidth) * H.biBitCount + 31) / 32) * 4;
    const size_t Rows = static_cast<size_t>(std::abs(H.biHeight));
    // The header's sizes are checked against the bytes there are, never
    // trusted for an allocation.
    if (Bits < FileHeader + InfoBytes || Bits > Size || Rows > (Size - Bits) / Stride)
        return std::nullopt;
    // BITMAPINFO wants its own alignment.
    std::vector<uint32_t> Info((InfoBytes + 3) / 4 + 1, 0);
    std::memcpy(Info.data(), Bytes.data() + FileHeader, InfoBytes);
    const auto& Header = *reinterpret_cast<const BITMAPINFO*>(Info.data());
    std::optional<QImage> Image = DibToImage(Header, Bytes.data() + Bits, std::nullopt);
    if (Image && H.biBitCount == 1) {
        const auto* Table = reinterpret_cast<const unsigned char*>(Info.data()) + H.biSize;
        const size_t Colors = (InfoBytes - H.biSize) / sizeof(RGBQUAD);
        Monochrome = true;
        for (size_t I = 0; I < Colors; ++I) {
            const unsigned char* C = Table + I * 4;
            const bool Black = C[0] == 0 && C[1] == 0 && C[2] == 0;
            const bool White = C[0] == 255 && C[1] == 255 && C[2] == 255;
            Monochrome = Monochrome && (Black || White);
        }
    }
    return Image;
}

HBRUSH CreateDIBPatternBrushPt(const void* PackedDib, UINT Usage)
{
    // Only DIB_RGB_COLORS is accepted; the pixel rows are taken to follow the header and its
    // colour table directly.
    if (!PackedDib || Usage != DIB_RGB_COLORS)
        return nullptr;
    const auto& Info = *static_cast<const BITMAPINFO*>(PackedDib);
    const auto* Bits = static_cast<const unsigned char*>(PackedDib) + DibHeaderBytes(Info.bmiHeader);
    std::optional<QImage> Image = DibToImage(Info, Bits, std::nullopt);
    if (!Image)
        return nullptr;
    GdiObject* O = new GdiObject(GdiKind::Brush);
    O->BrushStyle = BS_PATTERN;
    O->Pattern = std::move(*Image);
    return O;
}

// ---- device contexts ------------------------------------------------------------------

DeviceContext::DeviceContext()
{
    // A new DC starts with the system font, a black pen and a white brush; they are retained so
    // that the releases in the destructor and in SelectObject stay balanced.
    S.Font = StockObject(SYSTEM_FONT);
    S.Pen = StockObject(BLACK_PEN);
    S.Brush = StockObject(WHITE_BRUSH);
    Retain(S.Font);
    Retain(S.Pen);
    Retain(S.Brush);
}

DeviceContext::~DeviceContext()
{
    // The backend may still have a painter open on the bitmap released below.
    Backend.reset();
    Release(S.Font);
    Release(S.Pen);
    Release(S.Brush);
    // Each saved state holds its own references, taken by SaveDC, and they are given back here.
    for (DcState& St : Saved) {
        Release(St.Font);
        Release(St.Pen);
        Release(St.Brush);
    }
    Release(Bitmap);
}

QSize DeviceContext::SurfaceSize() const
{
    // A DC without a backend has an empty surface, so its clip is empty and nothing is drawn.
    return Backend ? Backend->Size() : QSize(0, 0);
}

bool DeviceContext::IsMonochrome() const
{
    // The screen DC measures with a 1 x 1 bitmap but stands for the screen.
    return Backend && Backend->Monochrome() && !MeasureOnly;
}

QRegion DeviceContext::EffectiveClip() const
{
    const QRect Surface(QPoint(0, 0), SurfaceSize());
    // Most drawing is clipped by one region within the surface (a paint's
    // update region): it is shared as it is, where an intersection would
    // make a new region at every call.
    const QRegion* One = SystemClip ? (S.Clip ? nullptr : &*SystemClip) : (S.Clip ? &*S.Clip : nullptr);
    if (One && Surface.contains(One->boundingRect()))
        return *One;
    if (!SystemClip && !S.Clip) {
        // With no clip at all, the surface region is cached and rebuilt only when the surface size
        // changes.
        if (FSurfaceRegionSize != Surface.size()) {
            FSurfaceRegion = QRegion(Surface);
            FSurfaceRegionSize = Surface.size();
        }
        return FSurfaceRegion;
    }
    QRegion R(Surface);
    if (SystemClip)
        R &= *SystemClip;
    if (S.Clip)
        R &= *S.Clip;
    return R;
}

void DeviceContext::Touch(const QRect& DeviceRect)
{
    // The Changed callback, when one is set, learns which device rectangle was drawn over.
    if (Changed)
        Changed(*this, DeviceRect);
}

HDC CreateBitmapDC(HBITMAP Bitmap)
{
    HDC DC = new DeviceContext();
    DC->Bitmap = Bitmap;
    DC->Backend = MakeRasterBackend(Bitmap);
    // The DC holds the bitmap until it is deleted, so deleting the bitmap while it is selected is
    // only marked.
    Retain(Bitmap);
    return DC;
}

HDC CreateDeviceDC(QPaintDevice* Device)
{
    return CreateBackendDC(MakePainterBackend(Device));
}

HDC CreateBackendDC(std::unique_ptr<DcBackend> Backend)
{
    HDC DC = new DeviceContext();
    DC->Backend = std::move(Backend);
    return DC;
}

HDC CreateCompatibleDC(HDC /*DC*/)
{
    // The argument is not used; each memory DC starts on the shared stock bitmap, and the Memory
    // flag is what lets SelectObject later put a bitmap into it.
    HDC DC = CreateBitmapDC(StockBitmap());
    DC->Memory = true;
    return DC;
}

BOOL DeleteDC(HDC DC)
{
    if (!DC)
        return false;
    delete DC;
    return true;
}

HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object)
{
    if (!DC || !Object)
        return nullptr;
    HGDIOBJ* Slot = nullptr;
    switch (Object->Kind) {
    case GdiKind::Font: Slot = &DC->S.Font; break;
    case GdiKind::Pen: Slot = &DC->S.Pen; break;
    case GdiKind::Brush: Slot = &DC->S.Brush; break;
    case GdiKind::Bitmap:
        // A bitmap can be selected only into a memory DC whose backend accepts it; a failed
        // selection returns null and leaves the DC unchanged.
        if (!DC->Memory || !DC->Backend || !DC->Backend->SelectBitmap(Object))
            return nullptr;
        Slot = &DC->Bitmap;
        break;
    case GdiKind::Region:
        // A region is not held by the DC: its contents are copied into the clip, and the region
        // kind is returned in place of an object.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(DC, Object)));
    }
    HGDIOBJ Old = *Slot;
    // Selecting the object already selected changes no counts.
    if (Old == Object)
        return Old;
    Retain(Object);
    *Slot = Object;
    // The caller gets the old object back and may delete it; it stays alive
    // while still held in saved states.
    Release(Old);
    return Old;
}

int SetBkMode(HDC DC, int Mode)
{
    if (!DC)
        return 0;
    // Each of these setters returns the value it replaces; on a null DC they return 0, or
    // CLR_INVALID for colours.
    return std::exchange(DC->S.BkMode, Mode);
}
int GetBkMode(HDC DC) { return DC ? DC->S.BkMode : 0; }

COLORREF SetBkColor(HDC DC, COLORREF Color)
{
    if (!DC)
        return CLR_INVALID;
    return std::exchange(DC->S.BkColor, Color & 0xFFFFFF);
}
COLORREF GetBkColor(HDC DC) { return DC ? DC->S.BkColor : CLR_INVALID; }

COLORREF SetTextColor(HDC DC, COLORREF Color)
{
    if (!DC)
        return CLR_INVALID;
    return std::exchange(DC->S.TextColor, Color & 0xFFFFFF);
}
COLORREF GetTextColor(HDC DC) { return DC ? DC->S.TextColor : CLR_INVALID; }

UINT SetTextAlign(HDC DC, UINT Align)
{
    if (!DC)
        return 0;
    return std::exchange(DC->S.TextAlign, Align);
}
UINT GetTextAlign(HDC DC) { return DC ? DC->S.TextAlign : 0; }

int SetROP2(HDC DC, int Mode)
{
    if (!DC)
        return 0;
    return std::exchange(DC->S.Rop2, Mode);
}
int GetROP2(HDC DC) { return DC ? DC->S.Rop2 : 0; }

BOOL SetBrushOrgEx(HDC DC, int X, int Y, TPoint* Old)
{
    if (!DC)
        return false;
    if (Old)
        *Old = DC->S.BrushOrg;
    DC->S.BrushOrg = {X, Y};
    return true;
}

int SaveDC(HDC DC)
{
    if (!DC)
        return 0;
    // The state, clip included, is copied as it stands. The copy holds the same font, pen and
    // brush, so each gets one more reference. The selected bitmap is not part of the state and is
    // not saved.
    DC->Saved.push_back(DC->S);
    Retain(DC->S.Font);
    Retain(DC->S.Pen);
    Retain(DC->S.Brush);
    // The returned level counts from 1, and RestoreDC takes this value back.
    return static_cast<int>(DC->Saved.size());
}

BOOL RestoreDC(HDC DC, int Saved)
{
    if (!DC)
        return false;
    const int Depth = static_cast<int>(DC->Saved.size());
    // A negative value counts back from the newest save. For example, at depth 3, -1 means level 3
    // and -2 means level 2.
    const int Target = Saved < 0 ? Depth + Saved + 1 : Saved;
    if (Target < 1 || Target > Depth)
        return false;
    // Every level from the newest down to Target is popped, and each pop gives back the current
    // objects. The popped state's references pass to the current state. For example, restoring
    // level 2 at depth 3 pops twice and leaves depth 1.
    while (static_cast<int>(DC->Saved.size()) >= Target) {
        Release(DC->S.Font);
        Release(DC->S.Pen);
        Release(DC->S.Brush);
        DC->S = DC->Saved.back();
        DC->Saved.pop_back();
    }
    return true;
}

int GetDeviceCaps(HDC DC, int Index)
{
    const SystemMetrics& M = SystemMetrics::Current();
    // A null or measuring DC, or one without a backend, reports the screen: its size from the
    // system metrics and its resolution from the system DPI.
    QSize Size(M.Metrics[SM_CXSCREEN], M.Metrics[SM_CYSCREEN]);
    QSize Dpi(M.PixelsPerInch, M.PixelsPerInch);
    std::optional<PageGeometry> Page;
    if (DC && !DC->MeasureOnly && DC->Backend) {
        Size = DC->Backend->Size();
        Page = DC->Backend->Page();
        Dpi = DC->Backend->Dpi();
    }
    switch (Index) {
    case HORZRES: return Size.width();
    case VERTRES: return Size.height();
    // The size in millimetres comes from pixels and DPI. For example, 1920 pixels at 96 dpi gives
    // 1920 * 254 / 960 = 508 mm.
    case HORZSIZE: return Size.width() * 254 / (Dpi.width() * 10);
    case VERTSIZE: return Size.height() * 254 / (Dpi.height() * 10);
    case BITSPIXEL: return DC && DC->IsMonochrome() ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return DC && DC->IsMonochrome() ? 2 : -1;
    case LOGPIXELSX: return Dpi.width();
    case LOGPIXELSY: return Dpi.height();
    // Only a backend that reports a page gives physical sizes and offsets; all others give 0.
    case PHYSICALWIDTH: return Page ? Page->Physical.width() : 0;
    case PHYSICALHEIGHT: return Page ? Page->Physical.height() : 0;
    case PHYSICALOFFSETX: return Page ? Page->Offset.x() : 0;
    case PHYSICALOFFSETY: return Page ? Page->Offset.y() : 0;
    default: return 0;
    }
}

COLORREF GetNearestColor(HDC DC, COLORREF Color)
{
    return FromRgb(SurfaceRgb(DC && DC->IsMonochrome(), Color));
}

// ---- regions and clipping -------------------------------------------------------------------

namespace {

int RegionKind(const QRegion& R)
{
    if (R.isEmpty())
        return NULLREGION;
    return R.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom)
{
    GdiObject* O = new GdiObject(GdiKind::Region);
    // A rectangle with Right not greater than Left, or Bottom not greater than Top, gives an empty
    // region; reversed corners are not swapped.
    if (Right > Left && Bottom > Top)
        O->Region = QRegion(Left, Top, Right - Left, Bottom - Top);
    return O;
}

HRGN CreateRectRgnIndirect(const TRect& Rect)
{
    return CreateRectRgn(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

int CombineRgn(HRGN Dest, HRGN Source1, HRGN Source2, int Mode)
{
    GdiObject* D = AsKind(Dest, GdiKind::Region);
    GdiObject* A = AsKind(Source1, GdiKind::Region);
    GdiObject* B = AsKind(Source2, GdiKind::Region);
    // RGN_COPY needs only the first source. The result is computed before it is stored, so the
    // destination may also be one of the sources.
    if (!D || !A || (Mode != RGN_COPY && !B))
        return ERROR;
    switch (Mode) {
    case RGN_AND: D->Region = A->Region & B->Region; break;
    case RGN_OR: D->Region = A->Region | B->Region; break;
    case RGN_XOR: D->Region = A->Region ^ B->Region; break;
    case RGN_DIFF: D->Region = A->Region - B->Region; break;
    case RGN_COPY: D->Region = A->Region; break;
    default: return ERROR;
    }
    return RegionKind(D->Region);
}

BOOL PtInRegion(HRGN Region, int X, int Y)
{
    GdiObject* R = AsKind(Region, GdiKind::Region);
    return R && R->Region.contains(QPoint(X, Y));
}

int GetRgnBox(HRGN Region, TRect& Rect)
{
    GdiObject* R = AsKind(Region, GdiKind::Region);
    if (!R)
        return ERROR;
    // An empty region yields the all-zero rectangle.
    Rect = R->Region.isEmpty() ? TRect {} : FromQRect(R->Region.boundingRect());
    return RegionKind(R->Region);
}

BOOL OffsetRgn(HRGN Region, int X, int Y)
{
    GdiObject* R = AsKind(Region, GdiKind::Region);
    if (!R)
        return false;
    R->Region.translate(X, Y);
    return true;
}

int SelectClipRgn(HDC DC, HRGN Region)
{
    if (!DC)
        return ERROR;
    GdiObject* R = AsKind(Region, GdiKind::Region);
    // A null handle, or one that is not a region, removes the DC's own clip, leaving only the
    // system clip and the surface.
    if (!R) {
        DC->S.Clip.reset();
        return SIMPLEREGION;
    }
    // The region is taken in device units as it is, with no mapping applied, and is copied, so
    // later changes to the region leave the DC alone.
    DC->S.Clip = R->Region;
    return RegionKind(DC->EffectiveClip());
}

int ExtSelectClipRgn(HDC DC, HRGN Region, int Mode)
{
    if (!DC)
        return ERROR;
    if (Mode == RGN_COPY)
        return SelectClipRgn(DC, Region);
    GdiObject* R = AsKind(Region, GdiKind::Region);
    if (!R)
        return ERROR;
    // No clip stands for the whole surface.
    const QRegion Current = DC->S.Clip ? *DC->S.Clip : QRegion(QRect(QPoint(0, 0), DC->SurfaceSize()));
    switch (Mode) {
    // The region, in device units, is combined with the current clip.
    case RGN_AND: DC->S.Clip = Current & R->Region; break;
    case RGN_OR: DC->S.Clip = Current | R->Region; break;
    case RGN_XOR: DC->S.Clip = Current ^ R->Region; break;
    case RGN_DIFF: DC->S.Clip = Current - R->Region; break;
    default: return ERROR;
    }
    return RegionKind(DC->EffectiveClip());
}

namespace {

// A logical rectangle as a device region (its outline when turned).
QRegion DeviceRegion(HDC DC, int L, int T, int R, int B)
{
    // Reversed corners are swapped, so the rectangle always covers the area the caller named.
    if (R < L)
        std::swap(L, R);
    if (B < T)
        std::swap(T, B);
    const QRect Logical(L, T, R - L, B - T);
    const QTransform X = DC->S.ToDevice();
    // A mapping with rotation or shear turns the rectangle into a polygon, whose outline becomes
    // the region.
    if (AxisAligned(X))
        return QRegion(MapRect(X, Logical));
    return QRegion(X.map(QPolygon(Logical, /*closed=*/true)));
}

}  // namespace

int ExcludeClipRect(HDC DC, int Left, int Top, int Right, int Bottom)
{
    if (!DC)
        return ERROR;
    // With no clip set, the excluded rectangle is cut out of the whole surface.
    QRegion Current = DC->S.Clip ? *DC->S.Clip : QRegion(QRect(QPoint(0, 0), DC->SurfaceSize()));
    DC->S.Clip = Current - DeviceRegion(DC, Left, Top, Right, Bottom);
    return RegionKind(DC->EffectiveClip());
}

int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom)
{
    if (!DC)
        return ERROR;
    const QRegion R = DeviceRegion(DC, Left, Top, Right, Bottom);
    // With no clip set, the rectangle alone becomes the clip; EffectiveClip still limits it to the
    // surface.
    DC->S.Clip = DC->S.Clip ? (*DC->S.Clip & R) : R;
    return RegionKind(DC->EffectiveClip());
}

int GetClipBox(HDC DC, TRect& Rect)
{
    if (!DC)
        return ERROR;
    const QRegion Clip = DC->EffectiveClip();
    if (Clip.isEmpty()) {
        Rect = {};
        return NULLREGION;
    }
    // The device box back in logical units.
    const QRect Box = Clip.boundingRect();
    // The inverse mapping brings the device box back to logical units; min and max keep it ordered
    // when the mapping flips an axis.
    const QTransform Back = DC->S.ToDevice().inverted();
    const QPointF A = Back.map(QPointF(Box.left(), Box.top()));
    const QPointF B = Back.map(QPointF(Box.left() + Box.width(), Box.top() + Box.height()));
    Rect = {RoundDevice(std::min(A.x(), B.x())), RoundDevice(std::min(A.y(), B.y())),
        RoundDevice(std::max(A.x(), B.x())), RoundDevice(std::max(A.y(), B.y()))};
    return RegionKind(Clip);
}

BOOL RectVisible(HDC DC, const TRect& Rect)
{
    if (!DC)
        return false;
    const QRegion Clip = DC->EffectiveClip();
    if (Clip.isEmpty())
        return false;
    // The rectangle is mapped to device units and tested against the effective clip, system clip
    // included.
    const QRect Device = MapRect(DC->S.ToDevice(), ToQRect(Rect));
    return Clip.intersects(Device);
}

BOOL ScrollDC(HDC DC, int DX, int DY, const TRect* Scroll, const TRect* Clip, HRGN Update, TRect* UpdateRect)
{
    if (!DC || !DC->Backend || DC->MeasureOnly)
        return false;
    const QTransform X = DC->S.ToDevice();
    const QRect Surface(QPoint(0, 0), DC->SurfaceSize());
    // The area to move is the scroll rectangle, or the whole surface when none is given, cut by
    // the clip rectangle and the surface, all in device units.
    QRect Area = Scroll ? MapRect(X, ToQRect(*Scroll)) : Surface;
    if (Clip)
        Area &= MapRect(X, ToQRect(*Clip));
    Area &= Surface;
    if (!DC->Backend->Scroll(Area, DX, DY))
        return false;
    // Moved is the part that receives moved pixels. For example, with Area 0,0–100,100 and DY 10
    // it is rows 10 to 99, so rows 0 to 9 are uncovered.
    const QRect Moved = Area.translated(DX, DY) & Area;
    // The uncovered part, in logical units (the offset of the mapping).
    const QPoint Offset(RoundDevice(X.dx()), RoundDevice(X.dy()));
    const QRegion Uncovered = (QRegion(Area) - QRegion(Moved)).translated(-Offset);
    if (GdiObject* R = AsKind(Update, GdiKind::Region))
        R->Region = Uncovered;
    if (UpdateRect)
        *UpdateRect = Uncovered.isEmpty() ? TRect {} : FromQRect(Uncovered.boundingRect());
    // The whole scrolled area is reported changed, not just the uncovered strip.
    DC->Touch(Area);
    return true;
}

// ---- rectangles ------------------------------------------------------------------------------

BOOL SetRect(TRect& R, int Left, int Top, int Right, int Bottom)
{
    R = {Left, Top, Right, Bottom};
    return true;
}

BOOL SetRectEmpty(TRect& R)
{
    R = {};
    return true;
}

BOOL IsRectEmpty(const TRect& R)
{
    // A rectangle is empty when either edge pair is equal or reversed, so a zero-width rectangle
    // is empty.
    return R.Right <= R.Left || R.Bottom <= R.Top;
}

BOOL EqualRect(const TRect& A, const TRect& B)
{
    return A == B;
}

BOOL OffsetRect(TRect& R, int DX, int DY)
{
    R.Left += DX;
    R.Right += DX;
    R.Top += DY;
    R.Bottom += DY;
    return true;
}

BOOL InflateRect(TRect& R, int DX, int DY)
{
    // Negative amounts shrink the rectangle; nothing prevents it from turning inside out.
    R.Left -= DX;
    R.Right += DX;
    R.Top -= DY;
    R.Bottom += DY;
    return true;
}

BOOL IntersectRect(TRect& Dest, const TRect& A, const TRect& B)
{
    const TRect R {std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
        std::min(A.Bottom, B.Bottom)};
    // When the overlap is empty the result is set to the all-zero rectangle, and the call reports
    // false.
    if (IsRectEmpty(R)) {
        Dest = {};
        return false;
    }
    Dest = R;
    return true;
}

BOOL UnionRect(TRect& Dest, const TRect& A, const TRect& B)
{
    // An empty rectangle adds nothing to the union; when both are empty, Dest takes B and the call
    // returns false.
    if (IsRectEmpty(A)) {
        Dest = B;
    } else if (IsRectEmpty(B)) {
        Dest = A;
    } else {
        Dest = {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
    }
    return !IsRectEmpty(Dest);
}
