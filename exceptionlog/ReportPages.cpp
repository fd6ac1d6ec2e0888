/*
 * Turns a report's text into the data for the Details window's pages, and builds each page as a
 * control. ReportPagesFromText reads the text through a read-only log and splits its call-stack
 * and module tables (rows written "|cell|cell|") into rows. ReportPagePresent decides which pages
 * show; ReportPageTabs and ReportPageOfTab number the present ones in the order General, Call
 * stack, Modules, CPU, Other. CreateReportPage makes a TReportPage: a label above rich text
 * (General, CPU), a memo (Other) or an owner-drawn list (Call stack, Modules) whose column widths
 * are read from, and written back to, the Coordinates section of the settings' ini file.
 */
#include "exceptionlog/ReportPages.h"

#include "exceptionlog/ListViewItems.h"
#include "exceptionlog/LogFile.h"
#include "exceptionlog/ModuleOptions.h"
#include "exceptionlog/RichText.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/StdCtrls.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/UpdateScope.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Texts of the options used by the pages.
enum PageText {
    // Option text numbers passed to GetCustomText; ptAddress and ptHandle are the first of 6 and 7
    // consecutive column titles.
    ptGeneralTab = 4, ptGeneralLabel = 5, ptCallStackTab = 6, ptCallStackLabel = 7,
    ptModulesTab = 8, ptModulesLabel = 9, ptCPUTab = 10, ptCPULabel = 11, ptOtherTab = 12,
    ptOtherLabel = 13, ptAddress = 62, ptHandle = 84,
};

// The ini section that holds the list column widths, one key per column.
constexpr char CoordinatesSection[] = "Coordinates";

// Key is the column's ini key under CoordinatesSection; Align is the column's text alignment.
struct ColumnLayout {
    const char* Key;
    /// The default width; a column with a Fit text is widened past it
    /// until that text (the widest its cells hold) shows in the list's font.
    int Width;
    TAlignment Align;
    const char* Fit = nullptr;
};
/// A 64-bit address: 16 hex digits.
constexpr char AddressFit[] = "DDDDDDDDDDDDDDDD";
// Call-stack columns: address, module, unit, class, procedure, line.
constexpr ColumnLayout CallStackColumns[] = {
    {"Col0", 89, taLeftJustify, AddressFit}, {"Col1", 120, taLeftJustify}, {"Col2", 126, taLeftJustify},
    {"Col3", 126, taLeftJustify}, {"Col4", 200, taLeftJustify}, {"Col5", 61, taRightJustify},
};
// Module columns: handle, name, description, version, size, modified, path.
// "Modified" is stored under ColMod6 and "Path" under ColMod5, as ever.
constexpr ColumnLayout ModuleColumns[] = {
    {"ColMod0", 80, taLeftJustify, AddressFit}, {"ColMod1", 150, taLeftJustify},
    {"ColMod2", 175, taLeftJustify}, {"ColMod3", 50, taRightJustify, "00.00.x"},
    {"ColMod4", 54, taRightJustify, "0000000 Kb"}, {"ColMod6", 80, taLeftJustify, "0000-00-00 00:00:00"},
    {"ColMod5", 712, taLeftJustify},
};
// A stored width outside this range would hide a column or push the others
// out of reach: the default is taken instead.
constexpr int MinColumnWidth = 8;
constexpr int MaxColumnWidth = 4000;

// Rows of the report's tables: "|cell|cell|...|"; a rule is "|---...---|".
bool IsRule(const AnsiString& L)
{
    // AnsiString is indexed from 1, so this checks the first two characters: "|---|" is a rule,
    // "|Address|" is not.
    return L.Length() >= 2 && L[1] == '|' && L[2] == '-';
}

// Cells start at index 1, past the leading "|", and each runs to the next "|", trimmed; text after
// the last "|" is dropped. Example: "| a | b |" gives {"a", "b"}, "||" one empty cell, "|" none.
std::vector<AnsiString> Cells(const AnsiString& Row)
{
    std::vector<AnsiString> Out;
    const std::string& S = Row.Std();
    size_t Start = 1;
    for (size_t P = S.find('|', Start); P != std::string::npos; P = S.find('|', Start)) {
        Out.emplace_back(Trim(AnsiString(S.substr(Start, P - Start))));
        Start = P + 1;
    }
    return Out;
}

