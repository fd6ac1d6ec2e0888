#pragma once

// What the tests of the program's windows share: a fresh start-up folder
// with its configuration and TXT/ folder, the message windows on and every
// message answered and recorded, dialogs answered by their class, and PNG
// renders (under PRICETAGS_PNG_DIR, where set).

#include "app/Globals.h"
#include "app/LogInfo.h"
#include "common/base/Funcs.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/InputSimulation.h"
#include "platform/winapi/SystemMetrics.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app_test {

/// One question or message the program put to the operator.
struct Asked {
    std::string Routine;
    std::string Title;
    std::string Text;
};

/// A start-up folder for the program's windows: configuration, TXT/,
/// message windows on; messages recorded and answered by Answer (default:
/// the default button).
class WindowsScope {
public:
    WindowsScope()
        : FAnswers([this](const MsgRequest& R) {
              Messages.push_back({R.Routine.ToUtf8(), R.Title.ToUtf8(), R.Text.ToUtf8()});
              return Answer ? Answer(R) : R.DefaultButton;
          })
    {
        SetMsgWindowsEnabled(true);
    }
    ~WindowsScope()
    {
        // The text viewer a command made on its first use (ShowTextView)
        // goes with the scope: the program makes its one at start, and a
        // test that makes its own would meet this one's name.
        if (FormView && FormView != FViewBefore)
            delete FormView;
        SetMsgWindowsEnabled(false);
    }
    WindowsScope(const WindowsScope&) = delete;
    WindowsScope& operator=(const WindowsScope&) = delete;

    /// What the messages of Routine said ("ShowErrorWindow" for the error
    /// window, "MsgDialog" for questions and choices): the title line, or
    /// the message line when there is no title, or both joined by "|".
    std::vector<std::string> Said(const std::string& Routine) const
    {
        std::vector<std::string> R;
        for (const Asked& A : Messages)
            if (A.Routine == Routine)
                R.push_back(A.Title.empty() ? A.Text
                            : A.Text.empty() ? A.Title : A.Title + "|" + A.Text);
        return R;
    }

    ConfigScope Config;
    std::vector<Asked> Messages;
    std::function<int(const MsgRequest&)> Answer;

private:
    TFormView* FViewBefore = FormView;
    TxtFolderScope FTxt{Config};
    MsgAnswerHookScope FAnswers;
};

/// What a start of the program (CreateAppWindows, RestForms) sets for the
/// whole process, put back at the scope's end: the screen that
/// Application->Initialize takes from the platform (the other tests lay
/// their windows out on the classic 1024 x 768), and the flags that let
/// the placement and the settings be saved. A test that starts the program
/// holds one around the start.
class ProgramStartScope {
public:
    ProgramStartScope() = default;
    ~ProgramStartScope()
    {
        gCanSaveSettings = FCanSave;
        gFormsRestored = FRestored;
    }
    ProgramStartScope(const ProgramStartScope&) = delete;
    ProgramStartScope& operator=(const ProgramStartScope&) = delete;

private:
    SystemMetricsScope FMetrics;
    bool FCanSave = gCanSaveSettings;
    bool FRestored = gFormsRestored;
};

/// Answers the modal windows of class T with Fn (run once per window; the
/// window is cancelled when Fn leaves it open).
template <class T>
class AnswerScope {
public:
    explicit AnswerScope(std::function<void(T&)> Fn)
        : FHook([this](TCustomForm& Form) {
              auto* F = dynamic_cast<T*>(&Form);
              if (!F || FSeen == &Form) {
                  Form.SetModalResult(mrCancel);
                  return;
              }
              FSeen = &Form;
              ++Shown;
              FFn(*F);
              // A closed window may be followed by another at the same address.
              if (Form.ModalResult() != mrNone)
                  FSeen = nullptr;
          }),
          FFn(std::move(Fn))
    {
    }
    int Shown = 0;

private:
    ModalHookScope FHook;
    std::function<void(T&)> FFn;
    TCustomForm* FSeen = nullptr;
};

/// Types Text into the focused number edit. A text that is no number, a
/// digit and "e" ("5e"), cannot be typed: it is left by deleting, as the
/// operator leaves it, from "5e2" (typed "52", then "e" between).
inline void TypeNumberText(const std::string& Text)
{
    if (Text.empty() || Text.back() != 'e') {
        SimulateText(AnsiString(Text));
        return;
    }
    SimulateText(AnsiString(Text.substr(0, Text.size() - 1) + "2"));
    SimulateKey(VK_LEFT);
    SimulateText(AnsiString("e"));
    SimulateKey(VK_END);
    SimulateKey(VK_BACK);
}

/// Writes a window's render as <Name>.png for a look.
inline void KeepPng(TWinControl* Control, const std::string& Name)
{
    Application->ProcessMessages();
    TBitmap Shot;
    GrabWindow(Control, &Shot);
    KeepForALook(Name + ".png", Shot.SaveToPngBytes());
}

inline std::string U(const AnsiString& S)
{
    return S.ToUtf8();
}

} // namespace app_test
