#include "common/components/FuncsVCL.h"

#include "common/components/ExLabel.h"
#include "common/base/Funcs.h"
#include "common/base/IniFiles.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/StdCtrls.h"
#include "platform/winapi/SystemMetrics.h"

#include "tests/common/base/NoLogScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

/// The program's ini in a temporary folder, state saving on, fonts fresh;
/// all restored afterwards.
class FuncsVCLTest : public testing::Test {
protected:
    void SetUp() override
    {
        FOldStart = GetStartDir();
        FOldExe = GetExeName();
        FOldSave = gCanSaveSettings;
        // The fonts and forms earlier tests left go unsaved, not into
        // this test's settings file.
        gCanSaveSettings = false;
        FuncsVCLFinalization();
        SetAppLocation(AnsiString::FromUtf8(FTmp.Path().string() + "/"), "pricetags");
        gCanSaveSettings = true;
    }
    void TearDown() override
    {
        gCanSaveSettings = false;
        FuncsVCLFinalization();
        SetAppLocation(FOldStart, FOldExe);
        gCanSaveSettings = FOldSave;
    }
    TIniFile* Ini() { return GetAppIniFile(); }

    TempDir FTmp;
    AnsiString FOldStart;
    AnsiString FOldExe;
    bool FOldSave = false;
    NoLogScope FNoLog;
};

/// A form like the program's windows: a grid, a list view, a header and a
/// splitter with the panel it sizes.
struct PlacedForm {
    TForm Form{nullptr};
    TDrawGrid* Grid;
    TListView* List;
    THeaderControl* Header;
    TPanel* Left;
    TSplitter* Splitter;

    PlacedForm()
    {
        Form.SetName("FormMain_2");
        Form.SetBounds(30, 40, 700, 500);
        Left = new TPanel(&Form);
        Left->SetName("pnLeft");
        Left->SetParent(&Form);
        Left->SetAlign(alLeft);
        Left->SetWidth(150);
        Splitter = new TSplitter(&Form);
        Splitter->SetName("Splitter1");
        Splitter->SetParent(&Form);
        Splitter->SetLeft(200);
        Splitter->SetAlign(alLeft);
        Header = new THeaderControl(&Form);
        Header->SetName("Header");
        Header->SetParent(&Form);
        Header->SetAlign(alTop);
        Header->Sections()->Add()->SetWidth(80);
        Header->Sections()->Add()->SetWidth(120);
        List = new TListView(&Form);
        List->SetName("List");
        List->SetParent(&Form);
        List->SetBounds(160, 50, 300, 100);
        List->Columns()->Add()->SetWidth(60);
        List->Columns()->Add()->SetWidth(70);
        Grid = new TDrawGrid(&Form);
        Grid->SetName("Grid");
        Grid->SetParent(&Form);
        Grid->SetBounds(160, 200, 300, 20);
        Grid->SetColCount(3);
        for (int I = 0; I < 3; ++I)
            Grid->SetColWidths(I, 40 + I);
    }
};

} // namespace

TEST(FuncsVCL, FormBaseName)
{
    const struct { const char* In; const char* Out; } Cases[] = {
        {"FormMain_2", "FormMain"},   // a trailing number goes
        {"FormMain_x", "FormMain_x"}, // a letter after "_" stays
        {"FormMain_", "FormMain_"},   // a bare "_" stays
        {"_12", "_12"},               // the only "_" is the first character
        {"Form", "Form"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.In);
        EXPECT_EQ(FormBaseName(C.In), C.Out);
    }
}

TEST(FuncsVCL, LayoutFields)
{
    EXPECT_EQ(LayoutField(30), "0030");
    EXPECT_EQ(LayoutField(-5), "0000");
    // Large values are kept whole instead of being cut to 4 digits.
    EXPECT_EQ(LayoutField(12345), "+12345+");
    std::vector<int> F;
    EXPECT_TRUE(ParseLayoutFields("00300120+12345+0007", F));
    EXPECT_EQ(F, (std::vector<int>{30, 120, 12345, 7}));
    EXPECT_FALSE(ParseLayoutFields("00x0", F));
    EXPECT_FALSE(ParseLayoutFields("003", F));
    EXPECT_FALSE(ParseLayoutFields("+123", F));
}

