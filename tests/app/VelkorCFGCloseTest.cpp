// The settings dialog closed and freed while its value list has the focus
// with its editor shown, and no other window to take the focus.

#include "app/VelkorCFG.h"

#include "platform/forms/ComCtrls.h"
#include "platform/forms/InputSimulation.h"
#include "platform/forms/ValEdit.h"

#include "tests/app/AppWindowsTestKit.h"
#include "tests/app/SettingsTestKit.h"

#include <gtest/gtest.h>

using namespace app_test;

// Esc with the value list focused: the dialog goes away, nothing raises
// while it is freed.
TEST(SettingsClose, EscWithTheValueListFocused)
{
    WindowsScope W;
    bool Focused = false;
    AnswerScope<TFormCFG> Answer([&](TFormCFG& F) {
        F.pc->SetActivePage(F.tabVariables);
        Application->ProcessMessages();
        // Tabbing from the page tabs lands on the list's editor, shown over
        // the current value.
        const auto InList = [&F] { return F.vlVariant->ContainsControl(FindControl(GetFocus())); };
        F.pc->SetFocus();
        for (int I = 0; I < 4 && !InList(); ++I)
            SimulateKey(VK_TAB);
        Focused = InList() && F.vlVariant->EditorMode();
        SimulateKey(VK_ESCAPE);
        Application->ProcessMessages();
    });
    EXPECT_FALSE(ShowCfg(""));
    EXPECT_EQ(Answer.Shown, 1);
    EXPECT_TRUE(Focused) << "the list had the focus";
}
