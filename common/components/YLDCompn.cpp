/*
 * Implements the number edits and the string helpers they use. Tyl_CustomNumEdit keeps FValue and
 * the edit text in step. Entering the edit makes Reformat write FValue as plain text. Each typed
 * key is checked against the text it would produce. Leaving the edit converts the text back
 * through TextToValue and CheckValue. Unfocused, Paint draws DisplayText through DisplayFormat
 * instead of the edit's own text. The currency edit routes conversion and formatting through
 * Currency, whose raw value is the amount times 10000. The integer edit admits only digits and
 * refuses pastes beyond the Integer range.
 */
#include "common/components/YLDCompn.h"

#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/winapi/Messages.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <cmath>

// ---- string routines ----------------------------------------------------------------------------

AnsiString RemoveChars(const AnsiString& Chars, const AnsiString& S)
{
    // Each character of Chars goes into a set once, so membership per character of S is one
    // lookup; S is indexed from 1.
    const TCharSet Set = TCharSet::Of(Chars);
    std::string Result;
    for (int I = 1; I <= S.Length(); ++I)
        if (!Set.Contains(S[I]))
            Result += S[I];
    return AnsiString(std::move(Result));
}

AnsiString ReplicateStr(const AnsiString& S, int Count)
{
    AnsiString Result;
    for (int I = 0; I < Count; ++I)
        Result += S;
    return Result;
}

bool IsValidFloat(const AnsiString& S, Extended& Value, bool CurrencyMode)
{
    const TFormatSettings& FS = FormatSettings();
    // The thousands separator and blanks are not admitted, so text that still holds them fails
    // here: callers pass it through NormalizeNumText first.
    const TCharSet Allowed = TCharSet::Of("+-0123456789Ee") + TCharSet {FS.DecimalSeparator};
    for (int I = 1; I <= S.Length(); ++I)
        if (!Allowed.Contains(S[I]))
            return false;
    // Currency conversion keeps four decimals, so a number such as 1.23456 converts differently
    // than as a plain float.
    if (CurrencyMode) {
        Currency C;
        if (!TryStrToCurr(S, C))
            return false;
        Value = C.ToDouble();
        return true;
    }
    return TryStrToFloat(S, Value);
}

AnsiString NormalizeNumText(const AnsiString& Text)
{
    const TFormatSettings& FS = FormatSettings();
    // Example with decimal separator ',' and thousands separator ' ': "1 234,50 " becomes
    // "1234,50".
    AnsiString S = TrimRight(Text);
    S = RemoveChars(" ", S);
    // When both separators are the same character, removing it would also delete the decimal
    // point, so it is kept.
    if (FS.ThousandSeparator != FS.DecimalSeparator)
        S = RemoveChars(AnsiString(FS.ThousandSeparator), S);
    // An empty field and a lone minus sign convert as zero, so clearing the edit or starting a
    // negative number is no error.
    if (S.IsEmpty())
        return "0";
    if (S == "-")
        return "-0";
    return S;
}

// ---- Tyl_CustomNumEdit -------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(Tyl_CustomNumEdit,
    Property("BeepOnError", &Tyl_CustomNumEdit::BeepOnError, &Tyl_CustomNumEdit::SetBeepOnError),
    Property("DecimalPlaces", &Tyl_CustomNumEdit::DecimalPlaces, &Tyl_CustomNumEdit::SetDecimalPlaces),
    Property("DisplayFormat", &Tyl_CustomNumEdit::DisplayFormat, &Tyl_CustomNumEdit::SetDisplayFormat),
    Property("MaxValue", &Tyl_CustomNumEdit::MaxValue, &Tyl_CustomNumEdit::SetMaxValue),
    Property("MinValue", &Tyl_CustomNumEdit::MinValue, &Tyl_CustomNumEdit::SetMinValue))

Tyl_CustomNumEdit::Tyl_CustomNumEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner)
{
    // A maximum length of 0 sets no length limit; the key checks alone decide what can be typed.
    SetMaxLength(0);
    FBeepOnError = true;
    FAlignment = taRightJustify;
    // The class is named explicitly, so this reads the base default even for derived edits, whose
    // constructors set their own format afterwards.
    FDisplayFormat = Tyl_CustomNumEdit::GetDefaultDisplayFormat();
    FDecimalPlaces = 2;
    // FValue is still 0 here, so the first text is "0".
    Reformat();
}

Tyl_CustomNumEdit::~Tyl_CustomNumEdit() = default;

