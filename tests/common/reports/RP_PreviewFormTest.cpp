// The print view: generated-report files (round trip, damaged files), the
// zoom and layout maths, paging and keys, scrolling by strips, the
// clipboard, printing a range, the document's opening and closing of the
// view, and one picture per zoom mode.

#include "common/reports/RP_PreviewForm.h"

#include "common/base/Funcs.h"

#include "common/reports/RP_Document.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_Printer.h"
#include "common/reports/RP_View.h"

#include "common/components/MsgWin.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/Menus.h"
#include "platform/forms/Metafiles.h"
#include "platform/forms/Printers.h"
#include "platform/rtl/Files.h"

#include "tests/common/base/NoLogScope.h"
#include "tests/common/reports/ReportPrinterScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// Draws a sheet of price tags with the page number, so pages differ.
void DrawTags(TCanvas& C, int W, int H, int Number)
{
    C.Brush()->SetColor(clWhite);
    C.FillRect(Rect(0, 0, W, H));
    const int TagW = 151;
    const int TagH = 227;
    int Tag = 0;
    for (int Y = 0; Y + TagH <= H; Y += TagH)
        for (int X = 0; X + TagW <= W; X += TagW) {
            ++Tag;
            C.Pen()->SetColor(clBlack);
            C.Pen()->SetWidth(2);
            C.Brush()->SetStyle(bsClear);
            C.Rectangle(X + 2, Y + 2, X + TagW - 2, Y + TagH - 2);
            C.Font()->SetName("Arial");
            C.Font()->SetSize(9);
            C.Font()->SetStyle({});
            C.TextOut(X + 10, Y + 12, "Сыр российский"_a);
            C.TextOut(X + 10, Y + 28, "арт. "_a + IntToStr(Number * 100 + Tag));
            C.Font()->SetSize(22);
            C.Font()->SetStyle({fsBold});
            C.TextOut(X + 14, Y + 80, IntToStr(100 + Tag) + ",00");
            C.Font()->SetSize(9);
            C.Font()->SetStyle({});
            C.TextOut(X + 10, Y + 150, "По карте: "_a + IntToStr(90 + Tag) + ",50");
            C.TextOut(X + 10, Y + 200, "Стр. "_a + IntToStr(Number));
        }
}

/// Output pages of the given orientations (0 portrait, 1 landscape) at the
/// printable size of the fallback printer.
void AddPages(TDocument& Doc, const std::vector<Byte>& Orientations)
{
    for (Byte O : Orientations) {
        TPageInfo* P = Doc.AddPageInfo();
        P->Orientation = O;
        P->PrintWidth = O ? 1085 : 748;
        P->PrintHeight = O ? 762 : 1090;
        P->MaxX = P->PrintWidth;
        P->MaxY = P->PrintHeight;
        P->NewDrawing(P->PrintWidth, P->PrintHeight);
        DrawTags(*P->Canvas(), P->PrintWidth, P->PrintHeight, Doc.PageInfoCount());
        P->CloseCanvas();
    }
    Doc.PageNo = Doc.PageInfoCount();
}

/// A document with pages and its view, shown at a fixed size. The document
/// frees the view when it goes.
struct ViewFixture {
    NoLogScope NoLog;
    TDocument Doc{nullptr};
    TPreviewForm* F = nullptr;

    explicit ViewFixture(const std::vector<Byte>& Orientations, int Width = 900,
                         int Height = 700)
    {
        AddPages(Doc, Orientations);
        F = new TPreviewForm(Application);
        F->SetDocument(&Doc);
        F->SetPageCount(Doc.PageNo);
        F->Show();
        F->SetWindowState(wsNormal);
        F->SetBounds(0, 0, Width, Height);
        Application->ProcessMessages();
        F->Relayout();
        F->PaintPages();
    }
};

std::string Pixels(TBitmap& B)
{
    std::string Out;
    for (int Y = 0; Y < B.Height(); ++Y) {
        const auto* Row = static_cast<const char*>(B.ScanLine(Y));
        Out.append(Row, static_cast<size_t>(B.Width()) * 4);
    }
    return Out;
}

void KeepPng(TWinControl& Window, const char* Name)
{
    Application->ProcessMessages();
    TBitmap Shot;
    GrabWindow(&Window, &Shot);
    KeepForALook(Name, Shot.SaveToPngBytes());
}

std::vector<std::string> MetafilesOf(const TDocument& Doc)
{
    std::vector<std::string> R;
    for (int I = 0; I < Doc.PageInfoCount(); ++I)
        R.push_back(Doc.GetPageInfo(I)->Metafile()->Data());
    return R;
}

uint32_t U32(const std::string& B, size_t At)
{
    return uint32_t(uint8_t(B[At])) | uint32_t(uint8_t(B[At + 1])) << 8 |
           uint32_t(uint8_t(B[At + 2])) << 16 | uint32_t(uint8_t(B[At + 3])) << 24;
}

fs::path Data()
{
    return TestData() / "RP_PreviewForm";
}

AnsiString Cp(const fs::path& P)
{
    return AnsiString::FromUtf8(P.string());
}

}  // namespace

// ---- generated-report files -----------------------------------------------------------------

// Written and read back: the same metafile bytes, count, margins flag and
// orientations (a landscape page comes back landscape by its shape); the
// header and the first record stand where older readers look.
TEST(RP_PreviewFile, RoundTripKeepsPagesAndFlag)
{
    for (const bool Margins : {false, true}) {
        SCOPED_TRACE(Margins);
        TDocument Doc(nullptr);
        AddPages(Doc, {0, 1, 0});
        std::vector<const TPageInfo*> Pages;
        for (int I = 0; I < Doc.PageInfoCount(); ++I)
            Pages.push_back(Doc.GetPageInfo(I));
        TMemoryStream Out;
        std::vector<int> Progress;
        WritePrintStream(Out, Pages, Margins, [&](int P) { Progress.push_back(P); });
        EXPECT_EQ(Progress, (std::vector<int>{33, 66, 100}));
        const std::string Bytes(static_cast<const char*>(Out.Memory()),
                                static_cast<size_t>(Out.Size()));
        EXPECT_EQ(U32(Bytes, 0), Margins ? 1u : 0u);
        EXPECT_EQ(Bytes.substr(4, 108), std::string(108, '\0'));
        EXPECT_EQ(U32(Bytes, 112), 3u);
        EXPECT_EQ(U32(Bytes, 116), Margins ? 1u : 0u);
        EXPECT_EQ(U32(Bytes, 120), 0u);
        EXPECT_EQ(U32(Bytes, 124), 1u) << "the first page number";
        const size_t FirstLen = Pages[0]->Metafile()->Data().size();
        EXPECT_EQ(U32(Bytes, 128), 124 + 8 + FirstLen + 4) << "just past the first record";
        EXPECT_EQ(Bytes.substr(132, FirstLen), Pages[0]->Metafile()->Data());

        MemoryBlockStream In(Bytes.data(), Bytes.size());
        EXPECT_TRUE(TPreviewForm::CheckPrintFile(In, true));
        PrintFileContents Read = ReadPrintStream(In, false);
        EXPECT_EQ(Read.UseMargins, Margins);
        ASSERT_EQ(Read.Pages.size(), 3u);
        for (size_t I = 0; I < 3; ++I) {
            SCOPED_TRACE(I);
            EXPECT_EQ(Read.Pages[I]->Metafile()->Data(), Pages[I]->Metafile()->Data());
            EXPECT_EQ(Read.Pages[I]->Orientation, Pages[I]->Orientation);
        }
    }
}

// Through the window's files: ".rep" appended to a name without an
// extension; the file read back replaces the pages and sets the flag.
TEST(RP_PreviewFile, WindowSavesAndOpens)
{
    ViewFixture V({0, 1});
    TempDir Dir;
    V.F->SavePrintFile(Dir.File("tags"));
    ASSERT_TRUE(fs::exists(Dir.Path() / "tags.rep"));
    const std::vector<std::string> Saved = MetafilesOf(V.Doc);

    V.Doc.ClearPageInfos();
    AddPages(V.Doc, {0, 0, 0, 0});
    V.F->SetPageCount(4);
    V.F->LoadPrintFile(Dir.File("tags.rep"));
    EXPECT_EQ(MetafilesOf(V.Doc), Saved);
    EXPECT_EQ(V.F->PageCount(), 2);
    EXPECT_EQ(V.Doc.GetPageInfo(1)->Orientation, 1);
    EXPECT_EQ(V.F->Label1->Caption(), "Стр. 1/2"_a);
    EXPECT_TRUE(V.F->pnTools->Visible()) << "the tools are back after reading";
    EXPECT_FALSE(V.F->ProgressBar->Visible());

    V.F->LoadPrintFile(Cp(Data() / "two-pages-margins.rep"));
    EXPECT_TRUE(V.F->UseMargins());
    EXPECT_EQ(V.F->PageCount(), 2);
}

