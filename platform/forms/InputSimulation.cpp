/*
 * Turns simulated key presses, typed text, mouse buttons, wheel turns, mouse leaving and a foreign
 * drag-and-drop into Qt events, and sends each one synchronously with QApplication::sendEvent to
 * the widget behind a window handle. Key events go to the focused window's widget, or to the
 * active form's widget when nothing has the focus. Mouse points are moved from a control's client
 * pixels to widget-local pixels by MouseTarget. Virtual-key codes are mapped to Qt key codes by
 * QtKey, and DefaultText supplies the typed character when the caller gives none. After sending,
 * each call runs Application->ProcessMessages, so messages the event posted are handled before it
 * returns; the grab and window-state helpers run it before they read from the widget.
 */
#include "platform/forms/InputSimulation.h"

#include "platform/forms/Forms.h"
#include "platform/forms/ControlsPrivate.h"
#include "platform/rtl/Cp1251.h"

#include <QApplication>
#include <QBackingStore>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// Only Shift, Ctrl and Alt become Qt modifiers; mouse-button flags such as ssLeft in Shift are
// dropped here.
Qt::KeyboardModifiers Modifiers(TShiftState Shift)
{
    Qt::KeyboardModifiers M;
    if (Shift.Contains(ssShift))
        M |= Qt::ShiftModifier;
    if (Shift.Contains(ssCtrl))
        M |= Qt::ControlModifier;
    if (Shift.Contains(ssAlt))
        M |= Qt::AltModifier;
    return M;
}

int QtKey(Word Key)
{
    struct Map {
        Word Vk;
        int Qt;
    };
    static constexpr Map Keys[] = {
        {VK_BACK, Qt::Key_Backspace}, {VK_TAB, Qt::Key_Tab}, {VK_RETURN, Qt::Key_Return},
        {VK_SHIFT, Qt::Key_Shift}, {VK_CONTROL, Qt::Key_Control}, {VK_MENU, Qt::Key_Alt},
        {VK_ESCAPE, Qt::Key_Escape}, {VK_SPACE, Qt::Key_Space}, {VK_PRIOR, Qt::Key_PageUp},
        {VK_NEXT, Qt::Key_PageDown}, {VK_END, Qt::Key_End}, {VK_HOME, Qt::Key_Home},
        {VK_LEFT, Qt::Key_Left}, {VK_UP, Qt::Key_Up}, {VK_RIGHT, Qt::Key_Right}, {VK_DOWN, Qt::Key_Down},
        {VK_INSERT, Qt::Key_Insert}, {VK_DELETE, Qt::Key_Delete}, {VK_APPS, Qt::Key_Menu},
        {VK_OEM_1, Qt::Key_Semicolon}, {VK_OEM_PLUS, Qt::Key_Equal}, {VK_OEM_COMMA, Qt::Key_Comma},
        {VK_OEM_MINUS, Qt::Key_Minus}, {VK_OEM_PERIOD, Qt::Key_Period}, {VK_OEM_2, Qt::Key_Slash},
        {VK_OEM_3, Qt::Key_QuoteLeft}, {VK_OEM_4, Qt::Key_BracketLeft}, {VK_OEM_5, Qt::Key_Backslash},
        {VK_OEM_6, Qt::Key_BracketRight}, {VK_OEM_7, Qt::Key_Apostrophe},
    };
    // Virtual-key codes for letters and digits equal the Qt key codes, so they pass through
    // unchanged ('A' is Qt::Key_A). F keys are contiguous in both numberings: VK_F5 gives
    // Qt::Key_F1 + 4, which is Qt::Key_F5.
    if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
        return Key;
    if (Key >= VK_F1 && Key <= VK_F12)
        return Qt::Key_F1 + (Key - VK_F1);
    // Numpad digits share Qt's main-row digit codes; SendKey tells them apart by adding
    // Qt::KeypadModifier.
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9)
        return Qt::Key_0 + (Key - VK_NUMPAD0);
    switch (Key) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_DECIMAL: return Qt::Key_Period;
    default: break;
    }
    for (const Map& M : Keys)
        if (M.Vk == Key)
            return M.Qt;
    // Any key not matched above becomes Qt::Key_unknown.
    return Qt::Key_unknown;
}

