// The controls as the window layer sees them: each TWinControl owns its
// window, and the class library is the host of the window layer (the
// application, its hints, the screen's cursor and the active form). Here
// too: the control under the mouse and the control holding the capture.

#include "platform/forms/ControlsPrivate.h"

#include "platform/forms/Forms.h"

#include <vector>

namespace {

// The control without its own window that holds the capture; the capture itself sits on its
// parent's window. Only SetCaptureControl sets it, and CaptureReleased or ForgetControl clear it.
TControl* gCaptureControl = nullptr;
// The control last found under the mouse. SetMouseControl changes it and sends the pair of
// CM_MOUSELEAVE and CM_MOUSEENTER.
TControl* gMouseControl = nullptr;

}  // namespace

// ---- the window's owner ------------------------------------------------------------------------

LRESULT TWinControl::OwnerPerform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    // The Owner methods are how the window record asks its control. Each forwards to the control's
    // own member, so the window layer sees the class library's bounds, client area and
    // coordinates.
    return Perform(Msg, WParam, LParam);
}

TRect TWinControl::OwnerBounds()
{
    return Bounds(Left(), Top(), Width(), Height());
}

void TWinControl::OwnerSetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    SetBounds(ALeft, ATop, AWidth, AHeight);
}

TRect TWinControl::OwnerClientRect()
{
    return ClientRect();
}

TRect TWinControl::OwnerWindowClientRect()
{
    return WindowClientRect();
}

TPoint TWinControl::OwnerClientOrigin()
{
    return ClientOrigin();
}

TPoint TWinControl::OwnerClientToScreen(const TPoint& P)
{
    return ClientToScreen(P);
}

TPoint TWinControl::OwnerScreenToClient(const TPoint& P)
{
    return ScreenToClient(P);
}

HWND TWinControl::OwnerParentWindow()
{
    TWinControl* P = Parent();
    // Null without a parent or while the parent has no window yet.
    return P && P->HandleAllocated() ? P->Handle() : nullptr;
}

bool TWinControl::OwnerShowing()
{
    return Showing();
}

bool TWinControl::OwnerEnabled()
{
    return Enabled();
}

TRect TWinControl::OwnerWidgetRect()
{
    return TopLevelWidgetRect(this);
}

bool TWinControl::OwnerFormInactive()
{
    TCustomForm* Form = GetParentForm(this);
    // A control on no form never counts as inactive.
    return Form && !Form->Active();
}

void TWinControl::OwnerActivateForm(WPARAM How)
{
    if (TCustomForm* Form = GetParentForm(this))
        Form->Perform(WM_ACTIVATE, How, 0);
}

void TWinControl::OwnerChildWindows(std::vector<HWND>& Windows)
{
    // Adds only direct children that are windowed and already have a window, appending to whatever
    // Windows holds.
    for (int I = 0; I < ControlCount(); ++I)
        if (auto* W = dynamic_cast<TWinControl*>(Controls(I)); W && W->HandleAllocated())
            Windows.push_back(W->Handle());
}

// ---- mouse and capture ---------------------------------------------------------------------------

TControl* GetCaptureControl()
{
    // The window holding the capture gives its control. A windowless control recorded by
    // SetCaptureControl wins while that window is still its parent's. Once the capture has moved
    // to another window, the parent check fails and that window's own control is returned.
    TControl* C = FindControl(GetCapture());
    if (C && gCaptureControl && gCaptureControl->Parent() == C)
        return gCaptureControl;
    return C;
}

void SetCaptureControl(TControl* Control)
{
    // The capture is released first, so a null Control just releases it.
    ReleaseCapture();
    gCaptureControl = nullptr;
    if (!Control)
        return;
    if (!dynamic_cast<TWinControl*>(Control)) {
        // A windowless control without a parent has no window to capture through, so the capture
        // stays released.
        if (!Control->Parent())
            return;
        gCaptureControl = Control;
        Control = Control->Parent();
    }
    SetCapture(static_cast<TWinControl*>(Control)->Handle());
}

TControl* MouseControl()
{
    return gMouseControl;
}

void SetMouseControl(TControl* Control)
{
    // For the same control there is no hint update and no enter and leave pair.
    if (Control == gMouseControl)
        return;
    TControl* Old = gMouseControl;
    gMouseControl = Control;
    // The status line shows the long part of the hint of the control under
    // the mouse (or of its nearest parent that has one).
    if (Application) {
        // Walks up to the nearest control with a non-empty hint. With none, the application's hint
        // is cleared.
        TControl* C = Control;
        while (C && C->Hint().IsEmpty())
            C = C->Parent();
        Application->SetHint(C ? GetLongHint(C->Hint()) : AnsiString());
    }
    // Leave goes before enter; LParam carries the control the message is about.
    if (Old)
        Old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(Old));
    // The hint change or the leave handler may have moved gMouseControl again, so enter goes only
    // to a control that is still current.
    if (Control && gMouseControl == Control)
        Control->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Control));
}


