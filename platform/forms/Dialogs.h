#pragma once

// Dialogs: message dialogs in Russian, the file dialogs ("description|
// pattern" filters), and the colour, font and print dialogs.
//
// Execute shows the dialog modally and returns true when the user
// confirmed it; the chosen values are then in the dialog's properties.
// Tests answer every dialog through SetDialogHook (or the scope below):
// the hook gets the dialog with its properties set by the caller, may
// change them as the user would, and returns whether it was confirmed.
// Message dialogs go through the message-box hook of Forms.h.
//
// The file dialogs never change the current folder: the program's files
// are found from the folder it started in.

#include "platform/classes/Component.h"
#include "platform/classes/Events.h"
#include "platform/classes/Sets.h"
#include "platform/forms/Graphics.h"
#include "platform/rtl/AnsiString.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TStrings;
class TStringList;

// ---- message dialogs -------------------------------------------------------------------------

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = EnumSet<TMsgDlgBtn>;

/// The caption of a message dialog of DlgType ("Предупреждение", "Ошибка",
/// "Информация", "Подтверждение"; the application's title for mtCustom).
[[nodiscard]] AnsiString MessageDlgCaption(TMsgDlgType DlgType);
/// A message dialog with the buttons (in the order of TMsgDlgBtn, captions
/// in Russian); the modal result of the button pressed (mrOk, mrYes, ...).
/// Closing it without a button gives mrCancel. Empty Buttons show OK.
int MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
/// An information box with OK, titled with the application's title.
void ShowMessage(const AnsiString& Msg);
/// Tells the operator in an error box that the file Name (as the program's
/// text holds it, '?' for each character the code page lacks) cannot be
/// used, its name or its folder's holding such characters. The file
/// dialogs and the file-name edit's dropped files refuse such a name.
void ShowFileNameCannotBeHeld(const AnsiString& Name);

// ---- common dialogs ---------------------------------------------------------------------------

class TCommonDialog : public TComponent {
    PRICETAGS_CLASS(TCommonDialog, TComponent)
public:
    explicit TCommonDialog(TComponent* AOwner);
    ~TCommonDialog() override;

    /// Shows the dialog; true when confirmed.
    virtual bool Execute();
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int Value) { FHelpContext = Value; }
    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& Value) { FTitle = Value; }

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

protected:
    /// The window system's dialog; true when confirmed.
    virtual bool ExecuteNative() = 0;
    /// After a confirmed choice (by the user or the hook).
    virtual void Confirmed() {}

    int FHelpContext = 0;
    AnsiString FTitle;
};

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
    ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
    ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
    ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing,
    ofDontAddToRecent, ofForceShowHidden
};
using TOpenOptions = EnumSet<TOpenOption>;

/// One "description|pattern" pair of a filter; Pattern may hold several
/// patterns separated by ";".
struct FileFilter {
    AnsiString Description;
    AnsiString Pattern;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
/// The pairs of a filter text "desc|pattern|desc|pattern". A description
/// without a pattern at the end gets the pattern "*"; empty pairs are
/// skipped.
[[nodiscard]] std::vector<FileFilter> ParseFileFilter(const AnsiString& Filter);
/// Whether FileName's name part matches one of the ";"-separated patterns
/// ("*" and "?" wildcards, case ignored).
[[nodiscard]] bool MatchesFilePattern(const AnsiString& FileName, const AnsiString& Patterns);

class TOpenDialog : public TCommonDialog {
    PRICETAGS_CLASS(TOpenDialog, TCommonDialog)
public:
    explicit TOpenDialog(TComponent* AOwner);
    ~TOpenDialog() override;

    /// Forgets the files of an earlier choice, then shows the dialog. A
    /// chosen name holding a character the program's text cannot hold is
    /// refused: a message box says so and the result is false, as if the
    /// dialog had been cancelled.
    bool Execute() override;
    /// The chosen file (the first of several); a start name before Execute.
    const AnsiString& FileName() const { return FFileName; }
    void SetFileName(const AnsiString& Value) { FFileName = Value; }
    /// Every chosen file (one unless ofAllowMultiSelect).
    TStrings* Files() const;
    const AnsiString& Filter() const { return FFilter; }
    void SetFilter(const AnsiString& Value) { FFilter = Value; }
    /// 1-based index of the filter in use.
    int FilterIndex() const { return FFilterIndex; }
    void SetFilterIndex(int Value) { FFilterIndex = Value; }
    const AnsiString& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const AnsiString& Value) { FInitialDir = Value; }
    /// Added (with a dot) to a chosen name that has no extension.
    const AnsiString& DefaultExt() const { return FDefaultExt; }
    void SetDefaultExt(const AnsiString& Value) { FDefaultExt = Value; }
    TOpenOptions Options() const { return FOptions; }
    void SetOptions(TOpenOptions Value) { FOptions = Value; }

protected:
    bool ExecuteNative() override;
    void Confirmed() override;
    /// Whether the dialog saves (asks before replacing a file) rather than opens.
    virtual bool IsSaveDialog() const { return false; }

