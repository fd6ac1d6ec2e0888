// Pricing of invoice rows: markup, card discount and the rounding modes.
// Every quantity is a Currency raw value (1/10000); a whole expression such
// as cost x (100 + markup) / 100 is computed exactly in 128 bits and stored
// back once, half to even, which is what the original's extended-precision
// arithmetic gave for every price a shop meets.

#include "app/InvoiceType.h"

namespace {

constexpr int64_t Scale = Currency::Scale;
/// 100 % as a raw Currency value.
constexpr int64_t Hundred = 100 * Scale;
/// The smallest cost that keeps its percents (0.01).
constexpr Currency MinCost = Currency::FromRaw(Scale / 100);

/// Value x (100 + Percent) / 100, one rounding half to even.
Currency AddPercent(Currency Value, Currency Percent)
{
    const __int128 Factor = __int128(Hundred) + Percent.Raw();
    return Currency::FromRaw(DivRoundHalfEven(__int128(Value.Raw()) * Factor, Hundred));
}

/// Value x (100 - Percent) / 100, one rounding half to even.
Currency SubtractPercent(Currency Value, Currency Percent)
{
    const __int128 Factor = __int128(Hundred) - Percent.Raw();
    return Currency::FromRaw(DivRoundHalfEven(__int128(Value.Raw()) * Factor, Hundred));
}

/// A raw value computed in 128 bits as a Currency; raises EOverflow, as the
/// runtime's arithmetic does, when it leaves the Currency range (a price
/// near the largest Currency rounded up to the next step).
Currency FromWide(__int128 Raw)
{
    return Currency::FromRaw(DivRoundHalfEven(Raw, 1));
}

/// Raw value rounded half to even to a multiple of Step (raw).
Currency RoundHalfEvenTo(__int128 Raw, int64_t Step)
{
    return FromWide(__int128(DivRoundHalfEven(Raw, Step)) * Step);
}

/// Raw value rounded to a multiple of Step (raw), halves away from zero.
Currency RoundHalfUpTo(int64_t Raw, int64_t Step)
{
    const __int128 Half = Step / 2;
    const __int128 Shifted = Raw >= 0 ? __int128(Raw) + Half : __int128(Raw) - Half;
    return FromWide(Shifted / Step * Step);
}

/// The percent that takes From down to To: (From - To) x 100 / From, to
/// four decimals. Raises EZeroDivide when From is 0.
Currency PercentBetween(Currency From, Currency To)
{
    const __int128 Diff = __int128(From.Raw()) - To.Raw();
    return Currency::FromRaw(DivRoundHalfEven(Diff * Hundred, From.Raw()));
}

/// The markup that takes Cost up to Price: (Price - Cost) x 100 / Cost, to
/// four decimals. Raises EZeroDivide when Cost is 0.
Currency MarkupBetween(Currency Cost, Currency Price)
{
    const __int128 Diff = __int128(Price.Raw()) - Cost.Raw();
    return Currency::FromRaw(DivRoundHalfEven(Diff * Hundred, Cost.Raw()));
}

/// The exact product A x B (eight decimals) rounded once to whole kopecks,
/// halves away from zero; raises EOverflow outside Currency.
Currency ProductToKopecks(Currency A, Currency B)
{
    const __int128 Product = __int128(A.Raw()) * B.Raw();
    const __int128 Kopeck = __int128(Scale) * (Scale / 100);
    const __int128 Half = Kopeck / 2;
    const __int128 Kopecks = (Product >= 0 ? Product + Half : Product - Half) / Kopeck;
    return FromWide(Kopecks * (Scale / 100));
}

}  // namespace

Currency RoundPriceCoarse(Currency Value)
{
    const int64_t V = Value.Raw();
    // The bounds are mixed on purpose: 2.00 takes the 0.05 step, 10.00 the
    // 0.50 step, 50.00 whole roubles and 1000.00 the 10-rouble step.
    if (V <= Scale / 2)
        return Value;
    if (V <= 2 * Scale)
        return RoundHalfUpTo(V, Scale / 20);
    if (V < 10 * Scale)
        return RoundHalfUpTo(V, Scale / 10);
    if (V < 50 * Scale)
        return RoundHalfUpTo(V, Scale / 2);
    if (V < 1000 * Scale)
        return RoundHalfUpTo(V, Scale);
    return RoundHalfUpTo(V, 10 * Scale);
}

Currency TshInvoiceTovar::RoundPrice(Currency Value, Byte RoundMode, bool NoRounding) const
{
    if (NoRounding)
        return Value;
    switch (RoundMode) {
    case RoundModeToRouble:
        return RoundHalfEvenTo(__int128(Value.Raw()) + 45 * Scale / 100, Scale);
    case RoundModeCoarse:
        return RoundPriceCoarse(Value);
    default:
        // Mode 0 and any unknown mode: whole kopecks.
        return RoundHalfEvenTo(Value.Raw(), Scale / 100);
    }
}