bool IsKeypad(Word Key)
{
    // The range holds the numpad digits and the numpad operator keys that follow them in the
    // virtual-key numbering.
    return (Key >= VK_NUMPAD0 && Key <= VK_DIVIDE);
}

QString DefaultText(Word Key, TShiftState Shift)
{
    const bool Ctrl = Shift.Contains(ssCtrl);
    if (Key >= 'A' && Key <= 'Z') {
        // Ctrl with a letter types a control character: Ctrl+C gives 'C' - 'A' + 1 = 3.
        if (Ctrl)
            return QString(QChar(static_cast<char16_t>(Key - 'A' + 1)));
        // Without Shift the letter is lowered by 32: 'A' (65) types 'a' (97).
        return QString(QChar(static_cast<char16_t>(Shift.Contains(ssShift) ? Key : Key + 32)));
    }
    // Ctrl with any key other than a letter types nothing.
    if (Ctrl)
        return {};
    // Shifted digits fall through to the switch, which has no case for them, so they type nothing.
    if (Key >= '0' && Key <= '9' && !Shift.Contains(ssShift))
        return QString(QChar(static_cast<char16_t>(Key)));
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9)
        return QString(QChar(static_cast<char16_t>('0' + Key - VK_NUMPAD0)));
    switch (Key) {
    case VK_SPACE: return QStringLiteral(" ");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QString(QChar(27));
    case VK_BACK: return QString(QChar(8));
    case VK_TAB: return QStringLiteral("\t");
    case VK_OEM_COMMA:
    // The numpad decimal key types a comma, the same as VK_OEM_COMMA.
    case VK_DECIMAL: return QStringLiteral(",");
    case VK_OEM_PERIOD: return QStringLiteral(".");
    case VK_OEM_MINUS:
    case VK_SUBTRACT: return QStringLiteral("-");
    case VK_ADD: return QStringLiteral("+");
    default: return {};
    }
}

QWidget* KeyTarget()
{
    if (HWND F = FocusedWindow())
        return F->Widget;
    // The active form is used only once its handle exists. Without a focused window or such a
    // form, the result is null and key events are dropped.
    if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated())
        return Screen->ActiveForm()->Widget();
    return nullptr;
}

void Flush()
{
    if (Application)
        Application->ProcessMessages();
}

void SendQtKey(QEvent::Type Type, int Key, Qt::KeyboardModifiers M, const QString& Text,
               bool AutoRepeat = false, quint64 Time = 0)
{
    QWidget* Target = KeyTarget();
    if (!Target)
        return;
    // The event lives on the stack, which works only because sendEvent delivers it before
    // returning. Time defaults to 0.
    QKeyEvent E(Type, Key, M, Text, AutoRepeat);
    E.setTimestamp(Time);
    QApplication::sendEvent(Target, &E);
}

void SendKey(QEvent::Type Type, Word Key, TShiftState Shift, const QString& Text,
             bool AutoRepeat = false, quint64 Time = 0)
{
    Qt::KeyboardModifiers M = Modifiers(Shift);
    // Keypad keys get Qt::KeypadModifier so that numpad 0 and main-row 0, which share Qt::Key_0,
    // reach the widget as different keys.
    if (IsKeypad(Key))
        M |= Qt::KeypadModifier;
    SendQtKey(Type, QtKey(Key), M, Text, AutoRepeat, Time);
}

