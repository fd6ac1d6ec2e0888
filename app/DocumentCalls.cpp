/*
 * Passes the main window's document requests to the one builder, FormFRep. Building, designing,
 * printing a saved file and importing all go through Builder(), which refuses with a message to
 * the operator when no builder exists. PrintingView answers null instead of refusing, and
 * GetTemplateDocName is a static call that needs no builder.
 */
#include "app/DocumentCalls.h"

#include "app/InvFRep.h"
#include "common/components/MsgWin.h"
#include "common/reports/RP_PreviewForm.h"

namespace {

/// The program's builder; a call without one (a tool or test that made
/// none) is refused plainly.
TFormFRep& Builder()
{
    if (!FormFRep)
        ErrorMsgAbort("Печать ещё не подключена"_a);
    return *FormFRep;
}

} // namespace

void BuildDocument(int Kind, TshInvoice* Invoice, const AnsiString& TemplateName)
{
    Builder().BuildDocument(Kind, Invoice, TemplateName);
}

void DesignDocument(const AnsiString& TemplateName)
{
    Builder().DesignDocument(TemplateName);
}

void DesignNewDocument(const AnsiString& TemplateName)
{
    Builder().DesignNewDocument(TemplateName);
}

void OpenPrintFile(const AnsiString& FileName)
{
    Builder().OpenPrintFile(FileName);
}

TPreviewForm* PrintingView()
{
    TDocument* Doc = FormFRep ? FormFRep->DocPrint() : nullptr;
    TPreviewForm* View = Doc ? Doc->PreviewForm() : nullptr;
    // A view is returned only while its pages are printing, so an open preview that is not
    // printing also gives null.
    return View && View->PrintRunning() ? View : nullptr;
}

void ImportTemplate(const AnsiString& FileName)
{
    Builder().ImportTemplate(FileName);
}

AnsiString GetTemplateDocName(const AnsiString& TemplateName)
{
    return TFormFRep::GetTemplateDocName(TemplateName);
}
