#pragma once

// Invoice model: TshInvoice (document header) over TshInvoiceTovarList
// (rows, running totals, import errors) of TshInvoiceTovar rows. Money and
// percentages are Currency (1/10000; 25 % is 25.0000), text is CP1251. The
// list owns its rows and frees them. Totals are valid only after
// CalcTotals: the list never updates them when a row changes.
//
// Pricing works exactly in decimal: a product or quotient is stored back to
// four decimals half to even, then rounded by the rounding mode (0 to whole
// kopecks half to even, 1 "до 1": to whole roubles after adding 0.45, half
// to even, 2 "Крупно": coarse steps by price range, halves up).

#include "common/base/TypeList.h"
#include "platform/classes/Object.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Types.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TAnalizeResult;
class TshArticle;
class TshInvoiceTovarList;
class TStream;
class TStringList;
class TStringList2D;
class Variant;

/// Rounding modes of the pricing (configuration property RoundType).
constexpr Byte RoundModeOff = 0;
constexpr Byte RoundModeToRouble = 1;
constexpr Byte RoundModeCoarse = 2;

/// The raw value of an argument of RecalcFromPrices that is not given (-1.0).
constexpr Currency NotGiven = Currency::FromRaw(-Currency::Scale);

/// The value of a row edited in the grid, for TshInvoiceTovar::RecalcAfterEdit:
/// none (the cost), the markup, the card discount, the retail price, the
/// card price or the quantity.
enum class RowEdit { None, Markup, Discount, Price, PriceDiscount, Quantity };

/// Coarse rounding of a price in roubles: 0.50 and below unchanged, up to
/// 2.00 to a multiple of 0.05, below 10 to 0.10, below 50 to 0.50, below
/// 1000 to whole roubles, from 1000 on to a multiple of 10; halves go up.
[[nodiscard]] Currency RoundPriceCoarse(Currency Value);

/// A text of a row that stays empty in most invoices, held out of line: an
/// empty one costs a pointer and reads as one shared empty string. Its own
/// string is made on the first non-empty assignment and kept, emptied, when
/// an empty text is assigned later, so that a text set again reuses it.
/// Reads as a const AnsiString&; a copy holds a string of its own.
class RareText {
public:
    RareText() = default;
    RareText(const RareText& Source) { *this = Source.Get(); }
    RareText(RareText&& Source) noexcept = default;
    RareText& operator=(const RareText& Source) { return *this = Source.Get(); }
    RareText& operator=(RareText&& Source) noexcept = default;
    ~RareText() = default;

    RareText& operator=(const AnsiString& S)
    {
        if (FText)
            *FText = S;
        else if (!S.IsEmpty())
            FText = std::make_unique<AnsiString>(S);
        return *this;
    }
    RareText& operator=(AnsiString&& S)
    {
        if (FText)
            *FText = std::move(S);
        else if (!S.IsEmpty())
            FText = std::make_unique<AnsiString>(std::move(S));
        return *this;
    }
    RareText& operator=(const char* S) { return *this = AnsiString(S); }

    /// The text; an empty one is a string shared by every empty text.
    [[nodiscard]] const AnsiString& Get() const { return FText ? *FText : Empty(); }
    operator const AnsiString&() const { return Get(); }
    [[nodiscard]] bool IsEmpty() const { return Get().IsEmpty(); }
    [[nodiscard]] int Length() const { return Get().Length(); }
    [[nodiscard]] const char* c_str() const { return Get().c_str(); }
    [[nodiscard]] const char* Data() const { return Get().Data(); }
    [[nodiscard]] std::string_view View() const { return Get().View(); }
    [[nodiscard]] const std::string& Std() const { return Get().Std(); }
    /// Bytes held apart beside the characters: the string object and the
    /// allocator's share once a string is made, else 0.
    [[nodiscard]] size_t BlockSize() const { return FText ? sizeof(AnsiString) + 16 : 0; }

    friend bool operator==(const RareText& L, const RareText& R) { return L.Get() == R.Get(); }
    friend bool operator==(const RareText& L, const AnsiString& R) { return L.Get() == R; }
    friend bool operator==(const RareText& L, const char* R) { return L.Get() == R; }
    /// GoogleTest prints the text as an AnsiString.
    friend void PrintTo(const RareText& S, std::ostream* Out) { PrintTo(S.Get(), Out); }

private:
    [[nodiscard]] static const AnsiString& Empty()
    {
        static const AnsiString Value;
        return Value;
    }

    /// Null until a non-empty text is assigned.
    std::unique_ptr<AnsiString> FText;
};