Extended Tyl_CustomNumEdit::CheckValue(Extended V) const
{
    // Equal limits, including both 0, mean no limit at all.
    if (FMinValue == FMaxValue)
        return V;
    if (FMaxValue > FMinValue) {
        if (V < FMinValue)
            return FMinValue;
        if (V > FMaxValue)
            return FMaxValue;
        return V;
    }
    // Limits given the wrong way round: a 0 means "no limit on that side".
    if (FMaxValue == 0 && V < FMinValue)
        return FMinValue;
    // With MinValue 10 and MaxValue 0, 3 becomes 10 by the check above, while 500 passes because 0
    // sets no upper limit. With MinValue 0 and MaxValue -5, this line turns 7 into -5.
    if (FMinValue == 0 && V > FMaxValue)
        return FMaxValue;
    return V;
}

namespace {

/// A text deleting leaves in a number edit ("5e" from "5e2") is no number:
/// the runtime's English conversion text would reach the operator.
[[noreturn]] void RaiseNotANumber(const AnsiString& Text)
{
    throw EConvertError("Введено не число: \""_a + Text + "\"");
}

}  // namespace

Extended Tyl_CustomNumEdit::TextToValue(const AnsiString& Text)
{
    Extended Value = 0;
    // The text is normalized first, so "1 234" or an empty field converts; anything else raises
    // with the text as the operator typed it.
    if (!TryStrToFloat(NormalizeNumText(Text), Value))
        RaiseNotANumber(Text);
    return CheckValue(Value);
}

AnsiString Tyl_CustomNumEdit::FormatWith(const AnsiString& Format, Extended Value)
{
    return FormatFloat(Format, Value);
}

AnsiString Tyl_CustomNumEdit::FormatDisplayText(Extended Value)
{
    return FormatWith(FDisplayFormat, Value);
}

AnsiString Tyl_CustomNumEdit::GetDefaultDisplayFormat()
{
    return ",0.00";
}

bool Tyl_CustomNumEdit::TryTextValue(Extended& Value)
{
    try {
        // TextToValue is virtual, so the currency edit's Currency conversion applies here too.
        Value = TextToValue(Text());
        return true;
    } catch (const EConvertError&) {
        // Painting and pasting must not fail on a text set by the program.
        return false;
    }
}

namespace {

/// Whether Edit's text with Key typed over its selection still reads as a
/// number of at most DecimalPlaces decimals (any number of them while
/// DecimalPlaces is negative); ',' and '.' both stand for the decimal
/// separator.
bool TypedTextIsNumber(TCustomMaskEdit& Edit, char Key, int DecimalPlaces, bool CurrencyMode)
{
    const TFormatSettings& FS = FormatSettings();
    AnsiString S = Edit.Text();
    // A selection start past the text's end is clamped, so the key is appended at the end.
    const int Start = std::min(Edit.SelStart(), S.Length());
    S = S.SubString(1, Start) + AnsiString(Key) +
        S.SubString(Start + Edit.SelLength() + 1, S.Length());
    for (int I = 1; I <= S.Length(); ++I)
        if (S[I] == ',' || S[I] == '.')
            S[I] = FS.DecimalSeparator;
    // A lone sign is the start of a number being typed.
    S = NormalizeNumText(S);
    // Example with separator '.' and DecimalPlaces 2: "12.3" plus '4' gives "12.34", which has 5 −
    // 3 = 2 decimals and passes. A further '5' gives 3 decimals and is refused.
    const int Dec = S.Pos(AnsiString(FS.DecimalSeparator));
    if (Dec > 0 && DecimalPlaces >= 0 && S.Length() - Dec > DecimalPlaces)
        return false;
    Extended V = 0;
    return IsValidFloat(S, V, CurrencyMode);
}

}  // namespace

bool Tyl_CustomNumEdit::IsValidChar(char Key)
{
    return TypedTextIsNumber(*this, Key, FDecimalPlaces, /*CurrencyMode=*/false);
}

void Tyl_CustomNumEdit::Refuse()
{
    if (FBeepOnError)
        MessageBeep(0);
}

void Tyl_CustomNumEdit::KeyPress(char& Key)
{
    // Keys below 32 are control keys such as Backspace, and they skip the number check.
    const auto B = static_cast<unsigned char>(Key);
    if (Key == '.' || Key == ',')
        Key = FormatSettings().DecimalSeparator;
    if (B > 31 && !IsValidChar(Key)) {
        Refuse();
        Key = 0;
        return;
    }
    // The form gets the key as VK_RETURN or VK_ESCAPE so its default or cancel button reacts; Key
    // 0 keeps the edit from handling it too.
    if (Key == '\n' || Key == '\r' || Key == '\x1B') {
        if (TCustomForm* Form = GetParentForm(this))
            Form->Perform(CM_DIALOGKEY, Key == '\x1B' ? VK_ESCAPE : VK_RETURN, 0);
        // Reformat rewrites the text from FValue, dropping what was typed since the value was last
        // read.
        if (Key == '\x1B') {
            Reformat();
            SelectAll();
        }
        Key = 0;
        return;
    }
    inherited::KeyPress(Key);
}