// A report read from a file is shown on the paper it was built for: each
// page its own drawing with the printer's borders round it, as the printer
// prints it. Laid out on the printer's paper instead, a sheet of 100 x 60
// mm labels was stretched over a whole A4 page, its text five times as
// tall as printed. Pages built on the printer's paper look as before.
TEST(RP_PreviewFile, PagesFromAFileKeepTheirPaper)
{
    struct Case {
        int PaperWidth;  // 0.01 mm; 0 for the printer's paper
        int PaperHeight;
        const char* Why;
    } const Cases[] = {
        {10000, 6000, "labels of 100 x 60 mm"},
        {0, 0, "the printer's A4"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TempDir Dir;
        {
            NoLogScope NoLog;
            TDocument Built(nullptr);
            Built.PrinterPageDefaultSize = C.PaperWidth == 0;
            Built.PrinterPageWidth = C.PaperWidth;
            Built.PrinterPageHeight = C.PaperHeight;
            auto* Frame = new TView(vkText, &Built);
            Frame->SetBoundsRect(Rect(0, 0, 376, 225));
            Frame->FrameTyp = 0x0F;
            Frame->FontSize = 20;
            Frame->Lines->Add("Сыр 100 x 60"_a);
            Built.CurrentPage()->AddView(Frame);
            Built.BuildReport();
            std::vector<const TPageInfo*> Pages{Built.GetPageInfo(0)};
            TFileStream Out(Dir.File("labels.rep"), fmCreate);
            WritePrintStream(Out, Pages, /*UseMargins=*/false, nullptr);
        }
        ViewFixture V({0});
        V.F->LoadPrintFile(Dir.File("labels.rep"));
        V.F->ChooseZoom(100);
        const TPageInfo& Page = *V.Doc.GetPageInfo(0);
        // The fallback printer's borders for the page's orientation (the
        // labels are wider than high: landscape).
        int PaperW = 0, OffY = 0, OffX = 0, PaperH = 0;
        V.Doc.GetPageExtent(Page.Orientation, PaperW, OffY, OffX, PaperH);
        const int W = Page.DrawingWidth() + 2 * OffX;
        const int H = Page.DrawingHeight() + 2 * OffY;
        EXPECT_EQ(V.F->ViewRect(0).Right - V.F->ViewRect(0).Left, W);
        EXPECT_EQ(V.F->ViewRect(0).Bottom - V.F->ViewRect(0).Top, H);
        if (C.PaperWidth == 0) {
            EXPECT_EQ(W, PaperW);
            EXPECT_EQ(H, PaperH);
        }
        KeepPng(*V.F, C.PaperWidth ? "preview-labels-from-file.png" : "preview-a4-from-file.png");
    }
}

// The tool buttons' dialogs: the save dialog starts at ".rep" and a name
// of another extension gets ".rep" added; the open dialog starts empty.
TEST(RP_PreviewFile, SaveAndOpenButtons)
{
    ViewFixture V({0, 1});
    TempDir Dir;
    struct Case {
        const char* Chosen;
        const char* Written;
    };
    const Case Cases[] = {
        {"a.txt", "a.txt.rep"},  // another extension: ".rep" added
        {"b.REP", "b.REP"},      // ".rep" in any letter case stays
        {"c", "c.rep"},          // no extension at all
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Chosen);
        DialogHookScope Hook([&](TCommonDialog& D) {
            auto* S = dynamic_cast<TSaveDialog*>(&D);
            if (!S)
                return false;
            EXPECT_EQ(S->FileName(), ".rep");
            S->SetFileName(Dir.File(C.Chosen));
            return true;
        });
        V.F->SaveBtn->Click();
        EXPECT_TRUE(fs::exists(Dir.Path() / C.Written));
    }
    V.Doc.ClearPageInfos();
    V.F->SetPageCount(0);
    DialogHookScope Hook([&](TCommonDialog& D) {
        auto* O = dynamic_cast<TOpenDialog*>(&D);
        if (!O)
            return false;
        EXPECT_EQ(O->FileName(), "");
        O->SetFileName(Dir.File("c.rep"));
        return true;
    });
    Word Key = 'L';
    V.F->FormKeyDown(V.F, Key, {ssCtrl});
    EXPECT_EQ(V.F->PageCount(), 2);
}

// The proposed ".rep" accepted as it stands, or any name that is only dots
// and blanks before its extension, names a hidden file that the open dialog
// never lists and the next such save replaces: it is refused, nothing is
// written and the pages stay.
TEST(RP_PreviewFile, SaveRefusesANameWithoutABase)
{
    ViewFixture V({0, 1});
    TempDir Dir;
    const char* const Names[] = {
        ".rep",   // the proposed name itself
        ".REP",   // in another letter case
        "..rep",  // dots only before the extension
        " .rep",  // a blank only
        ".",      // a dot only, ".rep" to be added
    };
    for (const char* Chosen : Names) {
        SCOPED_TRACE(Chosen);
        DialogHookScope Hook([&](TCommonDialog& D) {
            auto* S = dynamic_cast<TSaveDialog*>(&D);
            if (!S)
                return false;
            S->SetFileName(Dir.File(Chosen));
            return true;
        });
        ExpectRaises<Exception>([&] { V.F->SaveBtn->Click(); },
                                "Отчет не сохранен: не указано имя файла"_a);
        EXPECT_TRUE(fs::is_empty(Dir.Path()));
        EXPECT_EQ(V.F->PageCount(), 2);
    }
}

// Older ".qrp" files are read by their extension in any letter case and are
// not put through the ".rep" header check (their header is not zero).
TEST(RP_PreviewFile, OlderReportsInAnyCase)
{
    ViewFixture V({0});
    TempDir Dir;
    const std::string Qrp = ReadBytes(Data() / "old-report.qrp");
    for (const char* Name : {"old.qrp", "OLD.QRP", "Old.Qrp"}) {
        SCOPED_TRACE(Name);
        WriteBytes(Dir.Path() / Name, Qrp);
        V.F->LoadPrintFile(Dir.File(Name));
        ASSERT_EQ(V.F->PageCount(), 2);
        EXPECT_EQ(V.Doc.GetPageInfo(0)->Orientation, 0);
        EXPECT_EQ(V.Doc.GetPageInfo(1)->Orientation, 1);
        EXPECT_FALSE(V.F->UseMargins());
    }
    // A ".qr" file carries no margins, whatever its flag says.
    WriteBytes(Dir.Path() / "old.qr", ReadBytes(Data() / "two-pages-margins.rep"));
    V.F->LoadPrintFile(Dir.File("old.qr"));
    EXPECT_FALSE(V.F->UseMargins());
}

// A page count past the most a report file may hold is refused before any
// page is read, though the file is long enough for that many pages.
TEST(RP_PreviewFile, TooManyPagesAreRefused)
{
    for (const uint32_t Count : {100001u, 150000u}) {
        SCOPED_TRACE(Count);
        std::string Bytes(128, '\0');
        for (int I = 0; I < 4; ++I)
            Bytes[size_t(112 + I)] = char((Count >> (8 * I)) & 0xFF);
        Bytes.resize(Bytes.size() + size_t(Count) * 100, '\0');
        MemoryBlockStream In(Bytes.data(), Bytes.size());
        ExpectRaises<Exception>([&] { (void)ReadPrintStream(In, /*Qrp=*/false); },
                                "Страниц в файле отчета больше 100000"_a);
    }
}

// A report of more pages than a file may hold is not saved at all: a file
// that could never be opened again is no copy of the report.
TEST(RP_PreviewFile, TooManyPagesAreNotSaved)
{
    TPageInfo Page;
    const std::vector<const TPageInfo*> Pages(100001, &Page);
    TMemoryStream Out;
    ExpectRaises<Exception>([&] { WritePrintStream(Out, Pages, false); },
                            "Отчет не сохранен: страниц в нем больше 100000"_a);
    EXPECT_EQ(Out.Size(), 0);
}

// Every damaged file is refused with the same text and the pages shown
// stay as they were.
TEST(RP_PreviewFile, DamagedFilesAreRefused)
{
    const char* Known[] = {
        "short-127-bytes.rep",            // shorter than the header
        "nonzero-byte-at-50.rep",         // the header's zero block is not zero
        "page-count-zero.rep",            // no pages
        "page-count-negative.rep",        // a negative count
        "page-count-past-file.rep",       // more pages than the file can hold
        "offset-points-back.rep",         // would read the first page forever
        "offset-past-end.rep",            // the next record beyond the file
        "offset-inside-metafile.rep",     // the next record inside this one
        "metafile-length-huge.rep",       // a metafile longer than the file
        "metafile-not-emf.rep",           // no metafile signature
        "second-page-cut-short.rep",      // the file ends inside a page
        "qrp-no-pages.qrp",               // an older file with its header only
        "qrp-damaged-metafile.QRP",       // an older file with a bad metafile
        "qrp-cut-short.qrp",              // an older file ending inside a page
    };
    ViewFixture V({0, 1});
    const std::vector<std::string> Before = MetafilesOf(V.Doc);
    std::vector<std::string> Files;
    for (const auto& E : fs::directory_iterator(Data() / "broken"))
        Files.push_back(E.path().filename().string());
    EXPECT_EQ(Files.size(), std::size(Known)) << "every broken file has a row";
    for (const char* Name : Known) {
        SCOPED_TRACE(Name);
        ExpectRaises<Exception>([&] { V.F->LoadPrintFile(Cp(Data() / "broken" / Name)); },
                                "Неверный формат файла"_a);
        EXPECT_EQ(MetafilesOf(V.Doc), Before);
        EXPECT_EQ(V.F->PageCount(), 2);
        EXPECT_TRUE(V.F->pnTools->Visible());
    }
}