// Splits at '\n' and drops a trailing '\r'. Blank lines inside stay as empty strings, but a final
// newline adds no empty line: "a\r\n\nb\n" gives {"a", "", "b"}; an empty text gives none.
std::vector<AnsiString> SplitLines(const AnsiString& Text)
{
    std::vector<AnsiString> Lines;
    const std::string& S = Text.Std();
    size_t Start = 0;
    while (Start < S.size()) {
        size_t End = S.find('\n', Start);
        if (End == std::string::npos)
            End = S.size();
        std::string L = S.substr(Start, End - Start);
        if (!L.empty() && L.back() == '\r')
            L.pop_back();
        Lines.emplace_back(L);
        Start = End + 1;
    }
    return Lines;
}

// The rows of a table's text: its lines that begin with "|" but the first,
// which holds the column titles.
std::vector<AnsiString> TableRows(const AnsiString& Table)
{
    std::vector<AnsiString> Rows;
    // Only the first "|" line is treated as the header; lines not starting with "|" are skipped
    // and do not reset it.
    bool Header = true;
    for (const AnsiString& L : SplitLines(Table)) {
        if (L.Length() < 2 || L[1] != '|')
            continue;
        if (!Header)
            Rows.push_back(L);
        Header = false;
    }
    return Rows;
}

/// The call-stack page shows at most this many rows. Real stacks of every
/// thread of the program take a few thousand; a log grown by hand to
/// hundreds of thousands of rows took 30 times its size in rows of cells.
/// The log's text itself stays whole.
constexpr size_t MaxCallStackRows = 20000;

