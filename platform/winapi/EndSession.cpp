#include "platform/winapi/EndSession.h"

#include "platform/winapi/WindowPrivate.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <vector>

namespace {

constexpr int EndSignals[] = {SIGTERM, SIGHUP, SIGINT};

int gWake[2] = {-1, -1};
volatile std::sig_atomic_t gEnding = 0;
std::atomic<bool> gHeld{false};

// Only what a signal handler may do: note the signal and wake the loop.
// The session ends once. The signals that follow the first change nothing:
// at logout the desktop sends SIGTERM and SIGHUP together, the shell of a
// closed terminal passes its SIGHUP on to the program once more, an
// impatient operator presses Ctrl+C again; none of them may cut short the
// saves the first one started (the program ends on its own right after).
void OnEndSignal(int Signal)
{
    if (gHeld.load() || gEnding || gWake[1] < 0)
        return;
    gEnding = Signal;
    const char Byte = char(Signal);
    [[maybe_unused]] const ssize_t Written = write(gWake[1], &Byte, 1);
}

/// Another client may destroy a top-level window of the program without a
/// close request (a tool that closes windows by force, xdotool's
/// windowclose, a window manager's kill of a window). The program would go
/// on without that window, unseen, until it was killed, and the open work
/// with it: the session ends then as a terminating signal ends it. Windows
/// the program destroys itself are no longer any widget's when their
/// notice comes.
class DestroyedWindowFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override
    {
        if (Type != "xcb_generic_event_t")
            return false;
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        if ((Event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
            return false;
        const xcb_window_t Gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(Event)->window;
        for (QWidget* W : QApplication::topLevelWidgets()) {
            const HWND Wnd = OwnWindowOfWidget(W);
            if (W->internalWinId() == Gone && W->isVisible() && IsLiveWindow(Wnd) && Wnd->TopLevel)
                OnEndSignal(SIGTERM);
        }
        return false;
    }
};

void EndSession()
{
    std::vector<HWND> Windows;
    for (QWidget* W : QApplication::topLevelWidgets()) {
        HWND Wnd = OwnWindowOfWidget(W);
        if (IsLiveWindow(Wnd) && Wnd->TopLevel)
            Windows.push_back(Wnd);
    }
    for (HWND Wnd : Windows)
        if (IsLiveWindow(Wnd))
            SendMessage(Wnd, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP);
    for (HWND Wnd : Windows)
        if (IsLiveWindow(Wnd))
            SendMessage(Wnd, WM_ENDSESSION, 1, ENDSESSION_CLOSEAPP);
    // A dialog of the window system (file, print, colour, font) runs a loop
    // of its own, which the quit does not end: the program would stay until
    // the operator answered it, and the desktop would kill it first. It is
    // cancelled, as closing it would.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* Dialog = qobject_cast<QDialog*>(W);
            Dialog && Dialog->isVisible() && !OwnWindowOfWidget(W))
            Dialog->reject();
    PostQuitMessage(0);
}

}  // namespace

void InstallEndSessionSignals()
{
    if (gWake[0] >= 0 || pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* Notifier = new QSocketNotifier(gWake[0], QSocketNotifier::Read, qApp);
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [Notifier] {
        char Byte;
        while (read(gWake[0], &Byte, 1) > 0) {
        }
        Notifier->setEnabled(false);
        EndSession();
    });
    static DestroyedWindowFilter Destroyed;
    qApp->installNativeEventFilter(&Destroyed);
    struct sigaction Action {};
    Action.sa_handler = OnEndSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (int Signal : EndSignals) {
        // A program started with a signal ignored (nohup) keeps it ignored.
        struct sigaction Old {};
        if (sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
            continue;
        sigaction(Signal, &Action, nullptr);
    }
}

void EndSessionNow()
{
    if (gHeld.load() || gEnding)
        return;
    gEnding = SIGTERM;
    EndSession();
}

void HoldEndSessionSignals()
{
    gHeld.store(true);
}