// Only checking: the text goes to an error box once and the answer is
// false; the stream stays where it was.
TEST(RP_PreviewFile, CheckWithoutRaisingTellsOnce)
{
    NoLogScope NoLog;
    std::vector<std::string> Shown;
    MsgAnswerHookScope Answer([&](const MsgRequest& R) {
        Shown.push_back(R.Text.ToUtf8());
        return 1;
    });
    const std::string Bytes = ReadBytes(Data() / "broken" / "nonzero-byte-at-50.rep");
    MemoryBlockStream S(Bytes.data(), Bytes.size());
    S.SetPosition(7);
    EXPECT_FALSE(TPreviewForm::CheckPrintFile(S, false));
    EXPECT_EQ(S.Position(), 7);
    EXPECT_EQ(Shown, std::vector<std::string>{"Неверный формат файла"});
    EXPECT_TRUE(TPreviewForm::IsPrintFile(Cp(Data() / "two-pages-margins.rep"), false));
    EXPECT_EQ(Shown.size(), 1u);
}

// ---- zoom and layout ---------------------------------------------------------------------------

TEST(RP_PreviewLayout, ZoomOfEachMode)
{
    struct Case {
        int Mode;
        Extended Zoom;
        int W, H, PageW, PageH;
        Extended Expected;
    };
    const Case Cases[] = {
        {0, 1.5, 800, 600, 794, 1122, 1.5},                 // fixed: kept
        {0, 0.05, 800, 600, 794, 1122, 0.1},                // never below 0.1
        {1, 1.0, 814, 600, 794, 1122, 1.0},                 // width: (W - 20) / w
        {2, 1.0, 800, 1142, 794, 1122, 1.0},                // whole page: (H - 20) / h
        {3, 1.0, 1618, 2000, 794, 1122, 1.0},               // two pages by width
        {3, 1.0, 5000, 581, 794, 1122, 561.0 / 1122},       // two pages by height
        {2, 1.0, 800, 40, 794, 1122, 0.1},                  // a tiny box: 0.1
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Mode);
        EXPECT_DOUBLE_EQ(ZoomForMode(C.Mode, C.Zoom, C.W, C.H, C.PageW, C.PageH), C.Expected);
    }
}

TEST(RP_PreviewLayout, PagesPerRow)
{
    const TSize P{100, 140};
    const TSize L{140, 100};
    struct Case {
        std::vector<TSize> Sizes;
        int W;
        int Mode;
        int PerRow;
    };
    const Case Cases[] = {
        {{P, P, P}, 330, 0, 3},       // 10 + 3 x (100 + 10) fits exactly
        {{P, P, P}, 329, 0, 2},       // one pixel less: two
        {{P, P, P}, 50, 0, 1},        // none fits: still one
        {{P, L, L, P}, 300, 0, 2},    // P L fits (270), L L does not (310)
        {{L, L, P, P}, 230, 0, 2},    // a later run of narrow pages
        {{P, P, P}, 1000, 2, 1},      // whole page: one a row
        {{P, P, P}, 50, 3, 2},        // two pages: always two
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.W << " mode " << C.Mode);
        EXPECT_EQ(LayoutPages(C.Sizes, C.W, C.Mode).PagesPerRow, C.PerRow);
    }
}

TEST(RP_PreviewLayout, RowsAndCentring)
{
    const TSize P{100, 140};
    const TSize L{140, 100};
    // Two a row: rows as tall as their tallest page, 10-pixel gaps.
    PageLayout A = LayoutPages({P, L, P}, 260, 0);
    ASSERT_EQ(A.PagesPerRow, 2);
    EXPECT_EQ(A.Rects[0], Rect(10, 10, 110, 150));
    EXPECT_EQ(A.Rects[1], Rect(120, 10, 260, 110));
    EXPECT_EQ(A.Rects[2], Rect(10, 160, 110, 300));
    EXPECT_EQ(A.Height, 310);
    // One a row, narrower than the box: centred.
    PageLayout B = LayoutPages({P, P}, 400, 2);
    EXPECT_EQ(B.Rects[0], Rect(150, 10, 250, 150));
    EXPECT_EQ(B.Rects[1], Rect(150, 160, 250, 300));
}

// ---- the window ---------------------------------------------------------------------------

// The zoom choices: percent items fix the zoom, modes compute it; the
// chosen item alone is checked and the button shows the percent.
TEST(RP_PreviewForm, ZoomChoices)
{
    ViewFixture V({0, 0, 0, 0});
    TPreviewForm& F = *V.F;
    const auto CheckedTags = [&F] {
        std::vector<int> Tags;
        for (int I = 0; I < F.ProcMenu->Items()->Count(); ++I)
            if (F.ProcMenu->Items()->Items(I)->Checked())
                Tags.push_back(F.ProcMenu->Items()->Items(I)->Tag());
        return Tags;
    };
    TMenuItem* Quarter = nullptr;
    for (int I = 0; I < F.ProcMenu->Items()->Count(); ++I)
        if (F.ProcMenu->Items()->Items(I)->Tag() == 25)
            Quarter = F.ProcMenu->Items()->Items(I);
    ASSERT_NE(Quarter, nullptr);
    Quarter->Click();
    EXPECT_EQ(F.ZoomMode(), 0);
    EXPECT_DOUBLE_EQ(F.Zoom(), 0.25);
    EXPECT_EQ(F.ProcBtn->Caption(), "25%");
    EXPECT_EQ(CheckedTags(), std::vector<int>{25});
    EXPECT_GE(F.PagesPerRow(), 3) << "small pages share a row";

    F.SpeedButton2->Click();
    EXPECT_EQ(F.ZoomMode(), 3);
    EXPECT_EQ(F.PagesPerRow(), 2);
    EXPECT_EQ(CheckedTags(), std::vector<int>{3});
    F.ChooseZoom(10);  // small, yet still two a row
    F.ChooseZoom(3);
    EXPECT_EQ(F.PagesPerRow(), 2);

    F.sbWidth->Click();
    const int W = F.PBoxScr->Width();
    EXPECT_EQ(F.ZoomMode(), 1);
    EXPECT_NEAR(F.Zoom(), (W - 20) / 794.0, 1e-9);
    EXPECT_EQ(F.ViewRect(0).Width(), W - 20);

    F.sbFit->Click();
    EXPECT_EQ(F.ZoomMode(), 2);
    EXPECT_EQ(F.PagesPerRow(), 1);
    EXPECT_LE(F.ViewRect(0).Bottom, F.PBoxScr->Height() - 9) << "the whole page shows";

    // Space opens the zoom menu under its button.
    int Popups = 0;
    PopupMenuHookScope Menu([&](TPopupMenu& M, TPoint) -> TMenuItem* {
        ++Popups;
        EXPECT_EQ(&M, F.ProcMenu);
        return nullptr;
    });
    Word Key = VK_SPACE;
    F.FormKeyDown(&F, Key, {});
    EXPECT_EQ(Popups, 1);
}

// The tool buttons tell what they do in the program's own letters.
TEST(RP_PreviewForm, ToolHints)
{
    ViewFixture V({0});
    TPreviewForm& F = *V.F;
    const std::pair<TSpeedButton*, const char*> Hints[] = {
        {F.ExitBtn, "Закрыть (Esc)"},
        {F.sbFit, "Страница целиком"},
        {F.sbWidth, "По ширине страницы"},
        {F.SpeedButton2, "Две страницы"},
        {F.ProcBtn, "Масштаб (пробел)"},
        {F.LoadBtn, "Открыть отчет (Ctrl+L)"},
        {F.SaveBtn, "Сохранить отчет (Ctrl+S)"},
        {F.sbPageProp, "Параметры страницы"},
        {F.PrintBtn, "Печать (Ctrl+P)"},
    };
    for (const auto& [Button, Hint] : Hints) {
        SCOPED_TRACE(Button->Name().c_str());
        EXPECT_EQ(Button->Hint().ToUtf8(), Hint);
    }
}

// Page keys and buttons: no step past either end; each step names the page
// and brings it to the top.
TEST(RP_PreviewForm, PagingKeys)
{
    ViewFixture V({0, 1, 0});
    TPreviewForm& F = *V.F;
    F.ChooseZoom(50);
    const auto Press = [&F](Word Key, TShiftState Shift) {
        F.FormKeyDown(&F, Key, Shift);
        return Key;
    };
    EXPECT_EQ(F.Label1->Caption(), "Стр. 1/3"_a);
    F.PgUp->Click();
    EXPECT_EQ(F.CurPage(), 0) << "no page before the first";
    EXPECT_EQ(Press(VK_NEXT, {ssCtrl}), 0) << "the key is used up";
    EXPECT_EQ(F.CurPage(), 1);
    EXPECT_EQ(F.Label1->Caption(), "Стр. 2/3"_a);
    EXPECT_EQ(F.VScrollBar->Position(), F.ViewRect(1).Top - 10);
    F.PgDown->Click();
    EXPECT_EQ(F.CurPage(), 2);
    F.PgDown->Click();
    Press(VK_NEXT, {ssCtrl});
    EXPECT_EQ(F.CurPage(), 2) << "no page after the last";
    Press(VK_PRIOR, {ssCtrl});
    EXPECT_EQ(F.CurPage(), 1);

    // Without Ctrl the keys scroll; other Ctrl letters are swallowed.
    F.ScrollVert(0);
    Press(VK_DOWN, {});
    EXPECT_EQ(F.VScrollBar->Position(), F.VScrollBar->SmallChange());
    Press(VK_NEXT, {});
    EXPECT_EQ(F.VScrollBar->Position(),
              F.VScrollBar->SmallChange() + F.VScrollBar->LargeChange());
    EXPECT_EQ(Press('Q', {ssCtrl}), 0);
    EXPECT_EQ(Press('Q', {}), 'Q');
}