// Each non-rule row becomes one of three kinds: 6 or more cells is a frame (cells past the sixth
// dropped), no cells or an empty first cell is a separator, and anything else is a thread heading
// captioned by its first cell.
std::vector<CallStackRow> CallStackRows(const AnsiString& Table)
{
    std::vector<CallStackRow> Rows;
    bool AfterSeparator = false;
    for (const AnsiString& L : TableRows(Table)) {
        // The limit counts separators and headings as well as frames.
        if (Rows.size() >= MaxCallStackRows)
            break;
        if (IsRule(L))
            continue;
        std::vector<AnsiString> C = Cells(L);
        CallStackRow Row;
        if (C.size() >= 6) {
            C.resize(6);
            Row.Cells = std::move(C);
        } else if (C.empty() || C[0].IsEmpty()) {
            Row.Kind = CallStackRow::rkSeparator;
        } else {
            Row.Kind = CallStackRow::rkThread;
            Row.Caption = C[0];
            // The log parts the running threads from what went before by a
            // blank row.
            Row.Running = AfterSeparator;
        }
        // Only the row just before counts: a frame between the separator and the heading clears
        // it.
        AfterSeparator = Row.Kind == CallStackRow::rkSeparator;
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

// Rows with fewer than 6 cells are dropped, and every kept row has exactly 7 cells in the order
// handle, name, description, version, size, modified, path.
std::vector<std::vector<AnsiString>> ModuleRows(const AnsiString& Table)
{
    std::vector<std::vector<AnsiString>> Rows;
    for (const AnsiString& L : TableRows(Table)) {
        if (IsRule(L))
            continue;
        std::vector<AnsiString> C = Cells(L);
        if (C.size() < 6)
            continue;
        // A table without the "Modified" column has the path sixth.
        if (C.size() == 6)
            C.insert(C.begin() + 5, AnsiString());
        C.resize(7);
        Rows.push_back(std::move(C));
    }
    return Rows;
}

// The extension runs from the last '.' and includes it: "x.bpl" gives ".BPL", "libc.so.6" gives
// ".6", and a name without a dot gives an empty text.
AnsiString UpperExtension(const AnsiString& Name)
{
    const std::string& S = Name.Std();
    const size_t Dot = S.rfind('.');
    return Dot == std::string::npos ? AnsiString() : AnsiUpperCase(AnsiString(S.substr(Dot)));
}

// The folder of a path, without its final "/" unless it is the root.
AnsiString FolderOf(const AnsiString& Path)
{
    const std::string& S = Path.Std();
    const size_t Slash = S.rfind('/');
    if (Slash == std::string::npos)
        return AnsiString();
    // A slash at position 0 keeps "/" as the folder; "/usr/lib/x.so" gives "/usr/lib"; a path
    // without a slash gives an empty text.
    return AnsiString(S.substr(0, Slash == 0 ? 1 : Slash));
}

}  // namespace

// ---- report data -------------------------------------------------------------------------

/// Image of a module file by its extension: 1 a package (".BPL", ".DPL"),
/// 2 a program (".EXE", or no extension: programs here have none), 0 any
/// other (shared libraries).
int ModuleImageIndex(const AnsiString& FileName)
{
    // Example: "RTL.bpl" gives 1, "prog" gives 2, "libc.so.6" gives 0.
    const AnsiString Ext = UpperExtension(FileName);
    if (Ext == ".BPL" || Ext == ".DPL")
        return 1;
    if (Ext == ".EXE" || Ext.IsEmpty())
        return 2;
    // "libc.so.6": the extension is the version; the name holds ".so".
    return 0;
}

AnsiString ModuleVersionText(const AnsiString& Version)
{
    const std::string& S = Version.Std();
    const size_t First = S.find('.');
    const size_t Second = First == std::string::npos ? First : S.find('.', First + 1);
    if (Second == std::string::npos)
        return Version;
    return AnsiString(S.substr(0, Second + 1) + "x");
}

AnsiString ModuleSizeText(int64_t Bytes)
{
    // Rounds to the nearest kilobyte, with halves away from zero: 1536 bytes gives "2 Kb", 1000
    // gives "1 Kb", 0 gives "0 Kb".
    return IntToStr(Int64(std::llround(double(Bytes) / 1024.0))) + " Kb";
}

ReportPagesData ReportPagesFromText(const AnsiString& ReportText)
{
    ReportPagesData D;
    // The log has no file name and only reads; the report text is added to it and the first report
    // (index 0) is used.
    TLogFile Log(AnsiString(), /*ReadOnly=*/true);
    Log.Add(ReportText, 1);
    // A text the log finds no report in leaves every field at its default.
    if (Log.Count() == 0)
        return D;
    D.GeneralText = Log.GetGeneral(0);
    D.CallStack = CallStackRows(Log.GetCallStack(0));
    const AnsiString Modules = Log.GetModules(0);
    // HasModules follows the section's raw text, so it can be true while no module row parses;
    // CustomDataText is never set here.
    D.HasModules = !Modules.IsEmpty();
    D.Modules = ModuleRows(Modules);
    D.CPUText = Log.GetCPU(0);
    D.HasCPU = !D.CPUText.IsEmpty();
    return D;
}

// ---- pages present -------------------------------------------------------------------------

bool ReportPagePresent(int Page, const ReportPagesData& Data,
                       const TRazuroModuleOptions& Options)
{
    // General and Call stack always show; Modules and CPU need both the log option and a non-empty
    // section; Other needs custom data; any other number is absent.
    switch (Page) {
    case rpGeneral:
    case rpCallStack: return true;
    case rpModules: return (Options.LogOptions & loModules) && Data.HasModules;
    case rpCPU: return (Options.LogOptions & loCPU) && Data.HasCPU;
    case rpOther: return !Data.CustomDataText.IsEmpty();
    default: return false;
    }
}

int ReportPageOfTab(int TabIndex, const ReportPagesData& Data,
                    const TRazuroModuleOptions& Options)
{
    if (TabIndex < 0)
        return -1;
    // TabIndex is compared before it is decremented, and only present pages decrement it. Example:
    // with Modules absent and CPU present, tab 2 gives rpCPU; a tab past the last present page
    // gives -1.
    for (int Page = rpGeneral; Page <= rpOther; ++Page)
        if (ReportPagePresent(Page, Data, Options) && TabIndex-- == 0)
            return Page;
    return -1;
}

std::vector<AnsiString> ReportPageTabs(const ReportPagesData& Data,
                                       const TRazuroModuleOptions& Options)
{
    // Indexed by page number, so this order must follow rpGeneral through rpOther, as the Labels
    // array in the constructor does.
    const int Texts[] = {ptGeneralTab, ptCallStackTab, ptModulesTab, ptCPUTab, ptOtherTab};
    std::vector<AnsiString> Tabs;
    for (int Page = rpGeneral; Page <= rpOther; ++Page)
        if (ReportPagePresent(Page, Data, Options))
            Tabs.push_back(Options.GetCustomText(Texts[Page]));
    return Tabs;
}

// ---- the pages -----------------------------------------------------------------------------

namespace {

// Tags set on a page's label and content control.
enum { IdLabel = 102, IdContent = 103 };

// Every font the pages use gets RUSSIAN_CHARSET and black, whatever the face and size.
void UseFont(TFont* Font, const AnsiString& Face, int Size)
{
    Font->SetName(Face);
    Font->SetSize(Size);
    Font->SetCharset(RUSSIAN_CHARSET);
    Font->SetColor(clBlack);
}

/// The width that shows Text in Font with the margins the rows are drawn
/// with (the first column leaves room for the row's picture).
int FittingColumnWidth(TFont* Font, const char* Text, bool FirstColumn)
{
    // Measured on a screen DC with the font selected and the old object put back. A text 100
    // pixels wide gives 122 for the first column (20 for the picture, 2 margin) and 112 for the
    // others (6 on each side).
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font->Handle());
    TSize Size;
    GetTextExtentPoint32(DC, Text, int(std::strlen(Text)), Size);
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    return Size.cx + (FirstColumn ? 20 + 2 : 6 + 6);
}

std::vector<AnsiString> Titles(const TRazuroModuleOptions& Options, int First, int Count)
{
    std::vector<AnsiString> T;
    for (int I = 0; I < Count; ++I)
        T.push_back(Options.GetCustomText(First + I));
    return T;
}

// One page of the Details window: it owns the label and one content control, and on list pages
// FItems fills, draws and toggles the rows. The settings are copied, so OnActivity and the ini
// name stay valid after the caller's struct is gone.
class TReportPage : public TCustomControl {
    PRICETAGS_CLASS(TReportPage, TCustomControl)
public:
    TReportPage(TWinControl* Parent, int APage, const TRect& Rect, const ReportPagesData& Data,
                const TRazuroModuleOptions& Options, const ReportPageSettings& Settings);
    ~TReportPage() override;

protected:
    void Paint() override;
    void WMSize(TWMSize& Message) override;

private:
    void MakeLabel(const AnsiString& Caption);
    void MakeRichText(const AnsiString& RTF);
    void MakeList(const ColumnLayout* Layout, int Count, const std::vector<AnsiString>& Titles);
    void AddCallStackRows(const ReportPagesData& Data);
    void AddModuleRows(const ReportPagesData& Data);
    void SaveWidths();
    void LayOut();
    RTFFont FixedRTFFont();

    void Activity() const
    {
        if (FSettings.OnActivity)
            FSettings.OnActivity();
    }
    void ContentKeyDown(TObject*, Word& Key, TShiftState);
    void ContentMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Activity(); }
    void ContentWheel(TObject*, TShiftState, int, TPoint, bool&) { Activity(); }
    void ListDrawItem(TCustomListView* Sender, TListItem* Item, TRect Rect, TOwnerDrawState State);
    void ListClick(TObject*);
    void ListDblClick(TObject*);
    void ActivateSelected();

    int FPage;
    ReportPageSettings FSettings;
    TLabel* FLabel = nullptr;
    TWinControl* FContent = nullptr;
    TListView* FList = nullptr;
    std::unique_ptr<TListViewItems> FItems;
    const ColumnLayout* FLayout = nullptr;
    int FLayoutCount = 0;
};

