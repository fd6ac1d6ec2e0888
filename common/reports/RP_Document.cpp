/*
 * Keeps report templates as a list of pages and holds the printer metrics that page layout is
 * measured against. A process-wide printer port and a one-minute cache of what each printer
 * reported are shared by every document. UpdatePrnInfo decides when metrics are stale and calls
 * RefreshPrnInfo, which selects a printer, reuses or reads its capabilities and fills both
 * orientation sets, falling back to built-in A4 paper on failure. GetPageExtent then reports the
 * current page's extent, replaced by the document's own paper size when one is stored. During a
 * build, DoBeginPage resets the line counters, DoNeedData advances them (or counts down sample
 * rows in a preview), and DoGetValue falls back to GetSystemValue, which reads them.
 */
#include "common/reports/RP_Document.h"

#include "common/reports/RP_DesignForm.h"
#include "common/reports/RP_DocumentPrivate.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_View.h"

#include "common/base/Funcs.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Ticks.h"

#include <cassert>
#include <map>

namespace {

// Port that every document reads printer metrics through; while it is null, RefreshPrnInfo only
// loads the fallback paper and marks PrnIndex as -2.
ReportPrinter* gPrinterPort = nullptr;

// What each printer of the installed port reported, by printer index, with
// the tick it was read at.
struct CachedCaps {
    // Slot 0 holds what ReadCaps(0) returned and slot 1 what ReadCaps(1) returned, matching the
    // slot choice in TDocument::PrnInfo.
    PrinterCaps Caps[2];
    // GetTickCount value at the time of reading; an entry older than PrnInfoLifeMs is read again.
    Cardinal Tick = 0;
};
// A function-local static is built on first use, so documents created during static initialisation
// still find a constructed map.
std::map<int, CachedCaps>& CapsCache()
{
    static std::map<int, CachedCaps> Cache;
    return Cache;
}

// Fallback device capabilities: A4 at 600 dpi, portrait and landscape.
constexpr PrinterCaps FallbackCaps[2] = {
    {600, 600, 4960, 7015, 142, 100, 4676, 6815},
    {600, 600, 7015, 4960, 118, 100, 6779, 4760},
};

// How long printer metrics are trusted without asking the printer again.
constexpr Cardinal PrnInfoLifeMs = 60000;

}  // namespace

// Cached entries are keyed by printer index of the previous port, so they are dropped together
// with it.
void InstallReportPrinter(ReportPrinter* Port)
{
    gPrinterPort = Port;
    CapsCache().clear();
}

ReportPrinter* InstalledReportPrinter()
{
    return gPrinterPort;
}

// ---- TPrnInfo ---------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TPrnInfo)

TPrnInfo::~TPrnInfo() = default;

// Device pixels become 96-dpi units through Scale = 96 / dpi; at 600 dpi the scale is 0.16, so
// 4960 device pixels give Round(793.6) = 794. Both checks run before any field is written, so a
// throwing call leaves the object as it was.
void TPrnInfo::Fill(const PrinterCaps& Caps)
{
    if (Caps.LogPixelsX < 5)
        throw Exception("prn.LogPixelsX = 0");
    if (Caps.LogPixelsY < 5)
        throw Exception("prn.LogPixelsY = 0");
    LogPixelsX = Caps.LogPixelsX;
    LogPixelsY = Caps.LogPixelsY;
    ScaleX = 96.0 / LogPixelsX;
    ScaleY = 96.0 / LogPixelsY;
    PhysWidth = Caps.PhysWidth;
    PhysHeight = Caps.PhysHeight;
    PhysOffsetX = Caps.PhysOffsetX;
    PhysOffsetY = Caps.PhysOffsetY;
    HorzRes = Caps.HorzRes;
    VertRes = Caps.VertRes;
    PageWidth = static_cast<Integer>(Round(PhysWidth * ScaleX));
    PageHeight = static_cast<Integer>(Round(PhysHeight * ScaleY));
    OffsetX = static_cast<Integer>(Round(PhysOffsetX * ScaleX));
    OffsetY = static_cast<Integer>(Round(PhysOffsetY * ScaleY));
    PrintWidth = static_cast<Integer>(Round(HorzRes * ScaleX));
    PrintHeight = static_cast<Integer>(Round(VertRes * ScaleY));
}

