// The PDF writer behind prints into files, read back through poppler: the
// file's structure (pages, paper, title, fonts embedded once as subsets,
// text extracted), what lands where on a rendered page (clips, pictures
// with and without transparency, hatches, thick lines), and the failures
// of a job (a file that cannot be made or written, a cancelled job). The
// writer's header speaks Qt, so it is reached through the printer, or fed
// by a QPainter where Qt's own text calls are the point.

#include "platform/winapi/PdfDevice.h"

#include "platform/forms/Graphics.h"
#include "platform/forms/Metafiles.h"
#include "platform/forms/Printers.h"
#include "platform/winapi/PdfDevicePrivate.h"
#include "platform/winapi/Windows.h"

#include "tests/support/TestSupport.h"

#include <QFont>
#include <QFontDatabase>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>
#include <zlib.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

bool PopplerMissing()
{
    return RunCommand("command -v pdfinfo pdftotext pdffonts pdftoppm").empty();
}

int CountOf(const std::string& S, const std::string& What)
{
    int N = 0;
    for (size_t At = S.find(What); At != std::string::npos; At = S.find(What, At + 1))
        ++N;
    return N;
}

/// Lines of pdffonts' table (after its two heading lines).
std::vector<std::string> FontLines(const std::string& Pdf)
{
    const std::string Out = RunCommand("pdffonts '" + Pdf + "'");
    std::vector<std::string> Lines;
    size_t At = 0;
    for (int Line = 0; At < Out.size(); ++Line) {
        const size_t End = Out.find('\n', At);
        if (Line >= 2)
            Lines.push_back(Out.substr(At, End - At));
        if (End == std::string::npos)
            break;
        At = End + 1;
    }
    return Lines;
}

void Write(TCanvas* C, int X, int Y, int Height, TFontStyles Style, const AnsiString& Text)
{
    C->Font()->SetName("Arial");
    C->Font()->SetHeight(-Height);
    C->Font()->SetStyle(Style);
    C->Brush()->SetStyle(bsClear);
    C->TextOut(X, Y, Text);
}

/// A4 with the unprintable border of the program's printers, at 600 dpi.
PdfPageLayout A4Layout()
{
    const QPageLayout Layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6, 4, 6, 4),
        QPageLayout::Millimeter);
    return PdfLayoutOf(Layout, 600);
}

QString QtName(const AnsiString& File)
{
    return QString::fromUtf8(File.ToUtf8().c_str());
}

/// The box of the dark pixels of B from X0, Y0 up to X1, Y1 (not
/// included), read at an offset of DX, DY (a rendered page's printable
/// corner); Right < 0 when there are none.
struct InkBox {
    int Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;
};
InkBox DarkIn(TBitmap& B, int DX, int DY, int X0, int Y0, int X1, int Y1)
{
    InkBox Out;
    for (int Y = Y0; Y < Y1; ++Y)
        for (int X = X0; X < X1; ++X) {
            const TColor C = B.Canvas()->Pixels(X + DX, Y + DY);
            if ((C & 0xFF) + ((C >> 8) & 0xFF) + ((C >> 16) & 0xFF) >= 3 * 100)
                continue;
            Out.Left = std::min(Out.Left, X);
            Out.Right = std::max(Out.Right, X);
            Out.Top = std::min(Out.Top, Y);
            Out.Bottom = std::max(Out.Bottom, Y);
        }
    return Out;
}


/// Big-endian numbers of a font file.
void Put16(std::string& Out, uint32_t V)
{
    Out += static_cast<char>(V >> 8 & 0xFF);
    Out += static_cast<char>(V & 0xFF);
}
void Put32(std::string& Out, uint32_t V)
{
    Put16(Out, V >> 16);
    Put16(Out, V & 0xFFFF);
}
uint32_t Get32(const std::string& S, size_t At)
{
    uint32_t V = 0;
    for (size_t I = 0; I < 4; ++I)
        V = V << 8 | static_cast<unsigned char>(S[At + I]);
    return V;
}

/// A face named Family made of the glyphs of the TrueType file Source with
/// only printable ASCII in its character map: a machine's stand-in face
/// without Cyrillic letters. Empty when Source cannot be read.
std::string LatinOnlyFace(const std::string& Source, const std::string& Family)
{
    const std::string Bytes = ReadBytes(Source);
    const QRawFont Raw(QByteArray::fromStdString(Bytes), 12);
    if (Bytes.size() < 12 || !Raw.isValid())
        return {};
    QString Ascii;
    for (char16_t C = 0x20; C < 0x7F; ++C)
        Ascii += QChar(C);
    const QList<quint32> Glyphs = Raw.glyphIndexesForString(Ascii);
    // One segment 0x20..0x7E through the glyph array, and the closing one.
    std::string Cmap;
    for (uint32_t V : {0u, 1u, 3u, 1u})
        Put16(Cmap, V);
    Put32(Cmap, 12);
    for (uint32_t V : {4u, 14u + 16u + 2u + 2u * 95u, 0u, 4u, 4u, 1u, 0u, 0x7Eu, 0xFFFFu, 0u, 0x20u,
             0xFFFFu, 0u, 1u, 4u, 0u})
        Put16(Cmap, V);
    for (quint32 G : Glyphs)
        Put16(Cmap, G);
    // The family, style, full and PostScript names, in UTF-16 for Windows.
    const std::string Names[] = {Family, "Regular", Family, Family};
    const uint32_t Ids[] = {1, 2, 4, 6};
    std::string Name, Strings;
    Put16(Name, 0);
    Put16(Name, 4);
    Put16(Name, 6 + 4 * 12);
    for (size_t I = 0; I < 4; ++I) {
        for (uint32_t V : {3u, 1u, 0x409u, Ids[I], 2u * uint32_t(Names[I].size()), uint32_t(Strings.size())})
            Put16(Name, V);
        for (char C : Names[I])
            Put16(Strings, static_cast<unsigned char>(C));
    }
    Name += Strings;
    // The source's other tables as they stand, in tag order.
    std::map<std::string, std::string> Tables {{"cmap", Cmap}, {"name", Name}};
    const uint32_t Count = static_cast<unsigned char>(Bytes[4]) << 8 | static_cast<unsigned char>(Bytes[5]);
    for (uint32_t I = 0; I < Count; ++I) {
        const size_t Record = 12 + 16 * I;
        const std::string Tag = Bytes.substr(Record, 4);
        if (!Tables.count(Tag))
            Tables[Tag] = Bytes.substr(Get32(Bytes, Record + 8), Get32(Bytes, Record + 12));
    }
    std::string Out;
    Put32(Out, 0x00010000);
    for (uint32_t V : {uint32_t(Tables.size()), 256u, 4u, uint32_t(Tables.size()) * 16 - 256})
        Put16(Out, V);
    std::string Data;
    size_t At = 12 + 16 * Tables.size();
    for (auto& [Tag, Table] : Tables) {
        const size_t Length = Table.size();
        Table.resize((Length + 3) & ~size_t(3), '\0');
        uint32_t Sum = 0;
        for (size_t I = 0; I < Table.size(); I += 4)
            Sum += Get32(Table, I);
        Out += Tag;
        Put32(Out, Sum);
        Put32(Out, uint32_t(At + Data.size()));
        Put32(Out, uint32_t(Length));
        Data += Table;
    }
    return Out + Data;
}
}  // namespace

