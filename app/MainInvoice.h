#pragma once

// TFormMain: the program's main window. It owns the current invoice and the
// named markups, opens supplier invoices through the incoming-invoice
// dialog and imports them, prices the rows (named markup, markup and card
// discount, rounding mode, "Пересчитать все" or the marked rows), keeps the
// invoice state in GetStartDir() + "LastInvoice.inv" across runs, and hands
// the invoice to the document builder for price tags and statements.
//
// The display side: the invoice grid (one row per invoice row, texts,
// colours and typed values through its events), the totals grid under it,
// edit mode, row marks, the price-style menu and the window menu.

#include "platform/forms/ActnList.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TshInvoice;
class TshInvoiceTovar;
class TshArticleList;
class TMarkupList;
class TStringList;
class TStringList2D;
class TAnalizeResult;
class TylSpeedButton;
class Tyl_DataDrawGrid;
class Tyl_DataInplaceEdit;
class Tyl_FloatEdit;
class Variant;

/// Posted to the main window to show import errors: LParam 1 the article
/// import's, 2 the invoice import's, else the lines already held.
constexpr UINT WM_SHOWIMPORTERRORS = WM_USER + 1;
/// Posted to the main window to show why a value typed into the invoice
/// grid was refused, once the grid's event has returned.
constexpr UINT WM_SHOWEDITERROR = WM_USER + 2;
/// Posted to the main window to fit the name column again once the grid
/// has taken an operator's column resize.
constexpr UINT WM_FITNAMECOLUMN = WM_USER + 3;

