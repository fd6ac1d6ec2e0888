// The string tree: texts on demand, their measuring, painting, shortening,
// hints, search and captions in tree streams; the draw tree's dispatch.

#include "common/vtree/VTree.h"

#include "common/vtree/VTreePrivate.h"

#include "platform/winapi/Windows.h"

#include <cassert>
#include <cstring>

namespace {

// The three-dot text drawn after a shortened string; its width in the tree font is kept in
// FEllipsisWidth and passed to ShortenString.
constexpr char16_t Ellipsis[] = u"...";

// Maps a column alignment to the DrawTextW horizontal flag; any value not listed falls back to
// left alignment.
UINT AlignmentFlag(TAlignment Align)
{
    switch (Align) {
    case taLeftJustify: return DT_LEFT;
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    }
    return DT_LEFT;
}

// Width in pixels of the first Count characters of Text in the font selected into the DC; the
// height GDI reports is dropped.
int TextExtent(HDC DC, const char16_t* Text, size_t Count)
{
    TSize Size{0, 0};
    GetTextExtentPoint32W(DC, Text, static_cast<int>(Count), Size);
    return Size.cx;
}

/// What changes a text's width: a handler that changed any of these in
/// OnPaintText makes the cached width useless for this cell.
struct FontShape {
    AnsiString Name;
    int Height = 0;
    TFontStyles Style;
    TFontCharset Charset = 0;
    TFontPitch Pitch = fpDefault;

    explicit FontShape(const TFont& F)
        : Name(F.Name()), Height(F.Height()), Style(F.Style()), Charset(F.Charset()),
          Pitch(F.Pitch())
    {
    }
    // Two shapes are equal only when all five properties match; the colour is not part of the
    // shape, so a handler that only recolours keeps the cached width usable.
    bool operator==(const FontShape& O) const
    {
        return Name == O.Name && Height == O.Height && Style == O.Style &&
               Charset == O.Charset && Pitch == O.Pitch;
    }
};

}  // namespace

// Returns S itself if it fits in Width, otherwise the longest prefix that fits together with the
// ellipsis; empty for an empty S, a width of zero or less, or a width too small for the ellipsis
// alone. An EllipsisWidth of 0 means the ellipsis is measured in the DC's current font.
std::u16string ShortenString(HDC DC, const std::u16string& S, int Width, int EllipsisWidth)
{
    const int Len = static_cast<int>(S.size());
    if (Len == 0 || Width <= 0)
        return std::u16string();
    if (EllipsisWidth == 0)
        EllipsisWidth = TextExtent(DC, Ellipsis, 3);
    // The whole string is measured once first, so a text that fits needs no search.
    if (TextExtent(DC, S.data(), S.size()) <= Width)
        return S;
    // From here Width is the room left for the prefix.
    Width -= EllipsisWidth;
    if (Width <= 0)
        return std::u16string();
    // The longest prefix that fits beside the ellipsis.
    int L = 0;
    // The whole string is known not to fit, so the prefix has at most Len - 1 characters.
    int H = Len - 1;
    while (L < H) {
        // Rounding up keeps N above L, so each pass moves L or H and the loop ends. Invariant: a
        // prefix of L characters fits (or L is 0), no prefix longer than H does. Example: Len 10
        // starts with L 0, H 9, N 5; if 5 characters fit, L becomes 5 and the next N is 7.
        const int N = (L + H + 1) / 2;
        if (TextExtent(DC, S.data(), static_cast<size_t>(N)) <= Width)
            L = N;
        else
            H = N - 1;
    }
    // When not even one character fits, L stays 0 and only the ellipsis is returned.
    return S.substr(0, static_cast<size_t>(L)) + Ellipsis;
}

// ---- options --------------------------------------------------------------------------------


void TCustomStringTreeOptions::SetStringOptions(TVTStringOptions Value)
{
    if (FStringOptions == Value)
        return;
    // Of all string options, only a change of toShowStaticText repaints the tree here.
    const bool StaticChanged =
        FStringOptions.Contains(toShowStaticText) != Value.Contains(toShowStaticText);
    FStringOptions = Value;
    TBaseVirtualTree* Tree = Owner();
    // No repaint while the component is being loaded or before its window exists.
    if (StaticChanged && Tree && !Tree->ComponentState().Contains(csLoading) &&
        Tree->HandleAllocated())
        Tree->Invalidate();
}

