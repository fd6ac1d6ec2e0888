/*
 * Connects actions to the controls and menu items that show them. A TBasicActionLink registers
 * itself with its action, and each property change of a TCustomAction is passed to every link
 * still registered, which applies it to its client. An action's destructor clears the pointer of
 * each of its links, and a link's destructor unregisters it from its action. Executing or updating
 * a contained action offers it first to its action list's handler, then to its own handler, then
 * to the focused control and the active form. TCustomActionList keeps its actions in order,
 * resolves shortcut keys, and UpdateFormActions has the lists of every showing form update their
 * actions.
 */
#include "platform/forms/ActnList.h"

#include "platform/forms/Buttons.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

#include <algorithm>

// ---- TBasicActionLink ----------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TBasicActionLink)

TBasicActionLink::~TBasicActionLink()
{
    // Unregistering keeps the action from calling into this link after it is freed.
    if (FAction)
        FAction->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* Value)
{
    // Binding to the same action again does nothing, so the link is never registered twice.
    if (FAction == Value)
        return;
    if (FAction)
        FAction->UnRegisterChanges(this);
    FAction = Value;
    if (FAction)
        FAction->RegisterChanges(this);
}

bool TBasicActionLink::Execute(TComponent* Component)
{
    if (!FAction)
        return false;
    TBasicAction* A = FAction;
    // The component stays set only for the length of the handler; the guard clears it on return
    // and on throw.
    A->SetActionComponent(Component);
    struct Reset {
        TBasicActionLink* Link;
        TBasicAction* A;
        // A handler that frees the action unbinds it from this link first.
        ~Reset()
        {
            // The comparison leaves a freed action untouched, because its destructor has already
            // set FAction to null.
            if (Link->FAction == A)
                A->SetActionComponent(nullptr);
        }
    } Guard {this, A};
    return A->Execute();
}

void TBasicActionLink::TakeValues()
{
    // Only a TCustomAction carries these values; any other action leaves the client as it is.
    auto* A = dynamic_cast<TCustomAction*>(FAction);
    if (!A)
        return;
    // Each value goes through the link's virtual setters, so each kind of link applies only what
    // its client supports.
    SetCaption(A->Caption());
    SetChecked(A->Checked());
    SetEnabled(A->Enabled());
    SetHint(A->Hint());
    SetImageIndex(A->ImageIndex());
    SetShortCut(A->ShortCut());
    SetVisible(A->Visible());
}

bool TBasicActionLink::Update()
{
    // False when there is no action or the action reports no update.
    return FAction && FAction->Update();
}

void TBasicActionLink::Change()
{
    OnChange(FAction);
}

// ---- TBasicAction --------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TBasicAction)

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

TBasicAction::~TBasicAction()
{
    Destroying();
    // Links are detached from the back and stay alive; their FAction is null, so their own
    // destructors do not call back into this action.
    while (!FClients.empty()) {
        TBasicActionLink* Link = FClients.back();
        FClients.pop_back();
        Link->FAction = nullptr;
    }
}