/// Shows the busy cursor for a scope and gives the default one back, every
/// exit included.
class BusyCursor {
public:
    BusyCursor() { Screen->SetCursor(crHourGlass); }
    ~BusyCursor() { Screen->SetCursor(crDefault); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

/// Background of a priced row (the last pricing used a markup or discount).
constexpr TColor clCalculatedRow = static_cast<TColor>(0x00E1FFE2);

class TFormMain : public TForm {
    PRICETAGS_CLASS(TFormMain, TForm)
public:
    explicit TFormMain(TComponent* AOwner);
    ~TFormMain() override;

    // ---- data ----
    std::unique_ptr<TshInvoice> Invoice;
    std::unique_ptr<TStringList2D> Totals;
    std::unique_ptr<TMarkupList> MarkupList;
    TPoint MouseDownPos;
    TPoint EditCell{-1, -1};
    std::unique_ptr<TshArticleList> Articles;
    std::unique_ptr<TStringList> ImportErrors;
    AnsiString ImportErrorsFile;
    std::unique_ptr<TStringList> TicketTemplates;
    AnsiString FileName;
    bool Modified = false;
    AnsiString ArticleFileName;
    Integer TicketIndex = 0;
    Byte RoundMode = 2;

    // ---- operations ----
    void SetInvoiceFileName(const AnsiString& Name);
    void SetArticleFileName(const AnsiString& Name);
    /// The article list, created (and its file loaded) on first use.
    TshArticleList* GetArticles();
    /// The template of tag kind Index; raises EAppException "Ошибка
    /// формирования имени файла ценника" for an index outside the list.
    [[nodiscard]] AnsiString GetTicketTemplate(int Index) const;
    /// The sheet's rows in the invoice's place. Work on the invoice that
    /// this throws away is asked for first, as for a reload: false when the
    /// operator keeps it (nothing changed).
    bool ImportInvoiceTable(const Variant& Table, const TAnalizeResult& Analysis);
    /// The rows of workbook Name belong to the invoice shown: Name is its
    /// own workbook or the new one waiting for its set-up.
    [[nodiscard]] bool InvoiceTakesWorkbook(const AnsiString& Name) const;
    void ImportArticleTable(const Variant& Table, const TAnalizeResult& Analysis);
    /// Keeps Errors (copied; null keeps the lines held) for FileName (null
    /// keeps the name) and shows them in the text viewer when there are any.
    void ShowImportErrors(const AnsiString* AFileName, TStrings* Errors);
    /// Row count, repaint and focus of the invoice grid, then the totals.
    void RefreshGrids();
    /// The invoice's totals into Totals and the totals grid.
    void RefreshTotals();
    /// The name column takes the free width, and, while the names do not
    /// fit, the width of text columns empty in every row (down to their
    /// titles); those come back to their own widths once they have text
    /// or the names fit. Stored column widths stay as they are.
    void FitNameColumn();
    /// Stores the window's place and the grids' layouts: columns sized for
    /// the texts shown are stored with their own widths.
    void SaveLayout();
    /// Inverts the marks of the selected grid rows (not while editing);
    /// with Advance a single selected row moves down by one.
    void ToggleMarks(bool Advance);
    /// Edit mode on (cells editable, the editor at EditCell or in the name
    /// column) or off (row and range selection).
    void SetEditMode(bool On);
    [[nodiscard]] bool EditMode() const;
    /// Checks the price-style item of the configuration's PriceStyle.
    void SetPriceStyleMenu();
    /// The invoice row at the grid's current row; null without one.
    [[nodiscard]] TshInvoiceTovar* CurrentRow() const;
    void UpdateCaption();
    void SetupFromConfig();
    void StoreToConfig();
    void BuildTicketList();
    /// BuildTicketList again, after the templates may have changed (the
    /// designer, templates added); the kind chosen stays chosen by its
    /// template while the template is there.
    void RelistTicketKinds();
    /// Writes the invoice state, asking first when it changed (nothing for
    /// a changed empty invoice). Nothing either when the invoice is the one
    /// this window last loaded from the state file or wrote to it (or had
    /// at the start) and another copy of the program started in the same
    /// folder has written the file since: that newer state stays.
    void SaveInvoiceState();
    /// The bytes SaveInvoiceState would write, into Bytes, without asking;
    /// false when it would write nothing (a changed empty invoice, or a
    /// damaged state file kept in place).
    bool InvoiceStateBytes(std::string& Bytes);
    /// Stands for what InvoiceStateBytes gives now: it changes with every
    /// change of those bytes (the invoice's generation), and is 0 while
    /// nothing would be written. Cheap: nothing is copied.
    [[nodiscard]] std::uint64_t InvoiceStateGeneration() const;
    /// True while the invoice is as it was when last in step with the state
    /// file (loaded, written, or none at the start), the file's stamp then
    /// into Stamp: a state file of another stamp was written by someone
    /// else since, and holds a newer state than the invoice.
    [[nodiscard]] bool InvoiceInStepWithState(FileStamp& Stamp) const;
    /// At the end of the session nobody can answer a question: writes what
    /// a close answered with "Да" writes (a newer state of another copy
    /// stays as SaveInvoiceState leaves it); a failure goes to the log.
    void SaveInvoiceStateUnasked();
    /// Loads the saved invoice state. A file that does not load (memory
    /// running out included) is set aside as "LastInvoice.inv.bad" or the
    /// next free name (SetFileAside, said once) and the invoice stays as it was;
    /// when it cannot be renamed, the state is not saved over it in this run.
    /// True when the invoice was loaded, and its grids refreshed.
    bool RestoreInvoiceState(bool Verbose);
    /// Sets a state file that did not load (Reason) aside (SetFileAside) and
    /// says so; when it cannot be renamed, the state is not saved over it
    /// in this run.
    void SetDamagedStateAside(const AnsiString& Name, const AnsiString& Reason);
    void ReloadInvoice();
    /// Name is an invoice's workbook; when no invoice has been opened yet
    /// (Name is empty) says so and answers false.
    bool InvoiceOpened(const AnsiString& Name);
    void OpenNewInvoice();
    void MatchArticles();
    /// Rows of the invoice in hand that come in from the set-up window look
    /// up their descriptions (MatchArticles) as the dialog the invoice was
    /// opened with said ("Поиск в базе описаний"); true when it is not
    /// known (an invoice restored, or none opened in this run).
    [[nodiscard]] bool FindsDescriptions() const { return FFindDescriptions; }
    void DoRecalc();
    /// The rounding mode chosen by Sender (a menu item's Tag, cbRound,
    /// rgRound), then ApplyRoundMode.
    void ChooseRoundMode(TObject* Sender);
    void ApplyRoundMode();
    /// The markup chosen in cbMarkup into edMarkup and edDiscount.
    void cbMarkupSelect(TObject* Sender);
    /// A value typed into column Tag of invoice row Index (0-based): texts
    /// stored as typed, the warranty as a whole number, prices and percents
    /// re-price the row (repainted, totals refreshed). A text that is no
    /// number, or a re-pricing that cannot be done, is refused with an
    /// error window and the row keeps its values. False when refused.
    bool SetRowText(int Index, int Tag, const AnsiString& Text);
    /// Runs the open dialog in Mode "ARTICLE", "TEMPLATES" or
    /// "PRINTEXTERNAL" starting from Start; the chosen files into Files.
    bool ExecuteFileDialog(const AnsiString& Mode, const AnsiString& Start, TStrings& Files);
    /// The window menu: an item showing Form (Caption, else the form's).
    void AddWindowMenuItem(TForm* Form, const AnsiString& Caption);
    void RemoveWindowMenuItem(TForm* Form);

    // ---- components ----
    TMainMenu* MainMenu1;
    TMenuItem* mnPrintTickets;
    TMenuItem* mnPrintExternal;
    TMenuItem* mnRoundTo;
    TMenuItem* mnConfig;
    TMenuItem* mnAbout;
    TMenuItem* mnWindows;
    TMenuItem* mnDebug;
    TMenuItem* mnPriceStyleMenu;
    TMenuItem* mnPriceStyle0;
    TMenuItem* mnPriceStyle1;
    TMenuItem* mnPriceStyle2;
    TActionList* ActionList1;
    TAction* acOpenInvoice;
    TAction* acPrintRep;
    TAction* acPrintTicket;
    TAction* acRound;
    TAction* acReCalc;
    TAction* acImportArticles;
    TAction* acMarkups;
    TAction* acDesignTicket;
    TAction* acDesignRep;
    TAction* acDesignNew;
    TAction* acAddReports;
    TAction* acReload;
    TAction* acSaveLastInvoice;
    TAction* acOpenLastInvoice;
    TAction* acRestore;
    TAction* acIncoming;
    TAction* acArticlesShow;
    TAction* acErrLogShow;
    TAction* acSelect;
    TAction* acSelectAll;
    TAction* acUnSelectAll;
    TAction* acExit;
    TAction* acOtladka;
    TPanel* ToolBar1;
    TComboBox* cbMarkup;
    TButton* btMarkups;
    TPanel* Panel1;
    TButton* btInvoice;
    TButton* btInviocePrint;
    TRadioGroup* rgPriceTicket;
    TButton* btTicket;
    Tyl_FloatEdit* edMarkup;
    Tyl_FloatEdit* edDiscount;
    TRadioGroup* rgRound;
    TCheckBox* cbRound;
    TCheckBox* cbCalcAll;
    TButton* btRecalc;
    TButton* btMakeExcel;
    TButton* btExcelArticle;
    TPanel* pnTitle;
    TLabel* lbFileNameTITLE;
    TylSpeedButton* sbEditMode;
    TPanel* pnGrid;
    Tyl_DataDrawGrid* grid;
    TPanel* pnItogo;
    Tyl_DataDrawGrid* gdItogo;
    TOpenDialog* OpenDialog;

protected:
    void Dispatch(TMessage& Message) override;
    /// Ctrl+A in an edit (the markup edits, the grid's cell editor) selects
    /// the edit's text; elsewhere it is "Выбрать все".
    bool IsShortCut(TWMKey& Message) override;

private:
    void BuildControls();
    void BuildActions();
    void BuildMenus();
    void BuildLeftPanel();
    void BuildGrid();
    void BuildTotalsGrid();
    TAction* NewAction(const char* Name, const AnsiString& Caption,
                       void (TFormMain::*Handler)(TObject*));
    void FormShow(TObject* Sender);
    /// A close while the print view prints waits for the print: the view
    /// with its progress comes to the front and the window closes (saving
    /// and asking as ever) once the print has ended. A close that went on
    /// saved the invoice at once and ended the program when the print did,
    /// its progress behind the window, and lost what the operator did in
    /// the window meanwhile.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    /// The print waited for has ended: the close comes again, from the
    /// message loop.
    void PrintEnded(TObject* Sender);
    /// Writes the invoice state. When that fails, the error window says what
    /// was not written and why, and the operator chooses to close without
    /// it or to stay (Action caNone); the old state file is left as it was.
    void FormClose(TObject* Sender, TCloseAction& Action);
    /// Applies a typed value; false with the reason in Error when refused.
    bool ApplyRowText(int Index, int Tag, const AnsiString& Text, AnsiString& Error);
    /// The invoice row of grid row ARow; null outside the invoice.
    TshInvoiceTovar* RowOfGrid(int ARow) const;

    void gridGetEditText(TObject* Sender, int ACol, int ARow, AnsiString& Value);
    void gridSetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
    void gridGetEditColor(TObject* Sender, int ACol, int ARow, TColor& Color);
    void gridShowEditor(TObject* Sender, int ACol, int ARow, bool& AllowEdit);
    /// The grid's editor when it is shown on the cell ACol, ARow; else null.
    Tyl_DataInplaceEdit* EditorOn(int ACol, int ARow);
    /// Escape in the editor: the cell's row gets back what the edit changed.
    void gridCancelEdit(TObject* Sender);
    void gridKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
    void gridKeyPress(TObject* Sender, char& Key);
    void gridMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void gridDblClick(TObject* Sender);
    void gridMouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
    void gridMouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
    void gdItogoGetEditText(TObject* Sender, int ACol, int ARow, AnsiString& Value);
    void sbEditModeClick(TObject* Sender);
    void mnPriceStyle0Click(TObject* Sender);
    void mnPriceStyle1Click(TObject* Sender);
    void mnPriceStyle2Click(TObject* Sender);

    void acOpenInvoiceExecute(TObject* Sender);
    void acPrintRepExecute(TObject* Sender);
    void acPrintTicketExecute(TObject* Sender);
    void acRoundExecute(TObject* Sender);
    void acReCalcExecute(TObject* Sender);
    void acImportArticlesExecute(TObject* Sender);
    void acMarkupsExecute(TObject* Sender);
    void acDesignTicketExecute(TObject* Sender);
    void acDesignRepExecute(TObject* Sender);
    void acDesignNewExecute(TObject* Sender);
    void acAddReportsExecute(TObject* Sender);
    void acReloadExecute(TObject* Sender);
    void acSaveLastInvoiceExecute(TObject* Sender);
    void acOpenLastInvoiceExecute(TObject* Sender);
    void acIncomingExecute(TObject* Sender);
    void acArticlesShowExecute(TObject* Sender);
    void acErrLogShowExecute(TObject* Sender);
    void acSelectExecute(TObject* Sender);
    void acSelectAllExecute(TObject* Sender);
    void acUnSelectAllExecute(TObject* Sender);
    void acExitExecute(TObject* Sender);
    void acOtladkaExecute(TObject* Sender);
    void btMakeExcelClick(TObject* Sender);
    void mnPrintExternalClick(TObject* Sender);
    void mnConfigClick(TObject* Sender);
    void mnAboutClick(TObject* Sender);
    void mnWinClick(TObject* Sender);
    void lbFileNameTITLEDblClick(TObject* Sender);

    /// InvoiceStateBytes gives bytes (not for a changed empty invoice nor
    /// over a damaged state file kept in place).
    [[nodiscard]] bool InvoiceStateWritten() const;
    /// The state file, of stamp Stamp, and the invoice are now in step:
    /// loaded or written.
    void NoteStateInStep(const FileStamp& Stamp);
    /// The invoice is as it was when last in step with the state file, and
    /// the file has been written since by someone else (another copy of the
    /// program in the same folder): writing would put an older state over
    /// a newer one.
    [[nodiscard]] bool StateWrittenElsewhere() const;
    /// Invoice->SaveToFile of the state file, then in step with it.
    void WriteInvoiceState();

    bool FShown = false;
    /// A damaged state file could not be put aside: it is not written over.
    bool FKeepDamagedState = false;
    /// The state file and the invoice's generation when they were last in
    /// step (NoteStateInStep).
    FileStamp FStateStamp;
    std::uint64_t FStateGeneration = 0;
    /// The last ReloadInvoice read its workbook into the invoice.
    bool FWorkbookRead = false;
    /// The last ReloadInvoice could read its workbook, its rows imported
    /// or not.
    bool FWorkbookOpened = false;
    /// What the incoming-invoice dialog sets of an invoice's header.
    struct InvoiceHeader {
        AnsiString NameDoc, NumDoc, FileName, Provider;
        TDateTime DateDoc, DateIn;
        Currency Nds;
        /// The dialog's "Поиск в базе описаний".
        bool FindDescriptions = true;
    };
    /// Header into the invoice.
    void PutHeader(const InvoiceHeader& Header);
    /// A new invoice whose workbook was read but whose rows did not import:
    /// the header the dialog gave it. "Настроить XL" opens that workbook,
    /// and the transfer of its rows brings the header along. Dropped when
    /// another invoice is opened, reloaded or restored.
    std::optional<InvoiceHeader> FPendingHeader;
    /// The rows hold work that reading the workbook again would throw
    /// away: prices, typed values, chosen descriptions, or a restored state
    /// (whatever it holds). Modified alone does not say so: it is cleared
    /// whenever the state file is written.
    bool FHasChanges = false;
    /// See FindsDescriptions.
    bool FFindDescriptions = true;
    /// The character of the Enter that switched edit mode on is pending.
    bool FSwallowReturnChar = false;
    /// ApplyRoundMode is setting the controls.
    bool FApplyingRound = false;
    /// Window-menu items and the forms they show.
    std::vector<std::pair<TMenuItem*, TForm*>> FWindowItems;
    /// The price edit the grid's editor is making. The grid hands over the
    /// text at every keystroke; each one prices the row from the values it
    /// had when the edit began, so that "1", "13", "130" end as "130" typed
    /// at once would. A new edit begins when the editor opens on the cell
    /// again, and after RefreshGrids.
    struct PriceEdit {
        TshInvoiceTovar* Row = nullptr;
        int Tag = 0;
        /// The grid cell of the edit.
        int Col = -1;
        int GridRow = -1;
        Currency Price, PriceOpt, PriceDiscount, Markup, Discount, Kolvo;
        bool Calculated = false;
        /// A text of this edit was refused (and said).
        bool HasRefused = false;
        /// Puts the prices as they were before the edit back into R.
        void PutBack(TshInvoiceTovar& R) const;
    };
    PriceEdit FPriceEdit;
    /// The cell an edit of the grid's editor changes, as it was at the
    /// edit's first keystroke: every keystroke is stored in the row at once,
    /// so Escape puts this back (a price from FPriceEdit). Begins and ends
    /// with FPriceEdit.
    struct EditStart {
        TshInvoiceTovar* Row = nullptr;
        int Col = -1;
        int GridRow = -1;
        /// The text column's value; the warranty's apart.
        AnsiString Text;
        Integer Warranty = 0;
        bool HadChanges = false;
    };
    EditStart FEditStart;
    /// Why a typed value was refused, for WM_SHOWEDITERROR.
    AnsiString FEditError;
    /// A column sized for the texts shown, narrowed to lend its width to the
    /// names or widened to hold a long price: its own width and the one set.
    struct LentWidth {
        int Col;
        int Own;
        int Shown;
    };
    /// Widens the number columns (warranty, quantity, money) to their
    /// longest texts, for as long as the invoice holds them.
    void FitMoneyColumns(TCanvas& C);
    /// Whether the number texts of Row fit their columns as they are.
    bool MoneyFits(const TshInvoiceTovar& Row);
    std::vector<LentWidth> FLentWidths;
    void gridResize(TObject* Sender);
    void gridColumnSized(TObject* Sender);
};

/// The main window; null outside the program's run. Owned by the application.
extern TFormMain* FormMain;

/// Sets the main window's caption again when it exists.
void UpdateMainCaption();

/// The invoice state file: GetStartDir() + "LastInvoice.inv", spelled as
/// an existing file of that name in another case is.
[[nodiscard]] AnsiString LastInvoiceFileName();