Extended Tyl_CustomNumEdit::AsFloat()
{
    // At design time the stored value is returned without reading the text, so a designer never
    // raises a conversion error.
    if (!ComponentState().Contains(csDesigning))
        FValue = TextToValue(Text());
    return FValue;
}

void Tyl_CustomNumEdit::SetAsFloat(Extended Value)
{
    // The text typed since the value was last read counts as the value
    // now: setting the number it shows changes nothing, another one does.
    Extended Shown = FValue;
    if (TryTextValue(Shown))
        FValue = Shown;
    const Extended V = CheckValue(Value);
    // Returning here leaves the text exactly as typed, without reformatting.
    if (V == FValue)
        return;
    FValue = V;
    Reformat();
    Invalidate();
}

void Tyl_CustomNumEdit::Relimit()
{
    Extended Shown = FValue;
    if (TryTextValue(Shown))
        FValue = Shown;
    // FValue is limited again even when the text is no number, so a new limit always reaches the
    // value.
    FValue = CheckValue(FValue);
    Reformat();
    Invalidate();
}

void Tyl_CustomNumEdit::Reformat()
{
    // The mask has no thousands separator, so the focused text reads back through
    // NormalizeNumText. With DecimalPlaces 2 the mask is "0.##", and 3.10 shows as "3.1".
    AnsiString Mask = "0";
    if (FDecimalPlaces < 0)
        Mask = "0." + ReplicateStr("#", 20);
    else if (FDecimalPlaces > 0)
        Mask = "0." + ReplicateStr("#", FDecimalPlaces);
    // FormatWith is virtual, so the currency edit rounds through Currency here.
    SetText(FormatWith(Mask, FValue));
}

void Tyl_CustomNumEdit::SetMinValue(Extended Value)
{
    if (FMinValue == Value)
        return;
    FMinValue = Value;
    Relimit();
}

void Tyl_CustomNumEdit::SetMaxValue(Extended Value)
{
    if (FMaxValue == Value)
        return;
    FMaxValue = Value;
    Relimit();
}

void Tyl_CustomNumEdit::SetDecimalPlaces(int Value)
{
    FDecimalPlaces = Value;
    Reformat();
    Invalidate();
}

void Tyl_CustomNumEdit::SetDisplayFormat(const AnsiString& Value)
{
    // The trimmed text is compared, so a format differing only in surrounding blanks changes
    // nothing.
    AnsiString F = Trim(Value);
    if (F.IsEmpty())
        F = GetDefaultDisplayFormat();
    if (F == FDisplayFormat)
        return;
    FDisplayFormat = F;
    Invalidate();
    Reformat();
}

void Tyl_CustomNumEdit::SetAlignment(TAlignment Value)
{
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    if (HandleAllocated())
        RecreateWnd();
    Invalidate();
}

