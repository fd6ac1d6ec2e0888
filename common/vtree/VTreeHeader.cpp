// The header and its columns: the column model (creation index against
// display position, widths, auto-size and spring columns), the header's
// properties, its mouse handling in the tree's frame and its stream.

#include "common/vtree/VTree.h"
#include "common/vtree/VTreePrivate.h"

#include "platform/forms/Forms.h"
#include "platform/winapi/Messages.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <cmath>

// ---- column ---------------------------------------------------------------------------------


TVirtualTreeColumn::TVirtualTreeColumn(TCollection* Collection) : TCollectionItem(Collection)
{
    if (Collection)
        FPosition = Collection->Count() - 1;
    // When the column belongs to a collection, its colour and bidi mode start as the tree's own
    // values, the same values that switching coParentColor or coParentBidiMode on would copy in
    // SetOptions.
    if (TVirtualTreeColumns* Columns = Owner()) {
        TBaseVirtualTree* Tree = Columns->Header()->Treeview();
        FBiDiMode = Tree->BiDiMode();
        FColor = Tree->Color();
    }
}

TVirtualTreeColumn::~TVirtualTreeColumn()
{
    // Clear and the collection's destructor set FClearing, so a column freed by them skips
    // IndexDeleted. Clear resets the hover, down, track and click indices itself, and the
    // destructor has nothing left to renumber.
    if (TVirtualTreeColumns* Columns = Owner(); Columns && !Columns->FClearing)
        Columns->IndexDeleted(Index());
}

TVirtualTreeColumns* TVirtualTreeColumn::Owner() const
{
    // The collection cast to the columns type. A static_cast of a null collection stays null, so
    // every caller tests the result before using the header or the tree.
    return static_cast<TVirtualTreeColumns*>(Collection());
}

void TVirtualTreeColumn::SetText(const std::u16string& Value)
{
    // An unchanged text sends no change notification and causes no repaint.
    if (FText == Value)
        return;
    FText = Value;
    // Changed(false) reports only this item, so the columns' Update repaints just this column's
    // part of the header instead of laying out the whole tree.
    Changed(false);
}

void TVirtualTreeColumn::SetWidth(int Value)
{
    // The upper bound is max(FMinWidth, FMaxWidth), so an inverted pair still yields a valid
    // range: with min 10, max 5 and a request of 50, the width becomes 10.
    Value = std::clamp(Value, FMinWidth, std::max(FMinWidth, FMaxWidth));
    if (Value == FWidth)
        return;
    TVirtualTreeColumns* Columns = Owner();
    TVTHeader* Header = Columns ? Columns->Header() : nullptr;
    const bool AutoResize = Header && Header->Options().Contains(hoAutoResize);
    // FLastWidth takes the old width even when the write below is skipped; RestoreColumns later
    // resizes each resizable column back to this value.
    FLastWidth = FWidth;
    // With auto-resize the auto-size column's width is the client's rest:
    // asking it for another only remembers the request.
    if (!(AutoResize && Index() == Header->AutoSizeIndex()))
        FWidth = Value;
    // A column without a collection only stores the width; there are no positions, events or
    // repaint.
    if (!Columns)
        return;
    // Lefts of this and every later column are recomputed before the resize event, so handlers see
    // the new bounds.
    Columns->UpdatePositions();
    TBaseVirtualTree* Tree = Header->Treeview();
    // While the tree or the header is loading, only the value and the layout are kept; auto-size,
    // the resize event and the repaint wait until loading ends.
    if (Tree->ComponentState().Contains(csLoading) || Header->Loading())
        return;
    // Passing this column as the current index makes AdjustAutoSize hand the difference to the
    // next visible column when this one sits at or right of the auto-size column.
    if (AutoResize)
        Columns->AdjustAutoSize(Index());
    // Inside the columns' update bracket widths change silently.
    if (Columns->UpdateCount() == 0)
        Tree->DoColumnResize(Index());
    // The scroll bar and the repaint happen even inside the update bracket; only the resize event
    // is held back there.
    Tree->UpdateHorizontalScrollBar(false);
    Tree->Invalidate();
}

void TVirtualTreeColumn::SetMinWidth(int Value)
{
    // A negative minimum becomes 0 and a minimum above the maximum is capped to it; SetWidth then
    // reclamps the current width into the new range.
    Value = std::max(Value, 0);
    if (Value > FMaxWidth)
        Value = FMaxWidth;
    FMinWidth = Value;
    SetWidth(FWidth);
}

void TVirtualTreeColumn::SetMaxWidth(int Value)
{
    // A maximum below the minimum is raised to it, so this setter never leaves the pair inverted.
    if (Value < FMinWidth)
        Value = FMinWidth;
    FMaxWidth = Value;
    SetWidth(FWidth);
}

void TVirtualTreeColumn::SetPosition(int Value)
{
    // Without a collection or while loading, only the number is stored and the position map is
    // left alone; Update marks the positions for repair during loading, and UpdatePositions skips
    // until FixPositions has run.
    TVirtualTreeColumns* Columns = Owner();
    if (!Columns || Columns->Header()->Treeview()->ComponentState().Contains(csLoading) ||
        Columns->Header()->Loading()) {
        FPosition = Value;
        return;
    }
    // The request is clamped to existing positions: with 5 columns, 9 becomes 4 and -2 becomes 0.
    Value = std::clamp(Value, 0, Columns->Count() - 1);
    if (Value != FPosition)
        Columns->MoveColumn(this, Value);
    // A fixed area stays one block: the neighbour decides.
    const int Neighbour = FOptions.Contains(coFixed) && FPosition > 0 ? FPosition - 1
                                                                      : FPosition + 1;
    // If the chosen neighbour does not exist, ColumnAtPosition gives NoColumn and coFixed stays as
    // it was. Otherwise the column copies the neighbour's flag, so a fixed column moved to
    // position 3 after a scrolling column at 2 loses coFixed.
    const TColumnIndex Other = Columns->ColumnAtPosition(Neighbour);
    if (Other >= 0) {
        if (Columns->GetItem(Other)->FOptions.Contains(coFixed))
            FOptions.Include(coFixed);
        else
            FOptions.Exclude(coFixed);
    }
}

void TVirtualTreeColumn::SetStyle(TVirtualTreeColumnStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        Changed(false);
    }
}

void TVirtualTreeColumn::SetImageIndex(int Value)
{
    if (FImageIndex != Value) {
        FImageIndex = Value;
        Changed(false);
    }
}

void TVirtualTreeColumn::SetBiDiMode(TBiDiMode Value)
{
    if (FBiDiMode == Value)
        return;
    FBiDiMode = Value;
    // An explicitly set bidi mode detaches the column from the tree's bidi mode.
    FOptions.Exclude(coParentBidiMode);
    Changed(false);
}

void TVirtualTreeColumn::SetLayout(TVTHeaderColumnLayout Value)
{
    if (FLayout != Value) {
        FLayout = Value;
        Changed(false);
    }
}

void TVirtualTreeColumn::SetMargin(int Value)
{
    // A negative margin is replaced by 4, not by 0.
    if (Value < 0)
        Value = 4;
    if (FMargin != Value) {
        FMargin = Value;
        Changed(false);
    }
}

void TVirtualTreeColumn::SetSpacing(int Value)
{
    if (FSpacing != Value) {
        FSpacing = Value;
        Changed(false);
    }
}

void TVirtualTreeColumn::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        Changed(false);
    }
}

void TVirtualTreeColumn::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    // An explicit colour detaches the column from the tree's colour.
    FOptions.Exclude(coParentColor);
    Changed(false);
}

void TVirtualTreeColumn::SetOptions(TVTColumnOptions Value)
{
    if (FOptions == Value)
        return;
    // The old set is kept so that only transitions, not options that are merely present, trigger
    // the copies below.
    const TVTColumnOptions Old = FOptions;
    FOptions = Value;
    TVirtualTreeColumns* Columns = Owner();
    TBaseVirtualTree* Tree = Columns ? Columns->Header()->Treeview() : nullptr;
    // Switching a parent option on copies the tree's current value once; later tree changes are
    // not picked up here.
    if (Tree && Value.Contains(coParentBidiMode) && !Old.Contains(coParentBidiMode))
        FBiDiMode = Tree->BiDiMode();
    if (Tree && Value.Contains(coParentColor) && !Old.Contains(coParentColor))
        FColor = Tree->Color();
    // Turning spring on clears the fractional pixels that AdjustSpringColumns carries between
    // resizes.
    if (Value.Contains(coAutoSpring) && !Old.Contains(coAutoSpring))
        FSpringRest = 0;
    Changed(false);
    // The option change still notifies the collection, but repaint and scroll-bar work wait while
    // the tree loads.
    if (!Tree || Tree->ComponentState().Contains(csLoading))
        return;
    const bool VisibleChanged = Old.Contains(coVisible) != Value.Contains(coVisible);
    // The repaint happens only for a visibility change or a newly parented colour, and only
    // outside the tree's update bracket with a window. Only a visibility change alters the total
    // width, so only it touches the scroll bar.
    if ((VisibleChanged || (Value.Contains(coParentColor) && !Old.Contains(coParentColor))) &&
        Tree->UpdateCount() == 0 && Tree->HandleAllocated()) {
        Tree->Invalidate();
        if (VisibleChanged)
            Tree->UpdateHorizontalScrollBar(false);
    }
}

void TVirtualTreeColumn::GetAbsoluteBounds(int& Left, int& Right) const
{
    // Bounds in unscrolled column coordinates: FLeft as UpdatePositions set it, without the tree's
    // horizontal offset.
    Left = FLeft;
    Right = FLeft + FWidth;
}

int TVirtualTreeColumn::GetDisplayLeft() const
{
    TVirtualTreeColumns* Columns = Owner();
    // Visible fixed columns do not scroll, so they keep FLeft; every other column is shifted by
    // the tree's OffsetX to where it is drawn.
    if (!Columns || (FOptions.Contains(coVisible) && FOptions.Contains(coFixed)))
        return FLeft;
    return FLeft + Columns->Header()->Treeview()->OffsetX();
}