// Two pages in two faces and three sizes: A4 in the orientation asked for
// with the printable area in its place, the title, each face embedded once
// as a subset with a Unicode map, the texts on their pages.
TEST(PdfDevice, DocumentReadsBackThroughPoppler)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    struct Case {
        TPrinterOrientation Orientation;
        const char* PageSize;
    };
    const Case Cases[] = {
        {poPortrait, "Page size:       595 x 842 pts (A4)"},
        {poLandscape, "Page size:       842 x 595 pts (A4)"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.PageSize);
        TempDir Dir;
        const AnsiString File = Dir.File("tags.pdf");
        TPrinter P;
        P.SetOutputFileName(File);
        P.SetOrientation(C.Orientation);
        P.SetTitle("Ценники на товар"_a);
        P.BeginDoc();
        // Black squares in the printable area's corners.
        const int Width = P.PageWidth(), Height = P.PageHeight();
        const TPoint Offset(GetDeviceCaps(P.Canvas()->Handle(), PHYSICALOFFSETX),
            GetDeviceCaps(P.Canvas()->Handle(), PHYSICALOFFSETY));
        P.Canvas()->Brush()->SetColor(clBlack);
        P.Canvas()->FillRect(Rect(0, 0, 60, 60));
        P.Canvas()->FillRect(Rect(Width - 60, Height - 60, Width, Height));
        Write(P.Canvas(), 300, 300, 120, {}, "Холодильник NRB 110"_a);
        Write(P.Canvas(), 300, 600, 400, {fsBold}, "1 240,00"_a);
        P.NewPage();
        Write(P.Canvas(), 300, 300, 90, {}, "Страна: Беларусь"_a);
        Write(P.Canvas(), 300, 600, 200, {fsBold}, "По карте: 12,00"_a);
        // Underlined text is laid out by Qt and reaches the writer apart.
        Write(P.Canvas(), 300, 1000, 150, {fsUnderline}, "Сыр российский"_a);
        P.EndDoc();

        const std::string Path = File.ToUtf8();
        if (const char* Keep = std::getenv("PRICETAGS_PNG_DIR"))
            RunCommand("pdftoppm -r 100 -png '" + Path + "' '" + std::string(Keep) + "/pdf-text-"
                + std::to_string(C.Orientation) + "'");
        RunCommand("pdftoppm -r 100 -f 1 -l 1 -png '" + Path + "' '" + (Dir.Path() / "page").string() + "'");
        TBitmap Png;
        Png.LoadFromBytes(ReadBytes(Dir.Path() / "page-1.png"));
        // Device pixel (X, Y) of the printable area on the rendered paper.
        const auto At = [&](int X, int Y) { return Png.Canvas()->Pixels((X + Offset.X) / 6, (Y + Offset.Y) / 6); };
        EXPECT_EQ(At(30, 30), clBlack) << "the top left corner";
        EXPECT_EQ(At(Width - 30, Height - 30), clBlack) << "the bottom right corner";
        EXPECT_EQ(At(-30, 30), clWhite) << "left of the printable area";
        EXPECT_EQ(At(Width - 30, Height + 30), clWhite) << "below the printable area";

        const std::string Info = RunCommand("pdfinfo '" + Path + "'");
        EXPECT_NE(Info.find("Pages:           2\n"), std::string::npos) << Info;
        EXPECT_NE(Info.find(C.PageSize), std::string::npos) << Info;
        EXPECT_NE(Info.find("Title:           Ценники на товар\n"), std::string::npos) << Info;

        const std::vector<std::string> Fonts = FontLines(Path);
        ASSERT_EQ(Fonts.size(), 2u) << "one font a face, whatever its sizes";
        for (const std::string& Line : Fonts) {
            EXPECT_EQ(Line[6], '+') << "a subset's tag: " << Line;
            EXPECT_NE(Line.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << Line;
        }
        EXPECT_EQ(CountOf(Fonts[0] + Fonts[1], "+LiberationSans-Bold "), 1);

        const std::string Text = RunCommand("pdftotext '" + Path + "' -");
        const size_t Break = Text.find('\f');
        for (const char* Expected : {"Холодильник NRB 110", "1 240,00"}) {
            SCOPED_TRACE(Expected);
            EXPECT_LT(Text.find(Expected), Break) << Text;
        }
        for (const char* Expected : {"Страна: Беларусь", "По карте: 12,00", "Сыр российский"}) {
            SCOPED_TRACE(Expected);
            const size_t At = Text.find(Expected);
            EXPECT_TRUE(At != std::string::npos && At > Break) << Text;
        }
    }
}