// Any non-zero orientation takes the landscape entry, the same mapping PrnInfo uses.
void TPrnInfo::SetFallback(Byte Orientation)
{
    Fill(FallbackCaps[Orientation == 0 ? 0 : 1]);
}

// ---- TPageInfo, T_RPDefDesigner ----------------------------------------------

PRICETAGS_DEFINE_CLASS(T_RPDefDesigner)

T_RPDefDesigner::T_RPDefDesigner()
{
    // A new designer starts from the same settings that TDocument::Clear restores.
    SetDefaults();
}

T_RPDefDesigner::~T_RPDefDesigner() = default;

// BMasterCount, BDetailCount and BSubDetailCount are the sample row counts that DoBeginPage and
// DoNeedData count down in a sample preview.
void T_RPDefDesigner::SetDefaults()
{
    Left = 10;
    Top = 10;
    Height = 470;
    Width = 590;
    WState = 2;
    GridSize = 4;
    ShowGrid = true;
    SnapToGrid = true;
    ShapeInvers = false;
    LabelText = "Text";
    FontName = "Arial";
    FontSize = 10;
    FontStyle = 0;
    LabelAlignment = 0;
    LabelVertCenter = false;
    LabelWordWrap = false;
    LabelVertical = false;
    FrameWidth = 1;
    FrameTyp = 0;
    ShowBandName = true;
    BandNameRus = true;
    CoordMM = false;
    CheckDimensions = true;
    BMasterCount = 3;
    BDetailCount = 3;
    BSubDetailCount = 2;
}

// Settings are copied one by one, so a field added to the class needs its own line here.
void T_RPDefDesigner::AssignFrom(const T_RPDefDesigner& Source)
{
    Left = Source.Left;
    Top = Source.Top;
    Height = Source.Height;
    Width = Source.Width;
    WState = Source.WState;
    GridSize = Source.GridSize;
    ShowGrid = Source.ShowGrid;
    SnapToGrid = Source.SnapToGrid;
    ShapeInvers = Source.ShapeInvers;
    LabelText = Source.LabelText;
    FontName = Source.FontName;
    FontSize = Source.FontSize;
    FontStyle = Source.FontStyle;
    LabelAlignment = Source.LabelAlignment;
    LabelVertCenter = Source.LabelVertCenter;
    LabelWordWrap = Source.LabelWordWrap;
    LabelVertical = Source.LabelVertical;
    FrameWidth = Source.FrameWidth;
    FrameTyp = Source.FrameTyp;
    ClearAsWhite = Source.ClearAsWhite;
    ShowBandName = Source.ShowBandName;
    BandNameRus = Source.BandNameRus;
    CoordMM = Source.CoordMM;
    CheckDimensions = Source.CheckDimensions;
    BMasterCount = Source.BMasterCount;
    BDetailCount = Source.BDetailCount;
    BSubDetailCount = Source.BSubDetailCount;
}

