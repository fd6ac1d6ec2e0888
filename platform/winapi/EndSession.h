#pragma once

// The end of the user's session. The desktop ends a program at logout or
// shutdown with SIGTERM, SIGHUP comes when the terminal it was started from
// goes away, and an operator may press Ctrl+C there. None of them may take
// the open work with it: the signal becomes the session-end messages, sent
// on the window thread to every top-level window (WM_QUERYENDSESSION, whose
// answer cannot stop a signal, then WM_ENDSESSION with a non-zero WParam), and then the
// message loop is asked to quit, so the program ends through its normal
// exit. The signals that come after the first are ignored: they would cut
// the saves short.

#include "platform/winapi/Windows.h"

constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr LPARAM ENDSESSION_CLOSEAPP = 0x00000001;

/// Turns SIGTERM, SIGHUP and SIGINT into the end of the session, and so a
/// top-level window that another client destroyed without a close request
/// (the program would stay on without it). Call once, on the window
/// thread, after the application object is made.
void InstallEndSessionSignals();

/// Ends the session at once, on the window thread, as a terminating signal
/// would: every top-level window is told (the main window saves the open
/// work) and the message loop quits. For the operator's own choice to end
/// the program; does nothing when the session is already ending.
void EndSessionNow();

/// From now on the session-end signals are ignored (the process ends on its
/// own right away): a second signal must not cut short the last save.
/// Safe on any thread.
void HoldEndSessionSignals();