void TCustomStringTreeOptions::Assign(TPersistent* Source)
{
    // String options go through the setter so a static-text change repaints; the rest comes from
    // the base Assign.
    if (auto* Other = dynamic_cast<TCustomStringTreeOptions*>(Source))
        SetStringOptions(Other->StringOptions());
    inherited::Assign(Source);
}

// ---- the string tree ------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomVirtualStringTree)
PRICETAGS_DEFINE_CLASS(TCustomVirtualDrawTree)

TCustomVirtualStringTree::TCustomVirtualStringTree(TComponent* AOwner) : TBaseVirtualTree(AOwner)
{
    // The base options are swapped for ones that carry the string options before the font is
    // measured.
    ReplaceOptions(std::make_unique<TCustomStringTreeOptions>(this));
    // Fills FTextHeight and FEllipsisWidth from the current font; CMFontChanged repeats this for
    // each new font.
    MeasureFontMetrics();
}

TCustomVirtualStringTree::~TCustomVirtualStringTree()
{
    // The tree goes while a text is edited (its window closed, say): the
    // edit ends here, while the string tree still stands. A changed text is
    // kept when the tree accepts on leaving, as at a focus loss.
    if (EditingActive() && StringOptions().Contains(toAutoAcceptEditChange))
        FinishEditing();
    // A string editor still linked is cancelled whether or not its text was accepted above.
    if (auto* Link = dynamic_cast<TStringEditLink*>(EditLink()))
        Link->CancelEdit();
}

TCustomStringTreeOptions* TCustomVirtualStringTree::StringTreeOptions() const
{
    // The cast holds because the constructors install a TCustomStringTreeOptions or the derived
    // TStringTreeOptions.
    return static_cast<TCustomStringTreeOptions*>(TreeOptions());
}

void TCustomVirtualStringTree::MeasureFontMetrics()
{
    // A memory DC compatible with the screen lets the font be measured without a window handle; it
    // is deleted once both values are read.
    HDC DC = CreateCompatibleDC(nullptr);
    SelectObject(DC, Font()->Handle());
    TEXTMETRIC Metrics{};
    GetTextMetrics(DC, Metrics);
    // The height of one text line, used by CellTextInfo when a handler leaves the font shape
    // unchanged.
    FTextHeight = Metrics.tmHeight;
    FEllipsisWidth = TextExtent(DC, Ellipsis, 3);
    DeleteDC(DC);
}

void TCustomVirtualStringTree::CMFontChanged(TMessageRecord& Message)
{
    // The base handling runs first so that Font() already holds the new font when it is measured.
    inherited::CMFontChanged(Message);
    MeasureFontMetrics();
    // Every cached width was measured in the old font.
    ResetAllNodeWidths();
}

void TCustomVirtualStringTree::ResetAllNodeWidths()
{
    // The raw traversal visits nodes without initializing them; a zero marks each width as not
    // measured.
    for (PVirtualNode Run = FirstNodeRaw(); Run; Run = NextNodeRaw(Run))
        Run->CachedWidth = 0;
}

void TCustomVirtualStringTree::SetDefaultText(const std::u16string& Value)
{
    if (FDefaultText == Value)
        return;
    FDefaultText = Value;
    // While loading, the value is only stored; cached widths and painting are left alone.
    if (!ComponentState().Contains(csLoading)) {
        ResetAllNodeWidths();
        InvalidateTree();
    }
}

std::u16string TCustomVirtualStringTree::Text(PVirtualNode Node, TColumnIndex Column)
{
    assert(Node && "Node must not be nil.");
    // A node is initialized before its text is asked for, so OnGetText sees a ready node; the root
    // is never initialized here.
    if (Node != RootNode() && !Node->Has(vsInitialized))
        InitializeNode(Node);
    // The handler receives the default text and may overwrite it; a handler that leaves it
    // untouched yields FDefaultText.
    std::u16string Result = FDefaultText;
    DoGetText(Node, Column, ttNormal, Result);
    return Result;
}

void TCustomVirtualStringTree::SetText(PVirtualNode Node, TColumnIndex Column,
                                       const std::u16string& Text)
{
    // The handler stores the text; InvalidateNode then drops the cached width and measured height
    // and repaints the node.
    DoNewText(Node, Column, Text);
    InvalidateNode(Node);
}