// The form sees keys first: a real Ctrl+PgDn pages whatever control has
// the focus.
TEST(RP_PreviewForm, KeysReachTheFormFirst)
{
    ViewFixture V({0, 0});
    V.F->SetFocus();
    V.F->VScrollBar->SetFocus();
    Application->ProcessMessages();
    SimulateKey(VK_NEXT, {ssCtrl});
    Application->ProcessMessages();
    EXPECT_EQ(V.F->CurPage(), 1);
}

// Home and End scroll to the top and the bottom, with Ctrl they go to the
// first and the last page, whichever bar has the focus: Ctrl+Home and
// Ctrl+End did nothing, and the bare keys only worked on the vertical bar.
TEST(RP_PreviewForm, HomeAndEndKeys)
{
    ViewFixture V({0, 0, 0});
    TPreviewForm& F = *V.F;
    F.ChooseZoom(150);
    ASSERT_EQ(F.PagesPerRow(), 1);
    ASSERT_TRUE(F.HScrollBar->Enabled()) << "the pages are wider than the box";
    const int Bottom = F.VScrollBar->Max() + 1 - F.VScrollBar->PageSize();
    ASSERT_GT(Bottom, F.ViewRect(2).Top - 10) << "the last page's top scrolls";
    const struct {
        const char* Keys;
        Word Key;
        TShiftState Shift;
        int FromPage;
        int Page;
        int Position;
    } Cases[] = {
        {"Ctrl+End", VK_END, {ssCtrl}, 0, 2, F.ViewRect(2).Top - 10},
        {"Ctrl+Home", VK_HOME, {ssCtrl}, 2, 0, 0},
        {"End", VK_END, {}, 0, 2, Bottom},
        {"Home", VK_HOME, {}, 2, 0, 0},
    };
    const auto ShowPage = [&F](int Page) {
        while (F.CurPage() > Page)
            F.PgUp->Click();
        while (F.CurPage() < Page)
            F.PgDown->Click();
        F.ScrollToCurrent();
    };
    for (TScrollBar* Focus : {F.VScrollBar, F.HScrollBar}) {
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(C.Keys) + " on the " + Focus->Name().c_str());
            ShowPage(C.FromPage);
            F.ScrollHorz(20);
            Focus->SetFocus();
            Application->ProcessMessages();
            SimulateKey(C.Key, C.Shift);
            Application->ProcessMessages();
            EXPECT_EQ(F.CurPage(), C.Page);
            EXPECT_EQ(F.Label1->Caption(), "Стр. "_a + IntToStr(C.Page + 1) + "/3");
            EXPECT_EQ(F.VScrollBar->Position(), C.Position);
            EXPECT_EQ(F.HScrollBar->Position(), 20) << "the keys scroll up and down only";
        }
    }
}

// With several pages a row the label names a page of the row at the top of
// the box: a step within that row keeps the page chosen in it, a step that
// moves nothing keeps the page gone to, and a new row shows its first page.
// The last page of the row was taken, and at the bottom a step named a page
// rows above the one gone to.
TEST(RP_PreviewForm, ScrollingNamesThePageOfTheRowAtTheTop)
{
    ViewFixture V(std::vector<Byte>(20, 0));
    TPreviewForm& F = *V.F;
    F.ChooseZoom(25);
    ASSERT_EQ(F.PagesPerRow(), 3);
    const int Bottom = F.VScrollBar->Max() + 1 - F.VScrollBar->PageSize();
    ASSERT_LT(Bottom, F.ViewRect(19).Top - 10) << "the last row cannot reach the top";
    const int Large = F.VScrollBar->LargeChange();
    ASSERT_TRUE(F.ViewRect(6).Top - 10 <= Large && Large < F.ViewRect(9).Top - 10)
        << "a large step brings the third row to the top";
    struct Step {
        Word Key;
        TShiftState Shift;
        int Wheel;  // a wheel turn instead of a key when not 0
    };
    const struct {
        const char* Steps;
        std::vector<Step> Do;
        int Page;
    } Cases[] = {
        // The first row stays at the top: the page chosen in it stays.
        {"Ctrl+PgDn, Down", {{VK_NEXT, {ssCtrl}, 0}, {VK_DOWN, {}, 0}}, 1},
        {"Ctrl+PgDn, wheel down", {{VK_NEXT, {ssCtrl}, 0}, {0, {}, -120}}, 1},
        // At the bottom nothing moves: the last page stays.
        {"Ctrl+End, Down", {{VK_END, {ssCtrl}, 0}, {VK_DOWN, {}, 0}}, 19},
        {"Ctrl+End, PgDn", {{VK_END, {ssCtrl}, 0}, {VK_NEXT, {}, 0}}, 19},
        {"Ctrl+End, wheel down", {{VK_END, {ssCtrl}, 0}, {0, {}, -120}}, 19},
        // The top of the pages shows the first page first.
        {"Ctrl+End, Home", {{VK_END, {ssCtrl}, 0}, {VK_HOME, {}, 0}}, 0},
        // A new row at the top: its first page.
        {"PgDn", {{VK_NEXT, {}, 0}}, 6},
        {"Ctrl+PgDn, PgDn", {{VK_NEXT, {ssCtrl}, 0}, {VK_NEXT, {}, 0}}, 6},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Steps);
        Word Key = VK_HOME;
        F.FormKeyDown(&F, Key, {ssCtrl});
        ASSERT_EQ(F.CurPage(), 0);
        ASSERT_EQ(F.VScrollBar->Position(), 0);
        for (const Step& S : C.Do) {
            bool Handled = false;
            Key = S.Key;
            if (S.Wheel)
                F.FormMouseWheel(&F, S.Shift, S.Wheel, {}, Handled);
            else
                F.FormKeyDown(&F, Key, S.Shift);
        }
        EXPECT_EQ(F.CurPage(), C.Page);
        EXPECT_EQ(F.Label1->Caption(), "Стр. "_a + IntToStr(C.Page + 1) + "/20");
    }
}

// The wheel scrolls three small steps, nine with Ctrl, sideways with Shift,
// never past the end.
TEST(RP_PreviewForm, WheelScrolls)
{
    ViewFixture V({0, 0, 0});
    TPreviewForm& F = *V.F;
    F.ChooseZoom(200);
    bool Handled = false;
    const int Small = F.VScrollBar->SmallChange();
    F.FormMouseWheel(&F, {}, -120, {}, Handled);
    EXPECT_TRUE(Handled);
    EXPECT_EQ(F.VScrollBar->Position(), 3 * Small);
    F.FormMouseWheel(&F, {ssCtrl}, -120, {}, Handled);
    EXPECT_EQ(F.VScrollBar->Position(), 12 * Small);
    F.FormMouseWheel(&F, {}, 120, {}, Handled);
    EXPECT_EQ(F.VScrollBar->Position(), 9 * Small);
    F.FormMouseWheel(&F, {ssShift}, -120, {}, Handled);
    EXPECT_EQ(F.HScrollBar->Position(), 3 * F.HScrollBar->SmallChange());
    for (int I = 0; I < 200; ++I)
        F.FormMouseWheel(&F, {ssCtrl}, -120, {}, Handled);
    EXPECT_EQ(F.VScrollBar->Position(), F.VScrollBar->Max() + 1 - F.PBoxScr->Height());
    EXPECT_EQ(F.CurPage(), 2) << "the page at the top is the current one";
}

// Scrolling shifts what is drawn and paints only the strip it uncovers;
// the result is what a full paint at the new place gives.
TEST(RP_PreviewForm, ScrollingRepaintsOnlyTheStrip)
{
    ViewFixture V({0, 1, 0});
    TPreviewForm& F = *V.F;
    F.ChooseZoom(100);
    struct Move {
        int Dx, Dy;
    };
    for (const Move M : {Move{0, 37}, Move{23, 0}, Move{0, -11}, Move{-5, 0}, Move{0, 300}}) {
        SCOPED_TRACE(testing::Message() << M.Dx << "," << M.Dy);
        F.PaintPages();
        if (M.Dy)
            F.ScrollVert(F.VScrollBar->Position() + M.Dy);
        if (M.Dx)
            F.ScrollHorz(F.HScrollBar->Position() + M.Dx);
        EXPECT_EQ(F.StripPaints(), 1);
        TBitmap Strips;
        F.RenderTo(Strips);
        F.PaintPages();
        TBitmap Full;
        F.RenderTo(Full);
        ASSERT_EQ(Strips.Width(), Full.Width());
        EXPECT_TRUE(Pixels(Strips) == Pixels(Full)) << "strips and a full paint differ";
    }
}