TEST_F(FuncsVCLTest, PlacementRoundTrip)
{
    {
        PlacedForm P;
        SaveFormPosition(&P.Form);
        // A 20-pixel grid saves the height field 0030.
        EXPECT_EQ(Ini()->ReadString("FormMainPosition", "Grid", ""),
                  "0030030000400041" + AnsiString("0042"));
        EXPECT_EQ(Ini()->ReadString("FormMainPosition", "List", ""), "00600070");
        EXPECT_EQ(Ini()->ReadString("FormMainPosition", "Header", ""), "00800120");
        EXPECT_EQ(Ini()->ReadInteger("FormMainPosition", "Width", 0), 700);
        EXPECT_EQ(Ini()->ReadInteger("FormMainPosition", "WindowState", -1), 0);
    }
    PlacedForm Q;
    Q.Form.SetBounds(0, 0, 500, 400);
    Q.List->Columns()->Items(0)->SetWidth(5);
    Q.Header->Sections()->Items(1)->SetWidth(5);
    Q.Grid->SetColWidths(2, 5);
    Q.Left->SetWidth(50);
    RestoreFormPosition(&Q.Form);
    // The panel beside the splitter takes its width back.
    EXPECT_EQ(Q.Left->Width(), 150);
    EXPECT_EQ(Q.Form.Width(), 700);
    EXPECT_EQ(Q.Form.Left(), 30);
    EXPECT_EQ(Q.List->Columns()->Items(0)->Width(), 60);
    EXPECT_EQ(Q.Header->Sections()->Items(1)->Width(), 120);
    EXPECT_EQ(Q.Grid->ColWidths(2), 42);
}

// A maximised form saved twice keeps the normal bounds of the first save.
TEST_F(FuncsVCLTest, MaximisedFormKeepsItsNormalBounds)
{
    PlacedForm P;
    SaveFormPosition(&P.Form);
    P.Form.SetWindowState(wsMaximized);
    SaveFormPosition(&P.Form);
    SaveFormPosition(&P.Form);
    EXPECT_EQ(Ini()->ReadInteger("FormMainPosition", "Left", 0), 30);
    EXPECT_EQ(Ini()->ReadInteger("FormMainPosition", "Width", 0), 700);
    EXPECT_EQ(Ini()->ReadInteger("FormMainPosition", "WindowState", 0), 2);
}

// A form stored maximised comes back maximised by the window system, not
// as a plain window as large as the work area, which a window manager's
// frame pushes past the screen.
TEST_F(FuncsVCLTest, MaximisedPlacementIsAskedOfTheWindowSystem)
{
    {
        PlacedForm P;
        P.Form.SetWindowState(wsMaximized);
        SaveFormPosition(&P.Form);
    }
    PlacedForm Q;
    RestoreFormPosition(&Q.Form);
    Q.Form.Show();
    EXPECT_EQ(Q.Form.WindowState(), wsMaximized);
    EXPECT_TRUE(WindowMaximizedOnScreen(&Q.Form));
}

// A window comes back where the operator left it, also one that is
// centred when shown (the main window is): the first showing after the
// restore does not move it to the middle again. Without a stored place
// it is still centred.
TEST_F(FuncsVCLTest, RestoredPlaceOutlivesTheFirstShowing)
{
    const TRect Work = Screen->WorkAreaRect();
    struct ShowCase { TPosition Position; bool Stored; };
    const ShowCase Cases[] = {
        {poScreenCenter, true},     // the main window
        {poOwnerFormCenter, true},  // a dialog over its window
        {poDesigned, true},         // a form that never moves itself
        {poScreenCenter, false},    // a first start: centred
    };
    for (const ShowCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << "position " << int(C.Position) << ", stored " << C.Stored);
        Ini()->EraseSection("FormMainPosition");
        if (C.Stored) {
            Ini()->WriteInteger("FormMainPosition", "Left", 20);
            Ini()->WriteInteger("FormMainPosition", "Top", 30);
            Ini()->WriteInteger("FormMainPosition", "Width", 640);
            Ini()->WriteInteger("FormMainPosition", "Height", 480);
            Ini()->WriteInteger("FormMainPosition", "WindowState", 0);
        }
        PlacedForm P;
        P.Form.SetBorderStyle(bsDialog);
        P.Form.SetPosition(C.Position);
        RestoreFormPosition(&P.Form);
        P.Form.Show();
        if (C.Stored)
            EXPECT_EQ(P.Form.BoundsRect().TopLeft(), Point(20, 30));
        else
            EXPECT_EQ(P.Form.BoundsRect().TopLeft(),
                      Point(Work.Left + (Work.Width() - 700) / 2, Work.Top + (Work.Height() - 500) / 2));
    }
}

