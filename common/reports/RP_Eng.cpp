/*
 * Holds shared helpers for the report engine: band names in two languages, conversion between
 * hundredths of a millimetre and 96-DPI pixels, a palette index for colors, rectangle tests,
 * substring search, drawing of an XOR-style selection frame, and the template stream primitives.
 * Most stream readers and writers pass straight to the common/base ones. ReadString keeps its own
 * checks, and a damaged template ends in an Exception built by RaiseReportLoadError with a fixed
 * text and an optional detail line.
 */
#include "common/reports/RP_Eng.h"

#include "common/base/Funcs.h"
#include "platform/classes/Streams.h"
#include "platform/forms/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"

#include <string_view>

namespace {

// Sixteen fixed colors, then RP_NoColor at index 16, which is also what ColorToIndex returns for
// any color not in the table.
constexpr TColor ColorTable[17] = {
    0xFFFFFF, 0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
    0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00,
    RP_NoColor,
};

constexpr const char* LatinBandNames[BandTypeCount] = {
    "Report title", "Report summary", "Page header", "Page footer", "Master header",
    "Master data", "Master footer", "Detail header", "Detail data", "Detail footer",
    "Subdetail header", "Subdetail data", "Subdetail footer", "Overlay", "",
};

constexpr const char* RussianBandNames[BandTypeCount] = {
    "Заголовок отчета"_c, "Итог по отчету"_c, "Шапка страницы"_c, "Подвал страницы"_c,
    "Заголовок основных"_c, "Основные данные"_c, "Итог основных"_c,
    "Заголовок детализированых"_c, "Детализированые данные"_c, "Итог детализированых"_c,
    "Заголовок подчиненных"_c, "Подчиненные данные"_c, "Итог подчиненных"_c,
    "Фоновый слой"_c, "",
};

const char* const SReportLoadError = "Error loading report from file";

}  // namespace

AnsiString BandTypeName(int BandType, bool Russian)
{
    if (BandType < 0 || BandType >= BandTypeCount)
        BandType = btNone;
    // A type outside the table is named as btNone.
    return Russian ? RussianBandNames[BandType] : LatinBandNames[BandType];
}

// Whole numbers times 96 or 2540 are exact in a double, so the one division
// meets an exact half where there is one and rounds it to even.
int HundredthsMMToPixels(int Value)
{
    // 2540 hundredths of a millimetre make one inch of 96 pixels; for example, 1270 gives 48, and
    // 1000 gives 37.795, which rounds to 38.
    return static_cast<int>(Round(static_cast<Extended>(Value) * 96.0 / 2540.0));
}

int PixelsToHundredthsMM(int Value)
{
    // 96 pixels give 2540, and 1 pixel gives 26.458, which rounds to 26.
    return static_cast<int>(Round(static_cast<Extended>(Value) * 2540.0 / 96.0));
}

int ColorToIndex(TColor Color)
{
    for (int I = 0; I < 17; ++I)
        if (ColorTable[I] == Color)
            return I;
    return 16;
}

TColor IndexToColor(int Index)
{
    if (Index < 0 || Index > 16)
        return 0;
    return ColorTable[Index];
}

