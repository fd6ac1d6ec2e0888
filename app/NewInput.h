#pragma once

// TFormNewInput: the base of the program's small modal dialogs. A header
// label over the dialog's own controls and the buttons "Ok" and "Отмена".
// Enter confirms and Escape cancels, but only a second after the dialog
// appeared, so that a key still held from the window before does not
// answer it. Descendants override DoOk to take their data.

#include "common/components/ExLabel.h"

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Types.h"

#include <utility>
#include <vector>

class TCustomDateEdit;

class TFormNewInput : public TForm {
    PRICETAGS_CLASS(TFormNewInput, TForm)
public:
    explicit TFormNewInput(TComponent* AOwner);
    ~TFormNewInput() override;

    /// Milliseconds after showing during which keys are ignored.
    static constexpr DWORD KeyGuardMs = 1000;

    TPanel* pnHeader;
    TExLabel* lbMode;
    TPanel* pnButtons;
    TButton* btOk;
    TButton* btCancel;

    /// Tick count when the dialog was shown (tests move it back to pass
    /// the key guard).
    DWORD ShowTick = 0;
    bool OkPressed = false;
    bool Cancelled = false;
    bool EnterOk = true;
    bool EscCancels = true;

    /// Cancelled := true, modal result Cancel, close.
    virtual void DoCancel();
    /// OkPressed := true, modal result OK, close.
    virtual void DoOk();

protected:
    /// The client area between the header and the buttons.
    void SetBodySize(int Width, int Height);
    /// Blue underlined text of a label that acts on a click; after the
    /// named fonts, which would take it away.
    static void ShowAsLink(TLabel* Label);
    /// A caption label at (Left, Top) in the body.
    TLabel* AddLabel(const AnsiString& Caption, int Left, int Top);
    /// A new control of class C named Name, at (Left, Top) in the body
    /// (the same frame as AddLabel's) with the given size.
    template <class C>
    C* AddControl(const AnsiString& Name, int Left, int Top, int Width, int Height)
    {
        auto* Control = new C(this);
        PlaceControl(Control, Name, Left, Top, Width, Height);
        return Control;
    }
    /// AddLabel's label named Name, with the hand cursor: it acts on a
    /// click (ShowAsLink gives it the look once the fonts are set).
    TLabel* AddLink(const AnsiString& Caption, int Left, int Top, const AnsiString& Name);
    /// Deletes the entry chosen in Combo from List and from Combo's items
    /// once the operator agrees (the question titled Title), and empties
    /// Combo. A blank Combo shows the error Missing; a typed text that is
    /// no entry is cleared. True when an entry went.
    static bool DeleteEntry(TComboBox* Combo, TStrings& List, const AnsiString& Missing,
                            const AnsiString& Title);
    /// Adds Text to List when it is not blank and new; true when added.
    static bool AddNewEntry(TStrings& List, const AnsiString& Text);
    /// Ctrl+Delete on Combo, while it has the focus, does what a click on
    /// Link does: the keys' road to a list's delete link, which the mouse
    /// alone reaches. Both belong to the dialog.
    void LinkDeleteKey(TComboBox* Combo, TLabel* Link);
    /// True when Edit is blank (its default date stands) or holds a date
    /// other than 30.12.1899, the value that stands for no date.
    /// Otherwise the error window names the text and the field Caption,
    /// the edit takes the focus, the dialog stays open, and false.
    bool CheckDateText(TCustomDateEdit* Edit, const AnsiString& Caption);

    void FormShowBase(TObject* Sender);
    /// Runs on showing after the base's own work.
    virtual void DoShowDialog() {}
    /// Enter and Escape are the dialog's own keys (its key handler, with
    /// the guard after showing), not those of a button that has the focus.
    void CMDialogKey(TCMDialogKey& Message) override;

private:
    /// The delete links by the combos whose Ctrl+Delete clicks them.
    std::vector<std::pair<TComboBox*, TLabel*>> FDeleteLinks;

    void BuildBase();
    void PlaceControl(TControl* Control, const AnsiString& Name, int Left, int Top, int Width,
                      int Height);
    void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void FormKeyPress(TObject* Sender, char& Key);
    void btOkClick(TObject* Sender);
    void btCancelClick(TObject* Sender);
};