// Files written one after another, as a shop prints one template's tags
// again and again: the same texts give the same bytes, fonts and all, and
// a file with other letters between them embeds its own subsets, whose
// glyphs draw its text.
TEST(PdfDevice, FilesInTurnEmbedTheirOwnSubsets)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    TempDir Dir;
    const auto Print = [&](const char* Name, const AnsiString& Text) {
        const AnsiString File = Dir.File(Name);
        TPrinter P;
        P.SetOutputFileName(File);
        P.BeginDoc();
        Write(P.Canvas(), 300, 300, 200, {}, Text);
        Write(P.Canvas(), 300, 700, 300, {fsBold}, Text);
        P.EndDoc();
        return File.ToUtf8();
    };
    const std::string First = Print("first.pdf", "Сыр российский 12,50"_a);
    const std::string Other = Print("other.pdf", "Молоко ВКУСНОЕ 89,90"_a);
    const std::string Again = Print("again.pdf", "Сыр российский 12,50"_a);
    EXPECT_EQ(ReadBytes(First), ReadBytes(Again));
    const std::vector<std::string> FirstFonts = FontLines(First), OtherFonts = FontLines(Other);
    ASSERT_EQ(FirstFonts.size(), 2u);
    ASSERT_EQ(OtherFonts.size(), 2u);
    for (size_t I = 0; I < 2; ++I)
        EXPECT_NE(FirstFonts[I].substr(0, 7), OtherFonts[I].substr(0, 7)) << "other glyphs, another subset";
    EXPECT_NE(RunCommand("pdftotext '" + Other + "' -").find("Молоко ВКУСНОЕ 89,90"), std::string::npos);
    // Each file's font programs are the subsets it names: their sizes
    // (Length1) follow the glyphs kept.
    const auto Sizes = [](const std::string& Pdf) {
        const std::string Bytes = ReadBytes(Pdf);
        std::vector<std::string> Out;
        for (size_t At = Bytes.find("/Length1 "); At != std::string::npos; At = Bytes.find("/Length1 ", At + 1))
            Out.push_back(Bytes.substr(At, Bytes.find(' ', At + 9) - At));
        return Out;
    };
    ASSERT_EQ(Sizes(First).size(), 2u);
    ASSERT_EQ(Sizes(Other).size(), 2u);
    for (size_t I = 0; I < 2; ++I)
        EXPECT_NE(Sizes(First)[I], Sizes(Other)[I]);
}