bool TVirtualTreeColumn::Equals(const TVirtualTreeColumn& O) const
{
    // Only stored properties are compared; derived layout state such as FLeft, FLastWidth and
    // FSpringRest does not count.
    return FBiDiMode == O.FBiDiMode && FImageIndex == O.FImageIndex && FLayout == O.FLayout &&
           FMargin == O.FMargin && FMaxWidth == O.FMaxWidth && FMinWidth == O.FMinWidth &&
           FPosition == O.FPosition && FSpacing == O.FSpacing && FStyle == O.FStyle &&
           FText == O.FText && FHint == O.FHint && FWidth == O.FWidth &&
           FAlignment == O.FAlignment && FColor == O.FColor && FTag == O.FTag &&
           FOptions == O.FOptions;
}

void TVirtualTreeColumn::Assign(TPersistent* Source)
{
    // A source that is not a column goes to the base class's Assign.
    auto* S = dynamic_cast<TVirtualTreeColumn*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    // Options are cleared silently first. SetOptions at the end then sees a change from an empty
    // set, so any parent flags in the source fetch the tree's colour and bidi mode again and
    // override the values copied just above.
    FOptions = TVTColumnOptions();
    SetBiDiMode(S->FBiDiMode);
    SetImageIndex(S->FImageIndex);
    SetLayout(S->FLayout);
    SetMargin(S->FMargin);
    // The maximum is set before the minimum, and each setter reclamps the current width against
    // the range it has so far.
    SetMaxWidth(S->FMaxWidth);
    SetMinWidth(S->FMinWidth);
    // SetPosition moves this column in the position map unless the tree is loading.
    SetPosition(S->FPosition);
    SetSpacing(S->FSpacing);
    SetStyle(S->FStyle);
    SetText(S->FText);
    FHint = S->FHint;
    // The width comes after both limits, so it is clamped against the copied range.
    SetWidth(S->FWidth);
    SetAlignment(S->FAlignment);
    SetColor(S->FColor);
    FTag = S->FTag;
    SetOptions(S->FOptions);
    Changed(false);
}

AnsiString TVirtualTreeColumn::GetDisplayName()
{
    // When every character fits in a byte, the text is copied one byte per character (so "Größe"
    // stays readable); any wider character makes the name "Column" followed by the index.
    const bool Narrow = std::all_of(FText.begin(), FText.end(),
                                    [](char16_t C) { return C <= 0xFF; });
    if (!Narrow)
        return Format("Column %d", {Index()});
    AnsiString Result;
    for (char16_t C : FText)
        Result += static_cast<char>(C);
    return Result;
}

void TVirtualTreeColumn::ComputeHeaderLayout(HDC DC, const TRect& Client,
                                             bool UseHeaderGlyph, bool UseSortGlyph,
                                             TPoint& HeaderGlyphPos, TPoint& SortGlyphPos,
                                             TRect& TextBounds) const
{
    // Outputs are reset first, so an early return leaves both glyph points at the origin and an
    // empty text rectangle.
    HeaderGlyphPos = SortGlyphPos = TPoint{0, 0};
    TextBounds = TRect();
    TVTHeader* Header = Owner()->Header();
    TCustomImageList* Images = Header->Images();
    // A header glyph needs an image list; without one, the request is dropped and its size is
    // zero.
    UseHeaderGlyph = UseHeaderGlyph && Images;
    // With no text and no glyph, nothing is placed and the outputs keep their zero values.
    if (FText.empty() && !UseHeaderGlyph && !UseSortGlyph)
        return;
    TAlignment Align = FAlignment;
    // Outside left-to-right, left and right alignment swap so the layout mirrors; centred stays
    // centred.
    if (FBiDiMode != bdLeftToRight && Align != taCenter)
        Align = Align == taLeftJustify ? taRightJustify : taLeftJustify;
    const int Width = Client.Width();
    const int Height = Client.Height();
    const TSize GlyphSize = UseHeaderGlyph ? TSize{Images->Width(), Images->Height()} : TSize{0, 0};
    const TSize SortSize = UseSortGlyph ? TSize{SortGlyphSize, SortGlyphSize} : TSize{0, 0};
    TSize TextSize{0, 0};
    if (!FText.empty()) {
        GetTextExtentPoint32W(DC, FText.data(), static_cast<int>(FText.size()),
                              TextSize);
        // The measured text width gains two pixels.
        TextSize.cx += 2;
    }
    // The glyph-to-text gap only exists when there is text; with a glyph alone, TextSpacing is 0.
    const int TextSpacing = FText.empty() ? 0 : FSpacing;
    // The sort glyph is always centred vertically, whatever the layout.
    SortGlyphPos.Y = (Height - SortSize.cy) / 2;
    // Vertical places.
    int TextTop = (Height - TextSize.cy) / 2;
    // Top and bottom layouts stack glyph, gap and text as one block centred in the height. With
    // height 24, glyph 16, text 13 and spacing 3, the block is 32, the glyph's top is -4 and the
    // text's top is -4+16+3 = 15.
    if (UseHeaderGlyph) {
        switch (FLayout) {
        case blGlyphLeft:
        case blGlyphRight:
            HeaderGlyphPos.Y = (Height - GlyphSize.cy) / 2;
            break;
        case blGlyphTop:
            HeaderGlyphPos.Y = (Height - GlyphSize.cy - TextSize.cy - TextSpacing) / 2;
            TextTop = HeaderGlyphPos.Y + GlyphSize.cy + TextSpacing;
            break;
        case blGlyphBottom:
            TextTop = (Height - GlyphSize.cy - TextSize.cy - TextSpacing) / 2;
            HeaderGlyphPos.Y = TextTop + TextSize.cy + TextSpacing;
            break;
        }
    }
    // Stacked means glyph and text share a column horizontally, so the block is only as wide as
    // the text.
    const bool Stacked = UseHeaderGlyph && (FLayout == blGlyphTop || FLayout == blGlyphBottom);
    const bool Rtl = FBiDiMode != bdLeftToRight;
    int TextLeft = 0;
    if (FText.empty() && !UseHeaderGlyph) {
        // Only a sort glyph: centred.
        SortGlyphPos.X = (Width - SortSize.cx) / 2;
    } else if (Align == taCenter) {
        // The centred block is the text alone when stacked, or glyph, gap and text side by side.
        // With width 100, glyph 16, spacing 3 and text 40, the block is 59, so X = 20, the glyph
        // sits at 20 and the text at 39.
        const int Block = Stacked ? TextSize.cx
                                  : GlyphSize.cx + (UseHeaderGlyph ? TextSpacing : 0) + TextSize.cx;
        int X = (Width - Block) / 2;
        if (Stacked) {
            HeaderGlyphPos.X = (Width - GlyphSize.cx) / 2;
            // When stacked, the text moves left by half the sort glyph, so text and sort glyph
            // together stay roughly centred.
            X -= SortSize.cx / 2;
            TextLeft = X;
        } else if (UseHeaderGlyph && FLayout == blGlyphRight) {
            TextLeft = X;
            HeaderGlyphPos.X = X + TextSize.cx + TextSpacing;
        } else {
            HeaderGlyphPos.X = X;
            TextLeft = X + (UseHeaderGlyph ? GlyphSize.cx + TextSpacing : 0);
        }
        // The sort glyph sits FSpacing past the block's right end in left-to-right, or FSpacing
        // before its left end otherwise.
        SortGlyphPos.X = Rtl ? X - FSpacing - SortSize.cx : X + Block + FSpacing;
    } else {
        // Fill from the margin (left) or mirror it from the right.
        int X = FMargin;
        // Place returns the x of an item W wide, counted from the left margin on left alignment or
        // mirrored from the right edge otherwise, then advances X by W and the gap. With width
        // 100, margin 4 and right alignment, a 40-pixel item lands at 56.
        auto Place = [&](int W, int Gap) {
            const int At = Align == taLeftJustify ? X : Width - X - W;
            X += W + Gap;
            return At;
        };
        // Alignment here is already mirrored, so this rule puts the sort glyph right of the text
        // in left-to-right and left of it otherwise, whichever edge the filling starts from.
        const bool SortFirst = (Align == taLeftJustify) == Rtl;
        if (UseSortGlyph && SortFirst)
            SortGlyphPos.X = Place(SortSize.cx, FSpacing);
        if (Stacked) {
            TextLeft = Place(TextSize.cx, FSpacing);
            // In the stacked case the glyph is centred over the text's width.
            HeaderGlyphPos.X = TextLeft + (TextSize.cx - GlyphSize.cx) / 2;
        } else {
            // The glyph is placed before the text when it belongs at the edge the filling starts
            // from: glyph-left with left alignment, or glyph-right with right alignment.
            const bool GlyphFirst = (FLayout == blGlyphLeft) == (Align == taLeftJustify);
            if (UseHeaderGlyph && GlyphFirst)
                HeaderGlyphPos.X = Place(GlyphSize.cx, TextSpacing);
            TextLeft = Place(TextSize.cx, FSpacing);
            if (UseHeaderGlyph && !GlyphFirst)
                HeaderGlyphPos.X = Place(GlyphSize.cx, FSpacing);
        }
        if (UseSortGlyph && !SortFirst)
            SortGlyphPos.X = Place(SortSize.cx, FSpacing);
    }
    // Everything stays within the margins; the text is cut at the limit.
    const int Lo = FMargin;
    // Hi is the right limit. Each glyph is clamped so it fits between the margins, and in a column
    // too narrow for it, the glyph is pinned at the left margin.
    const int Hi = Width - FMargin;
    if (UseSortGlyph)
        SortGlyphPos.X = std::clamp(SortGlyphPos.X, Lo, std::max(Lo, Hi - SortSize.cx));
    if (UseHeaderGlyph)
        HeaderGlyphPos.X = std::clamp(HeaderGlyphPos.X, Lo, std::max(Lo, Hi - GlyphSize.cx));
    TextLeft = std::max(TextLeft, Lo);
    int TextRight = std::min(TextLeft + TextSize.cx, Hi);
    // In left-to-right, when the sort glyph lies right of the text's start, the text is cut
    // FSpacing short of it so the two never overlap.
    if (UseSortGlyph && !Rtl && Align != taRightJustify && SortGlyphPos.X >= TextLeft)
        TextRight = std::min(TextRight, SortGlyphPos.X - FSpacing);
    if (!FText.empty())
        TextBounds = TRect{TextLeft, TextTop, std::max(TextLeft, TextRight), TextTop + TextSize.cy};
    // All results are moved from column-relative into Client's coordinates; an empty TextBounds
    // becomes an empty rectangle at Client's top-left corner.
    HeaderGlyphPos.X += Client.Left;
    HeaderGlyphPos.Y += Client.Top;
    SortGlyphPos.X += Client.Left;
    SortGlyphPos.Y += Client.Top;
    TextBounds.Left += Client.Left;
    TextBounds.Right += Client.Left;
    TextBounds.Top += Client.Top;
    TextBounds.Bottom += Client.Top;
}