void TCustomVirtualStringTree::DoGetText(PVirtualNode Node, TColumnIndex Column,
                                         TVSTTextType TextType, std::u16string& Text)
{
    OnGetText(this, Node, Column, TextType, Text);
}

void TCustomVirtualStringTree::DoNewText(PVirtualNode Node, TColumnIndex Column,
                                         const std::u16string& Text)
{
    OnNewText(this, Node, Column, Text);
    // While an update is pending, the width reset and the scroll bar update are skipped.
    if (UpdateCount() == 0) {
        if (Node && Node != RootNode())
            Node->CachedWidth = 0;
        UpdateHorizontalScrollBar(true);
    }
}

void TCustomVirtualStringTree::DoPaintText(PVirtualNode Node, TCanvas* Canvas,
                                           TColumnIndex Column, TVSTTextType TextType)
{
    OnPaintText(this, Canvas, Node, Column, TextType);
}

int TCustomVirtualStringTree::DoTextMeasuring(TCanvas* Canvas, PVirtualNode, TColumnIndex,
                                              const std::u16string& Text)
{
    // Measures in whatever font the canvas holds at the time; MeasureCellText sets that font up
    // beforehand.
    return TextExtent(Canvas->Handle(), Text.data(), Text.size());
}

int TCustomVirtualStringTree::MeasureCellText(TCanvas* Canvas, PVirtualNode Node,
                                              TColumnIndex Column, const std::u16string& Text)
{
    // An empty text is 0 wide without a call to the paint handler.
    if (Text.empty())
        return 0;
    // The canvas starts from the tree font and OnPaintText may change it, so the width is taken in
    // the font the cell is painted in.
    Canvas->Font()->Assign(Font());
    DoPaintText(Node, Canvas, Column, ttNormal);
    return DoTextMeasuring(Canvas, Node, Column, Text);
}

int TCustomVirtualStringTree::GetNodeWidth(PVirtualNode Node, TColumnIndex Column,
                                           TCanvas* Canvas)
{
    if (!Node || Node == RootNode())
        return 0;
    // A multiline cell in a valid column is as wide as its column less both margins, whatever its
    // text.
    if (Header()->Columns()->IsValidColumn(Column) && Node->Has(vsMultiline))
        return Header()->Columns()->GetItem(Column)->Width() - 2 * TextMargin();
    if (!Canvas)
        Canvas = this->Canvas();
    const bool IsMain = !Header()->UseColumns() || Column == Header()->MainColumn();
    // Only the main column's width is cached in the node; any other column is measured on each
    // call.
    if (!IsMain)
        return MeasureCellText(Canvas, Node, Column, Text(Node, Column));
    // The cache keeps the width plus one, so that 0 means "not measured"
    // even for an empty text. A width of 65535 px or more does not fit in
    // the node's 16 bits: such a text is measured each time.
    if (Node->CachedWidth != 0)
        return Node->CachedWidth - 1;
    // Example: a 120 px text is stored as 121 and later returned as 120; a 70000 px text leaves
    // the cache at 0.
    const int Width = MeasureCellText(Canvas, Node, Column, Text(Node, Column));
    if (Width >= 0 && Width < 0xFFFF)
        Node->CachedWidth = static_cast<Word>(Width + 1);
    return Width;
}

TRect TCustomVirtualStringTree::InvalidateNode(PVirtualNode Node)
{
    // The root holds no text, so its cache and height flag are left as they are.
    if (Node && Node != RootNode()) {
        Node->CachedWidth = 0;
        Node->Exclude(vsHeightMeasured);
    }
    return inherited::InvalidateNode(Node);
}

void TCustomVirtualStringTree::InitializeNode(PVirtualNode Node)
{
    // A width measured before the node's data is set up again is dropped.
    if (Node && Node != RootNode())
        Node->CachedWidth = 0;
    inherited::InitializeNode(Node);
}

bool TCustomVirtualStringTree::CellIsEmpty(PVirtualNode Node, TColumnIndex Column)
{
    // A cell counts as empty only if it has no text and the base tree also finds it empty.
    return Text(Node, Column).empty() && inherited::CellIsEmpty(Node, Column);
}