/// One row (goods item) of an invoice.
class TshInvoiceTovar : public TObject {
    PRICETAGS_CLASS(TshInvoiceTovar, TObject)
public:
    /// Prices the row: Price from PriceOpt and Markup, PriceDiscount from
    /// Price and Discount, both rounded by RoundMode unless Markup and
    /// Discount are both 0. Markup and Discount are stored only for a cost
    /// of at least 0.01 (else 0); Calculated tells whether rounding applied.
    void Calc(Byte RoundMode, Currency Markup, Currency Discount);
    /// Re-prices the row after a grid edit. Each of the four values may be
    /// NotGiven; the first given one decides (markup, discount, retail price,
    /// card price); none given prices with the row's own percents. Raises
    /// EZeroDivide ("Floating point division by zero") when a percent would
    /// be derived from a zero cost or price; the row is then unchanged.
    void RecalcFromPrices(Byte RoundMode, Currency Markup, Currency Discount,
                          Currency NewPrice, Currency NewPriceDiscount);
    /// RecalcFromPrices with the edited value named by What, so that every
    /// value is taken: a markup, price or card price of -1 is no "not
    /// given" here. A retail or card price typed is the price the row gets
    /// (rounded by RoundMode), its percent derived from it to four
    /// decimals; an edit of the discount, the card price or the quantity
    /// (RowEdit::Quantity: the row's own percents) keeps a retail price the
    /// row's markup stands for. Value is unused for RowEdit::None and
    /// RowEdit::Quantity. Raises as RecalcFromPrices does; the row is then
    /// unchanged.
    void RecalcAfterEdit(Byte RoundMode, RowEdit What, Currency Value);
    /// Copies Description, Tip, Firm, Country, ArticleCode and Warranty from
    /// an article; defined with the article list.
    void AssignArticle(const TshArticle& Article);

    /// A field of the row was set directly: counts a change of the list's
    /// state (TshInvoiceTovarList::NoteChange). The row's own methods that
    /// change it count it themselves.
    void Changed();

    [[nodiscard]] Integer GetWarranty() const { return Warranty; }
    void SetWarranty(Integer Value)
    {
        Warranty = Value;
        Changed();
    }
    /// PriceOpt x Kolvo rounded half up to whole kopecks.
    [[nodiscard]] Currency GetCostSum() const;
    /// Price x Kolvo rounded half up to whole kopecks.
    [[nodiscard]] Currency GetRetailSum() const;
    /// PriceDiscount x Kolvo rounded half up to whole kopecks. The three
    /// sums round the exact product once (halves away from zero) and raise
    /// EOverflow past what Currency holds.
    [[nodiscard]] Currency GetDiscountSum() const;
    /// Text of the grid column of kind Kind (the column's Tag): 2 the mark
    /// "[x]", 3..8 the texts and warranty, 9 the quantity, 10/12/13 prices in
    /// the configuration's list style, 11 the markup with one decimal, 14 the
    /// unit, 15 Reserve2; "?" for any other kind. Reads gCfgObject.
    void GetColumnText(Integer Kind, AnsiString& Text) const;

    /// Bytes the texts held out of line take apart from the row object.
    [[nodiscard]] size_t OutOfLineSize() const;

    /// Reads one row record ("TInT1", or the older "TInT" with an integer
    /// quantity and the mark); raises as TshInvoice::LoadFromFile tells.
    void LoadFromStream(TStream& Stream);
    /// Writes one "TInT1" row record; the mark is not written.
    void SaveToStream(TStream& Stream) const;

    // The fields are laid out without gaps, what pricing reads first (the
    // two integers side by side, the money, the flags together), and the
    // texts that most invoices leave empty are held out of line: an invoice
    // holds tens of thousands of rows.
    Integer ArticleIndex = 0;
    Integer Warranty = 0;
    /// The list the row belongs to; set by TshInvoiceTovarList::Add.
    TshInvoiceTovarList* Owner = nullptr;
    Currency Price;
    Currency PriceOpt;
    Currency PriceDiscount;
    Currency Kolvo;
    Currency Reserve1;
    Currency Markup;
    Currency Discount;
    bool Marked = false;
    bool Calculated = false;
    bool Reserve4 = false;
    AnsiString Tip;
    AnsiString Name;
    AnsiString Description;
    AnsiString ArticleCode;
    AnsiString Ed;
    RareText Firm;
    RareText Country;
    RareText Reserve2;
    RareText Reserve3;

private:
    [[nodiscard]] Currency RoundPrice(Currency Value, Byte RoundMode, bool NoRounding) const;
    /// Calc with the row's own markup and ADiscount, keeping a retail price
    /// the markup stands for and, while the discount stays, a card price
    /// the discount stands for (prices typed, which the percents' four
    /// decimals cannot always give back).
    void CalcKeepingPrices(Byte RoundMode, Currency ADiscount);
};

