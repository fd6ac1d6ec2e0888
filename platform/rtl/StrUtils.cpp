/*
 * Provides the CP1251 string routines: byte-wise case mapping, a linguistic compare driven by a
 * per-byte weight table, plain byte and ASCII compares, trimming, 1-based position edits, quoting
 * and replacing. The linguistic compares share one table, built on first use and read-only after
 * that. Every case mapping goes through MapBytes, which maps byte for byte and so keeps the
 * length; StringReplace relies on this to use positions found in an upper-cased copy. Positions
 * follow AnsiString's indexing, from 1 to Length.
 */
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// ---- collation ----------------------------------------------------------------

/// Weights of one byte for the linguistic compare: Primary orders letters
/// and signs, Secondary tells Ё from Е, Tertiary tells upper from lower case.
struct Weight {
    uint16_t Primary = 0;
    uint8_t Secondary = 0;
    uint8_t Tertiary = 0;
};

// Indexed by the byte's unsigned value, so bytes 0x80..0xFF get their own entries.
struct CollationTable {
    Weight W[256];
};

// Cyrillic capitals in alphabet order. Ё shares Е's primary weight.
constexpr unsigned char CyrillicOrder[] = {
    0xC0, 0xC1, 0xC2, 0xC3, 0xA5 /*Ґ*/, 0xC4, 0xC5, 0xAA /*Є*/, 0xC6, 0xC7, 0xC8,
    0xB2 /*І*/, 0xAF /*Ї*/, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1,
    0xD2, 0xD3, 0xA1 /*Ў*/, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC,
    0xDD, 0xDE, 0xDF,
    // The remaining letters of other Cyrillic alphabets, in byte order.
    0x80, 0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0xA3, 0xBD,
};
constexpr unsigned char CapitalYo = 0xA8;
constexpr unsigned char CapitalYe = 0xC5;

// Primary weights are handed out in rising order: every byte that is neither digit nor letter in
// byte order, then '0'..'9', then 'A'..'Z', then CyrillicOrder. Both cases of a letter share a
// primary; lower case gets tertiary 0 and upper gets 1, so lower sorts first.
CollationTable MakeCollation()
{
    CollationTable T {};
    uint16_t Next = 1;
    // Signs and control characters first, in byte order.
    for (int B = 0; B < 256; ++B) {
        // Digits are held back here so that they get their own run after all the signs.
        const bool Digit = B >= '0' && B <= '9';
        if (!Digit && !cp1251::IsLetter(static_cast<unsigned char>(B)))
            T.W[B].Primary = Next++;
    }
    for (int B = '0'; B <= '9'; ++B)
        T.W[B].Primary = Next++;
    auto SetLetter = [&T](unsigned char Upper, uint16_t Primary, uint8_t Secondary) {
        const unsigned char Lower = cp1251::ToLower(Upper);
        T.W[Upper] = Weight {Primary, Secondary, 1};
        T.W[Lower] = Weight {Primary, Secondary, 0};
    };
    for (int B = 'A'; B <= 'Z'; ++B)
        SetLetter(static_cast<unsigned char>(B), Next++, 0);
    for (unsigned char B : CyrillicOrder)
        SetLetter(B, Next++, 0);
    // This must run after the CyrillicOrder loop, because it reads Е's primary from there.
    // Secondary 1 puts Ё after Е only when everything else ties.
    SetLetter(CapitalYo, T.W[CapitalYe].Primary, 1);
    return T;
}

// A function-local static, so the table is built once and its initialization is thread-safe.
const CollationTable& Collation()
{
    static const CollationTable Table = MakeCollation();
    return Table;
}