// A window grown or shrunk, scrolled or not, lays its pages out anew and
// shows them where the layout and the scroll bars put them, in the whole
// box, as a full paint does, not only where the window system asked.
TEST(RP_PreviewForm, ResizedWindowShowsThePagesWhereTheyLie)
{
    ViewFixture V({0, 1, 0}, 700, 500);
    TPreviewForm& F = *V.F;
    struct Case {
        int Zoom;
        int Scroll;
        int Width, Height;
    };
    for (const Case C : {Case{100, 0, 900, 700}, Case{100, 150, 900, 700}, Case{100, 150, 760, 540},
                         Case{1, 0, 900, 640}, Case{1, 90, 760, 700}, Case{2, 0, 900, 700}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << C.Zoom << ", scroll " << C.Scroll << ", "
                                        << C.Width << "x" << C.Height);
        F.SetBounds(0, 0, 700, 500);
        Application->ProcessMessages();
        F.ChooseZoom(C.Zoom);
        F.ScrollVert(C.Scroll);
        F.ScrollHorz(C.Scroll / 3);
        TBitmap Before;
        F.RenderTo(Before);
        F.SetBounds(0, 0, C.Width, C.Height);
        Application->ProcessMessages();
        TBitmap Resized;
        F.RenderTo(Resized);
        const int X = F.HScrollBar->Position();
        const int Y = F.VScrollBar->Position();
        for (int I = 0; I < F.PageCount(); ++I) {
            const TRect& R = F.ViewRect(I);
            const TPoint Inside(R.Left + 3 - X, R.Top + 3 - Y);
            const TPoint Outside(R.Left - 3 - X, R.Top + 10 - Y);
            const auto InBox = [&Resized](TPoint P) {
                return P.X >= 0 && P.Y >= 0 && P.X < Resized.Width() && P.Y < Resized.Height();
            };
            if (InBox(Inside)) {
                EXPECT_EQ(Resized.Canvas()->Pixels(Inside.X, Inside.Y), clWhite) << "page " << I;
            }
            if (InBox(Outside)) {
                EXPECT_EQ(Resized.Canvas()->Pixels(Outside.X, Outside.Y), clGray) << "left of page " << I;
            }
        }
        F.PaintPages();
        TBitmap Full;
        F.RenderTo(Full);
        ASSERT_EQ(Resized.Width(), Full.Width());
        EXPECT_TRUE(Pixels(Resized) == Pixels(Full)) << "the resized box and a full paint differ";
    }
}

// Ctrl+C copies the page shown, as a metafile with its picture; nothing
// when the template forbids it.
TEST(RP_PreviewForm, CopiesThePageShown)
{
    ViewFixture V({0, 1, 0});
    TPreviewForm& F = *V.F;
    Clipboard()->SetAsText("before");
    F.PgDown->Click();
    Word Key = 'C';
    F.FormKeyDown(&F, Key, {ssCtrl});
    EXPECT_EQ(Clipboard()->AsEnhMetaFile(), V.Doc.GetPageInfo(1)->Metafile()->Data());
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));

    Clipboard()->SetAsText("kept");
    V.Doc.ViewCopyToClipboardEnable = false;
    Key = 'C';
    F.FormKeyDown(&F, Key, {ssCtrl});
    EXPECT_EQ(Clipboard()->AsText(), "kept");
}

// Printing a range with copies through the print dialog into a PDF file:
// the document's margins flag and progress handler are restored after.
TEST(RP_PreviewForm, PrintsARangeThroughTheDialog)
{
    if (RunCommand("command -v pdfinfo").empty())
        GTEST_SKIP() << "pdfinfo is not installed";
    TempDir Dir;
    TPrinter PdfPrinter;
    TPrinter* Old = SetPrinter(&PdfPrinter);
    PdfPrinter.SetOutputFileName(Dir.File("out.pdf"));
    InstallReportPrintJob(PlatformReportPrintJob());
    struct Restore {
        TPrinter* Old;
        ~Restore()
        {
            InstallReportPrintJob(nullptr);
            SetPrinter(Old);
        }
    } Guard{Old};

    ViewFixture V({0, 0, 0, 0});
    TPreviewForm& F = *V.F;
    V.Doc.SetMargins(false);
    int Asked = 0;
    DialogHookScope Dialogs([&](TCommonDialog& D) {
        auto* P = dynamic_cast<TPrintDialog*>(&D);
        if (!P)
            return false;
        ++Asked;
        EXPECT_EQ(P->MaxPage(), 4);
        EXPECT_EQ(P->ToPage(), 4);
        EXPECT_TRUE(P->Collate());
        P->SetPrintRange(prPageNums);
        P->SetFromPage(2);
        P->SetToPage(3);
        P->SetCopies(2);
        return true;
    });
    // The view prints with the flag it was shown with.
    F.FormShow(&F);
    Word Key = 'P';
    F.FormKeyDown(&F, Key, {ssCtrl});
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(V.Doc.MarginsFlag());
    EXPECT_FALSE(V.Doc.OnProgress.Assigned());
    EXPECT_TRUE(F.pnTools->Visible());
    const std::string Info = RunCommand("pdfinfo '" + (Dir.Path() / "out.pdf").string() + "'");
    EXPECT_NE(Info.find("Pages:           4"), std::string::npos) << Info;
}

// "Print to file" in the dialog sends the job into the PDF named there,
// even with no printer installed; the printer's own output comes back after.
TEST(RP_PreviewForm, PrintToFileWritesTheChosenPdf)
{
    if (RunCommand("command -v pdfinfo").empty())
        GTEST_SKIP() << "pdfinfo is not installed";
    TempDir Dir;
    TPrinter Plain;
    const ReportPrinterScope UsePrinter(Plain);

    ViewFixture V({0, 0, 0});
    TPreviewForm& F = *V.F;
    V.Doc.SetNameDocument("Ценники 40/60"_a);
    const AnsiString Pdf = Dir.File("chosen.pdf");
    std::vector<std::string> Proposed;
    DialogHookScope Dialogs([&](TCommonDialog& D) {
        auto* P = dynamic_cast<TPrintDialog*>(&D);
        if (!P)
            return false;
        EXPECT_FALSE(P->PrintToFile()) << "a file is only proposed";
        Proposed.push_back(P->PrintFileName().ToUtf8());
        P->SetPrintToFile(true);
        P->SetPrintFileName(Pdf);
        return true;
    });
    F.FormShow(&F);
    // No print into a file yet in this run, whichever test printed before.
    TPreviewForm::LastPrintFile() = AnsiString();
    Word Key = 'P';
    F.FormKeyDown(&F, Key, {ssCtrl});
    EXPECT_EQ(Plain.OutputFileName(), "");
    const std::string Info = RunCommand("pdfinfo '" + (Dir.Path() / "chosen.pdf").string() + "'");
    EXPECT_NE(Info.find("Pages:           3"), std::string::npos) << Info;
    // The first print proposes the document in the shop's folder, the next
    // one the file printed into last; another document goes into that folder
    // under its own name, never over the file of the one before.
    Key = 'P';
    F.FormKeyDown(&F, Key, {ssCtrl});
    V.Doc.SetNameDocument("Ценники 60x100"_a);
    Key = 'P';
    F.FormKeyDown(&F, Key, {ssCtrl});
    EXPECT_EQ(Proposed, (std::vector<std::string>{(GetStartDir() + "Ценники 40_60.pdf"_a).ToUtf8(),
                                                  Pdf.ToUtf8(),
                                                  Dir.File("Ценники 60x100.pdf").ToUtf8()}));
}

// The file proposed for a print into a file is named after the document,
// with each character a file name should not hold made "_": a tab or line
// break, the "?" shown for a letter the code page lacks, and the others
// file systems refuse or shells take as patterns.
TEST(RP_PreviewForm, ProposedPdfNameHoldsNoCharacterAFileNameCannot)
{
    struct Case {
        const char* Document;
        const char* File;
    };
    const Case Cases[] = {
        {"Ценники 40/60", "Ценники 40_60.pdf"},              // a folder separator
        {"Ценник ? ? € №\tконец", "Ценник _ _ € №_конец.pdf"},  // "?" shown, a tab
        {"Строка1\r\nСтрока2", "Строка1__Строка2.pdf"},      // a line break
        {"Прайс *2026*", "Прайс _2026_.pdf"},                 // a pattern
        {"\"Люкс\" <new>|old", "_Люкс_ _new__old.pdf"},       // quotes, angles, bar
    };
    ViewFixture V({0});
    TPreviewForm& F = *V.F;
    std::string Proposed;
    DialogHookScope Dialogs([&](TCommonDialog& D) {
        if (auto* P = dynamic_cast<TPrintDialog*>(&D))
            Proposed = P->PrintFileName().ToUtf8();
        return false;
    });
    F.FormShow(&F);
    TPreviewForm::LastPrintFile() = AnsiString();
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Document);
        V.Doc.SetNameDocument(AnsiString::FromUtf8(C.Document));
        Proposed.clear();
        Word Key = 'P';
        F.FormKeyDown(&F, Key, {ssCtrl});
        EXPECT_EQ(Proposed, (GetStartDir() + AnsiString::FromUtf8(C.File)).ToUtf8());
    }
}