std::u16string TCustomVirtualStringTree::DoGetNodeHint(PVirtualNode Node, TColumnIndex Column,
                                                       TVTTooltipLineBreakStyle& LineBreakStyle)
{
    // The base hint is discarded; the call is still made, and it can set LineBreakStyle through
    // the reference.
    inherited::DoGetNodeHint(Node, Column, LineBreakStyle);
    // Without a hint handler, the cell's own text is the hint.
    if (!OnGetHint)
        return Text(Node, Column);
    std::u16string Result;
    OnGetHint(this, Node, Column, ttNormal, Result);
    return Result;
}

int TCustomVirtualStringTree::DoIncrementalSearch(PVirtualNode Node, const std::u16string& Text)
{
    // A search handler is served through the base tree; otherwise the focused column's text is
    // compared.
    if (OnIncrementalSearch)
        return inherited::DoIncrementalSearch(Node, Text);
    const std::u16string CellText = this->Text(Node, FocusedColumn());
    // 0 means a match: the cell text begins with the typed text, case-sensitively. Example:
    // "Apple" matches "Ap" but not "ap"; "App" does not match "Apples".
    return CellText.compare(0, Text.size(), Text) == 0 ? 0 : 1;
}

std::u16string TCustomVirtualStringTree::DoShortenString(TCanvas* Canvas, PVirtualNode Node,
                                                         TColumnIndex Column,
                                                         const std::u16string& S, int Width,
                                                         bool RightToLeft, int EllipsisWidth)
{
    std::u16string Result;
    bool Done = false;
    // The handler may shorten the text itself and set Done; otherwise the prefix-and-ellipsis rule
    // applies.
    OnShortenString(this, Canvas, Node, Column, S, Width, RightToLeft, Result, Done);
    if (Done)
        return Result;
    return ShortenString(Canvas->Handle(), S, Width, EllipsisWidth);
}

int TCustomVirtualStringTree::ComputeNodeHeight(TCanvas* Canvas, PVirtualNode Node,
                                                TColumnIndex Column, const std::u16string& S)
{
    // An empty S asks for the cell's own text.
    const std::u16string Text = S.empty() ? this->Text(Node, Column) : S;
    if (!Canvas)
        Canvas = this->Canvas();
    Canvas->Font()->Assign(Font());
    // Without a valid column, the client width bounds the wrapped text.
    int Width = ClientWidth();
    if (Header()->Columns()->IsValidColumn(Column))
        Width = Header()->Columns()->GetItem(Column)->Width();
    TRect R{0, 0, Width - 2 * TextMargin(), 0};
    bool RightToLeft = false;
    DisplayAlignment(Column, RightToLeft);
    // With DT_CALCRECT, DrawTextW draws nothing and only moves R.Bottom down to fit the
    // word-wrapped text within R's width.
    UINT Format = DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX;
    if (RightToLeft)
        Format |= DT_RTLREADING | DT_RIGHT;
    DrawTextW(Canvas->Handle(), Text.data(), static_cast<int>(Text.size()), R, Format);
    return R.Height();
}

void TCustomVirtualStringTree::CellTextInfo(PVirtualNode Node, TColumnIndex Column, TFont* Font,
                                            TRect& R, std::u16string& Text)
{
    // A null node yields an empty rectangle and an empty text.
    R = TRect();
    Text.clear();
    if (!Node)
        return;
    TCanvas* C = Canvas();
    C->Font()->Assign(this->Font());
    // The shape before the handler runs tells whether it changed anything that alters the line
    // height.
    const FontShape Before(*C->Font());
    DoPaintText(Node, C, Column, ttNormal);
    // The cached line height holds unless the handler changed the font shape; then the canvas's
    // current metrics are read.
    int Height = FTextHeight;
    if (!(FontShape(*C->Font()) == Before)) {
        TEXTMETRIC Metrics{};
        GetTextMetrics(C->Handle(), Metrics);
        Height = Metrics.tmHeight;
    }
    // Font is optional; when given, it receives the font the cell is painted in.
    if (Font)
        Font->Assign(C->Font());
    Text = this->Text(Node, Column);
    R = NodeDisplayRect(Node, Column, true, true);
    // The bottom pixel row is left to the horizontal grid line.
    if (TreeOptions()->PaintOptions().Contains(toShowHorzGridLines))
        --R.Bottom;
    // Centred vertically on one line of text.
    R.Top += (R.Height() - Height) / 2;
    // Example: a 20 px high rectangle and a 14 px line move Top down by 3 and end 14 px below it.
    R.Bottom = R.Top + Height;
}