// ---- columns --------------------------------------------------------------------------------


TVirtualTreeColumns::TVirtualTreeColumns(TVTHeader* AOwner)
    : TCollection(TVirtualTreeColumn::StaticClass()), FHeader(AOwner)
{
}

TVirtualTreeColumns::~TVirtualTreeColumns()
{
    // The items go with the collection: nothing is renumbered or redrawn
    // for them, and the tree may be half gone.
    FClearing = true;
    // FDestroying makes Update return at once for every item freed during destruction.
    FDestroying = true;
    // Freed here, while the items' owner is still this collection.
    inherited::Clear();
}

void TVirtualTreeColumns::AdjustPositions()
{
    // The map's size is kept equal to the column count after items are added or freed; an equal
    // size means nothing to do.
    const size_t N = static_cast<size_t>(Count());
    if (FPositionToIndex.size() == N)
        return;
    // Each index at or above N is lowered step by step until it fits, then the map is cut to N.
    // For example, with N = 2 the map [2,0,1] becomes [1,0,1] and then [1,0].
    if (FPositionToIndex.size() > N) {
        // Shrinking: indices that no longer exist move down until they fit.
        bool Again = true;
        while (Again) {
            Again = false;
            for (TColumnIndex& I : FPositionToIndex)
                if (I >= static_cast<TColumnIndex>(N)) {
                    --I;
                    Again = true;
                }
        }
        FPositionToIndex.resize(N);
        return;
    }
    // Growth appends each new index at its own position: going from 2 to 4 columns appends 2 and
    // 3.
    for (size_t I = FPositionToIndex.size(); I < N; ++I)
        FPositionToIndex.push_back(static_cast<TColumnIndex>(I));
}

void TVirtualTreeColumns::FixPositions()
{
    // Positions read from a damaged form may repeat, leave gaps or lie
    // outside the columns: they are renumbered in the order they give,
    // a tie kept in the order of the columns.
    const int N = Count();
    // The first pass checks whether the stored positions already form a permutation of 0..N-1; the
    // first repeat or out-of-range value stops it.
    std::vector<bool> Taken(static_cast<size_t>(N), false);
    bool Permutation = true;
    for (int I = 0; I < N && Permutation; ++I) {
        const int P = GetItem(I)->FPosition;
        Permutation = P >= 0 && P < N && !Taken[static_cast<size_t>(P)];
        if (Permutation)
            Taken[static_cast<size_t>(P)] = true;
    }
    // Otherwise columns are ranked by their stored positions, with ties kept in index order.
    // Positions [5,2,2] give column 1 position 0, column 2 position 1 and column 0 position 2.
    if (!Permutation) {
        std::vector<int> Order(static_cast<size_t>(N));
        for (int I = 0; I < N; ++I)
            Order[static_cast<size_t>(I)] = I;
        std::stable_sort(Order.begin(), Order.end(), [this](int A, int B) {
            return GetItem(A)->FPosition < GetItem(B)->FPosition;
        });
        for (int P = 0; P < N; ++P)
            GetItem(Order[static_cast<size_t>(P)])->FPosition = P;
    }
    // The map is sized and then filled so each entry at a position names the column that claims
    // it.
    AdjustPositions();
    for (int I = 0; I < Count(); ++I) {
        const int P = GetItem(I)->FPosition;
        if (P >= 0 && P < static_cast<int>(FPositionToIndex.size()))
            FPositionToIndex[static_cast<size_t>(P)] = I;
    }
    // The flag must be cleared before UpdatePositions, which returns at once while it is set;
    // Force lays out even inside the update bracket.
    FNeedPositionsFix = false;
    UpdatePositions(true);
}

void TVirtualTreeColumns::UpdatePositions(bool Force)
{
    // No layout while positions await FixPositions, or inside the update bracket unless forced.
    if (FNeedPositionsFix || (UpdateCount() > 0 && !Force))
        return;
    // Widths read from a stream may be absurd: the lefts stop at the
    // largest coordinate instead of wrapping round.
    int64_t RunningPos = 0;
    for (size_t I = 0; I < FPositionToIndex.size(); ++I) {
        TVirtualTreeColumn* C = GetItem(FPositionToIndex[I]);
        // FPosition is rewritten from the map, so the map, not the columns' own numbers, decides
        // display order.
        C->FPosition = static_cast<int>(I);
        // A hidden column still gets a left but adds no width, so it shares its left with the next
        // visible column.
        C->FLeft = static_cast<int>(RunningPos);
        if (C->FOptions.Contains(coVisible))
            RunningPos = std::clamp<int64_t>(RunningPos + C->FWidth, INT_MIN, INT_MAX);
    }
}

void TVirtualTreeColumns::MoveColumn(TVirtualTreeColumn* Column, int NewPosition)
{
    // The map is brought to the column count before it is erased and inserted at FPosition values.
    AdjustPositions();
    TBaseVirtualTree* Tree = FHeader->Treeview();
    // Any cell editing is stopped before the column order changes under it.
    Tree->AbortEditing();
    const int Old = Column->FPosition;
    const TColumnIndex Index = Column->Index();
    // Remove at the old place, then insert at the new one: moving the column at position 0 to 2
    // turns [0,1,2,3] into [1,2,0,3].
    FPositionToIndex.erase(FPositionToIndex.begin() + Old);
    FPositionToIndex.insert(FPositionToIndex.begin() + NewPosition, Index);
    // Only this column's FPosition is set here; the others are renumbered by the next
    // UpdatePositions.
    Column->FPosition = NewPosition;
    Column->Changed(false);
    // The repaint only happens outside the update bracket and when the tree has a window.
    if (UpdateCount() == 0 && Tree->HandleAllocated()) {
        FHeader->Invalidate();
        Tree->Invalidate();
    }
}

void TVirtualTreeColumns::IndexDeleted(TColumnIndex Index)
{
    // A negative index names no column and changes nothing.
    if (Index < 0)
        return;
    AdjustPositions();
    // The deleted index leaves the map and every higher index moves down one: deleting 0 from
    // [2,0,3,1] gives [1,2,0].
    std::erase(FPositionToIndex, Index);
    for (TColumnIndex& I : FPositionToIndex)
        if (I > Index)
            --I;
    // Each tracked index that named the deleted column becomes NoColumn, and each higher one steps
    // down with the renumbering.
    auto Renumber = [Index](TColumnIndex& I) {
        if (I == Index)
            I = NoColumn;
        else if (I > Index)
            --I;
    };
    Renumber(FHoverIndex);
    Renumber(FDownIndex);
    Renumber(FTrackIndex);
    Renumber(FClickIndex);
    Renumber(FHeader->FAutoSizeIndex);
    Renumber(FHeader->FSortColumn);
    // The main column must stay a real column: the lowest other index
    // takes over, and a higher one follows the renumbering.
    const int Remaining = Count() - 1;
    TColumnIndex& Main = FHeader->FMainColumn;
    // With columns 0 to 2 and main column 0 deleted, Remaining is 2, so main stays 0, which is now
    // the former column 1.
    if (Main == Index)
        Main = Remaining > 0 ? 0 : NoColumn;
    else if (Main > Index)
        --Main;
    // The tree's focused column stays on its column; when that one goes the
    // focus falls back to the main column. Left as it was, it would name
    // another column or none at all (and F2 would edit a column that is
    // not there).
    TBaseVirtualTree* Tree = FHeader->Treeview();
    TColumnIndex& Focused = Tree->FFocusedColumn;
    if (Focused == Index)
        Focused = Main;
    else if (Focused > Index)
        --Focused;
}

void TVirtualTreeColumns::Update(TCollectionItem* Item)
{
    // During destruction, neither layout nor repaint is attempted.
    if (FDestroying)
        return;
    AdjustPositions();
    TBaseVirtualTree* Tree = FHeader->Treeview();
    // During loading, stored positions may not be consistent yet, so they are only marked for
    // FixPositions instead of being laid out.
    if (Tree->ComponentState().Contains(csLoading))
        FNeedPositionsFix = true;
    else
        UpdatePositions();
    // Whenever columns exist, a main column exists: a negative one becomes 0.
    if (Count() > 0 && FHeader->FMainColumn < 0)
        FHeader->FMainColumn = 0;
    if (Tree->ComponentState().Contains(csLoading) || FHeader->Loading())
        return;
    // With InvalidColumn as the current index, the configured auto-size column (or the last index)
    // takes up the rest of the client width.
    if (FHeader->Options().Contains(hoAutoResize))
        AdjustAutoSize(InvalidColumn);
    // A change to one item repaints the header; a change to the whole collection also redoes the
    // scroll bar and repaints the tree.
    if (Item) {
        FHeader->Invalidate(static_cast<TVirtualTreeColumn*>(Item)->Index());
    } else if (Tree->HandleAllocated()) {
        Tree->UpdateHorizontalScrollBar(false);
        FHeader->Invalidate();
        Tree->Invalidate();
    }
}

void TVirtualTreeColumns::Assign(TPersistent* Source)
{
    // The base class copies the items; the source's position map is then copied and laid out even
    // inside an update bracket.
    inherited::Assign(Source);
    if (auto* S = dynamic_cast<TVirtualTreeColumns*>(Source)) {
        FPositionToIndex = S->FPositionToIndex;
        UpdatePositions(true);
    }
}

void TVirtualTreeColumns::Clear()
{
    // FClearing keeps each freed item from calling IndexDeleted; the indices are reset in bulk
    // instead.
    FClearing = true;
    FHoverIndex = FDownIndex = FTrackIndex = FClickIndex = NoColumn;
    // While the header is loading, the auto-size, main and sort indices survive Clear.
    // ReadFromStream clears in this state and fits them to the new columns afterwards.
    if (!FHeader->Loading()) {
        FHeader->FAutoSizeIndex = NoColumn;
        FHeader->FMainColumn = NoColumn;
        FHeader->FSortColumn = NoColumn;
    }
    FPositionToIndex.clear();
    inherited::Clear();
    FClearing = false;
}