// ---- TDocument -----------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TDocument,
    Property("Margins", &TDocument::Margins, &TDocument::SetMargins),
    Property("Title", &TDocument::Title, &TDocument::SetTitle),
    Property("Variables", &TDocument::Variables, &TDocument::SetVariables),
    Property("NameDocument", &TDocument::NameDocument, &TDocument::SetNameDocument),
    Property("NameSaveFile", &TDocument::NameSaveFile, &TDocument::SetNameSaveFile),
    Property("Category", &TDocument::Category, &TDocument::SetCategory),
    Property("Version", &TDocument::Version, &TDocument::SetVersion),
    Property("Charset", &TDocument::Charset, &TDocument::SetCharset),
    Property("DefSaveAsIni", &TDocument::DefSaveAsIni, &TDocument::SetDefSaveAsIni),
    Property("OnBeginDoc", &TDocument::OnBeginDoc, &TDocument::OnBeginDoc),
    Property("OnEndDoc", &TDocument::OnEndDoc, &TDocument::OnEndDoc),
    Property("OnBeginPage", &TDocument::OnBeginPage, &TDocument::OnBeginPage),
    Property("OnEndPage", &TDocument::OnEndPage, &TDocument::OnEndPage),
    Property("OnGetValue", &TDocument::OnGetValue, &TDocument::OnGetValue),
    Property("OnEnterRect", &TDocument::OnEnterRect, &TDocument::OnEnterRect),
    Property("OnOwnerDraw", &TDocument::OnOwnerDraw, &TDocument::OnOwnerDraw),
    Property("OnNeedData", &TDocument::OnNeedData, &TDocument::OnNeedData),
    Property("OnProgress", &TDocument::OnProgress, &TDocument::OnProgress),
    Property("OnBegDesign", &TDocument::OnBegDesign, &TDocument::OnBegDesign),
    Property("OnEndDesign", &TDocument::OnEndDesign, &TDocument::OnEndDesign),
    Property("OnBegPrintView", &TDocument::OnBegPrintView, &TDocument::OnBegPrintView),
    Property("OnEndPrintView", &TDocument::OnEndPrintView, &TDocument::OnEndPrintView),
    Property("OnLoadBegin", &TDocument::OnLoadBegin, &TDocument::OnLoadBegin),
    Property("OnSaveBegin", &TDocument::OnSaveBegin, &TDocument::OnSaveBegin),
    Property("OnLoadEnd", &TDocument::OnLoadEnd, &TDocument::OnLoadEnd),
    Property("OnSaveEnd", &TDocument::OnSaveEnd, &TDocument::OnSaveEnd),
    Property("OnSaveDesign", &TDocument::OnSaveDesign, &TDocument::OnSaveDesign),
    Property("OnSetPrinterEvent", &TDocument::OnSetPrinterEvent,
             &TDocument::OnSetPrinterEvent))

TDocument::TDocument(TComponent* AOwner)
    : TComponent(AOwner), DefDesigner(std::make_unique<T_RPDefDesigner>()),
      FVariables(std::make_unique<TStringList>())
{
    // One metric set per orientation, reached through PrnInfo; SetPageIndex(0) then creates the
    // first page, so a new document has a current page.
    FPrnInfo[0] = std::make_unique<TPrnInfo>();
    FPrnInfo[1] = std::make_unique<TPrnInfo>();
    SetPageIndex(0);
}

// The designer and print view are closed and the clipboard link dropped before Clear removes the
// pages.
TDocument::~TDocument()
{
    ForgetDesignClipboardSource(this);
    CloseOpenDesigner();
    CloseOpenPrintView();
    Clear();
}

// True when any of the four margins is non-zero; right and bottom are read through the
// PrintedMargin accessors.
bool TDocument::Margins() const
{
    return MarginLeft != 0 || PrintedMarginRight() != 0 || MarginTop != 0 ||
           PrintedMarginBottom() != 0;
}

TStrings* TDocument::Variables() const
{
    return FVariables.get();
}

// The lines are copied into the list the document owns; Value itself is not kept.
void TDocument::SetVariables(TStrings* Value)
{
    FVariables->Assign(Value);
}

AnsiString TDocument::NameDocument() const
{
    // With no name set, the title stands in for it.
    return FNameDocument.IsEmpty() ? FTitle : FNameDocument;
}

void TDocument::SetNameSaveFile(const AnsiString& Value)
{
    if (Value != FNameSaveFile)
        FNameSaveFile = Value;
}

// Leaves no pages and FPageIndex at -1, so CurrentPage returns null until New or SetPageIndex adds
// a page; designer settings are reset too.
void TDocument::Clear()
{
    ClearPageInfos();
    FPages.clear();
    FPageIndex = -1;
    DefDesigner->SetDefaults();
}

