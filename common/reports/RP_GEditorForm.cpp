/*
 * Edits a picture element in a modal form. EditPicture runs the form through RunElementEditor. The
 * constructor builds the controls, FormShow copies the view's bitmap, file lines, coordinates and
 * stretch and tile flags into them, and btOkClick writes them back. Loading a file through the
 * open dialog changes only the shown bitmap and the memo until OK is pressed. The coordinate group
 * is built with the file-scope unit choice each time a form is made.
 */
#include "common/reports/RP_GEditorForm.h"

#include "common/reports/RP_DialogKit.h"
#include "common/reports/RP_Document.h"
#include "common/reports/RP_View.h"

#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/StdCtrls.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"

PRICETAGS_DEFINE_CLASS(TGEditorForm)

using namespace RP_Dlg;

namespace {

/// The picture editor's unit choice, kept until the program ends.
int gPictureUnitChoice = CoordUndecided;

}  // namespace

bool EditPicture(TDocument* Document, TView* View)
{
    return RunElementEditor<TGEditorForm>(Document, View);
}

TGEditorForm::TGEditorForm(TComponent* AOwner) : TForm(AOwner)
{
    const LoadingScope Loading(this);
    BuildControls();
}

TGEditorForm::~TGEditorForm() = default;

void TGEditorForm::BuildControls()
{
    SetUpElementEditor(this, "GEditorForm", "Рисунок"_a, 250, 400, 230, 390);

    M1 = new TMemo(this);
    M1->SetName("M1");
    M1->SetParent(this);
    M1->SetBounds(8, 8, 234, 36);
    // With wrapping off, a long path runs sideways in the memo rather than breaking across lines.
    M1->SetWordWrap(false);

    auto* Frame = new TPanel(this);
    Frame->SetName("pnImage");
    Frame->SetParent(this);
    Frame->SetBounds(8, 50, 234, 114);
    Frame->SetBevelOuter(bvLowered);
    Frame->SetCaption("");
    Image1 = new TImage(this);
    Image1->SetName("Image1");
    Image1->SetParent(Frame);
    // The image fills the lowered panel, so the frame's size bounds the preview.
    Image1->SetAlign(alClient);

    cbStretchBitmap = AddCheck(this, "cbStretchBitmap", "Растянуть"_a, 8, 170, 110);
    cbFillBitmap = AddCheck(this, "cbFillBitmap", "Замостить"_a, 124, 170, 110);
    // Both boxes share one handler because either change needs the same update of the image's
    // stretch and of the tile box's enabled state.
    cbStretchBitmap->OnClick = TNotifyEvent(this, &TGEditorForm::cbStretchBitmapClick);
    cbFillBitmap->OnClick = TNotifyEvent(this, &TGEditorForm::cbStretchBitmapClick);

    // The group starts from the unit choice kept in gPictureUnitChoice rather than a fixed unit.
    Coords = std::make_unique<ViewCoordGroup>(this, 8, 190, gPictureUnitChoice);

    Button3 = AddButton(this, "Button3", "Загрузить"_a, mrNone, 8, 368, 76);
    Button3->OnClick = TNotifyEvent(this, &TGEditorForm::Button3Click);
    // OK carries mrNone so the form stays open until btOkClick has checked the lengths and set the
    // modal result itself; Cancel closes directly through mrCancel.
    btOk = AddButton(this, "btOk", "ОК"_a, mrNone, 90, 368, 74);
    btOk->SetDefault(true);
    btOk->OnClick = TNotifyEvent(this, &TGEditorForm::btOkClick);
    btCancel = AddButton(this, "btCancel", "Отмена"_a, mrCancel, 168, 368, 74);
    btCancel->SetCancel(true);

    OpenDlg = new TOpenDialog(this);
    OpenDlg->SetName("OpenDlg");
    OpenDlg->SetTitle("Открытие файла"_a);
    OpenDlg->SetFilter("Рисунок BMP|*.bmp"_a);
    OpenDlg->SetDefaultExt("bmp");
}

