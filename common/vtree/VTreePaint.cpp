// The tree's window: colours and scroll bar options, the frame with the
// header above the client area, painting row by row, and scrolling.

#include "common/vtree/VTree.h"
#include "common/vtree/VTreePrivate.h"

#include "platform/forms/Forms.h"
#include "platform/forms/HintPlacement.h"
#include "platform/winapi/LayeredWindows.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <string_view>
#include <cassert>
#include <cmath>

namespace {

// Initial value of each colour slot, in TVTColors index order; the constructor copies the whole
// table, so its entries line up one to one with the slots.
constexpr TColor DefaultColors[TVTColors::Count] = {
    clBtnShadow, clHighlight, clHighlight, clHighlight, clBtnFace, clBtnShadow, clBtnFace,
    clBtnFace, clWindowText, clHighlight, clBtnFace, clHighlight, clHighlight, clHighlight,
    clBtnShadow,
};

// Size of the expand button and of the check boxes drawn without an image
// list.
constexpr int ButtonSize = 9;
// Side of the frame control drawn into each 16-pixel cell of the built check image lists; it is
// drawn at offset 1, which leaves two spare pixels on the right and bottom.
constexpr int CheckSize = 13;

// Rows from the top that PaintTree walks to instead of asking the cache.
constexpr int NearTopRows = 256;

// Fills R with a solid brush made for this one call and freed right after. An empty or inverted
// rectangle returns before any brush is created. Backgrounds, selection fills and marks throughout
// this file go through it.
void Fill(HDC DC, const TRect& R, TColor Color)
{
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    const HBRUSH Brush = CreateSolidBrush(ColorToRGB(Color));
    FillRect(DC, R, Brush);
    DeleteObject(Brush);
}

// Draws a one-pixel outline along R's inner edge. It uses the same create, draw and delete brush
// pattern as Fill, and skips empty rectangles in the same way.
void Frame(HDC DC, const TRect& R, TColor Color)
{
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    const HBRUSH Brush = CreateSolidBrush(ColorToRGB(Color));
    FrameRect(DC, R, Brush);
    DeleteObject(Brush);
}

} // namespace

// ---- colours and scroll bar options ---------------------------------------------------------


TVTColors::TVTColors(TBaseVirtualTree* AOwner) : FOwner(AOwner)
{
    // Each tree starts with its own copy of the defaults, so changing one tree's colours never
    // touches another tree.
    std::copy(std::begin(DefaultColors), std::end(DefaultColors), FColors);
}

TVTColors::~TVTColors() = default;