PRICETAGS_DEFINE_CLASS(TReportPage)

TReportPage::TReportPage(TWinControl* Parent, int APage, const TRect& Rect,
                         const ReportPagesData& Data, const TRazuroModuleOptions& Options,
                         const ReportPageSettings& Settings)
    : TCustomControl(nullptr), FPage(APage), FSettings(Settings)
{
    // The own look paints the page in the settings' background colour; otherwise the page uses
    // clBtnFace.
    SetColor(FSettings.OwnLook ? TColor(FSettings.Background) : clBtnFace);
    SetParent(Parent);
    SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    const int Labels[] = {ptGeneralLabel, ptCallStackLabel, ptModulesLabel, ptCPULabel,
                          ptOtherLabel};
    // Labels is indexed by FPage; CreateReportPage has already rejected pages outside
    // rpGeneral..rpOther.
    MakeLabel(Options.GetCustomText(Labels[FPage]));
    switch (FPage) {
    case rpGeneral: MakeRichText(GeneralSectionToRTF(Data.GeneralText, FixedRTFFont())); break;
    case rpCPU: MakeRichText(CPUSectionToRTF(Data.CPUText, FixedRTFFont())); break;
    case rpOther: {
        auto* Memo = new TMemo(this);
        Memo->SetParent(this);
        Memo->SetReadOnly(true);
        Memo->SetWordWrap(false);
        Memo->SetScrollBars(ssBoth);
        Memo->SetColor(clWhite);
        UseFont(Memo->Font(), FSettings.FixedFace, FSettings.FixedSize);
        Memo->SetText(Data.CustomDataText);
        FContent = Memo;
        break;
    }
    case rpCallStack:
        MakeList(CallStackColumns, 6, Titles(Options, ptAddress, 6));
        AddCallStackRows(Data);
        break;
    case rpModules:
        MakeList(ModuleColumns, 7, Titles(Options, ptHandle, 7));
        AddModuleRows(Data);
        break;
    default: break;
    }
    // Content exists for all five pages, so keys, mouse presses and wheel turns on it always
    // report activity through OnActivity.
    if (FContent) {
        FContent->SetTag(IdContent);
        FContent->OnKeyDown = TKeyEvent(this, &TReportPage::ContentKeyDown);
        FContent->OnMouseDown = TMouseEvent(this, &TReportPage::ContentMouseDown);
        FContent->OnMouseWheel = TMouseWheelEvent(this, &TReportPage::ContentWheel);
    }
    // Places the content for the bounds set above; WMSize does it again on each resize.
    LayOut();
}