void TshInvoiceTovar::Calc(Byte RoundMode, Currency AMarkup, Currency ADiscount)
{
    // Counted however the pricing ends: a failure may leave the row half
    // priced for its caller to put back.
    const struct Counted {
        TshInvoiceTovar* Row;
        ~Counted() { Row->Changed(); }
    } Count{this};
    const bool NoRounding = AMarkup == Currency() && ADiscount == Currency();
    Price = RoundPrice(AddPercent(PriceOpt, AMarkup), RoundMode, NoRounding);
    PriceDiscount = RoundPrice(SubtractPercent(Price, ADiscount), RoundMode, NoRounding);
    if (PriceOpt >= MinCost) {
        Markup = AMarkup;
        Discount = ADiscount;
    } else {
        Markup = Currency();
        Discount = Currency();
    }
    Calculated = !NoRounding;
}

void TshInvoiceTovar::CalcKeepingPrices(Byte RoundMode, Currency ADiscount)
{
    // A price that its percent gives again (to the percent's four decimals)
    // and that the rounding mode leaves as it is stays: priced anew from
    // the percent it is the same price, except for one typed, which came
    // back a kopeck or more off when the card price or the quantity was
    // edited after it. The card price stays only while its discount does.
    const bool NoRounding = Markup == Currency() && ADiscount == Currency();
    const auto Rounded = [&](Currency Value) {
        return RoundPrice(Value, RoundMode, NoRounding) == Value;
    };
    const bool KeepPrice =
        PriceOpt != Currency() && MarkupBetween(PriceOpt, Price) == Markup && Rounded(Price);
    const Currency NewPrice =
        KeepPrice ? Price : RoundPrice(AddPercent(PriceOpt, Markup), RoundMode, NoRounding);
    const bool KeepCard = KeepPrice && ADiscount == Discount && Price != Currency()
                          && PercentBetween(Price, PriceDiscount) == Discount
                          && Rounded(PriceDiscount);
    const Currency NewPriceDiscount =
        KeepCard ? PriceDiscount
                 : RoundPrice(SubtractPercent(NewPrice, ADiscount), RoundMode, NoRounding);
    Calc(RoundMode, Markup, ADiscount);
    Price = NewPrice;
    PriceDiscount = NewPriceDiscount;
}

void TshInvoiceTovar::RecalcFromPrices(Byte RoundMode, Currency AMarkup, Currency ADiscount,
                                       Currency NewPrice, Currency NewPriceDiscount)
{
    if (AMarkup != NotGiven)
        return RecalcAfterEdit(RoundMode, RowEdit::Markup, AMarkup);
    if (ADiscount != NotGiven)
        return RecalcAfterEdit(RoundMode, RowEdit::Discount, ADiscount);
    if (NewPrice != NotGiven)
        return RecalcAfterEdit(RoundMode, RowEdit::Price, NewPrice);
    if (NewPriceDiscount != NotGiven)
        return RecalcAfterEdit(RoundMode, RowEdit::PriceDiscount, NewPriceDiscount);
    RecalcAfterEdit(RoundMode, RowEdit::None, Currency());
}

void TshInvoiceTovar::RecalcAfterEdit(Byte RoundMode, RowEdit What, Currency Value)
{
    // Each case derives its percents before Calc touches the row, so a
    // division by zero leaves the row as it was.
    switch (What) {
    case RowEdit::Markup: {
        const Currency EffDiscount =
            Markup < MinCost ? Currency() : PercentBetween(Price, PriceDiscount);
        Calc(RoundMode, Value, EffDiscount);
        return;
    }
    case RowEdit::Discount:
        CalcKeepingPrices(RoundMode, Value);
        return;
    case RowEdit::Price: {
        const Currency NewMarkup = MarkupBetween(PriceOpt, Value);
        Currency EffDiscount;
        if (Markup >= MinCost) {
            // To a whole percent, half to even.
            const __int128 Diff = __int128(Price.Raw()) - PriceDiscount.Raw();
            EffDiscount = FromWide(__int128(DivRoundHalfEven(Diff * 100, Price.Raw())) * Scale);
        }
        // The markup keeps four decimals: priced from it, a price of a cost
        // above 10 000 came back a kopeck or more off the one typed. The
        // price is the one typed, rounded as the exact markup prices it.
        const bool NoRounding = NewMarkup == Currency() && EffDiscount == Currency();
        const Currency Typed = RoundPrice(Value, RoundMode, NoRounding);
        const Currency TypedDiscount =
            RoundPrice(SubtractPercent(Typed, EffDiscount), RoundMode, NoRounding);
        Calc(RoundMode, NewMarkup, EffDiscount);
        Price = Typed;
        PriceDiscount = TypedDiscount;
        return;
    }
    case RowEdit::PriceDiscount: {
        // The card price typed, as the retail price typed above.
        const Currency NewDiscount = PercentBetween(Price, Value);
        const bool NoRounding = Markup == Currency() && NewDiscount == Currency();
        const Currency Typed = RoundPrice(Value, RoundMode, NoRounding);
        CalcKeepingPrices(RoundMode, NewDiscount);
        PriceDiscount = Typed;
        return;
    }
    case RowEdit::Quantity:
        CalcKeepingPrices(RoundMode, Discount);
        return;
    case RowEdit::None:
        Calc(RoundMode, Markup, Discount);
        return;
    }
}

Currency TshInvoiceTovar::GetCostSum() const
{
    return ProductToKopecks(PriceOpt, Kolvo);
}

Currency TshInvoiceTovar::GetRetailSum() const
{
    return ProductToKopecks(Price, Kolvo);
}

Currency TshInvoiceTovar::GetDiscountSum() const
{
    return ProductToKopecks(PriceDiscount, Kolvo);
}
