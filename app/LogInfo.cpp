/*
 * A read-only text viewer with a bold message strip over a monospace memo, shared through the one
 * global FormView. The constructor builds the controls, keeps the built caption and message as
 * defaults, and claims FormView if it is free; the destructor clears it only for that same
 * instance. ShowTextView creates the viewer on first use, sets title, message and lines, then
 * shows it modal or not. Closing brings back the default message, and Esc closes.
 */
#include "app/LogInfo.h"

#include "common/base/Funcs.h"
#include "common/components/MsgWin.h"
#include "platform/classes/Strings.h"
#include "platform/winapi/Windows.h"

TFormView* FormView = nullptr;

PRICETAGS_DEFINE_CLASS(TFormView)

TFormView::TFormView(TComponent* AOwner) : TForm(AOwner)
{
    {
        const LoadingScope Loading(this);
        BuildControls();
    }
    // Read after building: FormShow falls back to DefCaption when a caller gave an empty title,
    // and FormClose restores DefMsg.
    DefCaption = Caption();
    DefMsg = lbMsg->Caption();
    RegisterForm(this);
    // Only the first viewer becomes the shared one; ShowTextView never reaches any later instance.
    if (!FormView)
        FormView = this;
}

TFormView::~TFormView()
{
    if (FormView == this)
        FormView = nullptr;
}

void TFormView::BuildControls()
{
    SetName("FormView");
    SetCaption("Окно просмотра"_a);
    SetKeyPreview(true);
    SetPosition(poScreenCenter);
    SetClientWidth(640);
    SetClientHeight(400);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(45);
    Panel1->SetBevelOuter(bvLowered);
    Panel1->SetBorderWidth(4);
    Panel1->SetCaption("");

    lbMsg = new TLabel(this);
    lbMsg->SetName("lbMsg");
    lbMsg->SetParent(Panel1);
    lbMsg->SetAlign(alClient);
    lbMsg->SetAlignment(taCenter);
    lbMsg->SetLayout(tlCenter);
    lbMsg->SetWordWrap(true);
    lbMsg->Font()->SetStyle({fsBold});
    lbMsg->SetCaption("Просмотр"_a);

    Memo = new TMemo(this);
    Memo->SetName("Memo");
    Memo->SetParent(this);
    Memo->SetAlign(alClient);
    Memo->SetReadOnly(true);
    Memo->SetScrollBars(ssBoth);
    Memo->SetWordWrap(false);
    Memo->Font()->SetName("Courier New");
    Memo->Font()->SetHeight(-13);
    Memo->Font()->SetCharset(RUSSIAN_CHARSET);

    OnShow = TNotifyEvent(this, &TFormView::FormShow);
    OnClose = TCloseEvent(this, &TFormView::FormClose);
    OnKeyPress = TKeyPressEvent(this, &TFormView::FormKeyPress);
}

void TFormView::FormShow(TObject*)
{
    if (Caption().IsEmpty())
        SetCaption(DefCaption);
}

void TFormView::FormClose(TObject*, TCloseAction&)
{
    lbMsg->SetCaption(DefMsg);
}

void TFormView::FormKeyPress(TObject*, char& Key)
{
    if (Key == VK_ESCAPE) {
        // Cleared so the key is consumed here and not passed on after the close.
        Key = 0;
        Close();
    }
}

void ShowTextView(const AnsiString& Title, const AnsiString& Msg, TStrings* Lines, bool Modal)
{
    if (!FormView)
        new TFormView(Application);
    TFormView& View = *FormView;
    // A shown viewer is closed first, which runs FormClose, so it can be shown again in the newly
    // requested mode.
    if (View.Visible())
        View.Close();
    View.SetCaption(Title);
    View.lbMsg->SetCaption(Msg.IsEmpty() ? View.DefMsg : UnescapeNewLines(Msg));
    // The edit control holds its text up to a NUL byte: a line with one (a
    // log with foreign bytes) would hide the rest. It shows a blank there;
    // the lines given stay as they are.
    TStringList Shown;
    // A null Lines leaves the memo empty.
    if (Lines)
        Shown.Assign(Lines);
    for (int I = 0; I < Shown.Count(); ++I) {
        AnsiString Line = Shown.Strings(I);
        bool Nul = false;
        for (int C = 1; C <= Line.Length(); ++C)
            if (Line[C] == '\0') {
                Line[C] = ' ';
                Nul = true;
            }
        // Only changed lines are written back, e.g. "ab\0c" becomes "ab c".
        if (Nul)
            Shown.SetStrings(I, Line);
    }
    View.Memo->Lines()->Assign(&Shown);
    View.Modal = Modal;
    ShowFormMode(&View, Modal);
}
