#include "common/reports/RP_View.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"

#include "platform/classes/Strings.h"
#include "platform/forms/Graphics.h"
#include "platform/winapi/Windows.h"

#include "tests/common/reports/ReportHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace rpt;

namespace {

/// A document building output, with one text element at (0, 0) of the
/// given size: Arial 8 (11 px), frame width 1 and no frame sides.
struct Fixture {
    Fixture(int Width, int Height)
    {
        Doc.UpdatePrnInfo(false);
        Doc.OutputMode = true;
        View = new TView(vkText, &Doc);
        Doc.CurrentPage()->AddView(View);
        View->SetBoundsRect(Rect(0, 0, Width, Height));
        Bitmap.SetSize(300, 300);
    }
    /// Draws Text (lines separated by CR LF) in output mode.
    void Draw(const char* Text)
    {
        View->Lines->SetText(AnsiString::FromUtf8(Text));
        Device.Draws.clear();
        View->Draw(Bitmap.Canvas(), dmOutput);
    }
    /// Height of all lines, from a measuring pass.
    int Measured(const char* Text)
    {
        View->Lines->SetText(AnsiString::FromUtf8(Text));
        Doc.GrowBottom = 0;
        View->Draw(Bitmap.Canvas(), dmMeasure);
        return Doc.GrowBottom - 2;
    }

    FixedTextDevice Device;
    TDocument Doc{nullptr};
    ReportHost Host{Doc};
    TView* View = nullptr;
    TBitmap Bitmap;
};

struct Piece {
    const char* Text;
    int X;
    int Top;
};

void ExpectPieces(const std::vector<Drawn>& Draws, const std::vector<Piece>& Expected)
{
    ASSERT_EQ(Draws.size(), Expected.size());
    size_t I = 0;
    for (const Piece& P : Expected) {
        SCOPED_TRACE(P.Text);
        EXPECT_EQ(Draws[I].Text, P.Text);
        EXPECT_EQ(Draws[I].Box.Left, P.X);
        EXPECT_EQ(Draws[I].Box.Top, P.Top);
        ++I;
    }
}

}  // namespace

// Pieces and positions of one-element layouts with the fixed metrics: 8 pt
// is 11 px (advance 5, line 13, ascent 11, leading 2 + 1), 10 pt 13 px.
TEST(RP_ViewText, VariablesAreAnsweredAndPiecesShareTheLine)
{
    Fixture F(100, 40);
    F.Host.Values["SUM"] = "12.50";
    F.Draw("Total: [SUM]");
    // Units "Total:" 30, " " 5, "12.50" 25; boxes start above the line by
    // the internal leading.
    ExpectPieces(F.Device.Draws, {{"Total:", 0, -2}, {"12.50", 35, -2}});
    EXPECT_EQ(F.Device.Draws[0].Box.Right, 101) << "the text rectangle grows by 1";

    F.View->SetHorzAlign(1);
    F.Draw("Total: [SUM]");
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 41) << "right: 101 - 60";
    F.View->SetHorzAlign(2);
    F.Draw("Total: [SUM]");
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 20) << "centre: (101 - 60) div 2";
}

