/*
 * Draws report elements with TView::Draw and checks them by reading pixels back or by the size of
 * the recorded metafile: fill and frame, a host hiding an element or drawing it itself, pictures
 * stretched, tiled or cut at several zooms, and what large pictures cost in heap and recorded
 * bytes. Each test builds a TDocument, calls UpdatePrnInfo(false), adds views to its current page
 * and draws with dmOutput, dmDesign or dmMeasure. With OutputMode set, views draw in page
 * coordinates. Without it, the display rectangle is shifted for the designer, and geometry follows
 * the zoom set by SetScale.
 */
#include "common/reports/RP_View.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Metafiles.h"
#include "platform/winapi/Windows.h"

#include "tests/common/reports/ReportHost.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

using namespace rpt;

namespace {

/// An element at (10, 10, 18, 18) drawn on a white 60 x 60 bitmap; in the
/// designer it shows moved by the unprintable border (23, 16).
struct Surface {
    // Prepares the document before any view is added and starts the bitmap white, the ground every
    // pixel check reads against.
    Surface()
    {
        Doc.UpdatePrnInfo(false);
        Bitmap.SetSize(60, 60);
        Clear();
    }
    // Adds a view of Kind with the 8 x 8 box at (10, 10) that the pixel checks refer to; the test
    // keeps only the returned pointer and never deletes it.
    TView* Add(Byte Kind)
    {
        auto* V = new TView(Kind, &Doc);
        V->SetBoundsRect(Rect(10, 10, 18, 18));
        Doc.CurrentPage()->AddView(V);
        return V;
    }
    // Draw paints only what it touches, so tests call this between drawings whose pixels they
    // compare.
    void Clear()
    {
        Bitmap.Canvas()->Brush()->SetColor(clWhite);
        Bitmap.Canvas()->Brush()->SetStyle(bsSolid);
        Bitmap.Canvas()->FillRect(Rect(0, 0, 60, 60));
    }
    TColor At(int X, int Y) { return Bitmap.Canvas()->Pixels(X, Y); }

    FixedTextDevice Device;
    TDocument Doc{nullptr};
    TBitmap Bitmap;
};

// Receives the document's owner-draw event, counting calls and keeping the last rectangle, so a
// test can see that the element handed its drawing over.
struct OwnerDrawHost {
    int Calls = 0;
    TRect Rect;
    void Draw(TObject*, TBandType, TStringList*, TCanvas*, TRect& R)
    {
        ++Calls;
        Rect = R;
    }
};

}  // namespace

TEST(RP_ViewDraw, FillAndFrameInOutputAndDesign)
{
    Surface S;
    TView* V = S.Add(vkText);
    S.Doc.OutputMode = true;
    V->Draw(S.Bitmap.Canvas(), dmOutput);
    EXPECT_EQ(S.At(10, 10), clWhite) << "no fill, no sides: nothing in output";

    V->FillColor = clRed;
    V->FrameTyp = 0x0F;
    V->Draw(S.Bitmap.Canvas(), dmOutput);
    EXPECT_EQ(S.At(13, 13), clRed) << "the whole element filled";
    EXPECT_EQ(S.At(10, 14), clBlack) << "left side";
    EXPECT_EQ(S.At(14, 18), clBlack) << "bottom side at top + height";
    V->Draw(S.Bitmap.Canvas(), dmMeasure);

    // Left out by the host: neither fill nor frame.
    struct Hider {
        // The enter-rect event runs on each Draw and is given the view, so setting Hidden there
        // stops that drawing's painting.
        void EnterRect(TObject*, TBandType, TStringList*, TView* View) { View->Hidden = true; }
    } H;
    S.Doc.OnEnterRect = TEnterRectEvent(&H, &Hider::EnterRect);
    S.Clear();
    V->Draw(S.Bitmap.Canvas(), dmOutput);
    EXPECT_EQ(S.At(13, 13), clWhite) << "a hidden element is not filled";
    EXPECT_EQ(S.At(10, 14), clWhite) << "nor framed";
    // With the event empty, the frame comes back on the next Draw without any clearing, so Hidden
    // is settled afresh for each drawing rather than kept from the last.
    S.Doc.OnEnterRect = TEnterRectEvent();
    V->Draw(S.Bitmap.Canvas(), dmOutput);
    EXPECT_EQ(S.At(10, 14), clBlack) << "shown again when the host says nothing";

    // OutputMode stays false, so the element is shifted for the designer: its top-left corner
    // lands at (33, 26), (34, 26) lies on a corner mark and (37, 30) lies inside the empty
    // element.
    Surface Design;
    TView* D = Design.Add(vkText);
    D->Draw(Design.Bitmap.Canvas(), dmDesign);
    // The corner pixel itself is inverted twice (both marks start there).
    EXPECT_EQ(Design.At(34, 26), clBlack) << "corner marks show an element without sides";
    EXPECT_EQ(Design.At(37, 30), clWhite);
    Design.Clear();
    Design.Doc.DefDesigner->ClearAsWhite = true;
    // Green over the cleared bitmap makes sure a white pixel inside the element can only come from
    // Draw under ClearAsWhite.
    Design.Bitmap.Canvas()->Brush()->SetColor(clGreen);
    Design.Bitmap.Canvas()->FillRect(Rect(0, 0, 60, 60));
    D->Draw(Design.Bitmap.Canvas(), dmDesign);
    EXPECT_EQ(Design.At(37, 30), clWhite) << "no fill shows white in the designer";
}

