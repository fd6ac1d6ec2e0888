// The import of a supplier's workbook into the invoice: each data row of
// the analysed table becomes a row with its name, type, unit, quantity and
// cost price; row sums and the invoice total are checked against the
// supplier's figures. A bad cell or sum never stops the import: it becomes
// a line of the error list the main window shows afterwards.

#include "app/InvoiceType.h"

#include "app/AnalizeResult.h"
#include "app/InvoicePackedName.h"
#include "app/ReadXLS.h"
#include "common/base/Funcs.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Heap.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Variant.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// Value rounded half away from zero to whole kopecks, exactly.
Currency RoundToKopecks(__int128 Num, __int128 Den)
{
    // Num / Den is a value in 1/10000; a kopeck is 100 of them.
    const __int128 Unit = Den * 100;
    const bool Negative = (Num < 0) != (Den < 0);
    __int128 A = Num < 0 ? -Num : Num;
    const __int128 B = Unit < 0 ? -Unit : Unit;
    // In 64 bits where the sum fits, which is several times quicker.
    __int128 Kopecks = A + B / 2 <= INT64_MAX
        ? __int128(static_cast<int64_t>(A + B / 2) / static_cast<int64_t>(B))
        : (A + B / 2) / B;
    if (Kopecks > INT64_MAX / 100)
        throw EOverflow("Floating point overflow");
    if (Negative)
        Kopecks = -Kopecks;
    return Currency::FromRaw(static_cast<int64_t>(Kopecks * 100));
}

/// The cost price with the VAT percent added, rounded half up to kopecks.
Currency AddVat(Currency Price, Currency Nds)
{
    return RoundToKopecks(__int128(Price.Raw()) * (100 * Currency::Scale + Nds.Raw()),
                          100 * Currency::Scale);
}

/// Price x Quantity rounded half up to kopecks, as a row's cost sum is.
Currency SumOf(Currency Price, Currency Quantity)
{
    return RoundToKopecks(__int128(Price.Raw()) * Quantity.Raw(), Currency::Scale);
}

/// The columns the import reads, in the order one cell is handled.
constexpr Byte ImportedKinds[] = {KindModel, KindItem, KindUnit, KindQuantity, KindPrice, KindSum};

/// The text of the model, item or unit column into its row fields. The
/// item name is split by the packing mode; a model column to the left wins
/// over the type in the name, one to the right overwrites it.
template <class TextRef>
void StoreText(TshInvoiceTovar& Row, Byte Kind, TextRef&& Text, TInvoicePackedName& Splitter,
               Byte PackedMode)
{
    switch (Kind) {
    case KindModel: Row.Tip = std::forward<TextRef>(Text); return;
    case KindItem:
        Splitter.Mode = PackedMode;
        Splitter.Parse(std::forward<TextRef>(Text));
        // The parts are taken, not copied: the next Parse empties them
        // anyway, and nothing else reads them.
        Row.Name = std::move(Splitter.NamePart);
        if (Row.Tip.IsEmpty())
            Row.Tip = std::move(Splitter.TypePart);
        return;
    case KindUnit: Row.Ed = std::forward<TextRef>(Text); return;
    default: return;
    }
}

/// Whether a cell holds a number beyond what money holds (about 9.2e14),
/// so that no invoice row can take it: a number the sheet stores, or a text
/// that cleans to a number that does not convert.
bool NumberBeyondMoney(const Variant& Cell)
{
    Currency Number;
    if (CellCurrency(Cell, Number))
        return false;
    if (Cell.VType() == varDouble) {
        const double V = Cell.AsDouble();
        return !std::isfinite(V) || std::fabs(V) >= 922337203685477.0;
    }
    if (!CellHasText(Cell))
        return false;
    const AnsiString Clean = CleanNumStr(CellValueText(Cell));
    return !IsBlank(Clean) && !TryStrToCurr(Clean, Number);
}

/// The captions of the quantity and price columns whose cells in the row
/// Cells hold a number beyond money, as the error lines list columns; ''
/// when none does.
AnsiString ColumnsBeyondMoney(const TAnalizeResult& Analysis, const Variant* Cells, Integer Cols)
{
    AnsiString Columns;
    for (const Byte Kind : {KindQuantity, KindPrice}) {
        const Integer C = Analysis.IndexOfKind(Kind);
        if (C >= 0 && C < Cols && NumberBeyondMoney(Cells[C]))
            Columns += Analysis.FindByKind(Kind)->Name;
    }
    return Trim(Columns);
}

}  // namespace