    AnsiString FFileName;
    std::unique_ptr<TStringList> FFiles;
    AnsiString FFilter;
    int FFilterIndex = 1;
    AnsiString FInitialDir;
    AnsiString FDefaultExt;
    TOpenOptions FOptions = {ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
    PRICETAGS_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
    ~TSaveDialog() override;

protected:
    bool IsSaveDialog() const override { return true; }
};

/// Open and save dialogs whose filter starts as the picture files the
/// program reads (bitmaps).
class TOpenPictureDialog : public TOpenDialog {
    PRICETAGS_CLASS(TOpenPictureDialog, TOpenDialog)
public:
    explicit TOpenPictureDialog(TComponent* AOwner);
    ~TOpenPictureDialog() override;
};

class TSavePictureDialog : public TSaveDialog {
    PRICETAGS_CLASS(TSavePictureDialog, TSaveDialog)
public:
    explicit TSavePictureDialog(TComponent* AOwner);
    ~TSavePictureDialog() override;
};

class TColorDialog : public TCommonDialog {
    PRICETAGS_CLASS(TColorDialog, TCommonDialog)
public:
    explicit TColorDialog(TComponent* AOwner);
    ~TColorDialog() override;

    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    /// "ColorA=RRGGBB" lines of the custom colours (kept for the caller).
    TStrings* CustomColors() const;

protected:
    bool ExecuteNative() override;

    TColor FColor = clBlack;
    std::unique_ptr<TStringList> FCustomColors;
};

/// The point sizes the font dialog takes (typed or picked).
inline constexpr int FontDialogMinSize = 1;
inline constexpr int FontDialogMaxSize = 512;

class TFontDialog : public TCommonDialog {
    PRICETAGS_CLASS(TFontDialog, TCommonDialog)
public:
    explicit TFontDialog(TComponent* AOwner);
    ~TFontDialog() override;

    /// The font shown and chosen (name, size, style, colour, charset).
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value) { FFont->Assign(Value); }

protected:
    bool ExecuteNative() override;

    std::unique_ptr<TFont> FFont;
};

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = EnumSet<TPrintDialogOption>;

class TPrintDialog : public TCommonDialog {
    PRICETAGS_CLASS(TPrintDialog, TCommonDialog)
public:
    explicit TPrintDialog(TComponent* AOwner);
    ~TPrintDialog() override;

    int Copies() const { return FCopies; }
    void SetCopies(int Value) { FCopies = Value; }
    bool Collate() const { return FCollate; }
    void SetCollate(bool Value) { FCollate = Value; }
    /// The pages are to come out last page first.
    bool ReverseOrder() const { return FReverseOrder; }
    void SetReverseOrder(bool Value) { FReverseOrder = Value; }
    int FromPage() const { return FFromPage; }
    void SetFromPage(int Value) { FFromPage = Value; }
    int ToPage() const { return FToPage; }
    void SetToPage(int Value) { FToPage = Value; }
    int MinPage() const { return FMinPage; }
    void SetMinPage(int Value) { FMinPage = Value; }
    int MaxPage() const { return FMaxPage; }
    void SetMaxPage(int Value) { FMaxPage = Value; }
    TPrintRange PrintRange() const { return FPrintRange; }
    void SetPrintRange(TPrintRange Value) { FPrintRange = Value; }
    TPrintDialogOptions Options() const { return FOptions; }
    void SetOptions(TPrintDialogOptions Value) { FOptions = Value; }
    bool PrintToFile() const { return FPrintToFile; }
    void SetPrintToFile(bool Value) { FPrintToFile = Value; }
    /// The PDF file the user chose to print into (with PrintToFile). Set
    /// without PrintToFile, the name is only proposed for printing into a
    /// file: the printer chosen stays the dialog's first choice. A file
    /// chosen whose name the program's text cannot hold is refused as the
    /// file dialogs refuse it (Execute gives false).
    const AnsiString& PrintFileName() const { return FPrintFileName; }
    void SetPrintFileName(const AnsiString& Value) { FPrintFileName = Value; }
    /// The printer chosen (the system's name; empty: the default one).
    const AnsiString& PrinterName() const;
    void SetPrinterName(const AnsiString& Value);
    /// The printer to start with, asked of Source only when it is needed:
    /// when the dialog is shown or PrinterName is read (once; setting a
    /// name drops it). Naming the current printer loads the system's print
    /// support and lists its printers, which a print answered without the
    /// dialog (into a file, by a test's hook) need not wait for.
    void SetPrinterNameSource(std::function<AnsiString()> Source);

protected:
    bool ExecuteNative() override;
    /// Keeps the page range in order and within MinPage..MaxPage, and the
    /// copies above 0.
    void Confirmed() override;

