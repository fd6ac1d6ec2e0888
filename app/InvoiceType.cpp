#include "app/InvoiceType.h"

#include "app/Globals.h"
#include "app/PriceFormat.h"
#include "common/base/Funcs.h"
#include "common/components/MsgWin.h"
#include "common/base/Str2D.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"

#include <atomic>
#include <vector>

PRICETAGS_DEFINE_CLASS(TshInvoiceTovar)

PRICETAGS_DEFINE_CLASS(TshInvoiceTovarList)

PRICETAGS_DEFINE_CLASS(TshInvoice)

// ---- TshInvoiceTovar ---------------------------------------------------------

void TshInvoiceTovar::GetColumnText(Integer Kind, AnsiString& Text) const
{
    const Integer ListStyle = gCfgObject ? gCfgObject->PriceStyleXxx : 0;
    switch (Kind) {
    case 2: Text = Marked ? AnsiString("[x]") : AnsiString(); return;
    case 3: Text = Tip; return;
    case 4: Text = Name; return;
    case 5: Text = Description; return;
    case 6: Text = Country; return;
    case 7: Text = Firm; return;
    case 8: Text = IntToStr(Warranty); return;
    case 9: Text = CurrToStr(Kolvo); return;
    case 10: FormatPrice(ListStyle, Text, PriceOpt); return;
    case 11: Text = CurrToNumStr(1, Markup); return;
    case 12: FormatPrice(ListStyle, Text, Price); return;
    case 13: FormatPrice(ListStyle, Text, PriceDiscount); return;
    case 14: Text = Ed; return;
    case 15: Text = Reserve2; return;
    default: Text = "?"; return;
    }
}

size_t TshInvoiceTovar::OutOfLineSize() const
{
    return Firm.BlockSize() + Country.BlockSize() + Reserve2.BlockSize() + Reserve3.BlockSize();
}

void TshInvoiceTovar::Changed()
{
    if (Owner)
        Owner->NoteChange();
}

// ---- TshInvoiceTovarList -----------------------------------------------------