void TshInvoice::LoadFromXLS(const AnsiString& AFileName, bool* Read)
{
    Variant Table;
    int FirstColumn = 1;
    int FirstRow = 1;
    ReadXLSToTable(AFileName, Table, FirstColumn, FirstRow);
    if (Read)
        *Read = true;
    TAnalizeResult Analysis;
    Analysis.FirstRow = FirstRow;
    Analysis.FirstCol = FirstColumn;
    Analysis.AnalizeInvoice(Table, nullptr);
    ImportTable(Table, Analysis);
}

void TshInvoice::ImportTable(const Variant& Table, const TAnalizeResult& Analysis)
{
    const TableShape Shape = CheckAnalysedTable(Table, Analysis);
    const Integer Rows = Shape.Rows;
    const Integer Cols = Shape.Cols;

    // The rows are read into an invoice of their own that replaces these
    // rows only when it holds at least one: a failed import leaves the
    // current invoice as it was.
    TshInvoice Imported(DocKind);
    Imported.Nds = Nds;
    const Integer First = Analysis.IndexOfKind(KindFirstRow);
    const Integer Last = Analysis.IndexOfKind(KindLastRow);
    // A row range past the table (a region picked by whole columns) is cut
    // to the table: no row past its end is ever read. A range that starts
    // past the table holds nothing to import, like one that starts after
    // its end: starting at the top instead would read rows outside it.
    Integer From = First;
    if (First < 0) {
        Imported.AddError("Не определена начальная строка при анализе"_a);
        From = 0;
    }
    Integer To = Last;
    if (Last < 0) {
        Imported.AddError("Не определена конечная строка при анализе"_a);
    } else if (Last >= Rows) {
        Imported.AddError("Не определена конечная строка при анализе"_a);
        To = Rows - 1;
    }
    if (First > Last || First >= Rows) {
        Imported.AddError("Неверно определены начальная и конечная строки при анализе"_a);
        To = -1;
    }

    std::vector<std::vector<Byte>> ColumnKinds(static_cast<size_t>(Cols));
    bool AnyColumn = false;
    for (Byte Kind : ImportedKinds) {
        const Integer C = Analysis.IndexOfKind(Kind);
        if (C >= 0 && C < Cols) {
            ColumnKinds[size_t(C)].push_back(Kind);
            AnyColumn = true;
        }
    }
    // Without a single known column every row would come in blank, and
    // blank rows in the invoice's place lose it.
    if (!AnyColumn && From <= To) {
        Imported.AddError("Не определены столбцы накладной"_a);
        RaiseImportErrors(*Imported.GetErrors());
    }
    TInvoicePackedName OwnSplitter;
    TInvoicePackedName& Splitter = Analysis.PackedName ? *Analysis.PackedName : OwnSplitter;

    // Each row takes its record, its texts and later its prices' texts of
    // memory new to the heap (a first import fills the heap past what the
    // read used): asked for in 2 MB pages where the system makes them
    // cheaper.
    if (To >= From)
        ExpectHeapUse(static_cast<size_t>(To - From + 1) * (sizeof(TshInvoiceTovar) + 256));
    Currency Total;
    Currency TotalWithoutVat;
    for (Integer R = From; R <= To; ++R) {
        // The sheet row number, written only for an error line.
        const auto SheetRow = [&] { return IntToStr(Analysis.FirstRow + R); };
        // The row's cells follow each other in the table (R is a row of it):
        // read from its first without an index check each.
        const Variant* const Cells = &Table.GetElement(Shape.RowLow + R, Shape.ColLow);
        // A quantity or price past what money holds would come in as 0, or
        // not at all: the row is left out, and the line says why.
        const AnsiString TooLarge = ColumnsBeyondMoney(Analysis, Cells, Cols);
        if (!TooLarge.IsEmpty()) {
            Imported.AddErrorFmt(SImportRowSkipped() + ": слишком большое число в колонках (%s)"_a,
                                 {SheetRow(), TooLarge});
            continue;
        }
        if (!Analysis.anRowList.GetItem(R)->IsData) {
            Imported.AddErrorFmt(SImportRowSkipped(), {SheetRow()});
            continue;
        }
        TshInvoiceTovar& Row = *Imported.Add();
        AnsiString Missing;
        // A quantity or price without a number comes in as 0: a price tag
        // of 0 for a real price. The row is named whether or not a sum
        // column would show the difference.
        bool MissingPriceOrQuantity = false;
        AnsiString Negative;
        Currency PriceRead;
        for (Integer C = 0; C < Cols; ++C) {
            if (ColumnKinds[size_t(C)].empty())
                continue;
            try {
                const Variant& Cell = Cells[C];
                for (Byte Kind : ColumnKinds[size_t(C)]) {
                    if (Kind == KindModel || Kind == KindItem || Kind == KindUnit) {
                        // A text cell is read where it stands, without the
                        // conversion of a value to text.
                        if (std::string_view Text; Cell.StringView(Text))
                            StoreText(Row, Kind, AnsiString(Text), Splitter, Analysis.PackedMode);
                        else
                            StoreText(Row, Kind, CellValueText(Cell), Splitter,
                                      Analysis.PackedMode);
                        continue;
                    }
                    // A plain number is taken as it stands: the value its
                    // text would clean and convert to.
                    Currency Number;
                    if (!CellCurrency(Cell, Number)) {
                        AnsiString Clean = CleanNumStr(CellValueText(Cell));
                        if (IsBlank(Clean)) {
                            Clean = "0";
                            Missing += Analysis.FindByKind(Kind)->Name;
                            MissingPriceOrQuantity |= Kind != KindSum;
                        }
                        Number = StrToCurrDef(Clean, Currency());
                    }
                    if (Number < Currency() && Kind != KindSum)
                        Negative += Analysis.FindByKind(Kind)->Name;
                    if (Kind == KindQuantity) {
                        Row.Kolvo = Number;
                    } else if (Kind == KindPrice) {
                        PriceRead = Number;
                        Row.PriceOpt = Nds != Currency() ? AddVat(Number, Nds) : Number;
                    } else {
                        // The sheet's row sum, held here until checked.
                        Row.Price = Number;
                    }
                }
            } catch (const Exception&) {
                Imported.AddErrorFmt(SImportCellError(),
                                     {SheetRow(), IntToStr(Analysis.FirstCol + C)});
            }
        }
        // A return or a correction may be negative: the row comes in as
        // the sheet has it, and the operator is told.
        if (!Negative.IsEmpty())
            Imported.AddErrorFmt("Отрицательное значение в колонках ("_a + Trim(Negative)
                                     + ")" + "[Строка %s] [XL строка %s]"_a,
                                 {IntToStr(Imported.Count()), SheetRow()});
        try {
            const Currency CostSum = Row.GetCostSum();
            // With VAT added to the prices, a supplier's sums may include
            // the VAT or not: either agrees. Comparing with the VAT sum alone
            // reported every row of an invoice whose sums exclude it.
            const Currency SumWithoutVat = SumOf(PriceRead, Row.Kolvo);
            const bool SumDiffers = Row.Price != Currency() && Row.Price != CostSum
                && (Nds == Currency() || Row.Price != SumWithoutVat);
            if (SumDiffers && Missing.IsEmpty())
                Imported.AddErrorFmt("Не совпадает сумма в накладной [Строка %s] [XL строка %s]"_a,
                                     {IntToStr(Imported.Count()), SheetRow()});
            else if (SumDiffers || MissingPriceOrQuantity)
                Imported.AddErrorFmt("Нет числового значения в колонках "_a + "(" + Trim(Missing)
                                         + ")" + "[Строка %s] [XL строка %s]"_a,
                                     {IntToStr(Imported.Count()), SheetRow()});
            Total += CostSum;
            TotalWithoutVat += SumWithoutVat;
        } catch (const Exception&) {
            // The row stays with the figures the sheet gives (a typo in a
            // quantity is the operator's to mend), and this line names it:
            // the totals leave it out without asking again.
            Imported.AddErrorFmt("Ошибка импорта из накладной [Строка XL %s] (%s)"_a,
                                 {SheetRow(), "Ошибка вычисления суммы"_a});
            Imported.NoteSumFailureReported(Row);
        }
        Row.Price = Currency();
    }

    // Nothing read: the reasons alone, without a total check of nothing.
    if (Imported.Count() == 0)
        RaiseImportErrors(*Imported.GetErrors());
    const Currency SheetSum = Analysis.FindByKind(KindTotal)
                                  ? Analysis.FindByKind(KindTotal)->Value
                                  : Currency(-1);
    if (SheetSum > Currency() && SheetSum != Total
        && (Nds == Currency() || SheetSum != TotalWithoutVat))
        Imported.AddErrorFmt("Не совпадает ИТОГО по накладной [%s <> %s]"_a,
                             {CurrToNumStr(Total, 2), CurrToNumStr(SheetSum, 2)});

    Imported.SheetTotal = SheetTotal;
    Imported.SumRetail = SumRetail;
    Imported.SumKolvo = SumKolvo;
    Imported.SumDiscount = SumDiscount;
    Imported.SumOpt = SumOpt;
    Imported.ListKind = ListKind;
    TakeRowsFrom(Imported);
}
