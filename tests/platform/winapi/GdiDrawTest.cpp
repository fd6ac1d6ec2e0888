// Pens, brushes, DIBs, polygons, curves, paths and clip combinations,
// checked pixel by pixel on bitmaps.

#include "platform/forms/Graphics.h"
#include "platform/winapi/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The colour every Surface starts as; a probe that reads White shows the drawing left that pixel
// untouched.
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF Red = RGB(255, 0, 0);

// A white bitmap of the given size and the device context of its canvas. Each test draws through
// DC with plain GDI calls, then reads the result back one pixel at a time with At.
struct Surface {
    TBitmap Bitmap;
    HDC DC;
    Surface(int W, int H)
    {
        // Fill the whole bitmap white before any test draws, so that any colour other than White a
        // probe finds comes from the test's own drawing.
        Bitmap.SetSize(W, H);
        Bitmap.Canvas()->Brush()->SetColor(clWhite);
        Bitmap.Canvas()->FillRect(Rect(0, 0, W, H));
        DC = Bitmap.Canvas()->Handle();
    }
    // Reads through GetPixel on the same DC the test drew to, so the coordinates are the DC's
    // logical ones. The tests that move the viewport origin or set a clip undo that before they
    // read.
    COLORREF At(int X, int Y) { return GetPixel(DC, X, Y); }
};

// A DIB header with its colour table or masks, and the pixel bytes.
struct Dib {
    std::vector<unsigned char> Header;
    std::vector<unsigned char> Bits;
    // Only the width, height, depth and compression are set by the caller. A negative H gives a
    // top-down DIB, as in the "24 bits, top-down" case. Table holds colour entries for depths up
    // to 8, or the three channel masks for BI_BITFIELDS.
    Dib(int W, int H, int Bpp, DWORD Compression, std::vector<uint32_t> Table, std::vector<unsigned char> Pixels)
        : Bits(std::move(Pixels))
    {
        BITMAPINFOHEADER Info;
        Info.biWidth = W;
        Info.biHeight = H;
        Info.biBitCount = static_cast<Word>(Bpp);
        Info.biCompression = Compression;
        // biClrUsed counts table entries only for palette depths, so the three masks after a
        // 16-bit header are not taken for colours.
        Info.biClrUsed = Bpp <= 8 ? static_cast<DWORD>(Table.size()) : 0;
        // The header bytes are the info header followed by 4 bytes per table entry. For example,
        // the 16-bit case with three masks takes sizeof(BITMAPINFOHEADER) + 12 bytes.
        Header.resize(sizeof(Info) + Table.size() * 4);
        std::memcpy(Header.data(), &Info, sizeof(Info));
        // Entries are copied as raw uint32_t. On a little-endian machine 0xFF0000 lays out as the
        // bytes 0, 0, 255, 0, which is blue 0, green 0, red 255 in RGBQUAD order, so it means red.
        if (!Table.empty())
            std::memcpy(Header.data() + sizeof(Info), Table.data(), Table.size() * 4);
    }
    // Reads the header bytes as a BITMAPINFO, so the colour table or masks follow bmiHeader in
    // memory. The reference is good only while this Dib lives and Header is not resized.
    const BITMAPINFO& Info() const { return *reinterpret_cast<const BITMAPINFO*>(Header.data()); }
    // Header and pixel bytes in one buffer: the packed-DIB layout that CreateDIBPatternBrushPt
    // takes.
    std::vector<unsigned char> Packed() const
    {
        std::vector<unsigned char> P = Header;
        P.insert(P.end(), Bits.begin(), Bits.end());
        return P;
    }
};

}  // namespace

