// The end of the program when its display goes away.

#include "platform/forms/Forms.h"

#include "platform/winapi/EndSession.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

std::atomic<void (*)()> gHook{nullptr};
std::atomic<bool> gEnded{false};
// The X connection Qt opened: valid while the Qt application lives, which
// is past every use here (it goes only after this unit's exit step).
xcb_connection_t* gConnection = nullptr;

bool DisplayBroken()
{
    return gConnection && xcb_connection_has_error(gConnection) != 0;
}

void EndForLostDisplay()
{
    if (gEnded.exchange(true))
        return;
    HoldEndSessionSignals();
    if (void (*Hook)() = gHook.load())
        Hook();
    std::fflush(nullptr);
    _exit(1);
}

// The loop wakes and goes to sleep between events: a broken connection is
// seen there before the window system acts on it.
void CheckDisplay()
{
    if (DisplayBroken())
        EndForLostDisplay();
}

// The window system may see the break first and call exit(): this step
// runs before the exit steps registered earlier (the Qt application's end
// among them).
void AtExit()
{
    if (gHook.load() && DisplayBroken())
        EndForLostDisplay();
}

// The window system says so before it calls exit(), on the window thread:
// the saves run there, while exit() has freed nothing yet (from the exit
// step they could no longer save the settings).
QtMessageHandler gOldMessageHandler = nullptr;

void OnQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    if (gOldMessageHandler)
        gOldMessageHandler(Type, Context, Text);
    if (gHook.load() && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread() && DisplayBroken())
        EndForLostDisplay();
}

}  // namespace

void SetDisplayLostHook(void (*Hook)())
{
    gHook.store(Hook);
    static bool Installed = false;
    if (Installed || !Hook)
        return;
    Installed = true;
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    gConnection = X11 ? X11->connection() : nullptr;
    if (!gConnection)
        return;
    std::atexit(AtExit);
    gOldMessageHandler = qInstallMessageHandler(OnQtMessage);
    if (QAbstractEventDispatcher* D = QAbstractEventDispatcher::instance()) {
        QObject::connect(D, &QAbstractEventDispatcher::awake, D, CheckDisplay);
        QObject::connect(D, &QAbstractEventDispatcher::aboutToBlock, D, CheckDisplay);
    }
}