/// The rows of an invoice with their totals and the import-error list.
///
/// The list counts the changes of what SaveToStream writes: Generation
/// changes with every one, so that whoever keeps a copy of the state knows
/// whether it is still the list's. The list's own operations (rows added,
/// moved or dropped, pricing, totals, errors, loads and imports) and the
/// rows' own methods count themselves; code that sets fields of the list,
/// the invoice or a row directly calls NoteChange (or the row's Changed)
/// once it has set them.
class TshInvoiceTovarList : public T_ylCustOwnerList {
    PRICETAGS_CLASS(TshInvoiceTovarList, T_ylCustOwnerList)
public:
    TshInvoiceTovarList();
    ~TshInvoiceTovarList() override;

    /// The state's generation: never the same for two different states of
    /// any lists of the program (drawn from one counter), never 0.
    [[nodiscard]] std::uint64_t Generation() const { return FGeneration; }
    /// Counts a change of the state: a new Generation.
    void NoteChange();

    /// Frees every row and the error list and empties the row cache.
    void Clear() override;
    // The base list's changes of the rows, each counted.
    void Put(int Index, void* Item) override;
    void SetCapacity(int N) override;
    void SetCount(int N) override;
    int Add(void* Item) override;
    void Assign(T_ylCustomList& Source) override;
    void* Delete(int Index) override;
    void Exchange(int I, int J) override;
    void Insert(int Index, void* Item) override;
    void Move(int From, int To) override;
    void Pack() override;
    int Remove(void* Item) override;
    void PutObject(int Index, TObject* Obj) override;
    int AddObject(TObject* Obj) override;
    void DeleteObject(int Index) override;
    int RemoveObject(TObject* Obj) override;
    /// The row at Index (0-based); raises EListError for a bad index. The
    /// last row handed out is cached.
    [[nodiscard]] TshInvoiceTovar* GetItem(Integer Index) const;
    using inherited::Add;  // the base list's Add(Item) stays visible
    /// A new empty row appended to the list and owned by it.
    TshInvoiceTovar* Add();

    /// Prices every row (AllRows) or only the marked ones, clearing their
    /// marks when ClearMarks, then CalcTotals. A price past the Currency
    /// range raises EOverflow "Ошибка вычислений: цена в строке N слишком
    /// велика. Цены не изменены." (N 1-based) with every row as it was.
    void Recalc(Byte RoundMode, bool AllRows, Currency Markup, Currency Discount,
                bool ClearMarks);
    /// Recomputes SumKolvo, SumOpt, SumRetail and SumDiscount. A row whose
    /// sums fail adds nothing to any total and asks "Ошибка вычислений: ",
    /// a line break, "сумма в строке N слишком велика и не вошла в итоги"
    /// (N 1-based), a blank line and "Продолжить вычисления?" through the
    /// message routines: OK goes on with the next row, Abort keeps the
    /// totals of the rows before it. A row that failed the same way before
    /// (same quantity and cost) is not asked about again: the answer given
    /// then holds, and a row the import reported goes on unasked. A row's
    /// error never escapes.
    void CalcTotals();

    /// Op 0 marks every row, 1 unmarks every row, 2 inverts every mark,
    /// 3 answers whether any row is marked, 4 whether all are (true for an
    /// empty list). Ops 0..2 answer false.
    bool DoMarks(Integer Op);
    void MarkAll() { DoMarks(0); }
    void UnmarkAll() { DoMarks(1); }
    [[nodiscard]] bool AnyMarked() { return DoMarks(3); }

    /// The import-error lines, created on first use; owned by the list.
    [[nodiscard]] TStringList* GetErrors();
    /// Adds one error line; "\n" in Text becomes a line break.
    void AddError(const AnsiString& Text);
    /// AddError of Format(Fmt, Args).
    void AddErrorFmt(const AnsiString& Fmt, TVarRecs Args);

    virtual void LoadFromStream(TStream& Stream);
    virtual void SaveToStream(TStream& Stream);

    Currency SheetTotal;
    Currency SumRetail;
    Currency SumKolvo;
    Currency SumDiscount;
    Currency SumOpt;
    Integer ListKind = 2;
    /// VAT percent added to imported cost prices; 0 = none.
    Currency Nds;

protected:
    /// Moves rows, totals and errors of Source into this (emptied) list;
    /// Source is left empty.
    void TakeRowsFrom(TshInvoiceTovarList& Source);
    /// Copies SheetTotal, the four totals, ListKind and Nds of Source.
    void AssignListFields(const TshInvoiceTovarList& Source);
    /// Row, one of this list's, has sums that cannot be computed and the
    /// operator has been told so (an import error line): CalcTotals leaves
    /// it out without asking while its quantity and cost stay as they are.
    void NoteSumFailureReported(const TshInvoiceTovar& Row);

private:
    /// A row whose sums failed, the quantity and cost they failed on, and
    /// the answer to the question (1 goes on, any other stops the totals).
    struct SumFailure {
        const TshInvoiceTovar* Row;
        Currency Kolvo;
        Currency PriceOpt;
        Integer Answer;
    };