/// Compares the texts level by level: all primary weights first, then the
/// secondary ones, then (when WithCase) case.
int CompareLinguistic(const AnsiString& S1, const AnsiString& S2, bool WithCase)
{
    const CollationTable& T = Collation();
    const int Len1 = S1.Length();
    const int Len2 = S2.Length();
    const int Common = std::min(Len1, Len2);
    auto W1 = [&](int I) { return T.W[static_cast<unsigned char>(S1[I])]; };
    auto W2 = [&](int I) { return T.W[static_cast<unsigned char>(S2[I])]; };
    // Length decides right after the primary pass, before any Ё or case weight. For example, "Ёа"
    // sorts before "Еаб" because its primaries are a prefix of the other's.
    for (int I = 1; I <= Common; ++I)
        if (W1(I).Primary != W2(I).Primary)
            return W1(I).Primary < W2(I).Primary ? -1 : 1;
    if (Len1 != Len2)
        return Len1 < Len2 ? -1 : 1;
    for (int I = 1; I <= Common; ++I)
        if (W1(I).Secondary != W2(I).Secondary)
            return W1(I).Secondary < W2(I).Secondary ? -1 : 1;
    // Without case, "abc" and "ABC" compare 0.
    if (!WithCase)
        return 0;
    for (int I = 1; I <= Common; ++I)
        if (W1(I).Tertiary != W2(I).Tertiary)
            return W1(I).Tertiary < W2(I).Tertiary ? -1 : 1;
    return 0;
}

// Only ASCII letters change, by the 32 between the two cases. CP1251 letters above 0x7F stay as
// they are.
char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; }
char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

template <class Map>
AnsiString MapBytes(const AnsiString& S, Map M)
{
    // Works on a copy, so S is never changed.
    AnsiString Out = S;
    for (char& C : Out.Std())
        C = M(C);
    return Out;
}

// The unsigned cast keeps bytes 0x80..0xFF, which as signed char would be negative, from counting
// as blank.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= ' '; }

}  // namespace

// ---- case ----------------------------------------------------------------------

AnsiString AnsiUpperCase(const AnsiString& S)
{
    return MapBytes(S, [](char C) {
        return static_cast<char>(cp1251::ToUpper(static_cast<unsigned char>(C)));
    });
}

AnsiString AnsiLowerCase(const AnsiString& S)
{
    return MapBytes(S, [](char C) {
        return static_cast<char>(cp1251::ToLower(static_cast<unsigned char>(C)));
    });
}

AnsiString UpperCase(const AnsiString& S) { return MapBytes(S, AsciiUpper); }
AnsiString LowerCase(const AnsiString& S) { return MapBytes(S, AsciiLower); }

// ---- comparison ----------------------------------------------------------------

int AnsiCompareText(const AnsiString& S1, const AnsiString& S2)
{
    return CompareLinguistic(S1, S2, /*WithCase=*/false);
}

bool AnsiSameText(const AnsiString& S1, const AnsiString& S2)
{
    // CompareLinguistic already returns nonzero on different lengths, so the length test only
    // skips the table walk.
    return S1.Length() == S2.Length() && AnsiCompareText(S1, S2) == 0;
}

int AnsiCompareStr(const AnsiString& S1, const AnsiString& S2)
{
    return CompareLinguistic(S1, S2, /*WithCase=*/true);
}

bool AnsiSameStr(const AnsiString& S1, const AnsiString& S2) { return S1 == S2; }

// Returns the difference of the unsigned bytes, not just a sign: "a" vs "B" gives 'A' - 'B' = -1.
// When one text is a prefix of the other, the result is the length difference, so "ab" vs "abc"
// gives -1.
int CompareText(const AnsiString& S1, const AnsiString& S2)
{
    const int Common = std::min(S1.Length(), S2.Length());
    for (int I = 1; I <= Common; ++I) {
        const int C1 = static_cast<unsigned char>(AsciiUpper(S1[I]));
        const int C2 = static_cast<unsigned char>(AsciiUpper(S2[I]));
        if (C1 != C2)
            return C1 - C2;
    }
    return S1.Length() - S2.Length();
}