void TGEditorForm::FormShow(TObject*)
{
    // When CloseWithoutElement reports true, nothing is copied into the controls.
    if (CloseWithoutElement(*this, View))
        return;
    Image1->Picture()->SetBitmap(View->Picture.get());
    // The open dialog starts in the folder of the file only when the element holds exactly one
    // line; with no lines or several, the dialog keeps its own start folder.
    if (View->Lines->Count() == 1)
        OpenDlg->SetInitialDir(ExtractFilePath(View->Lines->Strings(0)));
    M1->Lines()->Assign(View->Lines.get());
    // Millimetres are used only when there is a document whose designer settings ask for them; a
    // null Document gives the other unit.
    Coords->Fill(*View, Document && Document->DefDesigner->CoordMM);
    cbStretchBitmap->SetChecked(View->Stretch());
    cbFillBitmap->SetChecked(View->Tile());
    // Applies the stretch state just set to the image and to the tile box, as a click would.
    cbStretchBitmapClick(nullptr);
}

void TGEditorForm::FormKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    // Only Ctrl with no other modifier clears the memo; Key is zeroed so the keystroke goes no
    // further.
    if (Key == VK_DELETE && Shift == TShiftState{ssCtrl}) {
        Key = 0;
        M1->Clear();
        return;
    }
    AnswerEditorKey(*this, Key, Shift);
}

void TGEditorForm::Button3Click(TObject*)
{
    // A cancelled dialog leaves the picture and the memo as they were.
    if (OpenDlg->Execute())
        LoadPicture(OpenDlg->FileName());
}

void TGEditorForm::LoadPicture(const AnsiString& FileName)
{
    // The bitmap is loaded into a local first, so any refusal or failed load leaves the shown
    // image and the memo unchanged.
    TBitmap Picture;
    {
        // The stream lives only in this inner block, so the file is closed before the form's
        // controls change.
        TFileStream File(FileName, fmOpenRead | fmShareDenyWrite);
        // A file the template's load would refuse is refused here, where
        // the operator sees why: taken, it showed in the designer but not in
        // the preview, the print or the template opened again.
        if (const AnsiString Why = PictureFileRefusal(File); !Why.IsEmpty())
            throw Exception(Format("Рисунок \"%s\" не загружен: %s"_a, {FileName, Why}));
        try {
            Picture.LoadFromStream(&File);
        } catch (const EInvalidGraphic&) {
            throw Exception(AnsiString::FromUtf8(SPictureBadFormat));
        }
    }
    // The memo is reduced to the single loaded file name, which OK copies into the view's lines
    // and FormShow later uses for the dialog's start folder.
    M1->Lines()->Clear();
    M1->Lines()->Add(FileName);
    Image1->Picture()->SetBitmap(&Picture);
}

void TGEditorForm::cbStretchBitmapClick(TObject*)
{
    Image1->SetStretch(cbStretchBitmap->Checked());
    // The tile box is disabled while stretching, but its checked state stays and is still stored
    // on OK.
    cbFillBitmap->SetEnabled(!cbStretchBitmap->Checked());
}

void TGEditorForm::btOkClick(TObject*)
{
    // With a view, lengths that are not accepted keep the form open; with no view, OK just closes
    // with mrOk.
    if (View && !Coords->LengthsAccepted())
        return;
    if (View) {
        // The geometry first: an edit without a number stops here and the
        // element stays as it was.
        Coords->Store(*View);
        View->Lines->Assign(M1->Lines());
        // A new bitmap is filled from the image's one and handed to the view, so the view does not
        // hold the bitmap owned by the form's image.
        auto Picture = std::make_shared<TBitmap>();
        Picture->Assign(Image1->Picture()->Bitmap());
        View->Picture = std::move(Picture);
        View->SetStretch(cbStretchBitmap->Checked());
        View->SetTile(cbFillBitmap->Checked());
    }
    SetModalResult(mrOk);
}