// Clears every pointer to the control, so a freed control is not sent mouse or hint messages
// later.
void ForgetControl(TControl* Control)
{
    if (Application)
        Application->ForgetHintControl(Control);
    if (gMouseControl == Control)
        gMouseControl = nullptr;
    if (gCaptureControl == Control)
        gCaptureControl = nullptr;
}

// ---- the host of the window layer -------------------------------------------------------------

namespace {

class FormsWindowHost : public TWindowHost {
public:
    void HandleException() override
    {
        if (Application)
            Application->HandleException(nullptr);
    }

    bool FilterMessage(MSG& Msg) override
    {
        if (!Application)
            return false;
        bool Handled = false;
        // Handled starts false; the application's OnMessage sets it to keep the message from its
        // window.
        Application->OnMessage(Msg, Handled);
        return Handled;
    }

    void ThreadMessage(TMessage& Message) override
    {
        if (Application)
            Application->CallHooks(Message);
    }

    void InputMessage(const MSG& Msg) override
    {
        if (Application)
            Application->HintInputMessage(Msg);
    }

    void MouseAt(HWND Wnd, int X, int Y, UINT Msg, UINT Keys) override
    {
        // The control under the mouse (whoever has the capture) gets
        // CM_MOUSEENTER, the one it left CM_MOUSELEAVE.
        TWinControl* Win = FindControl(Wnd);
        // Windows of no control are ignored and leave the mouse state as it was.
        if (!Win)
            return;
        TControl* Under = nullptr;
        // X and Y are in Win's client coordinates. Outside the client area (on a frame), Under
        // stays null, so the old control hears CM_MOUSELEAVE.
        if (PtInRect(Win->ClientRect(), Point(X, Y))) {
            Under = Win->ControlAtPos(Point(X, Y), false);
            if (!Under)
                Under = Win;
        }
        SetMouseControl(Under);
        // The enter and leave handlers may have destroyed the window, so it is checked again. Only
        // moves reach the hint handling.
        if (Msg != WM_MOUSEMOVE || !IsWindow(Wnd) || !Application)
            return;
        TMessage M;
        M.Msg = WM_MOUSEMOVE;
        M.WParam = Keys;
        M.LParam = MakeLParam(X, Y);
        Application->HintMouseMessage(Win, M);
    }

    void MouseLeft(HWND Wnd) override
    {
        TControl* Top = MouseControl();
        TWinControl* Win = FindControl(Wnd);
        // Clears only when the control under the mouse is Win or lies inside it. Leaving a window
        // after the mouse control already moved elsewhere changes nothing.
        while (Top && Top != Win)
            Top = Top->Parent();
        if (Top)
            SetMouseControl(nullptr);
    }

    // After this, GetCaptureControl falls back to the window's own control.
    void CaptureReleased() override { gCaptureControl = nullptr; }

    void WindowMinimized(HWND Wnd, bool Minimized) override
    {
        // Only the main form's minimizing reaches the application.
        if (Application && Application->MainForm() && Application->MainForm() == FindControl(Wnd))
            Application->MainFormMinimized(Minimized);
    }

    void WindowMaximized(HWND Wnd, bool Maximized) override
    {
        // Windows that are not forms are ignored.
        if (auto* Form = dynamic_cast<TCustomForm*>(FindControl(Wnd)))
            Form->WindowMaximizedBySystem(Maximized);
    }

    HWND ActiveWindow() override
    {
        // Null when no form is active or its window is not made yet.
        if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated())
            return Screen->ActiveForm()->Handle();
        return nullptr;
    }

    bool DefaultCursor(HCURSOR& Cursor) override
    {
        // False while the screen's cursor is other than crDefault, leaving Cursor untouched.
        // Otherwise it gives the default cursor, or 0 without a Screen.
        if (Screen && Screen->Cursor() != crDefault)
            return false;
        Cursor = Screen ? Screen->Cursors(crDefault) : 0;
        return true;
    }

    void AlignPending() override
    {
        // Aligns only when some alignment is pending.
        if (gDeferredAligns != 0)
            AlignDeferredControls();
    }
};

FormsWindowHost gFormsHost;

// Windows made before the application starts have their host too.
[[maybe_unused]] const bool gHostInstalled = (InstallFormsWindowHost(), true);

}  // namespace

void InstallFormsWindowHost()
{
    // The window host first, then the dialog maker, so dialog windows are made by controls that
    // have their host.
    SetWindowHost(&gFormsHost);
    InstallDialogWindowMaker();
}