bool SameText(const AnsiString& S1, const AnsiString& S2)
{
    return S1.Length() == S2.Length() && CompareText(S1, S2) == 0;
}

int CompareStr(const AnsiString& S1, const AnsiString& S2)
{
    const int Common = std::min(S1.Length(), S2.Length());
    for (int I = 1; I <= Common; ++I) {
        const int C1 = static_cast<unsigned char>(S1[I]);
        const int C2 = static_cast<unsigned char>(S2[I]);
        if (C1 != C2)
            return C1 - C2;
    }
    return S1.Length() - S2.Length();
}

// ---- trimming and padding ------------------------------------------------------

AnsiString OneLineText(const AnsiString& Text)
{
    const std::string_view S = Text.View();
    // A text with no break is returned as it is, without a copy.
    if (S.find_first_of("\r\n") == std::string_view::npos)
        return Text;
    std::string Line;
    Line.reserve(S.size());
    for (size_t I = 0; I < S.size(); ++I) {
        // For a CR LF pair the CR is skipped and the LF becomes the single space. "A\r\nB" gives
        // "A B"; "A\n\rB" gives "A  B", since that is an LF and then a lone CR.
        if (S[I] == '\r' && I + 1 < S.size() && S[I + 1] == '\n')
            ++I;
        Line += S[I] == '\r' || S[I] == '\n' ? ' ' : S[I];
    }
    return AnsiString(Line);
}

AnsiString Trim(const AnsiString& S)
{
    int First = 1;
    int Last = S.Length();
    while (First <= Last && IsBlank(S[First]))
        ++First;
    while (Last >= First && IsBlank(S[Last]))
        --Last;
    // An all-blank text leaves First at Length + 1 and Last at Length, so the count is 0 and the
    // result is empty; an empty text gives count 0 as well.
    return S.SubString(First, Last - First + 1);
}

AnsiString TrimLeft(const AnsiString& S)
{
    int First = 1;
    while (First <= S.Length() && IsBlank(S[First]))
        ++First;
    return S.SubString(First, S.Length() - First + 1);
}

AnsiString TrimRight(const AnsiString& S)
{
    int Last = S.Length();
    while (Last >= 1 && IsBlank(S[Last]))
        --Last;
    return S.SubString(1, Last);
}

AnsiString StringOfChar(char Ch, int Count)
{
    // The test comes before the cast because a negative Count would wrap to a huge size_t.
    return Count > 0 ? AnsiString(std::string(static_cast<size_t>(Count), Ch)) : AnsiString();
}

// ---- positions -------------------------------------------------------------------

int Pos(const AnsiString& Substr, const AnsiString& S) { return S.Pos(Substr); }

AnsiString Copy(const AnsiString& S, int Index, int Count)
{
    return S.SubString(Index, Count);
}

void Delete(AnsiString& S, int Index, int Count)
{
    if (Index < 1 || Index > S.Length() || Count <= 0)
        return;
    // Avail is the bytes from Index to the end, and Count is cut to it. For "abcdef", Index 5,
    // Count 10: Avail is 2, giving "abcd".
    const int Avail = S.Length() - Index + 1;
    S.Std().erase(static_cast<size_t>(Index - 1), static_cast<size_t>(std::min(Count, Avail)));
}

void Insert(const AnsiString& Source, AnsiString& S, int Index)
{
    if (Source.IsEmpty())
        return;
    // Index 0 inserts at the front; Index 100 on a 3-byte S becomes 4 and appends.
    const int At = std::clamp(Index, 1, S.Length() + 1);
    S.Std().insert(static_cast<size_t>(At - 1), Source.Std());
}

int LastDelimiter(const AnsiString& Delimiters, const AnsiString& S)
{
    // The delimiters are put into a byte set once, then S is scanned from its end.
    const TCharSet Set = TCharSet::Of(Delimiters);
    for (int I = S.Length(); I >= 1; --I)
        if (Set.Contains(S[I]))
            return I;
    return 0;
}