bool TBasicAction::Execute()
{
    // False when no handler is set, which lets TContainedAction go on to the controls.
    if (!OnExecute.Assigned())
        return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update()
{
    if (!OnUpdate.Assigned())
        return false;
    OnUpdate(this);
    return true;
}

bool TBasicAction::HandlesTarget(TObject*)
{
    // The base action handles no target, so the controls' ExecuteAction and UpdateAction return
    // false for it.
    return false;
}

void TBasicAction::ExecuteTarget(TObject*) {}

void TBasicAction::UpdateTarget(TObject*) {}

void TBasicAction::Change()
{
    // A client's handler may unbind others: walk a copy.
    const std::vector<TBasicActionLink*> Clients = FClients;
    for (TBasicActionLink* Link : Clients)
        if (std::find(FClients.begin(), FClients.end(), Link) != FClients.end())
            Link->Change();
}

void TBasicAction::RegisterChanges(TBasicActionLink* Link)
{
    // No check for duplicates here; TBasicActionLink::SetAction returns early for the action it
    // already has.
    FClients.push_back(Link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* Link)
{
    const auto It = std::find(FClients.begin(), FClients.end(), Link);
    // A link that is not registered is ignored.
    if (It != FClients.end())
        FClients.erase(It);
}

// ---- TContainedAction ------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TContainedAction)

TContainedAction::TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}

TContainedAction::~TContainedAction()
{
    // Removing itself keeps the list from holding a pointer to a freed action.
    if (FActionList)
        FActionList->RemoveAction(this);
}

void TContainedAction::SetActionList(TCustomActionList* Value)
{
    if (FActionList == Value)
        return;
    // RemoveAction and AddAction set FActionList themselves, so nothing is assigned here.
    if (FActionList)
        FActionList->RemoveAction(this);
    if (Value)
        Value->AddAction(this);
}

int TContainedAction::Index() const
{
    if (!FActionList)
        return -1;
    // The position in the list's own vector; -1 when the action has no list or is not in it.
    const auto& L = FActionList->FActions;
    const auto It = std::find(L.begin(), L.end(), this);
    return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

namespace {

/// Offers Action to the active form's focused control, then to the form
/// (Execute: ExecuteAction; else UpdateAction); true when one took it.
bool OfferToFocus(TBasicAction* Action, bool Execute)
{
    // Without a Screen there are no forms, so nobody takes the action.
    if (!Screen)
        return false;
    auto Offer = [&](TControl* Target) {
        return Target && (Execute ? Target->ExecuteAction(Action) : Target->UpdateAction(Action));
    };
    TCustomForm* Form = Screen->ActiveForm();
    // The form is tried only when there is no focused control or it declines.
    return Offer(Screen->ActiveControl()) || Offer(Form);
}

}  // namespace

bool TContainedAction::Execute()
{
    // A list handler that sets Handled ends the search; otherwise the action's own OnExecute runs,
    // and only without one is the focus asked.
    if (FActionList && FActionList->ExecuteAction(this))
        return true;
    return TBasicAction::Execute() || OfferToFocus(this, /*Execute=*/true);
}

bool TContainedAction::Update()
{
    // The same order as Execute, using the update handlers.
    if (FActionList && FActionList->UpdateAction(this))
        return true;
    return TBasicAction::Update() || OfferToFocus(this, /*Execute=*/false);
}

// ---- TCustomAction ------------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomAction,
    Property("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption),
    Property("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked),
    Property("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled),
    Property("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible),
    Property("Hint", &TCustomAction::Hint, &TCustomAction::SetHint))

PRICETAGS_DEFINE_CLASS(TAction)

TCustomAction::TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}

TCustomAction::~TCustomAction() = default;

TAction::~TAction() = default;

namespace {

/// Calls Set on every client of Action (a copy of the list: a client may
/// unbind itself meanwhile).
template <class F>
void ForEachClient(const std::vector<TBasicActionLink*>& Clients, F Set)
{
    // The loop runs over a copy while each link is checked against the live list.
    const std::vector<TBasicActionLink*> Copy = Clients;
    for (TBasicActionLink* Link : Copy)
        if (std::find(Clients.begin(), Clients.end(), Link) != Clients.end())
            Set(Link);
}

}  // namespace

void TCustomAction::SetCaption(const AnsiString& Value)
{
    // An unchanged value returns early: no client is touched and Change does not run.
    if (FCaption == Value)
        return;
    FCaption = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetCaption(Value); });
    Change();
}

void TCustomAction::SetChecked(bool Value)
{
    // FChecking stops this action from re-entering while a client or a group member sets its
    // Checked during the call; the guard clears the flag on return and on throw.
    if (FChecked == Value || FChecking)
        return;
    FChecking = true;
    struct Done {
        bool& F;
        ~Done() { F = false; }
    } Guard {FChecking};
    FChecked = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetChecked(Value); });
    // Only checking an action in a group above 0 unchecks the other actions of that group in the
    // same list; unchecking leaves them as they are.
    if (Value && FGroupIndex > 0 && FActionList) {
        for (int I = 0; I < FActionList->ActionCount(); ++I) {
            auto* Other = dynamic_cast<TCustomAction*>(FActionList->Actions(I));
            if (Other && Other != this && Other->FGroupIndex == FGroupIndex)
                Other->SetChecked(false);
        }
    }
    Change();
}

void TCustomAction::SetEnabled(bool Value)
{
    // Any call from outside clears the flag, even with an unchanged value, so Update will not
    // re-enable an action the program set; Update sets the flag only after its own
    // SetEnabled(false).
    FDisabledForNoHandler = false;
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetEnabled(Value); });
    Change();
}