// ---- painting -------------------------------------------------------------------------------

void TCustomVirtualStringTree::InitializeTextProperties(TVTPaintInfo& PaintInfo)
{
    // Each cell starts again from the tree font, so no change made for an earlier cell carries
    // over.
    TFont* F = PaintInfo.Canvas->Font();
    F->Assign(Font());
    const TVTPaintOptions Paint = TreeOptions()->PaintOptions();
    // The hot node is underlined and drawn in the hot colour.
    if (Paint.Contains(toHotTrack) && PaintInfo.Node == HotNode()) {
        F->SetStyle(F->Style() + TFontStyles{fsUnderline});
        F->SetColor(Colors()->Get(TVTColors::HotColor));
    }
    const bool FullRow = TreeOptions()->SelectionOptions().Contains(toFullRowSelect);
    // Selection colours apply to the focused column, to every column with full-row select, or
    // always when there are no columns.
    const bool ThisCell = PaintInfo.Column == FocusedColumn() || FullRow ||
                          !Header()->UseColumns();
    if (!PaintInfo.PaintOptions.Contains(poDrawSelection) || !ThisCell)
        return;
    // The drop target gets highlight text only when it is also selected; otherwise its colours
    // stay as set above.
    if (PaintInfo.Node == DropTargetNode()) {
        if (Selected(PaintInfo.Node))
            F->SetColor(clHighlightText);
    } else if (Selected(PaintInfo.Node) && (Focused() || Paint.Contains(toPopupMode))) {
        F->SetColor(clHighlightText);
    }
}

void TCustomVirtualStringTree::RenderText(const TVTPaintInfo& PaintInfo,
                                          const std::u16string& Text, TRect& CellRect,
                                          UINT DrawFormat)
{
    HDC DC = PaintInfo.Canvas->Handle();
    // A transparent background leaves the cell's background as painted and draws only the glyphs.
    SetBkMode(DC, TRANSPARENT);
    DrawTextW(DC, Text.data(), static_cast<int>(Text.size()), CellRect, DrawFormat);
}

// Text is taken by value because it may be replaced by its shortened form.
void TCustomVirtualStringTree::PaintNormalText(TVTPaintInfo& PaintInfo, int TextOutFlags,
                                               std::u16string Text)
{
    TCanvas* C = PaintInfo.Canvas;
    PVirtualNode Node = PaintInfo.Node;
    bool RightToLeft = false;
    const TAlignment Align = DisplayAlignment(PaintInfo.Column, RightToLeft);
    // A disabled node, a disabled tree or a node shown as cut is drawn in the disabled colour.
    const bool Disabled = Node->Has(vsDisabled) || !Enabled() || NodeShownAsCut(Node);
    TRect R = PaintInfo.ContentRect;
    // The text margin is taken off both sides, not off the top or bottom.
    InflateRect(R, -TextMargin(), 0);
    UINT Format = static_cast<UINT>(TextOutFlags);
    if (Node->Has(vsMultiline)) {
        // A multiline text is wrapped by DrawTextW, which also adds the ellipsis itself, so no
        // width check is made.
        DoPaintText(Node, C, PaintInfo.Column, ttNormal);
        if (Disabled)
            C->Font()->SetColor(Colors()->Get(TVTColors::DisabledColor));
        Format |= AlignmentFlag(Align) | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL |
                  DT_END_ELLIPSIS;
    } else {
        const FontShape Before(*C->Font());
        DoPaintText(Node, C, PaintInfo.Column, ttNormal);
        // The cached ellipsis width holds for the tree font; 0 makes ShortenString measure it in
        // the handler's font.
        int Ellipsis = FEllipsisWidth;
        if (!(FontShape(*C->Font()) == Before)) {
            // The handler's font gives the text another width: measure it in
            // that font, and the ellipsis too.
            PaintInfo.NodeWidth = TextExtent(C->Handle(), Text.data(), Text.size());
            Ellipsis = 0;
        }
        if (Disabled)
            C->Font()->SetColor(Colors()->Get(TVTColors::DisabledColor));
        Format |= DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        // Shortening happens only in a real column, when the measured width exceeds the room
        // inside the margins; for example 120 px of text in 80 px of room.
        if (PaintInfo.Column > NoColumn && R.Width() < PaintInfo.NodeWidth) {
            Text = DoShortenString(C, Node, PaintInfo.Column, Text, R.Width(), RightToLeft,
                                   Ellipsis);
            // A shortened text keeps right alignment only; a centred one is drawn from the left.
            if (Align == taRightJustify)
                Format |= DT_RIGHT;
        } else {
            Format |= AlignmentFlag(Align);
        }
    }
    if (RightToLeft)
        Format |= DT_RTLREADING;
    RenderText(PaintInfo, Text, R, Format);
}