    int FCopies = 1;
    bool FCollate = false;
    bool FReverseOrder = false;
    int FFromPage = 0;
    int FToPage = 0;
    int FMinPage = 0;
    int FMaxPage = 0;
    TPrintRange FPrintRange = prAllPages;
    TPrintDialogOptions FOptions;
    bool FPrintToFile = false;
    AnsiString FPrintFileName;

private:
    mutable AnsiString FPrinterName;
    mutable std::function<AnsiString()> FPrinterNameSource;
};

/// The choice of printer and paper.
class TPrinterSetupDialog : public TCommonDialog {
    PRICETAGS_CLASS(TPrinterSetupDialog, TCommonDialog)
public:
    explicit TPrinterSetupDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
    ~TPrinterSetupDialog() override;

    const AnsiString& PrinterName() const { return FPrinterName; }
    void SetPrinterName(const AnsiString& Value) { FPrinterName = Value; }

protected:
    bool ExecuteNative() override;

    AnsiString FPrinterName;
};

/// The paper and margins (shown; the caller reads nothing back but the result).
/// Lengths are hundredths of a millimetre; a paper of 0 shows the printer's.
class TPageSetupDialog : public TCommonDialog {
    PRICETAGS_CLASS(TPageSetupDialog, TCommonDialog)
public:
    explicit TPageSetupDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
    ~TPageSetupDialog() override;

    /// The paper as the page prints on it, in 0.01 mm: wider than high is
    /// the paper turned (shown as landscape); 0 keeps the printer's own.
    int PaperWidth() const { return FPaperWidth; }
    void SetPaperWidth(int Value) { FPaperWidth = Value; }
    int PaperHeight() const { return FPaperHeight; }
    void SetPaperHeight(int Value) { FPaperHeight = Value; }
    /// Left, top, right and bottom margins.
    const TRect& Margins() const { return FMargins; }
    void SetMargins(const TRect& Value) { FMargins = Value; }

protected:
    bool ExecuteNative() override;

private:
    int FPaperWidth = 0;
    int FPaperHeight = 0;
    TRect FMargins {};
};

// ---- hook for tests -----------------------------------------------------------------------------

/// Answers a dialog: may set its values; returns whether it was confirmed.
using DialogHook = std::function<bool(TCommonDialog& Dialog)>;
void SetDialogHook(DialogHook Hook);

class DialogHookScope {
public:
    explicit DialogHookScope(DialogHook Hook);
    ~DialogHookScope();
    DialogHookScope(const DialogHookScope&) = delete;
    DialogHookScope& operator=(const DialogHookScope&) = delete;
};

/// What a window-system dialog showed: its title line, the texts of its
/// buttons, labels and boxes (not those it hides), and the file its
/// print-into-file field proposes (empty for other dialogs).
struct NativeDialogView {
    AnsiString Title;
    std::vector<AnsiString> Texts;
    AnsiString ProposedFile;
    /// The texts of its ticked check boxes.
    std::vector<AnsiString> Ticked;
    /// The texts of its chosen radio buttons.
    std::vector<AnsiString> Chosen;
    /// The dialog as painted, as PNG bytes.
    std::string Png;
    /// On an X server: the dialog's window as the server holds it (what
    /// the screen shows), as PNG bytes, and how many of its pixels differ
    /// from the painted ones. Empty and -1 on other platforms.
    std::string ShownPng;
    int ShownDiffering = -1;
};
/// How a probed dialog is left: cancelled, or confirmed as its OK button
/// would after the check boxes of the texts in Tick (as the view shows them)
/// are ticked and those in Untick cleared.
struct NativeDialogAnswer {
    bool Confirm = false;
    std::vector<AnsiString> Tick;
    std::vector<AnsiString> Untick;
};
/// For tests of the dialogs themselves (no DialogHook set): Probe sees each
/// window-system dialog once it is on the screen, which is then left as
/// Answer says (cancelled by default).
using NativeDialogProbe = std::function<void(const NativeDialogView& View)>;
class NativeDialogProbeScope {
public:
    explicit NativeDialogProbeScope(NativeDialogProbe Probe, NativeDialogAnswer Answer = {});
    ~NativeDialogProbeScope();
    NativeDialogProbeScope(const NativeDialogProbeScope&) = delete;
    NativeDialogProbeScope& operator=(const NativeDialogProbeScope&) = delete;
};