void TDocument::New()
{
    Clear();
    SetPageIndex(0);
}

int TDocument::AddPage(Byte AOrientation)
{
    FPages.push_back(std::make_unique<TPage>(AOrientation, this));
    return PageCount() - 1;
}

// Only an index past the end is pulled back: with 3 pages, index 2 and page 2 deleted, the index
// becomes 1, and deleting the only page gives -1. Deleting a page before the current one leaves
// FPageIndex as is, so it then names the page that followed.
void TDocument::DeletePage(int Index)
{
    assert(Index >= 0 && Index < PageCount() && "a page of the template");
    FPages.erase(FPages.begin() + Index);
    if (FPageIndex >= PageCount())
        FPageIndex = PageCount() - 1;
}

// An index outside 0..PageCount()-1 goes to TList::Error instead of being read.
TPage* TDocument::GetPage(int Index) const
{
    if (Index < 0 || Index >= PageCount())
        TList::Error("List index out of bounds (%d)", Index);
    return FPages[static_cast<size_t>(Index)].get();
}

// Grows the template with portrait pages up to index i: with 1 page, SetPageIndex(3) adds pages 1,
// 2 and 3.
void TDocument::SetPageIndex(int i)
{
    assert(i >= 0 && "a page index is never negative");
    while (PageCount() <= i)
        AddPage(0);
    FPageIndex = i;
}

// Unlike GetPage, a missing current page gives null rather than an error.
TPage* TDocument::CurrentPage() const
{
    if (FPageIndex < 0 || FPageIndex >= PageCount())
        return nullptr;
    return FPages[static_cast<size_t>(FPageIndex)].get();
}

int TDocument::SelectedCount() const
{
    TPage* Page = CurrentPage();
    return Page ? Page->GetSelectedCount() : 0;
}

// Cached pixels depend on the scale, so on a real change every view of every page drops its cache;
// setting the same value costs nothing.
void TDocument::SetScale(Extended Value)
{
    if (Value == FScale)
        return;
    FScale = Value;
    for (const auto& Page : FPages)
        for (int I = 0; I < Page->ViewCount(); ++I)
            Page->GetView(I)->InvalidatePixelCache();
}

AnsiString TDocument::BandName(int b) const
{
    return BandTypeName(b, DefDesigner->BandNameRus);
}

void TDocument::ClearPageInfos()
{
    FPageInfos.clear();
    FPageStore.reset();
}

// The store is created on first use and shared by every info added here; FStore is a non-owning
// pointer into FPageStore, which ClearPageInfos releases together with the infos.
TPageInfo* TDocument::AddPageInfo()
{
    if (!FPageStore)
        FPageStore = std::make_unique<PageStore>();
    FPageInfos.push_back(std::make_unique<TPageInfo>());
    FPageInfos.back()->FStore = FPageStore.get();
    return FPageInfos.back().get();
}

// An adopted info keeps whatever FStore it came with; this call does not set it.
void TDocument::AdoptPageInfo(std::unique_ptr<TPageInfo> Page)
{
    FPageInfos.push_back(std::move(Page));
}

TPageInfo* TDocument::GetPageInfo(int i) const
{
    if (i < 0 || i >= PageInfoCount())
        TList::Error("List index out of bounds (%d)", i);
    return FPageInfos[static_cast<size_t>(i)].get();
}

// ---- printer metrics ------------------------------------------------------------

TPrnInfo* TDocument::PrnInfo(int Orientation) const
{
    // Orientation 0 is portrait; any other value selects the landscape set.
    return FPrnInfo[Orientation == 0 ? 0 : 1].get();
}