// The window and the widget-local point of a control's client point.
QWidget* MouseTarget(TControl* Control, int& X, int& Y)
{
    // The event loop lays out waiting children before input arrives; the
    // window system then finds the widget under the mouse.
    if (gDeferredAligns != 0)
        AlignDeferredControls();
    // A control without its own window is hit through its parent's. The point is moved by the
    // control's Left/Top: a control at (10, 5) and the point (3, 4) gives (13, 9) in the parent's
    // client space.
    TWinControl* Win = dynamic_cast<TWinControl*>(Control);
    if (!Win) {
        X += Control->Left();
        Y += Control->Top();
        Win = Control->Parent();
    }
    // A windowless control with no parent yields null, and callers then send nothing.
    if (!Win)
        return nullptr;
    HWND H = Win->Handle();
    // The client area's offset inside the widget is added next. With Client.Left 2, x = 13 becomes
    // 15.
    X += H->Client.Left;
    Y += H->Client.Top;
    return H->Widget;
}

void SendMouse(TControl* Control, QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Buttons, int X,
    int Y, TShiftState Shift)
{
    QWidget* W = MouseTarget(Control, X, Y);
    if (!W)
        return;
    const QPointF Local(X, Y);
    const QPointF Global = W->mapToGlobal(Local);
    // Button is the button that changed. Buttons is the set held after the event: a press includes
    // the button and a release holds none.
    QMouseEvent E(Type, Local, Global, Button, Buttons, Modifiers(Shift));
    QApplication::sendEvent(W, &E);
    Flush();
}

Qt::MouseButton QtButton(TMouseButton B)
{
    switch (B) {
    case mbLeft: return Qt::LeftButton;
    case mbRight: return Qt::RightButton;
    case mbMiddle: return Qt::MiddleButton;
    }
    // Values not listed fall back to the left button.
    return Qt::LeftButton;
}

}  // namespace

DWORD SimulateForeignDrop(TControl* Control, int X, int Y, const AnsiString& Text, TShiftState Shift)
{
    QWidget* W = MouseTarget(Control, X, Y);
    if (!W)
        return 0;
    // The mime data is declared before the three events so that it outlives the pointers they hold
    // to it.
    QMimeData Mime;
    Mime.setText(ToQString(Text));
    const Qt::DropActions Allowed = Qt::CopyAction | Qt::MoveAction;
    const QPoint Local(X, Y);
    QDragEnterEvent Enter(Local, Allowed, &Mime, Qt::LeftButton, Modifiers(Shift));
    QApplication::sendEvent(W, &Enter);
    // When the widget refuses the enter event, no move or drop is sent and 0 is returned.
    if (!Enter.isAccepted())
        return 0;
    QDragMoveEvent Move(Local, Allowed, &Mime, Qt::LeftButton, Modifiers(Shift));
    QApplication::sendEvent(W, &Move);
    // The drop carries no button because the button is released as the drop happens.
    QDropEvent Drop(QPointF(Local), Allowed, &Mime, Qt::NoButton, Modifiers(Shift));
    QApplication::sendEvent(W, &Drop);
    Flush();
    if (!Drop.isAccepted())
        return 0;
    // The accepted action is numbered as the drop-effect flags are: copy 1, move 2, link 4.
    switch (Drop.dropAction()) {
    case Qt::CopyAction: return 1;
    case Qt::MoveAction: return 2;
    case Qt::LinkAction: return 4;
    default: return 0;
    }
}

void SimulateKeyDown(Word Key, TShiftState Shift, const char* Text)
{
    // Text given by the caller is converted from CP1251; a null Text uses the default character
    // for the key and modifiers.
    QString T = Text ? ToQString(AnsiString(Text)) : DefaultText(Key, Shift);
    SendKey(QEvent::KeyPress, Key, Shift, T);
    Flush();
}

void SimulateKeyRepeat(Word Key, TShiftState Shift, const char* Text)
{
    QString T = Text ? ToQString(AnsiString(Text)) : DefaultText(Key, Shift);
    SendKey(QEvent::KeyPress, Key, Shift, T, /*AutoRepeat=*/true);
    Flush();
}

void SimulateKeyUnmarkedRepeat(Word Key, unsigned long long Time)
{
    // Both events are sent without modifiers and without the auto-repeat flag, and both carry the
    // same timestamp Time. The release carries no text, and the press carries the key's unshifted
    // default character. Each event is flushed before the next one is sent.
    SendKey(QEvent::KeyRelease, Key, {}, QString(), false, Time);
    Flush();
    SendKey(QEvent::KeyPress, Key, {}, DefaultText(Key, {}), false, Time);
    Flush();
}