void Tyl_CustomNumEdit::CreateParams(TCreateParams& Params)
{
    inherited::CreateParams(Params);
    static const uint32_t Styles[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
    // FAlignment indexes the table as 0 left, 1 right, 2 center.
    Params.Style |= ES_MULTILINE | Styles[FAlignment];
}

AnsiString Tyl_CustomNumEdit::DisplayText()
{
    Extended V = FValue;
    if (TryTextValue(V))
        FValue = V;
    if (FDisplayFormat.IsEmpty())
        return FloatToStr(FValue);
    return FormatDisplayText(FValue);
}

void Tyl_CustomNumEdit::Paint(HDC DC)
{
    // While focused, the window's own text painting runs. The formatted display is drawn only when
    // unfocused.
    if (FFocused || Focused()) {
        inherited::Paint(DC);
        return;
    }
    // The canvas is made on first use and kept; the guard below releases the device context on
    // every exit, also when formatting throws.
    if (!FCanvas)
        FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetHandle(DC);
    struct Detach {
        TCanvas* C;
        ~Detach() { C->SetHandle(nullptr); }
    } Guard {FCanvas.get()};
    TCanvas* C = FCanvas.get();
    const TRect Client = ClientRect();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
    C->FillRect(Client);
    C->Font()->Assign(Font());
    if (!Enabled())
        C->Font()->SetColor(clGrayText);
    const AnsiString S = DisplayText();
    // The low word of EM_GETMARGINS is the left margin. The border adds 1 pixel with Ctl3D and 2
    // without, and 0 with no border.
    const int Margin = LoWord(static_cast<uintptr_t>(Perform(EM_GETMARGINS))) +
        (BorderStyle() == bsNone ? 0 : Ctl3D() ? 1 : 2);
    int X = Margin;
    const int W = C->TextWidth(S);
    // Example: client width 100, text width 40, margin 3 places the text at x = 56.
    if (FAlignment == taRightJustify)
        X = Client.Width() - W - Margin - 1;
    else if (FAlignment == taCenter)
        X = (Client.Width() - W) / 2;
    C->Brush()->SetStyle(bsClear);
    C->TextRect(Client, X, Margin, S);
}

void Tyl_CustomNumEdit::CMEnter(TMessageRecord& Message)
{
    FFocused = true;
    Invalidate();
    // Replaces the formatted look with the plain number before typing starts.
    Reformat();
    inherited::CMEnter(Message);
    // The whole number is selected, so typing replaces it.
    SelectAll();
}

void Tyl_CustomNumEdit::CMExit(TMessageRecord& Message)
{
    // If the text is no number this throws before the focused state is cleared.
    FValue = TextToValue(Text());
    FFocused = false;
    SetSelStart(0);
    SetSelLength(0);
    Invalidate();
    inherited::CMExit(Message);
}

void Tyl_CustomNumEdit::WMLButtonDown(TWMMouse& Message)
{
    // Only a click on an unfocused edit later selects all.
    FClickEntered = !Focused();
    inherited::WMLButtonDown(Message);
}

void Tyl_CustomNumEdit::WMLButtonUp(TWMMouse& Message)
{
    inherited::WMLButtonUp(Message);
    // A number is mostly typed anew: the click that enters the edit does not
    // put the caret into the old one, so that typing replaces it.
    const bool Entered = FClickEntered;
    FClickEntered = false;
    // A click that dragged a selection keeps it.
    if (Entered && Focused() && SelLength() == 0)
        SelectAll();
}

void Tyl_CustomNumEdit::CMFontChanged(TMessageRecord& Message)
{
    inherited::CMFontChanged(Message);
    Invalidate();
}

void Tyl_CustomNumEdit::WMPaste(TMessage& Message)
{
    // A paste makes the tabs between cells spaces, and spaces are taken for
    // thousands separators: "123,50<tab>45" would read as 123,5045.
    if (Clipboard()->TextHoldsCells()) {
        Refuse();
        return;
    }
    // Kept so an unreadable paste can be undone.
    const AnsiString Before = Text();
    inherited::WMPaste(Message);
    Extended V = 0;
    // What the clipboard held may be no number: keep the old text rather
    // than a value that cannot be read.
    if (!TryTextValue(V)) {
        // Both the text and FValue stay as before the paste.
        SetText(Before);
        Refuse();
        return;
    }
    FValue = V;
}

// ---- the published edits --------------------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(Tyl_FloatEdit,
    Property("Value", &Tyl_FloatEdit::Value, &Tyl_FloatEdit::SetValue))

Tyl_FloatEdit::Tyl_FloatEdit(TComponent* AOwner) : Tyl_CustomNumEdit(AOwner)
{
    // Tyl_FloatEdit's default is empty, so DisplayText falls back to FloatToStr.
    FDisplayFormat = GetDefaultDisplayFormat();
}

Tyl_FloatEdit::~Tyl_FloatEdit() = default;

AnsiString Tyl_FloatEdit::GetDefaultDisplayFormat()
{
    return "";
}

PRICETAGS_DEFINE_CLASS(Tyl_CurrencyEdit,
    Property("Value", &Tyl_CurrencyEdit::Value, &Tyl_CurrencyEdit::SetValue))

Tyl_CurrencyEdit::Tyl_CurrencyEdit(TComponent* AOwner) : Tyl_CustomNumEdit(AOwner)
{
    // The default format takes the locale's money decimals; editing then
    // allows two places, as the base edit does.
    FDecimalPlaces = FormatSettings().CurrencyDecimals;
    FDisplayFormat = GetDefaultDisplayFormat();
    FDecimalPlaces = 2;
    Reformat();
}

Tyl_CurrencyEdit::~Tyl_CurrencyEdit() = default;

Currency Tyl_CurrencyEdit::Value()
{
    // Example: 12.345 gives Round(123450), a raw value of 123450.
    return Currency::FromRaw(Round(AsFloat() * 10000));
}