TReportPage::~TReportPage()
{
    // Only list pages have FList; their widths are saved while the columns still exist, before
    // FItems is released.
    if (FList) {
        SaveWidths();
        FItems.reset();
    }
}

void TReportPage::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

void TReportPage::WMSize(TWMSize& Message)
{
    TCustomControl::WMSize(Message);
    LayOut();
}

void TReportPage::LayOut()
{
    // The contents sit below the label, 3 pixels in from the left.
    if (FContent)
        FContent->SetBounds(3, 20, std::max(Width() - 8, 0), std::max(Height() - 24, 0));
}

void TReportPage::MakeLabel(const AnsiString& Caption)
{
    FLabel = new TLabel(this);
    FLabel->SetCaption(Caption);
    FLabel->SetParent(this);
    FLabel->SetTag(IdLabel);
    FLabel->SetTransparent(true);
    UseFont(FLabel->Font(), FSettings.MessageFace, FSettings.MessageSize);
    FLabel->SetLeft(4);
    FLabel->SetTop(4);
}

RTFFont TReportPage::FixedRTFFont()
{
    RTFFont F;
    F.Face = FSettings.FixedFace;
    F.Size = FSettings.FixedSize;
    TBitmap Measure;
    UseFont(Measure.Canvas()->Font(), F.Face, F.Size);
    // The width of 21 dashes divided by 21 gives the fixed font's character width, kept at least 1
    // so it is never zero.
    F.CharWidth = std::max(Measure.Canvas()->TextWidth(StringOfChar('-', 21)) / 21, 1);
    return F;
}