// A damaged value is skipped; the rest of the placement still applies.
TEST_F(FuncsVCLTest, DamagedLayoutValueIsSkipped)
{
    PlacedForm P;
    SaveFormPosition(&P.Form);
    Ini()->WriteString("FormMainPosition", "List", "00x00070");
    PlacedForm Q;
    Q.List->Columns()->Items(0)->SetWidth(5);
    Q.Header->Sections()->Items(0)->SetWidth(5);
    EXPECT_NO_THROW(RestoreFormPosition(&Q.Form));
    EXPECT_EQ(Q.List->Columns()->Items(0)->Width(), 5);
    EXPECT_EQ(Q.Header->Sections()->Items(0)->Width(), 80);
}

// A hand-damaged size never gives an unusable window: one below a window's
// smallest keeps the form's own, one past the screen is cut to its work area.
TEST_F(FuncsVCLTest, DamagedWindowSizeFallsBack)
{
    const TRect Work = Screen->WorkAreaRect();
    struct SizeCase { int Width, Height, WantWidth, WantHeight; };
    const SizeCase Cases[] = {
        {0, -10, 700, 500},                                   // zero and negative
        {5, 5, 700, 500},                                     // below the smallest window
        {99999, 99999, Work.Width(), Work.Height()},          // past the screen
        {640, 480, 640, 480},                                 // a sane size applies
    };
    for (const SizeCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Width << "x" << C.Height);
        Ini()->WriteInteger("FormMainPosition", "Left", 20);
        Ini()->WriteInteger("FormMainPosition", "Top", 20);
        Ini()->WriteInteger("FormMainPosition", "Width", C.Width);
        Ini()->WriteInteger("FormMainPosition", "Height", C.Height);
        Ini()->WriteInteger("FormMainPosition", "WindowState", 0);
        PlacedForm P;
        RestoreFormPosition(&P.Form);
        EXPECT_EQ(P.Form.Width(), C.WantWidth);
        EXPECT_EQ(P.Form.Height(), C.WantHeight);
    }
}

// A placement saved on a bigger screen, or on a screen no longer there,
// comes back whole on the work area of an 800x600 screen with a 40-pixel
// task bar: cut to it and moved onto it, so no edge or button of the window
// lies under the task bar or past the screen.
TEST_F(FuncsVCLTest, PlacementFromABiggerScreenComesBackOnTheWorkArea)
{
    SystemMetricsScope Metrics;
    Metrics->SetScreen(800, 600, 40);
    struct PlaceCase {
        const char* What;
        int Left, Top, Width, Height;
        TRect Want;
    };
    const PlaceCase Cases[] = {
        {"bigger than the screen", 0, 0, 1600, 1100, Rect(0, 0, 800, 560)},
        {"on a screen to the right", 2500, 1400, 1200, 900, Rect(0, 0, 800, 560)},
        {"on a screen above and left", -1900, -500, 640, 480, Rect(0, 0, 640, 480)},
        {"low on a taller screen", 100, 700, 640, 480, Rect(100, 80, 740, 560)},
        {"as tall as the screen", 50, 0, 600, 600, Rect(50, 0, 650, 560)},
        {"fits as it is", 20, 30, 640, 480, Rect(20, 30, 660, 510)},
    };
    for (const PlaceCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Ini()->WriteInteger("FormMainPosition", "Left", C.Left);
        Ini()->WriteInteger("FormMainPosition", "Top", C.Top);
        Ini()->WriteInteger("FormMainPosition", "Width", C.Width);
        Ini()->WriteInteger("FormMainPosition", "Height", C.Height);
        Ini()->WriteInteger("FormMainPosition", "WindowState", 0);
        PlacedForm P;
        RestoreFormPosition(&P.Form);
        EXPECT_EQ(P.Form.BoundsRect(), C.Want);
    }
}