// The print dialog names the current printer when it is shown or asked,
// not before: a print into a file answered without looking at the printer
// lists no printers (the system's list loads its print support), and one
// that looks finds the default printer there.
TEST(RP_PreviewForm, PrintDialogListsPrintersOnlyWhenThePrinterIsAsked)
{
    struct Case {
        const char* Name;
        bool AskPrinter;
        int ListReads;
    };
    const Case Cases[] = {
        {"into a file, the printer not asked", false, 0},
        {"into a file, the printer asked", true, 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TempDir Dir;
        TFakePrinter Fake;
        Fake.Names = {"Office", "Tags"};
        Fake.DefaultIndex = 1;
        Fake.SetOutputFileName(Dir.File("measure.pdf"));
        const ReportPrinterScope UsePrinter(Fake);
        ViewFixture V({0, 0});
        ASSERT_EQ(Fake.ListReads, 0);
        AnsiString Shown = "-";
        DialogHookScope Dialogs([&](TCommonDialog& D) {
            auto* P = dynamic_cast<TPrintDialog*>(&D);
            if (!P)
                return false;
            if (C.AskPrinter)
                Shown = P->PrinterName();
            P->SetPrintToFile(true);
            P->SetPrintFileName(Dir.File("tags.pdf"));
            return true;
        });
        V.F->PrintBtn->Click();
        EXPECT_EQ(Fake.ListReads, C.ListReads);
        EXPECT_EQ(Shown, C.AskPrinter ? "Tags"_a : "-"_a);
        ASSERT_EQ(Fake.Jobs.size(), 1u);
        EXPECT_EQ(Fake.Pages.size(), 2u);
        EXPECT_EQ(Fake.OutputFileName(), Dir.File("measure.pdf")) << "the printer's own file is back";
    }
}

// A template with its own paper asks the page setup too (showing that
// paper) and prints only when it is confirmed; a printer chosen in the
// dialog takes this print, and a template's own printer comes back after.
TEST(RP_PreviewForm, PrintAsksPageSetupAndTakesTheChosenPrinter)
{
    TFakePrinter Fake;
    Fake.Names = {"Office", "Tags"};
    Fake.DefaultIndex = 0;
    const ReportPrinterScope UsePrinter(Fake);

    ViewFixture V({0, 0});
    V.Doc.PrinterPageDefaultSize = false;
    V.Doc.PrinterPageWidth = 6000;
    V.Doc.PrinterPageHeight = 4000;
    V.Doc.PrinterPageOffsetX = 300;
    V.Doc.PrinterPageOffsetY = 200;
    V.Doc.MarginLeft = 1000;
    V.Doc.MarginTop = 100;  // inside the offset
    V.Doc.MarginBottom = 1500;
    V.Doc.PrinterName = "Office";
    V.Doc.PrinterType = 0;
    bool SetupAnswer = false;
    int Setups = 0;
    DialogHookScope Dialogs([&](TCommonDialog& D) {
        if (auto* P = dynamic_cast<TPrintDialog*>(&D)) {
            EXPECT_EQ(P->PrinterName(), "Office");
            P->SetPrinterName("Tags");
            return true;
        }
        auto* S = dynamic_cast<TPageSetupDialog*>(&D);
        if (!S)
            return false;
        ++Setups;
        EXPECT_EQ(S->PaperWidth(), 6000);
        EXPECT_EQ(S->PaperHeight(), 4000);
        // The template's margins, none inside the paper's offsets.
        EXPECT_EQ(S->Margins(), Rect(1000, 200, 300, 1500));
        return SetupAnswer;
    });
    V.F->PrintBtn->Click();
    EXPECT_EQ(Setups, 1);
    EXPECT_TRUE(Fake.Jobs.empty()) << "page setup refused: nothing printed";

    SetupAnswer = true;
    V.F->PrintBtn->Click();
    ASSERT_EQ(Fake.Jobs.size(), 1u);
    EXPECT_EQ(Fake.Jobs[0].PrinterName, "Tags");
    EXPECT_EQ(Fake.Pages.size(), 2u);
    EXPECT_EQ(V.Doc.PrinterName, "Office") << "the template's printer is back";
    EXPECT_EQ(V.Doc.PrinterType, 0);

    V.F->sbPageProp->Click();
    EXPECT_EQ(Setups, 3);
}

// Without fitting a page is placed by its top and left margins alone: the
// page setup shows no bottom and right margins beyond the paper's offsets,
// whatever the template keeps for fitting.
TEST(RP_PreviewForm, PageSetupLeavesOutMarginsThatDoNotPrint)
{
    TFakePrinter Fake;
    Fake.Names = {"Office"};
    const ReportPrinterScope UsePrinter(Fake);
    for (const bool Fit : {true, false}) {
        SCOPED_TRACE(Fit);
        ViewFixture V({0, 0});
        V.Doc.PrinterPageDefaultSize = false;
        V.Doc.PrinterPageWidth = 6000;
        V.Doc.PrinterPageHeight = 4000;
        V.Doc.PrinterPageOffsetX = 300;
        V.Doc.PrinterPageOffsetY = 200;
        V.Doc.PrintStretchDraw = Fit;
        V.Doc.MarginLeft = 1000;
        V.Doc.MarginRight = 900;
        V.Doc.MarginBottom = 1500;
        TRect Shown;
        DialogHookScope Dialogs([&](TCommonDialog& D) {
            if (auto* S = dynamic_cast<TPageSetupDialog*>(&D))
                Shown = S->Margins();
            return false;
        });
        V.F->sbPageProp->Click();
        EXPECT_EQ(Shown, Fit ? Rect(1000, 200, 900, 1500) : Rect(1000, 200, 300, 200));
    }
}

// The page set-up dialog gets the paper as the page shown prints on it:
// the printer's paper (A4 here) turned under a landscape page, the
// template's own paper as it is laid out.
TEST(RP_PreviewForm, PageSetupShowsThePaperTheShownPageTakes)
{
    TFakePrinter Fake;
    Fake.Names = {"Office"};
    const ReportPrinterScope UsePrinter(Fake);
    struct Case {
        bool OwnPaper;
        Byte Orientation;
        TPoint Stored;  // 0.01 mm
        TPoint Shown;
        const char* Why;
    };
    const Case Cases[] = {
        {false, 0, {0, 0}, {21000, 29700}, "printer's paper, upright page"},
        {false, 1, {0, 0}, {29700, 21000}, "printer's paper under a landscape page"},
        {false, 1, {21000, 29700}, {29700, 21000}, "a stored upright size is not shown"},
        {true, 1, {6000, 4000}, {6000, 4000}, "own paper laid out wide"},
        {true, 1, {4000, 6000}, {4000, 6000}, "own paper laid out tall"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        ViewFixture V({C.Orientation});
        V.Doc.PrinterPageDefaultSize = !C.OwnPaper;
        V.Doc.PrinterPageWidth = C.Stored.X;
        V.Doc.PrinterPageHeight = C.Stored.Y;
        TPoint Shown;
        DialogHookScope Dialogs([&](TCommonDialog& D) {
            if (auto* S = dynamic_cast<TPageSetupDialog*>(&D))
                Shown = TPoint{S->PaperWidth(), S->PaperHeight()};
            return false;
        });
        V.F->sbPageProp->Click();
        // The printer's paper comes from its pixels: within half a millimetre.
        EXPECT_NEAR(Shown.X, C.Shown.X, 50);
        EXPECT_NEAR(Shown.Y, C.Shown.Y, 50);
    }
}

// The view shows a page where the printer puts it on the paper: without
// fitting at its own size from the left and top margins, with fitting
// keeping its shape between the margins. A box drawn on the page lands, at
// 100 %, where the printer's rectangle for the page puts it (in 96-dpi
// pixels of the paper); squeezed or stretched into the margins it did not.
TEST(RP_PreviewForm, ShowsThePageWhereItPrints)
{
    TFakePrinter Fake;
    const ReportPrinterScope UsePrinter(Fake);
    struct Case {
        const char* Name;
        bool Fit;
        Integer Left, Top, Right, Bottom;  // margins, 0.01 mm
    } const Cases[] = {
        {"no fitting, left and top past the borders", false, 3000, 2000, 0, 0},
        {"no fitting, right and bottom do not print", false, 3000, 2000, 2000, 3000},
        {"no fitting, margins inside the borders", false, 100, 100, 0, 0},
        {"fitting, a wide left margin", true, 3000, 0, 0, 0},
        {"fitting, deep top and bottom margins", true, 0, 3000, 0, 2500},
    };
    const TRect Box = Rect(200, 300, 400, 500);  // on the page's drawing
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        ViewFixture V({0}, 1000, 1000);
        TPageInfo& Page = *V.Doc.GetPageInfo(0);
        Page.NewDrawing(Page.PrintWidth, Page.PrintHeight);
        Page.Canvas()->Brush()->SetColor(clBlack);
        Page.Canvas()->FillRect(Box);
        Page.CloseCanvas();
        V.Doc.PrintStretchDraw = C.Fit;
        V.Doc.MarginLeft = C.Left;
        V.Doc.MarginTop = C.Top;
        V.Doc.MarginRight = C.Right;
        V.Doc.MarginBottom = C.Bottom;
        V.Doc.UpdatePrnInfo(/*Force=*/true);
        V.F->ChooseZoom(100);
        TBitmap Shot;
        V.F->RenderTo(Shot);

        // The dark pixels inside the page's frame.
        const TRect& R = V.F->ViewRect(0);
        TRect Seen = Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int Y = R.Top + 1; Y < std::min(R.Bottom - 1, Shot.Height()); ++Y)
            for (int X = R.Left + 1; X < std::min(R.Right - 1, Shot.Width()); ++X) {
                const TColor P = Shot.Canvas()->Pixels(X, Y);
                if ((P & 0xFF) < 0x80 && (P >> 8 & 0xFF) < 0x80 && (P >> 16 & 0xFF) < 0x80)
                    Seen = Rect(std::min(Seen.Left, X - R.Left), std::min(Seen.Top, Y - R.Top),
                                std::max(Seen.Right, X - R.Left + 1),
                                std::max(Seen.Bottom, Y - R.Top + 1));
            }

        const TPrnInfo& Info = *V.Doc.PrnInfo(0);
        const TRect D = V.Doc.PrintPageRect(Page, Info);
        const double KX = static_cast<double>(D.Width()) / Page.DrawingWidth();
        const double KY = static_cast<double>(D.Height()) / Page.DrawingHeight();
        const auto OnPaperX = [&](int X) {
            return (Info.PhysOffsetX + D.Left + X * KX) * 96 / Info.LogPixelsX;
        };
        const auto OnPaperY = [&](int Y) {
            return (Info.PhysOffsetY + D.Top + Y * KY) * 96 / Info.LogPixelsY;
        };
        EXPECT_NEAR(Seen.Left, OnPaperX(Box.Left), 1.5);
        EXPECT_NEAR(Seen.Right, OnPaperX(Box.Right), 1.5);
        EXPECT_NEAR(Seen.Top, OnPaperY(Box.Top), 1.5);
        EXPECT_NEAR(Seen.Bottom, OnPaperY(Box.Bottom), 1.5);
        const std::string Png = "preview-placed-" + std::to_string(&C - Cases) + ".png";
        KeepPng(*V.F, Png.c_str());
    }
}