namespace {

/// The generations of every list's state come from this one counter, so
/// that a list made where another was freed never repeats its generation.
std::uint64_t NextGeneration()
{
    static std::atomic<std::uint64_t> Last{0};
    return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

TshInvoiceTovarList::TshInvoiceTovarList() : FGeneration(NextGeneration()) {}

void TshInvoiceTovarList::NoteChange()
{
    FGeneration = NextGeneration();
}

TshInvoiceTovarList::~TshInvoiceTovarList()
{
    // The override no longer runs from the inherited destructor.
    Clear();
}

void TshInvoiceTovarList::ResetCache()
{
    FCacheIndex = -1;
    FCacheItem = nullptr;
}

void TshInvoiceTovarList::Clear()
{
    ResetCache();
    inherited::Clear();
    FErrors.reset();
    FSumFailures.clear();
    NoteChange();
}

void TshInvoiceTovarList::Put(int Index, void* Item)
{
    inherited::Put(Index, Item);
    NoteChange();
}

void TshInvoiceTovarList::SetCapacity(int N)
{
    inherited::SetCapacity(N);
    NoteChange();
}

void TshInvoiceTovarList::SetCount(int N)
{
    inherited::SetCount(N);
    NoteChange();
}

int TshInvoiceTovarList::Add(void* Item)
{
    const int Index = inherited::Add(Item);
    NoteChange();
    return Index;
}

void TshInvoiceTovarList::Assign(T_ylCustomList& Source)
{
    inherited::Assign(Source);
    NoteChange();
    // An owning source is emptied by the transfer.
    if (auto* Rows = dynamic_cast<TshInvoiceTovarList*>(&Source))
        Rows->NoteChange();
}

void* TshInvoiceTovarList::Delete(int Index)
{
    void* Item = inherited::Delete(Index);
    NoteChange();
    return Item;
}

void TshInvoiceTovarList::Exchange(int I, int J)
{
    inherited::Exchange(I, J);
    NoteChange();
}

void TshInvoiceTovarList::Insert(int Index, void* Item)
{
    inherited::Insert(Index, Item);
    NoteChange();
}

void TshInvoiceTovarList::Move(int From, int To)
{
    inherited::Move(From, To);
    NoteChange();
}

void TshInvoiceTovarList::Pack()
{
    inherited::Pack();
    NoteChange();
}

int TshInvoiceTovarList::Remove(void* Item)
{
    const int Index = inherited::Remove(Item);
    NoteChange();
    return Index;
}

void TshInvoiceTovarList::PutObject(int Index, TObject* Obj)
{
    inherited::PutObject(Index, Obj);
    NoteChange();
}

int TshInvoiceTovarList::AddObject(TObject* Obj)
{
    const int Index = inherited::AddObject(Obj);
    NoteChange();
    return Index;
}

void TshInvoiceTovarList::DeleteObject(int Index)
{
    inherited::DeleteObject(Index);
    NoteChange();
}

int TshInvoiceTovarList::RemoveObject(TObject* Obj)
{
    const int Index = inherited::RemoveObject(Obj);
    NoteChange();
    return Index;
}

TshInvoiceTovar* TshInvoiceTovarList::GetItem(Integer Index) const
{
    // The cached row is checked against the list's entry, so a row that
    // left the list by Delete, Extract or a move is never handed out.
    if (Index == FCacheIndex && Index >= 0 && Index < FItems.Count()
        && FItems.Items(Index) == FCacheItem)
        return FCacheItem;
    auto* Row = static_cast<TshInvoiceTovar*>(Get(Index));
    FCacheIndex = Index;
    FCacheItem = Row;
    return Row;
}

TshInvoiceTovar* TshInvoiceTovarList::Add()
{
    auto Row = std::make_unique<TshInvoiceTovar>();
    Row->Owner = this;
    Add(static_cast<void*>(Row.get()));
    return Row.release();
}

namespace {

constexpr const char* SRecalcOverflow =
    "Ошибка вычислений: цена в строке %d слишком велика. Цены не изменены."_c;
constexpr const char* STotalsRowFailed =
    "Ошибка вычислений: \r\nсумма в строке %d слишком велика и не вошла в итоги"
    "\r\n\r\nПродолжить вычисления?"_c;

/// What pricing changes in a row, kept to be put back.
struct PricedState {
    Currency Price, PriceDiscount, Markup, Discount;
    bool Calculated, Marked;
};

/// How many rows ahead a pass over the rows asks for them: the rows of a
/// large invoice lie past the cache, and a row read only when it is
/// reached stalls the pass on every row.
constexpr Integer RowsAhead = 8;

}  // namespace

void TshInvoiceTovarList::PrefetchRow(Integer Index) const
{
    if (Index >= FItems.Count())
        return;
    // What pricing and totals read: the prices, the quantity, percents and
    // flags at the start of the row, before its texts.
    const auto* Row = static_cast<const TshInvoiceTovar*>(FItems.Get(Index));
    __builtin_prefetch(&Row->Price);
    __builtin_prefetch(&Row->Kolvo);
    __builtin_prefetch(&Row->Calculated);
}

void TshInvoiceTovarList::Recalc(Byte RoundMode, bool AllRows, Currency Markup,
                                 Currency Discount, bool ClearMarks)
{
    const Integer N = Count();
    // A price past what money holds (or any other failure of a row) stops
    // the run; the rows priced before it get their old prices back, so the
    // invoice is never half repriced with totals of neither. A row's state
    // is kept as the row is reached, in the same pass that prices it: a
    // second pass over a large invoice's rows costs as much as the pricing.
    std::vector<PricedState> Before;
    Before.reserve(static_cast<size_t>(N));
    Integer I = 0;
    const auto PutBack = [&] {
        for (Integer J = 0; J <= I && J < N; ++J) {
            TshInvoiceTovar* Row = GetItem(J);
            const PricedState& Old = Before[static_cast<size_t>(J)];
            Row->Price = Old.Price;
            Row->PriceDiscount = Old.PriceDiscount;
            Row->Markup = Old.Markup;
            Row->Discount = Old.Discount;
            Row->Calculated = Old.Calculated;
            Row->Marked = Old.Marked;
        }
        NoteChange();
    };
    try {
        for (; I < N; ++I) {
            PrefetchRow(I + RowsAhead);
            TshInvoiceTovar* Row = GetItem(I);
            Before.push_back({Row->Price, Row->PriceDiscount, Row->Markup, Row->Discount,
                              Row->Calculated, Row->Marked});
            if (AllRows) {
                Row->Calc(RoundMode, Markup, Discount);
            } else if (Row->Marked) {
                Row->Calc(RoundMode, Markup, Discount);
                if (ClearMarks)
                    Row->Marked = false;
            }
        }
    } catch (const EOverflow&) {
        PutBack();
        throw EOverflow(Format(AnsiString(SRecalcOverflow), {I + 1}));
    } catch (...) {
        PutBack();
        throw;
    }
    CalcTotals();
}

void TshInvoiceTovarList::CalcTotals()
{
    // Totals that come out as they were are no change of the state; a
    // question about a row is (a copy of the state may have been taken
    // while it was asked, with the totals half summed).
    const Currency Was[] = {SumRetail, SumKolvo, SumDiscount, SumOpt};
    SumRetail = SumKolvo = SumDiscount = SumOpt = Currency();
    // The totals run after every import, repricing and edit, often twice in
    // a row: a row that cannot be summed is asked about once, not on every
    // pass over the same figures.
    std::vector<SumFailure> Failures;
    const auto KeepFailures = [&] {
        if (!Failures.empty() || Was[0] != SumRetail || Was[1] != SumKolvo
            || Was[2] != SumDiscount || Was[3] != SumOpt)
            NoteChange();
        FSumFailures = std::move(Failures);
    };
    const Integer N = Count();
    for (Integer I = 0; I < N; ++I) {
        PrefetchRow(I + RowsAhead);
        const TshInvoiceTovar* Row = GetItem(I);
        try {
            // All four sums of a row are computed before any total changes,
            // so a row that fails adds nothing at all.
            const Currency NewKolvo = SumKolvo + Row->Kolvo;
            const Currency NewOpt = SumOpt + Row->GetCostSum();
            const Currency NewRetail = SumRetail + Row->GetRetailSum();
            const Currency NewDiscount = SumDiscount + Row->PriceDiscount * Row->Kolvo;
            SumKolvo = NewKolvo;
            SumOpt = NewOpt;
            SumRetail = NewRetail;
            SumDiscount = NewDiscount;
        } catch (const EMathError&) {
            // Money arithmetic fails only past what Currency holds; its own
            // text ("Floating point overflow") would name neither the row
            // nor the cause to the operator.
            const Integer Answer = AnswerSumFailure(*Row, I);
            Failures.push_back({Row, Row->Kolvo, Row->PriceOpt, Answer});
            if (Answer != 1) {
                KeepFailures();
                return;
            }
        }
    }
    KeepFailures();
}

Integer TshInvoiceTovarList::AnswerSumFailure(const TshInvoiceTovar& Row, Integer I) const
{
    for (const SumFailure& Known : FSumFailures)
        if (Known.Row == &Row && Known.Kolvo == Row.Kolvo && Known.PriceOpt == Row.PriceOpt)
            return Known.Answer;
    return MsgDialog("", "", Format(AnsiString(STotalsRowFailed), {I + 1}), nullptr,
                     MsgStyleError, {1, "OK", "Abort"}, "");
}

void TshInvoiceTovarList::NoteSumFailureReported(const TshInvoiceTovar& Row)
{
    FSumFailures.push_back({&Row, Row.Kolvo, Row.PriceOpt, /*Answer=*/1});
}

bool TshInvoiceTovarList::DoMarks(Integer Op)
{
    const Integer N = Count();
    for (Integer I = 0; I < N; ++I) {
        TshInvoiceTovar* Row = GetItem(I);
        switch (Op) {
        case 0: Row->Marked = true; break;
        case 1: Row->Marked = false; break;
        case 2: Row->Marked = !Row->Marked; break;
        case 3:
            if (Row->Marked)
                return true;
            break;
        case 4:
            if (!Row->Marked)
                return false;
            break;
        default: break;
        }
    }
    return Op == 4;
}

TStringList* TshInvoiceTovarList::GetErrors()
{
    if (!FErrors)
        FErrors = std::make_unique<TStringList>();
    return FErrors.get();
}

void TshInvoiceTovarList::AddError(const AnsiString& Text)
{
    GetErrors()->Add(UnescapeNewLines(Text));
    NoteChange();
}

void TshInvoiceTovarList::AddErrorFmt(const AnsiString& Fmt, TVarRecs Args)
{
    AddError(Format(Fmt, Args));
}

void TshInvoiceTovarList::TakeRowsFrom(TshInvoiceTovarList& Source)
{
    Clear();
    Source.ResetCache();
    // The owning Assign leaves Source empty without freeing the rows.
    inherited::Assign(Source);
    for (Integer I = 0; I < Count(); ++I)
        GetItem(I)->Owner = this;
    AssignListFields(Source);
    FErrors = std::move(Source.FErrors);
    FSumFailures = std::move(Source.FSumFailures);
    Source.FSumFailures.clear();
    NoteChange();
    Source.NoteChange();
}

void TshInvoiceTovarList::AssignListFields(const TshInvoiceTovarList& Source)
{
    SheetTotal = Source.SheetTotal;
    SumRetail = Source.SumRetail;
    SumKolvo = Source.SumKolvo;
    SumDiscount = Source.SumDiscount;
    SumOpt = Source.SumOpt;
    ListKind = Source.ListKind;
    Nds = Source.Nds;
    NoteChange();
}

// ---- totals texts ------------------------------------------------------------

namespace {

/// Num / Den rounded half to even, for any signs, in 128 bits (Den not 0).
__int128 WideDivRoundHalfEven(__int128 Num, __int128 Den)
{
    if (Den < 0) {
        Num = -Num;
        Den = -Den;
    }
    __int128 Q = Num / Den;
    const __int128 R = Num % Den;
    const __int128 Twice = 2 * (R < 0 ? -R : R);
    if (Twice > Den || (Twice == Den && Q % 2 != 0))
        Q += Num < 0 ? -1 : 1;
    return Q;
}

/// A raw value (1/10000) as money text with two decimals, as CurrToNumStr
/// writes it (halves away from zero, thousands grouped), also past what
/// Currency holds: the margin of totals of opposite signs (sales and a
/// large return) and the percent of a margin over a tiny cost total lie
/// there, where money arithmetic would raise "Floating point overflow" at
/// the operator and leave the totals row of the edit before.
AnsiString WideMoneyText(__int128 Raw)
{
    if (Raw >= INT64_MIN && Raw <= INT64_MAX)
        return CurrToNumStr(Currency::FromRaw(static_cast<int64_t>(Raw)), 2);
    const TFormatSettings& FS = FormatSettings();
    constexpr int64_t Kopeck = Currency::Scale / 100;
    const __int128 Kopecks = ((Raw < 0 ? -Raw : Raw) + Kopeck / 2) / Kopeck;
    const __int128 Roubles = Kopecks / 100;
    // All but the last three digits of the roubles fit money, whose text
    // groups them; the last group and the kopecks follow.
    const auto Thousands = static_cast<int64_t>(Roubles / 1000);
    AnsiString Text = CurrToNumStr(Currency::FromRaw(Thousands * Currency::Scale), 0)
                      + AnsiString(FS.ThousandSeparator)
                      + Pad0(Variant(Integer(Roubles % 1000)), 3)
                      + AnsiString(FS.DecimalSeparator) + Pad0(Variant(Integer(Kopecks % 100)), 2);
    return Raw < 0 ? "-" + Text : Text;
}

/// (Total - Cost) x 100 / Cost to four decimals, as two-decimal text;
/// "???" without a cost total.
AnsiString MarginPercentText(Currency Total, Currency Cost)
{
    if (Cost == Currency())
        return "???";
    const __int128 Margin = __int128(Total.Raw()) - Cost.Raw();
    return WideMoneyText(WideDivRoundHalfEven(Margin * 100 * Currency::Scale, Cost.Raw()));
}

/// Total - Cost as two-decimal text.
AnsiString MarginText(Currency Total, Currency Cost)
{
    return WideMoneyText(__int128(Total.Raw()) - Cost.Raw());
}

}  // namespace

void FillTotalsTexts(const TshInvoiceTovarList& List, TStringList2D& Totals)
{
    Totals.StringList2DResize(1, 10);
    Totals.SetCell(0, 0, IntToStr(List.Count()));
    Totals.SetCell(1, 0, xStr(Variant(List.SumKolvo)));
    Totals.SetCell(2, 0, CurrToNumStr(List.SumOpt, 2));
    Totals.SetCell(3, 0, CurrToNumStr(List.SumRetail, 2));
    Totals.SetCell(4, 0, MarginText(List.SumRetail, List.SumOpt));
    Totals.SetCell(5, 0, MarginPercentText(List.SumRetail, List.SumOpt));
    // The card total keeps the kopeck fractions of its rows (half a kilo at
    // 12,99 adds 6,495); its margin is that of the figure shown, or it read
    // -0,01 beside equal card and cost totals.
    const Currency CardShown = RoundToKopecks(List.SumDiscount);
    Totals.SetCell(6, 0, CurrToNumStr(CardShown, 2));
    Totals.SetCell(7, 0, MarginText(CardShown, List.SumOpt));
    Totals.SetCell(8, 0, MarginPercentText(CardShown, List.SumOpt));
    Totals.SetCell(9, 0, "");
}

// ---- TshInvoice --------------------------------------------------------------

TshInvoice::TshInvoice(Byte ADocKind) : DocKind(ADocKind) {}

TshInvoice::~TshInvoice() = default;

Currency TshInvoice::MarkedTotal(Currency (TshInvoiceTovar::*RowSum)() const)
{
    const bool OnlyMarked = AnyMarked();
    Currency Total;
    const Integer N = Count();
    for (Integer I = 0; I < N; ++I) {
        const TshInvoiceTovar* Row = GetItem(I);
        if (!OnlyMarked || Row->Marked)
            Total += (Row->*RowSum)();
    }
    return Total;
}

Currency TshInvoice::GetRetailTotal()
{
    return MarkedTotal(&TshInvoiceTovar::GetRetailSum);
}

Currency TshInvoice::GetCostTotal()
{
    return MarkedTotal(&TshInvoiceTovar::GetCostSum);
}