// Drawing rendered at 100 dpi (a sixth of the device's 600; the printable
// area starts 142, 100 device pixels into the paper) and read back pixel
// by pixel.
TEST(PdfDevice, DrawingLandsWhereDrawn)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    TempDir Dir;
    const AnsiString File = Dir.File("drawing.pdf");
    TPrinter P;
    P.SetOutputFileName(File);
    P.BeginDoc();
    TCanvas* C = P.Canvas();
    HDC DC = C->Handle();

    // A red fill clipped to 600..1200 each way.
    IntersectClipRect(DC, 600, 600, 1200, 1200);
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(clRed);
    C->FillRect(Rect(0, 0, 2400, 2400));
    SelectClipRgn(DC, nullptr);

    // An opaque blue picture, drawn twice.
    TBitmap Blue;
    Blue.SetWidth(4);
    Blue.SetHeight(4);
    Blue.Canvas()->Brush()->SetColor(clBlue);
    Blue.Canvas()->FillRect(Rect(0, 0, 4, 4));
    C->StretchDraw(Rect(1800, 600, 2400, 1200), &Blue);
    C->StretchDraw(Rect(3000, 600, 3600, 1200), &Blue);

    // The blue picture from a source rectangle twice its width: its four
    // columns fill the left half, nothing lands past them.
    StretchBlt(DC, 1800, 1300, 1200, 400, Blue.Canvas()->Handle(), 0, 0, 8, 4, SRCCOPY);

    // A picture with a transparent (white) border over a red fill.
    C->Brush()->SetColor(clRed);
    C->FillRect(Rect(600, 3600, 1800, 4800));
    TBitmap Framed;
    Framed.SetWidth(3);
    Framed.SetHeight(3);
    Framed.Canvas()->Brush()->SetColor(clWhite);
    Framed.Canvas()->FillRect(Rect(0, 0, 3, 3));
    Framed.Canvas()->SetPixels(1, 1, clLime);
    Framed.SetTransparentColor(clWhite);
    Framed.SetTransparent(true);
    C->StretchDraw(Rect(600, 3600, 1800, 4800), &Framed);

    // The blue picture at half strength over the white paper.
    BLENDFUNCTION Half;
    Half.SourceConstantAlpha = 128;
    AlphaBlend(DC, 2400, 3600, 600, 600, Blue.Canvas()->Handle(), 0, 0, 4, 4, Half);

    // A black cross hatch, its right half clipped away, and a thick black
    // line.
    IntersectClipRect(DC, 0, 0, 1200, 6000);
    C->Brush()->SetStyle(bsDiagCross);
    C->Brush()->SetColor(clBlack);
    C->FillRect(Rect(600, 1800, 1800, 3000));
    SelectClipRgn(DC, nullptr);
    C->Pen()->SetWidth(120);
    C->Pen()->SetColor(clBlack);
    C->MoveTo(2400, 2400);
    C->LineTo(3600, 2400);

    // A letter and the same letter with a breve: the font's glyph of the
    // second is built of the first and the breve's glyph, which the
    // embedded subset must hold too though no text uses it alone.
    Write(C, 2400, 4800, 600, {}, "и"_a);
    Write(C, 3300, 4800, 600, {}, "й"_a);

    // Text turned a quarter left runs up the page from its start.
    C->Font()->SetOrientation(900);
    Write(C, 4200, 3600, 300, {}, "ШШШШ"_a);
    C->Font()->SetOrientation(0);
    P.EndDoc();

    const std::string Path = File.ToUtf8();
    RunCommand("pdftoppm -r 100 -png '" + Path + "' '" + (Dir.Path() / "page").string() + "'");
    if (const char* Keep = std::getenv("PRICETAGS_PNG_DIR")) {
        RunCommand("pdftoppm -r 100 -png '" + Path + "' '" + std::string(Keep) + "/pdf-drawing'");
        std::filesystem::copy_file(Path, std::string(Keep) + "/pdf-drawing.pdf",
            std::filesystem::copy_options::overwrite_existing);
    }
    TBitmap Png;
    Png.LoadFromBytes(ReadBytes(Dir.Path() / "page-1.png"));
    ASSERT_EQ(Png.Width(), 827);
    // Device pixel (X, Y) on the rendered page.
    const auto At = [&](int X, int Y) { return Png.Canvas()->Pixels((X + 142) / 6, (Y + 100) / 6); };
    struct Probe {
        int X, Y;
        TColor Expected;
        const char* What;
    };
    const Probe Probes[] = {
        {900, 900, clRed, "inside the clip"},
        {480, 900, clWhite, "left of the clip"},
        {900, 1320, clWhite, "below the clip"},
        {1320, 1320, clWhite, "right and below the clip"},
        {2100, 900, clBlue, "the picture"},
        {3300, 900, clBlue, "the picture again"},
        {2700, 900, clWhite, "between the pictures"},
        {2100, 1500, clBlue, "the picture's part of a wider source"},
        {2700, 1500, clWhite, "past the picture in a wider source"},
        {1200, 4200, clLime, "the picture's opaque middle"},
        {700, 3700, clRed, "the fill under its transparent border"},
        {3000, 2400, clBlack, "the thick line"},
        {3000, 2520, clWhite, "beside the thick line"},
    };
    for (const Probe& Pr : Probes) {
        SCOPED_TRACE(Pr.What);
        EXPECT_EQ(At(Pr.X, Pr.Y), Pr.Expected);
    }
    const TColor Blended = At(2700, 3900);
    EXPECT_NEAR(Blended & 0xFF, 127, 3) << "red of the half-strength blue";
    EXPECT_NEAR((Blended >> 8) & 0xFF, 127, 3);
    EXPECT_EQ((Blended >> 16) & 0xFF, 255);
    // The hatch's lines, a few device pixels apart, show as an even grey
    // over its whole rectangle and stop at its edge.
    int Grey = 0, Other = 0;
    for (int Y = 1806; Y < 3000; Y += 6)
        for (int X = 606; X < 1200; X += 6) {
            const int Level = At(X, Y) & 0xFF;
            (Level > 60 && Level < 240 ? Grey : Other)++;
        }
    EXPECT_EQ(Other, 0);
    EXPECT_GT(Grey, 0);
    EXPECT_EQ(At(1500, 2400), clWhite) << "the hatch's clipped half";
    EXPECT_EQ(At(1900, 2400), clWhite);

    // Dark pixels sampled in a rectangle of device pixels.
    const auto InkIn = [&](int Left, int Top, int Right, int Bottom) {
        int N = 0;
        for (int Y = Top; Y < Bottom; Y += 6)
            for (int X = Left; X < Right; X += 6)
                N += (At(X, Y) & 0xFF) < 128;
        return N;
    };
    const auto Ink = [&](int Left) { return InkIn(Left, 4800, Left + 900, 5600); };
    EXPECT_GT(Ink(2400), 200) << "the letter";
    EXPECT_GT(Ink(3300), Ink(2400) + 60) << "the letter and its breve";

    EXPECT_GT(InkIn(4200, 2700, 4500, 3600), 100) << "the turned text, above its start";
    EXPECT_EQ(InkIn(4200, 3600, 5400, 4200), 0) << "nothing along the unturned line";

    const std::string Bytes = ReadBytes(Path);
    // The blue picture once, the framed one with its mask, the hatch as a
    // picture with its mask.
    EXPECT_EQ(CountOf(Bytes, "/Subtype /Image"), 5);
}