// A 4 x 4 red picture in the 8 x 8 element: stretched or tiled, it reaches (16, 16); cut, it ends
// at (13, 13) and leaves (16, 16) white.
TEST(RP_ViewDraw, PicturesStretchedTiledOrCut)
{
    Surface S;
    S.Doc.OutputMode = true;
    TView* V = S.Add(vkPicture);
    V->Picture->SetSize(4, 4);
    V->Picture->Canvas()->Brush()->SetColor(clRed);
    V->Picture->Canvas()->FillRect(Rect(0, 0, 4, 4));
    struct Case {
        bool Stretch;
        bool Tile;
        TColor Far;
        const char* Why;
    } const Cases[] = {
        {true, false, clRed, "stretched over the element"},
        {false, true, clRed, "tiled over the element"},
        {false, false, clWhite, "only the top-left part, unscaled"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        S.Clear();
        V->Alignment = 0;
        V->SetStretch(C.Stretch);
        V->SetTile(C.Tile);
        V->Draw(S.Bitmap.Canvas(), dmOutput);
        EXPECT_EQ(S.At(11, 11), clRed);
        EXPECT_EQ(S.At(16, 16), C.Far);
        EXPECT_EQ(S.At(19, 19), clWhite) << "nothing past the element";
    }
    S.Clear();
    V->Draw(S.Bitmap.Canvas(), dmMeasure);
    EXPECT_EQ(S.At(11, 11), clWhite) << "the measuring pass paints nothing";
}

// A picture of a few pixels tiled over a whole page, and one tiled over a
// vast element around it: the output page keeps the pattern and stays
// small (one record per copy made the first 17 MB, and the second did not
// end in minutes).
TEST(RP_ViewDraw, SmallPictureTiledOverAPage)
{
    TDocument Doc(nullptr);
    Doc.UpdatePrnInfo(false);
    Doc.OutputMode = true;
    // Six different colours indexed [Y][X], so a tile placed at the wrong offset shows up in the
    // checks.
    const TColor Colors[2][3] = {{clRed, clLime, clBlue}, {clYellow, clBlack, clAqua}};
    const auto Tiled = [&Doc, &Colors](const TRect& R) {
        auto* V = new TView(vkPicture, &Doc);
        V->SetBoundsRect(R);
        V->FrameTyp = 0;
        V->Picture->SetSize(3, 2);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X)
                V->Picture->Canvas()->SetPixels(X, Y, Colors[Y][X]);
        V->SetStretch(false);
        V->SetTile(true);
        Doc.CurrentPage()->AddView(V);
        return V;
    };
    struct Case {
        TRect Element;
        const char* Why;
    } const Cases[] = {
        {Rect(0, 0, 700, 1000), "an element most of the page"},
        {Rect(-3000, -3000, 20000, 20000), "an element far larger than the page"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Doc.CurrentPage()->ClearViews();
        TView* V = Tiled(C.Element);
        TMetafile Page;
        Page.SetWidth(748);
        Page.SetHeight(1090);
        {
            // The canvas lives in its own block because its destructor finishes the recording;
            // only after that are Page.Data() and StretchDraw read.
            TMetafileCanvas Canvas(&Page, nullptr);
            V->Draw(&Canvas, dmOutput);
        }
        // 8 bytes for each of the 815,320 page pixels comes to about 6.5 MB.
        EXPECT_LT(Page.Data().size(), 8u * 748 * 1090) << "a few bytes for every pixel of the page";

        TBitmap Shot;
        Shot.SetSize(748, 1090);
        Shot.Canvas()->Brush()->SetColor(clWhite);
        Shot.Canvas()->FillRect(Rect(0, 0, 748, 1090));
        Shot.Canvas()->StretchDraw(Rect(0, 0, 748, 1090), &Page);
        // The element is clipped to the page so the corner points checked lie on it; the second
        // element gives 748 and 1090.
        const int Right = std::min(C.Element.Right, 748);
        const int Bottom = std::min(C.Element.Bottom, 1090);
        for (const auto& [X, Y] : {std::pair{0, 0}, {1, 0}, {2, 1}, {130, 131}, {400, 385},
                                   {Right - 1, Bottom - 1}, {Right - 2, Bottom - 3}}) {
            SCOPED_TRACE(std::to_string(X) + "," + std::to_string(Y));
            // Tile column and row come from the offset to the element's corner; adding 3 or 2
            // before the second % keeps them non-negative, since C++ % keeps the dividend's sign.
            // In the first case, (130, 131) gives column 1, row 1: clBlack. In the second, (2, 1)
            // gives 3002 % 3 = 2 and 3001 % 2 = 1: clAqua.
            const int PX = ((X - C.Element.Left) % 3 + 3) % 3;
            const int PY = ((Y - C.Element.Top) % 2 + 2) % 2;
            EXPECT_EQ(Shot.Canvas()->Pixels(X, Y), Colors[PY][PX]);
        }
        if (Right < 748) {
            EXPECT_EQ(Shot.Canvas()->Pixels(Right, 500), clWhite) << "nothing past the element";
        }
    }
}

namespace {

/// Makes B a W x H picture whose every pixel has a colour of its own.
void Pattern(TBitmap& B, int W, int H)
{
    // Red, green and blue come from X * 7, Y * 5 and (X + Y) * 3, each modulo 256, packed low byte
    // first; (2, 1) gives 14 | 5 << 8 | 9 << 16.
    B.SetSize(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.Canvas()->SetPixels(X, Y, static_cast<TColor>((X * 7 % 256) | (Y * 5 % 256) << 8 |
                                                           ((X + Y) * 3 % 256) << 16));
}

/// Bytes the C library's heap holds in use.
size_t HeapInUse()
{
    // In glibc's mallinfo2, uordblks counts bytes in allocated heap chunks and hblkhd counts bytes
    // in mmap'd blocks; large allocations may be served by mmap, so both are summed.
    const struct mallinfo2 M = mallinfo2();
    return M.uordblks + M.hblkhd;
}

}  // namespace

// A picture cut or tiled at the designer's zooms looks as a copy scaled
// whole would: each pixel of the picture a zoom x zoom square, also where
// the repainted area cuts through one.
TEST(RP_ViewDraw, CutAndTiledPicturesAtEachZoom)
{
    struct Case {
        int Zoom;
        bool Tile;
        int PW, PH;   // picture size
        bool Clipped; // only a part of the element repainted
        const char* Why;
    } const Cases[] = {
        {1, false, 37, 23, false, "cut at 1:1"},
        {2, false, 37, 23, false, "cut at zoom 2"},
        {4, false, 37, 23, true, "cut at zoom 4, part repainted"},
        {1, true, 7, 5, false, "a small picture tiled at 1:1"},
        {2, true, 7, 5, true, "a small picture tiled at zoom 2, part repainted"},
        {4, true, 7, 5, false, "a small picture tiled at zoom 4"},
        {4, true, 30, 20, true, "a larger picture tiled at zoom 4, part repainted"},
    };
    constexpr TColor Ground = clLime;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TDocument Doc(nullptr);
        Doc.UpdatePrnInfo(false);
        // ClearAsWhite is off, so the part of the element beyond a cut picture is expected to keep
        // Ground rather than turn white.
        Doc.DefDesigner->ClearAsWhite = false;
        auto* V = new TView(vkPicture, &Doc);
        V->SetBoundsRect(Rect(3, 2, 3 + 45, 2 + 33));
        Pattern(*V->Picture, C.PW, C.PH);
        V->SetStretch(false);
        V->SetTile(C.Tile);
        Doc.CurrentPage()->AddView(V);
        // SetScale comes before GetDisplayRect, which scales with it; at zoom 4 the 45 x 33
        // element covers 180 x 132 pixels.
        Doc.SetScale(C.Zoom);
        const TRect R = V->GetDisplayRect();
        TBitmap Shot;
        Shot.SetSize(R.Right + 10, R.Bottom + 10);
        Shot.Canvas()->Brush()->SetColor(Ground);
        Shot.Canvas()->FillRect(Rect(0, 0, Shot.Width(), Shot.Height()));
        TRect Clip = Rect(0, 0, Shot.Width(), Shot.Height());
        // The repainted part starts 5 and 3 pixels into the element and is 56 x 44. At zoom 4 its
        // left edge falls one pixel into the second picture column (5 / 4 = 1, 5 % 4 = 1), so a
        // zoom square is cut.
        if (C.Clipped)
            Clip = Rect(R.Left + 5, R.Top + 3, R.Left + 61, R.Top + 47);
        HDC DC = Shot.Canvas()->Handle();
        // SaveDC and RestoreDC bracket the narrowed clip, so Draw sees only the repainted part and
        // the canvas is left unclipped afterwards.
        const int Saved = SaveDC(DC);
        IntersectClipRect(DC, Clip.Left, Clip.Top, Clip.Right, Clip.Bottom);
        V->Draw(Shot.Canvas(), dmOutput);
        RestoreDC(DC, Saved);

        int Wrong = 0;
        for (int Y = 0; Y < Shot.Height() && Wrong < 5; ++Y)
            for (int X = 0; X < Shot.Width() && Wrong < 5; ++X) {
                const bool In = X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom &&
                                X >= Clip.Left && X < Clip.Right && Y >= Clip.Top &&
                                Y < Clip.Bottom;
                TColor Expected = Ground;
                if (In) {
                    // The expected source pixel is the offset into the element divided by the
                    // zoom, wrapped by the picture's size when tiled; a cut picture past its size
                    // leaves Ground. At zoom 2 with the 37 x 23 picture, X = R.Left + 80 gives
                    // column 40, past 37, so Ground.
                    int PX = (X - R.Left) / C.Zoom;
                    int PY = (Y - R.Top) / C.Zoom;
                    if (C.Tile) {
                        PX %= C.PW;
                        PY %= C.PH;
                    }
                    if (PX < C.PW && PY < C.PH)
                        Expected = V->Picture->Canvas()->Pixels(PX, PY);
                }
                const TColor Got = Shot.Canvas()->Pixels(X, Y);
                if (Got != Expected) {
                    ++Wrong;
                    ADD_FAILURE() << "pixel " << X << "," << Y << ": " << std::hex << Got
                                  << " instead of " << Expected;
                }
            }
        KeepForALook(std::string("picture-zoom-") + std::to_string(C.Zoom) +
                         (C.Tile ? "-tile-" : "-cut-") + std::to_string(C.PW) +
                         (C.Clipped ? "-part" : "") + ".png",
                     Shot.SaveToPngBytes());
    }
}

// A large picture at zoom 4 costs no scaled copy of itself: drawing the
// part that shows keeps the heap near what it was (a scaled copy of this
// one takes 96 MB).
TEST(RP_ViewDraw, LargePictureAtZoomFourBuildsNoScaledCopy)
{
    for (const bool Tile : {false, true}) {
        SCOPED_TRACE(Tile ? "tiled" : "cut");
        TDocument Doc(nullptr);
        Doc.UpdatePrnInfo(false);
        auto* V = new TView(vkPicture, &Doc);
        V->SetBoundsRect(Rect(0, 0, 100, 75));
        Pattern(*V->Picture, 1500, 1000);
        V->SetStretch(false);
        V->SetTile(Tile);
        Doc.CurrentPage()->AddView(V);
        Doc.SetScale(4);
        TBitmap Shot;
        Shot.SetSize(400, 300);
        Shot.Canvas()->FillRect(Rect(0, 0, 400, 300));
        const size_t Before = HeapInUse();
        V->Draw(Shot.Canvas(), dmDesign);
        // At 4 bytes a pixel the picture takes 6,000,000 bytes; Draw may grow the heap by at most
        // a quarter of that, 1.5 MB.
        const size_t PictureBytes = size_t(1500) * 1000 * 4;
        EXPECT_LT(HeapInUse(), Before + PictureBytes / 4);
        const TRect R = V->GetDisplayRect();
        // (30, 21) inside the element at zoom 4 maps to picture pixel (30 / 4, 21 / 4) = (7, 5),
        // both cut and tiled, since the picture is larger than the element.
        EXPECT_EQ(Shot.Canvas()->Pixels(R.Left + 30, R.Top + 21),
                  V->Picture->Canvas()->Pixels(7, 5)) << "the part that shows is drawn";
    }
}

// A picture stretched into a box on an output page keeps no more pixels
// than the box shows printed at 600 dpi, in every band it is drawn in; one
// of at most that many, or a transparent one, is recorded whole.
TEST(RP_ViewDraw, LargeStretchedPictureRecordsWhatPrintShows)
{
    struct Case {
        const char* Name;
        int PW;
        int PH;
        bool Transparent;
        size_t MaxPixels;  // recorded per drawing
    };
    // The box is 40 x 30 px; at 600 dpi against 96 px an inch, that is 250 x 187.5, counted as
    // 188. The 240 x 180 picture is within that.
    const Case Cases[] = {
        {"far larger than its box", 1200, 900, false, 250 * 188},
        {"no larger than 600 dpi of its box", 240, 180, false, 240 * 180},
        {"transparent", 1200, 900, true, 1200 * 900},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TDocument Doc(nullptr);
        Doc.UpdatePrnInfo(false);
        Doc.OutputMode = true;
        auto* V = new TView(vkPicture, &Doc);
        V->SetBoundsRect(Rect(10, 10, 50, 40));
        V->Picture->SetSize(C.PW, C.PH);
        TCanvas* P = V->Picture->Canvas();
        P->Brush()->SetColor(clRed);
        P->FillRect(Rect(0, 0, C.PW / 2, C.PH));
        P->Brush()->SetColor(clBlue);
        P->FillRect(Rect(C.PW / 2, 0, C.PW, C.PH));
        V->Picture->SetTransparent(C.Transparent);
        V->Picture->SetTransparentColor(clLime);
        V->SetStretch(true);
        Doc.CurrentPage()->AddView(V);
        TMetafile Page;
        Page.SetWidth(120);
        Page.SetHeight(60);
        {
            TMetafileCanvas Canvas(&Page, nullptr);
            V->Draw(&Canvas, dmOutput);
            // A second drawing of the same view, placed elsewhere on the same canvas as another
            // band would draw it; both go into one recording.
            V->SetBoundsRect(Rect(60, 10, 100, 40));
            V->Draw(&Canvas, dmOutput);
        }
        const size_t Recorded = Page.Data().size();
        // Each drawing may use at most 4 bytes a kept pixel plus 4096 bytes, and at least 3 bytes
        // a pixel. For the first case, 47,000 pixels give a range of 282,000 to 384,192 bytes, so
        // a picture reduced further also fails.
        EXPECT_LE(Recorded, 2 * (C.MaxPixels * 4 + 4096)) << "two drawings";
        EXPECT_GE(Recorded, 2 * C.MaxPixels * 3) << "each keeps what print shows";
        TBitmap Shot;
        Shot.SetSize(120, 60);
        Shot.Canvas()->StretchDraw(Rect(0, 0, 120, 60), &Page);
        for (const int Left : {10, 60}) {
            EXPECT_EQ(Shot.Canvas()->Pixels(Left + 5, 25), clRed);
            EXPECT_EQ(Shot.Canvas()->Pixels(Left + 35, 25), clBlue);
        }
    }
}

// An owner-drawn element calls OnOwnerDraw once with its bounds, in page coordinates since
// OutputMode is set, and paints neither fill nor frame although both are set.
TEST(RP_ViewDraw, OwnerDrawnFrameLeavesDrawingToTheHost)
{
    Surface S;
    OwnerDrawHost Host;
    S.Doc.OnOwnerDraw = TOwnerDrawEvent(&Host, &OwnerDrawHost::Draw);
    S.Doc.OutputMode = true;
    TView* V = S.Add(vkOwnerDraw);
    V->FrameTyp = 0x0F;
    V->FillColor = clRed;
    V->Draw(S.Bitmap.Canvas(), dmOutput);
    EXPECT_EQ(Host.Calls, 1);
    EXPECT_EQ(Host.Rect, Rect(10, 10, 18, 18));
    EXPECT_EQ(S.At(13, 13), clWhite) << "the element draws nothing itself";
    EXPECT_EQ(S.At(10, 13), clWhite);
}

// Elements with the installed fonts: inline tags, a raised 3-D text,
// vertical text and a wrapped centred text, kept as a PNG to look at.
TEST(RP_ViewDraw, ElementsWithInstalledFonts)
{
    // No FixedTextDevice here, so text is measured and drawn with the installed fonts; the pixel
    // check is coarse and the PNG is for looking at.
    TDocument Doc(nullptr);
    Doc.UpdatePrnInfo(false);
    Doc.OutputMode = true;
    TBitmap Shot;
    Shot.SetSize(320, 160);
    Shot.Canvas()->Brush()->SetColor(clWhite);
    Shot.Canvas()->FillRect(Rect(0, 0, 320, 160));
    const auto Add = [&Doc](const TRect& R, const char* Text) {
        auto* V = new TView(vkText, &Doc);
        V->SetBoundsRect(R);
        V->Lines->SetText(AnsiString::FromUtf8(Text));
        V->FrameTyp = 0x0F;
        Doc.CurrentPage()->AddView(V);
        return V;
    };
    TView* Tags = Add(Rect(4, 4, 204, 44), "Цена <B>125,00</B> <COLOR=Red>руб.<COLOR=Black><BR>"
                                          "<SMALL>по карте</SMALL> <BIG>99</BIG>");
    Tags->FontSize = 10;
    TView* Raised = Add(Rect(4, 50, 204, 100), "<CENTER>Акция");
    Raised->FontSize = 24;
    Raised->FontStyle = 2;
    Raised->Show3d = true;
    Raised->Type3d = 1;
    Raised->ShadowLen = 2;
    Raised->FillColor = clSilver;
    TView* Up = Add(Rect(210, 4, 240, 150), "Вертикально");
    Up->SetVertical(true);
    Up->SetHorzAlign(2);
    TView* Wrap = Add(Rect(4, 106, 204, 156), "Длинное название товара, которое переносится");
    Wrap->SetWordWrap(true);
    Wrap->SetHorzAlign(2);
    Wrap->SetVertAlign(0x80);
    for (int I = 0; I < Doc.CurrentPage()->ViewCount(); ++I)
        Doc.CurrentPage()->GetView(I)->Draw(Shot.Canvas(), dmOutput);

    // Counts black pixels strictly inside the tag element, away from its frame lines at 4, 44 and
    // 204, so only text is counted.
    int Dark = 0;
    for (int Y = 5; Y < 43; ++Y)
        for (int X = 5; X < 203; ++X)
            Dark += Shot.Canvas()->Pixels(X, Y) == clBlack ? 1 : 0;
    EXPECT_GT(Dark, 50) << "the tagged text is drawn";
    KeepForALook("report-elements.png", Shot.SaveToPngBytes());
}