    void ResetCache();
    /// Starts fetching what pricing reads of the row at Index, when there
    /// is one: a pass over the rows asks for those a few ahead.
    void PrefetchRow(Integer Index) const;
    /// The answer to a failure of Row's sums in this totals pass: the one
    /// given before for the same failure, else the operator's. Row is the
    /// I-th (0-based).
    Integer AnswerSumFailure(const TshInvoiceTovar& Row, Integer I) const;

    std::uint64_t FGeneration;
    mutable Integer FCacheIndex = -1;
    mutable TshInvoiceTovar* FCacheItem = nullptr;
    std::unique_ptr<TStringList> FErrors;
    /// The failures of the last totals pass (and those the import reported
    /// since), so that the next pass does not ask about them again.
    std::vector<SumFailure> FSumFailures;
};

/// The ten texts of the main window's totals row into Totals (resized to 10
/// columns, 1 row) from the list's totals as CalcTotals left them: the row
/// count, the quantity, the cost total, the retail total, the retail margin
/// and its percent of the cost, the card total, the card margin and its
/// percent, and an empty last cell. Money and percents have two decimals and
/// thousands separators, margins and percents past what Currency holds
/// too; a percent reads "???" when the cost total is 0. Never raises.
void FillTotalsTexts(const TshInvoiceTovarList& List, TStringList2D& Totals);

/// A supplier invoice: document header over its rows.
class TshInvoice : public TshInvoiceTovarList {
    PRICETAGS_CLASS(TshInvoice, TshInvoiceTovarList)
public:
    explicit TshInvoice(Byte ADocKind);
    ~TshInvoice() override;

    /// Sum of the rows' retail sums (report variable ITOGO), over the marked
    /// rows, or over all rows when none is marked.
    [[nodiscard]] Currency GetRetailTotal();
    /// The same over the cost sums (ITOGOOPT).
    [[nodiscard]] Currency GetCostTotal();

    /// Reads the invoice state from a file. On any failure the invoice is
    /// left as it was before the call and the error is raised: EAppException
    /// "Ошибка загрузки: Неверный заголовок" or "... Неверный тип параметра",
    /// EReadError "ReadString: ReadError", the stream's read error for a file
    /// that ends early, or the file error when it cannot be opened.
    void LoadFromFile(const AnsiString& FileName);
    /// Writes the invoice state to a file through a temporary file in the
    /// same folder that replaces FileName only when it is complete; on a
    /// failure the old file stays as it was.
    void SaveToFile(const AnsiString& FileName);

    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;

    /// Reads a supplier workbook (ReadXLSToTable), analyses its sheet as an
    /// invoice and imports it (ImportTable). Raises what reading raises, and
    /// EAbort when the operator cancels the packing question; the invoice
    /// is then unchanged. Read, when given, becomes true once the workbook
    /// was read, whether its rows then import or not. Defined with the
    /// import.
    void LoadFromXLS(const AnsiString& AFileName, bool* Read = nullptr);
    /// Replaces the rows by those of an analysed table: names, types,
    /// units, quantities and cost prices (the VAT percent Nds added), every
    /// row sum and the invoice total checked; each problem becomes a line of
    /// GetErrors. When the analysis does not belong to the table, or no row
    /// can be read, or rows could but the analysis knows none of the
    /// columns read (every row would be blank: "Не определены столбцы
    /// накладной"), nothing changes and EAppException is raised with the
    /// error lines. Prices are not computed. Defined with the import.
    void ImportTable(const Variant& Table, const TAnalizeResult& Analysis);

    AnsiString FileName;
    TDateTime DateDoc = 0;
    AnsiString NumDoc;
    Integer HeaderInt = 0;
    AnsiString NameDoc;
    TDateTime DateIn = 0;
    Byte DocKind = 0;
    AnsiString RespFio;
    AnsiString Depart;
    AnsiString Provider;

private:
    void AssignHeader(const TshInvoice& Source);
    /// Sum of RowSum over the marked rows, or over all rows when none is
    /// marked.
    [[nodiscard]] Currency MarkedTotal(Currency (TshInvoiceTovar::*RowSum)() const);
};