// A font size outside what a font dialog offers falls back to the default.
TEST_F(FuncsVCLTest, DamagedFontSizeFallsBack)
{
    struct FontSizeCase { AppFont Font; const char* Section; int Stored, Want; };
    const FontSizeCase Cases[] = {
        {AppFont::Main, "MainFont", -100, 8},         // negative: a 100-pixel caption
        {AppFont::Label, "LabelFont", 100000, 18},    // huge
        {AppFont::Column, "ColumnFont", 0, 10},       // zero
        {AppFont::Edit, "EditFont", 14, 14},          // a sane size is kept
    };
    for (const FontSizeCase& C : Cases)
        Ini()->WriteInteger(C.Section, "Size", C.Stored);
    for (const FontSizeCase& C : Cases) {
        SCOPED_TRACE(C.Section);
        EXPECT_EQ(GetAppFont(C.Font)->Size(), C.Want);
    }
}

// A settings file that cannot be read gives the fonts their defaults: the
// message window that is to say so takes its fonts from them.
TEST_F(FuncsVCLTest, FontsOfAnUnreadableSettingsFileAreTheDefaults)
{
    const std::filesystem::path File = FTmp.Path() / "pricetags.ini";
    WriteBytes(File, "[MainFont]\r\nSize=14\r\n");
    std::filesystem::resize_file(File, (32 << 20) + 1);
    EXPECT_EQ(GetAppFont(AppFont::Main)->Size(), 8);
    EXPECT_EQ(GetAppFont(AppFont::Label)->Name(), "Times New Roman");
    EXPECT_EQ(GetAppFont(AppFont::Label)->Size(), 18);
    // The end of the test saves nothing into the file it could not read.
    gCanSaveSettings = false;
}

// Nothing is written while the state may not be saved.
TEST_F(FuncsVCLTest, NothingSavedWhenSavingIsOff)
{
    PlacedForm P;
    gCanSaveSettings = false;
    SaveFormPosition(&P.Form);
    GetAppFont(AppFont::Main)->SetSize(12);
    FuncsVCLFinalization();
    EXPECT_EQ(Ini()->ReadInteger("FormMainPosition", "Width", -1), -1);
    EXPECT_EQ(Ini()->ReadInteger("MainFont", "Size", -1), -1);
    gCanSaveSettings = true;
    GetAppFont(AppFont::Label)->SetStyle({fsBold, fsItalic});
    FuncsVCLFinalization();
    EXPECT_EQ(Ini()->ReadInteger("LabelFont", "Style", -1), 12);
    EXPECT_EQ(Ini()->ReadString("LabelFont", "Name", ""), "Times New Roman");
    EXPECT_EQ(Ini()->ReadInteger("LabelFont", "Charset", -1), 204);
}

TEST_F(FuncsVCLTest, FontsByKindAndName)
{
    Ini()->WriteString("MainFont", "Name", "Tahoma");
    Ini()->WriteInteger("EditFont", "Size", 11);
    TForm Form(nullptr);
    auto Label = [&](const char* Name, const char* Face) {
        auto* L = new TExLabel(&Form);
        L->SetName(Name);
        L->SetParent(&Form);
        L->Font()->SetName(Face);
        return L;
    };
    TExLabel* Keep = Label("lbPrice_XX", "Courier New");
    TExLabel* Main = Label("lbPrice_MF", "Courier New");
    TExLabel* Fixed = Label("lbName", "Arial");
    TExLabel* Other = Label("lbOther", "Some Face");
    auto* Edit = new TEdit(&Form);
    Edit->SetName("edPrice");
    Edit->SetParent(&Form);
    auto* Memo = new TMemo(&Form);
    Memo->SetName("Memo");
    Memo->SetParent(&Form);
    Memo->Font()->SetName("Courier New");
    SetComponentFont(&Form, {});
    SetComponentsFonts(&Form, {});
    EXPECT_EQ(Form.Font()->Name(), "Tahoma");
    EXPECT_EQ(Keep->Font()->Name(), "Courier New");
    EXPECT_EQ(Main->Font()->Name(), "Tahoma");
    EXPECT_EQ(Fixed->Font()->Name(), "Arial");
    EXPECT_EQ(Other->Font()->Name(), "Times New Roman");
    EXPECT_EQ(Edit->Font()->Size(), 11);
    EXPECT_EQ(Memo->Font()->Name(), "Courier New");
    EXPECT_EQ(Keep->Font()->Charset(), 204);
}