void TReportPage::MakeRichText(const AnsiString& RTF)
{
    auto* Rich = new TRichEdit(this);
    Rich->SetParent(this);
    Rich->SetScrollBars(ssBoth);
    UseFont(Rich->Font(), FSettings.FixedFace, FSettings.FixedSize);
    FContent = Rich;
    LoadRichText(Rich->Handle(), RTF);
    SetRichBackground(Rich->Handle(), int(RGB(255, 255, 255)));
}

void TReportPage::MakeList(const ColumnLayout* Layout, int Count,
                           const std::vector<AnsiString>& Titles)
{
    FLayout = Layout;
    FLayoutCount = Count;
    FList = new TListView(this);
    FList->SetParent(this);
    FContent = FList;
    UseFont(FList->Font(), FSettings.ListFace, FSettings.ListSize);
    FList->SetViewStyle(vsReport);
    FList->SetOwnerDraw(true);
    FList->SetRowSelect(true);
    FList->SetReadOnly(true);
    FList->SetHideSelection(false);
    FList->SetColor(clWhite);
    // Widths are read only when an ini file is named; otherwise the defaults and fitted widths
    // stand.
    std::unique_ptr<TMemIniFile> Ini;
    if (!FSettings.CoordinatesIni.IsEmpty())
        Ini = std::make_unique<TMemIniFile>(FSettings.CoordinatesIni);
    for (int C = 0; C < Count; ++C) {
        // Order matters: the fitted width widens the default, then a stored width replaces both. A
        // stored width outside 8..4000 falls back to the plain default, not the fitted one: a
        // stored 2 gives Col0 its 89.
        int W = Layout[C].Width;
        if (Layout[C].Fit)
            W = std::max(W, FittingColumnWidth(FList->Font(), Layout[C].Fit, C == 0));
        if (Ini) {
            W = Ini->ReadInteger(CoordinatesSection, Layout[C].Key, W);
            if (W < MinColumnWidth || W > MaxColumnWidth)
                W = Layout[C].Width;
        }
        TListColumn* Column = FList->Columns()->Add();
        // Titles must hold Count entries; the constructor asks Titles for 6 or 7 to match the
        // layout.
        Column->SetCaption(Titles[size_t(C)]);
        Column->SetWidth(W);
        Column->SetAlignment(Layout[C].Align);
    }
    FItems = std::make_unique<TListViewItems>(FList);
    FList->OnDrawItem = TLVDrawItemEvent(this, &TReportPage::ListDrawItem);
    // Only the call stack reacts to clicks, which open and close its groups; the module list just
    // selects.
    if (FPage == rpCallStack) {
        FList->OnClick = TNotifyEvent(this, &TReportPage::ListClick);
        FList->OnDblClick = TNotifyEvent(this, &TReportPage::ListDblClick);
    }
}

void TReportPage::SaveWidths()
{
    // With no ini file named, widths are neither read nor saved.
    if (FSettings.CoordinatesIni.IsEmpty())
        return;
    try {
        TMemIniFile Ini(FSettings.CoordinatesIni);
        // Bounded by both counts, so a list with fewer columns than its layout writes only the
        // columns it has.
        for (int C = 0; C < FLayoutCount && C < FList->Columns()->Count(); ++C)
            Ini.WriteInteger(CoordinatesSection, FLayout[C].Key,
                             FList->Columns()->Items(C)->Width());
        Ini.UpdateFile();
    } catch (const Exception&) {
        // A folder that cannot be written keeps the widths for this run only.
    }
}