// Each case gives a style, width and dash array, and whether ExtCreatePen must hand back a pen.
// The table shows these rules: a cosmetic pen has width 1; PS_ALTERNATE is allowed only on a
// cosmetic pen; PS_USERSTYLE needs a non-empty array that is not all zeros; and a style or type
// the cases call unknown is refused.
TEST(GdiDraw, ExtCreatePenChecksItsStyle)
{
    const DWORD Dashes[] = {4, 2};
    const DWORD Zeros[] = {0, 0};
    struct Case {
        const char* Name;
        DWORD Style;
        DWORD Width;
        UINT Brush;
        DWORD Count;
        const DWORD* Lengths;
        bool Made;
    };
    const Case Cases[] = {
        {"cosmetic solid", PS_COSMETIC | PS_SOLID, 1, BS_SOLID, 0, nullptr, true},
        {"cosmetic pens are one pixel", PS_COSMETIC | PS_SOLID, 3, BS_SOLID, 0, nullptr, false},
        {"cosmetic alternate", PS_COSMETIC | PS_ALTERNATE, 1, BS_SOLID, 0, nullptr, true},
        {"geometric alternate", PS_GEOMETRIC | PS_ALTERNATE, 3, BS_SOLID, 0, nullptr, false},
        {"geometric flat and mitred", PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5, BS_SOLID, 0, nullptr, true},
        {"user style", PS_GEOMETRIC | PS_USERSTYLE, 2, BS_SOLID, 2, Dashes, true},
        {"user style without lengths", PS_GEOMETRIC | PS_USERSTYLE, 2, BS_SOLID, 0, nullptr, false},
        {"user style of zeros", PS_GEOMETRIC | PS_USERSTYLE, 2, BS_SOLID, 2, Zeros, false},
        {"unknown style", PS_COSMETIC | 9, 1, BS_SOLID, 0, nullptr, false},
        {"unknown type", 0x20000, 1, BS_SOLID, 0, nullptr, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Only lbStyle is set. Every case uses a solid brush, so the pen's colour plays no part in
        // whether it is made.
        LOGBRUSH B;
        B.lbStyle = C.Brush;
        HPEN Pen = ExtCreatePen(C.Style, C.Width, B, C.Count, C.Lengths);
        EXPECT_EQ(Pen != nullptr, C.Made);
        DeleteObject(Pen);
    }
}

// With a 6-pixel pen from (10,10) to (30,10), a square cap reaches half the width, 3 pixels, past
// each end, so the band starts at x=7 and x=8 is red. A flat cap stops at x=10, so x=8 stays
// white. The probes at y=8 and y=12 lie inside the band either way.
TEST(GdiDraw, GeometricPenEndsFollowTheirCap)
{
    struct Case {
        const char* Name;
        DWORD Cap;
        bool PastTheEnd;
    };
    const Case Cases[] = {
        {"flat ends at the points", PS_ENDCAP_FLAT, false},
        {"square reaches half the width past them", PS_ENDCAP_SQUARE, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Surface S(40, 20);
        LOGBRUSH B {BS_SOLID, Red, 0};
        HPEN Pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | C.Cap, 6, B, 0, nullptr);
        HGDIOBJ Old = SelectObject(S.DC, Pen);
        MoveToEx(S.DC, 10, 10, nullptr);
        LineTo(S.DC, 30, 10);
        EXPECT_EQ(S.At(20, 8), Red);
        EXPECT_EQ(S.At(20, 12), Red);
        EXPECT_EQ(S.At(8, 10), C.PastTheEnd ? Red : White);
        SelectObject(S.DC, Old);
        DeleteObject(Pen);
    }
}

// A wide line of no length is a dot of the pen's width: the designer marks
// a selected element's corners so, inverting what lies under them.
TEST(GdiDraw, WideLineOfNoLengthIsADot)
{
    struct Case {
        const char* Name;
        int Rop2;
        COLORREF Want;
    };
    const Case Cases[] = {
        {"copied", R2_COPYPEN, Red},
        {"inverted", R2_NOT, Black},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Surface S(20, 20);
        HPEN Pen = CreatePen(PS_SOLID, 5, Red);
        HGDIOBJ Old = SelectObject(S.DC, Pen);
        // The raster operation must be set before the dot is drawn; it decides whether the pen's
        // colour or the inverse of the target lands.
        SetROP2(S.DC, C.Rop2);
        MoveToEx(S.DC, 10, 10, nullptr);
        LineTo(S.DC, 10, 10);
        EXPECT_EQ(S.At(10, 10), C.Want);
        EXPECT_EQ(S.At(11, 11), C.Want);
        EXPECT_EQ(S.At(15, 15), White) << "no further than the width";
        SelectObject(S.DC, Old);
        DeleteObject(Pen);
    }
}

// A wide pen that inverts covers exactly the pixels the same pen copies,
// wherever the figure lies: inside, across an edge of the bitmap, wholly
// outside it, and under a moved viewport origin (the designer paints a
// part of its page so).
TEST(GdiDraw, InvertingPenCoversWhatTheCopyingPenCovers)
{
    // Each case draws the same figure twice, once copying a black pen and once inverting. On white
    // both put black on each covered pixel, so comparing the two bitmaps compares what each
    // covers.
    struct Case {
        const char* Name;
        int Width;
        TPoint Origin;
        bool Shows;
        void (*Draw)(HDC DC);
    };
    // "dot on a corner" at (39,0) lies partly outside the 40 x 30 bitmap. "dot outside" at (60,50)
    // lies wholly outside and must cover nothing. Under the origin (-17,-11), logical (30,20)
    // lands on device (13,9), inside.
    const Case Cases[] = {
        {"dot inside", 5, {0, 0}, true,
         [](HDC DC) { MoveToEx(DC, 12, 9, nullptr); LineTo(DC, 12, 9); }},
        {"dot on a corner", 5, {0, 0}, true,
         [](HDC DC) { MoveToEx(DC, 39, 0, nullptr); LineTo(DC, 39, 0); }},
        {"dot outside", 5, {0, 0}, false,
         [](HDC DC) { MoveToEx(DC, 60, 50, nullptr); LineTo(DC, 60, 50); }},
        {"line across an edge", 3, {0, 0}, true,
         [](HDC DC) { MoveToEx(DC, -5, 4, nullptr); LineTo(DC, 30, 40); }},
        {"rectangle outline", 3, {0, 0}, true, [](HDC DC) { Rectangle(DC, 4, 3, 33, 25); }},
        {"ellipse outline", 2, {0, 0}, true, [](HDC DC) { Ellipse(DC, 6, 2, 36, 28); }},
        {"dot under a moved origin", 5, {-17, -11}, true,
         [](HDC DC) { MoveToEx(DC, 30, 20, nullptr); LineTo(DC, 30, 20); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto Paint = [&C](Surface& S, int Rop2) {
            HPEN Pen = CreatePen(PS_SOLID, C.Width, Black);
            HGDIOBJ OldPen = SelectObject(S.DC, Pen);
            // A null brush, so Rectangle and Ellipse draw only their outlines and the comparison
            // is of pen coverage alone.
            HGDIOBJ OldBrush = SelectObject(S.DC, GetStockObject(NULL_BRUSH));
            SetROP2(S.DC, Rop2);
            SetViewportOrgEx(S.DC, C.Origin.X, C.Origin.Y, nullptr);
            C.Draw(S.DC);
            // Put the origin back so that At, which reads logical coordinates, reads device
            // pixels.
            SetViewportOrgEx(S.DC, 0, 0, nullptr);
            SetROP2(S.DC, R2_COPYPEN);
            SelectObject(S.DC, OldBrush);
            SelectObject(S.DC, OldPen);
            DeleteObject(Pen);
        };
        Surface Copied(40, 30);
        Surface Inverted(40, 30);
        Paint(Copied, R2_COPYPEN);
        Paint(Inverted, R2_NOT);
        int Covered = 0;
        for (int Y = 0; Y < 30; ++Y)
            for (int X = 0; X < 40; ++X) {
                // ASSERT ends the whole test at the first pixel that differs, naming its
                // coordinates. Otherwise thousands of failures would follow from one shape error.
                ASSERT_EQ(Inverted.At(X, Y), Copied.At(X, Y)) << X << ", " << Y;
                Covered += Copied.At(X, Y) == Black;
            }
        // Guards against both drawings covering nothing: every case but "dot outside" must have
        // put black somewhere.
        EXPECT_EQ(Covered > 0, C.Shows);
    }
}

TEST(GdiDraw, CreateBrushIndirectMakesEachStyle)
{
    // Each case fills the whole 16 x 8 surface and probes (0,0). The 2 x 2 black Tile is the
    // bitmap that the pattern case passes through lbHatch.
    Surface S(16, 8);
    TBitmap Tile;
    Tile.SetSize(2, 2);
    Tile.Canvas()->Brush()->SetColor(clBlack);
    Tile.Canvas()->FillRect(Rect(0, 0, 2, 2));
    struct Case {
        const char* Name;
        LOGBRUSH Brush;
        bool Made;
        COLORREF At00;
    };
    // The expected colours: a hollow brush leaves the white; HS_DIAGCROSS has a red line through
    // the origin; a pattern of the all-black Tile gives Black. A case where no brush is made
    // leaves White, because only the white pre-fill ran.
    const Case Cases[] = {
        {"solid", {BS_SOLID, Red, 0}, true, Red},
        {"hollow leaves the target", {BS_NULL, Red, 0}, true, White},
        {"hatched: the cross line", {BS_HATCHED, Red, HS_DIAGCROSS}, true, Red},
        {"hatch out of range", {BS_HATCHED, Red, 9}, false, White},
        {"pattern without a bitmap", {BS_PATTERN, 0, 0}, false, White},
        {"pattern of a bitmap", {BS_PATTERN, 0, reinterpret_cast<uintptr_t>(Tile.Handle())}, true, Black},
        {"unknown style", {77, Red, 0}, false, White},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        HBRUSH B = CreateBrushIndirect(C.Brush);
        EXPECT_EQ(B != nullptr, C.Made);
        // Repaint white with the stock brush on every pass, so one case's fill does not show
        // through into the next case's probe.
        FillRect(S.DC, Rect(0, 0, 16, 8), reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        if (B)
            FillRect(S.DC, Rect(0, 0, 16, 8), B);
        EXPECT_EQ(S.At(0, 0), C.At00);
        DeleteObject(B);
    }
}

// Each 24-bit row of 2 pixels is 6 bytes padded to 8, bottom row first unless the height is
// negative. The 1-bit table is red, blue, and 0x40 sets only the second pixel's bit, so both rows
// read red, blue. That is why the mono probes differ.
TEST(GdiDraw, DibsOfEveryDepthDrawTheirColours)
{
    // Each DIB is 2 x 2: red, green on the top row and blue, white below,
    // whatever its depth and row order.
    struct Case {
        const char* Name;
        Dib Picture;
    };
    const Case Cases[] = {
        {"24 bits, bottom-up", Dib(2, 2, 24, BI_RGB, {},
            {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0})},
        {"24 bits, top-down", Dib(2, -2, 24, BI_RGB, {},
            {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0})},
        {"32 bits", Dib(2, 2, 32, BI_RGB, {},
            {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0})},
        {"16 bits 5-6-5 masks", Dib(2, 2, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
            {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07})},
        {"8-bit palette", Dib(2, 2, 8, BI_RGB, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
            {2, 3, 0, 0, 0, 1, 0, 0})},
        {"4-bit palette", Dib(2, 2, 4, BI_RGB, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
            {0x23, 0, 0, 0, 0x01, 0, 0, 0})},
        {"1-bit needs two colours: red and blue", Dib(2, 2, 1, BI_RGB, {0xFF0000, 0x0000FF},
            {0x40, 0, 0, 0, 0x40, 0, 0, 0})},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Surface S(8, 8);
        // The 2 x 2 source is stretched onto 4 x 4, so each source pixel becomes a 2 x 2 block.
        // StretchDIBits returns the number of scan lines drawn, here 2.
        EXPECT_EQ(StretchDIBits(S.DC, 0, 0, 4, 4, 0, 0, 2, 2, C.Picture.Bits.data(), C.Picture.Info(),
                      DIB_RGB_COLORS, SRCCOPY),
            2);
        const bool Mono = C.Picture.Info().bmiHeader.biBitCount == 1;
        EXPECT_EQ(S.At(0, 0), Red);
        EXPECT_EQ(S.At(1, 1), Red);  // stretched twice
        EXPECT_EQ(S.At(2, 0), Mono ? RGB(0, 0, 255) : RGB(0, 255, 0));
        EXPECT_EQ(S.At(0, 2), Mono ? Red : RGB(0, 0, 255));
        EXPECT_EQ(S.At(3, 3), Mono ? RGB(0, 0, 255) : White);
        // The target ends at x=3 and y=3, so (4,4) must still be the white fill.
        EXPECT_EQ(S.At(4, 4), White);  // outside
    }
}

TEST(GdiDraw, DibSourceRectanglesCountFromTheBottomAndBadDibsDrawNothing)
{
    // The same bottom-up picture as in the DIB depth test: blue and white stored first, then red
    // and green.
    const Dib Picture(2, 2, 24, BI_RGB, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0});
    Surface S(8, 8);
    // Source row 0 of a bottom-up DIB is its bottom row: blue, white.
    StretchDIBits(S.DC, 0, 0, 2, 1, 0, 0, 2, 1, Picture.Bits.data(), Picture.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(S.At(0, 0), RGB(0, 0, 255));
    // SetDIBitsToDevice given the second row from the bottom alone (the
    // top row): it lands on top and the row not given is left alone.
    const Dib TopRow(2, 2, 24, BI_RGB, {}, {0, 0, 255, 0, 255, 0, 0, 0});
    // Destination 2 x 2 at (4,4), start scan 1, one line. Bits holds only that line, so it lands
    // on the destination's top row, 4, and row 5 keeps its white. One scan line is set, so the
    // call returns 1.
    EXPECT_EQ(SetDIBitsToDevice(S.DC, 4, 4, 2, 2, 0, 0, 1, 1, TopRow.Bits.data(), TopRow.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(S.At(4, 4), Red);
    EXPECT_EQ(S.At(5, 4), RGB(0, 255, 0));
    EXPECT_EQ(S.At(4, 5), White);
    // The bottom row alone lands below.
    const Dib BottomRow(2, 2, 24, BI_RGB, {}, {255, 0, 0, 255, 255, 255, 0, 0});
    // Start scan 0 is the bottom row, so blue and white land on row 5. The red written by the
    // previous call at (4,4) stays.
    EXPECT_EQ(SetDIBitsToDevice(S.DC, 4, 4, 2, 2, 0, 0, 0, 1, BottomRow.Bits.data(), BottomRow.Info(), DIB_RGB_COLORS), 1);
    EXPECT_EQ(S.At(4, 5), RGB(0, 0, 255));
    EXPECT_EQ(S.At(5, 5), White);
    EXPECT_EQ(S.At(4, 4), Red);

    struct Bad {
        const char* Name;
        int Width;
        int Bpp;
        DWORD Compression;
        UINT Usage;
    };
    // Each row is a header the DIB code must refuse: StretchDIBits returns 0 and the target stays
    // white. Only "too many pixels" also raises the height, giving 16000 x 16000, while each side
    // on its own stays below the "too wide" width.
    const Bad Rows[] = {
        {"no width", 0, 24, BI_RGB, DIB_RGB_COLORS},
        {"depth 7", 2, 7, BI_RGB, DIB_RGB_COLORS},
        {"run-length compressed", 2, 8, 1, DIB_RGB_COLORS},
        {"bit fields on 24 bits", 2, 24, BI_BITFIELDS, DIB_RGB_COLORS},
        {"palette indexes", 2, 24, BI_RGB, DIB_PAL_COLORS},
        {"too wide", 100000, 24, BI_RGB, DIB_RGB_COLORS},
        {"too many pixels", 16000, 24, BI_RGB, DIB_RGB_COLORS},
    };
    for (const Bad& B : Rows) {
        SCOPED_TRACE(B.Name);
        Surface T(4, 4);
        BITMAPINFO Info;
        Info.bmiHeader.biWidth = B.Width;
        Info.bmiHeader.biHeight = B.Width == 16000 ? 16000 : 2;
        Info.bmiHeader.biBitCount = static_cast<Word>(B.Bpp);
        Info.bmiHeader.biCompression = B.Compression;
        const unsigned char Bits[16] = {};
        EXPECT_EQ(StretchDIBits(T.DC, 0, 0, 4, 4, 0, 0, 2, 2, Bits, Info, B.Usage, SRCCOPY), 0);
        EXPECT_EQ(T.At(0, 0), White);
    }
}

TEST(GdiDraw, DibPatternBrushTilesItsPixels)
{
    // Stored bottom row first: red, white; then the top row: white, red. Tiled from the origin,
    // pixel (x,y) is white when x+y is even. For example, (5,4) has an odd sum and is red.
    const Dib Checker(2, 2, 24, BI_RGB, {}, {0, 0, 255, 255, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0});
    const std::vector<unsigned char> Packed = Checker.Packed();
    HBRUSH Brush = CreateDIBPatternBrushPt(Packed.data(), DIB_RGB_COLORS);
    ASSERT_NE(Brush, nullptr);
    // A pattern that must use palette indexes, or no DIB at all, gives no brush.
    EXPECT_EQ(CreateDIBPatternBrushPt(Packed.data(), DIB_PAL_COLORS), nullptr);
    EXPECT_EQ(CreateDIBPatternBrushPt(nullptr, DIB_RGB_COLORS), nullptr);
    Surface S(6, 6);
    FillRect(S.DC, Rect(0, 0, 6, 6), Brush);
    // Top row of the DIB (stored last): white, red.
    EXPECT_EQ(S.At(0, 0), White);
    EXPECT_EQ(S.At(1, 0), Red);
    EXPECT_EQ(S.At(0, 1), Red);
    EXPECT_EQ(S.At(2, 2), White);
    EXPECT_EQ(S.At(5, 4), Red);
    DeleteObject(Brush);
}

TEST(GdiDraw, HalftoneAveragesWhatItShrinks)
{
    // A 2 x 1 source of one black and one white pixel, shrunk to a single pixel.
    Surface Source(2, 1);
    SetPixel(Source.DC, 0, 0, Black);
    struct Case {
        int Mode;
        bool Grey;
    };
    for (const Case C : {Case {COLORONCOLOR, false}, Case {HALFTONE, true}}) {
        SCOPED_TRACE(C.Mode);
        Surface S(4, 4);
        SetStretchBltMode(S.DC, C.Mode);
        StretchBlt(S.DC, 0, 0, 1, 1, Source.DC, 0, 0, 2, 1, SRCCOPY);
        const COLORREF P = S.At(0, 0);
        // COLORONCOLOR keeps one of the two source pixels, so the red channel is 0 or 255.
        // HALFTONE averages them, so it lands between 60 and 200.
        const bool Grey = GetRValue(P) > 60 && GetRValue(P) < 200;
        EXPECT_EQ(Grey, C.Grey) << std::hex << P;
    }
    Surface S(1, 1);
    // Mode 9 is refused with 0. A fresh surface then still reports BLACKONWHITE, so the refused
    // call changed nothing.
    EXPECT_EQ(SetStretchBltMode(S.DC, 9), 0);
    EXPECT_EQ(GetStretchBltMode(S.DC), BLACKONWHITE);
}

TEST(GdiDraw, PolyPolygonFillModesAndCurves)
{
    // Two squares, one inside the other, both drawn the same way round: the
    // inner one is a hole in alternate mode and filled in winding mode.
    const TPoint Points[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
    // Two polygons of 4 points each. The probe (2,10) is inside the outer square only; (10,10) is
    // inside both. Alternate mode crosses two edges to reach (10,10) and leaves it unfilled;
    // winding mode counts 2, both squares going the same way round, and fills it.
    const int Counts[] = {4, 4};
    for (const int Mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(Mode);
        Surface S(24, 24);
        HBRUSH Brush = CreateSolidBrush(Red);
        HGDIOBJ OldBrush = SelectObject(S.DC, Brush);
        // No pen, so every probed pixel shows only the fill.
        SelectObject(S.DC, GetStockObject(NULL_PEN));
        SetPolyFillMode(S.DC, Mode);
        ASSERT_TRUE(PolyPolygon(S.DC, Points, Counts, 2));
        EXPECT_EQ(S.At(2, 10), Red);
        EXPECT_EQ(S.At(10, 10), Mode == WINDING ? Red : White);
        SelectObject(S.DC, OldBrush);
        DeleteObject(Brush);
    }
    Surface S(24, 24);
    const int Short[] = {4, 1};
    // A polygon of one point makes PolyPolygon fail as a whole, and fill mode 5 is refused with 0.
    EXPECT_FALSE(PolyPolygon(S.DC, Points, Short, 2));
    EXPECT_EQ(SetPolyFillMode(S.DC, 5), 0);
    // A curve: start point, then three points each; it ends on its last point.
    const TPoint Curve[] = {{2, 20}, {2, 2}, {20, 2}, {20, 20}};
    // A Bezier call takes 1 + 3n points, so 3 fails and 4 draws one segment with the default black
    // pen.
    EXPECT_FALSE(PolyBezier(S.DC, Curve, 3));
    ASSERT_TRUE(PolyBezier(S.DC, Curve, 4));
    EXPECT_EQ(S.At(2, 20), Black);
    // At t = 1/2 the curve is at x = (2 + 3·2 + 3·20 + 20) / 8 = 11 and y = (20 + 3·2 + 3·2 + 20)
    // / 8 = 6.5, which lands on the pixel row 6.
    EXPECT_EQ(S.At(11, 6), Black);  // the top of the arch
    EXPECT_EQ(S.At(11, 12), White);
}

TEST(GdiDraw, PathsCollectOutlinesAndDrawThemOnce)
{
    Surface S(30, 30);
    HBRUSH Brush = CreateSolidBrush(Red);
    HGDIOBJ Old = SelectObject(S.DC, Brush);
    EXPECT_FALSE(FillPath(S.DC));  // no path yet
    ASSERT_TRUE(BeginPath(S.DC));
    MoveToEx(S.DC, 2, 2, nullptr);
    LineTo(S.DC, 26, 2);
    LineTo(S.DC, 14, 26);
    CloseFigure(S.DC);
    Rectangle(S.DC, 20, 20, 28, 28);
    // Between BeginPath and EndPath calls add to the path instead of drawing, and FillPath fails
    // while the bracket is still open.
    EXPECT_EQ(S.At(10, 2), White);  // nothing drawn inside the bracket
    EXPECT_FALSE(FillPath(S.DC));   // still open
    ASSERT_TRUE(EndPath(S.DC));
    ASSERT_TRUE(FillPath(S.DC));
    // The path holds two figures, the triangle (2,2)-(26,2)-(14,26) and the rectangle; one
    // FillPath fills both. (4,20) lies outside both.
    EXPECT_EQ(S.At(14, 8), Red);
    EXPECT_EQ(S.At(24, 24), Red);
    EXPECT_EQ(S.At(4, 20), White);
    // FillPath consumes the path, so there is nothing left to stroke.
    EXPECT_FALSE(StrokePath(S.DC));  // used up
    // An aborted path draws nothing.
    BeginPath(S.DC);
    Rectangle(S.DC, 0, 0, 5, 5);
    AbortPath(S.DC);
    // AbortPath drops the bracket, so EndPath finds none open.
    EXPECT_FALSE(EndPath(S.DC));
    // The outline of a stroked path is in the pen.
    BeginPath(S.DC);
    MoveToEx(S.DC, 2, 28, nullptr);
    LineTo(S.DC, 12, 28);
    EndPath(S.DC);
    ASSERT_TRUE(StrokePath(S.DC));
    // StrokePath uses the selected pen. Only the brush was changed, so the line is the default
    // pen's black.
    EXPECT_EQ(S.At(6, 28), Black);
    SelectObject(S.DC, Old);
    DeleteObject(Brush);
}

TEST(GdiDraw, ExtSelectClipRgnCombinesWithTheClip)
{
    // The clip starts as the left half; the region is the top half. Probes:
    // top-left (both), bottom-left (clip only), top-right (region only),
    // bottom-right (neither).
    struct Case {
        int Mode;
        int Result;
        bool TopLeft, BottomLeft, TopRight, BottomRight;
    };
    // The clip is the left half and the region is the top half. AND keeps the top-left quarter; OR
    // keeps all but the bottom-right, an L shape and so complex; XOR keeps two diagonal quarters;
    // DIFF keeps the clip minus the region, the bottom-left; COPY replaces the clip with the
    // region.
    const Case Cases[] = {
        {RGN_AND, SIMPLEREGION, true, false, false, false},
        {RGN_OR, COMPLEXREGION, true, true, true, false},
        {RGN_XOR, COMPLEXREGION, false, true, true, false},
        {RGN_DIFF, SIMPLEREGION, false, true, false, false},
        {RGN_COPY, SIMPLEREGION, true, false, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Mode);
        Surface S(20, 20);
        IntersectClipRect(S.DC, 0, 0, 10, 20);
        HRGN Top = CreateRectRgn(0, 0, 20, 10);
        EXPECT_EQ(ExtSelectClipRgn(S.DC, Top, C.Mode), C.Result);
        DeleteObject(Top);
        HBRUSH Brush = CreateSolidBrush(Red);
        FillRect(S.DC, Rect(0, 0, 20, 20), Brush);
        DeleteObject(Brush);
        // Clear the clip before probing: in Win32, GetPixel reports no colour for a pixel outside
        // the clip.
        SelectClipRgn(S.DC, nullptr);
        EXPECT_EQ(S.At(5, 5) == Red, C.TopLeft);
        EXPECT_EQ(S.At(5, 15) == Red, C.BottomLeft);
        EXPECT_EQ(S.At(15, 5) == Red, C.TopRight);
        EXPECT_EQ(S.At(15, 15) == Red, C.BottomRight);
    }
    Surface S(4, 4);
    // A null region cannot be combined, but RGN_COPY with a null region resets the clip to the
    // whole surface, which GetClipBox then shows as 0,0,4,4.
    EXPECT_EQ(ExtSelectClipRgn(S.DC, nullptr, RGN_AND), ERROR);
    IntersectClipRect(S.DC, 0, 0, 1, 1);
    EXPECT_EQ(ExtSelectClipRgn(S.DC, nullptr, RGN_COPY), SIMPLEREGION);
    TRect Box;
    GetClipBox(S.DC, Box);
    EXPECT_EQ(Box, Rect(0, 0, 4, 4));
}

// A solid fill covers each pixel of the rectangle inside the clip, in
// every row, and no pixel beside it: clips of one and of several pieces,
// rectangles of one row, one column and reaching past the bitmap.
TEST(GdiDraw, SolidFillsCoverTheirRectangleWithinTheClip)
{
    struct Piece {
        int L, T, R, B;
    };
    struct Case {
        const char* Name;
        std::vector<Piece> Clip;  // none: the whole bitmap
        TRect Fill;
    };
    const Case Cases[] = {
        {"whole bitmap", {}, Rect(0, 0, 37, 23)},
        {"inside", {}, Rect(3, 2, 30, 19)},
        {"one row", {}, Rect(5, 7, 33, 8)},
        {"one column", {}, Rect(9, 1, 10, 22)},
        {"past the edges", {}, Rect(-5, -4, 50, 40)},
        {"one clip rectangle", {{4, 3, 20, 15}}, Rect(0, 0, 37, 23)},
        {"two clip pieces", {{0, 0, 10, 23}, {25, 5, 37, 12}}, Rect(2, 1, 35, 20)},
        {"clip pieces side by side", {{0, 4, 12, 9}, {12, 9, 30, 18}}, Rect(1, 1, 36, 22)},
    };
    constexpr int W = 37, H = 23;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Surface S(W, H);
        if (!C.Clip.empty()) {
            // Start from an empty region and OR in each piece. SelectClipRgn takes a copy, so the
            // combined region can be deleted straight after it is selected.
            HRGN All = CreateRectRgn(0, 0, 0, 0);
            for (const Piece& P : C.Clip) {
                HRGN One = CreateRectRgn(P.L, P.T, P.R, P.B);
                CombineRgn(All, All, One, RGN_OR);
                DeleteObject(One);
            }
            SelectClipRgn(S.DC, All);
            DeleteObject(All);
        }
        HBRUSH Brush = CreateSolidBrush(Red);
        FillRect(S.DC, C.Fill, Brush);
        DeleteObject(Brush);
        SelectClipRgn(S.DC, nullptr);
        int Wrong = 0;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // The expected pixel is recomputed from the same pieces: red exactly where the
                // pixel is inside the clip and inside the fill rectangle.
                bool InClip = C.Clip.empty();
                for (const Piece& P : C.Clip)
                    InClip = InClip || (X >= P.L && X < P.R && Y >= P.T && Y < P.B);
                const bool In = InClip && X >= C.Fill.Left && X < C.Fill.Right &&
                                Y >= C.Fill.Top && Y < C.Fill.Bottom;
                // Every wrong pixel is counted, but only the first three are reported, so one bad
                // row does not flood the output.
                if (S.At(X, Y) != (In ? Red : White) && ++Wrong <= 3)
                    ADD_FAILURE() << "pixel " << X << "," << Y << (In ? " not filled" : " filled");
            }
        EXPECT_EQ(Wrong, 0);
    }
}

// A line from millions of pixels away is drawn where it crosses the
// bitmap, at once, with its dashes in phase.
TEST(GdiDraw, FarLinesAreCutToTheSurface)
{
    TBitmap B;
    B.SetSize(40, 20);
    B.Canvas()->Brush()->SetColor(clWhite);
    B.Canvas()->FillRect(Rect(0, 0, 40, 20));
    HDC DC = B.Canvas()->Handle();
    // A horizontal line at y=10 from ±300000000 must cover every pixel of the bitmap's row 10 in
    // the default black pen, and nothing on row 9.
    MoveToEx(DC, -300000000, 10, nullptr);
    LineTo(DC, 300000000, 10);
    for (int X = 0; X < 40; ++X)
        EXPECT_EQ(GetPixel(DC, X, 10), RGB(0, 0, 0)) << X;
    EXPECT_EQ(GetPixel(DC, 5, 9), RGB(255, 255, 255));
    // Ending inside: the end pixel is still left out.
    MoveToEx(DC, 0, -200000, nullptr);
    // LineTo leaves out the end pixel, even for a line that starts far outside: (0,4) is drawn,
    // (0,5) is not.
    LineTo(DC, 0, 5);
    EXPECT_EQ(GetPixel(DC, 0, 4), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(DC, 0, 5), RGB(255, 255, 255));
}

// A wide line straight across or down with square ends is a filled band;
// it must cover exactly the pixels the painter's stroke of the same pen
// covers (drawn here through a path bracket, which always strokes), for
// every width, direction and end, at the edges and within a clip. Lines
// that are no such band are in the table too: they must keep their shape.
TEST(GdiDraw, StraightWideLinesCoverWhatTheirStrokeCovers)
{
    struct Case {
        const char* Name;
        // The clip case uses two pieces: the strip x < 12 over the full height, and the box from
        // 20,8 to 40,20. A line across it must show in both pieces and not in the gap.
        DWORD Style;  // ExtCreatePen's style; 0: CreatePen(PS_SOLID, Width)
        DWORD Width;
        TPoint A, B;
        bool Clipped;  // within a clip of two pieces
    };
    constexpr DWORD Geometric = PS_GEOMETRIC | PS_SOLID | PS_JOIN_MITER;
    const Case Cases[] = {
        {"two pixels across", 0, 2, {5, 10}, {30, 10}, false},
        {"two pixels across, right to left", 0, 2, {30, 11}, {5, 11}, false},
        {"two pixels down", 0, 2, {7, 3}, {7, 25}, false},
        {"two pixels up", 0, 2, {8, 25}, {8, 3}, false},
        {"two pixels, one step long", 0, 2, {12, 12}, {13, 12}, false},
        {"two pixels along the top edge", 0, 2, {0, 0}, {39, 0}, false},
        {"two pixels past the right and bottom edges", 0, 2, {20, 29}, {60, 29}, false},
        {"two pixels down the left edge past the top", 0, 2, {0, -8}, {0, 12}, false},
        {"two pixels within a clip", 0, 2, {2, 9}, {38, 9}, true},
        {"two pixels down across the clip's edge", 0, 2, {12, 0}, {12, 29}, true},
        {"three pixels, round ends", 0, 3, {5, 10}, {30, 10}, false},
        {"four pixels, round ends", 0, 4, {9, 4}, {9, 24}, false},
        {"square ends, two pixels", Geometric | PS_ENDCAP_SQUARE, 2, {5, 10}, {30, 10}, false},
        {"square ends, three pixels", Geometric | PS_ENDCAP_SQUARE, 3, {30, 14}, {4, 14}, false},
        {"square ends, four pixels down", Geometric | PS_ENDCAP_SQUARE, 4, {11, 2}, {11, 26}, false},
        {"square ends, five pixels up", Geometric | PS_ENDCAP_SQUARE, 5, {18, 26}, {18, 5}, false},
        {"square ends, six pixels at the edge", Geometric | PS_ENDCAP_SQUARE, 6, {-4, 1}, {25, 1}, false},
        {"square ends, seven pixels in a clip", Geometric | PS_ENDCAP_SQUARE, 7, {3, 16}, {36, 16}, true},
        {"round ends, two pixels", Geometric | PS_ENDCAP_ROUND, 2, {6, 6}, {33, 6}, false},
        {"round ends, five pixels", Geometric | PS_ENDCAP_ROUND, 5, {6, 12}, {33, 12}, false},
        {"flat ends, two pixels", Geometric | PS_ENDCAP_FLAT, 2, {6, 6}, {33, 6}, false},
        {"flat ends, four pixels up", Geometric | PS_ENDCAP_FLAT, 4, {20, 25}, {20, 4}, false},
        {"slanted", 0, 2, {3, 3}, {30, 20}, false},
        {"a point", 0, 2, {10, 10}, {10, 10}, false},
        {"dashed", PS_GEOMETRIC | PS_DASH | PS_ENDCAP_SQUARE, 2, {2, 10}, {38, 10}, false},
    };
    constexpr int W = 40, H = 30;
    // Draws one case onto a new surface, either straight with LineTo or inside a path bracket
    // finished by StrokePath. The two results are then compared pixel by pixel.
    const auto Draw = [&](const Case& C, bool AsPath) {
        auto S = std::make_unique<Surface>(W, H);
        if (C.Clipped) {
            HRGN Clip = CreateRectRgn(0, 0, 12, 30);
            HRGN Other = CreateRectRgn(20, 8, 40, 20);
            CombineRgn(Clip, Clip, Other, RGN_OR);
            SelectClipRgn(S->DC, Clip);
            DeleteObject(Other);
            DeleteObject(Clip);
        }
        LOGBRUSH B {BS_SOLID, Red, 0};
        // Style 0 makes the pen with CreatePen, whose wide lines the case names describe as having
        // round ends.
        HPEN Pen = C.Style ? ExtCreatePen(C.Style, C.Width, B, 0, nullptr)
                           : CreatePen(PS_SOLID, static_cast<int>(C.Width), Red);
        HGDIOBJ Old = SelectObject(S->DC, Pen);
        if (AsPath)
            BeginPath(S->DC);
        MoveToEx(S->DC, C.A.X, C.A.Y, nullptr);
        LineTo(S->DC, C.B.X, C.B.Y);
        if (AsPath) {
            EndPath(S->DC);
            StrokePath(S->DC);
        }
        SelectObject(S->DC, Old);
        DeleteObject(Pen);
        // Drop the clip so the comparison reads every pixel of the returned surface.
        SelectClipRgn(S->DC, nullptr);
        return S;
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::unique_ptr<Surface> Line = Draw(C, false);
        const std::unique_ptr<Surface> Stroke = Draw(C, true);
        int Wrong = 0, Drawn = 0;
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                // The stroked path is the reference. Drawn counts its red pixels, so the line is
                // checked against a stroke that actually drew something.
                const COLORREF Want = Stroke->At(X, Y);
                Drawn += Want == Red;
                if (Line->At(X, Y) != Want && ++Wrong <= 3)
                    ADD_FAILURE() << "pixel " << X << "," << Y << (Want == Red ? " not drawn" : " drawn");
            }
        EXPECT_EQ(Wrong, 0);
        // A stroke that draws nothing would compare equal to anything.
        if (C.A.X != C.B.X || C.A.Y != C.B.Y) {
            EXPECT_GT(Drawn, 0);
        }
    }
}
