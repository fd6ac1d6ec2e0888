// The settings dialog's import tree as the dialog places it, driven through
// the real dialog. Apart from the dialog's other tests: the tree's names
// (sdLeft, isNone, ...) clash with those of the other controls' headers.

#include "app/VelkorCFG.h"

#include "app/VelkorCFGPrivate.h"
#include "common/vtree/YLDVirtualTreeComponents.h"
#include "platform/forms/Forms.h"
#include "platform/forms/InputSimulation.h"

#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

void ShowImportPageForTest(TFormCFG& F);

// The import page's tree as the dialog places it: whole rows, grid moves,
// several rows with Shift and Ctrl, right and middle clicks selecting.
TEST(Settings, ImportTreeIsPlacedForGridWork)
{
    const ConfigScope Config;
    const TxtFolderScope Txt{Config};
    int Shown = 0;
    ModalHookScope Answer([&](TCustomForm& Form) {
        auto* Cfg = dynamic_cast<TFormCFG*>(&Form);
        if (!Cfg) {
            Form.SetModalResult(mrCancel);
            return;
        }
        ++Shown;
        TFormCFG& F = *Cfg;
        struct Close {
            TFormCFG& F;
            ~Close() { F.SetModalResult(mrCancel); }
        } Closing{F};
        ShowImportPageForTest(F);
        Tyl_VirtualStringTree* T = F.vsImport;
        EXPECT_EQ(T->DefaultNodeHeight(), 20u);
        EXPECT_EQ(T->Header()->Height(), 22u);
        EXPECT_EQ(T->Header()->Style(), hsFlatButtons);
        EXPECT_EQ(T->Header()->Options(),
                  (TVTHeaderOptions{hoAutoResize, hoColumnResize, hoDrag, hoShowImages,
                                    hoShowSortGlyphs, hoVisible}));
        EXPECT_EQ(T->TextMargin(), 2);
        EXPECT_EQ(T->Margin(), 0);
        EXPECT_EQ(T->TreeOptions()->SelectionOptions(),
                  (TVTSelectionOptions{toExtendedFocus, toFullRowSelect, toMiddleClickSelect,
                                       toMultiSelect, toRightClickSelect}));
        EXPECT_TRUE(T->TreeOptions()->MiscOptions().Contains(toGridExtensions));
        ASSERT_GE(T->RootNodeCount(), 7u);
        // A right click selects the row under it.
        const int RowY = 5 * 20 + 10;
        SimulateClick(T, 100, RowY, mbRight);
        ASSERT_NE(T->FocusedNode(), nullptr);
        EXPECT_EQ(T->FocusedNode()->Index, 5u);
        EXPECT_TRUE(T->Selected(T->FocusedNode()));
        // Ctrl+Shift+Home selects up to the first row.
        T->SetFocus();
        SimulateKey(VK_HOME, {ssCtrl, ssShift});
        EXPECT_EQ(T->SelectedCount(), 6u);
    });
    ShowCfg("");
    EXPECT_EQ(Shown, 1);
}