void TReportPage::AddCallStackRows(const ReportPagesData& Data)
{
    UpdateScope<TListItems> Filling(FList->Items());
    const std::vector<AnsiString> Blank(6);
    for (const CallStackRow& R : Data.CallStack) {
        switch (R.Kind) {
        // Separators and thread headings carry six empty cells; a heading also passes its caption,
        // and 1 when it heads the running threads.
        case CallStackRow::rkSeparator: FItems->AddItem(Blank, -1, 0, false, AnsiString()); break;
        case CallStackRow::rkThread:
            FItems->AddItem(Blank, -1, R.Running ? 1 : 0, true, R.Caption);
            break;
        case CallStackRow::rkEntry: {
            // Our own code (named by its unit) shows as source; other frames
            // by the kind of their module.
            const int Image = R.Cells[2].IsEmpty() ? ModuleImageIndex(R.Cells[1]) : 3;
            FItems->AddItem(R.Cells, Image, 0, false, AnsiString());
            break;
        }
        }
    }
}

void TReportPage::AddModuleRows(const ReportPagesData& Data)
{
    UpdateScope<TListItems> Filling(FList->Items());
    for (const std::vector<AnsiString>& M : Data.Modules) {
        // A size cell that is not a number counts as 0 and shows "0 Kb"; the path column shows
        // only the folder.
        const int64_t Size = StrToInt64Def(M[4], 0);
        FItems->AddItem({M[0], M[1], M[2], ModuleVersionText(M[3]), ModuleSizeText(Size), M[5],
                         FolderOf(M[6])},
                        ModuleImageIndex(M[1]), 0, false, AnsiString());
    }
}

void TReportPage::ListDrawItem(TCustomListView* Sender, TListItem* Item, TRect Rect,
                               TOwnerDrawState State)
{
    FItems->DrawItem(*Sender->Canvas(), Item->Index(), Rect, State.Contains(odSelected),
                     State.Contains(odFocused));
}

void TReportPage::ContentKeyDown(TObject*, Word& Key, TShiftState)
{
    Activity();
    // Enter on the call stack does what a double click does; Key is cleared so the key goes no
    // further.
    if (FList && FPage == rpCallStack && Key == VK_RETURN) {
        ActivateSelected();
        Key = 0;
    }
}

void TReportPage::ListClick(TObject*)
{
    Activity();
    const int Row = FList->ItemIndex();
    if (Row < 0)
        return;
    TPoint P;
    // The cursor is taken now and turned into list coordinates, because the click event carries no
    // point; BoxOnly limits the toggle to that point, unlike ActivateSelected.
    GetCursorPos(P);
    P = FList->ScreenToClient(P);
    FItems->ToggleAt(Row, P, /*BoxOnly=*/true);
}

void TReportPage::ListDblClick(TObject*)
{
    Activity();
    ActivateSelected();
}

// A row without a line number (a group, a blank row, a frame without
// source) opens or closes its group; the development environment that
// would take a source position is not there on this system.
void TReportPage::ActivateSelected()
{
    const int Row = FList->ItemIndex();
    if (Row < 0)
        return;
    TListItem* Item = FList->Items()->Item(Row);
    // Sub-item 4 is the sixth column, the line number, since the caption holds the first; a row
    // with fewer than 5 sub-items counts as having no line.
    const AnsiString Line = Item->SubItems()->Count() >= 5 ? Trim(Item->SubItems()->Strings(4))
                                                            : AnsiString();
    if (Line.IsEmpty())
        FItems->ToggleAt(Row, {0, 0}, /*BoxOnly=*/false);
}

}  // namespace

TWinControl* CreateReportPage(TWinControl* Parent, int Page, const TRect& Rect,
                              const ReportPagesData& Data, const TRazuroModuleOptions& Options,
                              const ReportPageSettings& Settings)
{
    // A null parent or a page outside rpGeneral..rpOther gives null and no control.
    if (!Parent || Page < rpGeneral || Page > rpOther)
        return nullptr;
    return new TReportPage(Parent, Page, Rect, Data, Options, Settings);
}

TWinControl* CreateReportPage(HWND Parent, int Page, const TRect& Rect,
                              const ReportPagesData& Data, const TRazuroModuleOptions& Options,
                              const ReportPageSettings& Settings)
{
    // The handle is mapped to its control, and the result is then checked like any other parent.
    return CreateReportPage(FindControl(Parent), Page, Rect, Data, Options, Settings);
}