// A page's recording played into the file, as a print plays it: its texts
// come with their advances and go straight into the file. Each word of a
// line reads back in its place and colour, whatever comes between them (a
// rule drawn under the line, another colour on the same baseline).
TEST(PdfDevice, RecordedTextsKeepTheirPlacesAndColours)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    // Metafile pixels become six device pixels, one rendered pixel.
    TMetafile Page;
    Page.SetWidth(400);
    Page.SetHeight(200);
    struct Word {
        int X, Y;
        TColor Color;
        const char* Text;
        const char* What;
    };
    const Word Words[] = {
        {10, 10, clBlack, "Сыр", "a line's first word"},
        {60, 10, clBlack, "российский", "the next word on its baseline"},
        {200, 10, clRed, "весовой", "a word in red on the same baseline"},
        {300, 10, clBlack, "кг", "black again after it"},
        {10, 60, clBlack, "Цена:", "a second line"},
        {100, 60, clBlack, "99,00", "a word after a rule drawn between"},
    };
    {
        TMetafileCanvas C(&Page, nullptr);
        for (const Word& W : Words) {
            if (W.X == 100) {
                C.Pen()->SetColor(clBlack);
                C.MoveTo(10, 90);
                C.LineTo(390, 90);
            }
            C.Font()->SetColor(W.Color);
            Write(&C, W.X, W.Y, 24, {}, AnsiString::FromUtf8(W.Text));
        }
    }
    TempDir Dir;
    const AnsiString File = Dir.File("page.pdf");
    TPrinter P;
    P.SetOutputFileName(File);
    P.BeginDoc();
    P.Canvas()->StretchDraw(Rect(0, 0, 2400, 1200), &Page);
    P.EndDoc();

    const std::string Path = File.ToUtf8();
    const std::string Text = RunCommand("pdftotext -layout '" + Path + "' -");
    for (const char* Line : {"Сыр", "российский", "весовой", "кг", "Цена:", "99,00"}) {
        SCOPED_TRACE(Line);
        EXPECT_NE(Text.find(Line), std::string::npos) << Text;
    }
    EXPECT_LT(Text.find("кг"), Text.find("Цена:")) << Text;
    RunCommand("pdftoppm -r 100 -png '" + Path + "' '" + (Dir.Path() / "page").string() + "'");
    TBitmap Png;
    Png.LoadFromBytes(ReadBytes(Dir.Path() / "page-1.png"));
    // Rendered pixels of each colour in a word's box of metafile pixels.
    const auto Count = [&](const Word& W, bool Red) {
        int N = 0;
        for (int Y = W.Y; Y < W.Y + 24; ++Y)
            for (int X = W.X; X < W.X + 80; ++X) {
                const TColor C = Png.Canvas()->Pixels(X + (142 + 5) / 6, Y + (100 + 5) / 6);
                const int R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
                N += Red ? (R > 160 && G < 100 && B < 100) : (R < 100 && G < 100 && B < 100);
            }
        return N;
    };
    for (const Word& W : Words) {
        SCOPED_TRACE(W.What);
        const bool Red = W.Color == clRed;
        EXPECT_GT(Count(W, Red), 20) << "the word in its colour";
        EXPECT_EQ(Count(W, !Red), 0) << "nothing of it in the other colour";
    }
}

// Runs of texts played into a file stand where the same recording played
// onto a bitmap puts them, however the texts are aligned to their
// reference points: the second text of each run follows the first in one
// unchanged state, and a run that changes font, background or decoration
// takes another way than plain text does.
TEST(PdfDevice, PlayedTextRunsStandWhereABitmapShowsThem)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    struct Run {
        UINT Align;
        TFontStyles Style;
        bool Opaque;
        int Y;
        const char* What;
    };
    const Run Runs[] = {
        {TA_LEFT | TA_TOP, {}, false, 10, "the text's cell starts at the point"},
        {TA_CENTER | TA_TOP, {}, false, 70, "centred on the point"},
        {TA_RIGHT | TA_TOP, {}, false, 130, "ending at the point"},
        {TA_LEFT | TA_BASELINE, {}, false, 210, "its baseline through the point"},
        {TA_LEFT | TA_BOTTOM, {}, false, 270, "its cell's bottom at the point"},
        {TA_RIGHT | TA_BASELINE, {fsBold}, false, 340, "bold, ending on the baseline"},
        {TA_LEFT | TA_TOP, {fsUnderline}, false, 380, "underlined"},
        {TA_LEFT | TA_TOP, {}, true, 440, "on its own background"},
    };
    // Each run's two words, at reference points 200 apart, each in its
    // own column of the page.
    TMetafile Page;
    Page.SetWidth(400);
    Page.SetHeight(480);
    {
        TMetafileCanvas C(&Page, nullptr);
        HDC DC = C.Handle();
        C.Font()->SetName("Arial");
        C.Font()->SetHeight(-20);
        for (const Run& R : Runs) {
            C.Font()->SetStyle(R.Style);
            SelectObject(DC, C.Font()->Handle());
            SetBkMode(DC, R.Opaque ? OPAQUE : TRANSPARENT);
            SetBkColor(DC, RGB(255, 255, 0));
            SetTextAlign(DC, R.Align);
            for (int I = 0; I < 2; ++I) {
                const AnsiString Word = AnsiString::FromUtf8(I == 0 ? "Цена" : "руб.");
                ExtTextOut(DC, 100 + 200 * I, R.Y, 0, nullptr, Word.Data(), Word.Length(), nullptr);
            }
        }
    }
    TBitmap Shown;
    Shown.SetWidth(400);
    Shown.SetHeight(480);
    Shown.Canvas()->Brush()->SetColor(clWhite);
    Shown.Canvas()->FillRect(Rect(0, 0, 400, 480));
    Shown.Canvas()->StretchDraw(Rect(0, 0, 400, 480), &Page);

    TempDir Dir;
    const AnsiString File = Dir.File("runs.pdf");
    TPrinter P;
    P.SetOutputFileName(File);
    P.BeginDoc();
    // Six device pixels a metafile pixel: one pixel rendered at 100 dpi.
    P.Canvas()->StretchDraw(Rect(0, 0, 2400, 2880), &Page);
    P.EndDoc();
    RunCommand("pdftoppm -r 100 -png '" + File.ToUtf8() + "' '" + (Dir.Path() / "runs").string() + "'");
    TBitmap Png;
    Png.LoadFromBytes(ReadBytes(Dir.Path() / "runs-1.png"));
    // The printable area's corner on the rendered page.
    const int OffX = (142 + 5) / 6, OffY = (100 + 5) / 6;

    // The box of dark pixels in a band of rows around a run (of the
    // bitmap, or of the rendered page shifted by its corner).
    using Box = InkBox;
    const auto Ink = [](TBitmap& B, int DX, int DY, int Y0, int Y1, int X0, int X1) {
        return DarkIn(B, DX, DY, X0, Y0, X1, Y1);
    };
    for (const Run& R : Runs) {
        SCOPED_TRACE(R.What);
        for (int I = 0; I < 2; ++I) {
            SCOPED_TRACE(I == 0 ? "first word" : "second word");
            const int X0 = I == 0 ? 0 : 200, X1 = X0 + 200;
            const int Y0 = std::max(0, R.Y - 25), Y1 = R.Y + 22;
            const Box Want = Ink(Shown, 0, 0, Y0, Y1, X0, X1);
            const Box Got = Ink(Png, OffX, OffY, Y0, Y1, X0, X1);
            ASSERT_GE(Want.Right, 0) << "the bitmap shows the word";
            ASSERT_GE(Got.Right, 0) << "the file shows the word";
            EXPECT_NEAR(Got.Left, Want.Left, 2);
            EXPECT_NEAR(Got.Right, Want.Right, 2);
            EXPECT_NEAR(Got.Top, Want.Top, 2);
            EXPECT_NEAR(Got.Bottom, Want.Bottom, 2);
        }
    }
}