void TCustomAction::SetVisible(bool Value)
{
    if (FVisible == Value)
        return;
    FVisible = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetVisible(Value); });
    Change();
}

void TCustomAction::SetHint(const AnsiString& Value)
{
    if (FHint == Value)
        return;
    FHint = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetHint(Value); });
    Change();
}

void TCustomAction::SetShortCut(TShortCut Value)
{
    if (FShortCut == Value)
        return;
    FShortCut = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetShortCut(Value); });
    Change();
}

void TCustomAction::SetImageIndex(int Value)
{
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    ForEachClient(FClients, [&](TBasicActionLink* L) { L->SetImageIndex(Value); });
    Change();
}

namespace {

// The links of Clients that know the values only a TActionLink follows.
template <class F>
void ForEachActionLink(const std::vector<TBasicActionLink*>& Clients, F Set)
{
    ForEachClient(Clients, [&](TBasicActionLink* L) {
        // Clients that are not TActionLink objects are skipped for these values.
        if (auto* A = dynamic_cast<TActionLink*>(L))
            Set(A);
    });
}

}  // namespace

void TCustomAction::SetAutoCheck(bool Value)
{
    if (FAutoCheck == Value)
        return;
    FAutoCheck = Value;
    ForEachActionLink(FClients, [&](TActionLink* L) { L->SetAutoCheck(Value); });
    Change();
}

void TCustomAction::SetHelpContext(int Value)
{
    if (FHelpContext == Value)
        return;
    FHelpContext = Value;
    ForEachActionLink(FClients, [&](TActionLink* L) { L->SetHelpContext(Value); });
    Change();
}

void TCustomAction::SetGroupIndex(int Value)
{
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    ForEachActionLink(FClients, [&](TActionLink* L) { L->SetGroupIndex(Value); });
    if (FChecked && FGroupIndex > 0) {
        // Another checked action of the new group yields to this one.
        FChecked = false;
        SetChecked(true);
    }
}

bool TCustomAction::Execute()
{
    // A disabled action returns false without toggling or running any handler.
    if (!FEnabled)
        return false;
    // The toggle comes before the handlers, so they see the new state.
    if (FAutoCheck)
        SetChecked(!FChecked);
    return TContainedAction::Execute();
}

bool TCustomAction::Update()
{
    if (TContainedAction::Update())
        return true;
    // Only the action nobody handles is disabled here, and enabled again
    // once somebody does: a handled action keeps the enabling its program
    // gives it, which the update at idle would otherwise undo.
    if (FDisableIfNoHandler) {
        // Only OnExecute of the action and of its list count as handlers; an action taken only by
        // a control or form is treated as unhandled.
        const bool Handled = OnExecute.Assigned() ||
                             (FActionList && FActionList->OnExecute.Assigned());
        if (!Handled && FEnabled) {
            SetEnabled(false);
            FDisabledForNoHandler = true;
        } else if (Handled && FDisabledForNoHandler) {
            SetEnabled(true);
        }
    }
    return false;
}

// ---- TCustomActionList ---------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TCustomActionList)

PRICETAGS_DEFINE_CLASS(TActionList)

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomActionList::~TCustomActionList()
{
    Destroying();
    while (!FActions.empty()) {
        // The actions are not freed, only detached, so their own destructors later find no list.
        FActions.back()->FActionList = nullptr;
        FActions.pop_back();
    }
}

TActionList::~TActionList() = default;

