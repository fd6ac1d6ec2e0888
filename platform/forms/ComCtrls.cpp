/*
 * Draws and drives the common controls on top of the form library. Tool bars lay out their buttons
 * in rows, status bars draw panels, and page controls show one tab sheet child at a time. Progress
 * bars fill by position, up-down spinners write their position into an associated control, and
 * header controls have sections resized by dragging. Tool buttons find their bar through their
 * parent and ask it for button order, images and flatness, and the bar orders buttons by where
 * they are placed, not by when they were inserted. Tab sheets and their page control keep each
 * other's pointers in step through InsertPage and RemovePage, while status panels and header
 * sections live in an OwnedItemList that repaints its owner on every change.
 */
#include "platform/forms/ComCtrls.h"

#include "platform/forms/ActnList.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdPrivate.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"

#include <algorithm>

PRICETAGS_DEFINE_CLASS(TToolButton)
PRICETAGS_DEFINE_CLASS(TToolBar)
PRICETAGS_DEFINE_CLASS(TStatusBar)
PRICETAGS_DEFINE_CLASS(TTabSheet)
PRICETAGS_DEFINE_CLASS(TPageControl)
PRICETAGS_DEFINE_CLASS(TProgressBar)
PRICETAGS_DEFINE_CLASS(TUpDown)
PRICETAGS_DEFINE_CLASS(THeaderControl)

// ---- TToolButton ----------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner)
{
    // No csClickEvents: MouseUp clicks, and only for a press on the face;
    // the control's own release click would make every press two clicks
    // and let the drop-down arrow click too.
    FControlStyle = {csCaptureMouse, csSetCaption};
    // 23 by 22 is only the starting size; once the button is on a bar, ArrangeButtons sets its
    // bounds from the bar's button size.
    SetBounds(FLeft, FTop, 23, 22);
}

TToolButton::~TToolButton() = default;

TToolBar* TToolButton::Bar() const
{
    // The bar is the parent. A button placed on any other control has no bar, and every
    // bar-dependent step below then does nothing or falls back to defaults.
    return dynamic_cast<TToolBar*>(FParent);
}

void TToolButton::SetStyle(TToolButtonStyle Value)
{
    // Style decides the button's width in ArrangeButtons (8 for separators, 13 wider for
    // drop-downs), so the bar lays the buttons out again before the repaint.
    if (FStyle == Value)
        return;
    FStyle = Value;
    if (TToolBar* B = Bar())
        B->ArrangeButtons();
    Invalidate();
}

void TToolButton::SetImageIndex(int Value)
{
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    Invalidate();
}

void TToolButton::SetDown(bool Value)
{
    if (FDown == Value)
        return;
    FDown = Value;
    Invalidate();
    // Only pressing down a grouped check button affects its neighbours. A release, an ungrouped
    // button or a plain button stops here.
    if (!Value || !FGrouped || FStyle != tbsCheck)
        return;
    // The run of grouped check buttons around this one keeps one down.
    TToolBar* B = Bar();
    if (!B)
        return;
    const int Me = Index();
    // Walks left and then right through the bar's order, stopping at the first neighbour that is
    // not a grouped check button. For example, if buttons 0 to 4 are grouped checks except 3,
    // pressing 1 clears 0 and 2 but leaves 4 alone. Neighbours are cleared by field rather than by
    // SetDown, so the walk never recurses.
    for (int Step : {-1, 1}) {
        for (int I = Me + Step; I >= 0 && I < B->ButtonCount(); I += Step) {
            TToolButton* Other = B->Buttons(I);
            if (!Other->FGrouped || Other->FStyle != tbsCheck)
                break;
            if (Other->FDown) {
                Other->FDown = false;
                Other->Invalidate();
            }
        }
    }
}

void TToolButton::SetDropdownMenu(TPopupMenu* Value)
{
    // FreeNotification makes the menu report its destruction to Notification, which then clears
    // this pointer.
    FDropdownMenu = Value;
    if (Value)
        Value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDropdownMenu)
        FDropdownMenu = nullptr;
}

int TToolButton::Index() const
{
    // Gives the position among the bar's buttons in left-to-right order, the same order Buttons
    // uses, not creation order. It is -1 without a bar.
    TToolBar* B = Bar();
    if (!B)
        return -1;
    for (int I = 0; I < B->ButtonCount(); ++I)
        if (B->Buttons(I) == this)
            return I;
    return -1;
}

bool TToolButton::CheckMenuDropdown()
{
    if (!FDropdownMenu)
        return false;
    // The menu opens at the button's bottom-left corner, and SetPopupComponent tells its handlers
    // which button opened it.
    const TPoint P = ClientToScreen({0, Height()});
    FDropdownMenu->SetPopupComponent(this);
    FDropdownMenu->Popup(P.X, P.Y);
    return true;
}

void TToolButton::Click()
{
    if (FStyle == tbsSeparator || FStyle == tbsDivider)
        return;
    // With an action bound, the toggle is skipped and the base Click alone runs.
    if (FStyle == tbsCheck && !Action()) {
        // A check button toggles; the last one of a group stays down unless
        // the group allows all up.
        if (!FDown)
            SetDown(true);
        else if (!FGrouped || FAllowAllUp)
            SetDown(false);
    }
    TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // The base handler has already run for every press; only a left press on an enabled,
    // non-separator button goes further.
    if (Button != mbLeft || !Enabled() || FStyle == tbsSeparator || FStyle == tbsDivider)
        return;
    // The rightmost 13 pixels of a drop-down button hold the arrow, the same strip ArrangeButtons
    // adds and Paint reserves. A press there opens the menu without setting FPressed, so the
    // release does not click.
    if (FStyle == tbsDropDown && X >= Width() - 13) {
        CheckMenuDropdown();
        return;
    }
    FPressed = true;
    Invalidate();
}

void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    // A click completes only a press that started on the face. A release outside the client area
    // drops the click, so dragging off the button cancels it.
    if (!FPressed)
        return;
    FPressed = false;
    Invalidate();
    if (X >= 0 && X < Width() && Y >= 0 && Y < Height())
        Click();
}

void TToolButton::CMMouseEnter(TMessageRecord& Message)
{
    TGraphicControl::CMMouseEnter(Message);
    // Hot tracking only changes painting: on a flat bar, the face edge is drawn only while the
    // button is hot, pressed or down.
    FHot = true;
    Invalidate();
}