// Texts and lines whose fonts and pens change between them (a price tag's
// page changes its font every few texts and its pen between frames and
// rules), played into a file and onto a bitmap, stand where the same calls
// drawn straight onto a bitmap put them, each in its own font and pen: a
// text in the font chosen before the last one, or a line in the pen before,
// shows in another size or width.
TEST(PdfDevice, PlayedFontAndPenChangesDrawAsDrawnStraight)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    // Each step chooses a font and a pen (made anew and the old one freed,
    // or chosen again from those kept), then draws a word and a rule.
    struct Step {
        int Font;
        int Pen;
        bool Text;
        bool Line;
        const char* What;
    };
    const int Heights[] = {12, 30, 18};
    const int Widths[] = {1, 7, 3};
    const Step Steps[] = {
        {0, 0, true, true, "the first font and pen"},
        {1, 0, true, false, "a larger font, the pen kept"},
        {1, 1, false, true, "a thick pen, nothing else"},
        {0, 1, true, true, "the first font again with the thick pen"},
        {2, 2, true, true, "a third font and pen"},
        {1, 0, true, true, "the larger font and the thin pen again"},
        {0, 2, true, false, "a font chosen back, the pen changed without a line"},
        {2, 1, true, true, "after a pen chosen without a line drawn"},
    };
    constexpr int Band = 50, Width = 400;
    const int Height = Band * static_cast<int>(std::size(Steps));
    const auto Draw = [&](HDC DC) {
        HFONT Fonts[3];
        HPEN Pens[3];
        for (int I = 0; I < 3; ++I) {
            LOGFONT F;
            F.lfHeight = -Heights[I];
            F.lfWeight = I == 1 ? FW_BOLD : FW_NORMAL;
            F.lfFaceName = "Arial";
            Fonts[I] = CreateFontIndirect(F);
            Pens[I] = CreatePen(PS_SOLID, Widths[I], RGB(0, 0, 0));
        }
        const HGDIOBJ OldFont = SelectObject(DC, Fonts[0]);
        const HGDIOBJ OldPen = SelectObject(DC, Pens[0]);
        SetBkMode(DC, TRANSPARENT);
        SetTextAlign(DC, TA_LEFT | TA_TOP);
        for (size_t I = 0; I < std::size(Steps); ++I) {
            const Step& S = Steps[I];
            const int Y = Band * static_cast<int>(I) + 5;
            SelectObject(DC, Fonts[S.Font]);
            SelectObject(DC, Pens[S.Pen]);
            if (S.Text) {
                const AnsiString Word = AnsiString::FromUtf8("Цена");
                ExtTextOut(DC, 20, Y, 0, nullptr, Word.Data(), Word.Length(), nullptr);
            }
            if (S.Line) {
                MoveToEx(DC, 220, Y + 20, nullptr);
                LineTo(DC, 380, Y + 20);
            }
        }
        SelectObject(DC, OldFont);
        SelectObject(DC, OldPen);
        for (int I = 0; I < 3; ++I) {
            DeleteObject(Fonts[I]);
            DeleteObject(Pens[I]);
        }
    };
    const auto White = [&](TBitmap& B) {
        B.SetWidth(Width);
        B.SetHeight(Height);
        B.Canvas()->Brush()->SetColor(clWhite);
        B.Canvas()->FillRect(Rect(0, 0, Width, Height));
    };
    TBitmap Straight;
    White(Straight);
    Draw(Straight.Canvas()->Handle());

    TMetafile Page;
    Page.SetWidth(Width);
    Page.SetHeight(Height);
    {
        TMetafileCanvas C(&Page, nullptr);
        Draw(C.Handle());
    }
    TBitmap Shown;
    White(Shown);
    Shown.Canvas()->StretchDraw(Rect(0, 0, Width, Height), &Page);

    TempDir Dir;
    const AnsiString File = Dir.File("changes.pdf");
    TPrinter P;
    P.SetOutputFileName(File);
    P.BeginDoc();
    // Six device pixels a metafile pixel: one pixel rendered at 100 dpi.
    P.Canvas()->StretchDraw(Rect(0, 0, Width * 6, Height * 6), &Page);
    P.EndDoc();
    RunCommand("pdftoppm -r 100 -png '" + File.ToUtf8() + "' '"
        + (Dir.Path() / "changes").string() + "'");
    TBitmap Png;
    Png.LoadFromBytes(ReadBytes(Dir.Path() / "changes-1.png"));
    const int OffX = (142 + 5) / 6, OffY = (100 + 5) / 6;

    using Box = InkBox;
    const auto Ink = [](TBitmap& B, int DX, int DY, int Y0, int X0, int X1) {
        return DarkIn(B, DX, DY, X0, Y0, X1, Y0 + Band);
    };
    for (size_t I = 0; I < std::size(Steps); ++I) {
        const Step& S = Steps[I];
        SCOPED_TRACE(S.What);
        const int Y0 = Band * static_cast<int>(I);
        for (const bool Text : {true, false}) {
            SCOPED_TRACE(Text ? "the word" : "the rule");
            const int X0 = Text ? 0 : 200, X1 = X0 + 200;
            const Box Want = Ink(Straight, 0, 0, Y0, X0, X1);
            ASSERT_EQ(Want.Right >= 0, Text ? S.Text : S.Line) << "drawn straight";
            if (Want.Right < 0) {
                EXPECT_LT(Ink(Shown, 0, 0, Y0, X0, X1).Right, 0) << "nothing on the bitmap";
                EXPECT_LT(Ink(Png, OffX, OffY, Y0, X0, X1).Right, 0) << "nothing in the file";
                continue;
            }
            for (const bool File : {false, true}) {
                SCOPED_TRACE(File ? "played into the file" : "played onto a bitmap");
                const Box Got =
                    File ? Ink(Png, OffX, OffY, Y0, X0, X1) : Ink(Shown, 0, 0, Y0, X0, X1);
                ASSERT_GE(Got.Right, 0) << "it shows";
                EXPECT_NEAR(Got.Left, Want.Left, 2);
                EXPECT_NEAR(Got.Right, Want.Right, 2);
                EXPECT_NEAR(Got.Top, Want.Top, 2);
                EXPECT_NEAR(Got.Bottom, Want.Bottom, 2);
            }
        }
    }
}