void SimulateKeyUp(Word Key, TShiftState Shift)
{
    SendKey(QEvent::KeyRelease, Key, Shift, QString());
    Flush();
}

void SimulateKey(Word Key, TShiftState Shift, const char* Text)
{
    // SimulateKeyDown and SimulateKeyUp each flush, so handlers of the key-down have run before
    // the release is sent.
    SimulateKeyDown(Key, Shift, Text);
    SimulateKeyUp(Key, Shift);
    // The modifiers pressed for the key are let go after it, as on a
    // keyboard; else they would stay held for whatever comes next.
    if (Shift.Contains(ssShift))
        SetKeyStateForTest(VK_SHIFT, false);
    if (Shift.Contains(ssCtrl))
        SetKeyStateForTest(VK_CONTROL, false);
    if (Shift.Contains(ssAlt))
        SetKeyStateForTest(VK_MENU, false);
}

void SimulateText(const AnsiString& Text)
{
    for (int I = 1; I <= Text.Length(); ++I) {
        const auto B = static_cast<unsigned char>(Text[I]);
        const char Ch[2] = {Text[I], 0};
        const bool Latin = (B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z');
        if (Latin || (B >= '0' && B <= '9')) {
            // A lowercase letter is sent as its uppercase key code without Shift: 'q' (113)
            // becomes key 81 with the text "q". An uppercase letter adds Shift, and the byte
            // itself is always passed as the text.
            const Word Key = (B >= 'a' && B <= 'z') ? static_cast<Word>(B - 32) : B;
            const TShiftState Shift = (B >= 'A' && B <= 'Z') ? TShiftState {ssShift} : TShiftState {};
            SimulateKey(Key, Shift, Ch);
            continue;
        }
        // Any other character comes as the window system names its key:
        // the character itself, upper case ("," is Qt's comma key, "ф"
        // the key of "Ф", "№" a key that has no name).
        const QString T = ToQString(AnsiString(Ch));
        // When the conversion yields an empty string, the key is Qt::Key_unknown.
        const int Key = T.isEmpty() ? static_cast<int>(Qt::Key_unknown) : T.at(0).toUpper().unicode();
        // These keys bypass SimulateKey, so no modifier key state is reset for them; the release
        // carries no text.
        SendQtKey(QEvent::KeyPress, Key, Qt::NoModifier, T);
        Flush();
        SendQtKey(QEvent::KeyRelease, Key, Qt::NoModifier, QString());
        Flush();
    }
}

void SimulateMouseDown(TControl* Control, TMouseButton Button, int X, int Y, TShiftState Shift)
{
    SendMouse(Control, QEvent::MouseButtonPress, QtButton(Button), QtButton(Button), X, Y, Shift);
}

void SimulateMouseUp(TControl* Control, TMouseButton Button, int X, int Y, TShiftState Shift)
{
    // The release reports no buttons held.
    SendMouse(Control, QEvent::MouseButtonRelease, QtButton(Button), Qt::NoButton, X, Y, Shift);
}

void SimulateMouseMove(TControl* Control, int X, int Y, TShiftState Shift)
{
    // Only ssLeft and ssRight become held buttons; Shift is also passed along for the keyboard
    // modifiers.
    Qt::MouseButtons Buttons;
    if (Shift.Contains(ssLeft))
        Buttons |= Qt::LeftButton;
    if (Shift.Contains(ssRight))
        Buttons |= Qt::RightButton;
    SendMouse(Control, QEvent::MouseMove, Qt::NoButton, Buttons, X, Y, Shift);
}

void SimulateClick(TControl* Control, int X, int Y, TMouseButton Button, TShiftState Shift)
{
    SimulateMouseDown(Control, Button, X, Y, Shift);
    SimulateMouseUp(Control, Button, X, Y, Shift);
}

void SimulateDoubleClick(TControl* Control, int X, int Y)
{
    SimulateMouseDown(Control, mbLeft, X, Y);
    SimulateMouseUp(Control, mbLeft, X, Y);
    // The double-click event is sent with the left button held, and a final release follows it. No
    // modifiers are used.
    SendMouse(Control, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, X, Y, {});
    SimulateMouseUp(Control, mbLeft, X, Y);
}

void SimulateWheel(TControl* Control, int Delta, int X, int Y, TShiftState Shift)
{
    QWidget* W = MouseTarget(Control, X, Y);
    if (!W)
        return;
    const QPointF Local(X, Y);
    // Delta goes in as the vertical angle delta. The pixel delta is zero and the event is not
    // marked inverted.
    QWheelEvent E(Local, W->mapToGlobal(Local), QPoint(), QPoint(0, Delta), Qt::NoButton, Modifiers(Shift),
        Qt::NoScrollPhase, false);
    QApplication::sendEvent(W, &E);
    Flush();
}

void SimulateMouseLeave(TControl* Control)
{
    // X and Y are used only to find the widget, because the Leave event carries no position.
    int X = 0, Y = 0;
    QWidget* W = MouseTarget(Control, X, Y);
    if (!W)
        return;
    QEvent E(QEvent::Leave);
    QApplication::sendEvent(W, &E);
    Flush();
}

void GrabWindow(TWinControl* Control, TBitmap* Into)
{
    QWidget* W = Control->Handle()->Widget;
    // Messages are processed first, so pending layout and paints are done before Qt paints the
    // widget into the image.
    Application->ProcessMessages();
    const QImage Image = W->grab().toImage().convertToFormat(QImage::Format_RGB32);
    Into->SetHandle(CreateBitmapObject(Image, false));
}

void GrabBackingStore(TWinControl* Control, TBitmap* Into)
{
    QWidget* W = Control->Handle()->Widget;
    Application->ProcessMessages();
    QBackingStore* Store = W->window()->backingStore();
    QImage Image;
    // Pixels are copied only when the backing store paints into a QImage. Otherwise Image stays
    // null and the bitmap is built from an empty image.
    if (Store && Store->paintDevice() && Store->paintDevice()->devType() == QInternal::Image) {
        // The copied area is the widget's rectangle in top-level coordinates: a widget at (8, 30)
        // of size 100×50 copies that 100×50 rectangle.
        const QRect Place(W->mapTo(W->window(), QPoint(0, 0)), W->size());
        Image = static_cast<QImage*>(Store->paintDevice())->copy(Place).convertToFormat(QImage::Format_RGB32);
    }
    Into->SetHandle(CreateBitmapObject(Image, false));
}

bool WindowMaximizedOnScreen(TWinControl* Control)
{
    // Processing messages first lets pending window-system state changes reach the widget before
    // it is read.
    Application->ProcessMessages();
    return Control->Handle()->Widget->isMaximized();
}

TRect WindowFrameOnScreen(TWinControl* Control)
{
    Application->ProcessMessages();
    const QRect F = Control->Handle()->Widget->frameGeometry();
    // Qt's width and height become an exclusive right and bottom: left 10 and width 200 give right
    // 210.
    return Rect(F.left(), F.top(), F.left() + F.width(), F.top() + F.height());
}

void SimulateSystemMaximize(TWinControl* Control, bool Maximize)
{
    QWidget* W = Control->Handle()->Widget;
    if (Maximize)
        W->showMaximized();
    else
        W->showNormal();
    // Messages are processed afterwards, so the resize and state-change events the call causes are
    // delivered before returning.
    Application->ProcessMessages();
}

bool DragImageShownAt(TPoint& ScreenTopLeft)
{
    return DragImageWindowShown(ScreenTopLeft);
}

void SetKeyStateForTest(int VirtualKey, bool Down)
{
    // Nothing is sent or flushed; only the recorded key state changes.
    SetKeyDown(VirtualKey, Down);
}