void Tyl_CurrencyEdit::SetValue(Currency V)
{
    SetAsFloat(static_cast<Extended>(V.Raw()) / 10000);
}

void Tyl_CurrencyEdit::SetDecimalPlaces(int Value)
{
    // Example: -1 takes the locale's money decimals, -5 gives 2, and 7 gives 4.
    if (Value == -1)
        Value = FormatSettings().CurrencyDecimals;
    else if (Value < 0)
        Value = 2;
    else if (Value > 4)
        Value = 4;
    FDecimalPlaces = Value;
    FDisplayFormat = GetDefaultDisplayFormat();
    Reformat();
    Invalidate();
}

Extended Tyl_CurrencyEdit::TextToValue(const AnsiString& Text)
{
    Currency C;
    if (!TryStrToCurr(NormalizeNumText(Text), C))
        RaiseNotANumber(Text);
    // Dividing the raw value by 10000 turns it back into the amount, so the value keeps Currency's
    // four-decimal precision.
    return CheckValue(static_cast<Extended>(C.Raw()) / 10000);
}

AnsiString Tyl_CurrencyEdit::FormatWith(const AnsiString& Format, Extended Value)
{
    // Rounding to a raw value first makes formatting match what Value returns.
    return FormatCurr(Format, Currency::FromRaw(Round(Value * 10000)));
}

AnsiString Tyl_CurrencyEdit::GetDefaultDisplayFormat()
{
    const TFormatSettings& FS = FormatSettings();
    // Example: with 2 decimals, CurrencyFormat 3 and sign "$", the format is ',0.00 "$";-,0.00
    // "$"'.
    const AnsiString Number = ",0." + ReplicateStr("0", std::max(FDecimalPlaces, 0));
    // The money sign is quoted: its "." is no decimal point.
    const AnsiString Sign = "\"" + FS.CurrencyString + "\"";
    AnsiString S;
    switch (FS.CurrencyFormat) {
    case 0: S = Sign + Number; break;
    case 1: S = Number + Sign; break;
    case 2: S = Sign + " " + Number; break;
    default: S = Number + " " + Sign; break;
    }
    // The second section formats negative values; it carries no sign of its own, so "-" is written
    // into it.
    return S + ";-" + S;
}

bool Tyl_CurrencyEdit::IsValidChar(char Key)
{
    return TypedTextIsNumber(*this, Key, FDecimalPlaces, /*CurrencyMode=*/true);
}

PRICETAGS_DEFINE_CLASS(Tyl_IntegerEdit,
    Property("Value", &Tyl_IntegerEdit::Value, &Tyl_IntegerEdit::SetValue))

Tyl_IntegerEdit::Tyl_IntegerEdit(TComponent* AOwner) : Tyl_CustomNumEdit(AOwner)
{
    FDisplayFormat = GetDefaultDisplayFormat();
    FDecimalPlaces = 0;
    Reformat();
}

Tyl_IntegerEdit::~Tyl_IntegerEdit() = default;

Integer Tyl_IntegerEdit::Value()
{
    // Round takes halves to even, so 2.5 gives 2.
    return static_cast<Integer>(Round(AsFloat()));
}

void Tyl_IntegerEdit::WMPaste(TMessage& Message)
{
    const AnsiString Before = Text();
    // The inherited paste has already stored the pasted value in FValue, so the old one is saved
    // beforehand.
    const Extended OldValue = FValue;
    inherited::WMPaste(Message);
    // Typing keeps the text an Integer, but a pasted one may go past it,
    // and Value would hand it back wrapped round to another sign. Round
    // takes halves to even: -2147483648.5 still reads as the smallest.
    if (FValue >= -2147483648.5 && FValue < 2147483647.5)
        return;
    // The text and value go back together.
    SetText(Before);
    FValue = OldValue;
    if (FBeepOnError)
        MessageBeep(0);
}

AnsiString Tyl_IntegerEdit::GetDefaultDisplayFormat()
{
    return "0";
}

bool Tyl_IntegerEdit::IsValidChar(char Key)
{
    // Minus and separators are refused, so a negative number cannot be typed. A space passes
    // because NormalizeNumText removes it.
    if (Key != ' ' && (Key < '0' || Key > '9'))
        return false;
    AnsiString S = Text();
    const int Start = std::min(SelStart(), S.Length());
    S = S.SubString(1, Start) + AnsiString(Key) + S.SubString(Start + SelLength() + 1, S.Length());
    Integer V = 0;
    // Example: "12" with '3' typed at the end gives "123", which converts. Digits that would pass
    // the Integer range fail to convert and are refused.
    return TryStrToInt(NormalizeNumText(S), V);
}