// A file that cannot be made refuses the job; one that cannot be written
// whole fails it at its end rather than looking printed; both name the file
// and the reason (not a printer's error: there is no printer). A cancelled
// job leaves no file.
TEST(PdfDevice, FailedAndCancelledJobs)
{
    TempDir Dir;
    const auto Draw = [](TPrinter& P) {
        for (int Page = 0; Page < 3; ++Page) {
            if (Page)
                P.NewPage();
            Write(P.Canvas(), 300, 300, 120, {}, "Холодильник NRB 110"_a);
        }
    };
    {
        TPrinter P;
        P.SetOutputFileName(Dir.File("no-such-folder/tags.pdf"));
        ExpectRaises<EPrinter>([&] { P.BeginDoc(); },
                               "Файл \""_a + Dir.File("no-such-folder/tags.pdf")
                                   + "\" не записан: Системе не удается найти указанный путь"_a);
        EXPECT_FALSE(P.Printing());
    }
    if (std::filesystem::exists("/dev/full")) {
        TPrinter P;
        P.SetOutputFileName("/dev/full");
        P.BeginDoc();
        Draw(P);
        ExpectRaises<EPrinter>([&] { P.EndDoc(); },
                               "Файл \"/dev/full\" не записан: Недостаточно места на диске"_a);
        EXPECT_FALSE(P.Printing());
        EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
    }
    {
        TPrinter P;
        P.SetOutputFileName(Dir.File("dropped.pdf"));
        P.BeginDoc();
        Draw(P);
        P.Abort();
        EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "dropped.pdf"));
    }
}


// The writer's streams are the bytes zlib's compress2 makes at the
// writer's level (3), checksum included, whatever their length: under a
// run of 16 bytes, around the length whose sums are reduced (5552), sums
// at their largest (bytes of 255), mixed content; one deflater serves
// them all in turn. The checksum continues from another start as zlib's.
TEST(PdfDevice, StreamsDeflateAsZlibDoes)
{
    std::mt19937 Random(7);
    const auto Noise = [&](size_t Size) {
        std::string S(Size, '\0');
        for (char& C : S)
            C = static_cast<char>(Random() & 0xFF);
        return S;
    };
    std::string Content;
    while (Content.size() < 200000)
        Content += "BT\n/F1 1 Tf\n12.5 0 0 -12.5 310.42 180.5 Tm[<0024004F>-12<0051>]TJ\n";
    struct StreamCase {
        const char* Name;
        std::string Data;
    };
    const StreamCase Cases[] = {
        {"empty", std::string()},
        {"one byte", std::string(1, 'A')},
        {"fifteen", Noise(15)},
        {"sixteen", Noise(16)},
        {"seventeen", Noise(17)},
        {"one short of a reduction", Noise(5551)},
        {"a reduction", Noise(5552)},
        {"one past a reduction", Noise(5553)},
        {"largest sums", std::string(100000, '\xFF')},
        {"noise", Noise(300001)},
        {"page content", Content},
    };
    PdfDeflater Zip;
    for (const StreamCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto* Bytes = reinterpret_cast<const unsigned char*>(C.Data.data());
        for (const uint32_t Start : {1u, 0xFFF0FFF0u, 0x12345678u})
            EXPECT_EQ(PdfAdler32(Start, Bytes, C.Data.size()), adler32(Start, Bytes, static_cast<uInt>(C.Data.size())));
        std::string Expected(compressBound(static_cast<uLong>(C.Data.size())), '\0');
        uLongf Size = Expected.size();
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(Expected.data()), &Size, Bytes,
                      static_cast<uLong>(C.Data.size()), 3),
            Z_OK);
        Expected.resize(Size);
        std::string Out = "left from before";
        ASSERT_TRUE(Zip.Run(C.Data.data(), C.Data.size(), Out));
        EXPECT_EQ(Out, Expected);
    }
}