// ---- quoting ---------------------------------------------------------------------

AnsiString QuotedStr(const AnsiString& S) { return AnsiQuotedStr(S, '\''); }

AnsiString AnsiQuotedStr(const AnsiString& S, char Quote)
{
    AnsiString Out(Quote);
    for (int I = 1; I <= S.Length(); ++I) {
        // For example, it's quoted with ' gives 'it''s'.
        if (S[I] == Quote)
            Out += Quote;
        Out += S[I];
    }
    Out += Quote;
    return Out;
}

AnsiString AnsiExtractQuotedStr(const AnsiString& Src, int& Pos, char Quote)
{
    if (Pos < 1 || Pos > Src.Length() || Src[Pos] != Quote)
        return AnsiString();
    AnsiString Out;
    int I = Pos + 1;
    while (I <= Src.Length()) {
        if (Src[I] == Quote) {
            // The I < Length test keeps Src[I + 1] in range; a quote as the last byte closes the
            // text.
            if (I < Src.Length() && Src[I + 1] == Quote) {
                Out += Quote;
                I += 2;
                continue;
            }
            ++I;  // past the closing quote
            break;
        }
        Out += Src[I];
        ++I;
    }
    // Past the closing quote, or Length + 1 when the loop ran out without one. For Src 'a''b'c
    // from Pos 1, Out is a'b and Pos is 7.
    Pos = I;
    return Out;
}

AnsiString AnsiDequotedStr(const AnsiString& S, char Quote)
{
    int P = 1;
    const AnsiString Out = AnsiExtractQuotedStr(S, P, Quote);
    // A text that is empty or ran to the end unquotes only when it is
    // quoted at both ends: "" gives '', an unclosed "abc stays as it is.
    const bool QuotedBothEnds = !S.IsEmpty() && S[1] == Quote && S[S.Length()] == Quote;
    // A text that does not start with Quote gives an empty Out with P still 1, and is returned as
    // it is. For '' (two quotes), Out is empty but P is 3 and both ends are quotes, so the result
    // is ''.
    if ((Out.IsEmpty() || P > S.Length()) && !QuotedBothEnds)
        return S;
    return Out;
}

// ---- replacing -------------------------------------------------------------------

AnsiString StringReplace(const AnsiString& S, const AnsiString& OldPattern,
                         const AnsiString& NewPattern, TReplaceFlags Flags)
{
    // An empty pattern would match at From every time without From moving, so the loop would never
    // end.
    if (OldPattern.IsEmpty())
        return S;
    const bool IgnoreCase = Flags.Contains(rfIgnoreCase);
    // Only the search runs on the upper-cased copies; the text kept is copied from S, so unmatched
    // parts keep their case. AnsiUpperCase keeps the length, so an offset in Hay is the same
    // offset in S.
    const AnsiString SearchIn = IgnoreCase ? AnsiUpperCase(S) : S;
    const AnsiString Pattern = IgnoreCase ? AnsiUpperCase(OldPattern) : OldPattern;
    const std::string& Hay = SearchIn.Std();
    AnsiString Out;
    size_t From = 0;
    while (From <= Hay.size()) {
        const size_t At = Hay.find(Pattern.Std(), From);
        if (At == std::string::npos)
            break;
        Out.Std().append(S.Std(), From, At - From);
        Out += NewPattern;
        // From moves past the match, so replaced text is never scanned again. For "aaa" with "aa"
        // to "b" and rfReplaceAll, the match is at 0, From becomes 2, nothing more is found, and
        // the result is "ba".
        From = At + Pattern.Std().size();
        if (!Flags.Contains(rfReplaceAll))
            break;
    }
    // The tail after the last match (or all of S when nothing matched) is appended.
    if (From < S.Std().size())
        Out.Std().append(S.Std(), From, std::string::npos);
    return Out;
}