// A handler returning true has chosen the printer itself, so only its index is recorded. Otherwise
// a negative PrinterType asks for the named printer, and if that is not asked or fails, the
// default printer is selected unless the port already sits on the remembered default index.
void TDocument::SelectPrinter()
{
    if (!gPrinterPort)
        return;
    if (OnSetPrinterEvent && OnSetPrinterEvent(this, PrinterType, PrinterName)) {
        PrnIndex = gPrinterPort->PrinterIndex();
        return;
    }
    const bool Named = PrinterType < 0 && gPrinterPort->SelectNamed(PrinterName);
    if (!Named && gPrinterPort->PrinterIndex() != DefaultPrinterIndex) {
        gPrinterPort->SelectDefault();
        DefaultPrinterIndex = gPrinterPort->PrinterIndex();
    }
    PrnIndex = gPrinterPort->PrinterIndex();
}

void TDocument::RefreshPrnInfo(bool Force)
{
    if (!gPrinterPort) {
        FPrnInfo[0]->SetFallback(0);
        FPrnInfo[1]->SetFallback(1);
        PrnIndex = -2;
        return;
    }
    // Every document of the process shares what one printer reported in
    // the last minute: a template load or another document does not make
    // the printer switch orientations again.
    std::map<int, CachedCaps>& Cache = CapsCache();
    // Errors from selection, reading or checking all land in the handler below.
    try {
        SelectPrinter();
        const int Index = gPrinterPort->PrinterIndex();
        auto It = Cache.find(Index);
        // Capabilities are read again when forced, when this printer has no entry, or when the
        // entry is over a minute old.
        if (Force || It == Cache.end() || TickPassed(It->second.Tick + PrnInfoLifeMs)) {
            CachedCaps Fresh;
            Fresh.Caps[1] = gPrinterPort->ReadCaps(1);
            Fresh.Caps[0] = gPrinterPort->ReadCaps(0);
            Fresh.Tick = GetTickCount();
            // Checked before it is kept, so unusable metrics are read again.
            TPrnInfo Check;
            Check.Fill(Fresh.Caps[0]);
            Check.Fill(Fresh.Caps[1]);
            // insert_or_assign replaces a stale entry and returns an iterator to the stored copy.
            It = Cache.insert_or_assign(Index, Fresh).first;
        }
        FPrnInfo[1]->Fill(It->second.Caps[1]);
        FPrnInfo[0]->Fill(It->second.Caps[0]);
        // Records which printer the metrics came from; -2 in the other branches marks fallback
        // paper.
        PrnIndex = Index;
    } catch (const Exception&) {
        // The pages are still laid out, on the fallback paper; the caller
        // learns why.
        FPrnInfo[0]->SetFallback(0);
        FPrnInfo[1]->SetFallback(1);
        PrnIndex = -2;
        throw;
    }
}

// A refresh happens when forced, on the first call (PrnTick 0), when the port moved to another
// printer, or a minute after the last extent; stamped at t, a call at t+30 s only recomputes the
// extent, one at t+61 s refreshes. Fallback metrics (PrnIndex -2) never count as a printer change.
void TDocument::UpdatePrnInfo(bool Force)
{
    const bool PrinterChanged =
        gPrinterPort && PrnIndex != -2 && gPrinterPort->PrinterIndex() != PrnIndex;
    // Extent of the current page's orientation, portrait when there is no page, with PrnTick
    // stamped so the next period starts now.
    const auto TakeExtent = [this] {
        const TPage* Page = CurrentPage();
        GetPageExtent(Page ? Page->Orientation : 0, PageWidth, OffsetY, OffsetX, PageHeight);
        PrnTick = GetTickCount();
    };
    if (Force || PrnTick == 0 || PrinterChanged || TickPassed(PrnTick + PrnInfoLifeMs)) {
        try {
            RefreshPrnInfo(Force);
        } catch (const Exception&) {
            // The fallback paper stands until the next period.
            TakeExtent();
            throw;
        }
    }
    TakeExtent();
}