// A print into a file already there writes the bytes a print into a new
// file writes, whatever the old file held: more (its tail goes), less, or
// the same print before.
TEST(PdfDevice, PrintOverAnOldFileWritesTheNewFileOnly)
{
    TempDir Dir;
    const auto Print = [&](const char* Name) {
        TPrinter P;
        P.SetOutputFileName(Dir.File(Name));
        P.BeginDoc();
        Write(P.Canvas(), 300, 300, 120, {}, "Холодильник NRB 110"_a);
        P.NewPage();
        Write(P.Canvas(), 300, 300, 120, {fsBold}, "Сыр российский 12,50"_a);
        P.EndDoc();
        return ReadBytes(Dir.Path() / Name);
    };
    const std::string Fresh = Print("fresh.pdf");
    ASSERT_GT(Fresh.size(), 1000u);
    struct OldFile {
        const char* Name;
        std::string Bytes;
    };
    const OldFile Olds[] = {
        {"longer.pdf", std::string(Fresh.size() * 3, 'x')},  // a bigger print before
        {"shorter.pdf", std::string(100, 'x')},               // a smaller one
        {"same.pdf", Fresh},                                  // this print again
        {"empty.pdf", std::string()},                         // an empty file
    };
    for (const OldFile& Old : Olds) {
        SCOPED_TRACE(Old.Name);
        WriteBytes(Dir.Path() / Old.Name, Old.Bytes);
        EXPECT_EQ(Print(Old.Name), Fresh);
    }
}

// A face the machine has without Cyrillic letters: Qt draws them from
// another face, and so does the file, whether the text comes as glyphs or
// as Qt's own text (underlined, struck out). Read back as text.
TEST(PdfDevice, LettersAStandInFaceLacksComeFromAnotherFace)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    const std::string Face =
        LatinOnlyFace("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "LatinOnlyTest");
    if (Face.empty())
        GTEST_SKIP() << "fonts-liberation is not installed (scripts/setup.sh installs it)";
    const int Id = QFontDatabase::addApplicationFontFromData(QByteArray::fromStdString(Face));
    ASSERT_GE(Id, 0);
    struct Case {
        TFontStyles Style;
        const char* Why;
    } const Cases[] = {
        {{}, "glyphs laid out by the text layer"},
        {{fsUnderline}, "underlined: Qt's own text"},
        {{fsStrikeOut}, "struck out: Qt's own text"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TempDir Dir;
        const AnsiString File = Dir.File("stand-in.pdf");
        TPrinter P;
        P.SetOutputFileName(File);
        P.BeginDoc();
        P.Canvas()->Font()->SetName("LatinOnlyTest");
        P.Canvas()->Font()->SetHeight(-150);
        P.Canvas()->Font()->SetStyle(C.Style);
        P.Canvas()->Brush()->SetStyle(bsClear);
        P.Canvas()->TextOut(300, 300, "Сыр Gouda 45%"_a);
        P.EndDoc();
        const std::string Text = RunCommand("pdftotext '" + File.ToUtf8() + "' -");
        EXPECT_NE(Text.find("Сыр Gouda 45%"), std::string::npos) << Text;
    }
    QFontDatabase::removeApplicationFont(Id);
}

// Text QPainter lays out and clips itself (a box too small for it) is
// drawn, and what the page draws after it still shows: the clip the text
// needed goes with it. Rendered at 100 dpi, read back by pixel and as
// text.
TEST(PdfDevice, TextQtClipsLeavesTheRestOfThePage)
{
    if (PopplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    TempDir Dir;
    const AnsiString File = Dir.File("qt-text.pdf");
    PdfDevice Device(QtName(File), A4Layout());
    {
        QPainter P(&Device);
        QFont Font(QStringLiteral("Liberation Sans"));
        Font.setPixelSize(120);
        P.setFont(Font);
        // Wider than its box: the box ends after the first word.
        P.drawText(QRectF(300, 300, 500, 200), Qt::AlignLeft | Qt::AlignTop,
            QString::fromUtf8("Сыр российский"));
        P.fillRect(QRect(600, 1200, 1200, 1200), Qt::black);
        P.drawText(QPointF(300, 3000), QString::fromUtf8("Молоко"));
    }
    ASSERT_TRUE(Device.Finish());

    const std::string Path = File.ToUtf8();
    RunCommand("pdftoppm -r 100 -png '" + Path + "' '" + (Dir.Path() / "page").string() + "'");
    TBitmap Png;
    Png.LoadFromBytes(ReadBytes(Dir.Path() / "page-1.png"));
    const QPoint Offset = Device.Layout().Offset;
    const auto At = [&](int X, int Y) {
        return Png.Canvas()->Pixels((X + Offset.x()) / 6, (Y + Offset.y()) / 6);
    };
    EXPECT_EQ(At(1200, 1800), clBlack) << "the square drawn after the clipped text";
    const std::string Text = RunCommand("pdftotext '" + Path + "' -");
    EXPECT_NE(Text.find("Сыр"), std::string::npos) << Text;
    EXPECT_NE(Text.find("Молоко"), std::string::npos) << "the text drawn after: " << Text;
}

// A long job of text Qt lays out in fonts sized in points (each call makes
// the writer a raw font of its own) keeps the writer's memory flat: the
// faces are known by what they are, not by each call's font. Heap in use
// after 200 texts and after 3 000 more, a page closed every 100.
TEST(PdfDevice, TextQtLaysOutKeepsMemoryFlat)
{
    TempDir Dir;
    PdfDevice Device(QtName(Dir.File("many.pdf")), A4Layout());
    size_t After200 = 0;
    {
        QPainter P(&Device);
        for (int I = 0; I < 3200; ++I) {
            if (I % 100 == 0 && I > 0) {
                ASSERT_TRUE(Device.NewPage());
            }
            if (I == 200)
                After200 = mallinfo2().uordblks;
            QFont Font(QStringLiteral("Liberation Sans"));
            Font.setPointSizeF(I % 2 ? 10 : 12);
            Font.setBold(I % 3 == 0);
            P.setFont(Font);
            P.drawText(QPointF(300, 300 + I % 100 * 60), QStringLiteral("Tag %1").arg(I));
        }
    }
    const size_t Grown = mallinfo2().uordblks - After200;
    EXPECT_LT(Grown, size_t(1) << 20) << "bytes held after 3 000 more texts";
    EXPECT_TRUE(Device.Finish());
}