void TCustomVirtualStringTree::PaintStaticText(const TVTPaintInfo& PaintInfo, int TextOutFlags,
                                               const std::u16string& Text)
{
    TCanvas* C = PaintInfo.Canvas;
    PVirtualNode Node = PaintInfo.Node;
    bool RightToLeft = false;
    const TAlignment Align = DisplayAlignment(PaintInfo.Column, RightToLeft);
    // A copy is set up so the caller's paint info is unchanged; the canvas is shared, so its font
    // does change.
    TVTPaintInfo Info = PaintInfo;
    InitializeTextProperties(Info);
    // The static text gets its own handler call, with ttStatic.
    DoPaintText(Node, C, PaintInfo.Column, ttStatic);
    if (Node->Has(vsDisabled) || !Enabled() || NodeShownAsCut(Node))
        C->Font()->SetColor(Colors()->Get(TVTColors::DisabledColor));
    // A negative width, meaning not measured, counts as 0.
    const int NodeWidth = PaintInfo.NodeWidth < 0 ? 0 : PaintInfo.NodeWidth;
    TRect R = PaintInfo.ContentRect;
    // The static text sits beside the normal text, past its width and two margins: left of
    // right-aligned text, right of any other. Example: width 100 and margin 4 move the edge by
    // 108.
    if (Align == taRightJustify)
        R.Right -= NodeWidth + 2 * TextMargin();
    else
        R.Left += NodeWidth + 2 * TextMargin();
    // A centred column is drawn left-aligned here.
    UINT Format = static_cast<UINT>(TextOutFlags) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                  AlignmentFlag(Align == taRightJustify ? taRightJustify : taLeftJustify);
    if (RightToLeft)
        Format |= DT_RTLREADING;
    RenderText(PaintInfo, Text, R, Format);
}

void TCustomVirtualStringTree::DoPaintNode(TVTPaintInfo& PaintInfo)
{
    PVirtualNode Node = PaintInfo.Node;
    // Auto-spanning: a left-to-right cell takes the room of the empty cells
    // after it.
    if (TreeOptions()->AutoOptions().Contains(toAutoSpanColumns) && Header()->UseColumns() &&
        PaintInfo.Column > NoColumn) {
        TVirtualTreeColumns* Columns = Header()->Columns();
        bool RightToLeft = false;
        DisplayAlignment(PaintInfo.Column, RightToLeft);
        // Only left-to-right cells span; the loop stops at the first visible column that is
        // right-to-left or has content.
        if (!RightToLeft) {
            for (TColumnIndex Next = Header()->NextVisibleColumn(PaintInfo.Column);
                 Next > NoColumn && Columns->GetItem(Next)->BiDiMode() == bdLeftToRight &&
                 CellIsEmpty(Node, Next);
                 Next = Header()->NextVisibleColumn(Next)) {
                const int W = Columns->GetItem(Next)->Width();
                // Both rectangles grow by each empty column's width.
                PaintInfo.CellRect.Right += W;
                PaintInfo.ContentRect.Right += W;
            }
        }
    }
    // Measured before the font is set up: measuring sets the canvas font.
    if (PaintInfo.NodeWidth < 0)
        PaintInfo.NodeWidth = GetNodeWidth(Node, PaintInfo.Column, PaintInfo.Canvas);
    // The font is set up after measuring, since measuring leaves the handler's font on the canvas.
    InitializeTextProperties(PaintInfo);
    const std::u16string Normal = Text(Node, PaintInfo.Column);
    // An empty normal text draws nothing, but a static text may still follow.
    if (!Normal.empty())
        PaintNormalText(PaintInfo, 0, Normal);
    // No static text for a centred tree, a multiline node, or with toShowStaticText off.
    if (Alignment() == taCenter || Node->Has(vsMultiline) ||
        !StringOptions().Contains(toShowStaticText))
        return;
    std::u16string Static;
    // The static text starts empty, not from FDefaultText.
    DoGetText(Node, PaintInfo.Column, ttStatic, Static);
    if (Static.empty())
        return;
    PaintStaticText(PaintInfo, 0, Static);
}