// Own paper counts only when the default size is off and both stored sides lie within
// MinOwnPaper..MaxOwnPaper.
bool TDocument::HasOwnPaper() const
{
    // A stored size past the largest paper would have the designer and the
    // print view make images of it.
    const auto Counts = [](Integer Side) { return Side >= MinOwnPaper && Side <= MaxOwnPaper; };
    return !PrinterPageDefaultSize && Counts(PrinterPageWidth) && Counts(PrinterPageHeight);
}

// With own paper, the orientation's TPrnInfo is overwritten with the converted sizes and a print
// area that is the page less twice the offset on each axis: 800 px wide with offset 20 gives 760.
// The values stay in that TPrnInfo until the next Fill. Outputs are in the order width, offset Y,
// offset X, height.
void TDocument::GetPageExtent(Byte Orientation, int& APageWidth, int& AOffsetY, int& AOffsetX,
                              int& APageHeight)
{
    TPrnInfo& P = *PrnInfo(Orientation);
    if (HasOwnPaper()) {
        P.OffsetX = HundredthsMMToPixels(PrinterPageOffsetX);
        P.OffsetY = HundredthsMMToPixels(PrinterPageOffsetY);
        P.PageWidth = HundredthsMMToPixels(PrinterPageWidth);
        P.PageHeight = HundredthsMMToPixels(PrinterPageHeight);
        P.PrintWidth = P.PageWidth - 2 * P.OffsetX;
        P.PrintHeight = P.PageHeight - 2 * P.OffsetY;
    }
    APageWidth = P.PageWidth;
    AOffsetY = P.OffsetY;
    AOffsetX = P.OffsetX;
    APageHeight = P.PageHeight;
}

// ---- data for the build -------------------------------------------------------------

void TDocument::GetSystemValue(TBandType b, const AnsiString& ParName, AnsiString& ParValue)
{
    // Names match case-insensitively; PAGE and PAGENUMBER show the zero-based PageNo plus one, and
    // an unknown name leaves ParValue unchanged.
    const AnsiString N = AnsiUpperCase(ParName);
    if (N == "NAMEDOCUMENT")
        ParValue = NameDocument();
    else if (N == "REPORTTITLE")
        ParValue = FTitle;
    else if (N == "DATE")
        ParValue = DateToStr(Date());
    else if (N == "TIME")
        ParValue = TimeToStr(Now());
    else if (N == "DATETIME")
        ParValue = DateTimeToStr(Now());
    else if (N == "PAGENUMBER" || N == "PAGE")
        ParValue = IntToStr(PageNo + 1);
    else if (N == "LINEMASTER")
        ParValue = IntToStr(LineMaster);
    else if (N == "LINEDETAIL")
        ParValue = IntToStr(LineDetail);
    else if (N == "LINESUBDETAIL")
        ParValue = IntToStr(LineSubDetail);
    else if (N == "LINEDETAILTOTAL")
        ParValue = IntToStr(LineDetailTotal);
    else if (N == "LINESUBDETAILTOTAL")
        ParValue = IntToStr(LineSubDetailTotal);
    else if (N == "LINE" || N == "N" || N == "NN") {
        // The generic line number follows the band: detail data and subdetail header and footer
        // show the detail row, subdetail data shows the subdetail row, any other band the master
        // row.
        if (b == btDetailData || b == btSubDetailHeader || b == btSubDetailFooter)
            ParValue = IntToStr(LineDetail);
        else if (b == btSubDetailData)
            ParValue = IntToStr(LineSubDetail);
        else
            ParValue = IntToStr(LineMaster);
    }
}

void TDocument::DoBeginDoc()
{
    OnBeginDoc(this);
}