TEST(RP_ViewText, Substitution)
{
    struct Case {
        const char* Text;
        std::vector<std::string> Drawn;
        const char* Why;
    } const Cases[] = {
        {"Total: [NONE]", {"Total:", "[NONE]"}, "unanswered: the bracket text stays"},
        {"[A[B]]", {"nested"}, "inner brackets belong to the name"},
        {"x [V]", {"x", "[A]"}, "a value is not scanned again"},
        {"x [A", {"x", "nested"}, "without ] the rest of the line is the name"},
        {"[PAGE]", {"1"}, "built-in variable when the host is silent"},
        {"[BR]", {"a", "b"}, "a value with <BR> makes two lines"},
        {"[CRLF]", {"a", "b"}, "a value with a line break makes two lines"},
        {"[LF]", {"a", "b"}, "a bare line feed breaks the line too"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(200, 40);
        F.Host.Values["A[B]"] = "nested";
        F.Host.Values["A"] = "nested";
        F.Host.Values["V"] = "[A]";
        F.Host.Values["BR"] = "a<BR>b";
        F.Host.Values["CRLF"] = "a\r\nb";
        F.Host.Values["LF"] = "a\nb";
        F.Draw(C.Text);
        EXPECT_EQ(F.Device.Texts(), C.Drawn);
    }
    Fixture Design(100, 40);
    Design.Doc.OutputMode = false;
    Design.Draw("[A]");
    EXPECT_EQ(Design.Device.Texts(), std::vector<std::string>{"[A]"})
        << "the designer shows variables as written";
    EXPECT_TRUE(Design.Host.Asked.empty());
}

// A value answered as data (LiteralValue) is drawn as it stands: its "<"
// starts no tag and no break, in the element's own font, on one line;
// the element's own tags around it still apply.
TEST(RP_ViewText, LiteralValuesDrawAsTheyStand)
{
    struct Case {
        const char* Text;
        const char* Value;
        bool Bold;  // of the value's pieces
    } const Cases[] = {
        {"[V]", "Лампа <H4> 12 В", false},
        {"[V]", "Чайник<br>белый", false},
        {"[V]", "<B>Набор</B> <SIZE=40>x <COLOR=Red>y", false},
        {"<B>[V]</B>", "a<b", true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Value);
        Fixture F(400, 40);
        F.Host.LiteralValues = true;
        F.Host.Values["V"] = C.Value;
        F.Draw(C.Text);
        // The pieces drawn, joined, and the value, without their blanks.
        std::string Joined;
        std::string Value = C.Value;
        std::erase(Value, ' ');
        for (const Drawn& D : F.Device.Draws) {
            Joined += D.Text;
            std::erase(Joined, ' ');
            EXPECT_EQ(D.Box.Top, F.Device.Draws[0].Box.Top) << D.Text << ": one line";
            EXPECT_EQ(D.Size, 8) << D.Text;
            EXPECT_EQ(D.Bold, C.Bold) << D.Text;
            EXPECT_EQ(D.Color, F.Device.Draws[0].Color) << D.Text;
        }
        EXPECT_EQ(Joined, Value);
    }
}

// "Вписать в размер": a text too wide for its box (or too tall, unless the
// element can grow) is drawn in a smaller type, in proportion and then a
// point at a time, never below 4 points; the element keeps its size. With
// the fixed metrics 8 pt has an advance of 5 and lines of 13, 6 pt 4 and
// 10, 4 pt 2 and 7.
TEST(RP_ViewText, FitToFrameShrinksTheType)
{
    struct Case {
        const char* Text;
        int Height;
        bool Fit;
        bool CanGrow;
        int Size;  // the type drawn
        const char* Why;
    } const Cases[] = {
        {"1234567890", 20, true, false, 8, "ten figures fit: the type stays"},
        {"1234567890123456789012345", 20, false, false, 8, "not fitted: cut at the edge"},
        {"1234567890123456789012345", 20, true, false, 6, "125 wide in 100: 6 pt, 100 wide"},
        {"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9", 20,
         true, false, 4, "far too wide: not below 4 pt"},
        {"a\r\nb\r\nc", 30, true, false, 6, "three lines of 13 in 30: 6 pt, 30 high"},
        {"a\r\nb\r\nc", 30, true, true, 8, "a growing element makes its band taller"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(100, C.Height);
        F.View->DrawTextToFrame = C.Fit;
        F.View->SC = C.CanGrow;
        F.Draw(C.Text);
        ASSERT_FALSE(F.Device.Draws.empty());
        for (const Drawn& D : F.Device.Draws)
            EXPECT_EQ(D.Size, C.Size) << D.Text;
        EXPECT_EQ(F.View->FontSize, 8) << "the element keeps its type size";
    }
    // Fitted and centred: 100 wide in 100 (the layout centres in 101).
    Fixture F(100, 20);
    F.View->DrawTextToFrame = true;
    F.View->SetHorzAlign(2);
    F.Host.Values["P"] = "1234567890123456789012345";
    F.Draw("[P]");
    ASSERT_EQ(F.Device.Draws.size(), 1u);
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 0);
    EXPECT_EQ(F.Host.Asked, std::vector<std::string>{"P"}) << "asked once while fitting";
}

// A fitted text aligned to the middle or the bottom stands where the same
// text unfitted in the type the fitting chose stands: the lines' height
// that places it is the height in that type.
TEST(RP_ViewText, FittedTextIsAlignedInTheTypeItFits)
{
    struct Case {
        const char* Text;
        int Height;
        bool CanGrow;
        int VertAlign;
        int Size;  // the type the fitting chooses
        const char* Why;
    } const Cases[] = {
        {"a\r\nb\r\nc", 36, false, 0x80, 7, "three lines shrunk to 7 pt, in the middle"},
        {"a\r\nb\r\nc", 36, false, 0x88, 7, "the same at the bottom"},
        {"1234567890123456789012345", 40, false, 0x80, 6, "too wide: 6 pt, in the middle"},
        {"1234567890", 40, false, 0x88, 8, "fits: 8 pt, at the bottom"},
        {"a\r\nb\r\nc", 30, true, 0x80, 8, "a growing element keeps its type"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture Fitted(100, C.Height);
        Fitted.View->DrawTextToFrame = true;
        Fitted.View->SC = C.CanGrow;
        Fitted.View->SetVertAlign(C.VertAlign);
        Fitted.Draw(C.Text);
        Fixture Plain(100, C.Height);
        Plain.View->FontSize = C.Size;
        Plain.View->SC = C.CanGrow;
        Plain.View->SetVertAlign(C.VertAlign);
        Plain.Draw(C.Text);
        ASSERT_EQ(Fitted.Device.Draws.size(), Plain.Device.Draws.size());
        for (size_t I = 0; I < Plain.Device.Draws.size(); ++I) {
            const Drawn& F = Fitted.Device.Draws[I];
            const Drawn& P = Plain.Device.Draws[I];
            SCOPED_TRACE(P.Text);
            EXPECT_EQ(F.Text, P.Text);
            EXPECT_EQ(F.Size, C.Size);
            EXPECT_EQ(F.Box.Left, P.Box.Left);
            EXPECT_EQ(F.Box.Top, P.Box.Top);
        }
    }
}

TEST(RP_ViewText, WordWrap)
{
    Fixture F(60, 40);
    F.View->SetWordWrap(true);
    F.Draw("aaaa bbbb cccc dddd");
    // "aaaa bbbb " (50) and "cccc dddd" (45) within 61.
    // Blanks take their place but draw nothing.
    ExpectPieces(F.Device.Draws,
                 {{"aaaa", 0, -2}, {"bbbb", 25, -2}, {"cccc", 0, 11}, {"dddd", 25, 11}});
    EXPECT_EQ(F.Measured("aaaa bbbb cccc dddd"), 26);

    F.View->SetHorzAlign(2);
    F.Draw("aaaa bbbb cccc dddd");
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 8) << "the blank at the break is not centred";
    EXPECT_EQ(F.Device.Draws[2].Box.Left, 8);

    F.View->SetHorzAlign(0);
    F.View->SetVertAlign(0x80);
    F.Draw("aaaa bbbb cccc dddd");
    EXPECT_EQ(F.Device.Draws[0].Box.Top, 7 - 2) << "centred: (40 - 26) div 2";
    EXPECT_EQ(F.Device.Draws[2].Box.Top, 20 - 2);
    F.View->SetVertAlign(0x88);
    F.Draw("aaaa bbbb cccc dddd");
    EXPECT_EQ(F.Device.Draws[0].Box.Top, 14 - 2) << "bottom: 40 - 26";

    Fixture Narrow(46, 60);
    Narrow.View->SetWordWrap(true);
    Narrow.Draw("aaaa bbbb cccc dddd");
    // The blank that overflows is dropped at the break.
    ExpectPieces(Narrow.Device.Draws, {{"aaaa", 0, -2}, {"bbbb", 25, -2},
                                       {"cccc", 0, 11}, {"dddd", 25, 11}});

    Fixture Long(14, 20);
    Long.View->SetHorzAlign(1);
    Long.Draw("abcdefgh");
    ExpectPieces(Long.Device.Draws, {{"abcdefgh", 0, -2}});
    EXPECT_EQ(Long.Device.Draws[0].Box.Right, 15) << "a line wider than the box is clipped";
}

// Blanks that the wrapping would put at the head of a line are dropped at
// the break: kept, they indented the wrapped line of a statement's goods
// name by a blank, and blanks alone past the edge made an empty line that
// heightened the row. Blanks that begin a line of the text itself stay.
// Lines of 47 px (5 px a letter, 13 px a line).
TEST(RP_ViewText, WrappingDropsTheBlanksAtItsBreak)
{
    struct Case {
        const char* Text;
        std::vector<Piece> Pieces;
        int Height;  // of all lines, measured
        const char* Why;
    } const Cases[] = {
        {"aaaa bbbb cccc dddd", {{"aaaa", 0, -2}, {"bbbb", 25, -2}, {"cccc", 0, 11}, {"dddd", 25, 11}},
         26, "the blank past the edge: the next line starts at the left"},
        {"aaaa bbbb   cc", {{"aaaa", 0, -2}, {"bbbb", 25, -2}, {"cc", 0, 11}}, 26,
         "several blanks at the break"},
        {"aaaa bbbb     ", {{"aaaa", 0, -2}, {"bbbb", 25, -2}}, 13,
         "blanks alone past the edge make no line"},
        {"  aaaa\r\n  bbbb", {{"aaaa", 10, -2}, {"bbbb", 10, 11}}, 26,
         "a line of the text that begins with blanks keeps them"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(46, 60);
        F.View->SetWordWrap(true);
        F.Draw(C.Text);
        ExpectPieces(F.Device.Draws, C.Pieces);
        EXPECT_EQ(F.Measured(C.Text), C.Height);
    }
}

// A wrapped line is aligned on its last word: the blanks between it and the
// word that went to the next line show nothing. Counted, they left the
// right-aligned lines of a goods name a blank short of the edge the last
// line reached, and centred lines half a blank to the left. Blanks that
// end a line of the text itself are the operator's and still count.
// Lines of 61 px (5 px a letter).
TEST(RP_ViewText, WrappedLinesAlignOnTheirLastWord)
{
    struct Case {
        const char* Text;
        int Align;  // 1 right, 2 centre
        std::vector<Piece> Pieces;
        const char* Why;
    } const Cases[] = {
        {"aaaa bbbb cccc dddd", 1,
         {{"aaaa", 16, -2}, {"bbbb", 41, -2}, {"cccc", 16, 11}, {"dddd", 41, 11}},
         "right: both lines end at the edge"},
        {"aaaa bbbb cccc dddd", 2,
         {{"aaaa", 8, -2}, {"bbbb", 33, -2}, {"cccc", 8, 11}, {"dddd", 33, 11}},
         "centre: (61 - 45) div 2 for both lines"},
        {"aaaa bbbb   cc", 1, {{"aaaa", 16, -2}, {"bbbb", 41, -2}, {"cc", 51, 11}},
         "several blanks at the break"},
        {"ab  ", 1, {{"ab", 41, -2}}, "blanks ending the text's own line count"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(60, 40);
        F.View->SetWordWrap(true);
        F.View->SetHorzAlign(C.Align);
        F.Draw(C.Text);
        ExpectPieces(F.Device.Draws, C.Pieces);
    }
}

// A word wider than a wrapped line (an article code, a name typed without
// blanks) is broken between letters: each line holds as many letters as
// fit, and what follows the word goes on after its last part. Drawn whole
// it ran past the element's edge, which cut a letter in two and hid the
// rest. A text fitted to its box keeps its words and takes a smaller type.
// The fixed metrics give 5 px a letter at 8 pt; lines of 61 px.
TEST(RP_ViewText, WordWrapBreaksAWordWiderThanTheLine)
{
    struct Case {
        const char* Text;
        bool Fit;
        std::vector<Piece> Pieces;
        int Height;  // of all lines, measured
        const char* Why;
    } const Cases[] = {
        {"abcdefghijklmnopqrstuvwxyz", false,
         {{"abcdefghijkl", 0, -2}, {"mnopqrstuvwx", 0, 11}, {"yz", 0, 24}}, 39,
         "twelve letters a line"},
        {"ab abcdefghijklmnopq cd", false,
         {{"ab", 0, -2}, {"abcdefghijkl", 0, 11}, {"mnopq", 0, 24}, {"cd", 30, 24}}, 39,
         "the long word starts a line; the next word follows its end"},
        {"abcdefghijklm", true, {{"abcdefghijklm", 0, -2}}, 0,
         "fitted: the word whole on one line in 7 pt (4 px a letter)"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(60, 40);
        F.View->SetWordWrap(true);
        F.View->DrawTextToFrame = C.Fit;
        F.Draw(C.Text);
        ASSERT_EQ(F.Device.Draws.size(), C.Pieces.size());
        for (size_t I = 0; I < C.Pieces.size(); ++I) {
            const Piece& P = C.Pieces[I];
            SCOPED_TRACE(P.Text);
            EXPECT_EQ(F.Device.Draws[I].Text, P.Text);
            EXPECT_EQ(F.Device.Draws[I].Box.Left, P.X);
            EXPECT_EQ(F.Device.Draws[I].Box.Top, P.Top);
            EXPECT_EQ(F.Device.Draws[I].Size, C.Fit ? 7 : 8);
        }
        if (C.Height > 0) {
            EXPECT_EQ(F.Measured(C.Text), C.Height);
        }
    }
}

// A word of thousands of letters (a key held down) wraps into lines of
// twelve, each found by measuring a few letters past its end: measuring
// halves of the rest of the word for every line asked for some seventeen
// million letters here.
TEST(RP_ViewText, VeryLongWordWrapsMeasuringItsLinesOnly)
{
    constexpr int Letters = 20000;
    Fixture F(60, 40);
    F.View->SetWordWrap(true);
    const std::string Word(Letters, 'a');
    F.Device.MeasuredLetters = 0;
    F.Draw(Word.c_str());
    EXPECT_LT(F.Device.MeasuredLetters, 20LL * Letters);
    const size_t Lines = (Letters + 11) / 12;
    ASSERT_EQ(F.Device.Draws.size(), Lines);
    EXPECT_EQ(F.Device.Draws.front().Text, std::string(12, 'a'));
    EXPECT_EQ(F.Device.Draws[Lines - 2].Text, std::string(12, 'a'));
    EXPECT_EQ(F.Device.Draws.back().Text, std::string(Letters % 12, 'a'));
    EXPECT_EQ(F.Device.Draws.back().Box.Top, static_cast<int>(Lines - 1) * 13 - 2);
    EXPECT_EQ(F.Measured(Word.c_str()), static_cast<int>(Lines) * 13);
}

TEST(RP_ViewText, TagsChangeTheFontPartWay)
{
    Fixture F(200, 40);
    F.Host.Values["PRICE"] = "125.00";
    F.Draw("<B>Цена</B> [PRICE]");
    // The blank (5) between them is not drawn.
    ExpectPieces(F.Device.Draws, {{"Цена", 0, -2}, {"125.00", 29, -2}});
    EXPECT_TRUE(F.Device.Draws[0].Bold);
    EXPECT_FALSE(F.Device.Draws[1].Bold);

    F.Draw("A<BIG>B");
    // B at 10 pt makes the line; A moves down to B's baseline.
    ExpectPieces(F.Device.Draws, {{"A", 0, 0}, {"B", 5, -2}});
    EXPECT_EQ(F.Device.Draws[1].Size, 10);

    struct Case {
        const char* Text;
        int FontSize;
        std::vector<std::string> Drawn;
        int Size;
        bool Bold;
        const char* Why;
    } const Cases[] = {
        {"<b>x", 8, {"x"}, 8, true, "tags match in any case"},
        {"a<br>b", 8, {"a", "b"}, 8, false, "<br> in any case breaks the line"},
        {"a<b", 8, {"a", "<", "b"}, 8, false, "an unknown tag is text"},
        {"<SMALL>x", 10, {"x"}, 8, false, "10 pt smaller: 8"},
        {"<BIG>x", 8, {"x"}, 10, false, "8 pt bigger: 10"},
        {"<BIG>x", 10, {"x"}, 12, false, "10 pt bigger: 12.5 to the even 12"},
        {"<BIG>x</BIG>y", 8, {"x", "y"}, 8, false, "back to the element's size"},
        {"<SIZE=14>x", 8, {"x"}, 14, false, "size in points"},
        {"<COLOR=Red", 8, {"<", "COLOR=Red"}, 8, false, "a tag without > is text, no hang"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        F.View->FontSize = C.FontSize;
        F.Draw(C.Text);
        ASSERT_EQ(F.Device.Texts(), C.Drawn);
        EXPECT_EQ(F.Device.Draws.back().Size, C.Size);
        EXPECT_EQ(F.Device.Draws.back().Bold, C.Bold);
    }
    F.View->FontSize = 8;
    F.Draw("<COLOR=Red>x<COLOR=Foo>y");
    EXPECT_EQ(F.Device.Draws[0].Color, clRed);
    EXPECT_EQ(F.Device.Draws[1].Color, clRed) << "an unknown colour changes nothing";
    F.Draw("<NAME=Times New Roman>x<H2>y<H0>z");
    EXPECT_EQ(F.Device.Texts(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(F.Device.Draws[0].Face, "Times New Roman") << "one unit despite the blanks";
    EXPECT_EQ(F.Device.Draws[1].Face, "Courier New");
    EXPECT_EQ(F.Device.Draws[2].Face, "Arial");

    Fixture Zoom(100, 40);
    Zoom.Doc.SetScale(2);
    Zoom.Draw("<SIZE=abc>x");
    EXPECT_EQ(Zoom.Device.Draws[0].Size, 16) << "not a number: the element's size, scaled";
}

// Sizes near the integer limit, from a tag or from the element's own size in
// a template, keep within the sizes type is drawn at: 4 points up to 3072
// (4096 px at 96 dpi, as tall as the text drawing makes type). Scaled by
// the designer's zoom they wrapped around int, and unscaled they overflowed
// the font's pixel height: a huge size drew its text 1 px high, a huge
// negative one at 150 % drew it huge.
TEST(RP_ViewText, SizesAtTheIntegerLimitStayWithinTheTypeSizes)
{
    struct Case {
        const char* Text;
        int FontSize;  // the element's own
        double Scale;
        int Size;      // drawn
        const char* Why;
    } const Cases[] = {
        {"<SIZE=3072>x", 8, 1, 3072, "the largest size as it stands"},
        {"<SIZE=5000>x", 8, 1, 3072, "a larger one is the largest"},
        {"<SIZE=2147483647>x", 8, 1, 3072, "the integer limit"},
        {"<SIZE=2147483647>x", 8, 2, 3072, "the integer limit at 200 %"},
        {"<SIZE=-2147483648>x", 8, 1, 4, "the negative limit: the smallest"},
        {"<SIZE=-2147483648>x", 8, 1.5, 4, "the negative limit at 150 %"},
        {"<SIZE=99999999999>x", 8, 1, 8, "past int: no number, the element's size"},
        {"<SIZE=3000><BIG>x", 8, 1, 3072, "bigger than the largest"},
        {"x", 2147483647, 1, 3072, "the element's size at the limit"},
        {"x", 2147483647, 2, 3072, "the element's size at the limit, 200 %"},
        {"x", -2147483647 - 1, 1.5, 4, "the element's size at the negative limit"},
        {"<SIZE=12>x</BIG>y", 2147483647, 1, 3072, "back to the element's size"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(100, 40);
        F.Doc.SetScale(C.Scale);
        F.View->FontSize = C.FontSize;
        F.Draw(C.Text);
        ASSERT_FALSE(F.Device.Draws.empty());
        EXPECT_EQ(F.Device.Draws.back().Size, C.Size);
    }
}

TEST(RP_ViewText, IntervalTags)
{
    Fixture F(100, 60);
    F.Draw("<INTERVAL=7>x<BR>y");
    // Line 1 keeps the font's spacing (the tag is reached while drawing it);
    // line 2: 13 - 1 + 3 - 2 + 4 = 17.
    ExpectPieces(F.Device.Draws, {{"x", 0, 2}, {"y", 0, 15}});
    EXPECT_EQ(F.Measured("<INTERVAL=7>x<BR>y"), 30);
    // The largest spacing: 13 - 1 + 2048 - 2 + 2048.
    EXPECT_EQ(F.Measured("<INTERVAL=2147483647>x<BR>y"), 13 + 4106);
    EXPECT_EQ(F.Measured("<INTERVAL=-2147483648>x<BR>y"), 26);

    struct Case {
        const char* Tag;
        int Internal;
        int External;
    } const Cases[] = {
        {"<INTERVAL=MIN>", 1, 0},     {"<INTERVAL=NORM>", -11, -11}, {"<INTERVAL=abc>", -11, -11},
        {"<INTERVAL=-3>", -1, -2},    {"<INTERVAL=7>", 4, 3},        {"<interval=min>", 1, 0},
        // A spacing near the integer limit is the largest, 4096 px; a
        // negative one at the limit is below -11 on both halves: normal.
        {"<INTERVAL=5000>", 2048, 2048},
        {"<INTERVAL=2147483647>", 2048, 2048},
        {"<INTERVAL=-2147483648>", -1073741823, -1073741825},
    };
    TFont Font;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Tag);
        F.View->IntervalInternal = F.View->IntervalExternal = 99;
        AnsiString Text = C.Tag;
        F.View->ApplyTag(&Font, Text);
        EXPECT_TRUE(Text.IsEmpty());
        EXPECT_EQ(F.View->IntervalInternal, C.Internal);
        EXPECT_EQ(F.View->IntervalExternal, C.External);
    }
}

TEST(RP_ViewText, AlignmentTagsApplyFromTheNextLine)
{
    // The shop's templates rely on this: a line takes the alignment in force
    // when it starts, the first line the state at the end of the text.
    struct Case {
        const char* Text;
        std::vector<int> X;
        const char* Why;
    } const Cases[] = {
        {"<CENTER>Title</CENTER>", {0}, "closed on the same line: not centred"},
        {"<CENTER>Title", {38}, "open to the end: (101 - 25) div 2"},
        {"<CENTER>A<BR>B</CENTER>", {0, 48}, "the second line is centred"},
        {"<RIGHT>A", {96}, "right"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Fixture F(100, 40);
        F.Draw(C.Text);
        ASSERT_EQ(F.Device.Draws.size(), C.X.size());
        for (size_t I = 0; I < C.X.size(); ++I)
            EXPECT_EQ(F.Device.Draws[I].Box.Left, C.X[I]);
    }
}

TEST(RP_ViewText, AlignmentFromAValueDoesNotLeakIntoTheNextElement)
{
    Fixture F(100, 40);
    F.Host.Values["NAME"] = "<CENTER>Сыр";
    F.Draw("[NAME]");
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 43);
    auto* Next = new TView(vkText, &F.Doc);
    F.Doc.CurrentPage()->AddView(Next);
    Next->SetBoundsRect(Rect(0, 0, 100, 40));
    Next->Lines->SetText("Price");
    F.Device.Draws.clear();
    Next->LineAlign = F.View->LineAlign;
    Next->Draw(F.Bitmap.Canvas(), dmOutput);
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 0) << "every element starts unaligned";
}

// One element drawn tag after tag, as a sheet of price tags draws it: a
// value or type that changes from one drawing to the next is laid out
// anew, and a drawing like the one before draws the same. Right-aligned,
// so each width shows in where the text starts (101 - width).
TEST(RP_ViewText, EachDrawingLaysOutItsOwnText)
{
    Fixture F(100, 40);
    F.View->SetHorzAlign(1);
    struct Step {
        const char* Value;
        Word Style;
        Integer Size;
        std::vector<int> X;
        const char* Why;
    } const Steps[] = {
        {"Сыр", 0, 8, {86}, "three letters of 5"},
        {"Сыр", 0, 8, {86}, "the same again"},
        {"Сыр сыр", 0, 8, {66, 86}, "another value, of two words"},
        {"Сыр", 0, 8, {86}, "the first value back"},
        {"Сыр", 2, 8, {83}, "bold: letters of 6"},
        {"Сыр", 0, 10, {83}, "10 points: letters of 6"},
        {"<LEFT>Сыр", 0, 8, {0}, "a tag of the value aligns the line"},
        {"<LEFT>Сыр", 0, 8, {0}, "and again"},
        {"Сыр", 0, 8, {86}, "without the tag the element's own alignment"},
    };
    for (const Step& S : Steps) {
        SCOPED_TRACE(S.Why);
        F.Host.Values["V"] = S.Value;
        F.View->FontStyle = S.Style;
        F.View->FontSize = S.Size;
        F.Draw("[V]");
        ASSERT_EQ(F.Device.Draws.size(), S.X.size());
        for (size_t I = 0; I < S.X.size(); ++I)
            EXPECT_EQ(F.Device.Draws[I].Box.Left, S.X[I]);
    }
}

TEST(RP_ViewText, VerticalText)
{
    Fixture F(40, 100);
    F.View->SetVertical(true);
    struct Case {
        int Align;
        int Y;
    } const Cases[] = {{0, 100}, {1, 15}, {2, 57}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Align);
        F.View->SetHorzAlign(C.Align);
        F.Draw("ABC");
        ASSERT_EQ(F.Device.Draws.size(), 1u);
        EXPECT_EQ(F.Device.Draws[0].Box.Top, C.Y);
        EXPECT_EQ(F.Device.Draws[0].Box.Left, 0);
        EXPECT_EQ(F.Device.Draws[0].Orientation, 900);
    }
    EXPECT_EQ(F.Measured("ABC"), 13) << "one column 13 wide";
    F.View->SetWordWrap(true);
    F.View->SC = true;
    F.Draw("aaaaaaaaaa bbbbbbbbbb cccc");
    // Room 100: once a column reaches 100 pixels it is cut after its last
    // blank; the rest fits.
    EXPECT_EQ(F.Device.Texts(), (std::vector<std::string>{"aaaaaaaaaa", "bbbbbbbbbb cccc"}));
    EXPECT_EQ(F.Device.Draws[1].Box.Left, 13);
}

TEST(RP_ViewText, ThreeDEffectDrawsShadowsFirst)
{
    Fixture F(100, 40);
    F.View->Show3d = true;
    F.View->Type3d = 4;
    F.View->ShadowLen = 2;
    F.View->ShadowColor = 0x123456;
    F.Draw("<COLOR=Red>x");
    ASSERT_EQ(F.Device.Draws.size(), 17u) << "16 displacements around the piece, then it";
    for (size_t I = 0; I < 16; ++I)
        EXPECT_EQ(F.Device.Draws[I].Color, 0x123456) << "colour tags stay out of the effect";
    EXPECT_EQ(F.Device.Draws[16].Color, clRed);
    EXPECT_EQ(F.Device.Draws[16].Box.Left, 0);
    EXPECT_TRUE(F.View->TagColors);

    F.View->Type3d = 2;
    F.Draw("x");
    ASSERT_EQ(F.Device.Draws.size(), 3u);
    EXPECT_EQ(F.Device.Draws[0].Box.Left, 2);
    EXPECT_EQ(F.Device.Draws[0].Color, 0xFFFFFF);
    EXPECT_EQ(F.Device.Draws[1].Box.Left, -2);
}

TEST(RP_ViewText, TakeLinesPushesAnOverflowingPieceToTheNextLine)
{
    T_ExtentStrList List;
    for (int W : {20, 30, 40}) {
        T_ExtentStr* P = List.AddNew();
        P->Right = W;
        P->Bottom = W / 10;
    }
    ExtentRecord Rec;
    int Index = 0;
    List.WordWrap = true;
    List.TakeLines(Index, Rec, 60);
    EXPECT_EQ(Index, 2);
    EXPECT_EQ(Rec.Width, 50);
    EXPECT_EQ(Rec.Height, 3);
    List.WordWrap = false;
    Index = 0;
    List.TakeLines(Index, Rec, 60);
    EXPECT_EQ(Index, 3) << "without wrap the overflowing piece is taken";
    EXPECT_EQ(Rec.Width, 90);
    Index = 2;
    List.WordWrap = true;
    List.TakeLines(Index, Rec, 10);
    EXPECT_EQ(Index, 3) << "a first piece is taken even when too wide";
}

// The canvas's own device keeps widths and metrics per font: measuring
// the same texts in fonts that differ in one attribute at a time, back and
// forth, must give each font's own figures every time.
TEST(RP_ViewText, CanvasDeviceMeasuresInTheFontSelectedNow)
{
    InstallViewTextDevice(nullptr);
    ViewTextDevice& Device = *CurrentViewTextDevice();
    TBitmap Bitmap;
    Bitmap.SetSize(50, 50);
    TCanvas* Canvas = Bitmap.Canvas();
    struct FontCase {
        const char* Name;
        int Height;
        bool Bold;
    };
    constexpr FontCase Fonts[] = {
        {"Arial", -13, false},           // the base font
        {"Arial", -13, true},            // bold only
        {"Arial", -29, false},           // larger only
        {"Times New Roman", -13, false}, // another face only
    };
    const AnsiString Texts[] = {"Сыр российский"_a, "1 234,50"_a, "руб."_a};
    for (int Round = 0; Round < 2; ++Round)
        for (const FontCase& F : Fonts) {
            Canvas->Font()->SetName(F.Name);
            Canvas->Font()->SetHeight(F.Height);
            Canvas->Font()->SetStyle(F.Bold ? TFontStyles{fsBold} : TFontStyles{});
            TEXTMETRIC TM;
            Canvas->TextExtent(AnsiString());
            GetTextMetrics(Canvas->Handle(), TM);
            for (const AnsiString& Text : Texts) {
                SCOPED_TRACE(std::string(F.Name) + " " + std::to_string(F.Height) +
                             (F.Bold ? " bold" : "") + " round " + std::to_string(Round));
                const TextPieceMetrics M = Device.Measure(Canvas, Text);
                EXPECT_EQ(M.Width, Canvas->TextExtent(Text).cx);
                EXPECT_EQ(M.Height, TM.tmHeight);
                EXPECT_EQ(M.Ascent, TM.tmAscent);
            }
        }
}