// ---- streams --------------------------------------------------------------------------------

bool TCustomVirtualStringTree::ReadSubChunk(TStream* Stream, Cardinal Version, PVirtualNode Node,
                                            int ChunkType, int ChunkSize)
{
    // Chunk type 3 holds a caption; any other type goes to the base tree.
    if (ChunkType != 3)
        return inherited::ReadSubChunk(Stream, Version, Node, ChunkType, ChunkSize);
    // The caption goes to the main column through SetText, so OnNewText is what stores it.
    SetText(Node, Header()->MainColumn(), ReadCaptionChunk(Stream, ChunkSize));
    return true;
}

void TCustomVirtualStringTree::WriteSubChunks(TStream* Stream, PVirtualNode Node)
{
    inherited::WriteSubChunks(Stream, Node);
    // A caption is written only with toSaveCaptions on, for an initialized non-root node whose
    // main-column text is not empty.
    if (!StringOptions().Contains(toSaveCaptions) || Node == RootNode() ||
        !Node->Has(vsInitialized))
        return;
    const std::u16string S = Text(Node, Header()->MainColumn());
    if (S.empty())
        return;
    // Eight header bytes, then each UTF-16 code unit in two bytes.
    std::string Bytes(8 + S.size() * 2, '\0');
    const uint32_t Type = 3;
    const int32_t Size = static_cast<int32_t>(S.size() * 2);
    // Type and size are written low byte first; a 2-character caption has size 4.
    for (int I = 0; I < 4; ++I) {
        Bytes[I] = static_cast<char>(Type >> (8 * I));
        Bytes[4 + I] = static_cast<char>(static_cast<uint32_t>(Size) >> (8 * I));
    }
    for (size_t I = 0; I < S.size(); ++I) {
        // Low byte first, then the high byte.
        Bytes[8 + 2 * I] = static_cast<char>(S[I] & 0xFF);
        Bytes[9 + 2 * I] = static_cast<char>(S[I] >> 8);
    }
    Stream->WriteBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
}

IVTEditLinkPtr TCustomVirtualStringTree::DoCreateEditor(PVirtualNode Node, TColumnIndex Column)
{
    IVTEditLinkPtr Result;
    OnCreateEditor(this, Node, Column, Result);
    // Without an editor from the handler, a plain string editor is used.
    if (!Result)
        Result = std::make_shared<TStringEditLink>();
    return Result;
}

// ---- the published string tree and the draw tree --------------------------------------------

TVirtualStringTree::TVirtualStringTree(TComponent* AOwner) : TCustomVirtualStringTree(AOwner)
{
    // Replaces the options the base constructor installed with the published TStringTreeOptions.
    ReplaceOptions(std::make_unique<TStringTreeOptions>(this));
}

TStringTreeOptions* TVirtualStringTree::TreeOptions() const
{
    // The cast holds because the constructor installed a TStringTreeOptions.
    return static_cast<TStringTreeOptions*>(TCustomVirtualStringTree::TreeOptions());
}

void TCustomVirtualDrawTree::DoGetHintSize(PVirtualNode Node, TColumnIndex Column, TRect& R)
{
    OnGetHintSize(this, Node, Column, R);
}

void TCustomVirtualDrawTree::DoDrawHint(TCanvas* Canvas, PVirtualNode Node, const TRect& R,
                                        TColumnIndex Column)
{
    OnDrawHint(this, Canvas, Node, R, Column);
}

void TCustomVirtualDrawTree::DoPaintNode(TVTPaintInfo& PaintInfo)
{
    // The node's whole painting is left to the OnDrawNode handler.
    OnDrawNode(this, PaintInfo);
}

int TCustomVirtualDrawTree::GetNodeWidth(PVirtualNode Node, TColumnIndex Column, TCanvas* Canvas)
{
    // The handler starts from two margins and may set a width that includes them; they are taken
    // off again. Example: margin 4, handler sets 108, result 100.
    int Result = 2 * TextMargin();
    OnGetNodeWidth(this, Canvas ? Canvas : this->Canvas(), Node, Column, Result);
    // The base tree's callers add the text margins themselves.
    return Result - 2 * TextMargin();
}