void TCustomActionList::SetImages(TCustomImageList* Value)
{
    FImages = Value;
    // FreeNotification lets Notification clear FImages once the image list is freed.
    if (Value)
        Value->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The base handling runs first.
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

void TCustomActionList::AddAction(TContainedAction* Action)
{
    // No check for duplicates here; SetActionList returns early for the list the action already
    // has.
    FActions.push_back(Action);
    Action->FActionList = this;
    // OnChange fires after every change of membership.
    OnChange(this);
}

void TCustomActionList::RemoveAction(TContainedAction* Action)
{
    const auto It = std::find(FActions.begin(), FActions.end(), Action);
    if (It == FActions.end())
        return;
    FActions.erase(It);
    Action->FActionList = nullptr;
    OnChange(this);
}

bool TCustomActionList::ExecuteAction(TBasicAction* Action)
{
    // Handled starts false and stays false unless the handler sets it.
    bool Handled = false;
    OnExecute(Action, Handled);
    return Handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action)
{
    bool Handled = false;
    OnUpdate(Action, Handled);
    return Handled;
}

bool TCustomActionList::IsShortCut(TWMKey& Message)
{
    const TShortCut Key = ShortCut(Message.CharCode, KeyDataToShiftState(Message.KeyData));
    // A key that maps to no shortcut is not looked up.
    if (Key == 0)
        return false;
    // The first action with this shortcut decides: a disabled one ends the search with false, so
    // later actions with the same key are never tried.
    for (size_t I = 0; I < FActions.size(); ++I) {
        auto* A = dynamic_cast<TCustomAction*>(FActions[I]);
        if (!A || A->ShortCut() != Key)
            continue;
        // The state may depend on the moment: update before deciding.
        A->Update();
        if (!A->Enabled())
            return false;
        // The action runs from a key, not from a control, so no component is set.
        A->SetActionComponent(nullptr);
        // The result of Execute is ignored; an enabled action consumes the key.
        A->Execute();
        return true;
    }
    return false;
}

void TCustomActionList::UpdateActions()
{
    // A handler may change the list: index, and re-check the size.
    for (size_t I = 0; I < FActions.size(); ++I)
        FActions[I]->Update();
}

// ---- links of controls and menu items ------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TControlActionLink)

// ---- TActionLink --------------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TActionLink)

TActionLink::~TActionLink() = default;

TCustomAction* TActionLink::CustomAction() const
{
    // Null when there is no action or it is not a TCustomAction.
    return dynamic_cast<TCustomAction*>(FAction);
}

// Each of these checks comes down to whether the action is a TCustomAction.
bool TActionLink::IsCaptionLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsCheckedLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsEnabledLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsGroupIndexLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsHelpContextLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsHintLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsImageIndexLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsShortCutLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsVisibleLinked() const { return CustomAction() != nullptr; }
bool TActionLink::IsOnExecuteLinked() const { return FAction != nullptr; }

// ---- TControlActionLink -----------------------------------------------------------------------------

TControlActionLink::~TControlActionLink() = default;

bool TControlActionLink::IsOnExecuteLinked() const
{
    // OnExecute counts as linked only when the client's OnClick is the action's own OnExecute
    // handler.
    return TActionLink::IsOnExecuteLinked() && FClient->OnClick == FAction->OnExecute;
}

void TControlActionLink::SetCaption(const AnsiString& Value)
{
    if (IsCaptionLinked())
        FClient->SetCaption(Value);
}

void TControlActionLink::SetChecked(bool Value)
{
    if (!IsCheckedLinked())
        return;
    if (auto* Box = dynamic_cast<TCustomCheckBox*>(FClient)) {
        // Following the action is no click: keep OnClick out of it.
        const TNotifyEvent Saved = Box->OnClick;
        Box->OnClick = nullptr;
        struct Restore {
            TCustomCheckBox* B;
            TNotifyEvent E;
            ~Restore() { B->OnClick = E; }
        } Guard {Box, Saved};
        Box->SetChecked(Value);
    } else if (auto* Speed = dynamic_cast<TSpeedButton*>(FClient)) {
        // Speed and tool buttons show the checked state as pressed down.
        Speed->SetDown(Value);
    } else if (auto* Tool = dynamic_cast<TToolButton*>(FClient)) {
        Tool->SetDown(Value);
    }
}

void TControlActionLink::SetEnabled(bool Value)
{
    if (IsEnabledLinked())
        FClient->SetEnabled(Value);
}

void TControlActionLink::SetHint(const AnsiString& Value)
{
    if (IsHintLinked())
        FClient->SetHint(Value);
}

void TControlActionLink::SetVisible(bool Value)
{
    if (IsVisibleLinked())
        FClient->SetVisible(Value);
}

void TControlActionLink::SetImageIndex(int Value)
{
    if (!IsImageIndexLinked())
        return;
    // Only tool buttons take an image index here.
    if (auto* Tool = dynamic_cast<TToolButton*>(FClient))
        Tool->SetImageIndex(Value);
}

PRICETAGS_DEFINE_CLASS(TMenuActionLink)

TMenuActionLink::~TMenuActionLink() = default;

bool TMenuActionLink::IsOnExecuteLinked() const
{
    // Linked only when the menu item's OnClick is the action's OnExecute handler.
    return TActionLink::IsOnExecuteLinked() && FClient->OnClick == FAction->OnExecute;
}

void TMenuActionLink::SetCaption(const AnsiString& Value)
{
    if (IsCaptionLinked())
        FClient->SetCaption(Value);
}

void TMenuActionLink::SetChecked(bool Value)
{
    if (IsCheckedLinked())
        FClient->SetChecked(Value);
}

void TMenuActionLink::SetEnabled(bool Value)
{
    if (IsEnabledLinked())
        FClient->SetEnabled(Value);
}

void TMenuActionLink::SetHint(const AnsiString& Value)
{
    if (IsHintLinked())
        FClient->SetHint(Value);
}

void TMenuActionLink::SetImageIndex(int Value)
{
    if (IsImageIndexLinked())
        FClient->SetImageIndex(Value);
}

void TMenuActionLink::SetShortCut(TShortCut Value)
{
    if (IsShortCutLinked())
        FClient->SetShortCut(Value);
}

void TMenuActionLink::SetVisible(bool Value)
{
    if (IsVisibleLinked())
        FClient->SetVisible(Value);
}

// ---- controls, forms, the application ----------------------------------------------------------------

namespace {

TControlActionLink* LinkOf(const std::unique_ptr<TObject>& Link)
{
    // Every link held in FActionList comes from CreateActionLink, which returns a
    // TControlActionLink, so the static_cast holds for links made by SetAction.
    return static_cast<TControlActionLink*>(Link.get());
}

}  // namespace

bool TControl::ExecuteAction(TBasicAction* Action)
{
    // Null or unhandled gives false, so OfferToFocus goes on to the form.
    if (!Action || !Action->HandlesTarget(this))
        return false;
    Action->ExecuteTarget(this);
    return true;
}

bool TControl::UpdateAction(TBasicAction* Action)
{
    if (!Action || !Action->HandlesTarget(this))
        return false;
    Action->UpdateTarget(this);
    return true;
}

TBasicAction* TControl::Action() const
{
    return FActionLink ? LinkOf(FActionLink)->Action() : nullptr;
}

void TControl::SetAction(TBasicAction* Value)
{
    if (!Value) {
        // A null action frees the link, whose destructor unregisters it from its action.
        FActionLink.reset();
        return;
    }
    // The link is created once and then rebound for later actions.
    if (!FActionLink)
        FActionLink.reset(CreateActionLink());
    LinkOf(FActionLink)->SetAction(Value);
    // Asks to be notified when Value is freed.
    Value->FreeNotification(this);
    // After binding, TakeValues copies the action's current values into the control.
    LinkOf(FActionLink)->TakeValues();
}

TControlActionLink* TControl::CreateActionLink()
{
    return new TControlActionLink(this);
}

bool TControl::ExecuteActionLink()
{
    TControlActionLink* Link = LinkOf(FActionLink);
    if (!Link || !Link->Action())
        return false;
    // An OnClick of the control's own that is not the action's handler wins: false is returned and
    // the link is not run.
    if (OnClick.Assigned() && !Link->IsOnExecuteLinked())
        return false;
    // The result of Execute is ignored; true only says the link took the click.
    Link->Execute(this);
    return true;
}

namespace {

void UpdateListsOf(TComponent* Owner)
{
    // Only components the owner holds directly are searched.
    for (int I = 0; I < Owner->ComponentCount(); ++I)
        if (auto* List = dynamic_cast<TCustomActionList*>(Owner->Components(I)))
            List->UpdateActions();
}

}  // namespace

void UpdateFormActions()
{
    if (!Screen)
        return;
    for (int I = 0; I < Screen->FormCount(); ++I) {
        TCustomForm* Form = Screen->Forms(I);
        // Forms that are not showing are skipped.
        if (Form->Showing())
            UpdateListsOf(Form);
    }
}

bool FormActionsShortCut(TCustomForm& Form, TWMKey& Message)
{
    // The first list that takes the key ends the search.
    for (int I = 0; I < Form.ComponentCount(); ++I)
        if (auto* List = dynamic_cast<TCustomActionList*>(Form.Components(I)))
            if (List->IsShortCut(Message))
                return true;
    return false;
}