// Stores one colour and repaints only when the value changed and the window exists outside of
// loading. The border colour lies in the non-client band that PaintNonClientBorder draws, so it
// needs a frame redraw; every other colour is in the client area, where Invalidate is enough.
void TVTColors::Set(int Index, TColor Value)
{
    assert(Index >= 0 && Index < Count && "colour index out of range");
    if (FColors[Index] == Value)
        return;
    FColors[Index] = Value;
    // While a form is streamed in, the colours arrive one after another; none of them triggers a
    // repaint until loading is over.
    if (!FOwner->HandleAllocated() || FOwner->ComponentState().Contains(csLoading))
        return;
    if (Index == BorderColor)
        RedrawWindow(FOwner->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
    else
        FOwner->Invalidate();
}

// Copies every slot from another colour set in one step, bypassing Set, so at most one repaint
// follows. Any other kind of source is passed to the base class's Assign.
void TVTColors::Assign(TPersistent* Source)
{
    auto* S = dynamic_cast<TVTColors*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    std::copy(std::begin(S->FColors), std::end(S->FColors), FColors);
    // The repaint is skipped inside an update block (update count above zero) and when the owner
    // has no window yet.
    if (FOwner->UpdateCount() == 0 && FOwner->HandleAllocated())
        FOwner->Invalidate();
}


TScrollBarOptions::TScrollBarOptions(TBaseVirtualTree* AOwner) : FOwner(AOwner) {}

TScrollBarOptions::~TScrollBarOptions() = default;

// The scroll bar style bits are fixed when the window is made (see CreateParams), so a change only
// takes effect by recreating the window. During loading no window is recreated.
void TScrollBarOptions::SetAlwaysVisible(bool Value)
{
    if (FAlwaysVisible == Value)
        return;
    FAlwaysVisible = Value;
    if (!FOwner->ComponentState().Contains(csLoading) && FOwner->HandleAllocated())
        FOwner->RecreateWnd();
}

// CreateParams turns this value into WS_HSCROLL and WS_VSCROLL, so an existing window is recreated
// to apply it, as in SetAlwaysVisible.
void TScrollBarOptions::SetScrollBars(TScrollStyle Value)
{
    if (FScrollBars == Value)
        return;
    FScrollBars = Value;
    if (!FOwner->ComponentState().Contains(csLoading) && FOwner->HandleAllocated())
        FOwner->RecreateWnd();
}

// Debug builds accept only sbmRegular here. The value is stored without any repaint or window
// change.
void TScrollBarOptions::SetScrollBarStyle(TScrollBarStyle Value)
{
    assert(Value == sbmRegular && "Flat scrollbars styles are disabled. Enable "
                                  "UseFlatScrollbars in VTConfig.inc forflat scrollbar support.");
    FScrollBarStyle = Value;
}

// Visibility and bar kinds go through their setters, so an existing window is recreated if either
// one differs. The increments are plain values that are read on each scroll step.
void TScrollBarOptions::Assign(TPersistent* Source)
{
    auto* S = dynamic_cast<TScrollBarOptions*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    SetAlwaysVisible(S->FAlwaysVisible);
    FIncrementX = S->FIncrementX;
    FIncrementY = S->FIncrementY;
    SetScrollBars(S->FScrollBars);
    SetScrollBarStyle(S->FScrollBarStyle);
}

// ---- clipboard formats ----

PRICETAGS_DEFINE_CLASS(TClipboardFormats)

TClipboardFormats::TClipboardFormats(TBaseVirtualTree* AOwner) : FOwner(AOwner)
{
    // The list is kept sorted and ignores duplicates, so adding the same format name twice leaves
    // a single entry.
    SetSorted(true);
    SetDuplicates(dupIgnore);
}

TClipboardFormats::~TClipboardFormats() = default;

// A format name is accepted only when FindTreeFormat knows it and the class it is registered for
// is this tree's class or one of its ancestors. An unknown name yields a null class and is
// refused.
bool TClipboardFormats::Allowed(const AnsiString& S) const
{
    Word Format = 0;
    const TClass Owner = FindTreeFormat(S, Format);
    return Owner && FOwner->ClassType()->InheritsFrom(Owner);
}

// A refused name returns -1 instead of an index, so the caller can tell that nothing was added.
int TClipboardFormats::Add(const AnsiString& S)
{
    return Allowed(S) ? inherited::Add(S) : -1;
}

// A refused name is dropped without any sign to the caller.
void TClipboardFormats::Insert(int Index, const AnsiString& S)
{
    if (Allowed(S))
        inherited::Insert(Index, S);
}

// ---- tree properties ------------------------------------------------------------------------

void TBaseVirtualTree::SetLineStyle(TVTLineStyle Value)
{
    // This setter and the other line and layout setters below repaint through InvalidateTree only
    // on an actual change. Setting the same value again costs nothing.
    if (FLineStyle != Value) {
        FLineStyle = Value;
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetLineMode(TVTLineMode Value)
{
    if (FLineMode != Value) {
        FLineMode = Value;
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetNodeAlignment(TVTNodeAlignment Value)
{
    if (FNodeAlignment != Value) {
        FNodeAlignment = Value;
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetButtonStyle(TVTButtonStyle Value)
{
    if (FButtonStyle != Value) {
        FButtonStyle = Value;
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetButtonFillMode(TVTButtonFillMode Value)
{
    if (FButtonFillMode != Value) {
        FButtonFillMode = Value;
        InvalidateTree();
    }
}

// Built-in kinds map to one of two shared image lists. ckCustom maps to none, so the custom list
// is used instead, and that list may itself be null. With no list at all, PaintCheckBox draws
// nothing.
void TBaseVirtualTree::SetCheckImageKind(TCheckImageKind Value)
{
    if (FCheckImageKind == Value)
        return;
    FCheckImageKind = Value;
    FCheckImages = CheckImageListFor(Value);
    if (!FCheckImages)
        FCheckImages = FCustomCheckImages;
    InvalidateTree();
}

// Moves the free notification from the old list to the new one, so the tree hears when the current
// list is destroyed. FCheckImages is cleared if it pointed at the old list. It is set to the new
// list only while the kind is ckCustom, so a built-in kind keeps its shared list.
void TBaseVirtualTree::SetCustomCheckImages(TCustomImageList* Value)
{
    if (FCustomCheckImages == Value)
        return;
    if (FCustomCheckImages) {
        FCustomCheckImages->RemoveFreeNotification(this);
        if (FCheckImages == FCustomCheckImages)
            FCheckImages = nullptr;
    }
    FCustomCheckImages = Value;
    if (FCustomCheckImages)
        FCustomCheckImages->FreeNotification(this);
    if (FCheckImageKind == ckCustom)
        FCheckImages = FCustomCheckImages;
    InvalidateTree();
}

namespace {

// Draws the 25 check images: 0 empty, then four states (normal, hot,
// pressed, disabled) of an unchecked and a checked radio button, an
// unchecked, a checked and a mixed check box, and a button.
std::unique_ptr<TCustomImageList> MakeCheckImages(bool Flat)
{
    // Each cell is 16 pixels square. The frame control inside it covers pixels 1 to 13.
    constexpr int Size = 16;
    // Mask colour: pixels left in this colour become transparent when AddMasked builds the image
    // mask.
    const TColor Transparent = static_cast<TColor>(0xFF00FF);
    auto List = std::make_unique<TCustomImageList>(nullptr, Size, Size);
    // Six kinds times four states give 24 images after the empty one at index 0. This is the
    // layout CheckImageIndex counts on: unchecked radio 1-4, checked radio 5-8, unchecked box
    // 9-12, checked box 13-16, mixed box 17-20, button 21-24.
    const UINT Kinds[6] = {DFCS_BUTTONRADIO, DFCS_BUTTONRADIO | DFCS_CHECKED, DFCS_BUTTONCHECK,
                           DFCS_BUTTONCHECK | DFCS_CHECKED,
                           DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_BUTTON3STATE, DFCS_BUTTONPUSH};
    const UINT States[4] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
    TBitmap Image;
    Image.SetSize(Size, Size);
    Image.Canvas()->Brush()->SetColor(Transparent);
    Image.Canvas()->FillRect(TRect{0, 0, Size, Size});
    // Index 0 is made entirely of the mask colour, so drawing index 0 shows nothing.
    List->AddMasked(&Image, Transparent);
    for (UINT Kind : Kinds)
        for (UINT State : States) {
            // Each cell is cleared to the mask colour first, so nothing of the previous image
            // shows through around the new frame control.
            Image.Canvas()->Brush()->SetColor(Transparent);
            Image.Canvas()->FillRect(TRect{0, 0, Size, Size});
            TRect R{1, 1, 1 + CheckSize, 1 + CheckSize};
            // With Flat set, DFCS_FLAT is added to every image, which gives the flat set.
            DrawFrameControl(Image.Canvas()->Handle(), R, DFC_BUTTON,
                             Kind | State | (Flat ? static_cast<UINT>(DFCS_FLAT) : 0u));
            List->AddMasked(&Image, Transparent);
        }
    return List;
}

} // namespace

TCustomImageList* TBaseVirtualTree::CheckImageListFor(TCheckImageKind Kind)
{
    // Made once, on first use, and kept for the process: every tree shares
    // them.
    static TCustomImageList* const Raised = MakeCheckImages(false).release();
    // Both lists are built on the first call, even when only one of them is asked for.
    static TCustomImageList* const Flat = MakeCheckImages(true).release();
    // Five kinds share the raised list and three share the flat one. ckCustom, and any value
    // outside the enum, return null, and the caller then falls back to the custom list.
    switch (Kind) {
    case ckLightCheck:
    case ckDarkCheck:
    case ckLightTick:
    case ckDarkTick:
    case ckSystem: return Raised;
    case ckFlat:
    case ckXP:
    case ckSystemFlat: return Flat;
    case ckCustom: return nullptr;
    }
    return nullptr;
}

// CreateParams turns bsSingle into WS_EX_CLIENTEDGE, so the window must be recreated for a change
// to show.
void TBaseVirtualTree::SetBorderStyle(TBorderStyle Value)
{
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    if (HandleAllocated())
        RecreateWnd();
}

void TBaseVirtualTree::SetSelectionCurveRadius(Cardinal Value)
{
    if (FSelectionCurveRadius != Value) {
        FSelectionCurveRadius = Value;
        InvalidateTree();
    }
}

// A zero duration turns the toggle animation off and any other value turns it on. AnimateToggle
// also checks the duration before it animates.
void TBaseVirtualTree::SetAnimationDuration(Cardinal Value)
{
    FAnimationDuration = Value;
    // Straight into the set: the options' setter would repaint.
    if (Value != 0)
        FOptions->FAnimationOptions.Include(toAnimatedToggle);
    else
        FOptions->FAnimationOptions.Exclude(toAnimatedToggle);
}

// Indent changes row widths and so the horizontal range; this is why the scroll bars are updated
// before the repaint. During loading, inside an update block or without a window, only the value
// is stored.
void TBaseVirtualTree::SetIndent(Cardinal Value)
{
    if (FIndent == Value)
        return;
    FIndent = Value;
    if (!ComponentState().Contains(csLoading) && FUpdateCount == 0 && HandleAllocated()) {
        UpdateScrollBars(true);
        Invalidate();
    }
}

void TBaseVirtualTree::SetMargin(int Value)
{
    if (FMargin != Value) {
        FMargin = Value;
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        InvalidateTree();
    }
}

// The picture is assigned into the tree's own TPicture object rather than kept as the caller's
// object. The tree repaints even when the picture is the same.
void TBaseVirtualTree::SetBackground(TPicture* Value)
{
    FBackground->Assign(Value);
    InvalidateTree();
}

// Covers Target with copies of the background picture, laid on a grid tied to the tree's origin
// plus the background offsets. OriginX and OriginY are the tree coordinates of Target's top-left
// corner; the remainder says how far into a tile that corner falls. Example: width 64, OriginX
// 150, offset 0 gives SX 22, so the first copy starts 22 pixels left of Target and each later copy
// 64 pixels further.
void TBaseVirtualTree::TileBackground(TCanvas* Canvas, const TRect& Target, int OriginX,
                                      int OriginY)
{
    TGraphic* Picture = FBackground->Graphic();
    const int W = FBackground->Width();
    const int H = FBackground->Height();
    if (!Picture || W <= 0 || H <= 0 || Target.Right <= Target.Left ||
        Target.Bottom <= Target.Top)
        return;
    // In C++ the result of % keeps the dividend's sign, so a negative origin gives a negative
    // remainder. Adding the size brings it into 0..W-1: for example -10 % 64 is -10, which becomes
    // 54.
    int SX = (OriginX + FBackgroundOffsetX) % W;
    int SY = (OriginY + FBackgroundOffsetY) % H;
    if (SX < 0)
        SX += W;
    if (SY < 0)
        SY += H;
    HDC DC = Canvas->Handle();
    // Drawing is clipped to Target so the partial tiles at the edges do not spill into
    // neighbouring rows. SaveDC and RestoreDC undo the clip afterwards.
    const int Saved = SaveDC(DC);
    IntersectClipRect(DC, Target.Left, Target.Top, Target.Right, Target.Bottom);
    for (int Y = Target.Top - SY; Y < Target.Bottom; Y += H)
        for (int X = Target.Left - SX; X < Target.Right; X += W)
            Canvas->Draw(X, Y, Picture);
    RestoreDC(DC, Saved);
}

void TBaseVirtualTree::SetBackgroundOffsetX(int Value)
{
    if (FBackgroundOffsetX != Value) {
        FBackgroundOffsetX = Value;
        InvalidateTree();
    }
}

void TBaseVirtualTree::SetBackgroundOffsetY(int Value)
{
    if (FBackgroundOffsetY != Value) {
        FBackgroundOffsetY = Value;
        InvalidateTree();
    }
}

// Replaces the whole list. Each name goes through Add, so names this tree class may not use are
// left out; a null source just leaves the list empty.
void TBaseVirtualTree::SetClipboardFormats(TStrings* Value)
{
    FClipboardFormats->Clear();
    if (!Value)
        return;
    for (int I = 0; I < Value->Count(); ++I)
        FClipboardFormats->Add(Value->Strings(I));
}

void TBaseVirtualTree::SetTextMargin(int Value)
{
    if (FTextMargin != Value) {
        FTextMargin = Value;
        InvalidateTree();
    }
}

// Maps a node's check type and state to an index in the list MakeCheckImages builds. Each kind has
// four images in the order normal, hot, pressed, disabled, and Pick adds 0 to 3 to the kind's
// first index. Example: a checked, enabled, hot check box gives 13 + 1 = 14. No node or no check
// type gives -1.
int TBaseVirtualTree::CheckImageIndex(PVirtualNode Node) const
{
    if (!Node || Node->CheckType == ctNone)
        return -1;
    // A node counts as disabled if it is marked disabled or the whole tree is disabled.
    const bool Enabled = !Node->Has(vsDisabled) && const_cast<TBaseVirtualTree*>(this)->Enabled();
    const bool Hot = Node == FHotNode;
    const TCheckState State = static_cast<TCheckState>(Node->CheckState);
    const bool Pressed = State == csUncheckedPressed || State == csCheckedPressed ||
                         State == csMixedPressed;
    // Each kind has a row of four: disabled, normal, hot, pressed.
    auto Pick = [&](int Base) {
        // Disabled takes precedence over pressed, and pressed over hot.
        if (!Enabled)
            return Base + 3;
        if (Pressed)
            return Base + 2;
        return Hot ? Base + 1 : Base;
    };
    // A mixed state uses the mixed images whatever the check type is, before the type is looked
    // at.
    if (State == csMixedNormal || State == csMixedPressed)
        return Pick(17);
    const bool Checked = State == csCheckedNormal || State == csCheckedPressed;
    switch (static_cast<TCheckType>(Node->CheckType)) {
    case ctNone: return -1;
    case ctTriStateCheckBox:
    // A tri-state box in its checked or unchecked state draws like a plain check box.
    case ctCheckBox: return Pick(Checked ? 13 : 9);
    case ctRadioButton: return Pick(Checked ? 5 : 1);
    case ctButton: return Pick(21);
    }
    return -1;
}

// The editor bounds are updated before the host's resize event runs.
void TBaseVirtualTree::DoColumnResize(TColumnIndex Column)
{
    UpdateEditBounds();
    OnColumnResize(FHeader.get(), Column);
}

// This and the other header Do methods here only pass the call on to the host's event, with the
// header as sender.
void TBaseVirtualTree::DoHeaderDblClick(TColumnIndex Column, TMouseButton Button,
                                        TShiftState Shift, int X, int Y)
{
    OnHeaderDblClick(FHeader.get(), Column, Button, Shift, X, Y);
}

void TBaseVirtualTree::DoHeaderDraw(TCanvas* Canvas, TVirtualTreeColumn* Column, const TRect& R,
                                    bool Hover, bool Pressed, TVTDropMarkMode DropMark)
{
    OnHeaderDraw(FHeader.get(), Canvas, Column, R, Hover, Pressed, DropMark);
}

void TBaseVirtualTree::DoHeaderDrawQueryElements(THeaderPaintInfo& PaintInfo,
                                                 THeaderPaintElements& Elements)
{
    OnHeaderDrawQueryElements(FHeader.get(), PaintInfo, Elements);
}

void TBaseVirtualTree::DoAdvancedHeaderDraw(THeaderPaintInfo& PaintInfo,
                                            THeaderPaintElements Elements)
{
    OnAdvancedHeaderDraw(FHeader.get(), PaintInfo, Elements);
}

void TBaseVirtualTree::DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift,
                                     int X, int Y)
{
    OnHeaderClick(FHeader.get(), Column, Button, Shift, X, Y);
}

void TBaseVirtualTree::DoHeaderDragged(TColumnIndex Column, int OldPosition)
{
    OnHeaderDragged(FHeader.get(), Column, OldPosition);
}

// ---- window and frame -----------------------------------------------------------------------

void TBaseVirtualTree::CreateParams(TCreateParams& Params)
{
    // Clipping children and siblings keeps the tree's painting off child controls, such as an open
    // editor.
    inherited::CreateParams(Params);
    Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    // Which system scroll bars exist is decided only here; this is why changing the scroll bar
    // options recreates the window.
    switch (FScrollBarOptions->ScrollBars()) {
    case ssNone: break;
    case ssHorizontal: Params.Style |= WS_HSCROLL; break;
    case ssVertical: Params.Style |= WS_VSCROLL; break;
    case ssBoth: Params.Style |= WS_HSCROLL | WS_VSCROLL; break;
    }
    if (FBorderStyle == bsSingle)
        Params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Bevel and border settings change the band between the system border and the client area, and so
// the header's strip. Each of these setters asks the header to recalculate when the value changes.
void TBaseVirtualTree::SetBevelKind(TBevelKind Value)
{
    if (FBevelKind != Value) {
        FBevelKind = Value;
        if (FHeader)
            FHeader->RecalculateHeader();
    }
}

void TBaseVirtualTree::SetBevelInner(TBevelCut Value)
{
    if (FBevelInner != Value) {
        FBevelInner = Value;
        FHeader->RecalculateHeader();
    }
}

void TBaseVirtualTree::SetBevelOuter(TBevelCut Value)
{
    if (FBevelOuter != Value) {
        FBevelOuter = Value;
        FHeader->RecalculateHeader();
    }
}

void TBaseVirtualTree::SetBevelEdges(TBevelEdges Value)
{
    if (FBevelEdges != Value) {
        FBevelEdges = Value;
        FHeader->RecalculateHeader();
    }
}

void TBaseVirtualTree::SetBevelWidth(int Value)
{
    // Bevel width is at least 1 pixel; smaller values are raised to 1.
    Value = std::max(Value, 1);
    if (FBevelWidth != Value) {
        FBevelWidth = Value;
        FHeader->RecalculateHeader();
    }
}

void TBaseVirtualTree::SetBorderWidth(int Value)
{
    // Negative border widths are stored as 0.
    Value = std::max(Value, 0);
    if (FBorderWidth != Value) {
        FBorderWidth = Value;
        FHeader->RecalculateHeader();
    }
}

// Moves R's edges inward by the bevel on each edge in FBevelEdges: one bevel width for each cut
// that is not bvNone, so bvSpace also takes room. If asked, it then moves all four sides in by the
// border width. Example: raised outer, lowered inner, width 2, all edges, border 3: each side
// moves 2*2 + 3 = 7 pixels.
void TBaseVirtualTree::ShrinkByBevel(TRect& R, bool WithBorderWidth) const
{
    if (FBevelKind != bkNone) {
        const int Cuts = (FBevelInner != bvNone ? 1 : 0) + (FBevelOuter != bvNone ? 1 : 0);
        const int W = Cuts * FBevelWidth;
        if (FBevelEdges.Contains(beLeft))
            R.Left += W;
        if (FBevelEdges.Contains(beTop))
            R.Top += W;
        if (FBevelEdges.Contains(beRight))
            R.Right -= W;
        if (FBevelEdges.Contains(beBottom))
            R.Bottom -= W;
    }
    if (WithBorderWidth)
        InflateRect(R, -FBorderWidth, -FBorderWidth);
}

// Paints the bevel edges and then the border band, in window coordinates inside the system frame.
// It does nothing when there is neither a bevel nor a band.
void TBaseVirtualTree::PaintNonClientBorder(HDC DC)
{
    if (FBevelKind == bkNone && FBorderWidth == 0)
        return;
    uint32_t Style = 0;
    uint32_t Ex = 0;
    CurrentStyles(Style, Ex);
    // Thickness of the system frame to skip: 2 for a client edge plus 1 for WS_BORDER.
    const int Border = (Ex & WS_EX_CLIENTEDGE ? 2 : 0) + (Style & WS_BORDER ? 1 : 0);
    TRect R{Border, Border, Width() - Border, Height() - Border};
    if (FBevelKind != bkNone) {
        UINT Edge = 0;
        // The outer and inner cuts combine into one DrawEdge call. bvSpace draws nothing here, but
        // ShrinkByBevel still reserves room for it.
        switch (FBevelOuter) {
        case bvLowered: Edge |= BDR_SUNKENOUTER; break;
        case bvRaised: Edge |= BDR_RAISEDOUTER; break;
        case bvNone:
        case bvSpace: break;
        }
        switch (FBevelInner) {
        case bvLowered: Edge |= BDR_SUNKENINNER; break;
        case bvRaised: Edge |= BDR_RAISEDINNER; break;
        case bvNone:
        case bvSpace: break;
        }
        UINT Flags = 0;
        if (FBevelEdges.Contains(beLeft))
            Flags |= BF_LEFT;
        if (FBevelEdges.Contains(beTop))
            Flags |= BF_TOP;
        if (FBevelEdges.Contains(beRight))
            Flags |= BF_RIGHT;
        if (FBevelEdges.Contains(beBottom))
            Flags |= BF_BOTTOM;
        if (FBevelKind == bkSoft)
            Flags |= BF_SOFT;
        if (FBevelKind == bkFlat)
            Flags |= BF_FLAT;
        // A copy is passed, so R stays the outer rectangle that Inner is derived from below.
        TRect E = R;
        DrawEdge(DC, E, Edge, Flags);
    }
    TRect Inner = R;
    ShrinkByBevel(Inner, false);
    if (FBorderWidth > 0) {
        // The clip is set to the bevel's inner rectangle minus a rectangle FBorderWidth smaller on
        // each side, so only the ring between them gets the border colour.
        const int State = SaveDC(DC);
        IntersectClipRect(DC, Inner.Left, Inner.Top, Inner.Right, Inner.Bottom);
        ExcludeClipRect(DC, Inner.Left + FBorderWidth, Inner.Top + FBorderWidth,
                        Inner.Right - FBorderWidth, Inner.Bottom - FBorderWidth);
        Fill(DC, Inner, FColors->Get(TVTColors::BorderColor));
        RestoreDC(DC, State);
    }
}

// Finds the header's strip in window coordinates: inside the system frame, the bevel and the
// border band, taking the header's height from the top and stopping at the window's bottom edge. A
// hidden header, or a window with no width left, gives an empty strip (Bottom equal to Top), which
// PaintHeader tests for.
void TBaseVirtualTree::ComputeHeaderRect()
{
    uint32_t Style = 0;
    uint32_t Ex = 0;
    CurrentStyles(Style, Ex);
    const int Border = (Ex & WS_EX_CLIENTEDGE ? 2 : 0) + (Style & WS_BORDER ? 1 : 0);
    TRect R{Border, Border, Width() - Border, Height() - Border};
    ShrinkByBevel(R);
    if (FHeader->Options().Contains(hoVisible) && R.Right > R.Left)
        R.Bottom = std::min(R.Top + static_cast<int>(FHeader->Height()), Height() - Border);
    else
        R.Bottom = R.Top;
    FHeaderRect = R;
}

// Sets the client area so that the bevel, the border band and the header all lie in the non-client
// area. The base class takes off the system frame and the scroll bars; the header's height is then
// taken off the top.
void TBaseVirtualTree::WMNCCalcSize(TMessageRecord& Message)
{
    auto* R = reinterpret_cast<TRect*>(Message.LParam);
    // The bevel and the border band lie inside the window's own borders
    // and outside the scroll bars.
    uint32_t Style = 0;
    uint32_t Ex = 0;
    CurrentStyles(Style, Ex);
    const int Border = (Ex & WS_EX_CLIENTEDGE ? 2 : 0) + (Style & WS_BORDER ? 1 : 0);
    if (R) {
        // Taken together, these three steps shrink the rectangle by the bevel and the border band
        // only.
        InflateRect(*R, -Border, -Border);
        ShrinkByBevel(*R);
        InflateRect(*R, Border, Border);
    }
    inherited::WMNCCalcSize(Message);
    if (!R || !FHeader || !FHeader->Options().Contains(hoVisible))
        return;
    // The header height is capped at the bottom, so the client area never gets a negative height.
    R->Top = std::min(R->Top + static_cast<int>(FHeader->Height()), R->Bottom);
}

// After the system draws its frame and scroll bars, the bevel, the border band and the header are
// drawn over the non-client area. A WParam of 1 means the whole frame; a larger value is an update
// region that limits the DC.
void TBaseVirtualTree::WMNCPaint(TMessageRecord& Message)
{
    inherited::WMNCPaint(Message);
    if (!HandleAllocated())
        return;
    const HRGN Update = Message.WParam > 1 ? reinterpret_cast<HRGN>(Message.WParam) : nullptr;
    HDC DC = Update ? GetDCEx(Handle(), Update, DCX_WINDOW | DCX_INTERSECTRGN)
                    : GetWindowDC(Handle());
    if (!DC)
        return;
    PaintNonClientBorder(DC);
    if (FHeader->Options().Contains(hoVisible))
        PaintHeader(DC);
    ReleaseDC(Handle(), DC);
}

// The header strip depends on the window size, so it is recomputed first. Without a root node
// there is nothing to scroll yet.
void TBaseVirtualTree::WMSize(TWMSize& Message)
{
    inherited::WMSize(Message);
    ComputeHeaderRect();
    if (!FRoot)
        return;
    // The ranges are recomputed for the new client size before the offset is checked against them.
    UpdateScrollBars(true);
    // Growing may leave the view past the content's end.
    SetScrollOffset({FOffsetX, FOffsetY}, {suoUpdateNCArea});
}

// Recomputes the header strip on every paint, so a size or style change never leaves it stale.
// Drawing is clipped to the strip so that buttons shifted sideways stay out of the bevel.
void TBaseVirtualTree::PaintHeader(HDC DC)
{
    ComputeHeaderRect();
    const TRect HR = FHeaderRect;
    if (HR.Bottom <= HR.Top)
        return;
    const int Saved = SaveDC(DC);
    IntersectClipRect(DC, HR.Left, HR.Top, HR.Right, HR.Bottom);
    // FOffsetX is passed so the buttons that are not fixed shift with the horizontal scroll.
    FHeader->Columns()->PaintHeader(DC, HR, FOffsetX);
    RestoreDC(DC, Saved);
}

// Draws one header button's edge. The style and the pressed and hot states choose the edge type
// and flag bits; hot tracking changes the look only in hsPlates. The right edge is added unless
// the button is pressed, or it is the last column in auto-resize mode in any style but thick
// buttons.
void TVirtualTreeColumns::DrawButton(HDC DC, TVirtualTreeColumn* Column, TRect R, bool IsHot,
                                     bool IsDown, bool LastColumn)
{
    const TVTHeaderStyle Style = FHeader->Style();
    const bool AutoResize = FHeader->Options().Contains(hoAutoResize);
    UINT Flags = 0;
    UINT Edge = 0;
    switch (Style) {
    case hsThickButtons:
        Edge = EDGE_RAISED;
        Flags = IsDown ? 0x780F : 0x380B;
        break;
    case hsFlatButtons:
        Edge = IsDown ? BDR_SUNKENOUTER : BDR_RAISEDINNER;
        Flags = IsDown ? 0x280F : 0x280B;
        break;
    case hsPlates:
    case hsXPStyle:
        if (IsDown) {
            Edge = BDR_SUNKENOUTER;
            Flags = 0x280F;
        } else if (IsHot && Style == hsPlates) {
            Edge = BDR_RAISEDINNER;
            Flags = 0x280B;
        } else {
            Edge = BDR_RAISEDINNER;
            Flags = 0x380F;
        }
        break;
    }
    if (!IsDown && !(LastColumn && Style != hsThickButtons && AutoResize))
        Flags |= BF_RIGHT;
    (void)Column;
    DrawEdge(DC, R, Edge, Flags);
}

// Paints all visible column buttons into the header strip HR. A button is drawn whole by the host
// (per-column owner draw), or part by part. The host may claim parts through the advanced events,
// and the unclaimed parts are drawn here: background, image, text, sort glyph and drop mark.
void TVirtualTreeColumns::PaintHeader(HDC DC, const TRect& HR, int HOffset)
{
    TBaseVirtualTree* Tree = FHeader->Treeview();
    // The whole strip gets the header background first, so the space right of the last button is
    // covered as well.
    Fill(DC, HR, FHeader->Background());
    const HGDIOBJ OldFont = SelectObject(DC, FHeader->Font()->Handle());
    // Transparent background mode lets text draw over the button face. It is set again after each
    // host callback, because the host shares this DC.
    SetBkMode(DC, TRANSPARENT);
    const std::vector<TColumnIndex> Visible = GetVisibleColumns();
    const TColumnIndex LastVisible = Visible.empty() ? NoColumn : Visible.back();
    // Scrolled buttons pass under the fixed ones: those are drawn last and
    // the others kept out of their area.
    std::vector<TColumnIndex> Order;
    for (TColumnIndex I : Visible)
        if (!GetItem(I)->Options().Contains(coFixed))
            Order.push_back(I);
    // Position in Order of the first fixed column. It equals Order.size() when there are no fixed
    // columns; in that case the clip is restored after the loop instead.
    const size_t FirstFixed = Order.size();
    for (TColumnIndex I : Visible)
        if (GetItem(I)->Options().Contains(coFixed))
            Order.push_back(I);
    const int FixedWidth = GetVisibleFixedWidth();
    const int Saved = SaveDC(DC);
    // The fixed area takes the first FixedWidth pixels of the strip and does not scroll. Scrolled
    // buttons are kept out of it.
    if (FixedWidth > 0)
        ExcludeClipRect(DC, HR.Left, HR.Top, HR.Left + FixedWidth, HR.Bottom);
    for (size_t N = 0; N < Order.size(); ++N) {
        // When the first fixed button comes up, the exclusion is dropped so the fixed buttons draw
        // over the scrolled ones.
        if (N == FirstFixed) {
            RestoreDC(DC, Saved);
            SetBkMode(DC, TRANSPARENT);
        }
        const TColumnIndex I = Order[N];
        TVirtualTreeColumn* C = GetItem(I);
        const bool Fixed = C->Options().Contains(coFixed);
        // Column Left is relative to the start of the header, and fixed columns ignore HOffset.
        // Example: Left 100, width 80, HOffset -30 gives a scrolled button from HR.Left+70 to
        // HR.Left+150.
        TRect R{HR.Left + C->Left() + (Fixed ? 0 : HOffset), HR.Top, 0, HR.Bottom};
        R.Right = R.Left + C->Width();
        // A button that lies wholly outside the strip is skipped.
        if (R.Right <= HR.Left || R.Left >= HR.Right)
            continue;
        // Hot needs the mouse over the button, hot tracking on and the column enabled. The tree's
        // own enabled state affects only the text colour below.
        const bool Hot = I == FHoverIndex && FHeader->Options().Contains(hoHotTrack) &&
                         C->Options().Contains(coEnabled);
        const bool Down = I == FDownIndex;
        const bool Enabled = C->Options().Contains(coEnabled) && Tree->Enabled();
        TVTDropMarkMode DropMark = dmmNone;
        // The column being dragged never shows a drop mark. On the target, the mark sits on the
        // left or right edge depending on FDropBefore.
        if (I == FDropTarget && I != FDragIndex && C->Options().Contains(coShowDropMark))
            DropMark = FDropBefore ? dmmLeft : dmmRight;
        // Advanced drawing needs both the owner-draw header option and a handler. When on, it
        // takes precedence over per-column owner draw.
        const bool Advanced =
            FHeader->Options().Contains(hoOwnerDraw) && Tree->OnAdvancedHeaderDraw;
        TCanvas Target;
        // The host draws directly on the shared DC, so the header font and the background mode are
        // selected again after it returns.
        if (!Advanced && C->Style() == vsOwnerDraw && Tree->OnHeaderDraw) {
            // The host draws the whole button.
            Target.SetHandle(DC);
            Tree->DoHeaderDraw(&Target, C, R, Hot, Down, DropMark);
            Target.SetHandle(nullptr);
            SelectObject(DC, FHeader->Font()->Handle());
            SetBkMode(DC, TRANSPARENT);
            continue;
        }
        TRect Inner = R;
        // Content is inset 2 pixels inside the edge. A pressed button shifts its content one pixel
        // right and down.
        InflateRect(Inner, -2, -2);
        if (Down)
            OffsetRect(Inner, 1, 1);
        const bool SortGlyph = I == FHeader->SortColumn() &&
                               FHeader->Options().Contains(hoShowSortGlyphs);
        const bool HeaderGlyph = FHeader->Options().Contains(hoShowImages) && FHeader->Images() &&
                                 C->ImageIndex() >= 0;
        TPoint GlyphPos;
        TPoint SortPos;
        TRect TextBounds;
        // ComputeHeaderLayout places the image, the sort glyph and the text inside Inner. These
        // positions feed both the advanced event and the drawing done here.
        C->ComputeHeaderLayout(DC, Inner, HeaderGlyph, SortGlyph, GlyphPos, SortPos, TextBounds);
        THeaderPaintElements Claimed;
        THeaderPaintInfo Info;
        if (Advanced) {
            Target.SetHandle(DC);
            Info.TargetCanvas = &Target;
            Info.Column = C;
            Info.PaintRectangle = R;
            Info.TextRectangle = TextBounds;
            Info.IsHoverIndex = Hot;
            Info.IsDownIndex = Down;
            Info.IsEnabled = Enabled;
            Info.ShowHeaderGlyph = HeaderGlyph;
            Info.ShowSortGlyph = SortGlyph;
            Info.ShowRightBorder = !(I == LastVisible && FHeader->Style() != hsThickButtons &&
                                     FHeader->Options().Contains(hoAutoResize));
            Info.DropMark = DropMark;
            Info.GlyphPos = GlyphPos;
            Info.SortGlyphPos = SortPos;
            // The host fills Claimed with the parts it will draw itself; all other parts are drawn
            // here. Without advanced drawing, Claimed stays empty.
            Tree->DoHeaderDrawQueryElements(Info, Claimed);
            SelectObject(DC, FHeader->Font()->Handle());
            SetBkMode(DC, TRANSPARENT);
        }
        // The background is the only claimed part handed to the host before the others. All other
        // claimed parts are handed over at the end, after the parts drawn here, so the host's
        // drawing lies on top.
        if (Claimed.Contains(hpeBackground)) {
            Tree->DoAdvancedHeaderDraw(Info, THeaderPaintElements{hpeBackground});
            SelectObject(DC, FHeader->Font()->Handle());
            SetBkMode(DC, TRANSPARENT);
        } else {
            TRect Button = R;
            DrawButton(DC, C, Button, Hot, Down, I == LastVisible);
        }
        if (HeaderGlyph && !Claimed.Contains(hpeHeaderGlyph)) {
            Target.SetHandle(DC);
            FHeader->Images()->Draw(&Target, GlyphPos.X, GlyphPos.Y, C->ImageIndex(), Enabled);
            // The canvas put its own font in; the text goes in the header's.
            SelectObject(DC, FHeader->Font()->Handle());
        }
        // Text also needs room: an empty text rectangle from the layout means no text is drawn.
        if (!C->Text().empty() && TextBounds.Right > TextBounds.Left &&
            !Claimed.Contains(hpeText)) {
            UINT Format = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
            if (C->BiDiMode() != bdLeftToRight)
                Format |= DT_RTLREADING;
            TRect T = TextBounds;
            // Disabled text is drawn twice: first in the highlight colour one pixel down and
            // right, then in the shadow colour in place, which gives an embossed look.
            if (Enabled) {
                SetTextColor(DC, ColorToRGB(Hot ? Tree->Colors()->Get(TVTColors::HeaderHotColor)
                                                : FHeader->Font()->Color()));
                DrawTextW(DC, C->Text().data(), static_cast<int>(C->Text().size()), T, Format);
            } else {
                OffsetRect(T, 1, 1);
                SetTextColor(DC, ColorToRGB(clBtnHighlight));
                DrawTextW(DC, C->Text().data(), static_cast<int>(C->Text().size()), T, Format);
                T = TextBounds;
                SetTextColor(DC, ColorToRGB(clBtnShadow));
                DrawTextW(DC, C->Text().data(), static_cast<int>(C->Text().size()), T, Format);
            }
        }
        if (SortGlyph && !Claimed.Contains(hpeSortGlyph)) {
            // A small triangle: pointing up when ascending.
            const int X = SortPos.X + SortGlyphSize / 2;
            const int Y = SortPos.Y + SortGlyphSize / 2;
            const bool Up = FHeader->SortDirection() == sdAscending;
            // Example, ascending with the centre at Y 10: the base runs along Y 12 from X-4 to X+4
            // and the tip is at Y 8, a triangle 8 wide and 4 tall.
            const TPoint P[3] = {{X - 4, Up ? Y + 2 : Y - 2}, {X + 4, Up ? Y + 2 : Y - 2},
                                 {X, Up ? Y - 2 : Y + 2}};
            const HBRUSH Brush = CreateSolidBrush(ColorToRGB(clBtnShadow));
            const HPEN Pen = CreatePen(PS_SOLID, 1, ColorToRGB(clBtnShadow));
            const HGDIOBJ OldBrush = SelectObject(DC, Brush);
            const HGDIOBJ OldPen = SelectObject(DC, Pen);
            Polygon(DC, P, 3);
            SelectObject(DC, OldBrush);
            SelectObject(DC, OldPen);
            DeleteObject(Brush);
            DeleteObject(Pen);
        }
        if (DropMark != dmmNone && !Claimed.Contains(hpeDropMark)) {
            // A bar 2 pixels wide just inside the button's left or right edge.
            const int X = DropMark == dmmLeft ? R.Left : R.Right - 2;
            Fill(DC, TRect{X, R.Top, X + 2, R.Bottom},
                 Tree->Colors()->Get(TVTColors::DropMarkColor));
        }
        // The background was handed over earlier, so it is taken out of the set passed here.
        const THeaderPaintElements Rest = Claimed - THeaderPaintElements{hpeBackground};
        if (!Rest.Empty()) {
            Tree->DoAdvancedHeaderDraw(Info, Rest);
            SelectObject(DC, FHeader->Font()->Handle());
            SetBkMode(DC, TRANSPARENT);
        }
        Target.SetHandle(nullptr);
    }
    // With no fixed columns the loop never restored the DC, so it is restored here.
    if (FirstFixed == Order.size())
        RestoreDC(DC, Saved);
    SelectObject(DC, OldFont);
}

// ---- painting -------------------------------------------------------------------------------

void TBaseVirtualTree::Paint()
{
    // Paints only the area the clip box covers; an empty update area returns at once.
    HDC DC = Canvas()->Handle();
    TRect Update;
    if (GetClipBox(DC, Update) == 0 || Update.Right <= Update.Left || Update.Bottom <= Update.Top)
        return;
    // Paints of the window use every option; drag images use a smaller set (see PrepareDragImage).
    const TVTInternalPaintOptions All{poBackground, poColumnColor, poDrawFocusRect,
                                      poDrawSelection, poDrawDropMark, poGridLines};
    // With fixed columns the client is painted in two parts, each the full client height. The
    // fixed part always comes from tree X 0; the rest starts at client X Fixed. Example: Fixed
    // 120, FOffsetX -50: the second call paints from tree X 170 at client X 120.
    const int Fixed = FHeader->UseColumns() ? FHeader->FixedAreaWidth() : 0;
    if (Fixed > 0) {
        // The fixed columns stay put horizontally; the rest scrolls.
        const int W = std::min(Fixed, ClientWidth());
        PaintTree(Canvas(), TRect{0, -FOffsetY, W, ClientHeight() - FOffsetY}, TPoint{0, 0}, All);
        if (Fixed < ClientWidth())
            PaintTree(Canvas(),
                      TRect{Fixed - FOffsetX, -FOffsetY, ClientWidth() - FOffsetX,
                            ClientHeight() - FOffsetY},
                      TPoint{Fixed, 0}, All);
    } else {
        // Without fixed columns only the update box is painted. Window is that box in tree
        // coordinates, the client position minus the offsets.
        PaintTree(Canvas(),
                  TRect{Update.Left - FOffsetX, Update.Top - FOffsetY, Update.Right - FOffsetX,
                        Update.Bottom - FOffsetY},
                  TPoint{Update.Left, Update.Top}, All);
    }
    PaintSelectionFrame(Canvas());
}

// Draws from Left to Right inclusive in the pen's colour, either as a one-pixel solid rectangle or
// as every other pixel.
void TBaseVirtualTree::DrawDottedHorzLine(TCanvas* Canvas, int Left, int Right, int Top)
{
    HDC DC = Canvas->Handle();
    const TColor C = Canvas->Pen()->Color();
    if (Left > Right)
        std::swap(Left, Right);
    if (FLineStyle == lsSolid) {
        Fill(DC, TRect{Left, Top, Right + 1, Top + 1}, C);
        return;
    }
    // Every other pixel, in step with the canvas so that rows join.
    const COLORREF Rgb = ColorToRGB(C);
    // Dots fall where X plus Top is even: Left 3, Top 4 starts at X 4, then 6 and 8.
    // DrawDottedVertLine uses the same parity, so horizontal and vertical lines share one
    // checkerboard.
    for (int X = Left + ((Left + Top) & 1); X <= Right; X += 2)
        SetPixel(DC, X, Top, Rgb);
}

// Vertical counterpart of DrawDottedHorzLine: from Top to Bottom inclusive, in column Left.
void TBaseVirtualTree::DrawDottedVertLine(TCanvas* Canvas, int Top, int Bottom, int Left)
{
    HDC DC = Canvas->Handle();
    const TColor C = Canvas->Pen()->Color();
    if (Top > Bottom)
        std::swap(Top, Bottom);
    if (FLineStyle == lsSolid) {
        Fill(DC, TRect{Left, Top, Left + 1, Bottom + 1}, C);
        return;
    }
    const COLORREF Rgb = ColorToRGB(C);
    for (int Y = Top + ((Left + Top) & 1); Y <= Bottom; Y += 2)
        SetPixel(DC, Left, Y, Rgb);
}

// Draws one indent cell's piece of tree line. The vertical part runs down the middle of the cell
// (half the indent) and the horizontal part runs from there to the cell's last pixel at Y +
// VAlign. ltLeft and ltLeftBottom draw on the cell's left edge instead. Example: FIndent 18 and X
// 36 put the middle at 45 and the right end at 53.
void TBaseVirtualTree::DrawLineImage(const TVTPaintInfo& PaintInfo, int X, int Y, int H,
                                     int VAlign, TVTLineType Style)
{
    TCanvas* C = PaintInfo.Canvas;
    const int Half = static_cast<int>(FIndent) / 2;
    const int Right = X + static_cast<int>(FIndent) - 1;
    const int Mid = Y + VAlign;
    switch (Style) {
    case ltBottomRight:
        DrawDottedHorzLine(C, X + Half, Right, Mid);
        DrawDottedVertLine(C, Mid, Y + H - 1, X + Half);
        break;
    case ltTopDown:
        DrawDottedVertLine(C, Y, Y + H - 1, X + Half);
        break;
    case ltTopDownRight:
        DrawDottedVertLine(C, Y, Y + H - 1, X + Half);
        DrawDottedHorzLine(C, X + Half, Right, Mid);
        break;
    case ltRight:
        DrawDottedHorzLine(C, X + Half, Right, Mid);
        break;
    case ltTopRight:
        DrawDottedVertLine(C, Y, Mid, X + Half);
        DrawDottedHorzLine(C, X + Half, Right, Mid);
        break;
    case ltLeft:
        DrawDottedVertLine(C, Y, Y + H - 1, X);
        break;
    case ltLeftBottom:
        DrawDottedVertLine(C, Y, Y + H - 1, X);
        DrawDottedHorzLine(C, X, Right, Y + H - 1);
        break;
    case ltNone:
        break;
    }
}

// In normal mode it draws the first IndentSize entries of LineImage, one indent apart, in the tree
// line colour. In band mode it draws only when grid lines are on. It derives a band for each cell
// from LineImage and draws the bands in the grid line colour.
void TBaseVirtualTree::PaintLines(const TVTPaintInfo& PaintInfo, int VAlignment, int IndentSize,
                                  const TLineImage& LineImage)
{
    const int H = PaintInfo.CellRect.Height();
    int X = PaintInfo.CellRect.Left;
    if (FLineMode == lmNormal) {
        PaintInfo.Canvas->Pen()->SetColor(FColors->Get(TVTColors::TreeLineColor));
        for (int I = 0; I < IndentSize && I < static_cast<int>(LineImage.size()); ++I) {
            DrawLineImage(PaintInfo, X, PaintInfo.CellRect.Top, H, VAlignment, LineImage[I]);
            X += static_cast<int>(FIndent);
        }
        return;
    }
    if (!PaintInfo.PaintOptions.Contains(poGridLines))
        return;
    // Bands are computed from right to left, because a cell may copy the band already chosen for
    // the cell to its right.
    TLineImage Bands(LineImage.size(), ltNone);
    const bool Open = PaintInfo.Node->Has(vsExpanded) &&
                      !PaintInfo.Node->Has(vsAllChildrenHidden);
    // When the node is expanded and has a shown child, every cell gets the left edge line.
    // Otherwise, cells holding this node's connector get the left edge and bottom, and cells whose
    // own line already has a left edge get nothing.
    for (int I = static_cast<int>(LineImage.size()) - 1; I >= 0; --I) {
        if (Open) {
            Bands[I] = ltLeft;
            continue;
        }
        switch (LineImage[I]) {
        case ltBottomRight:
        case ltTopDownRight:
        case ltRight:
        case ltTopRight: Bands[I] = ltLeftBottom; break;
        case ltNone:
        case ltTopDown: {
            const bool Last = I + 1 >= static_cast<int>(LineImage.size());
            if (!Last && LineImage[I + 1] != ltNone && LineImage[I + 1] != ltTopRight)
                Bands[I] = ltLeft;
            else
                Bands[I] = Last ? ltLeft : Bands[I + 1];
            break;
        }
        case ltLeft:
        case ltLeftBottom: Bands[I] = ltNone; break;
        }
    }
    PaintInfo.Canvas->Pen()->SetColor(FColors->Get(TVTColors::GridLineColor));
    for (int I = 0; I < IndentSize && I < static_cast<int>(Bands.size()); ++I) {
        // H - 1 puts ltLeftBottom's line one pixel above the row's last pixel, where PaintTree
        // draws the horizontal grid line.
        DrawLineImage(PaintInfo, X, PaintInfo.CellRect.Top, H - 1, VAlignment, Bands[I]);
        X += static_cast<int>(FIndent);
    }
}

// Draws the expand button in a ButtonSize square at ButtonX and ButtonY inside R. The triangle
// style fills a triangle that points right when collapsed and down when expanded. Otherwise the
// square is filled according to FButtonFillMode and framed in the tree line colour. It gets a
// minus sign, plus the bar of a plus when collapsed; with size 9 both strokes span pixels 2 to 6
// and cross at 4.
void TBaseVirtualTree::PaintExpandButton(TCanvas* Canvas, PVirtualNode Node, const TRect& R,
                                         int ButtonX, int ButtonY)
{
    HDC DC = Canvas->Handle();
    const TRect B{R.Left + ButtonX, R.Top + ButtonY, R.Left + ButtonX + ButtonSize,
                  R.Top + ButtonY + ButtonSize};
    const TColor Line = FColors->Get(TVTColors::TreeLineColor);
    if (FButtonStyle == bsTriangle) {
        const HBRUSH Brush = CreateSolidBrush(ColorToRGB(clWindowText));
        const HGDIOBJ Old = SelectObject(DC, Brush);
        if (Node->Has(vsExpanded)) {
            const TPoint P[3] = {{B.Left, B.Top + 2}, {B.Right - 1, B.Top + 2},
                                 {B.Left + 4, B.Bottom - 2}};
            Polygon(DC, P, 3);
        } else {
            const TPoint P[3] = {{B.Left + 2, B.Top}, {B.Left + 2, B.Bottom - 1},
                                 {B.Right - 2, B.Top + 4}};
            Polygon(DC, P, 3);
        }
        SelectObject(DC, Old);
        DeleteObject(Brush);
        return;
    }
    TColor Face = Color();
    switch (FButtonFillMode) {
    case fmTreeColor: Face = Color(); break;
    case fmWindowColor: Face = clWindow; break;
    case fmShaded: Face = clBtnFace; break;
    case fmTransparent: Face = clNone; break;
    }
    if (Face != clNone)
        Fill(DC, B, Face);
    Frame(DC, B, Line);
    const TColor Sign = clWindowText;
    Fill(DC, TRect{B.Left + 2, B.Top + 4, B.Right - 2, B.Top + 5}, Sign);
    if (!Node->Has(vsExpanded))
        Fill(DC, TRect{B.Left + 4, B.Top + 2, B.Left + 5, B.Bottom - 2}, Sign);
}

void TBaseVirtualTree::PaintCheckBox(const TVTPaintInfo& PaintInfo)
{
    // CheckImageIndex gives -1 for nodes without a check type, and those draw nothing. The
    // position comes from the caller in CheckPos.
    const int Index = CheckImageIndex(PaintInfo.Node);
    if (Index < 0)
        return;
    // Without a check image list (a custom kind with no list) nothing is
    // drawn and no room taken, as the hit test counts it.
    if (FCheckImages)
        FCheckImages->Draw(PaintInfo.Canvas, PaintInfo.CheckPos.X, PaintInfo.CheckPos.Y, Index);
}

// Does nothing here. PaintTree calls it last for every cell, after the background, lines, images,
// grid lines and selection.
void TBaseVirtualTree::DoPaintNode(TVTPaintInfo&) {}

// Clears a row to the tree colour. With full-row select, a selected node, no blended selection and
// selection drawing on for this paint, the row also gets the selection fill and frame. These are
// one pixel shorter when horizontal grid lines show, so the grid line stays visible.
void TBaseVirtualTree::EraseRowBackground(TCanvas* Canvas, PVirtualNode Node, const TRect& R)
{
    HDC DC = Canvas->Handle();
    const TVTSelectionOptions Sel = FOptions->SelectionOptions();
    if (Sel.Contains(toFullRowSelect) && Node->Has(vsSelected) &&
        !FOptions->PaintOptions().Contains(toUseBlendedSelection) && FPaintingSelection) {
        TRect S = R;
        if (FOptions->PaintOptions().Contains(toShowHorzGridLines))
            --S.Bottom;
        // Popup mode draws the focused colours even without focus.
        const bool Active = Focused() || FOptions->PaintOptions().Contains(toPopupMode);
        Fill(DC, R, Color());
        Fill(DC, S, FColors->Get(Active ? TVTColors::FocusedSelectionColor
                                        : TVTColors::UnfocusedSelectionColor));
        Frame(DC, S, FColors->Get(Active ? TVTColors::FocusedSelectionBorderColor
                                         : TVTColors::UnfocusedSelectionBorderColor));
        return;
    }
    Fill(DC, R, Color());
}

// Fills and frames a cell's selection or drop highlight, then draws the focus rectangle. Without
// grid extensions or full-row select, the highlight covers only the node's width plus a text
// margin on each side, placed by the alignment; otherwise it covers the whole cell.
void TBaseVirtualTree::PaintCellSelection(TVTPaintInfo& PaintInfo)
{
    HDC DC = PaintInfo.Canvas->Handle();
    PVirtualNode Node = PaintInfo.Node;
    const TVTSelectionOptions Sel = FOptions->SelectionOptions();
    const bool Grid = FOptions->MiscOptions().Contains(toGridExtensions);
    const bool FullRow = Sel.Contains(toFullRowSelect);
    const bool Active = Focused() || FOptions->PaintOptions().Contains(toPopupMode);
    // A drop above or below a node shows as a mark; only a drop on it
    // marks the node itself.
    const bool DropOn = Node == FDropTargetNode && (FLastDropMode == dmOnNode || Node->Has(vsSelected));
    const bool Marked = Node->Has(vsSelected) || DropOn || Node == FFocusedNode;
    if (!Marked)
        return;
    TRect R = PaintInfo.ContentRect;
    if (!Grid && !FullRow) {
        // Measured only here: most cells need no width.
        if (PaintInfo.NodeWidth < 0)
            PaintInfo.NodeWidth = GetNodeWidth(Node, PaintInfo.Column, PaintInfo.Canvas);
        // Example: node width 60, text margin 4, content 100 wide, centred: W is 68 and the left
        // edge moves in 16.
        const int W = std::min(PaintInfo.NodeWidth + 2 * FTextMargin, R.Width());
        switch (PaintInfo.Alignment) {
        case taLeftJustify: R.Right = R.Left + W; break;
        case taRightJustify: R.Left = R.Right - W; break;
        case taCenter:
            R.Left += (R.Width() - W) / 2;
            R.Right = R.Left + W;
            break;
        }
    }
    if (Grid || FullRow)
        R = PaintInfo.CellRect;
    if (FOptions->PaintOptions().Contains(toShowHorzGridLines) && PaintInfo.PaintOptions.Contains(poGridLines))
        --R.Bottom;
    // In column mode only the focused column is highlighted, unless full-row select is on.
    const bool InColumn = PaintInfo.Column == FFocusedColumn || FullRow ||
                          !FHeader->UseColumns();
    if (PaintInfo.PaintOptions.Contains(poDrawSelection) && InColumn && R.Width() > 0) {
        if (DropOn) {
            Fill(DC, R, FColors->Get(TVTColors::DropTargetColor));
            Frame(DC, R, FColors->Get(TVTColors::DropTargetBorderColor));
        } else if (Node->Has(vsSelected)) {
            Fill(DC, R, FColors->Get(Active ? TVTColors::FocusedSelectionColor
                                            : TVTColors::UnfocusedSelectionColor));
            Frame(DC, R, FColors->Get(Active ? TVTColors::FocusedSelectionBorderColor
                                             : TVTColors::UnfocusedSelectionBorderColor));
        }
    }
    if (PaintInfo.PaintOptions.Contains(poDrawFocusRect) && Node == FFocusedNode &&
        (PaintInfo.Column == FFocusedColumn || !FHeader->UseColumns()) && Active) {
        TRect F = Grid ? PaintInfo.CellRect : R;
        if (FOptions->PaintOptions().Contains(toShowHorzGridLines) && Grid)
            --F.Bottom;
        // DrawFocusRect draws in XOR mode, so a second draw removes it. The text and background
        // colours are set for this call and restored after it.
        const COLORREF OldText = SetTextColor(DC, RGB(255, 255, 255));
        const COLORREF OldBk = SetBkColor(DC, RGB(0, 0, 0));
        DrawFocusRect(DC, F);
        SetTextColor(DC, OldText);
        SetBkColor(DC, OldBk);
    }
}

// Paints the rows that meet Window, given in tree coordinates, onto TargetCanvas with Window's
// top-left corner at Target. Each row gets its background first; then each column gets lines,
// expand button, check box, state and normal images, grid lines, selection and DoPaintNode. The
// drop indicator comes last. The space below the last row gets the background. It serves both the
// window and drag images.
void TBaseVirtualTree::PaintTree(TCanvas* TargetCanvas, const TRect& Window, const TPoint& Target,
                                 TVTInternalPaintOptions PaintOptions)
{
    const TVTPaintOptions Paint = FOptions->PaintOptions();
    // Selection is never drawn with toAlwaysHideSelection, and with toHideSelection it is not
    // drawn while the tree has no focus.
    if (Paint.Contains(toAlwaysHideSelection) ||
        (!Focused() && Paint.Contains(toHideSelection)))
        PaintOptions.Exclude(poDrawSelection);
    if (Paint.Contains(toHideFocusRect))
        PaintOptions.Exclude(poDrawFocusRect);
    HDC DC = TargetCanvas->Handle();
    // Clipping to the target rectangle keeps cells and tiles that reach past Window inside it.
    const int Saved = SaveDC(DC);
    IntersectClipRect(DC, Target.X, Target.Y, Target.X + Window.Width(),
                      Target.Y + Window.Height());
    ChangeState({tsPainting}, {});

    const bool UseColumns = FHeader->UseColumns();
    std::vector<TColumnIndex> Columns;
    if (UseColumns)
        Columns = FHeader->Columns()->GetVisibleColumns();
    else
        Columns.push_back(NoColumn);
    const TColumnIndex Main = FHeader->MainColumn();
    const bool FullRow = FOptions->SelectionOptions().Contains(toFullRowSelect);
    // EraseRowBackground reads this flag, so it must be set before the first row is painted.
    FPaintingSelection = PaintOptions.Contains(poDrawSelection);

    int NodeTop = 0;
    PVirtualNode Node = nullptr;
    // Example: a default height of 18 means the walk is used for Window.Top below 4608 pixels.
    if (Window.Top < NearTopRows * static_cast<int>(FDefaultNodeHeight)) {
        // Near the top a walk is quicker than building the position cache,
        // which a fresh large tree would otherwise need for its first paint.
        Node = FirstVisibleNode();
        while (Node && NodeTop + static_cast<int>(NodeHeight(Node)) <= Window.Top) {
            NodeTop += static_cast<int>(NodeHeight(Node));
            Node = NextVisibleNode(Node);
        }
    } else {
        // NodeAtPosition also returns the found row's top in NodeTop.
        Node = NodeAtPosition(0, Window.Top, false, NodeTop);
    }
    // Y is the row's top in target coordinates. It starts above Target.Y when the first row is
    // partly scrolled off: NodeTop 36, Window.Top 40, Target.Y 0 give Y -4.
    int Y = Target.Y + NodeTop - Window.Top;
    const int DX = Target.X - Window.Left;  // tree X to target X
    const int RowRight = Target.X + Window.Width();
    const TVTMiscOptions Misc = FOptions->MiscOptions();
    TLineImage LineImage;
    // The picture moves with the rows, or with toStaticBackground stays
    // put in the client area.
    const bool Tiles = PaintOptions.Contains(poBackground) && Paint.Contains(toShowBackground) &&
                       FBackground->Graphic() && !FBackground->Graphic()->Empty();
    const bool Static = Paint.Contains(toStaticBackground);
    // Adding the offsets turns tree coordinates into client coordinates, so the tile grid stays
    // fixed to the client area while the rows move over it.
    const int TileX = Window.Left + (Static ? FOffsetX : 0);
    const int TileShiftY = Static ? FOffsetY : 0;
    SelectObject(DC, Font()->Handle());
    while (Node && Y < Target.Y + Window.Height()) {
        // Nodes are initialized when they are first painted.
        if (!Node->Has(vsInitialized))
            InitializeNode(Node);
        const int H = static_cast<int>(NodeHeight(Node));
        // For drag images only selected rows are drawn. Other rows keep their height but leave the
        // canvas as it is, so positions still match the window.
        if (PaintOptions.Contains(poSelectedOnly) && !Node->Has(vsSelected)) {
            Y += H;
            Node = NextVisibleNode(Node);
            continue;
        }
        const TRect Row{Target.X, Y, RowRight, Y + H};
        if (Tiles)
            TileBackground(TargetCanvas, Row, TileX, Y - Target.Y + Window.Top + TileShiftY);
        else
            EraseRowBackground(TargetCanvas, Node, Row);
        const int Level = static_cast<int>(NodeLevel(Node));
        // With toShowRoot, top-level nodes get an indent cell too, for their lines and button.
        const int IndentCount = Level + (Paint.Contains(toShowRoot) ? 1 : 0);
        for (TColumnIndex Column : Columns) {
            if (PaintOptions.Contains(poMainOnly) && UseColumns && Column != Main)
                continue;
            int Left = 0;
            // Without columns the cell reaches to the greater of the window's right edge and the
            // horizontal range.
            int Right = Window.Right;
            if (UseColumns)
                FHeader->ColumnBounds(Column, Left, Right);
            else
                Right = std::max(Window.Right, FRangeX);
            TVTPaintInfo PI;
            PI.Canvas = TargetCanvas;
            PI.PaintOptions = PaintOptions;
            PI.Node = Node;
            PI.Column = Column;
            // ColumnBounds gives tree X; DX moves it to target X.
            PI.CellRect = TRect{Left + DX, Y, Right + DX, Y + H};
            if (PI.CellRect.Right <= Target.X || PI.CellRect.Left >= RowRight)
                continue;
            PI.Alignment = UseColumns ? FHeader->Columns()->GetItem(Column)->Alignment()
                                      : FAlignment;
            if (UseColumns && PaintOptions.Contains(poColumnColor)) {
                TVirtualTreeColumn* C = FHeader->Columns()->GetItem(Column);
                // The column colour is not painted for parent-colour columns, for columns in the
                // tree's own colour, or on a selected full row, so it does not cover the selection
                // fill from EraseRowBackground.
                if (!C->Options().Contains(coParentColor) && C->Color() != Color() &&
                    !(FullRow && Node->Has(vsSelected) && PaintOptions.Contains(poDrawSelection)))
                    Fill(DC, PI.CellRect, C->Color());
            }
            PI.ContentRect = PI.CellRect;
            PI.ContentRect.Left += FMargin;
            const bool IsMain = !UseColumns || Column == Main;
            // Vertical position of the lines, button and images in the row. naFromTop and
            // naFromBottom read Node->Align as pixels; the other mode reads it as a percentage.
            // Example: H 20 with Align 50 gives 10 as a percentage; naFromBottom with Align 5
            // gives 15.
            int VAlign = H / 2;
            if (FNodeAlignment == naFromTop)
                VAlign = Node->Align;
            else if (FNodeAlignment == naFromBottom)
                VAlign = H - Node->Align;
            else
                VAlign = Node->Align * H / 100;
            if (IsMain) {
                const int IndentWidth = IndentCount * static_cast<int>(FIndent);
                if (Paint.Contains(toShowTreeLines) || FLineMode == lmBands) {
                    DetermineLineImage(Node, LineImage);
                    PaintLines(PI, VAlign, IndentCount, LineImage);
                }
                if (Paint.Contains(toShowButtons) && Node->Has(vsHasChildren) &&
                    IndentCount > 0) {
                    // Centres the button in the last indent cell. Example: two cells of 18 give BX
                    // = 36 - 18 + 4 = 22.
                    const int BX = IndentWidth - static_cast<int>(FIndent) +
                                   (static_cast<int>(FIndent) - ButtonSize) / 2;
                    PaintExpandButton(TargetCanvas, Node, PI.CellRect, BX,
                                      VAlign - ButtonSize / 2);
                }
                // Content starts after all indent cells plus the margin; this replaces the
                // margin-only start set above.
                PI.ContentRect.Left = PI.CellRect.Left + IndentWidth + FMargin;
                if (Misc.Contains(toCheckSupport) && FCheckImages &&
                    Node->CheckType != ctNone) {
                    PI.CheckPos =
                        TPoint{PI.ContentRect.Left, Y + VAlign - FCheckImages->Height() / 2};
                    PaintCheckBox(PI);
                    PI.ContentRect.Left += FCheckImages->Width() + 2;
                }
            }
            TCustomImageList* List = nullptr;
            bool Ghosted = false;
            int Index = -1;
            // State image: the list from the host wins, else FStateImages. Nothing is drawn while
            // the index stays negative.
            List = DoGetImageIndex(Node, ikState, Column, Ghosted, Index);
            if (!List)
                List = FStateImages;
            if (List && Index >= 0) {
                List->Draw(TargetCanvas, PI.ContentRect.Left, Y + VAlign - List->Height() / 2,
                           Index, !Node->Has(vsDisabled));
                PI.ContentRect.Left += List->Width() + 2;
            }
            Index = -1;
            List = DoGetImageIndex(Node, Node->Has(vsSelected) ? ikSelected : ikNormal, Column,
                                   Ghosted, Index);
            if (!List)
                List = FImages;
            // A selected node with no selected image falls back to its normal index, still drawn
            // from the list chosen above.
            if (List && Index < 0 && Node->Has(vsSelected))
                DoGetImageIndex(Node, ikNormal, Column, Ghosted, Index);
            if (List && Index >= 0) {
                const int ImageY = Y + VAlign - List->Height() / 2;
                // Ghosted or cut nodes draw blended only when toUseBlendedImages is on.
                if ((Ghosted || NodeShownAsCut(Node)) && Paint.Contains(toUseBlendedImages))
                    List->Draw(TargetCanvas, PI.ContentRect.Left, ImageY, Index, dsSelected,
                               itImage, !Node->Has(vsDisabled));
                else
                    List->Draw(TargetCanvas, PI.ContentRect.Left, ImageY, Index,
                               !Node->Has(vsDisabled));
                PI.ContentRect.Left += List->Width() + 2;
            }
            // -1 means the width has not been measured yet. PaintCellSelection measures it only
            // when it needs it.
            PI.NodeWidth = -1;
            if (PaintOptions.Contains(poGridLines)) {
                TargetCanvas->Pen()->SetColor(FColors->Get(TVTColors::GridLineColor));
                if (Paint.Contains(toShowHorzGridLines)) {
                    int From = PI.CellRect.Left;
                    // In band mode the main column's horizontal grid line starts after the indent,
                    // where the bands from PaintLines take over.
                    if (IsMain && FLineMode == lmBands)
                        From = PI.CellRect.Left + IndentCount * static_cast<int>(FIndent);
                    DrawDottedHorzLine(TargetCanvas, From, PI.CellRect.Right - 1, Y + H - 1);
                }
                if (Paint.Contains(toShowVertGridLines) && UseColumns)
                    DrawDottedVertLine(TargetCanvas, Y, Y + H - 1, PI.CellRect.Right - 1);
            }
            // Selection is drawn after the grid lines. With horizontal grid lines it stops one
            // pixel short, so the line at the row's bottom stays visible.
            PaintCellSelection(PI);
            DoPaintNode(PI);
        }
        // The drop indicator spans the whole row and is drawn after every cell.
        if (Node == FDropTargetNode && PaintOptions.Contains(poDrawDropMark))
            DoPaintDropIndicator(TargetCanvas, Node, TRect{Target.X, Y, RowRight, Y + H});
        Y += H;
        Node = NextVisibleNode(Node);
    }
    // Below the last row: the tree's colour or picture.
    if (Y < Target.Y + Window.Height()) {
        const TRect Rest{Target.X, Y, RowRight, Target.Y + Window.Height()};
        if (Tiles)
            TileBackground(TargetCanvas, Rest, TileX, Y - Target.Y + Window.Top + TileShiftY);
        else
            Fill(DC, Rest, Color());
    }
    // Cleared so the flag is set only while a paint runs.
    FPaintingSelection = false;
    ChangeState({}, {tsPainting});
    RestoreDC(DC, Saved);
}

// Only drops above or below a node draw here; a drop onto the node shows through
// PaintCellSelection. Example: row from X 0 to 200, top 40, drop above: points (2,40), (2,47),
// (7,42), (193,42), (198,47), (198,40).
void TBaseVirtualTree::DoPaintDropIndicator(TCanvas* Canvas, PVirtualNode, const TRect& R)
{
    if (FLastDropMode != dmAbove && FLastDropMode != dmBelow)
        return;
    // A bar along the edge, its ends rising to arrow heads 7 pixels deep.
    const int Edge = FLastDropMode == dmAbove ? R.Top : R.Bottom - 1;
    const int In = FLastDropMode == dmAbove ? 1 : -1;
    const TPoint Points[] = {
        {R.Left + 2, Edge},           {R.Left + 2, Edge + 7 * In}, {R.Left + 7, Edge + 2 * In},
        {R.Right - 7, Edge + 2 * In}, {R.Right - 2, Edge + 7 * In}, {R.Right - 2, Edge},
    };
    // The pen style and brush colour are restored afterwards, because the canvas is shared with
    // the rest of the painting.
    const TPenStyle OldStyle = Canvas->Pen()->Style();
    const TColor OldColor = Canvas->Brush()->Color();
    Canvas->Pen()->SetStyle(psClear);
    Canvas->Brush()->SetColor(FColors->Get(TVTColors::DropMarkColor));
    Canvas->Polygon(Points, static_cast<int>(std::size(Points)));
    Canvas->Pen()->SetStyle(OldStyle);
    Canvas->Brush()->SetColor(OldColor);
}

// ---- auto-scroll and wheel panning ----

namespace {

// One timer id serves both edge auto-scroll and wheel panning; BeginWheelPanning kills any running
// timer before it starts its own.
constexpr UINT_PTR ScrollTimer = 4;
// Milliseconds between panning ticks.
constexpr UINT PanningInterval = 20;
// Around the panning start point the view stands still.
constexpr int PanningDeadZone = 8;

} // namespace

// Panning always scrolls. Otherwise toAutoScroll must be on, and a rubber-band selection, a drag
// of either kind or a drop onto this tree must be in progress.
bool TBaseVirtualTree::CanAutoScroll() const
{
    const bool Panning = FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling);
    if (!FOptions->AutoOptions().Contains(toAutoScroll) && !Panning)
        return false;
    // A drag over the tree scrolls it, wherever the drag comes from.
    const bool DropTarget = FDragManager && FDragManager->IsDropTarget();
    return FStates.Contains(tsDrawSelecting) || FStates.Contains(tsOLEDragging) ||
           FStates.Contains(tsVCLDragging) || DropTarget || Panning;
}

// While panning, the directions follow where the mouse is relative to the start point, outside the
// dead zone. Otherwise, an edge zone as deep as the default node height scrolls toward that edge
// when content lies beyond it. Example: client 300 high, node height 18, range 1000, offset 0: Y
// 290 gives sdDown.
TScrollDirections TBaseVirtualTree::DetermineScrollDirections(int X, int Y)
{
    TScrollDirections Result;
    if (!CanAutoScroll())
        return Result;
    if (FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling)) {
        if (X < FLastClickPos.X - PanningDeadZone)
            Result.Include(sdLeft);
        else if (X > FLastClickPos.X + PanningDeadZone)
            Result.Include(sdRight);
        if (Y < FLastClickPos.Y - PanningDeadZone)
            Result.Include(sdUp);
        else if (Y > FLastClickPos.Y + PanningDeadZone)
            Result.Include(sdDown);
        return Result;
    }
    const int Zone = static_cast<int>(FDefaultNodeHeight);
    if (X < Zone && FOffsetX != 0)
        Result.Include(sdLeft);
    // ClientWidth - FOffsetX below FRangeX means there is content right of the view.
    if (ClientWidth() - FOffsetX < FRangeX && X > ClientWidth() - Zone)
        Result.Include(sdRight);
    if (Y < Zone && FOffsetY != 0)
        Result.Include(sdUp);
    if (ClientHeight() - FOffsetY < FRangeY && Y > ClientHeight() - Zone)
        Result.Include(sdDown);
    // Hovering near an edge scrolls only after the delay.
    if (Result.Empty()) {
        FScrollStartTime = 0;
    } else if (FScrollStartTime == 0) {
        // The first call near an edge only starts the clock and returns no direction. Later calls
        // return directions once FAutoScrollDelay milliseconds have passed.
        FScrollStartTime = timeGetTime();
        Result = TScrollDirections();
    } else if (timeGetTime() - FScrollStartTime < FAutoScrollDelay) {
        Result = TScrollDirections();
    }
    return Result;
}

// Called with each mouse position. It records the directions and starts or stops the scroll timer.
// While panning it returns after recording them, since BeginWheelPanning runs its own timer.
void TBaseVirtualTree::AutoScrollCheck(int X, int Y)
{
    FScrollDirections = DetermineScrollDirections(X, Y);
    if (FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling))
        return;
    const bool Scrolling = FStates.Contains(tsScrollPending) || FStates.Contains(tsScrolling);
    // Near an edge the directions stay empty until the delay is over. The
    // timer runs through that wait as well: a mouse that then rests at the
    // edge sends no move that could start the scroll.
    const bool Waiting = FScrollDirections.Empty() && FScrollStartTime != 0 && CanAutoScroll();
    if ((!FScrollDirections.Empty() || Waiting) && !Scrolling) {
        ChangeState({tsScrollPending}, {});
        SetTimerFor(ScrollTimer, FAutoScrollDelay);
    } else if (FScrollDirections.Empty() && !Waiting && Scrolling) {
        KillTimerFor(ScrollTimer);
        ChangeState({}, {tsScrollPending, tsScrolling});
    }
}

// Runs on each timer tick. It reads the cursor, works out a pixel delta for each direction,
// scrolls, and stops the timer once no direction is left. Inside the client one increment is
// scrolled per tick; outside, the step grows with the distance from the edge; while panning, it is
// the distance beyond the dead zone. Example: vertical increment 20, cursor 3 pixels below the
// client: DeltaY -60.
void TBaseVirtualTree::AutoScrollTick()
{
    TPoint P;
    GetCursorPos(P);
    TRect R = ClientRect();
    const TPoint Origin = ClientToScreen(TPoint{0, 0});
    OffsetRect(R, Origin.X, Origin.Y);
    const bool InRect = PtInRect(R, P);
    const TPoint C = ScreenToClient(P);
    const bool Panning = FStates.Contains(tsWheelPanning) || FStates.Contains(tsWheelScrolling);
    // Outside the client only a rubber band or panning keeps scrolling; any other drag stops
    // there.
    if (!FStates.Contains(tsDrawSelecting) && !InRect && !Panning)
        return;
    int DeltaX = 0;
    int DeltaY = 0;
    // The vertical step is capped at the client height.
    const int V = std::min(FScrollBarOptions->VerticalIncrement(), ClientHeight());
    const int H = FScrollBarOptions->HorizontalIncrement();
    if (FScrollDirections.Contains(sdUp)) {
        if (Panning)
            DeltaY = FLastClickPos.Y - C.Y - PanningDeadZone;
        else if (InRect)
            DeltaY = V;
        else
            DeltaY = V * std::abs(R.Top - P.Y);
        // A direction whose end has been reached is dropped, so the timer stops once every
        // direction is used up.
        if (FOffsetY == 0)
            FScrollDirections.Exclude(sdUp);
    }
    if (FScrollDirections.Contains(sdDown)) {
        // Example: start Y 100, cursor Y 150, dead zone 8: DeltaY = 100 - 150 + 8 = -42, which
        // moves the view 42 pixels down.
        if (Panning)
            DeltaY = FLastClickPos.Y - C.Y + PanningDeadZone;
        else if (InRect)
            DeltaY = -V;
        else
            DeltaY = -V * std::abs(P.Y - R.Bottom);
        if (ClientHeight() - FOffsetY == FRangeY)
            FScrollDirections.Exclude(sdDown);
    }
    if (FScrollDirections.Contains(sdLeft)) {
        if (Panning)
            DeltaX = FLastClickPos.X - C.X - PanningDeadZone;
        else if (InRect)
            DeltaX = H;
        else
            DeltaX = H * std::abs(R.Left - P.X);
        if (FOffsetX == 0)
            FScrollDirections.Exclude(sdLeft);
    }
    if (FScrollDirections.Contains(sdRight)) {
        if (Panning)
            DeltaX = FLastClickPos.X - C.X + PanningDeadZone;
        else if (InRect)
            DeltaX = -H;
        else
            DeltaX = -H * std::abs(P.X - R.Right);
        if (ClientWidth() - FOffsetX == FRangeX)
            FScrollDirections.Exclude(sdRight);
    }
    if (FStates.Contains(tsDrawSelecting)) {
        TRect Clip = ClientRect();
        // Clip is the client rectangle moved by the delta; SetScrollOffset passes it on to
        // ScrollWindow.
        OffsetRect(Clip, DeltaX, DeltaY);
        SetScrollOffset({FOffsetX + DeltaX, FOffsetY + DeltaY}, DefaultScrollUpdateFlags, &Clip);
        // The band ends at the mouse, which now points into other rows: it
        // takes in (or gives back) what scrolled under it, also when the
        // mouse rests and no move comes before the button goes up.
        const TRect Last = FNewSelRect;
        if (UpdateSelectionRect(C.X, C.Y))
            HandleDrawSelection(Last, FNewSelRect);
        // A full repaint shows the band and the changed selection.
        InvalidateTree();
    } else if (DeltaX != 0 || DeltaY != 0) {
        SetScrollOffset({FOffsetX + DeltaX, FOffsetY + DeltaY});
    }
    // The window is painted at once, so each tick shows before the next one.
    if (HandleAllocated())
        UpdateWindow(Handle());
    if (FScrollDirections.Empty() && !Panning) {
        KillTimerFor(ScrollTimer);
        ChangeState({}, {tsScrollPending, tsScrolling});
    }
}

// Starts panning at Position, in client coordinates. It stops edge auto-scroll and shows the
// panning window centred there, with arrows for the axes that can scroll. It then captures the
// mouse so moves outside the window still arrive, and ticks every PanningInterval.
void TBaseVirtualTree::BeginWheelPanning(const TPoint& Position)
{
    KillTimerFor(ScrollTimer);
    ChangeState({tsWheelPanning, tsWheelScrolling}, {});
    FLastClickPos = Position;
    if (HandleAllocated()) {
        const bool Wide = FRangeX > ClientWidth();
        const bool Tall = FRangeY > ClientHeight();
        // When neither axis can scroll, the north-south image is used.
        const TVTPanningWindow::TPanningImage Image = Wide && Tall ? TVTPanningWindow::piMoveAll
                                                      : Wide       ? TVTPanningWindow::piMoveEW
                                                                   : TVTPanningWindow::piMoveNS;
        FPanningWindow = std::make_unique<TVTPanningWindow>(this, Image);
        FPanningWindow->ShowAt(ClientToScreen(Position));
        SetCapture(Handle());
        SetTimerFor(ScrollTimer, PanningInterval);
    }
}

// Picks a cursor name from the mouse's direction relative to the start point, looking only at axes
// that can scroll. Inside the dead zone the cursor shows which axes are available.
void TBaseVirtualTree::UpdatePanningCursor(int X, int Y)
{
    // Only the axes the content can scroll along count.
    const bool Horizontal = FRangeX > ClientWidth();
    const bool Vertical = FRangeY > ClientHeight();
    const int DX = X - FLastClickPos.X;
    const int DY = Y - FLastClickPos.Y;
    const bool East = Horizontal && DX > PanningDeadZone;
    const bool West = Horizontal && DX < -PanningDeadZone;
    const bool South = Vertical && DY > PanningDeadZone;
    const bool North = Vertical && DY < -PanningDeadZone;
    const char* NewCursor = nullptr;
    if (North)
        NewCursor = East ? "VT_MOVENE" : West ? "VT_MOVENW" : "VT_MOVEN";
    else if (South)
        NewCursor = East ? "VT_MOVESE" : West ? "VT_MOVESW" : "VT_MOVES";
    else if (East)
        NewCursor = "VT_MOVEE";
    else if (West)
        NewCursor = "VT_MOVEW";
    else
        NewCursor = Horizontal && Vertical ? "VT_MOVEALL" : Horizontal ? "VT_MOVEEW" : "VT_MOVENS";
    // Names are compared by content, so the cursor is set only when the name actually changes.
    if (FPanningCursor && std::string_view(FPanningCursor) == NewCursor)
        return;
    FPanningCursor = NewCursor;
    ::SetCursor(vtree_private::PanningCursorHandle(NewCursor));
}

// Does nothing unless panning is on. Otherwise it undoes BeginWheelPanning: timer, capture (only
// if this window holds it), states, directions, cursor name and window. It then restores the
// control's own cursor.
void TBaseVirtualTree::EndWheelPanning()
{
    if (!FStates.Contains(tsWheelPanning) && !FStates.Contains(tsWheelScrolling))
        return;
    KillTimerFor(ScrollTimer);
    if (HandleAllocated() && GetCapture() == Handle())
        ReleaseCapture();
    ChangeState({}, {tsWheelPanning, tsWheelScrolling});
    FScrollDirections = TScrollDirections();
    FPanningCursor = nullptr;
    FPanningWindow.reset();
    if (HandleAllocated() && Screen)
        ::SetCursor(Screen->Cursors(Cursor()));
}

// ---- the panning window ----

PRICETAGS_DEFINE_CLASS(TVTPanningWindow)

TVTPanningWindow::TVTPanningWindow(TBaseVirtualTree* Tree, TPanningImage Image)
    : THintWindow(nullptr), FImage(Image)
{
    // The window takes the tree's colour as its background.
    SetColor(Tree->Color());
}

TVTPanningWindow::~TVTPanningWindow() = default;

void TVTPanningWindow::ShowAt(const TPoint& Centre)
{
    // Centre is in screen coordinates; the window is Size pixels square around it.
    const TPoint Corner{Centre.X - Size / 2, Centre.Y - Size / 2};
    // The hint window grows by 4 pixels at the bottom.
    ActivateHint(TRect{Corner.X, Corner.Y, Corner.X + Size, Corner.Y + Size - 4}, AnsiString());
    // The window shows the plate only: the picture drawn on magenta, each
    // row's runs of other pixels make the region.
    TBitmap Picture;
    Picture.SetSize(Size, Size);
    HDC DC = Picture.Canvas()->Handle();
    DrawImage(DC, static_cast<TColor>(Magenta));
    HRGN Shape = CreateRectRgn(0, 0, 0, 0);
    // Each row is scanned for runs of pixels not in the mask colour, and each run adds a one-row
    // rectangle to the region, so the window takes the shape of the round plate.
    for (int Y = 0; Y < Size; ++Y)
        for (int X = 0; X < Size;) {
            if ((GetPixel(DC, X, Y) & 0xFFFFFF) == Magenta) {
                ++X;
                continue;
            }
            const int Start = X;
            while (X < Size && (GetPixel(DC, X, Y) & 0xFFFFFF) != Magenta)
                ++X;
            HRGN Run = CreateRectRgn(Start, Y, X, Y + 1);
            CombineRgn(Shape, Shape, Run, RGN_OR);
            DeleteObject(Run);
        }
    // After a successful SetWindowRgn the system owns the region, so it is not deleted here.
    SetWindowRgn(Handle(), Shape, false);
}

// Draws on the window's colour; the region hides any part outside the plate.
void TVTPanningWindow::Paint()
{
    DrawImage(Canvas()->Handle(), Color());
}

// Draws the round plate with a small centre dot and the arrows for the allowed directions:
// piMoveEW has no vertical arrows, piMoveNS no horizontal ones, and piMoveAll has all four.
void TVTPanningWindow::DrawImage(HDC DC, TColor Background) const
{
    Fill(DC, TRect{0, 0, Size, Size}, Background);
    // The plate.
    const HBRUSH Face = CreateSolidBrush(ColorToRGB(clBtnFace));
    const HPEN Rim = CreatePen(PS_SOLID, 1, ColorToRGB(clBtnShadow));
    HGDIOBJ OldBrush = SelectObject(DC, Face);
    HGDIOBJ OldPen = SelectObject(DC, Rim);
    Ellipse(DC, 1, 1, Size - 1, Size - 1);
    // The centre and the arrows.
    const HBRUSH Ink = CreateSolidBrush(ColorToRGB(clBtnText));
    const HPEN InkPen = CreatePen(PS_SOLID, 1, ColorToRGB(clBtnText));
    SelectObject(DC, Ink);
    SelectObject(DC, InkPen);
    const int C = Size / 2;
    Ellipse(DC, C - 2, C - 2, C + 2, C + 2);
    // The tip is 11 pixels from the centre and the base 6 pixels, 8 pixels wide across the arrow.
    // Example: DX 1, DY 0 gives the tip at (C+11, C) and the base corners at (C+6, C+4) and (C+6,
    // C-4).
    auto Arrow = [&](int DX, int DY) {
        // A triangle 5 pixels deep pointing away from the centre.
        const int TipX = C + DX * 11;
        const int TipY = C + DY * 11;
        const int BaseX = C + DX * 6;
        const int BaseY = C + DY * 6;
        const TPoint P[3] = {{TipX, TipY},
                             {BaseX + DY * 4, BaseY + DX * 4},
                             {BaseX - DY * 4, BaseY - DX * 4}};
        Polygon(DC, P, 3);
    };
    if (FImage != piMoveEW) {
        Arrow(0, -1);
        Arrow(0, 1);
    }
    if (FImage != piMoveNS) {
        Arrow(-1, 0);
        Arrow(1, 0);
    }
    // The original objects are selected back before the delete calls, because a pen or brush still
    // selected into a DC is not freed.
    SelectObject(DC, OldBrush);
    SelectObject(DC, OldPen);
    DeleteObject(Face);
    DeleteObject(Rim);
    DeleteObject(Ink);
    DeleteObject(InkPen);
}

// ---- expand and collapse animation ----

void TBaseVirtualTree::AnimateToggle(PVirtualNode Node, bool Expanding, int64_t Size)
{
    // Animates only with toggle animation on and a duration set, outside update blocks, with a
    // window, a positive size and the node fully visible. Size is compared with pixel distances.
    if (!FOptions->AnimationOptions().Contains(toAnimatedToggle) || FAnimationDuration == 0 ||
        FUpdateCount > 0 || !HandleAllocated() || Size <= 0 || !IsFullyVisible(Node))
        return;
    const TRect Row = NodeDisplayRect(Node, NoColumn, false);
    const int Bottom = ClientHeight();
    if (Row.Bottom <= Row.Top || Row.Bottom >= Bottom)
        return;
    // The movement is capped at the space below the row. Example: client 400, row bottom 300, Size
    // 500: the rows move 100 pixels.
    const int Total = static_cast<int>(std::min<int64_t>(Size, Bottom - Row.Bottom));
    const TRect Band{0, Row.Bottom, ClientWidth(), Bottom};
    HDC DC = GetDC(Handle());
    const DWORD Start = timeGetTime();
    int Done = 0;
    while (Done < Total) {
        const DWORD Elapsed = timeGetTime() - Start;
        // Target is the share of Total due by now; once the duration has passed, it is the whole
        // rest.
        const int Target = Elapsed >= FAnimationDuration
                               ? Total
                               : MulDiv(Total, static_cast<int>(Elapsed),
                                        static_cast<int>(FAnimationDuration));
        const int Step = Target - Done;
        // When no new pixel is due yet, the loop checks the time again.
        if (Step <= 0)
            continue;
        // The rows below slide down (or up); the strip they leave is filled
        // with the tree's colour until the rows are painted in place.
        ScrollDC(DC, 0, Expanding ? Step : -Step, &Band, &Band, nullptr, nullptr);
        // When expanding, the uncovered strip grows down from just under the row; when collapsing,
        // it grows up from the bottom.
        const TRect Strip = Expanding ? TRect{0, Row.Bottom + Done, Band.Right, Row.Bottom + Target}
                                      : TRect{0, Bottom - Target, Band.Right, Bottom - Done};
        if (FHeader->UseColumns()) {
            for (TColumnIndex C : FHeader->Columns()->GetVisibleColumns()) {
                TVirtualTreeColumn* Column = FHeader->Columns()->GetItem(C);
                const int L = Column->GetDisplayLeft();
                const TColor Colour =
                    Column->Options().Contains(coParentColor) ? Color() : Column->Color();
                // Each column's strip gets that column's colour, or the tree's colour for
                // parent-colour columns.
                Fill(DC, TRect{L, Strip.Top, L + Column->Width(), Strip.Bottom}, Colour);
            }
        } else {
            Fill(DC, Strip, Color());
        }
        Done = Target;
    }
    ReleaseDC(Handle(), DC);
}

// Calls Callback once per step until the steps are done, the time runs out, the application ends
// or Callback returns false. Unless the application ends, it then calls it once more with step
// size 0. Example: 255 steps over 200 ms: StepSize starts at 1, but 200/255 rounds down to 0 ms,
// so after the first step StepSize rises to 2, leaving 127 steps of about 1 ms each.
void TBaseVirtualTree::Animate(Cardinal Steps, Cardinal Duration, TVTAnimationCallback Callback,
                               void* Data)
{
    // Animations do not nest: a call while one is running returns at once.
    if (FStates.Contains(tsInAnimation) || Duration == 0)
        return;
    ChangeState({tsInAnimation}, {});
    // The destructor clears tsInAnimation on every way out, including a callback that throws.
    struct AnimationEnd {
        TBaseVirtualTree* Tree;
        ~AnimationEnd() { Tree->ChangeState({}, {tsInAnimation}); }
    } End{this};
    auto Terminated = [] { return Application && Application->Terminated(); };
    int StepSize = std::max(1, static_cast<int>(Round(static_cast<double>(Steps) / Duration)));
    int RemainingSteps = static_cast<int>(Steps) / StepSize;
    int64_t RemainingTime = Duration;
    int Step = 0;
    while (RemainingSteps > 0 && RemainingTime > 0 && !Terminated()) {
        const DWORD Start = timeGetTime();
        if (!Callback(Step, StepSize, Data))
            break;
        // Each step takes its share of the time left.
        const int64_t Slice = RemainingTime / RemainingSteps;
        while (static_cast<int64_t>(timeGetTime() - Start) < Slice) {
        }
        RemainingTime -= static_cast<int64_t>(timeGetTime() - Start);
        Step += StepSize;
        RemainingSteps = (static_cast<int>(Steps) - Step) / StepSize;
        while (RemainingSteps > 0 && RemainingTime > 0 && RemainingTime / RemainingSteps == 0) {
            ++StepSize;
            RemainingSteps = (static_cast<int>(Steps) - Step) / StepSize;
        }
    }
    if (!Terminated())
        Callback(0, 0, Data);
}

// Resolves hatSystemDefault from the system's tooltip settings: no animation gives hatNone, the
// fade setting gives hatFade, and otherwise hatSlide.
THintAnimationType TBaseVirtualTree::EffectiveHintAnimation() const
{
    if (FHintAnimation != hatSystemDefault)
        return FHintAnimation;
    BOOL Animated = false;
    SystemParametersInfo(SPI_GETTOOLTIPANIMATION, 0, &Animated, 0);
    if (!Animated)
        return hatNone;
    BOOL Fade = false;
    SystemParametersInfo(SPI_GETTOOLTIPFADE, 0, &Fade, 0);
    return Fade ? hatFade : hatSlide;
}

// ---- scrolling ------------------------------------------------------------------------------

bool TBaseVirtualTree::SetOffsetXY(int X, int Y)
{
    // The ranges are refreshed first, so the clamp in SetScrollOffset uses current sizes.
    UpdateScrollBars(false);
    return SetScrollOffset({X, Y});
}

// Clamps each offset to the span from client minus range up to 0 and stores it. If neither offset
// moved, it returns false and does nothing else. Offsets are zero or negative: -100 means the view
// starts 100 pixels into the content. Example: client 300, range 1000, request -800 gives -700.
bool TBaseVirtualTree::SetScrollOffset(const TPoint& Value, TScrollUpdateOptions Options,
                                       const TRect* ClipRect)
{
    int X = Value.X;
    int Y = Value.Y;
    // The clamp to 0 comes second, so content smaller than the client always ends at offset 0.
    if (X < ClientWidth() - FRangeX)
        X = ClientWidth() - FRangeX;
    if (X > 0)
        X = 0;
    if (Y < ClientHeight() - FRangeY)
        Y = ClientHeight() - FRangeY;
    if (Y > 0)
        Y = 0;
    const int DeltaX = X - FOffsetX;
    const int DeltaY = Y - FOffsetY;
    if (DeltaX == 0 && DeltaY == 0)
        return false;
    FOffsetX = X;
    FOffsetY = Y;
    // Any open hint is cancelled, since it no longer matches what lies under the mouse.
    Application->CancelHint();
    // Inside an update block or without a window, only the stored offsets change.
    if (FUpdateCount == 0 && HandleAllocated()) {
        if (Options.Contains(suoScrollClientArea)) {
            const int Fixed = FHeader->UseColumns() ? FHeader->FixedAreaWidth() : 0;
            const bool Picture = FOptions->PaintOptions().Contains(toShowBackground) &&
                                 FBackground->Graphic() && !FBackground->Graphic()->Empty();
            if (Picture) {
                // A tiled picture is not moved pixel by pixel: the children
                // (an open editor) move and everything is painted anew.
                for (int I = 0; I < ControlCount(); ++I) {
                    TControl* Child = Controls(I);
                    Child->SetBounds(Child->Left() + DeltaX, Child->Top() + DeltaY,
                                     Child->Width(), Child->Height());
                }
                InvalidateRect(Handle(), nullptr, false);
            } else if (DeltaX != 0 && Fixed > 0) {
                TRect R = ClientRect();
                R.Left = Fixed;
                ScrollWindow(Handle(), DeltaX, 0, &R, &R);
                if (DeltaY != 0)
                    ScrollWindow(Handle(), 0, DeltaY, ClipRect, ClipRect);
            } else {
                ScrollWindow(Handle(), DeltaX, DeltaY, ClipRect, ClipRect);
            }
        }
        if (Options.Contains(suoUpdateNCArea)) {
            const TScrollStyle Bars = FScrollBarOptions->ScrollBars();
            const bool Horizontal = Bars == ssHorizontal || Bars == ssBoth;
            if (DeltaX != 0) {
                if (Options.Contains(suoRepaintHeader) && FHeader->Options().Contains(hoVisible))
                    FHeader->Invalidate();
                // While sizing, and for vertical moves also while the thumb is tracked, the bars
                // are left alone.
                if (!FStates.Contains(tsSizing) && Horizontal)
                    UpdateHorizontalScrollBar(Options.Contains(suoRepaintScrollBars));
            }
            if (DeltaY != 0 && !FStates.Contains(tsThumbTracking) &&
                !FStates.Contains(tsSizing)) {
                UpdateVerticalScrollBar(Options.Contains(suoRepaintScrollBars));
                // Without columns the horizontal range comes from WidestRowExtent, which can
                // change when other rows scroll into view.
                if (!FHeader->UseColumns() && !FStates.Contains(tsDrawSelecting) && Horizontal)
                    UpdateHorizontalScrollBar(Options.Contains(suoRepaintScrollBars));
            }
        }
    }
    // The content moved under a resting mouse: the hot node is the one it
    // now points at, not the one it pointed at before.
    if (HandleAllocated()) {
        TPoint Mouse;
        GetCursorPos(Mouse);
        Mouse = ScreenToClient(Mouse);
        if (PtInRect(ClientRect(), Mouse))
            TrackHotNode(Mouse.X, Mouse.Y);
    }
    // DoScroll runs after all offsets, pixels and bars are up to date.
    DoScroll(DeltaX, DeltaY);
    return true;
}

void TBaseVirtualTree::UpdateScrollBars(bool DoChildren)
{
    // Vertical first, then horizontal.
    UpdateVerticalScrollBar(DoChildren);
    UpdateHorizontalScrollBar(DoChildren);
}

namespace {

// Shows the window's bar for a range over a page, or hides it; the
// position becomes -Offset.
void ShowBar(HWND Wnd, int Bar, int Range, int Page, int Offset, bool AlwaysVisible)
{
    SCROLLINFO Info;
    Info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    // When the page covers the range and the bar need not stay, the bar is reset and hidden.
    // AlwaysVisible adds SIF_DISABLENOSCROLL, so a bar that cannot scroll is shown disabled
    // instead of vanishing.
    if (Page >= Range && !AlwaysVisible) {
        Info.nMin = 0;
        Info.nMax = 0;
        Info.nPage = 0;
        Info.nPos = 0;
        SetScrollInfo(Wnd, Bar, Info, false);
        ShowScrollBar(Wnd, Bar, false);
        return;
    }
    if (AlwaysVisible)
        Info.fMask |= SIF_DISABLENOSCROLL;
    Info.nMin = 0;
    // The bar's maximum is the last pixel of the range.
    Info.nMax = std::max(Range - 1, 0);
    Info.nPage = static_cast<UINT>(std::max(Page, 0));
    Info.nPos = -Offset;
    Info.nTrackPos = -Offset;
    ShowScrollBar(Wnd, Bar, true);
    SetScrollInfo(Wnd, Bar, Info, true);
}

// Pulls a scroll offset back inside a range that shrank (or a window that
// grew). True when it moved: then every shown row moved with it, not only
// the rows whose change shrank the range, and the whole window repaints.
bool KeepOffsetInRange(int& Offset, int Client, int Range)
{
    // Example: client 300, range shrunk to 800, offset -700 becomes -500. Content that fits the
    // client sets the offset to 0.
    const int Old = Offset;
    Offset = Client >= Range ? 0 : std::max(Offset, Client - Range);
    return Offset != Old;
}

} // namespace

void TBaseVirtualTree::UpdateVerticalScrollBar(bool)
{
    // The vertical range is the root's total height without the root's own row height.
    FRangeY = static_cast<int>(FRoot->TotalHeight - FRoot->NodeHeight);
    if (KeepOffsetInRange(FOffsetY, ClientHeight(), FRangeY))
        InvalidateTree();
    // Range and offset are kept current even inside an update block; only the bar itself waits.
    if (!HandleAllocated() || FUpdateCount > 0)
        return;
    const TScrollStyle Bars = FScrollBarOptions->ScrollBars();
    if (Bars != ssVertical && Bars != ssBoth)
        return;
    ShowBar(Handle(), SB_VERT, FRangeY, ClientHeight(), FOffsetY,
            FScrollBarOptions->AlwaysVisible());
}

void TBaseVirtualTree::UpdateHorizontalScrollBar(bool)
{
    // With columns, the range is the total column width; otherwise it is the widest row.
    FRangeX = FHeader->UseColumns() ? FHeader->TotalColumnWidth() : WidestRowExtent();
    if (KeepOffsetInRange(FOffsetX, ClientWidth(), FRangeX))
        InvalidateTree();
    if (!HandleAllocated() || FUpdateCount > 0)
        return;
    const TScrollStyle Bars = FScrollBarOptions->ScrollBars();
    if (Bars != ssHorizontal && Bars != ssBoth)
        return;
    ShowBar(Handle(), SB_HORZ, FRangeX, ClientWidth(), FOffsetX,
            FScrollBarOptions->AlwaysVisible());
}

// Offsets grow toward 0 going up, so a line up adds the increment. The thumb codes read the track
// position, which is the negated offset as ShowBar set it. Codes not listed, such as SB_ENDSCROLL,
// change nothing.
void TBaseVirtualTree::WMVScroll(TWMScroll& Message)
{
    const int Line = std::min(FScrollBarOptions->VerticalIncrement(), ClientHeight());
    int Y = FOffsetY;
    switch (Message.ScrollCode) {
    case SB_LINEUP: Y += Line; break;
    case SB_LINEDOWN: Y -= Line; break;
    case SB_PAGEUP: Y += ClientHeight(); break;
    case SB_PAGEDOWN: Y -= ClientHeight(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO Info;
        Info.fMask = SIF_TRACKPOS;
        GetScrollInfo(Handle(), SB_VERT, Info);
        Y = -Info.nTrackPos;
        break;
    }
    case SB_TOP: Y = 0; break;
    case SB_BOTTOM: Y = -FRangeY; break;
    default: return;
    }
    SetScrollOffset({FOffsetX, Y});
}

// Works like WMVScroll on the horizontal axis; here the line step is not capped at the client
// width.
void TBaseVirtualTree::WMHScroll(TWMScroll& Message)
{
    const int Line = FScrollBarOptions->HorizontalIncrement();
    int X = FOffsetX;
    switch (Message.ScrollCode) {
    case SB_LINELEFT: X += Line; break;
    case SB_LINERIGHT: X -= Line; break;
    case SB_PAGELEFT: X += ClientWidth(); break;
    case SB_PAGERIGHT: X -= ClientWidth(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        SCROLLINFO Info;
        Info.fMask = SIF_TRACKPOS;
        GetScrollInfo(Handle(), SB_HORZ, Info);
        X = -Info.nTrackPos;
        break;
    }
    case SB_LEFT: X = 0; break;
    case SB_RIGHT: X = -FRangeX; break;
    default: return;
    }
    SetScrollOffset({X, FOffsetY});
}

// Any wheel turn ends panning. If the base class handles the event, the tree does not scroll.
bool TBaseVirtualTree::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
    EndWheelPanning();
    if (inherited::DoMouseWheel(Shift, WheelDelta, MousePos))
        return true;
    const bool Ctrl = Shift.Contains(ssCtrl);
    const int Row = static_cast<int>(std::max<Cardinal>(FDefaultNodeHeight, 1));
    const int Step = static_cast<int>(std::max<Cardinal>(FIndent, 1));
    // Pixels one notch (120) moves: taller content scrolls rows (a page
    // with Ctrl or when the system says so), else the view goes sideways
    // by Indent steps (a client width of them with Ctrl). Devices that
    // send small deltas (touchpads) add up until a pixel is due; the rest
    // waits for the next event instead of being dropped.
    const bool Vertical = FRangeY > ClientHeight();
    int64_t PerNotch = 0;
    if (Vertical) {
        UINT Lines = 3;
        SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &Lines, 0);
        const int64_t Page = static_cast<int64_t>(ClientHeight() / Row) * Row;
        // A value of -1 from the system means one page per notch. Page rounds the client height
        // down to whole rows.
        PerNotch = Ctrl || Lines == static_cast<UINT>(-1) ? Page
                                                          : static_cast<int64_t>(Lines) * Row;
    } else {
        PerNotch = Ctrl ? static_cast<int64_t>(ClientWidth() / Step) * Step : Step;
    }
    // Example: 3 lines of 18 pixels and a delta of 40: Total 40*54 = 2160, which scrolls 18 pixels
    // up with a rest of 0. A delta of 50 gives 2700, which scrolls 22 pixels with a rest of 60.
    const int64_t Total = FWheelRest + static_cast<int64_t>(WheelDelta) * PerNotch;
    const int64_t Pixels = Total / 120;
    // Division truncates toward zero, so a negative total keeps a negative rest, and both
    // directions carry their remainder.
    FWheelRest = static_cast<int>(Total % 120);
    if (Pixels != 0) {
        if (Vertical)
            SetScrollOffset({FOffsetX, FOffsetY + static_cast<int>(Pixels)});
        else
            SetScrollOffset({FOffsetX + static_cast<int>(Pixels), FOffsetY});
    }
    return true;
}

// ---- drag image -----------------------------------------------------------------------------

TVTDragImage::TVTDragImage(TBaseVirtualTree* AOwner) : FOwner(AOwner) {}

TVTDragImage::~TVTDragImage()
{
    // Any drag still prepared is ended when the object goes.
    EndDrag();
}

// Builds a blended image list from Picture and starts a system drag with it. ImagePosition is the
// picture's screen corner and HotSpot the mouse; their difference becomes the drag hot spot. The
// image starts hidden until ShowDragImage runs.
void TVTDragImage::PrepareDrag(TBitmap* Picture, const TPoint& ImagePosition, const TPoint& HotSpot)
{
    EndDrag();
    const int W = Picture->Width();
    const int H = Picture->Height();
    if (W <= 0 || H <= 0)
        return;
    // The screen below is never read: the picture is blended towards the
    // tree's colour here, by its own transparency and the two biases, and
    // (with Fade) more towards its border.
    const COLORREF Back = ColorToRGB(FOwner->Color());
    // Pixels in the key colour become transparent. With clNone the key is CLR_INVALID, which no
    // 24-bit pixel value equals.
    const COLORREF Key = FColorKey == clNone ? CLR_INVALID : ColorToRGB(FColorKey) & 0xFFFFFF;
    const TColor Transparent = static_cast<TColor>(0xFF00FF);
    TBitmap Blended;
    Blended.SetSize(W, H);
    const double Size = std::max(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const COLORREF C = static_cast<COLORREF>(Picture->Canvas()->Pixels(X, Y)) & 0xFFFFFF;
            if (C == Key) {
                Blended.Canvas()->SetPixels(X, Y, Transparent);
                continue;
            }
            // Transparency 128 gives an alpha of about 0.5. With Fade, a pixel at the centre keeps
            // all of it, while one at the corner of a square picture (distance 0.71) keeps about
            // exp(-5.7), roughly 0.003.
            double Alpha = FTransparency / 255.0;
            if (FFade) {
                const double DX = (X - W / 2.0) / Size;
                const double DY = (Y - H / 2.0) / Size;
                Alpha *= std::exp(-8 * std::sqrt(DX * DX + DY * DY));
            }
            auto Channel = [&](int Fore, int Under) {
                // Example for one channel: fore 200, pre-bias 0, under 255, alpha 0.5: 227.5 plus
                // 0.5 gives 228, which the post-bias then shifts and the clamp keeps within
                // 0..255.
                const int Pre = std::clamp(Fore + FPreBlendBias, 0, 255);
                const int Mixed = static_cast<int>(Pre * Alpha + Under * (1 - Alpha) + 0.5);
                return std::clamp(Mixed + FPostBlendBias, 0, 255);
            };
            COLORREF Out = RGB(Channel(GetRValue(C), GetRValue(Back)),
                               Channel(GetGValue(C), GetGValue(Back)),
                               Channel(GetBValue(C), GetBValue(Back)));
            // Keep the mask colour for the left-out pixels only.
            if (Out == 0xFF00FF)
                Out = 0xFE00FF;
            Blended.Canvas()->SetPixels(X, Y, static_cast<TColor>(Out));
        }
    FList = std::make_unique<TCustomImageList>(nullptr, W, H);
    FList->AddMasked(&Blended, Transparent);
    FSize = TSize{W, H};
    FImagePosition = ImagePosition;
    FLastPosition = HotSpot;
    // The hot spot handed over is relative to the image's top-left corner.
    ImageList_BeginDrag(FList->Handle(), 0, HotSpot.X - ImagePosition.X,
                        HotSpot.Y - ImagePosition.Y);
    FPrepared = true;
    FInDrag = true;
    // The image starts hidden; ShowDragImage puts it on screen.
    FHidden = true;
}

// Does nothing unless a drag is prepared and the image is hidden. A null window makes the position
// count in screen coordinates.
void TVTDragImage::ShowDragImage()
{
    if (!FPrepared || !FHidden)
        return;
    FHidden = false;
    ImageList_DragEnter(nullptr, FLastPosition.X, FLastPosition.Y);
}

void TVTDragImage::HideDragImage()
{
    // Hiding leaves the drag itself running; ShowDragImage can bring the image back.
    if (!Visible())
        return;
    FHidden = true;
    ImageList_DragShowNolock(false);
}

// Movement since the last position, with the blocked axis set to zero by FRestriction. Example:
// vertical only, from (10,10) to (15,30), gives (0,20).
TPoint TVTDragImage::Moved(const TPoint& P) const
{
    TPoint Delta{P.X - FLastPosition.X, P.Y - FLastPosition.Y};
    if (FRestriction == dmrVerticalOnly)
        Delta.X = 0;
    if (FRestriction == dmrHorizontalOnly)
        Delta.Y = 0;
    return Delta;
}

bool TVTDragImage::WillMove(const TPoint& P) const
{
    const TPoint D = Moved(P);
    return Visible() && (D.X != 0 || D.Y != 0);
}

// Moves both stored positions by the allowed delta. ForceRepaint makes it issue DragMove even
// without movement. It returns whether the image moved.
bool TVTDragImage::DragTo(const TPoint& P, bool ForceRepaint)
{
    const TPoint D = Moved(P);
    const bool Moves = D.X != 0 || D.Y != 0;
    if (!Moves && !ForceRepaint)
        return false;
    FImagePosition.X += D.X;
    FImagePosition.Y += D.Y;
    FLastPosition.X += D.X;
    FLastPosition.Y += D.Y;
    if (Visible())
        ImageList_DragMove(FLastPosition.X, FLastPosition.Y);
    return Moves;
}

void TVTDragImage::EndDrag()
{
    // Without a prepared drag there is nothing to end.
    if (!FPrepared)
        return;
    HideDragImage();
    ImageList_EndDrag();
    FPrepared = false;
    FInDrag = false;
    FList.reset();
}

TRect TVTDragImage::GetDragImageRect() const
{
    return TRect{FImagePosition.X, FImagePosition.Y, FImagePosition.X + FSize.cx,
                 FImagePosition.Y + FSize.cy};
}

// Paints the selected rows under a FDragWidth by FDragHeight window centred on HotSpot, in client
// coordinates, into a bitmap and hands that to the drag image. Example: hot spot (60,30), offsets
// 0, size 200 by 100: the window starts at (-40,-20) and is cut to 0..160 by 0..80.
void TBaseVirtualTree::PrepareDragImage(const TPoint& HotSpot)
{
    if (FDragImageKind == diNoImage || FDragWidth <= 0 || FDragHeight <= 0)
        return;
    // The window around the hot spot in tree coordinates; what lies above
    // or left of the tree's origin is cut off.
    TRect Window{HotSpot.X - FOffsetX - FDragWidth / 2, HotSpot.Y - FOffsetY - FDragHeight / 2, 0,
                 0};
    Window.Right = Window.Left + FDragWidth;
    Window.Bottom = Window.Top + FDragHeight;
    Window.Left = std::max(Window.Left, 0);
    Window.Top = std::max(Window.Top, 0);
    if (Window.Right <= Window.Left || Window.Bottom <= Window.Top)
        return;
    TBitmap Picture;
    Picture.SetSize(Window.Width(), Window.Height());
    Picture.Canvas()->Brush()->SetColor(Color());
    Picture.Canvas()->FillRect(TRect{0, 0, Window.Width(), Window.Height()});
    TVTInternalPaintOptions Options{poDrawSelection, poSelectedOnly};
    if (FDragImageKind == diMainColumnOnly)
        Options.Include(poMainOnly);
    PaintTree(Picture.Canvas(), Window, TPoint{0, 0}, Options);
    // Adding the offsets turns the tree coordinates back into client coordinates, which
    // ClientToScreen then turns into screen coordinates.
    const TPoint Corner = ClientToScreen(TPoint{Window.Left + FOffsetX, Window.Top + FOffsetY});
    FDragImage->PrepareDrag(&Picture, Corner, ClientToScreen(HotSpot));
}

// ---- hint window ----------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TVirtualTreeHintWindow)

bool HintWindowDestroyed = false;

TVirtualTreeHintWindow::TVirtualTreeHintWindow(TComponent* AOwner) : THintWindow(AOwner)
{
    // The flag is shared by every window of this class; each new window clears it.
    HintWindowDestroyed = false;
}

TVirtualTreeHintWindow::~TVirtualTreeHintWindow()
{
    // AnimationCallback stops an animation once this flag is set, because the message processing
    // between steps can destroy the window.
    HintWindowDestroyed = true;
}

void TVirtualTreeHintWindow::WndProc(TMessage& Message)
{
    // The text-setting messages are ignored, since the text comes from FHintData. Erasing reports
    // done and non-client painting does nothing, so Paint alone draws the window.
    switch (Message.Msg) {
    case WM_SETTEXT:
    case CM_TEXTCHANGED:
        return;
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        Message.Result = 0;
        return;
    case WM_DESTROY:
    case WM_NCDESTROY:
        // The application hides its hint by destroying the window, and the
        // window layer ends a window with WM_NCDESTROY alone: a hidden hint
        // must name no tree or node, and a stop meant for an animation that
        // has ended must not stop the next.
        FHintData = TVTHintData();
        FAnimation = hatNone;
        FSlideRows = -1;
        // Cleared here as well, so a window made later does not start with the flag set.
        HintWindowDestroyed = false;
        break;
    default:
        break;
    }
    THintWindow::WndProc(Message);
}

// Non-client mouse moves and key messages never count. Other messages count only when the base
// class says so and the window exists and is shown.
bool TVirtualTreeHintWindow::IsHintMsg(const MSG& Msg)
{
    const UINT M = Msg.message;
    if (M == WM_NCMOUSEMOVE || (M >= WM_KEYFIRST && M <= WM_KEYLAST))
        return false;
    return THintWindow::IsHintMsg(Msg) && HandleAllocated() && Visible();
}

// An empty rectangle cancels the hint. Otherwise it places the hint, chooses the animation and
// prepares the window for it: layered at alpha 0 for a fade, an empty region for a slide. It then
// shows the window topmost and runs the animation through the tree's Animate, which returns when
// the animation ends.
void TVirtualTreeHintWindow::ActivateHint(TRect Rect, const AnsiString&)
{
    if (IsRectEmpty(Rect)) {
        Application->CancelHint();
        return;
    }
    TBaseVirtualTree* Tree = FHintData.Tree;
    const bool WasAnimating = Tree && Tree->TreeStates().Contains(tsInAnimation);
    // The animation running (this hint's previous one, further out on the
    // stack) ends; a cancel left from an earlier one must not stop this one.
    if (Tree)
        Tree->ChangeState({}, {tsInAnimation, tsCancelHintAnimation});
    const int W = Rect.Width();
    const int H = Rect.Height();
    // The window is placed and sized while hidden, so fitting it to the desktop and setting up the
    // animation happen out of sight.
    SetWindowPos(Handle(), nullptr, Rect.Left, Rect.Top, W, H,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_HIDEWINDOW);
    Rect = HintRectInsideDesktop(Rect);

    // Without a duration nothing would step the animation: the hint would
    // stay unseen. It shows at once instead.
    FAnimation = Tree && Tree->AnimationDuration() > 0 ? Tree->EffectiveHintAnimation() : hatNone;
    if (FAnimation == hatSystemDefault)
        FAnimation = hatNone;
    // Hidden until the animation's first step: fully transparent for a
    // fade, no rows for a slide.
    const HWND Wnd = Handle();
    const auto ExStyle = static_cast<uint32_t>(GetWindowLong(Wnd, GWL_EXSTYLE));
    if (FAnimation == hatFade) {
        SetWindowLong(Wnd, GWL_EXSTYLE, ExStyle | WS_EX_LAYERED);
        SetLayeredWindowAttributes(Wnd, 0, 0, LWA_ALPHA);
    } else {
        SetWindowLong(Wnd, GWL_EXSTYLE, ExStyle & ~uint32_t(WS_EX_LAYERED));
    }
    FSlideRows = FAnimation == hatSlide ? 0 : -1;
    SetWindowRgn(Wnd, FAnimation == hatSlide ? CreateRectRgn(0, 0, 0, 0) : nullptr, false);
    // The tree paints its pending areas first, so they are not left unpainted while the animation
    // loop runs.
    if (Tree)
        Tree->Update();
    FVisible = true;
    SetWindowPos(Wnd, HWND_TOPMOST, Rect.Left, Rect.Top, W, H, SWP_SHOWWINDOW | SWP_NOACTIVATE);

    const TVTAnimationCallback Step(this, &TVirtualTreeHintWindow::AnimationCallback);
    switch (FAnimation) {
    case hatFade:
        ValidateRect(Wnd, nullptr);
        // A fade has 255 alpha steps over twice the duration; a slide has one step per pixel row
        // of the hint.
        Tree->Animate(255, 2 * Tree->AnimationDuration(), Step, nullptr);
        break;
    case hatSlide:
        ValidateRect(Wnd, nullptr);
        Tree->Animate(static_cast<Cardinal>(H), Tree->AnimationDuration(), Step, nullptr);
        break;
    case hatNone:
    case hatSystemDefault:
        Invalidate();
        break;
    }
    // If this call interrupted an earlier animation, the cancel state is set on the way out, so
    // the earlier Animate loop, still running further out on the stack, stops at its next
    // callback.
    if (WasAnimating && !HintWindowDestroyed && HandleAllocated())
        Tree->ChangeState({tsCancelHintAnimation}, {});
}

bool TVirtualTreeHintWindow::AnimationCallback(int Step, int StepSize, void*)
{
    // Stops the animation once the window is gone, hidden, without a tree, or cancelled by the
    // tree's state.
    if (HintWindowDestroyed || !HandleAllocated() || !Visible() ||
        !FHintData.Tree || FHintData.Tree->TreeStates().Contains(tsCancelHintAnimation))
        return false;
    InternalPaint(Step, StepSize);
    // Messages run between steps. They may hide or destroy the window, which the checks above
    // catch at the next step.
    Application->ProcessMessages();
    return true;
}

void TVirtualTreeHintWindow::InternalPaint(int Step, int StepSize)
{
    const HWND Wnd = Handle();
    // Animate signals its final call with a step size of 0.
    const bool Last = StepSize == 0;
    switch (FAnimation) {
    case hatFade:
        // Step 0 of a fade paints the content once while the window is still transparent; later
        // steps only raise the alpha. Example: step 255 gives MulDiv 256, which is capped at 255.
        if (Step == 0 && !Last) {
            Invalidate();
            UpdateWindow(Wnd);
        }
        SetLayeredWindowAttributes(
            Wnd, 0, static_cast<Byte>(Last ? 255 : std::min(255, MulDiv(Step, 256, 255))),
            LWA_ALPHA);
        return;
    case hatSlide:
        // The region grows by rows, and Paint shifts the content so the rows shown are the hint's
        // bottom ones. The last step removes the region.
        FSlideRows = Last ? -1 : std::min(Step, ClientHeight());
        SetWindowRgn(Wnd, Last ? nullptr : CreateRectRgn(0, 0, ClientWidth(), FSlideRows),
                     false);
        Invalidate();
        UpdateWindow(Wnd);
        return;
    case hatNone:
    case hatSystemDefault:
        Invalidate();
        UpdateWindow(Wnd);
        return;
    }
}

bool TVirtualTreeHintWindow::TooltipMode() const
{
    // Tooltip mode needs a tree, a node and the tree's hint mode set to hmTooltip.
    return FHintData.Tree && FHintData.Node && FHintData.Tree->HintMode() == hmTooltip;
}

TFont* TVirtualTreeHintWindow::HintFontFor() const
{
    // Tooltips use the tree's font so they match the node text; plain hints use the screen's hint
    // font.
    return TooltipMode() ? FHintData.Tree->Font() : Screen->HintFont();
}

const std::u16string& TVirtualTreeHintWindow::Text() const
{
    // A default hint text, when set, wins over the node's hint text.
    return FHintData.DefaultHint.empty() ? FHintData.HintText : FHintData.DefaultHint;
}

// Stores the hint data, sets text direction and alignment from the column or the tree, and
// measures the text. In hint mode the text is measured up to MaxWidth. In tooltip mode a single
// line takes the node's display rectangle; multi-line text is measured wrapped, starting from the
// node's rectangle. A null data pointer, no tree or empty text give an empty rectangle.
TRect TVirtualTreeHintWindow::CalcHintRect(int MaxWidth, const AnsiString&, void* AData)
{
    if (!AData)
        return TRect();
    FHintData = *static_cast<const TVTHintData*>(AData);
    TBaseVirtualTree* Tree = FHintData.Tree;
    if (!Tree)
        return TRect();
    // A draw tree has no hint text of its own: its host sizes the hint.
    if (auto* Draw = dynamic_cast<TCustomVirtualDrawTree*>(Tree); Draw && FHintData.Node) {
        TRect R;
        // The host fills R with the size it wants; it is returned unchanged.
        Draw->DoGetHintSize(FHintData.Node, FHintData.Column, R);
        FHintData.HintRect = R;
        return R;
    }
    TVTHeader* Header = Tree->Header();
    if (Header->Columns()->IsValidColumn(FHintData.Column)) {
        TVirtualTreeColumn* C = Header->Columns()->GetItem(FHintData.Column);
        FHintData.BiDiMode = C->BiDiMode();
        FHintData.Alignment = C->Alignment();
    } else {
        FHintData.BiDiMode = Tree->BiDiMode();
        FHintData.Alignment = Tree->Alignment();
    }
    // Right-to-left reading swaps left and right alignment; centred text stays centred.
    if (FHintData.BiDiMode != bdLeftToRight && FHintData.Alignment != taCenter)
        FHintData.Alignment =
            FHintData.Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    const std::u16string& T = Text();
    if (T.empty())
        return TRect();
    HDC DC = GetDC(nullptr);
    const HGDIOBJ Old = SelectObject(DC, HintFontFor()->Handle());
    TEXTMETRIC TM;
    GetTextMetrics(DC, TM);
    FTextHeight = TM.tmHeight;
    TRect R;
    if (!TooltipMode()) {
        FHintData.LineBreakStyle = hlbDefault;
        R = TRect{0, 0, MaxWidth, FTextHeight};
        DrawTextW(DC, T.data(), static_cast<int>(T.size()), R, DT_CALCRECT | DT_NOPREFIX);
        // The rectangle is 6 pixels taller than the text and two text margins plus 2 pixels wider.
        R.Bottom += 6;
        R.Right += 2 * Tree->TextMargin() + 2;
    } else {
        if (FHintData.LineBreakStyle == hlbDefault)
            FHintData.LineBreakStyle =
                FHintData.Node->Has(vsMultiline) ? hlbForceMultiLine : hlbForceSingleLine;
        if (FHintData.LineBreakStyle == hlbForceSingleLine) {
            R = Tree->NodeDisplayRect(FHintData.Node, FHintData.Column, true, true);
            if (Tree->TreeOptions()->PaintOptions().Contains(toShowHorzGridLines))
                --R.Bottom;
        } else {
            const TRect Node = Tree->NodeDisplayRect(FHintData.Node, FHintData.Column, false, true);
            R = Node;
            DrawTextW(DC, T.data(), static_cast<int>(T.size()), R,
                      DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            R.Right += Tree->TextMargin() + 1;
            // The node shows the whole text already: no tooltip.
            const TRect Client{0, 0, Tree->ClientWidth() + 3, Tree->ClientHeight() + 3};
            // Example: node height 18, measured height 16: 20 is at least 16, so if the text also
            // lies within the client area, no tooltip is shown.
            if (static_cast<int>(Tree->NodeHeight(FHintData.Node)) + 2 >= R.Height() &&
                R.Left >= Client.Left && R.Top >= Client.Top && R.Right <= Client.Right &&
                R.Bottom <= Client.Bottom)
                R = TRect();
        }
    }
    SelectObject(DC, Old);
    ReleaseDC(nullptr, DC);
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return TRect();
    InflateRect(R, 1, 1);
    // Only the size is kept: the rectangle starts at (-1,-1) with R's width and height, after R
    // was grown by 1 on each side.
    return TRect{-1, -1, -1 + R.Width(), -1 + R.Height()};
}

// A slide moves the drawing up by the rows not yet shown. Example: client height 40 with 10 rows
// shown moves R up 30, so the hint's last 10 rows fill the visible strip.
void TVirtualTreeHintWindow::Paint()
{
    TCanvas* C = Canvas();
    HDC DC = C->Handle();
    TRect R = ClientRect();
    // A slide shows the hint's bottom rows at the window's top.
    if (FSlideRows >= 0)
        OffsetRect(R, 0, FSlideRows - R.Height());
    // A draw tree's host paints its node's hint itself.
    if (auto* Draw = dynamic_cast<TCustomVirtualDrawTree*>(FHintData.Tree);
        Draw && FHintData.Node) {
        Draw->DoDrawHint(C, FHintData.Node, R, FHintData.Column);
        return;
    }
    // Default hint: a black frame on the info background, with the text inset 1 pixel plus the
    // tree's text margin.
    C->Pen()->SetColor(clBlack);
    C->Brush()->SetColor(clInfoBk);
    C->Rectangle(R);
    const std::u16string& T = Text();
    if (T.empty() || !FHintData.Tree)
        return;
    SelectObject(DC, HintFontFor()->Handle());
    SetTextColor(DC, ColorToRGB(clInfoText));
    SetBkMode(DC, TRANSPARENT);
    TRect TextRect = R;
    InflateRect(TextRect, -1, -1);
    const int Margin = FHintData.Tree->TextMargin();
    UINT Flags = DT_NOPREFIX;
    // Right-to-left text is aligned right and keeps a margin one pixel narrower on that side.
    if (FHintData.BiDiMode != bdLeftToRight) {
        Flags |= DT_RIGHT | DT_RTLREADING;
        TextRect.Right -= Margin - 1;
    } else {
        TextRect.Left += Margin;
    }
    // Forced multi-line text wraps, a tooltip stays on one centred line, and a plain hint moves
    // its text down 2 pixels.
    if (FHintData.LineBreakStyle == hlbForceMultiLine)
        Flags |= DT_WORDBREAK;
    else if (TooltipMode())
        Flags |= DT_SINGLELINE | DT_VCENTER;
    else
        TextRect.Top += 2;
    DrawTextW(DC, T.data(), static_cast<int>(T.size()), TextRect, Flags);
}