void TToolButton::CMMouseLeave(TMessageRecord& Message)
{
    TGraphicControl::CMMouseLeave(Message);
    FHot = false;
    Invalidate();
}

void TToolButton::Paint()
{
    TCanvas& C = *Canvas();
    TRect R = ClientRect();
    TToolBar* B = Bar();
    // A separator draws nothing. A divider draws an etched vertical line in the middle, inset 2
    // pixels from the top and bottom.
    if (FStyle == tbsSeparator || FStyle == tbsDivider) {
        if (FStyle == tbsDivider) {
            TRect Line {R.Width() / 2 - 1, R.Top + 2, R.Width() / 2 + 1, R.Bottom - 2};
            DrawEdge(C.Handle(), Line, EDGE_ETCHED, BF_LEFT);
        }
        return;
    }
    const bool Flat = B && B->Flat();
    const bool Pushed = FPressed || FDown;
    // A flat bar draws an edge only for a pushed button or for an enabled one under the mouse. A
    // non-flat bar always draws one, sunken while pushed.
    if (!Flat || Pushed || (FHot && Enabled())) {
        TRect Face = R;
        if (Flat)
            DrawEdge(C.Handle(), Face, Pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        else
            DrawEdge(C.Handle(), Face, Pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    TRect Content = R;
    // The arrow sits in the reserved 13-pixel strip, starting 3 pixels in. Three rows, each one
    // pixel narrower on both sides, form a downward triangle.
    if (FStyle == tbsDropDown) {
        Content.Right -= 13;
        const int AX = Content.Right + 3;
        const int AY = R.Height() / 2 - 1;
        C.Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
        for (int I = 0; I < 3; ++I) {
            C.MoveTo(AX + I, AY + I);
            C.LineTo(AX + 5 - I, AY + I);
        }
    }
    // The content moves one pixel down and right while pushed, but only after the arrow is drawn,
    // so the arrow does not move.
    if (Pushed)
        OffsetRect(Content, 1, 1);
    TCustomImageList* Images = B ? B->Images() : nullptr;
    const bool ShowCaption = B && B->ShowCaptions();
    int ImageBottom = Content.Top;
    // An image is drawn only for an index inside the list. It is centred horizontally, and also
    // vertically unless captions show, in which case it sits 3 pixels below the top with the
    // caption under it.
    if (Images && FImageIndex >= 0 && FImageIndex < Images->Count()) {
        const int X = Content.Left + (Content.Width() - Images->Width()) / 2;
        const int Y = ShowCaption ? Content.Top + 3 : Content.Top + (Content.Height() - Images->Height()) / 2;
        TCustomImageList* Use = Images;
        // A disabled button draws from DisabledImages when the bar has one. Draw's last argument
        // is false only when a disabled button falls back to the normal list.
        if (!Enabled() && B->DisabledImages())
            Use = B->DisabledImages();
        Use->Draw(&C, X, Y, FImageIndex, Enabled() || Use != Images);
        // ImageBottom uses the normal list's height even when the disabled list did the drawing.
        ImageBottom = Y + Images->Height();
    }
    if (ShowCaption) {
        C.Font()->Assign(Font());
        TRect T = Content;
        // Without an image the caption fills the whole content area; with one, it starts under the
        // image.
        if (ImageBottom > Content.Top)
            T.Top = ImageBottom;
        DrawAlignedText(C, T, StripHotkey(Caption()), taCenter,
            Enabled() ? Font()->Color() : clGrayText);
    }
}

// ---- TToolBar ---------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner)
{
    // csAcceptsControls lets any control sit on the bar; controls other than buttons keep their
    // own size in ArrangeButtons.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    FColor = clBtnFace;
    FParentColor = false;
    SetBounds(FLeft, FTop, 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar() = default;

std::vector<TControl*> TToolBar::OrderedControls() const
{
    std::vector<TControl*> List;
    for (int I = 0; I < ControlCount(); ++I)
        List.push_back(Controls(I));
    // Left to right as placed; equal positions keep insertion order.
    std::stable_sort(List.begin(), List.end(), [](TControl* A, TControl* B) {
        // Top is compared in 4-pixel bands. Tops 4 and 7 both fall in band 1 and are ordered by
        // Left, while Tops 3 and 4 fall in different bands and the smaller Top comes first.
        // stable_sort keeps child order for equal keys.
        return A->Top() / 4 != B->Top() / 4 ? A->Top() < B->Top() : A->Left() < B->Left();
    });
    return List;
}

int TToolBar::ButtonCount() const
{
    // Counts without sorting, since a count does not depend on order.
    int N = 0;
    for (int I = 0; I < ControlCount(); ++I)
        if (dynamic_cast<TToolButton*>(Controls(I)))
            ++N;
    return N;
}

TToolButton* TToolBar::Buttons(int Index) const
{
    int N = 0;
    for (TControl* C : OrderedControls())
        if (auto* B = dynamic_cast<TToolButton*>(C)) {
            if (N == Index)
                return B;
            ++N;
        }
    // A negative index, or one past the last button, ends at ListIndexError.
    ListIndexError(Index);
}

void TToolBar::SetButtonWidth(int Value)
{
    // Sizes are kept at least 1, and every change lays the buttons out again.
    FButtonWidth = std::max(Value, 1);
    ArrangeButtons();
}

void TToolBar::SetButtonHeight(int Value)
{
    FButtonHeight = std::max(Value, 1);
    ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* Value)
{
    FImages = Value;
    if (Value) {
        Value->FreeNotification(this);
        // Assigning images grows the button size to 7 pixels wider and 6 taller than an image, so
        // 16x16 images give at least 23x22. Clearing the list does not shrink the size back.
        FButtonWidth = std::max(FButtonWidth, Value->Width() + 7);
        FButtonHeight = std::max(FButtonHeight, Value->Height() + 6);
    }
    ArrangeButtons();
}

void TToolBar::SetDisabledImages(TCustomImageList* Value)
{
    FDisabledImages = Value;
    if (Value)
        Value->FreeNotification(this);
    Invalidate();
}

void TToolBar::SetShowCaptions(bool Value)
{
    FShowCaptions = Value;
    ArrangeButtons();
}

void TToolBar::SetFlat(bool Value)
{
    FFlat = Value;
    Invalidate();
}

void TToolBar::SetWrapable(bool Value)
{
    FWrapable = Value;
    ArrangeButtons();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Both properties may refer to the same list, so both checks always run.
    if (AComponent == FImages)
        FImages = nullptr;
    if (AComponent == FDisabledImages)
        FDisabledImages = nullptr;
}

void TToolBar::ArrangeButtons()
{
    // Guards against re-entry, because SetBounds on children can realign the bar, which comes back
    // here through AlignControls. The guard struct clears the flag on every exit, including an
    // exception.
    if (FArranging)
        return;
    FArranging = true;
    struct Done {
        bool& F;
        ~Done() { F = false; }
    } Guard {FArranging};
    // Layout starts at X 0 and Y 2. Limit is at least 1, so on a bar with no width, wrapping puts
    // each control after the first on its own row.
    int X = 0;
    int Y = 2;
    int RowHeight = FButtonHeight;
    const int Limit = std::max(Width(), 1);
    for (TControl* C : OrderedControls()) {
        // Hidden controls take no space and keep their bounds.
        if (!C->Visible())
            continue;
        int W = C->Width();
        int H = C->Height();
        // Buttons take the bar's button height and a width chosen by style: 8 for separators and
        // dividers, ButtonWidth plus 13 for drop-downs, and ButtonWidth otherwise. With captions
        // shown, a button grows to its caption width plus 12 when that is wider, so width 23 with
        // a 40-pixel caption gives 52.
        if (auto* B = dynamic_cast<TToolButton*>(C)) {
            H = FButtonHeight;
            switch (B->Style()) {
            case tbsSeparator:
            case tbsDivider: W = 8; break;
            case tbsDropDown: W = FButtonWidth + 13; break;
            case tbsButton:
            case tbsCheck: W = FButtonWidth; break;
            }
            if (FShowCaptions && B->Style() != tbsSeparator && B->Style() != tbsDivider)
                W = std::max(W, MeasureTextWidth(B->Font(), StripHotkey(B->Caption())) + 12);
        }
        // A new row starts only when the current row already holds something, so an over-wide
        // control still takes a row to itself. RowHeight only grows, so each new row starts as far
        // below as the tallest control placed so far.
        if (FWrapable && X > 0 && X + W > Limit) {
            X = 0;
            Y += RowHeight;
        }
        // Other controls sit centred in the row.
        const int Top = dynamic_cast<TToolButton*>(C) ? Y : Y + std::max(0, (FButtonHeight - H) / 2);
        // Centring is measured against ButtonHeight, so a 16-high box beside 22-high buttons sits
        // 3 pixels below Y, while a control taller than the buttons sits at Y.
        C->SetBounds(X, Top, W, H);
        X += W;
        RowHeight = std::max(RowHeight, H);
    }
}

void TToolBar::AlignControls(TControl* AControl, TRect& Rect)
{
    // Every realignment of the bar, including one caused by its own resize, lays the buttons out
    // again after the base alignment.
    TCustomControl::AlignControls(AControl, Rect);
    ArrangeButtons();
}

void TToolBar::Paint()
{
    TCanvas& C = *Canvas();
    // The bar paints only its background; the buttons are graphic controls that paint themselves.
    C.Brush()->SetColor(Color());
    C.FillRect(ClientRect());
}

// ---- TStatusBar ---------------------------------------------------------------------------------

void TStatusPanel::SetText(const AnsiString& Value)
{
    // Each panel setter repaints the whole owning bar through FBar, so every panel needs a bar.
    FText = Value;
    FBar->Invalidate();
}

void TStatusPanel::SetWidth(int Value)
{
    // A negative width becomes 0. PanelRect then gives that panel no room and Paint skips it,
    // unless it is the last panel, which stretches to the right edge.
    FWidth = std::max(Value, 0);
    FBar->Invalidate();
}

void TStatusPanel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    FBar->Invalidate();
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value)
{
    FBevel = Value;
    FBar->Invalidate();
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value)
{
    FStyle = Value;
    FBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner)
{
    FColor = clBtnFace;
    FParentColor = false;
    SetBounds(FLeft, FTop, 150, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool Value)
{
    FSimplePanel = Value;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& Value)
{
    FSimpleText = Value;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool Value)
{
    FSizeGrip = Value;
    Invalidate();
}

TRect TStatusBar::PanelRect(int Index)
{
    // Called only for its range check, so an index outside the panels ends there before the sums
    // below use it.
    FPanels.Items(Index);
    const TRect Client = ClientRect();
    // Panels lie left to right after the widths before them, and the last one stretches to the
    // client's right edge, with everything clipped to that edge. Widths 50, 80 and 60 on a
    // 150-wide bar give panel 1 from 50 to 130 and panel 2 from 130 to 150.
    int X = 0;
    for (int I = 0; I < Index; ++I)
        X += FPanels[I]->Width();
    int Right = Index == FPanels.Count() - 1 ? Client.Right : X + FPanels[Index]->Width();
    Right = std::min(Right, Client.Right);
    return {std::min(X, Client.Right), Client.Top + 2, Right, Client.Bottom};
}

void TStatusBar::Paint()
{
    TCanvas& C = *Canvas();
    const TRect Client = ClientRect();
    C.Brush()->SetColor(Color());
    C.FillRect(Client);
    C.Font()->Assign(Font());
    // With SimplePanel on, or with no panels, one sunken box spans the bar. It shows SimpleText,
    // or nothing when there are no panels and SimplePanel is off.
    if (FSimplePanel || FPanels.Count() == 0) {
        TRect R {Client.Left, Client.Top + 2, Client.Right, Client.Bottom};
        TRect Edge = R;
        DrawEdge(C.Handle(), Edge, BDR_SUNKENOUTER, BF_RECT);
        InflateRect(R, -3, 0);
        DrawAlignedText(C, R, FSimplePanel ? FSimpleText : AnsiString(), taLeftJustify,
            Font()->Color());
        return;
    }
    for (int I = 0; I < FPanels.Count(); ++I) {
        TStatusPanel* P = FPanels[I];
        TRect R = PanelRect(I);
        // Panels pushed wholly past the right edge have no width and are skipped.
        if (R.Width() <= 0)
            continue;
        if (P->Bevel() != pbNone) {
            TRect Edge = R;
            DrawEdge(C.Handle(), Edge, P->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        InflateRect(R, -2, -1);
        // Owner-drawn panels get the area inset 2 by 1 inside their bevel and draw through
        // OnDrawPanel. Text panels are inset one more pixel on each side.
        if (P->Style() == psOwnerDraw) {
            OnDrawPanel(this, P, R);
            continue;
        }
        InflateRect(R, -1, 0);
        DrawAlignedText(C, R, P->Text(), P->Alignment(), Font()->Color());
    }
}

// ---- TTabSheet, TPageControl ---------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner)
{
    // A sheet starts hidden; SetActivePage shows the sheet it activates and hides the previous
    // one.
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    FVisible = false;
    FColor = clBtnFace;
}

TTabSheet::~TTabSheet()
{
    // Leaving the page control lets it choose another active page and forget this sheet.
    if (FPageControl)
        FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value)
{
    // RemovePage runs before the parent changes, and it may pick a new active page there.
    // InsertPage runs after SetParent, so the sheet is already a child when it is sized to the
    // display area.
    if (FPageControl == Value)
        return;
    if (FPageControl)
        FPageControl->RemovePage(this);
    SetParent(Value);
    if (Value)
        Value->InsertPage(this);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl)
        return -1;
    const auto& P = FPageControl->FPages;
    // Gives the position in the page control's list with hidden tabs counted, unlike TabIndex.
    return static_cast<int>(std::find(P.begin(), P.end(), this) - P.begin());
}

void TTabSheet::SetPageIndex(int Value)
{
    if (!FPageControl)
        return;
    auto& P = FPageControl->FPages;
    // The target is clamped to the list, and the sheet is taken out before it is reinserted.
    // Moving page 0 of [A, B, C] to 2 gives [B, C, A].
    Value = std::clamp(Value, 0, static_cast<int>(P.size()) - 1);
    P.erase(P.begin() + PageIndex());
    P.insert(P.begin() + Value, this);
    FPageControl->Invalidate();
}

void TTabSheet::SetTabVisible(bool Value)
{
    if (FTabVisible == Value)
        return;
    FTabVisible = Value;
    if (!FPageControl)
        return;
    // Hiding the active sheet's tab activates the next visible tab, wrapping round, without
    // OnChanging or OnChange. With no visible tab left, there is no active page.
    if (!Value && FPageControl->FActivePage == this)
        FPageControl->SetActivePage(FPageControl->FindNextPage(this, true, true));
    FPageControl->Invalidate();
}

int TTabSheet::TabIndex() const
{
    if (!FTabVisible || !FPageControl)
        return -1;
    // Counts only the visible tabs before this sheet, so pages A, B (tab hidden) and C give C
    // index 1. A sheet whose tab is hidden has -1.
    int N = 0;
    for (TTabSheet* S : FPageControl->FPages) {
        if (S == this)
            return N;
        if (S->FTabVisible)
            ++N;
    }
    return -1;
}

void TTabSheet::CMTextChanged(TMessageRecord& Message)
{
    // TabRect measures captions, so a caption change can move every tab and the whole control
    // repaints.
    TCustomControl::CMTextChanged(Message);
    if (FPageControl)
        FPageControl->Invalidate();
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner)
{
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    FColor = clBtnFace;
    FParentColor = false;
    // The page control takes focus itself so that KeyDown can move between tabs with the arrows.
    FTabStop = true;
    SetBounds(FLeft, FTop, 289, 193);
}

TPageControl::~TPageControl()
{
    // Back pointers are cleared first, so any sheet destroyed afterwards skips RemovePage on this
    // control.
    for (TTabSheet* S : FPages)
        S->FPageControl = nullptr;
}

TTabSheet* TPageControl::Pages(int Index) const
{
    if (Index < 0 || Index >= PageCount())
        ListIndexError(Index);
    return FPages[static_cast<size_t>(Index)];
}

void TPageControl::InsertPage(TTabSheet* Page)
{
    FPages.push_back(Page);
    Page->FPageControl = this;
    // New pages go to the end and fill the display area. The first one with a visible tab becomes
    // active when no page is.
    Page->SetBoundsRect(DisplayRect());
    if (!FActivePage && Page->FTabVisible)
        SetActivePage(Page);
    Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page)
{
    const auto It = std::find(FPages.begin(), FPages.end(), Page);
    if (It == FPages.end())
        return;
    // The replacement is chosen before erasing, while Page is still in the list to start from.
    // When Page holds the only visible tab, FindNextPage comes back to Page itself, and the check
    // below turns that into no page.
    TTabSheet* Next = FActivePage == Page ? FindNextPage(Page, true, true) : FActivePage;
    FPages.erase(It);
    Page->FPageControl = nullptr;
    if (Next == Page)
        Next = nullptr;
    if (FActivePage == Page) {
        // Clearing first means SetActivePage has no old page, so the removed sheet keeps its
        // visibility.
        FActivePage = nullptr;
        SetActivePage(Next);
    }
    Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* Value)
{
    // Sheets of another control, or with hidden tabs, are refused silently. Null is allowed and
    // leaves no page shown.
    if (Value && (Value->FPageControl != this || !Value->FTabVisible))
        return;
    if (FActivePage == Value)
        return;
    TTabSheet* Old = FActivePage;
    FActivePage = Value;
    if (Value) {
        // The new sheet is sized to the display area, raised and shown before the old one is
        // hidden, and the old one is hidden only if it still belongs here. No change events fire
        // here; ChangeActivePage adds them.
        Value->SetBoundsRect(DisplayRect());
        Value->BringToFront();
        Value->SetVisible(true);
    }
    if (Old && Old->FPageControl == this)
        Old->SetVisible(false);
    Invalidate();
}

int TPageControl::ActivePageIndex() const
{
    if (!FActivePage)
        return -1;
    // Gives the index in the full page list, hidden tabs included.
    return static_cast<int>(std::find(FPages.begin(), FPages.end(), FActivePage) - FPages.begin());
}

void TPageControl::SetActivePageIndex(int Value)
{
    // Any index outside the pages, including -1, leaves no active page.
    if (Value < 0 || Value >= PageCount()) {
        SetActivePage(nullptr);
        return;
    }
    SetActivePage(FPages[static_cast<size_t>(Value)]);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* Current, bool GoForward, bool CheckTabVisible)
{
    const int N = PageCount();
    if (N == 0)
        return nullptr;
    // A Current that is not in the list, null included, makes the search begin at page 0 going
    // forward or at the last page going back. Steps wrap both ways and at most N are taken, so
    // Current itself is the last candidate. With 3 pages, going forward from page 2 gives page 0.
    int Start = static_cast<int>(std::find(FPages.begin(), FPages.end(), Current) - FPages.begin());
    if (Start == N)
        Start = GoForward ? N - 1 : 0;
    int I = Start;
    for (int Step = 0; Step < N; ++Step) {
        I = GoForward ? (I + 1) % N : (I + N - 1) % N;
        TTabSheet* S = FPages[static_cast<size_t>(I)];
        if (!CheckTabVisible || S->FTabVisible)
            return S;
    }
    return nullptr;
}

void TPageControl::ChangeActivePage(TTabSheet* Page)
{
    if (!Page || Page == FActivePage)
        return;
    // Null or the current page does nothing, so OnChanging does not fire for them. OnChanging may
    // veto by clearing Allow; only if it stays true do the change and OnChange follow.
    bool Allow = true;
    OnChanging(this, Allow);
    if (!Allow)
        return;
    SetActivePage(Page);
    OnChange(this);
}

void TPageControl::SelectNextPage(bool GoForward)
{
    // Wraps past the ends, unlike the arrow keys in KeyDown.
    ChangeActivePage(FindNextPage(FActivePage, GoForward, true));
}

void TPageControl::SetTabHeight(int Value)
{
    // Realign lays the children out again in the area AdjustClientRect gives, which is the display
    // rect.
    FTabHeight = std::max(Value, 1);
    Realign();
    Invalidate();
}

TRect TPageControl::TabRect(int TabIndex)
{
    // Tabs lie on one row from x 2, each as wide as its caption plus 16, and hidden tabs take no
    // room. Captions 40 and 30 wide give tab 1 from 58 to 104. An index past the visible tabs
    // returns an empty rect, which IndexOfTabAt takes as the end.
    int X = 2;
    int N = 0;
    for (TTabSheet* S : FPages) {
        if (!S->FTabVisible)
            continue;
        const int W = MeasureTextWidth(Font(), StripHotkey(S->Caption())) + 16;
        if (N == TabIndex)
            return {X, 2, X + W, 2 + FTabHeight};
        X += W;
        ++N;
    }
    return {};
}

int TPageControl::IndexOfTabAt(int X, int Y)
{
    // Tries tabs in turn until TabRect returns an empty rect. Ranges are half-open, so a point on
    // a tab's right edge belongs to the next tab.
    for (int I = 0;; ++I) {
        const TRect R = TabRect(I);
        if (IsRectEmpty(R))
            return -1;
        if (X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom)
            return I;
    }
}

TRect TPageControl::DisplayRect()
{
    // The display area is the client area below the tab strip, inset 4 pixels on each side and
    // then extended 2 pixels upward. A 289x193 client with TabHeight 20 gives {4, 24, 285, 189}.
    TRect R = TControl::ClientRect();
    R.Top += FTabHeight + 2;
    InflateRect(R, -4, -4);
    R.Top -= 2;
    return R;
}

void TPageControl::AdjustClientRect(TRect& Rect)
{
    Rect = DisplayRect();
}

void TPageControl::WMSize(TWMSize& Message)
{
    // Only the active sheet is resized here; the others get the display rect when they become
    // active.
    inherited::WMSize(Message);
    if (FActivePage)
        FActivePage->SetBoundsRect(DisplayRect());
}

void TPageControl::Paint()
{
    TCanvas& C = *Canvas();
    const TRect Client = TControl::ClientRect();
    C.Brush()->SetColor(Color());
    C.FillRect(Client);
    // The raised body border starts just under the tabs, and the tabs are drawn over it
    // afterwards.
    TRect Body {Client.Left, Client.Top + FTabHeight + 2, Client.Right, Client.Bottom};
    DrawEdge(C.Handle(), Body, EDGE_RAISED, BF_RECT);
    C.Font()->Assign(Font());
    const int Active = FActivePage ? FActivePage->TabIndex() : -1;
    int N = 0;
    for (TTabSheet* S : FPages) {
        if (!S->FTabVisible)
            continue;
        TRect R = TabRect(N);
        // The active tab grows 2 pixels each way plus one more downward, so it covers the top of
        // the body border.
        if (N == Active) {
            InflateRect(R, 2, 2);
            R.Bottom += 1;
        }
        C.Brush()->SetColor(Color());
        C.FillRect(R);
        TRect Edge = R;
        DrawEdge(C.Handle(), Edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        DrawAlignedText(C, R, S->Caption(), taCenter, Enabled() ? Font()->Color() : clGrayText);
        // The focus rectangle shows on the active tab only while the page control itself has
        // focus. WMSetFocus and WMKillFocus repaint so that it appears and disappears.
        if (N == Active && Focused()) {
            TRect F = R;
            InflateRect(F, -3, -3);
            C.DrawFocusRect(F);
        }
        ++N;
    }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // Tab indexes count only visible tabs, so the sheet is found by its TabIndex rather than its
    // list position.
    const int Tab = IndexOfTabAt(X, Y);
    if (Tab < 0)
        return;
    for (TTabSheet* S : FPages)
        if (S->TabIndex() == Tab) {
            ChangeActivePage(S);
            return;
        }
}

void TPageControl::KeyDown(Word& Key, TShiftState Shift)
{
    TCustomControl::KeyDown(Key, Shift);
    // Alt and Ctrl combinations are left alone; Ctrl+Tab is handled in CMDialogKey.
    if (Shift.Contains(ssAlt) || Shift.Contains(ssCtrl))
        return;
    const bool Back = Key == VK_LEFT || Key == VK_UP;
    if (!Back && Key != VK_RIGHT && Key != VK_DOWN)
        return;
    // The key is consumed even when no page changes, so an arrow at the end of the row does
    // nothing else.
    Key = 0;
    // The row's ends stop the arrows; only Ctrl+Tab goes round.
    const int Count = static_cast<int>(FPages.size());
    int I = ActivePageIndex();
    // Walks from the active page in list order, skipping hidden tabs, and stops at either end.
    // With no active page the walk starts at -1, so Right picks the first visible tab and Left
    // picks nothing.
    for (I += Back ? -1 : 1; I >= 0 && I < Count; I += Back ? -1 : 1)
        if (FPages[static_cast<size_t>(I)]->FTabVisible) {
            ChangeActivePage(FPages[static_cast<size_t>(I)]);
            return;
        }
}

void TPageControl::CMDialogKey(TCMDialogKey& Message)
{
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages of the focused control's
    // page control: the tab row's or a control's on the sheet shown.
    TCustomForm* Form = GetParentForm(this);
    TWinControl* Active = Form ? Form->ActiveControl() : nullptr;
    // The key counts only when focus is on the tab row itself or on a control inside this page
    // control.
    const bool Within = Focused() || (Active && Active != this && ContainsControl(Active));
    // A negative GetKeyState means the key is down; holding Shift turns the pages backwards.
    if (Message.CharCode == VK_TAB && GetKeyState(VK_CONTROL) < 0 && Within) {
        const bool OnSheet = !Focused();
        SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
        Message.Result = 1;
        // The focus left with the sheet it was on: it goes on to the new
        // sheet's first control, or to the tab row when the sheet has none.
        Active = Form ? Form->ActiveControl() : nullptr;
        if (OnSheet && Form && (!Active || !Active->Focused() || !ContainsControl(Active))) {
            // Searching from null gives the sheet's first tab stop, which is used only if it lies
            // inside the active sheet; otherwise the tab row takes focus if it can. When
            // OnChanging vetoed the change, the focused control is still inside and nothing moves.
            TWinControl* First =
                FActivePage ? FActivePage->FindNextControl(nullptr, true, true, false) : nullptr;
            if (First && FActivePage->ContainsControl(First))
                First->SetFocus();
            else if (CanFocus())
                SetFocus();
        }
        return;
    }
    TCustomControl::CMDialogKey(Message);
}

void TPageControl::WMGetDlgCode(TMessageRecord& Message)
{
    // Claims the arrow keys so that dialog navigation does not take them before KeyDown.
    Message.Result = DLGC_WANTARROWS;
}

void TPageControl::WMSetFocus(TWMSetFocus& Message)
{
    TCustomControl::WMSetFocus(Message);
    Invalidate();
}

void TPageControl::WMKillFocus(TWMKillFocus& Message)
{
    TCustomControl::WMKillFocus(Message);
    Invalidate();
}

// ---- TProgressBar -------------------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(FLeft, FTop, 150, 16);
}

TProgressBar::~TProgressBar() = default;

void TProgressBar::SetMin(int Value)
{
    // Raising Min above Max drags Max up with it, and then the position is clamped into the new
    // range.
    FMin = Value;
    FMax = std::max(FMax, FMin);
    SetPosition(FPosition);
    Invalidate();
}

void TProgressBar::SetMax(int Value)
{
    // Lowering Max below Min drags Min down with it, and then the position is clamped.
    FMax = Value;
    FMin = std::min(FMin, FMax);
    SetPosition(FPosition);
    Invalidate();
}

void TProgressBar::SetPosition(int Value)
{
    Value = std::clamp(Value, FMin, FMax);
    if (FPosition == Value)
        return;
    FPosition = Value;
    Invalidate();
}

void TProgressBar::StepIt()
{
    StepBy(FStep);
}

void TProgressBar::StepBy(int Delta)
{
    // Going past Max wraps to the start of the range by the overshoot. With a range of 0 to 100 at
    // 95, a step of 10 gives 105, then 0 + (105 - 100 - 1) % 101 = 4. Going below Min does not
    // wrap; SetPosition clamps it.
    int P = FPosition + Delta;
    if (P > FMax)
        P = FMin + (P - FMax - 1) % std::max(1, FMax - FMin + 1);
    SetPosition(P);
}

void TProgressBar::SetSmooth(bool Value)
{
    FSmooth = Value;
    Invalidate();
}

void TProgressBar::SetOrientation(TProgressBarOrientation Value)
{
    FOrientation = Value;
    Invalidate();
}

void TProgressBar::PaintWindow(HDC DC)
{
    CanvasOnDC P(DC, Font());
    TCanvas& C = P.Canvas();
    TRect R = ClientRect();
    C.Brush()->SetColor(clBtnFace);
    C.FillRect(R);
    TRect Edge = R;
    DrawEdge(C.Handle(), Edge, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(R, -2, -2);
    // The filled length scales the position over the area inside the 2-pixel sunken edge, using
    // 64-bit arithmetic. For a range of 0 to 100 at 50 on a 146-pixel inner width, 73 pixels are
    // filled. An empty range or area draws only the frame.
    const int Range = FMax - FMin;
    if (Range <= 0 || R.Width() <= 0 || R.Height() <= 0)
        return;
    const bool Horz = FOrientation == pbHorizontal;
    const int Length = Horz ? R.Width() : R.Height();
    const int Filled = static_cast<int>(static_cast<int64_t>(FPosition - FMin) * Length / Range);
    C.Brush()->SetColor(clHighlight);
    if (FSmooth) {
        const TRect Bar = Horz ? TRect {R.Left, R.Top, R.Left + Filled, R.Bottom}
                               : TRect {R.Left, R.Bottom - Filled, R.Right, R.Bottom};
        C.FillRect(Bar);
        return;
    }
    // Blocks two thirds as long as the bar is thick, one pixel apart.
    const int Block = std::max(2, (Horz ? R.Height() : R.Width()) * 2 / 3);
    // Blocks start every Block+1 pixels, and the last one may run past Filled up to the full
    // length, so only whole blocks show. A thickness of 12 gives 8-pixel blocks at 0, 9, 18 and so
    // on. Vertical bars fill from the bottom.
    for (int Pos = 0; Pos < Filled; Pos += Block + 1) {
        const int End = std::min(Pos + Block, Length);
        const TRect Bar = Horz ? TRect {R.Left + Pos, R.Top, R.Left + End, R.Bottom}
                               : TRect {R.Left, R.Bottom - End, R.Right, R.Bottom - Pos};
        C.FillRect(Bar);
    }
}

// ---- TUpDown -------------------------------------------------------------------------------------------

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(FLeft, FTop, 15, 25);
}

TUpDown::~TUpDown()
{
    // Only the handler this control installed is removed; a handler someone else set is left in
    // place.
    if (FAssociate && FAssociate->OnKeyDown == TKeyEvent(this, &TUpDown::AssociateKeyDown))
        FAssociate->OnKeyDown = nullptr;
}

void TUpDown::SetMin(int Value)
{
    // Min and Max may cross; SetPosition clamps between whichever is lower and whichever is
    // higher.
    FMin = Value;
    SetPosition(FPosition);
}

void TUpDown::SetMax(int Value)
{
    FMax = Value;
    SetPosition(FPosition);
}

void TUpDown::SetPosition(int Value)
{
    const int Lo = std::min(FMin, FMax);
    const int Hi = std::max(FMin, FMax);
    Value = std::clamp(Value, Lo, Hi);
    // The associate's text is rewritten even when the value did not change, but OnChange fires
    // only on a real change.
    const bool Changed = FPosition != Value;
    FPosition = Value;
    UpdateAssociate();
    if (Changed)
        OnChange(this);
}

void TUpDown::SetThousands(bool Value)
{
    FThousands = Value;
    UpdateAssociate();
}

void TUpDown::SetOrientation(TUDOrientation Value)
{
    FOrientation = Value;
    Invalidate();
}

void TUpDown::SetAlignButton(TUDAlignButton Value)
{
    FAlignButton = Value;
    PlaceBesideAssociate();
}

void TUpDown::SetAssociate(TWinControl* Value)
{
    if (FAssociate && FAssociate->OnKeyDown == TKeyEvent(this, &TUpDown::AssociateKeyDown))
        FAssociate->OnKeyDown = nullptr;
    FAssociate = Value;
    if (!Value)
        return;
    Value->FreeNotification(this);
    // The arrow-key hook goes in only when ArrowKeys is on and the associate has no OnKeyDown of
    // its own. Then the spinner moves beside the associate and writes its position into it.
    if (FArrowKeys && !Value->OnKeyDown.Assigned())
        Value->OnKeyDown = TKeyEvent(this, &TUpDown::AssociateKeyDown);
    PlaceBesideAssociate();
    UpdateAssociate();
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    // Losing the associate drops only the pointer.
    if (Operation == opRemove && AComponent == FAssociate)
        FAssociate = nullptr;
}

void TUpDown::UpdateAssociate()
{
    if (!FAssociate)
        return;
    AnsiString Text = IntToStr(FPosition);
    // Grouping puts the separator before each run of three digits counted from the right, and the
    // I < N test keeps one off the end. With ',' as the separator, 1234567 becomes 1,234,567, and
    // values below 1000 in size stay plain.
    if (FThousands && std::abs(FPosition) >= 1000) {
        // Groups of three digits with the locale's separator.
        AnsiString Digits = IntToStr(std::abs(FPosition));
        AnsiString Grouped;
        const int N = Digits.Length();
        for (int I = 1; I <= N; ++I) {
            Grouped += Digits[I];
            if ((N - I) % 3 == 0 && I < N)
                Grouped += FormatSettings().ThousandSeparator;
        }
        Text = (FPosition < 0 ? AnsiString("-") : AnsiString()) + Grouped;
    }
    FAssociate->SetText(Text);
}

void TUpDown::PlaceBesideAssociate()
{
    // Placed only when both controls share a parent, since bounds are in parent coordinates. The
    // spinner takes the associate's top and height and sits flush against its right or left side.
    if (!FAssociate || FAssociate->Parent() != FParent)
        return;
    const int X = FAlignButton == udRight ? FAssociate->Left() + FAssociate->Width()
                                          : FAssociate->Left() - Width();
    SetBounds(X, FAssociate->Top(), Width(), FAssociate->Height());
}

void TUpDown::AssociateKeyDown(TObject*, Word& Key, TShiftState)
{
    // Up steps to the next value. The key is consumed so the associate does not handle it as well,
    // while other keys pass through.
    if (Key == VK_UP || Key == VK_DOWN) {
        DoStep(Key == VK_UP ? btNext : btPrev);
        Key = 0;
    }
}

void TUpDown::DoStep(TUDBtnType Button)
{
    // OnChanging may veto the step before anything changes. OnClick fires after SetPosition, even
    // when clamping left the position where it was.
    bool Allow = true;
    OnChanging(this, Allow);
    if (!Allow)
        return;
    int P = FPosition + (Button == btNext ? FIncrement : -FIncrement);
    const int Lo = std::min(FMin, FMax);
    const int Hi = std::max(FMin, FMax);
    // With Wrap on, going past either end jumps to the other end rather than carrying the
    // overshoot: in a range of 0 to 10 at 9 with increment 5, the result is 0. Without Wrap,
    // SetPosition clamps to the end.
    if (FWrap) {
        if (P > Hi)
            P = Lo;
        else if (P < Lo)
            P = Hi;
    }
    SetPosition(P);
    OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TWinControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled())
        return;
    // Up (or right) is the next value.
    const bool Next = FOrientation == udVertical ? Y < Height() / 2 : X >= Width() / 2;
    FPressedHalf = Next ? 0 : 1;
    Invalidate();
    DoStep(Next ? btNext : btPrev);
}

void TUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TWinControl::MouseUp(Button, Shift, X, Y);
    FPressedHalf = -1;
    Invalidate();
}

void TUpDown::PaintWindow(HDC DC)
{
    CanvasOnDC P(DC, Font());
    const TRect R = ClientRect();
    const bool Vert = FOrientation == udVertical;
    // The halves split at Height/2 or Width/2 counted from 0, matching the hit test in MouseDown.
    TRect First = Vert ? TRect {R.Left, R.Top, R.Right, R.Height() / 2}
                       : TRect {R.Left, R.Top, R.Width() / 2, R.Bottom};
    TRect Second = Vert ? TRect {R.Left, R.Height() / 2, R.Right, R.Bottom}
                        : TRect {R.Width() / 2, R.Top, R.Right, R.Bottom};
    const UINT Inactive = Enabled() ? 0u : UINT(DFCS_INACTIVE);
    const UINT Pushed = DFCS_PUSHED;
    const UINT FirstKind = Vert ? UINT(DFCS_SCROLLUP) : UINT(DFCS_SCROLLLEFT);
    const UINT SecondKind = Vert ? UINT(DFCS_SCROLLDOWN) : UINT(DFCS_SCROLLRIGHT);
    DrawFrameControl(DC, First, DFC_SCROLL, FirstKind | Inactive | (FPressedHalf == (Vert ? 0 : 1) ? Pushed : 0u));
    DrawFrameControl(DC, Second, DFC_SCROLL, SecondKind | Inactive | (FPressedHalf == (Vert ? 1 : 0) ? Pushed : 0u));
}

// ---- THeaderControl -----------------------------------------------------------------------------------------

template <class TOwnerControl>
void SizedColumn<TOwnerControl>::SetCaptionText(const AnsiString& Value)
{
    FCaption = Value;
    FControl->Invalidate();
}

template <class TOwnerControl>
void SizedColumn<TOwnerControl>::SetWidth(int Value)
{
    // MinWidth is applied first, and then MaxWidth caps the result when it is above 0; a MaxWidth
    // of 0 means no limit. When MinWidth exceeds a nonzero MaxWidth, MaxWidth wins, so 50 and 30
    // give 30.
    Value = std::max(Value, FMinWidth);
    if (FMaxWidth > 0)
        Value = std::min(Value, FMaxWidth);
    if (FWidth == Value)
        return;
    FWidth = Value;
    FControl->Invalidate();
}

template <class TOwnerControl>
void SizedColumn<TOwnerControl>::SetMinWidth(int Value)
{
    // Changing a limit reapplies it to the current width through SetWidth, which repaints only on
    // a change.
    FMinWidth = std::max(Value, 0);
    SetWidth(FWidth);
}

template <class TOwnerControl>
void SizedColumn<TOwnerControl>::SetMaxWidth(int Value)
{
    FMaxWidth = std::max(Value, 0);
    SetWidth(FWidth);
}

template <class TOwnerControl>
void SizedColumn<TOwnerControl>::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    FControl->Invalidate();
}

// The list view's columns (ComCtrlsList.cpp) share them too; both instances
// are made here so the members stay out of the header.
template class SizedColumn<THeaderControl>;
template class SizedColumn<TCustomListView>;

int THeaderSection::Index() const
{
    return FControl->FSections.IndexOf(this);
}

int THeaderSection::Left() const
{
    int X = 0;
    // The sum of the widths of all sections before this one, so widths 100 and 60 put section 2 at
    // x 160.
    for (int I = 0; I < Index(); ++I)
        X += FControl->FSections[I]->Width();
    return X;
}

template <class TItem, class TOwnerControl>
TItem* OwnedItemList<TItem, TOwnerControl>::Items(int Index) const
{
    // An index outside 0 to Count-1 ends at ListIndexError.
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return FItems[static_cast<size_t>(Index)].get();
}

template <class TItem, class TOwnerControl>
TItem* OwnedItemList<TItem, TOwnerControl>::Add()
{
    // Each item is built with the owning control and held by unique_ptr, so Delete and Clear free
    // it. Every change repaints the control.
    FItems.push_back(std::make_unique<TItem>(FControl));
    FControl->Invalidate();
    return FItems.back().get();
}

template <class TItem, class TOwnerControl>
void OwnedItemList<TItem, TOwnerControl>::Delete(int Index)
{
    // Called only for its range check before erasing.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    FControl->Invalidate();
}

template <class TItem, class TOwnerControl>
void OwnedItemList<TItem, TOwnerControl>::Clear()
{
    FItems.clear();
    FControl->Invalidate();
}

template <class TItem, class TOwnerControl>
int OwnedItemList<TItem, TOwnerControl>::IndexOf(const TItem* Item) const
{
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].get() == Item)
            return static_cast<int>(I);
    return -1;
}

// The list view's columns (ComCtrlsList.cpp) use the same list; all
// instances are made here so the members stay out of the header.
template class OwnedItemList<TStatusPanel, TStatusBar>;
template class OwnedItemList<THeaderSection, THeaderControl>;
template class OwnedItemList<TListColumn, TCustomListView>;

THeaderControl::THeaderControl(TComponent* AOwner) : TCustomControl(AOwner)
{
    FColor = clBtnFace;
    FParentColor = false;
    SetBounds(FLeft, FTop, 150, 17);
    SetAlign(alTop);
}

THeaderControl::~THeaderControl() = default;

int THeaderControl::SectionEdgeAt(int X)
{
    // An edge is any point within 3 pixels of a section's Right(), and the lowest index wins where
    // two edges are that close.
    for (int I = 0; I < FSections.Count(); ++I)
        if (std::abs(FSections[I]->Right() - X) <= 3)
            return I;
    return -1;
}

int THeaderControl::SectionAt(int X)
{
    // Ranges are half-open, so a point at a section's Right() falls into the next section.
    for (int I = 0; I < FSections.Count(); ++I)
        if (X >= FSections[I]->Left() && X < FSections[I]->Right())
            return I;
    return -1;
}

void THeaderControl::Paint()
{
    TCanvas& C = *Canvas();
    const TRect Client = ClientRect();
    C.Brush()->SetColor(Color());
    C.FillRect(Client);
    C.Font()->Assign(Font());
    for (int I = 0; I < FSections.Count(); ++I) {
        THeaderSection* S = FSections[I];
        TRect R {S->Left(), Client.Top, S->Right(), Client.Bottom};
        TRect Edge = R;
        // The pressed section draws sunken, with its text shifted one pixel down and right.
        DrawEdge(C.Handle(), Edge, I == FPressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        InflateRect(R, -4, 0);
        if (I == FPressed)
            OffsetRect(R, 1, 1);
        DrawAlignedText(C, R, S->Text(), S->Alignment(), Font()->Color());
    }
}

void THeaderControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    const int Edge = SectionEdgeAt(X);
    // A press on an edge starts width tracking, which takes priority over clicking the section.
    // Only sections whose AllowClick is set can be pressed.
    if (Edge >= 0) {
        FTracking = Edge;
        FTrackStartX = X;
        FTrackStartWidth = FSections[Edge]->Width();
        OnSectionTrack(this, FSections[Edge], FTrackStartWidth, tsTrackBegin);
        return;
    }
    const int S = SectionAt(X);
    if (S >= 0 && FSections[S]->AllowClick()) {
        FPressed = S;
        Invalidate();
    }
}

void THeaderControl::MouseMove(TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseMove(Shift, X, Y);
    if (FTracking < 0) {
        // With no tracking under way, the cursor becomes the split cursor over an edge.
        SetCursor(SectionEdgeAt(X) >= 0 ? crHSplit : crDefault);
        return;
    }
    THeaderSection* S = FSections[FTracking];
    // The width follows the mouse from where tracking began: start width 100, pressed at 200 and
    // now at 230 gives 130. SetWidth then clamps it to the section's limits, and OnSectionTrack
    // gets the clamped width.
    S->SetWidth(FTrackStartWidth + X - FTrackStartX);
    OnSectionTrack(this, S, S->Width(), tsTrackMove);
}

void THeaderControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseUp(Button, Shift, X, Y);
    // Ending a track fires the end event and then OnSectionResize, even when the width did not
    // change.
    if (FTracking >= 0) {
        THeaderSection* S = FSections[FTracking];
        FTracking = -1;
        OnSectionTrack(this, S, S->Width(), tsTrackEnd);
        OnSectionResize(this, S);
        return;
    }
    if (FPressed < 0)
        return;
    const int Pressed = FPressed;
    FPressed = -1;
    Invalidate();
    // A click fires only when the release lands on the same section the press started on.
    if (SectionAt(X) == Pressed)
        OnSectionClick(this, FSections[Pressed]);
}