// Line counters, totals included, restart on every page. In a sample preview without a handler,
// the countdowns are loaded from the designer settings, and the page records whether it has detail
// and subdetail data bands.
void TDocument::DoBeginPage(int pg, TStringList* MasterMemo, TStringList* DetailMemo,
                            TStringList* SubDetailMemo)
{
    LineMaster = LineDetail = LineSubDetail = LineDetailTotal = LineSubDetailTotal = 0;
    if (OnBeginPage) {
        OnBeginPage(this, pg, MasterMemo, DetailMemo, SubDetailMemo);
    } else if (SamplePreview) {
        SampleMaster = DefDesigner->BMasterCount;
        SampleDetail = DefDesigner->BDetailCount;
        SampleSubDetail = DefDesigner->BSubDetailCount;
        SampleRows = 0;
        const TPage* Page = GetPage(pg);
        SampleDetailRows = Page->HasBandArea(btDetailData);
        SampleSubDetailRows = Page->HasBandArea(btSubDetailData);
    }
}

// In a sample preview each level counts down and wants more while the count stays at or above
// zero, so a count of 3 gives rows at 2, 1 and 0 and stops at -1. A new master row reloads the
// detail countdown, and a new detail row reloads the subdetail one.
void TDocument::DoNeedData(TBandType b, bool& NeedMore)
{
    if (OnNeedData) {
        OnNeedData(this, b, NeedMore);
    } else if (SamplePreview) {
        if (b == btMasterData) {
            --SampleMaster;
            NeedMore = SampleMaster >= 0;
            SampleDetail = DefDesigner->BDetailCount;
        } else if (b == btDetailData) {
            --SampleDetail;
            NeedMore = SampleDetail >= 0;
            SampleSubDetail = DefDesigner->BSubDetailCount;
        } else if (b == btSubDetailData) {
            --SampleSubDetail;
            NeedMore = SampleSubDetail >= 0;
        }
        // Counts stored by a template may be larger than the options
        // dialog lets through. Rows of a level the page has no band for
        // print nothing and cost nothing.
        const bool Printed = b == btMasterData || (b == btDetailData && SampleDetailRows) ||
                             (b == btSubDetailData && SampleSubDetailRows);
        // Only rows that will be printed and were accepted count toward MaxSampleRows; the row
        // that passes the cap is refused.
        if (Printed && NeedMore && ++SampleRows > MaxSampleRows)
            NeedMore = false;
    }
    // Counters move only for accepted rows: a master row restarts detail and subdetail numbering,
    // a detail row restarts subdetail numbering, and the totals run on until the next page.
    if (!NeedMore)
        return;
    if (b == btMasterData) {
        ++LineMaster;
        LineDetail = LineSubDetail = 0;
    } else if (b == btDetailData) {
        ++LineDetail;
        ++LineDetailTotal;
        LineSubDetail = 0;
    } else if (b == btSubDetailData) {
        ++LineSubDetail;
        ++LineSubDetailTotal;
    }
}

// The handler answers first; only when ParValue equals VarNotAnswered afterwards are the system
// values consulted.
void TDocument::DoGetValue(TBandType b, const AnsiString& ParName, AnsiString& ParValue)
{
    OnGetValue(this, b, ParName, ParValue);
    if (ParValue == VarNotAnswered)
        GetSystemValue(b, ParName, ParValue);
}

void TDocument::DoProgress(int n)
{
    OnProgress(this, n);
}

// The stream is nulled before the handler runs, so a handler that supplies none leaves it null.
void TDocument::DoLoadBegin(TStream*& sm)
{
    sm = nullptr;
    OnLoadBegin(this, FNameSaveFile, sm);
}

// Same as loading: a handler that does not set the stream leaves it null.
void TDocument::DoSaveBegin(TStream*& sm)
{
    sm = nullptr;
    OnSaveBegin(this, FNameSaveFile, sm);
}

// ---- ScaleOneScope ------------------------------------------------------------------

ScaleOneScope::ScaleOneScope(TDocument& Doc) : FDoc(Doc), FSaved(Doc.Scale())
{
    // Holds the scale at 1.0 for the scope's lifetime and restores the previous value in the
    // destructor, also when the scope is left by an exception.
    FDoc.SetScale(1.0);
}

ScaleOneScope::~ScaleOneScope()
{
    FDoc.SetScale(FSaved);
}