// "Обратный порядок" ticked in the print dialog sends the chosen range last
// page first, copies collated or page by page; the dialog offers it unticked
// each time, so the next print comes out in the usual order.
TEST(RP_PreviewForm, PrintsInReverseOrderWhenAsked)
{
    TFakePrinter Fake;
    const ReportPrinterScope UsePrinter(Fake);
    ViewFixture V({0, 0, 0, 0});
    struct Answer {
        int From;
        int To;
        int Copies;
        bool Collate;
        bool ReverseOrder;
    } Chosen{1, 4, 1, true, false};
    std::vector<bool> Offered;
    DialogHookScope Dialogs([&](TCommonDialog& D) {
        auto* P = dynamic_cast<TPrintDialog*>(&D);
        if (!P)
            return false;
        Offered.push_back(P->ReverseOrder());
        P->SetPrintRange(prPageNums);
        P->SetFromPage(Chosen.From);
        P->SetToPage(Chosen.To);
        P->SetCopies(Chosen.Copies);
        P->SetCollate(Chosen.Collate);
        P->SetReverseOrder(Chosen.ReverseOrder);
        return true;
    });
    // The printed drawings in order, as page numbers of the document.
    std::vector<std::string> Drawn;
    const auto Printed = [&] {
        std::vector<int> Numbers;
        for (const TFakePrinter::Page& P : Fake.Pages) {
            const auto At = std::find(Drawn.begin(), Drawn.end(), P.Metafile->Data());
            Numbers.push_back(At == Drawn.end() ? 0 : static_cast<int>(At - Drawn.begin()) + 1);
        }
        Fake.Pages.clear();
        Fake.Jobs.clear();
        return Numbers;
    };
    V.F->PrintBtn->Click();
    for (const TFakePrinter::Page& P : Fake.Pages)
        Drawn.push_back(P.Metafile->Data());
    ASSERT_EQ(Printed(), (std::vector<int>{1, 2, 3, 4})) << "four different pages";

    struct Case {
        Answer Chosen;
        std::vector<int> Pages;
        const char* Why;
    } const Cases[] = {
        {{2, 4, 2, true, true}, {4, 3, 2, 4, 3, 2}, "collated: each copy reversed"},
        {{2, 4, 2, false, true}, {4, 4, 3, 3, 2, 2}, "page by page: the last page's copies first"},
        {{1, 3, 1, true, false}, {1, 2, 3}, "unticked: the first page first"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        Chosen = C.Chosen;
        V.F->PrintBtn->Click();
        EXPECT_EQ(Printed(), C.Pages);
    }
    EXPECT_EQ(Offered, std::vector<bool>(4, false)) << "the dialog starts unticked";
    EXPECT_TRUE(V.F->pnTools->Visible());
}

// A print into a PDF file keeps every page, each on paper turned its own
// way, in the order and copies the dialog chose: the pages that turn the
// paper once went as a job of their own, which wrote the file anew and
// left only the last run of pages in it.
TEST(RP_PreviewForm, PrintIntoFileKeepsPagesOfEitherOrientation)
{
    if (RunCommand("command -v pdfinfo pdftotext").empty())
        GTEST_SKIP() << "poppler-utils is not installed";
    struct Case {
        const char* Why;
        std::vector<Byte> Orientations;
        int Copies;
        bool Collate;
        bool ReverseOrder;
        /// The document's page shown on each page of the file, in order.
        std::vector<int> Pages;
    };
    const Case Cases[] = {
        {"portrait, landscape, portrait", {0, 1, 0}, 1, true, false, {1, 2, 3}},
        {"two copies collated", {0, 1}, 2, true, false, {1, 2, 1, 2}},
        {"page by page, the last first", {0, 1, 1}, 2, false, true, {3, 3, 2, 2, 1, 1}},
        {"one orientation as before", {1, 1}, 1, true, false, {1, 2}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TempDir Dir;
        TPrinter Plain;
        const ReportPrinterScope UsePrinter(Plain);
        ViewFixture V(C.Orientations);
        const AnsiString Pdf = Dir.File("mixed.pdf");
        DialogHookScope Dialogs([&](TCommonDialog& D) {
            auto* P = dynamic_cast<TPrintDialog*>(&D);
            if (!P)
                return false;
            P->SetPrintToFile(true);
            P->SetPrintFileName(Pdf);
            P->SetCopies(C.Copies);
            P->SetCollate(C.Collate);
            P->SetReverseOrder(C.ReverseOrder);
            return true;
        });
        V.F->PrintBtn->Click();

        // The file's pages: the document's page each shows and whether it
        // lies landscape.
        const std::string Path = Pdf.ToUtf8();
        const std::string Info = RunCommand("pdfinfo -f 1 -l 99 '" + Path + "'");
        std::vector<int> Shown;
        std::vector<bool> Wide;
        for (int Page = 1;; ++Page) {
            // "Page    2 size:  842 x 595 pts (A4)"
            const std::string N = std::to_string(Page);
            const std::string Line = "Page" + std::string(5 - N.size(), ' ') + N + " size: ";
            const size_t At = Info.find(Line);
            if (At == std::string::npos)
                break;
            const std::string Text =
                RunCommand("pdftotext -f " + N + " -l " + N + " '" + Path + "' -");
            const size_t Label = Text.find("Стр. ");
            Shown.push_back(Label == std::string::npos ? 0 : std::stoi(Text.substr(Label + 8)));
            Wide.push_back(Info.compare(At + Line.size(), 11, " 842 x 595 ") == 0);
        }
        std::vector<bool> Expected;
        for (int Page : C.Pages)
            Expected.push_back(C.Orientations[static_cast<size_t>(Page - 1)] == 1);
        EXPECT_EQ(Shown, C.Pages);
        EXPECT_EQ(Wide, Expected);
        if (const char* Keep = std::getenv("PRICETAGS_PNG_DIR"); Keep && &C == Cases)
            RunCommand("pdftoppm -r 30 -png '" + Path + "' '" + std::string(Keep) +
                       "/print-turned-pages'");
    }
}

// Presses that reach the view while it prints leave the pages being printed
// where they are: a close (the close box or Esc, pressed twice), opening a
// report file and printing again do nothing but stop printer errors being
// raised; every page prints and the view stays with its pages. A second
// close once freed the pages under the print. The view goes on showing the
// print's progress: a report saved meanwhile once put the tools back and
// took the bar away while the print ran on.
TEST(RP_PreviewForm, PressesWhilePrintingKeepThePages)
{
    struct Case {
        const char* Why;
        std::function<void(TPreviewForm&)> Press;
    };
    const auto Key = [](TPreviewForm& F, Word Code, TShiftState Shift) {
        Word K = Code;
        F.FormKeyDown(&F, K, Shift);
    };
    const Case Cases[] = {
        {"the close box twice", [](TPreviewForm& F) { F.Close(); F.Close(); }},
        {"Esc twice", [&](TPreviewForm& F) { Key(F, VK_ESCAPE, {}); Key(F, VK_ESCAPE, {}); }},
        {"Ctrl+L, a report file chosen", [&](TPreviewForm& F) { Key(F, 'L', {ssCtrl}); }},
        {"Ctrl+P", [&](TPreviewForm& F) { Key(F, 'P', {ssCtrl}); }},
        {"Ctrl+S, a report file saved", [&](TPreviewForm& F) { Key(F, 'S', {ssCtrl}); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        TempDir Dir;
        ActingPrinter Fake;
        const ReportPrinterScope UsePrinter(Fake);
        ViewFixture V({0, 0, 0, 0});
        TPreviewForm& F = *V.F;
        const AnsiString Other = Dir.File("other.rep");
        F.SavePrintFile(Other);
        const std::vector<std::string> Shown = MetafilesOf(V.Doc);
        int PrintDialogs = 0;
        DialogHookScope Dialogs([&](TCommonDialog& D) {
            if (auto* O = dynamic_cast<TOpenDialog*>(&D)) {
                O->SetFileName(Other);
                return true;
            }
            if (dynamic_cast<TPrintDialog*>(&D))
                ++PrintDialogs;
            return true;
        });
        int PagesAfterPress = -1;
        bool ProgressAfterPress = false;
        Fake.Act = [&] {
            C.Press(F);
            PagesAfterPress = V.Doc.PageInfoCount();
            ProgressAfterPress = F.ProgressBar->Visible() && !F.pnTools->Visible();
        };
        F.PrintBtn->Click();
        Application->ProcessMessages();
        EXPECT_EQ(PagesAfterPress, 4);
        EXPECT_TRUE(ProgressAfterPress) << "the print's progress is shown";
        EXPECT_EQ(Fake.Pages.size(), 4u);
        EXPECT_EQ(PrintDialogs, 1);
        EXPECT_TRUE(MetafilesOf(V.Doc) == Shown) << "the pages shown are those printed";
        EXPECT_EQ(V.Doc.PreviewForm(), &F) << "the view is open";
        EXPECT_FALSE(V.Doc.Printing);
        EXPECT_TRUE(F.pnTools->Visible() && !F.ProgressBar->Visible()) << "the tools are back";
    }
}

// ---- the document opens and closes the view ------------------------------------------------

namespace {

struct ViewEvents {
    int Beg = 0;
    int End = 0;
    int Docs = 0;
    void BegView(TObject*) { ++Beg; }
    void EndView(TObject*) { ++End; }
    void BeginDoc(TObject*) { ++Docs; }
};

void OneTextTemplate(TDocument& Doc)
{
    auto* V = new TView(vkText, &Doc);
    V->SetBoundsRect(Rect(20, 20, 300, 60));
    V->Lines->Add("Ценник");
    Doc.CurrentPage()->AddView(V);
}

}  // namespace

TEST(RP_PreviewForm, DocumentOpensOneViewAndItsCloseFreesThePages)
{
    NoLogScope NoLog;
    TDocument Doc(nullptr);
    OneTextTemplate(Doc);
    Doc.SetNameDocument("Ценники (2)"_a);
    ViewEvents E;
    Doc.OnBegPrintView = TNotifyEvent(&E, &ViewEvents::BegView);
    Doc.OnEndPrintView = TNotifyEvent(&E, &ViewEvents::EndView);
    Doc.OnBeginDoc = TBeginDocEvent(&E, &ViewEvents::BeginDoc);
    Doc.PrintView(false);
    TPreviewForm* F = Doc.PreviewForm();
    ASSERT_NE(F, nullptr);
    EXPECT_TRUE(Doc.PrintViewOpen);
    EXPECT_TRUE(F->Visible());
    EXPECT_EQ(F->Caption(), "Ценники (2)"_a);
    EXPECT_EQ(F->PageCount(), Doc.PageNo);
    EXPECT_EQ(E.Beg, 1);
    EXPECT_EQ(E.Docs, 1);
    Doc.PrintView(false);
    EXPECT_EQ(Doc.PreviewForm(), F) << "a second request shows the same window";
    EXPECT_EQ(E.Docs, 1) << "and builds nothing";

    // While printing, Esc and the close box only stop printer errors from
    // being raised: the pages being printed stay.
    Doc.Printing = true;
    Word Key = VK_ESCAPE;
    F->FormKeyDown(F, Key, {});
    EXPECT_FALSE(Doc.Printing);
    Doc.Printing = true;
    F->Close();
    EXPECT_FALSE(Doc.Printing);
    EXPECT_EQ(E.End, 0);
    EXPECT_GT(Doc.PageInfoCount(), 0);

    Key = VK_ESCAPE;
    F->FormKeyDown(F, Key, {});
    EXPECT_EQ(E.End, 1);
    EXPECT_FALSE(Doc.PrintViewOpen);
    EXPECT_EQ(Doc.PageInfoCount(), 0);
    EXPECT_EQ(Doc.PreviewForm(), nullptr);
    Application->ProcessMessages();  // the window frees itself
}

// The window being closed is not painted again: the handler that hears of
// the close lets the messages run (as the builder's does) while the window
// is still there, and would paint it emptied of its pages, or, closed
// straight after it opened, paint it for the first time.
TEST(RP_PreviewForm, ClosedViewIsNotPaintedAgain)
{
    struct PaintCount {
        int Paints = 0;
        void Paint(TObject*) { ++Paints; }
        void EndView(TObject*) { Application->ProcessMessages(); }
    };
    const struct {
        const char* Name;
        bool PaintedFirst;
    } Cases[] = {
        {"closed straight after it opened", false},
        {"closed after it was painted", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        NoLogScope NoLog;
        TDocument Doc(nullptr);
        OneTextTemplate(Doc);
        PaintCount Count;
        Doc.OnEndPrintView = TNotifyEvent(&Count, &PaintCount::EndView);
        Doc.PrintView(false);
        TPreviewForm* F = Doc.PreviewForm();
        ASSERT_NE(F, nullptr);
        F->PBoxScr->OnPaint = TNotifyEvent(&Count, &PaintCount::Paint);
        if (C.PaintedFirst) {
            Application->ProcessMessages();
            EXPECT_GT(Count.Paints, 0) << "a view left open is painted";
        }
        const int Before = Count.Paints;
        F->ExitBtn->Click();
        EXPECT_EQ(Doc.PreviewForm(), nullptr);
        Application->ProcessMessages();  // the window frees itself
        EXPECT_EQ(Count.Paints, Before);
    }
}

// Shown modally without a minimise button; its close ends the wait.
TEST(RP_PreviewForm, DocumentShowsTheViewModally)
{
    NoLogScope NoLog;
    TDocument Doc(nullptr);
    OneTextTemplate(Doc);
    ViewEvents E;
    Doc.OnEndPrintView = TNotifyEvent(&E, &ViewEvents::EndView);
    int Shown = 0;
    ModalHookScope Modal([&](TCustomForm& Form) {
        auto* F = dynamic_cast<TPreviewForm*>(&Form);
        ASSERT_NE(F, nullptr);
        if (++Shown > 1) {
            Form.SetModalResult(mrCancel);
            return;
        }
        EXPECT_FALSE(F->BorderIcons().Contains(biMinimize));
        EXPECT_EQ(F->Caption(), "Просмотр документа"_a);
        F->ExitBtn->Click();
    });
    Doc.PrintView(true);
    EXPECT_GE(Shown, 1);
    EXPECT_EQ(E.End, 1);
    EXPECT_FALSE(Doc.PrintViewOpen);
    EXPECT_EQ(Doc.PreviewForm(), nullptr);
    Application->ProcessMessages();
}

TEST(RP_PreviewForm, DocumentOpensAFileOrRefusesIt)
{
    NoLogScope NoLog;
    std::vector<std::string> Shown;
    MsgAnswerHookScope Answer([&](const MsgRequest& R) {
        Shown.push_back(R.Text.ToUtf8());
        return 1;
    });
    TDocument Doc(nullptr);
    Doc.SetTitle("x.rep");
    const AnsiString Bad = Cp(Data() / "broken" / "page-count-zero.rep");
    EXPECT_FALSE(Doc.PrintViewFile(Bad, false));
    // The box names the refused file.
    EXPECT_EQ(Shown, std::vector<std::string>{"Неверный формат файла:\r\n" + Bad.ToUtf8()});
    EXPECT_EQ(Doc.PreviewForm(), nullptr);
    EXPECT_FALSE(Doc.PrintViewOpen);

    // An older report opens without the ".rep" header check.
    TempDir Dir;
    WriteBytes(Dir.Path() / "OLD.QRP", ReadBytes(Data() / "old-report.qrp"));
    EXPECT_TRUE(Doc.PrintViewFile(Dir.File("OLD.QRP"), false));
    ASSERT_NE(Doc.PreviewForm(), nullptr);
    EXPECT_EQ(Doc.PreviewForm()->PageCount(), 2);
    EXPECT_EQ(Shown.size(), 1u);
    Doc.PreviewForm()->Close();
    Application->ProcessMessages();

    EXPECT_TRUE(Doc.PrintViewFile(Cp(Data() / "two-pages-margins.rep"), false));
    ASSERT_NE(Doc.PreviewForm(), nullptr);
    EXPECT_EQ(Doc.PreviewForm()->PageCount(), 2);
    EXPECT_EQ(Doc.PreviewForm()->Label1->Caption(), "Стр. 1/2"_a);
    EXPECT_TRUE(Doc.PreviewForm()->UseMargins());
}

// ---- how it looks ---------------------------------------------------------------------------

// One picture per zoom mode, kept as PNG files to be looked at: the tool
// bar, the grey background, white pages with their shadow.
TEST(RP_PreviewForm, PicturesOfEachZoomMode)
{
    ViewFixture V({0, 1, 0, 0}, 1000, 720);
    TPreviewForm& F = *V.F;
    struct Shot {
        int Tag;
        const char* Png;
    };
    for (const Shot& S : {Shot{100, "preview-100.png"}, Shot{1, "preview-width.png"},
                          Shot{2, "preview-page.png"}, Shot{3, "preview-two.png"},
                          Shot{25, "preview-25.png"}}) {
        SCOPED_TRACE(S.Png);
        F.ChooseZoom(S.Tag);
        TBitmap Box;
        F.RenderTo(Box);
        EXPECT_EQ(Box.Canvas()->Pixels(2, Box.Height() - 2), clGray) << "grey background";
        const TRect& R = F.ViewRect(0);
        if (R.Left + 20 < Box.Width() && R.Top + 20 < Box.Height()) {
            EXPECT_EQ(Box.Canvas()->Pixels(R.Left + 2, R.Top + 2), clWhite) << "a white page";
        }
        KeepPng(F, S.Png);
    }
}