TColumnIndex TVirtualTreeColumns::ColumnAtPosition(int Position) const
{
    // Any position outside the map gives NoColumn.
    if (Position < 0 || Position >= static_cast<int>(FPositionToIndex.size()))
        return NoColumn;
    return FPositionToIndex[static_cast<size_t>(Position)];
}

TColumnIndex TVirtualTreeColumns::GetFirstVisibleColumn() const
{
    for (TColumnIndex I : FPositionToIndex)
        if (GetItem(I)->FOptions.Contains(coVisible))
            return I;
    // InvalidColumn, not NoColumn, means no visible column; the next and previous lookups below
    // also convert NoColumn into InvalidColumn.
    return InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::GetLastVisibleColumn() const
{
    for (auto It = FPositionToIndex.rbegin(); It != FPositionToIndex.rend(); ++It)
        if (GetItem(*It)->FOptions.Contains(coVisible))
            return *It;
    return InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::GetNextColumn(TColumnIndex Column) const
{
    if (!IsValidColumn(Column))
        return InvalidColumn;
    // The neighbour in display order, whether visible or not.
    const TColumnIndex Next = ColumnAtPosition(GetItem(Column)->FPosition + 1);
    return Next == NoColumn ? InvalidColumn : Next;
}

TColumnIndex TVirtualTreeColumns::GetPreviousColumn(TColumnIndex Column) const
{
    if (!IsValidColumn(Column))
        return InvalidColumn;
    const TColumnIndex Prev = ColumnAtPosition(GetItem(Column)->FPosition - 1);
    return Prev == NoColumn ? InvalidColumn : Prev;
}

TColumnIndex TVirtualTreeColumns::GetNextVisibleColumn(TColumnIndex Column) const
{
    // The walk is bounded by the column count, and it stops at the first visible column or at the
    // end of the order.
    for (int Steps = 0; Steps < Count(); ++Steps) {
        Column = GetNextColumn(Column);
        if (Column == InvalidColumn || GetItem(Column)->FOptions.Contains(coVisible))
            return Column;
    }
    return InvalidColumn;
}

TColumnIndex TVirtualTreeColumns::GetPreviousVisibleColumn(TColumnIndex Column) const
{
    for (int Steps = 0; Steps < Count(); ++Steps) {
        Column = GetPreviousColumn(Column);
        if (Column == InvalidColumn || GetItem(Column)->FOptions.Contains(coVisible))
            return Column;
    }
    return InvalidColumn;
}

std::vector<TColumnIndex> TVirtualTreeColumns::GetVisibleColumns() const
{
    std::vector<TColumnIndex> Result;
    for (TColumnIndex I : FPositionToIndex)
        if (GetItem(I)->FOptions.Contains(coVisible))
            Result.push_back(I);
    return Result;
}

int TVirtualTreeColumns::GetVisibleFixedWidth() const
{
    // The widths of all visible fixed columns are added, in index order, which gives the same sum
    // as display order.
    int Result = 0;
    for (int I = 0; I < Count(); ++I) {
        const TVirtualTreeColumn* C = GetItem(I);
        if (C->FOptions.Contains(coVisible) && C->FOptions.Contains(coFixed))
            Result += C->FWidth;
    }
    return Result;
}

int TVirtualTreeColumns::TotalWidth() const
{
    // The right edge of the last visible column in display order; hidden columns add nothing, and
    // no visible column gives 0.
    const TColumnIndex Last = GetLastVisibleColumn();
    if (Last < 0)
        return 0;
    const TVirtualTreeColumn* C = GetItem(Last);
    return C->FLeft + C->FWidth;
}

void TVirtualTreeColumns::GetColumnBounds(TColumnIndex Column, int& Left, int& Right) const
{
    // NoColumn or an invalid index stands for the whole tree, from 0 to the client width.
    if (Column == NoColumn || !IsValidColumn(Column)) {
        Left = 0;
        Right = FHeader->Treeview()->ClientWidth();
        return;
    }
    // Display coordinates, so scrolled columns report where they are drawn.
    Left = GetItem(Column)->GetDisplayLeft();
    Right = Left + GetItem(Column)->FWidth;
}

TColumnIndex TVirtualTreeColumns::ColumnFromPosition(const TPoint& P, bool Relative) const
{
    TBaseVirtualTree* Tree = FHeader->Treeview();
    // Points left of or above the origin, or below the tree's height, hit no column; y is not
    // otherwise tested.
    if (P.X < 0 || P.Y < 0 || P.Y > Tree->Height())
        return InvalidColumn;
    int Sum = 0;
    // In relative mode, a point past the fixed area is measured from the tree's OffsetX, matching
    // the drawn place of scrolling columns.
    if (Relative && P.X >= GetVisibleFixedWidth())
        Sum = Tree->OffsetX();
    // Visible widths are summed in display order until the point falls inside. With widths 50 and
    // 80 and x = 60, the sums are 50 and then 130, so the second visible column is hit.
    for (TColumnIndex I : FPositionToIndex) {
        const TVirtualTreeColumn* C = GetItem(I);
        if (!C->FOptions.Contains(coVisible))
            continue;
        Sum += C->FWidth;
        if (P.X < Sum)
            return I;
    }
    return InvalidColumn;
}

bool TVirtualTreeColumns::Equals(const TVirtualTreeColumns& Other) const
{
    // Equality needs the same count, the same display order and equal columns index by index.
    if (Count() != Other.Count() || FPositionToIndex != Other.FPositionToIndex)
        return false;
    for (int I = 0; I < Count(); ++I)
        if (!GetItem(I)->Equals(*Other.GetItem(I)))
            return false;
    return true;
}

void TVirtualTreeColumns::AdjustAutoSize(TColumnIndex CurrentIndex, bool Force)
{
    if (Count() == 0)
        return;
    // The auto-size column is FAutoSizeIndex when it is valid, and otherwise the last index, which
    // is not necessarily the last position.
    TColumnIndex AutoIndex = IsValidColumn(FHeader->FAutoSizeIndex) ? FHeader->FAutoSizeIndex
                                                                     : Count() - 1;
    // When the changed column sits at or right of the auto-size column, the next visible column
    // takes up the difference; if none exists, nothing is adjusted.
    if (CurrentIndex >= 0 && IsValidColumn(CurrentIndex) &&
        GetItem(CurrentIndex)->FPosition >= GetItem(AutoIndex)->FPosition) {
        AutoIndex = GetNextVisibleColumn(CurrentIndex);
        if (AutoIndex < 0)
            return;
    }
    TBaseVirtualTree* Tree = FHeader->Treeview();
    // Before the window exists, the outer width stands in for the client width.
    int NewWidth = Tree->HandleAllocated() ? Tree->ClientWidth() : Tree->Width();
    // The auto-size column gets what the other visible columns leave: with 400 pixels and others
    // of 100 and 150, it gets 150 before its limits apply.
    for (int I = 0; I < Count(); ++I)
        if (I != AutoIndex && GetItem(I)->FOptions.Contains(coVisible))
            NewWidth -= GetItem(I)->FWidth;
    TVirtualTreeColumn* C = GetItem(AutoIndex);
    NewWidth = std::clamp(NewWidth, C->FMinWidth, std::max(C->FMinWidth, C->FMaxWidth));
    // Force rewrites the width even when unchanged. The width is written directly because SetWidth
    // would only record the request for the auto-size column under hoAutoResize.
    if (!Force && NewWidth == C->FWidth)
        return;
    C->FLastWidth = C->FWidth;
    C->FWidth = NewWidth;
    // The layout is forced even inside the update bracket, but the resize event is only raised
    // outside it.
    UpdatePositions(true);
    if (UpdateCount() == 0)
        Tree->DoColumnResize(AutoIndex);
}

void TVirtualTreeColumns::AdjustSpringColumns(int HeaderWidth)
{
    // The first call, with FLastWidth still 0, only records the width; later calls share the
    // change since the last call.
    const int Difference = FHeader->FLastWidth == 0 ? 0 : HeaderWidth - FHeader->FLastWidth;
    FHeader->FLastWidth = HeaderWidth;
    if (Difference == 0)
        return;
    // Spring columns are collected in display order among the visible columns.
    std::vector<TVirtualTreeColumn*> Springs;
    for (TColumnIndex I : GetVisibleColumns())
        if (GetItem(I)->FOptions.Contains(coAutoSpring))
            Springs.push_back(GetItem(I));
    if (Springs.empty())
        return;
    // Each spring is owed an equal share, and fractions carry over in FSpringRest. With a growth
    // of 5 and two springs, each is owed 2.5, grows by 2 and keeps 0.5; the next 5 gives each 3.
    const float Share = static_cast<float>(std::abs(Difference)) / Springs.size();
    float Budget = static_cast<float>(std::abs(Difference));
    for (TVirtualTreeColumn* C : Springs) {
        if (Budget < 0)
            break;
        float Owed = Share + C->FSpringRest;
        if (Owed >= 1) {
            const int Whole = static_cast<int>(std::floor(Owed));
            // The whole pixels go in the direction of the change, and SetWidth may clamp them to
            // the column's limits; the carried rest drops by the whole amount either way.
            C->SetWidth(C->FWidth + (Difference > 0 ? Whole : -Whole));
            Owed -= Whole;
        }
        C->FSpringRest = Owed;
        Budget -= Share;
    }
}

void TVirtualTreeColumns::AnimatedResize(TColumnIndex Column, int NewWidth)
{
    // An invalid column is ignored.
    if (!IsValidColumn(Column))
        return;
    TVirtualTreeColumn* C = GetItem(Column);
    // The same clamp as in SetWidth; a width that is already reached causes no call.
    NewWidth = std::clamp(NewWidth, C->FMinWidth, std::max(C->FMinWidth, C->FMaxWidth));
    if (NewWidth == C->FWidth)
        return;
    // The steps only move pixels that the repaint after SetWidth redraws
    // anyway; the window layer composes the frame, so the width is set at
    // once.
    C->SetWidth(NewWidth);
}

// ---- header ---------------------------------------------------------------------------------


TVTHeader::TVTHeader(TBaseVirtualTree* AOwner)
    : FOwner(AOwner), FColumns(std::make_unique<TVirtualTreeColumns>(this)),
      FFont(std::make_unique<TFont>()), FImageChangeLink(std::make_unique<TChangeLink>()),
      FDragImage(std::make_unique<TVTDragImage>(AOwner))
{
    FDragImage->SetTransparency(140);
    FDragImage->SetPreBlendBias(-50);
    // Font changes repaint the header, and image list changes reach it through the change link.
    FFont->OnChange = TNotifyEvent(this, &TVTHeader::FontChanged);
    FImageChangeLink->OnChange = TNotifyEvent(this, &TVTHeader::ImageListChange);
}

TVTHeader::~TVTHeader()
{
    // The link is unregistered so the image list no longer calls into this header.
    if (FImages)
        FImages->UnRegisterChanges(FImageChangeLink.get());
    // The columns are freed in the body, before any member, so their destructor can still reach
    // this header and its tree.
    FColumns.reset();
}

TColumnIndex TVTHeader::MainColumn() const
{
    // With no columns, the main column reads as NoColumn whatever is stored.
    return FColumns->Count() > 0 ? FMainColumn : NoColumn;
}

void TVTHeader::SetMainColumn(TColumnIndex Value)
{
    // While loading, the raw value is stored; the collection's Update and the stream's index
    // fitting correct it later.
    if (FOwner->ComponentState().Contains(csLoading)) {
        FMainColumn = Value;
        return;
    }
    // Out-of-range values are clamped, not rejected: 7 with three columns becomes 2.
    if (FColumns->Count() == 0)
        Value = NoColumn;
    else
        Value = std::clamp(Value, 0, FColumns->Count() - 1);
    if (Value == FMainColumn)
        return;
    FMainColumn = Value;
    // Without extended focus, the focused column follows the main column.
    if (!FOwner->TreeOptions()->SelectionOptions().Contains(toExtendedFocus))
        FOwner->SetFocusedColumn(Value);
    FOwner->Invalidate();
}

void TVTHeader::SetSortColumn(TColumnIndex Value)
{
    if (FOwner->ComponentState().Contains(csLoading)) {
        FSortColumn = Value;
        return;
    }
    // The value is clamped between NoColumn and the last index, so anything below NoColumn reads
    // as NoColumn.
    Value = std::clamp(Value, NoColumn, FColumns->Count() - 1);
    if (Value == FSortColumn)
        return;
    // Both the old and the new sort column are repainted.
    Invalidate(FSortColumn);
    FSortColumn = Value;
    Invalidate(FSortColumn);
    // Automatic sorting is skipped while the tree is inside its update bracket.
    if (FOwner->TreeOptions()->AutoOptions().Contains(toAutoSort) && FOwner->UpdateCount() == 0)
        FOwner->SortTree(FSortColumn, FSortDirection, true);
}

void TVTHeader::SetSortDirection(TSortDirection Value)
{
    if (Value == FSortDirection)
        return;
    FSortDirection = Value;
    Invalidate();
    if (FOwner->TreeOptions()->AutoOptions().Contains(toAutoSort) && FOwner->UpdateCount() == 0)
        FOwner->SortTree(FSortColumn, FSortDirection, true);
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex Value)
{
    if (FAutoSizeIndex == Value)
        return;
    FAutoSizeIndex = Value;
    // Under hoAutoResize, a new auto-size column takes up the rest of the width at once.
    if (FOptions.Contains(hoAutoResize))
        FColumns->AdjustAutoSize(InvalidColumn);
}

void TVTHeader::SetBackground(TColor Value)
{
    if (FBackground != Value) {
        FBackground = Value;
        Invalidate();
    }
}

void TVTHeader::SetHeight(Cardinal Value)
{
    if (FHeight == Value)
        return;
    FHeight = Value;
    // The header rectangle is rebuilt at once unless loading.
    if (!FOwner->ComponentState().Contains(csLoading))
        RecalculateHeader();
}

void TVTHeader::SetFont(TFont* Value)
{
    FFont->Assign(Value);
    // An explicitly set font detaches the header from the tree's font.
    FParentFont = false;
}

void TVTHeader::SetParentFont(bool Value)
{
    if (FParentFont == Value)
        return;
    FParentFont = Value;
    // Turning the parent font on copies the tree's current font; turning it off keeps the current
    // one.
    if (FParentFont)
        FFont->Assign(FOwner->Font());
}

void TVTHeader::ParentFontChanged()
{
    // Only a header that follows the tree's font takes the tree's new font.
    if (FParentFont)
        FFont->Assign(FOwner->Font());
}

void TVTHeader::FontChanged(TObject*)
{
    Invalidate();
}

void TVTHeader::SetOptions(TVTHeaderOptions Value)
{
    const TVTHeaderOptions Old = FOptions;
    if (Old == Value)
        return;
    FOptions = Value;
    // Toggling auto-resize recomputes the auto-size width; the scroll bar and the tree repaint
    // only when it is switched on.
    if (Old.Contains(hoAutoResize) != Value.Contains(hoAutoResize) && FColumns->Count() > 0) {
        FColumns->AdjustAutoSize(InvalidColumn);
        if (FOwner->HandleAllocated() && Value.Contains(hoAutoResize)) {
            FOwner->UpdateHorizontalScrollBar(false);
            FOwner->Invalidate();
        }
    }
    if (!FOwner->ComponentState().Contains(csLoading) && FOwner->HandleAllocated()) {
        // The header lies in the frame, so showing or hiding it needs the header rectangle and the
        // frame recomputed.
        if (Old.Contains(hoVisible) != Value.Contains(hoVisible))
            RecalculateHeader();
        Invalidate();
        FOwner->Invalidate();
    }
}

void TVTHeader::SetStyle(TVTHeaderStyle Value)
{
    if (FStyle == Value)
        return;
    FStyle = Value;
    if (!FOwner->ComponentState().Contains(csLoading))
        Invalidate();
}

void TVTHeader::SetImages(TCustomImageList* Value)
{
    if (FImages == Value)
        return;
    // The link moves to the new list, so only the current list's changes cause repaints.
    if (FImages)
        FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages = Value;
    if (FImages)
        FImages->RegisterChanges(FImageChangeLink.get());
    if (!FOwner->ComponentState().Contains(csLoading))
        Invalidate();
}

void TVTHeader::ImageListChange(TObject*)
{
    // No repaint while the tree is being destroyed.
    if (!FOwner->ComponentState().Contains(csDestroying))
        Invalidate();
}

void TVTHeader::Assign(TPersistent* Source)
{
    auto* S = dynamic_cast<TVTHeader*>(Source);
    if (!S) {
        inherited::Assign(Source);
        return;
    }
    // Setters are used so values are clamped and repainted as usual; FParentFont is copied after
    // SetFont, which would otherwise leave it false.
    SetAutoSizeIndex(S->FAutoSizeIndex);
    SetBackground(S->FBackground);
    SetColumns(S->FColumns.get());
    SetFont(S->FFont.get());
    SetHeight(S->FHeight);
    SetImages(S->FImages);
    SetMainColumn(S->FMainColumn);
    SetOptions(S->FOptions);
    FParentFont = S->FParentFont;
    SetSortColumn(S->FSortColumn);
    SetSortDirection(S->FSortDirection);
    SetStyle(S->FStyle);
}

void TVTHeader::ChangeScale(int M, int D)
{
    // A zero divisor leaves the font alone; MulDiv rounds, so size 9 scaled by 144/96 becomes 14.
    if (D != 0)
        FFont->SetSize(MulDiv(FFont->Size(), M, D));
}

void TVTHeader::RecalculateHeader()
{
    // Without a window there is no frame to recompute.
    if (!FOwner->HandleAllocated())
        return;
    FOwner->ComputeHeaderRect();
    // SWP_FRAMECHANGED without moving or sizing makes the window recompute its non-client area,
    // where the header is drawn.
    SetWindowPos(FOwner->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                     SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
}

void TVTHeader::Invalidate(TColumnIndex)
{
    // A hidden header, or a tree without a window, has nothing to redraw.
    if (!FOptions.Contains(hoVisible) || !FOwner->HandleAllocated())
        return;
    // The header lies in the frame, which is redrawn as a whole: a single
    // column's button costs as much as the row.
    RedrawWindow(FOwner->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE);
}

bool TVTHeader::InHeader(const TPoint& P) const
{
    // Client coordinates: the header lies just above the client area.
    const TRect R = FOwner->HeaderRect();
    // Above the client area: with a header 24 high, y runs from -24 to -1, and x must be within
    // the header's width.
    const int Top = -static_cast<int>(R.Height());
    return FOptions.Contains(hoVisible) && P.Y >= Top && P.Y < 0 && P.X >= 0 &&
           P.X < R.Width();
}

bool TVTHeader::DetermineSplitterIndex(int X)
{
    // The track index is cleared first, so a miss leaves no column tracked.
    FColumns->FTrackIndex = NoColumn;
    const std::vector<TColumnIndex> Visible = FColumns->GetVisibleColumns();
    // Right starts at the scrolled right edge of the last visible column and walks left by each
    // width; fixed columns use their own unscrolled edge.
    int Right = FOwner->OffsetX() + FColumns->TotalWidth();
    for (auto It = Visible.rbegin(); It != Visible.rend(); ++It) {
        TVirtualTreeColumn* C = FColumns->GetItem(*It);
        const int R = C->FOptions.Contains(coFixed) ? C->FLeft + C->FWidth : Right;
        // The grip runs from 2 pixels left to 4 pixels right of an edge: with an edge at 100, x
        // from 98 to 104 hits.
        if (X > R - 3 && X < R + 5) {
            // The first edge hit decides, so a non-resizable column there blocks resizing without
            // trying an edge further left.
            if (!C->FOptions.Contains(coResizable))
                return false;
            FColumns->FTrackIndex = *It;
            // FTrackStart is the column's left edge in the same coordinates, so the dragged width
            // is the mouse x minus it.
            FTrackStart = R - C->FWidth;
            return true;
        }
        Right -= C->FWidth;
    }
    return false;
}

void TVTHeader::RestoreColumns()
{
    const std::vector<TColumnIndex> Visible = FColumns->GetVisibleColumns();
    for (auto It = Visible.rbegin(); It != Visible.rend(); ++It) {
        TVirtualTreeColumn* C = FColumns->GetItem(*It);
        // Each visible resizable column goes back to its previous width, from right to left.
        if (C->FOptions.Contains(coResizable))
            FColumns->AnimatedResize(*It, C->FLastWidth);
    }
}

void TVTHeader::AutoFitColumns()
{
    for (TColumnIndex I : FColumns->GetVisibleColumns()) {
        TVirtualTreeColumn* C = FColumns->GetItem(I);
        if (C->FOptions.Contains(coResizable))
            FColumns->AnimatedResize(I, std::max(FOwner->ColumnContentWidth(I), C->FMinWidth));
    }
}

void TVTHeader::ForgetMouse()
{
    // The repaint only happens when something was hovered or pressed.
    if (FColumns->FHoverIndex == NoColumn && FColumns->FDownIndex == NoColumn)
        return;
    FColumns->FHoverIndex = NoColumn;
    FColumns->FDownIndex = NoColumn;
    Invalidate();
}

bool TVTHeader::UseColumns() const
{
    // Columns count only while the header is visible.
    return FColumns->Count() > 0 && FOptions.Contains(hoVisible);
}

bool TVTHeader::ColumnIsVisible(TColumnIndex Column) const
{
    return FColumns->IsValidColumn(Column) &&
           FColumns->GetItem(Column)->FOptions.Contains(coVisible);
}

void TVTHeader::ColumnBounds(TColumnIndex Column, int& Left, int& Right) const
{
    if (!FColumns->IsValidColumn(Column)) {
        // An invalid column reports an empty span at 0.
        Left = Right = 0;
        return;
    }
    FColumns->GetItem(Column)->GetAbsoluteBounds(Left, Right);
}

TColumnIndex TVTHeader::ColumnFromPosition(int X, int& Left, int& Right) const
{
    // The point's y is the header height, which passes the height test; x is taken unscrolled,
    // since the lookup is not relative.
    const TColumnIndex C = FColumns->ColumnFromPosition({X, static_cast<int>(FHeight)}, false);
    if (C < 0) {
        Left = Right = 0;
        return InvalidColumn;
    }
    FColumns->GetItem(C)->GetAbsoluteBounds(Left, Right);
    return C;
}

TColumnIndex TVTHeader::PreviousVisibleColumn(TColumnIndex Column) const
{
    return FColumns->GetPreviousVisibleColumn(Column);
}

TColumnIndex TVTHeader::NextVisibleColumn(TColumnIndex Column) const
{
    return FColumns->GetNextVisibleColumn(Column);
}

TColumnIndex TVTHeader::FirstVisibleColumn() const
{
    return FColumns->GetFirstVisibleColumn();
}

// ---- mouse ----

namespace {

// The header's own timer notices the mouse leaving the header (nothing
// else tells the window), every 50 ms while a column is hovered.
constexpr UINT_PTR HeaderTimer = 3;
constexpr UINT HoverInterval = 50;

TShiftState KeyboardShiftState()
{
    TShiftState Result;
    // GetKeyState is negative while a key is held down.
    if (GetKeyState(VK_SHIFT) < 0)
        Result.Include(ssShift);
    if (GetKeyState(VK_MENU) < 0)
        Result.Include(ssAlt);
    if (GetKeyState(VK_CONTROL) < 0)
        Result.Include(ssCtrl);
    return Result;
}

} // namespace------------------------------------------------------------------------------

bool TVTHeader::HandleMessage(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SIZE:
        // No auto-sizing while the window is being created.
        if (FOptions.Contains(hoAutoResize) &&
            !FOwner->TreeStates().Contains(tsWindowCreating)) {
            FColumns->AdjustAutoSize(InvalidColumn);
            Invalidate();
        }
        if (FOptions.Contains(hoAutoSpring))
            FColumns->AdjustSpringColumns(FOwner->HeaderRect().Width());
        // Returning false lets the message go on to the tree's own handling.
        return false;
    case WM_SETCURSOR: {
        // During a resize or drag, the cursor is left as it is; a result of 1 tells Windows the
        // cursor has been set.
        if (FResizing || FResizePending || FDragging || FDragPending) {
            Message.Result = 1;
            return true;
        }
        TPoint P;
        GetCursorPos(P);
        P = FOwner->ScreenToClient(P);
        if (!InHeader(P))
            return false;
        // The splitter cursor only shows where column resizing is allowed and an edge is hit.
        if (FOptions.Contains(hoColumnResize) && DetermineSplitterIndex(P.X)) {
            SetCursor(Screen->Cursors(crHSplit));
            Message.Result = 1;
            return true;
        }
        return false;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        return HandleHeaderMouse(Message);
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
        return HandleHeaderDoubleClick(Message);
    case WM_TIMER:
        // Other timers belong to the tree.
        if (Message.WParam != HeaderTimer)
            return false;
        HoverTimerTick();
        return true;
    case WM_KEYDOWN:
        if (Message.WParam != VK_ESCAPE)
            return false;
        // Escape shares the cancel path, but only the key is reported handled; focus loss and
        // cancel mode also pass on to the tree.
        [[fallthrough]];
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
        // A cancelled drag moves nothing: the image goes and the drop mark is cleared.
        if (FDragging || FDragPending) {
            ReleaseCapture();
            FDragImage->EndDrag();
            FDragging = FDragPending = false;
            FColumns->FDropTarget = FColumns->FDragIndex = NoColumn;
            Invalidate();
            return Message.Msg == WM_KEYDOWN;
        }
        // A cancelled resize keeps whatever width the last mouse move set.
        if (FResizing || FResizePending) {
            ReleaseCapture();
            FResizing = FResizePending = false;
            return Message.Msg == WM_KEYDOWN;
        }
        return false;
    default:
        return false;
    }
}

void TVTHeader::HoverTimerTick()
{
    TPoint P;
    GetCursorPos(P);
    P = FOwner->ScreenToClient(P);
    const TColumnIndex Down = FColumns->FDownIndex;
    // The timer keeps running while the mouse is in the header, provided no column is pressed or
    // the mouse is still over the pressed one.
    if (InHeader(P) && (Down == NoColumn || FColumns->FHoverIndex == Down))
        return;
    // Otherwise the timer stops and the hover, click and pressed states are dropped.
    if (FOwner->HandleAllocated())
        KillTimer(FOwner->Handle(), HeaderTimer);
    FColumns->FHoverIndex = NoColumn;
    FColumns->FClickIndex = NoColumn;
    FColumns->FDownIndex = NoColumn;
    Invalidate();
}

bool TVTHeader::HandleHeaderDoubleClick(TMessage& Message)
{
    // Non-client double clicks carry screen points.
    const TPoint P = FOwner->ScreenToClient(
        TPoint{GetXLParam(Message.LParam), GetYLParam(Message.LParam)});
    if (!InHeader(P))
        return false;
    // Header coordinates: with a header 24 high, a client y of -10 becomes 14.
    const TPoint HeaderPoint{P.X, P.Y + static_cast<int>(FHeight)};
    TMouseButton Button = mbLeft;
    if (Message.Msg == WM_NCRBUTTONDBLCLK)
        Button = mbRight;
    else if (Message.Msg == WM_NCMBUTTONDBLCLK)
        Button = mbMiddle;
    // A double click on a column edge is handled here instead of as a column double click.
    if (FOptions.Contains(hoDblClickResize) && DetermineSplitterIndex(P.X)) {
        // Double click on a splitter: the column fits its content.
        const TColumnIndex Track = FColumns->FTrackIndex;
        TVirtualTreeColumn* C = FColumns->GetItem(Track);
        FColumns->AnimatedResize(Track, std::max(FOwner->ColumnContentWidth(Track), C->FMinWidth));
        FColumns->FTrackIndex = NoColumn;
    } else {
        const TColumnIndex C = FColumns->ColumnFromPosition(HeaderPoint);
        if (FColumns->IsValidColumn(C)) {
            FColumns->FClickIndex = C;
            Invalidate(C);
        }
    }
    // The event gets ssDouble added to the keyboard state, with y in header coordinates.
    if (FColumns->FClickIndex > NoColumn)
        FOwner->DoHeaderDblClick(FColumns->FClickIndex, Button,
                                 KeyboardShiftState() + TShiftState{ssDouble}, P.X, HeaderPoint.Y);
    return true;
}

void TVTHeader::PrepareColumnDragImage()
{
    const TColumnIndex Index = FColumns->FDragIndex;
    if (!FColumns->IsValidColumn(Index) || !FOwner->HandleAllocated())
        return;
    // The column's button as the header shows it, on the face colour.
    TVirtualTreeColumn* C = FColumns->GetItem(Index);
    // A bitmap the size of the dragged column's button, filled with the button face colour.
    const int Height = static_cast<int>(FHeight);
    TBitmap Picture;
    Picture.SetSize(C->FWidth, Height);
    Picture.Canvas()->Brush()->SetColor(clBtnFace);
    Picture.Canvas()->FillRect(TRect{0, 0, C->FWidth, Height});
    HDC DC = Picture.Canvas()->Handle();
    // The DC's state is saved so the viewport shift below is undone.
    const int Saved = SaveDC(DC);
    const int Left = C->GetDisplayLeft();
    // The whole header is painted shifted left by the column's display left, so this column lands
    // at x = 0: with a left of 120, header x 120 becomes bitmap x 0.
    OffsetViewportOrgEx(DC, -Left, 0, nullptr);
    FColumns->PaintHeader(DC, TRect{0, 0, FOwner->HeaderRect().Width(), Height}, FOwner->OffsetX());
    RestoreDC(DC, Saved);
    // The button's top-left corner is at the column's left and one header height above the client
    // area, turned into screen coordinates.
    const TPoint Corner = FOwner->ClientToScreen(TPoint{Left, -Height});
    FDragImage->PrepareDrag(&Picture, Corner, FOwner->ClientToScreen(FDragStart));
    FDragImage->ShowDragImage();
}

bool TVTHeader::HandleHeaderMouse(TMessage& Message)
{
    const bool NonClient = Message.Msg == WM_NCLBUTTONDOWN || Message.Msg == WM_NCLBUTTONUP ||
                           Message.Msg == WM_NCMOUSEMOVE;
    TPoint P{GetXLParam(Message.LParam), GetYLParam(Message.LParam)};
    // Non-client messages carry screen points.
    if (NonClient)
        P = FOwner->ScreenToClient(P);
    // Column lookups take header coordinates: y below the header's top.
    const TPoint HeaderPoint{P.X, P.Y + static_cast<int>(FHeight)};
    switch (Message.Msg) {
    case WM_NCLBUTTONDOWN: {
        Application->CancelHint();
        if (!InHeader(P))
            return false;
        // The start point, in client coordinates, is what the drag threshold is measured from.
        FDragStart = P;
        // An edge hit takes precedence over clicking and dragging; capture makes the following
        // moves and the release arrive as client messages.
        if (FOptions.Contains(hoColumnResize) && DetermineSplitterIndex(P.X)) {
            FColumns->FHoverIndex = NoColumn;
            FResizePending = true;
            SetCapture(FOwner->Handle());
            return true;
        }
        const TColumnIndex C = FColumns->ColumnFromPosition(HeaderPoint);
        if (!FColumns->IsValidColumn(C))
            return false;
        const TVTColumnOptions O = FColumns->GetItem(C)->FOptions;
        // The pressed look is only for columns that are clickable and enabled.
        if (O.Contains(coAllowClick) && O.Contains(coEnabled)) {
            FColumns->FDownIndex = C;
            Invalidate(C);
        }
        // A draggable column waits under capture for the threshold; a column that cannot be
        // dragged returns false, so default processing follows.
        if (FOptions.Contains(hoDrag) && O.Contains(coDraggable)) {
            FColumns->FDragIndex = C;
            FDragPending = true;
            SetCapture(FOwner->Handle());
            return true;
        }
        return false;
    }
    case WM_MOUSEMOVE:
        // The first move after pressing on an edge turns the pending resize into a real one.
        if (FResizePending) {
            FResizePending = false;
            FResizing = true;
        }
        if (FResizing) {
            if (FColumns->IsValidColumn(FColumns->FTrackIndex))
                FColumns->GetItem(FColumns->FTrackIndex)->SetWidth(P.X - FTrackStart);
            Invalidate();
            return true;
        }
        // A drag only starts once the mouse moves past the system drag threshold on either axis.
        if (FDragPending && (std::abs(P.X - FDragStart.X) > GetSystemMetrics(SM_CXDRAG) ||
                             std::abs(P.Y - FDragStart.Y) > GetSystemMetrics(SM_CYDRAG))) {
            FDragPending = false;
            FDragging = true;
            // The pressed and hover looks are dropped before the drag image is taken.
            const TColumnIndex Old = FColumns->FDownIndex;
            FColumns->FDownIndex = FColumns->FHoverIndex = NoColumn;
            Invalidate(Old);
            PrepareColumnDragImage();
        }
        if (FDragging) {
            // The drop mark follows the mouse: before or after the target's
            // centre.
            const TColumnIndex Target = FColumns->ColumnFromPosition(HeaderPoint);
            // Off any column, the previous side is kept.
            bool Before = FColumns->FDropBefore;
            if (FColumns->IsValidColumn(Target)) {
                const TVirtualTreeColumn* C = FColumns->GetItem(Target);
                // The target's centre in display coordinates: left 200 and width 60 give 230.
                const int Centre = C->GetDisplayLeft() + C->FWidth / 2;
                Before = P.X < Centre;
            }
            // The drop mark is repainted only when the target or the side changes; the drag image
            // is told the same.
            const bool Repaint = Target != FColumns->FDropTarget || Before != FColumns->FDropBefore;
            if (Repaint) {
                // An invalid target is stored as NoColumn.
                FColumns->FDropTarget = FColumns->IsValidColumn(Target) ? Target : NoColumn;
                FColumns->FDropBefore = Before;
                Invalidate();
            }
            FDragImage->DragTo(FOwner->ClientToScreen(P), Repaint);
            return true;
        }
        // While a drag is pending, moves are consumed without any effect.
        return FDragPending;
    case WM_NCMOUSEMOVE: {
        if (!InHeader(P))
            return false;
        const TColumnIndex C = FColumns->ColumnFromPosition(HeaderPoint);
        const TColumnIndex Hover = FColumns->IsValidColumn(C) ? C : NoColumn;
        const TColumnIndex Down = FColumns->FDownIndex;
        // The timer is re-armed when the hovered column changes, or when the mouse is off the
        // pressed column.
        if (Hover != FColumns->FHoverIndex || (Down != NoColumn && Down != Hover)) {
            // Leaving the header sends nothing: the timer notices it.
            if (FOptions.Contains(hoHotTrack)) {
                Invalidate(FColumns->FHoverIndex);
                Invalidate(Hover);
            }
            FColumns->FHoverIndex = Hover;
            if (FOwner->HandleAllocated()) {
                // The timer restarts on each change and keeps polling every HoverInterval
                // milliseconds.
                KillTimer(FOwner->Handle(), HeaderTimer);
                SetTimer(FOwner->Handle(), HeaderTimer, HoverInterval, nullptr);
            }
        }
        // Non-client moves still reach the tree.
        return false;
    }
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: {
        Application->CancelHint();
        // Capture is released for every capture state before any event runs.
        const bool Captured = FResizing || FResizePending || FDragging || FDragPending;
        if (Captured)
            ReleaseCapture();
        bool Handled = false;
        if (FDragging) {
            Handled = true;
            FDragImage->EndDrag();
            const TColumnIndex Dragged = FColumns->FDragIndex;
            const TColumnIndex Target = FColumns->FDropTarget;
            // The client area plus the header strip above it; a release outside it drops nothing.
            const TRect Window{0, -static_cast<int>(FHeight), FOwner->ClientWidth(),
                               FOwner->ClientHeight()};
            if (FColumns->IsValidColumn(Dragged) && FColumns->IsValidColumn(Target) &&
                Target != Dragged && PtInRect(Window, P)) {
                TVirtualTreeColumn* C = FColumns->GetItem(Dragged);
                const int OldPosition = C->FPosition;
                const int TargetPosition = FColumns->GetItem(Target)->FPosition;
                // Removing the column first shifts later positions down. Dragging from 1 onto
                // target 3 gives 2 when dropped before and 3 when dropped after; dragging from 4
                // onto target 2 gives 2 before and 3 after.
                const bool FromLeft = OldPosition < TargetPosition;
                int NewPosition = 0;
                if (FColumns->FDropBefore)
                    NewPosition = FromLeft ? std::max(TargetPosition - 1, 0) : TargetPosition;
                else
                    NewPosition = FromLeft ? TargetPosition : TargetPosition + 1;
                C->SetPosition(NewPosition);
                // The event gets the column's old position.
                FOwner->DoHeaderDragged(Dragged, OldPosition);
            }
            FColumns->FDropTarget = NoColumn;
            FColumns->FDragIndex = NoColumn;
            Invalidate();
        } else if ((NonClient && InHeader(P)) || FColumns->FDownIndex >= 0) {
            const TColumnIndex C = FColumns->ColumnFromPosition(HeaderPoint);
            if (C >= 0 && C == FColumns->FDownIndex &&
                FColumns->GetItem(C)->FOptions.Contains(coAllowClick)) {
                FColumns->FClickIndex = C;
                FOwner->DoHeaderClick(C, mbLeft, KeyboardShiftState(), P.X, HeaderPoint.Y);
                Invalidate(C);
            } else {
                FColumns->FClickIndex = NoColumn;
            }
            // The release counts as handled only when the header held the capture.
            Handled = Captured;
        } else {
            Handled = Captured;
        }
        // A repaint clears the pressed or tracking look.
        if (FColumns->FTrackIndex >= 0 || FColumns->FDownIndex >= 0)
            Invalidate();
        FColumns->FTrackIndex = NoColumn;
        FColumns->FDownIndex = NoColumn;
        // Every resize and drag state ends with the release.
        FResizing = FResizePending = FDragging = FDragPending = false;
        return Handled;
    }
    default:
        return false;
    }
}

// ---- stream ---------------------------------------------------------------------------------

namespace {

// Reads little-endian values and checks the bytes left in the stream before each read, raising the
// not-enough-data error instead of reading short.
class HeaderReader {
public:
    explicit HeaderReader(TStream* Stream) : FStream(Stream) {}

    // The same four bytes, reinterpreted as signed.
    int32_t I32() { return static_cast<int32_t>(U32()); }
    uint32_t U32()
    {
        Need(4);
        unsigned char B[4];
        FStream->ReadBuffer(B, 4);
        // Low byte first: the bytes 01 02 00 00 give 513.
        return static_cast<uint32_t>(B[0]) | static_cast<uint32_t>(B[1]) << 8 |
               static_cast<uint32_t>(B[2]) << 16 | static_cast<uint32_t>(B[3]) << 24;
    }
    /// A count of Size-byte items, checked against the bytes left.
    uint32_t Count(int64_t Size)
    {
        const uint32_t N = U32();
        // The count is checked against the bytes left before anything is allocated, with the
        // product in 64 bits; 1000 wide characters need 2000 bytes.
        Need(static_cast<int64_t>(N) * Size);
        return N;
    }
    std::u16string Wide()
    {
        const uint32_t L = Count(2);
        std::u16string S(L, u'\0');
        for (uint32_t I = 0; I < L; ++I) {
            unsigned char B[2];
            FStream->ReadBuffer(B, 2);
            // Each UTF-16 unit is stored low byte first.
            S[I] = static_cast<char16_t>(B[0] | B[1] << 8);
        }
        return S;
    }
    AnsiString Narrow()
    {
        const uint32_t L = Count(1);
        AnsiString S;
        // The narrow text's bytes are copied raw, with no terminator read.
        S.SetLength(static_cast<int>(L));
        if (L > 0)
            FStream->ReadBuffer(S.Data(), static_cast<int>(L));
        return S;
    }

private:
    void Need(int64_t Bytes)
    {
        // Compares against what remains between the stream's position and its size.
        if (Bytes > FStream->Size() - FStream->Position())
            RaiseTreeError(vtree_private::SNotEnoughData, vtree_private::ErrNotEnoughData);
    }
    TStream* FStream;
};

void PutI32(TStream* Stream, int32_t V)
{
    // Low byte first, matching HeaderReader::U32.
    const uint32_t U = static_cast<uint32_t>(V);
    const unsigned char B[4] = {static_cast<unsigned char>(U), static_cast<unsigned char>(U >> 8),
                                static_cast<unsigned char>(U >> 16),
                                static_cast<unsigned char>(U >> 24)};
    Stream->WriteBuffer(B, 4);
}

void PutWide(TStream* Stream, const std::u16string& S)
{
    // The length is a count of UTF-16 units, not of bytes.
    PutI32(Stream, static_cast<int32_t>(S.size()));
    for (char16_t C : S) {
        const unsigned char B[2] = {static_cast<unsigned char>(C),
                                    static_cast<unsigned char>(C >> 8)};
        Stream->WriteBuffer(B, 2);
    }
}

constexpr int32_t HeaderStreamVersion = 3;

// Option bits as older versions stored them.
TVTColumnOptions ConvertColumnOptions(uint32_t Bits, int32_t Version)
{
    // Version 3 keeps 16 option bits and version 2 keeps 8; older values move their upper bits up
    // one. For example, 0x15 in version 1 becomes 0x25, because bit 4 moves to bit 5.
    if (Version >= 3)
        return TVTColumnOptions::FromBits(Bits & 0xFFFF);
    if (Version == 2)
        return TVTColumnOptions::FromBits(Bits & 0xFF);
    // Before coParentColor existed: bits 4-6 were what are now 5-7.
    return TVTColumnOptions::FromBits((Bits & 0x0F) | ((Bits & 0x70) << 1));
}

} // namespace

void TVTHeader::WriteToStream(TStream* Stream) const
{
    // A leading -1 marks a versioned stream; older streams start directly with the column count.
    PutI32(Stream, -1);
    PutI32(Stream, HeaderStreamVersion);
    // Layout: the count, the column records by index, the position map, then the header's own
    // values.
    PutI32(Stream, FColumns->Count());
    for (int I = 0; I < FColumns->Count(); ++I) {
        const TVirtualTreeColumn* C = FColumns->GetItem(I);
        PutWide(Stream, C->FText);
        PutWide(Stream, C->FHint);
        PutI32(Stream, C->FWidth);
        PutI32(Stream, C->FMinWidth);
        PutI32(Stream, C->FMaxWidth);
        PutI32(Stream, C->FStyle);
        PutI32(Stream, C->FImageIndex);
        PutI32(Stream, C->FLayout);
        PutI32(Stream, C->FMargin);
        PutI32(Stream, C->FSpacing);
        PutI32(Stream, C->FBiDiMode);
        PutI32(Stream, static_cast<int32_t>(C->FOptions.Bits() & 0xFFFF));
        PutI32(Stream, C->FTag);
        PutI32(Stream, C->FAlignment);
        PutI32(Stream, static_cast<int32_t>(C->FColor));
    }
    for (TColumnIndex I : FColumns->FPositionToIndex)
        PutI32(Stream, I);
    PutI32(Stream, FAutoSizeIndex);
    PutI32(Stream, static_cast<int32_t>(FBackground));
    PutI32(Stream, static_cast<int32_t>(FHeight));
    PutI32(Stream, static_cast<int32_t>(FOptions.Bits() & 0xFFFF));
    PutI32(Stream, FStyle);
    PutI32(Stream, static_cast<int32_t>(FFont->Color()));
    PutI32(Stream, FFont->Height());
    // The font name is written as its length followed by raw bytes, which the reader's Narrow
    // takes back.
    PutI32(Stream, FFont->Name().Length());
    if (FFont->Name().Length() > 0)
        Stream->WriteBuffer(FFont->Name().c_str(), FFont->Name().Length());
    // The masks match those the reader applies.
    PutI32(Stream, static_cast<int32_t>(FFont->Pitch()) & 0x7F);
    PutI32(Stream, static_cast<int32_t>(FFont->Style().Bits() & 0xFF));
    PutI32(Stream, FMainColumn);
    PutI32(Stream, FSortColumn);
    PutI32(Stream, FSortDirection);
}

void TVTHeader::ReadFromStream(TStream* Stream)
{
    HeaderReader R(Stream);
    // Header options are saved and cleared, and FLoading is set, so setters and Update skip
    // auto-size and repaint while the columns are rebuilt.
    const TVTHeaderOptions SavedOptions = FOptions;
    FLoading = true;
    FOptions = TVTHeaderOptions();
    // Indices from outside, or kept from before when the read stops part
    // way through new columns, must name real columns.
    auto FitIndices = [this]() {
        // Indices below NoColumn or past the new count become NoColumn, and the main column falls
        // back to 0 when columns exist.
        auto Fit = [this](TColumnIndex& I) {
            if (I < NoColumn || I >= FColumns->Count())
                I = NoColumn;
        };
        Fit(FAutoSizeIndex);
        Fit(FMainColumn);
        Fit(FSortColumn);
        if (FMainColumn < 0 && FColumns->Count() > 0)
            FMainColumn = 0;
    };
    // The destructor runs on normal return and on any exception, so FLoading and the options are
    // always restored and the indices fitted.
    struct LoadingEnd {
        TVTHeader* H;
        TVTHeaderOptions Saved;
        std::function<void()> FitIndices;
        ~LoadingEnd()
        {
            H->FLoading = false;
            H->FOptions = Saved;
            FitIndices();
        }
    } End{this, SavedOptions, FitIndices};

    int32_t Version = -1;
    // Lead is the column count in old streams, or the version marker.
    int32_t Lead = R.I32();
    if (Lead == -1) {
        Version = R.I32();
        Lead = R.I32();
    }
    // The smallest column record: two empty texts and eleven numbers.
    const int64_t MinRecord = 4 * 2 + 4 * 10 + (Version > 0 ? 8 : 0) + (Version > 1 ? 4 : 0);
    const uint32_t Count = static_cast<uint32_t>(Lead);
    // Each column also owes 4 bytes in the position map. The check runs before Clear, so a stream
    // that is too short leaves the current columns in place; a negative count turns into a huge
    // unsigned one and fails here.
    if (static_cast<int64_t>(Count) * (MinRecord + 4) > Stream->Size() - Stream->Position())
        RaiseTreeError(vtree_private::SNotEnoughData, vtree_private::ErrNotEnoughData);

    // Clear runs while FLoading is set, so the header's indices survive until they are fitted.
    FColumns->Clear();
    // Columns are filled field by field inside the update bracket, which is closed on both the
    // normal and the exception path.
    FColumns->BeginUpdate();
    try {
        for (uint32_t I = 0; I < Count; ++I) {
            TVirtualTreeColumn* C = FColumns->Add();
            C->FText = R.Wide();
            C->FHint = R.Wide();
            C->FWidth = R.I32();
            C->FMinWidth = R.I32();
            C->FMaxWidth = R.I32();
            // Any nonzero low byte means owner draw.
            C->FStyle = static_cast<TVirtualTreeColumnStyle>(R.U32() & 0xFF ? vsOwnerDraw : vsText);
            C->FImageIndex = R.I32();
            // Enumeration values are clamped to their highest value instead of being rejected.
            C->FLayout = static_cast<TVTHeaderColumnLayout>(std::min<uint32_t>(R.U32() & 0xFF, 3));
            C->FMargin = R.I32();
            C->FSpacing = R.I32();
            C->FBiDiMode = static_cast<TBiDiMode>(std::min<uint32_t>(R.U32() & 0xFF, 3));
            C->FOptions = ConvertColumnOptions(R.U32(), Version);
            // Streams older than version 1 leave tag and alignment, and older than version 2 the
            // colour, at their defaults.
            if (Version > 0) {
                C->FTag = R.I32();
                C->FAlignment = static_cast<TAlignment>(std::min<uint32_t>(R.U32() & 0xFF, 2));
            }
            if (Version > 1)
                C->FColor = static_cast<TColor>(R.I32());
        }
        std::vector<TColumnIndex> Positions;
        Positions.reserve(Count);
        std::vector<bool> Taken(Count);
        for (uint32_t I = 0; I < Count; ++I) {
            const int32_t P = R.I32();
            // Positions must be a permutation of the indices, or painting
            // would read columns that do not exist.
            if (P < 0 || P >= static_cast<int32_t>(Count) || Taken[static_cast<size_t>(P)])
                RaiseTreeError(vtree_private::SOverrun, vtree_private::ErrOverrun);
            Taken[static_cast<size_t>(P)] = true;
            Positions.push_back(P);
        }
        // The checked map replaces the old one and is laid out even inside the bracket.
        FColumns->FPositionToIndex = Positions;
        FColumns->UpdatePositions(true);
    } catch (...) {
        FColumns->EndUpdate();
        throw;
    }
    FColumns->EndUpdate();

    FAutoSizeIndex = R.I32();
    FBackground = static_cast<TColor>(R.I32());
    FHeight = R.U32();
    // The stored options go to End.Saved, so they take effect only when loading ends; writing
    // FOptions now would be overwritten by the restore.
    End.Saved = TVTHeaderOptions::FromBits(R.U32() & 0xFFFF);
    FStyle = static_cast<TVTHeaderStyle>(std::min<uint32_t>(R.U32() & 0xFF, 3));
    FFont->SetColor(static_cast<TColor>(R.I32()));
    FFont->SetHeight(R.I32());
    FFont->SetName(R.Narrow());
    FFont->SetPitch(static_cast<TFontPitch>(std::min<uint32_t>(R.U32() & 0x7F, 2)));
    // Only four font style bits are taken.
    FFont->SetStyle(TFontStyles::FromBits(R.U32() & 0x0F));
    // Version 0 streams carry no main column, sort column or sort direction, so those keep their
    // current values.
    if (Version > 0) {
        FMainColumn = R.I32();
        FSortColumn = R.I32();
        FSortDirection = (R.U32() & 0xFF) ? sdDescending : sdAscending;
    }
    // Indices are fitted before the resize event; End's destructor fits them again and restores
    // FLoading and the options after the event.
    FitIndices();
    FOwner->DoColumnResize(NoColumn);
}