bool PointInRectInclusive(const TRect& R, const TPoint& P)
{
    return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

// Code 1 means the rectangles do not meet. Edges that only touch count as meeting, since the tests
// are strict. Code 0 means A lies wholly inside B, corners included. Code 2 means they overlap in
// part. For example, A (0,0,5,5) and B (5,5,10,10) meet at one corner, and because A's top-left
// lies outside B, the code is 2.
bool ClassifyRect(const TRect& A, const TRect& B, int& Code)
{
    if (A.Left > B.Right || A.Right < B.Left || A.Top > B.Bottom || A.Bottom < B.Top)
        Code = 1;
    else if (PointInRectInclusive(B, A.TopLeft()) && PointInRectInclusive(B, A.BottomRight()))
        Code = 0;
    else
        Code = 2;
    return Code == 0;
}

// Start and the result are 1-based, and 0 means not found. Without case sensitivity, both strings
// are upper-cased first. For example, "b" in "abcb" from Start 3 is found at offset 3, so the
// result is 4.
int FindTextFrom(const AnsiString& Sub, const AnsiString& S, int Start, bool CaseSensitive)
{
    if (Start < 1)
        Start = 1;
    if (Sub.IsEmpty() || Start > S.Length())
        return 0;
    const AnsiString Needle = CaseSensitive ? Sub : AnsiUpperCase(Sub);
    const AnsiString Hay = CaseSensitive ? S : AnsiUpperCase(S);
    const size_t At = Hay.View().find(Needle.View(), static_cast<size_t>(Start - 1));
    return At == std::string_view::npos ? 0 : static_cast<int>(At) + 1;
}

void ClearExtentRecord(ExtentRecord& Rec)
{
    Rec = ExtentRecord();
}

void DrawSelectionRect(TCanvas* Canvas, const TRect& R)
{
    Canvas->Pen()->SetColor(clBlack);
    // pmNot inverts the pixels under the frame, so drawing the same rectangle again erases it. The
    // pen mode and brush style are put back afterwards.
    Canvas->Pen()->SetMode(pmNot);
    Canvas->Pen()->SetWidth(2);
    Canvas->Brush()->SetStyle(bsClear);
    Canvas->Rectangle(R);
    Canvas->Pen()->SetMode(pmCopy);
    Canvas->Brush()->SetStyle(bsSolid);
}

namespace RP_Eng {

// Templates share the data files' encoding: the primitives are those of
// common/base. Only ReadString keeps its own texts for a damaged string.
static_assert(StrPrefixShort == StrTagShort && StrPrefixLong == StrTagLong);

void WriteInteger(TStream& Stream, Integer Value)
{
    ::WriteInteger(Stream, Value);
}

Integer ReadInteger(TStream& Stream)
{
    return ::ReadInteger(Stream);
}

void WriteByte(TStream& Stream, Byte Value)
{
    ::WriteByte(Stream, Value);
}

Byte ReadByte(TStream& Stream)
{
    return ::ReadByte(Stream);
}

void WriteBoolean(TStream& Stream, bool Value)
{
    ::WriteBoolean(Stream, Value);
}

bool ReadBoolean(TStream& Stream)
{
    return ::ReadBoolean(Stream);
}

void WriteString(TStream& Stream, const AnsiString& S)
{
    ::WriteString(Stream, S);
}

AnsiString ReadString(TStream& Stream)
{
    Integer Len = 0;
    // The prefix byte picks either a one-byte length or an Integer length, and any other prefix
    // stops the read with EReadError.
    switch (::ReadByte(Stream)) {
    case StrPrefixShort: Len = ::ReadByte(Stream); break;
    case StrPrefixLong:
        Len = ::ReadInteger(Stream);
        // A damaged template may claim up to 2 GB here; refuse it before
        // allocating instead of failing after.
        if (Len < 0 || Len > BytesLeft(Stream))
            RaiseReportLoadError();
        break;
    default:
        throw EReadError("ReadString: Ошибка чтения"_a);
    }
    AnsiString Result;
    Result.SetLength(Len);
    if (Len > 0)
        Stream.ReadBuffer(Result.Data(), Len);
    return Result;
}

void WriteIntegerTag(TStream& Stream, Byte Tag, Integer Value)
{
    WriteIntegerField(Stream, Tag, Value);
}

void WriteBooleanTag(TStream& Stream, Byte Tag, bool Value)
{
    WriteBooleanField(Stream, Tag, Value);
}

void WriteStringTag(TStream& Stream, Byte Tag, const AnsiString& Value)
{
    WriteStringField(Stream, Tag, Value);
}

Int64 BytesLeft(TStream& Stream)
{
    // A position past the end counts as zero bytes left rather than a negative number.
    const Int64 Left = Stream.Size() - Stream.Position();
    return Left > 0 ? Left : 0;
}

}  // namespace RP_Eng

void RaiseReportLoadError(const AnsiString& Detail)
{
    if (Detail.IsEmpty())
        throw Exception(SReportLoadError);
    // The detail goes on its own line under the fixed load-error text.
    throw Exception(AnsiString(SReportLoadError) + "\r\n" + Detail);
}

void CheckReportLoad(bool Condition)
{
    if (!Condition)
        RaiseReportLoadError();
}

void RaiseNotConfigFile()
{
    RaiseReportLoadError("File is not a Report configfile");
}

void RaiseUnknownDataPrefix(int Tag)
{
    // The tag is shown in decimal; for example, 7 gives "Unknown DataPrefix [7]".
    RaiseReportLoadError("Unknown DataPrefix [" + IntToStr(Tag) + "]");
}
