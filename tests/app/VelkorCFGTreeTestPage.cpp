// Shows the settings dialog's import page: a unit of its own, as the page
// control's names clash with the tree's in VelkorCFGTreeTest.cpp.

#include "app/VelkorCFG.h"

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"

void ShowImportPageForTest(TFormCFG& F)
{
    F.pc->SetActivePage(F.tabImport);
    Application->ProcessMessages();
}
