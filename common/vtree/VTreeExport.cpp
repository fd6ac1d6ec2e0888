// The string tree's content as HTML (and the CF_HTML clipboard document),
// RTF, separated CP1251 text and UTF-16 text.

#include "common/vtree/VTree.h"

#include "platform/forms/Clipbrd.h"
#include "platform/forms/Forms.h"
#include "platform/winapi/Windows.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char CRLF[] = "\r\n";

/// UTF-8 of a UTF-16 text: surrogate pairs combined, a lone surrogate
/// dropped.
std::string Utf8(const std::u16string& S)
{
    std::string Result;
    Result.reserve(S.size());
    for (size_t I = 0; I < S.size(); ++I) {
        char32_t C = S[I];
        // A high surrogate followed by a low one is combined into one code point. A lone or
        // reversed surrogate is skipped.
        if (C >= 0xD800 && C <= 0xDFFF) {
            if (C <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
                // Example: D83D followed by DE00 gives 0x3D*0x400 + 0x200 + 0x10000 = 0x1F600.
                C = (C - 0xD800) * 0x400 + (S[I + 1] - 0xDC00) + 0x10000;
                ++I;
            } else {
                continue;
            }
        }
        // Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, and all
        // others four. Example: 0x416 gives 0xC0|0x10 = 0xD0, then 0x80|0x16 = 0x96.
        if (C < 0x80) {
            Result += static_cast<char>(C);
        } else if (C < 0x800) {
            Result += static_cast<char>(0xC0 | C >> 6);
            Result += static_cast<char>(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            Result += static_cast<char>(0xE0 | C >> 12);
            Result += static_cast<char>(0x80 | (C >> 6 & 0x3F));
            Result += static_cast<char>(0x80 | (C & 0x3F));
        } else {
            Result += static_cast<char>(0xF0 | C >> 18);
            Result += static_cast<char>(0x80 | (C >> 12 & 0x3F));
            Result += static_cast<char>(0x80 | (C >> 6 & 0x3F));
            Result += static_cast<char>(0x80 | (C & 0x3F));
        }
    }
    return Result;
}

/// A text for HTML: UTF-8 with the characters markup gives a meaning to
/// escaped, so that a cell reading "<b>" or "a & b" stays text.
std::string HtmlText(const std::u16string& S)
{
    const std::string Plain = Utf8(S);
    std::string Result;
    Result.reserve(Plain.size());
    // Escaping works on the UTF-8 bytes. Every byte of a multi-byte sequence is 0x80 or above, so
    // none of them can match these ASCII characters.
    for (char C : Plain) {
        switch (C) {
        case '<': Result += "&lt;"; break;
        case '>': Result += "&gt;"; break;
        case '&': Result += "&amp;"; break;
        case '"': Result += "&quot;"; break;
        default: Result += C; break;
        }
    }
    return Result;
}

std::string ColorText(TColor Color)
{
    // ColorToRGB resolves system colours to RGB first. The buffer of 8 holds '#', six hex digits
    // and the terminator.
    const COLORREF RGBValue = ColorToRGB(Color);
    char Buffer[8];
    std::snprintf(Buffer, sizeof Buffer, "#%02X%02X%02X", GetRValue(RGBValue),
                  GetGValue(RGBValue), GetBValue(RGBValue));
    return Buffer;
}

/// The font style text of the HTML rendering; an empty class name writes
/// an inline style attribute.
std::string FontStyle(const std::string& ClassName, const TFont& Font)
{
    // The class form writes a rule such as .header{font: bold 10pt "Name";color:#000000;}. The
    // inline form wraps the same body in style="{...}".
    std::string Result = ClassName.empty() ? " style=\"{font:" : "." + ClassName + "{font:";
    const TFontStyles Style = Font.Style();
    if (Style.Contains(fsUnderline))
        Result += " underline";
    if (Style.Contains(fsItalic))
        Result += " italic";
    if (Style.Contains(fsBold))
        Result += " bold";
    Result += " " + std::to_string(Font.Size()) + "pt \"" + Font.Name().Std() + "\";";
    Result += "color:" + ColorText(Font.Color()) + ";}";
    if (ClassName.empty())
        Result += "\"";
    return Result;
}

std::string AlignmentAttribute(TAlignment Align)
{
    switch (Align) {
    case taRightJustify: return " align=right";
    case taCenter: return " align=center";
    case taLeftJustify: return " align=left";
    }
    return " align=left";
}

AnsiString Cp1251Text(const std::u16string& S)
{
    std::string Bytes;
    Bytes.reserve(S.size());
    for (char16_t C : S) {
        const int B = cp1251::FromUnicode(C);
        // A character with no CP1251 byte becomes '?' here. The editor's conversion drops such
        // characters instead.
        Bytes += B < 0 ? '?' : static_cast<char>(B);
    }
    return AnsiString(Bytes);
}

/// What of a font tells one cell's look from another's.
bool SameLook(const TFont& A, const TFont& B)
{
    // The font height is compared instead of the point size, together with name, style and colour.
    return A.Name() == B.Name() && A.Height() == B.Height() && A.Style() == B.Style() &&
           A.Color() == B.Color();
}

/// The CF_HTML document around a fragment: the header with its offsets,
/// the document type, the head and the fragment's markers.
std::string CFHtml(const std::string& Html)
{
    static const std::string D1 =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
    static const std::string D2 =
        "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
        "</head><body><!--StartFragment-->";
    static const std::string Tail = "<!--EndFragment--></body></html>";
    auto Line = [](const char* Key, size_t Value) {
        char Buffer[40];
        // %.8zu pads every offset to eight digits, so each header line has a fixed length whatever
        // the offsets are.
        std::snprintf(Buffer, sizeof Buffer, "%s%.8zu\r\n", Key, Value);
        return std::string(Buffer);
    };
    // The header's length in bytes: "Version:1.0\r\n" is 13, and the four lines are 20, 18, 24 and
    // 22, which adds up to 97. Changing any key text means changing this number.
    const size_t HeaderSize = 97;
    // Offsets count bytes from the start of the header. The fragment begins right after the
    // StartFragment comment at the end of D2. Html is UTF-8, so its size() is already a byte
    // count.
    const size_t StartFragment = HeaderSize + D1.size() + D2.size();
    const size_t EndFragment = StartFragment + Html.size();
    const size_t EndHTML = EndFragment + Tail.size();
    std::string Result = "Version:1.0\r\n" + Line("StartHTML:", HeaderSize) +
                         Line("EndHTML:", EndHTML) + Line("StartFragment:", StartFragment) +
                         Line("EndFragment:", EndFragment);
    return Result + D1 + D2 + Html + Tail;
}

}  // namespace

TNodeArray TCustomVirtualStringTree::ExportNodes(TVSTTextSourceType Source)
{
    TNodeArray Nodes;
    switch (Source) {
    case tstAll:
        // The walking sources list nodes in tree order. The selected and cut/copy sets come from
        // helpers that return them in order.
        for (PVirtualNode Run = FirstNode(); Run; Run = NextNode(Run))
            Nodes.push_back(Run);
        break;
    case tstInitialized:
        for (PVirtualNode Run = FirstInitializedNode(); Run; Run = NextInitializedNode(Run))
            Nodes.push_back(Run);
        break;
    case tstSelected:
        Nodes = SelectedNodesInOrder(false);
        break;
    case tstCutCopySet:
        Nodes = ClipboardNodesInOrder(false);
        break;
    case tstVisible:
        for (PVirtualNode Run = FirstVisibleNode(); Run; Run = NextVisibleNode(Run))
            Nodes.push_back(Run);
        break;
    }
    return Nodes;
}

std::vector<TColumnIndex> TCustomVirtualStringTree::ExportColumns() const
{
    // Without header columns, the single NoColumn entry makes every per-column loop run once per
    // node.
    if (!Header()->UseColumns())
        return {NoColumn};
    return Header()->Columns()->GetVisibleColumns();
}

// ---- text -----------------------------------------------------------------------------------

namespace {

/// The separated text layout both text exports share: a header line with
/// header columns, then a line per node; the main column is padded with
/// separators to show the level. Cell(Node, Column) gives a cell's text as
/// the export writes it; Caption(Column) a header text.
template <class Str, class CellFn, class CaptionFn>
Str LayOutText(const TNodeArray& Nodes, const std::vector<Cardinal>& Levels,
               const std::vector<TColumnIndex>& Columns, bool UseColumns, TColumnIndex Main,
               typename Str::value_type Separator, CellFn Cell, CaptionFn Caption)
{
    Cardinal MaxLevel = 0;
    for (Cardinal Level : Levels)
        MaxLevel = std::max(MaxLevel, Level);
    // The filler is as long as the deepest level exported. The main column is padded so it always
    // spans MaxLevel+1 fields.
    const Str Filler(MaxLevel, Separator);
    const Str NewLine{'\r', '\n'};
    Str Result;
    if (UseColumns) {
        for (size_t I = 0; I < Columns.size(); ++I) {
            Result += Caption(Columns[I]);
            if (I + 1 < Columns.size()) {
                // The main column's caption is followed by MaxLevel separators. Example: MaxLevel
                // 2 makes the caption span 3 fields, and a level-1 row writes one separator, its
                // text and one separator, so it also spans 3 fields.
                if (Columns[I] == Main)
                    Result += Filler;
                Result += Separator;
            }
        }
        Result += NewLine;
    }
    for (size_t N = 0; N < Nodes.size(); ++N) {
        const Cardinal Level = Levels[N];
        if (!UseColumns) {
            // Without columns, a row gets only its leading indentation and no trailing padding.
            Result += Filler.substr(0, Level) + Cell(Nodes[N], NoColumn) + NewLine;
            continue;
        }
        for (size_t I = 0; I < Columns.size(); ++I) {
            if (Columns[I] == Main)
                Result += Filler.substr(0, Level) + Cell(Nodes[N], Columns[I]) +
                          Filler.substr(0, MaxLevel - Level);
            else
                Result += Cell(Nodes[N], Columns[I]);
            if (I + 1 < Columns.size())
                Result += Separator;
        }
        Result += NewLine;
    }
    return Result;
}

}  // namespace

AnsiString TCustomVirtualStringTree::ContentToText(TVSTTextSourceType Source, char Separator)
{
    const TNodeArray Nodes = ExportNodes(Source);
    std::vector<Cardinal> Levels;
    for (PVirtualNode Node : Nodes)
        Levels.push_back(NodeLevel(Node));
    // With header columns a cell or caption with the separator or a double
    // quote is quoted, the quotes in it doubled; so is a multi-line cell,
    // whose line break would otherwise end the row in the middle. A tree
    // without columns writes each node's text as it is, one line per node.
    const bool UseColumns = Header()->UseColumns();
    auto Quoted = [Separator](const std::u16string& Text) {
        const AnsiString S = Cp1251Text(Text);
        const std::string& B = S.Std();
        // The search runs on the CP1251 bytes, after unmappable characters have already become
        // '?'.
        if (B.find(Separator) == std::string::npos &&
            B.find_first_of("\"\r\n") == std::string::npos)
            return B;
        return AnsiQuotedStr(S, '"').Std();
    };
    auto Cell = [this, UseColumns, &Quoted](PVirtualNode Node, TColumnIndex Column) {
        // Without header columns, node text is written unquoted. Captions are used only when
        // header columns exist.
        if (!UseColumns)
            return Cp1251Text(Text(Node, Column)).Std();
        return Quoted(Text(Node, Column));
    };
    auto Caption = [this, &Quoted](TColumnIndex Column) {
        return Quoted(Header()->Columns()->GetItem(Column)->Text());
    };
    return AnsiString(LayOutText<std::string>(Nodes, Levels, ExportColumns(), UseColumns,
                                              Header()->MainColumn(),
                                              Separator, Cell, Caption));
}

std::u16string TCustomVirtualStringTree::ContentToUnicode(TVSTTextSourceType Source,
                                                          char16_t Separator)
{
    const TNodeArray Nodes = ExportNodes(Source);
    std::vector<Cardinal> Levels;
    for (PVirtualNode Node : Nodes)
        Levels.push_back(NodeLevel(Node));
    // Unlike ContentToText, no cell is quoted, and the text stays UTF-16 with nothing replaced.
    auto Cell = [this](PVirtualNode Node, TColumnIndex Column) { return Text(Node, Column); };
    auto Caption = [this](TColumnIndex Column) {
        return Header()->Columns()->GetItem(Column)->Text();
    };
    return LayOutText<std::u16string>(Nodes, Levels, ExportColumns(), Header()->UseColumns(),
                                      Header()->MainColumn(), Separator, Cell, Caption);
}

// ---- HTML -----------------------------------------------------------------------------------

AnsiString TCustomVirtualStringTree::ContentToHTML(TVSTTextSourceType Source,
                                                   const std::u16string& Caption)
{
    const TNodeArray Nodes = ExportNodes(Source);
    const std::vector<TColumnIndex> Columns = ExportColumns();
    const bool UseColumns = Header()->UseColumns();
    TVirtualTreeColumns* Cols = Header()->Columns();
    Cardinal MaxLevel = 0;
    for (PVirtualNode Node : Nodes)
        MaxLevel = std::max(MaxLevel, NodeLevel(Node));
    const TColumnIndex Main = Header()->MainColumn();
    TCanvas* C = Canvas();
    // The canvas font is saved here and restored at the end, because the paint-text handler may
    // change it for each cell.
    TFont Saved;
    Saved.Assign(C->Font());
    C->Font()->Assign(Font());

    const std::string Padding = "padding-left:" + std::to_string(Margin()) +
                                "px;padding-right:" + std::to_string(Margin()) + "px;";
    std::string Attributes = " ";
    if (!Caption.empty())
        Attributes += "caption=\"" + HtmlText(Caption) + "\"";
    // The border attribute is one more than the tree's border width.
    if (BorderStyle() != bsNone)
        Attributes += " border=\"" + std::to_string(BorderWidth() + 1) + "\" frame=box";

    const TVTPaintOptions Paint = TreeOptions()->PaintOptions();
    const std::string Line = LineStyle() == lsSolid ? "solid;" : "dotted;";
    std::string R;
    // Room for a typical cell and row markup at once (see ContentToRTF).
    R.reserve(1024 + Nodes.size() * (Columns.size() * 120 + 40));
    R = "<style type=\"text/css\">\r\n";
    R += FontStyle("default", *Font()) + CRLF;
    R += FontStyle("header", *Header()->Font()) + CRLF;
    // With horizontal grid lines, indentation cells get only a bottom border. Otherwise they have
    // none.
    if (Paint.Contains(toShowHorzGridLines))
        R += ".noborder{border-style:" + Line +
             " border-bottom:1;border-left:0;border-right:0; border-top:0;";
    else
        R += ".noborder{border-style:none;";
    R += Padding + "}" + CRLF;
    R += ".normalborder {border-top:none; border-left:none; ";
    R += Paint.Contains(toShowVertGridLines) ? "border-right:1 " + Line : "border-right:none;";
    R += Paint.Contains(toShowHorzGridLines) ? "border-bottom:1 " + Line : "border-bottom:none;";
    R += Padding + "}</style>" + CRLF;
    R += "<table class=\"default\" bgcolor=" + ColorText(Color()) + Attributes +
         " cellspacing=\"0\" cellpadding=" + std::to_string(Margin()) + ">" + CRLF;

    // With header columns, the column's alignment and reading order are used; otherwise the
    // tree's. The reading order is returned through RightToLeft.
    auto Alignment = [this, UseColumns, Cols](TColumnIndex Column, bool& RightToLeft) {
        RightToLeft = UseColumns ? Cols->GetItem(Column)->BiDiMode() != bdLeftToRight
                                 : BiDiMode() != bdLeftToRight;
        return UseColumns ? Cols->GetItem(Column)->Alignment() : this->Alignment();
    };
    if (UseColumns) {
        R += "<tr class=\"header\" style=\"" + Padding + "\">" + CRLF;
        for (TColumnIndex Column : Columns) {
            TVirtualTreeColumn* Col = Cols->GetItem(Column);
            bool RightToLeft = false;
            const TAlignment Align = Alignment(Column, RightToLeft);
            R += "<th height=\"" + std::to_string(Header()->Height()) + "px\"";
            if (RightToLeft)
                R += " dir=\"rtl\"";
            R += AlignmentAttribute(Align);
            // The main column's header spans the indentation cells of the deepest rows as well.
            if (Column == Main && MaxLevel > 0)
                R += " colspan=\"" + std::to_string(MaxLevel + 1) + "\"";
            R += " bgcolor=" + ColorText(clBtnFace) + " width=\"" +
                 std::to_string(Col->Width()) + "px\">" + HtmlText(Col->Text()) + "</th>";
        }
        R += "</tr>";
        R += CRLF;
    }
    for (PVirtualNode Node : Nodes) {
        const Cardinal Level = NodeLevel(Node);
        const std::string Height = std::to_string(NodeHeight(Node));
        R += " <tr class=\"default\">";
        R += CRLF;
        for (TColumnIndex Column : Columns) {
            // Without a handler the cell's font is the tree's: not set up
            // per cell (making a font is the dearest step of an export).
            bool Changed = false;
            if (OnPaintText) {
                // The font is reset to the tree's before each call, so one cell's changes cannot
                // carry into the next. Only a font that looks different gets an inline style.
                C->Font()->Assign(Font());
                DoPaintText(Node, C, Column, ttNormal);
                Changed = !SameLook(*C->Font(), *Font());
            }
            // Only a column that does not take its parent's colour paints its indentation and cell
            // backgrounds.
            const bool OwnColor =
                UseColumns && !Cols->GetItem(Column)->Options().Contains(coParentColor);
            const std::string ColumnColor =
                ColorText(UseColumns ? Cols->GetItem(Column)->Color() : Color());
            if (Column == Main || !UseColumns) {
                // One filler cell is written per level before the main cell.
                for (Cardinal L = 0; L < Level; ++L) {
                    if (OwnColor)
                        R += "<td class=\"noborder\" width=\"" + std::to_string(Indent()) +
                             "\" height=\"" + Height + "px\" bgcolor=" + ColumnColor +
                             ">&nbsp;</td>";
                    else if (L == 0)
                        R += " <td height=\"" + Height + "px\">&nbsp;</td>";
                    else
                        R += " <td>&nbsp;</td>";
                }
            }
            if (Changed)
                R += " <td class=\"normalborder\" " + FontStyle("", *C->Font()) + " height=\"";
            else
                R += " <td class=\"normalborder\"  height=\"";
            bool RightToLeft = false;
            // Without columns the tree's own alignment and reading order
            // hold for the one cell.
            const TAlignment Align = Alignment(Column, RightToLeft);
            R += Height + "px\"";
            if (RightToLeft)
                R += " dir=\"rtl\"";
            R += AlignmentAttribute(Align);
            // Example: MaxLevel 3 at Level 1 gives 1 indentation cell plus colspan 3, so 4 cells
            // in all, the same as the header's MaxLevel+1.
            if ((Column == Main || !UseColumns) && Level < MaxLevel)
                R += " colspan=\"" + std::to_string(MaxLevel - Level + 1) + "\"";
            if (OwnColor)
                R += " bgcolor=" + ColumnColor;
            R += ">" + HtmlText(Text(Node, Column)) + "</td>";
        }
        R += " </tr>";
        R += CRLF;
    }
    R += "</table>";
    C->Font()->Assign(&Saved);
    return AnsiString(std::move(R));
}

// ---- RTF ------------------------------------------------------------------------------------

namespace {

/// The RTF document's font and colour tables and the current settings.
struct RtfWriter {
    // A font's position in the list is its \f number. A colour's position plus one is its \cf
    // number, because the colour table starts with an empty entry.
    std::vector<std::string> Fonts;
    std::vector<COLORREF> Colors;
    // -1 matches no real setting, so the first text always writes its font, colour and size.
    int CurrentFont = -1;
    int CurrentColor = -1;
    int CurrentSize = -1;
    std::string Body;

    static int IndexOf(std::vector<std::string>& List, const std::string& Item, bool& Added)
    {
        const auto It = std::find(List.begin(), List.end(), Item);
        Added = It == List.end();
        if (Added)
            List.push_back(Item);
        // The index is returned whether the item was just added or was already listed.
        return static_cast<int>(std::find(List.begin(), List.end(), Item) - List.begin());
    }
    void Text(const std::u16string& S, const TFont& Font)
    {
        // Empty text writes nothing, not even keywords, so the current settings stay as they are.
        if (S.empty())
            return;
        const TFontStyles Style = Font.Style();
        if (Style.Contains(fsUnderline))
            Body += "\\ul";
        if (Style.Contains(fsItalic))
            Body += "\\i";
        if (Style.Contains(fsBold))
            Body += "\\b";
        bool Added = false;
        const int F = IndexOf(Fonts, Font.Name().Std(), Added);
        if (Added || F != CurrentFont) {
            CurrentFont = F;
            Body += "\\f" + std::to_string(F);
        }
        const COLORREF Color = ColorToRGB(Font.Color());
        auto It = std::find(Colors.begin(), Colors.end(), Color);
        const bool NewColor = It == Colors.end();
        if (NewColor)
            Colors.push_back(Color);
        const int Ci = static_cast<int>(std::find(Colors.begin(), Colors.end(), Color) -
                                        Colors.begin());
        if (NewColor || Ci != CurrentColor) {
            CurrentColor = Ci;
            Body += "\\cf" + std::to_string(Ci + 1);
        }
        if (Font.Size() != CurrentSize) {
            CurrentSize = Font.Size();
            // \fs takes half points: 10 pt is written as \fs20.
            Body += "\\fs" + std::to_string(2 * CurrentSize);
        }
        Body += ' ';
        for (char16_t U : S) {
            // RTF reads \u as a signed 16-bit number: units above 0x7FFF are
            // written negative.
            char Unit[16];
            char* P = Unit + sizeof Unit;
            const int Value = static_cast<int16_t>(U);
            // The fallback text is pushed backwards because the whole keyword is built from the
            // end of the buffer toward its start.
            for (const char C : {'f', '3', '\'', '\\'})  // "\'3f" backwards
                *--P = C;
            // The digits are produced least significant first, which suits the backward build. For
            // -32768 the magnitude is computed in int, so it does not overflow.
            unsigned Magnitude = static_cast<unsigned>(Value < 0 ? -Value : Value);
            do {
                *--P = static_cast<char>('0' + Magnitude % 10);
                Magnitude /= 10;
            } while (Magnitude > 0);
            if (Value < 0)
                *--P = '-';
            *--P = 'u';
            *--P = '\\';
            Body.append(P, static_cast<size_t>(Unit + sizeof Unit - P));
        }
        // Styles are switched off after the text, so they do not carry into the next cell. Font,
        // colour and size stay current instead.
        if (Style.Contains(fsUnderline))
            Body += "\\ul0";
        if (Style.Contains(fsItalic))
            Body += "\\i0";
        if (Style.Contains(fsBold))
            Body += "\\b0";
    }
};

const char* RtfAlignment(TAlignment Align, bool RightToLeft)
{
    // A right-to-left reading order swaps left and right. Left alignment writes nothing because it
    // is the paragraph default.
    if (RightToLeft && Align != taCenter)
        Align = Align == taLeftJustify ? taRightJustify : taLeftJustify;
    switch (Align) {
    case taRightJustify: return "\\qr";
    case taCenter: return "\\qc";
    case taLeftJustify: return "";
    }
    return "";
}

}  // namespace

AnsiString TCustomVirtualStringTree::ContentToRTF(TVSTTextSourceType Source)
{
    const TNodeArray Nodes = ExportNodes(Source);
    const std::vector<TColumnIndex> Columns = ExportColumns();
    const bool UseColumns = Header()->UseColumns();
    TVirtualTreeColumns* Cols = Header()->Columns();
    const TColumnIndex Main = Header()->MainColumn();
    // Without a screen object, 96 pixels per inch is assumed.
    const int PixelsPerInch = Screen ? Screen->PixelsPerInch() : 96;
    TCanvas* C = Canvas();
    TFont Saved;
    Saved.Assign(C->Font());

    RtfWriter W;
    // Room for a typical cell (a dozen characters, 12 bytes each, and the
    // cell's keywords) at once: growing a buffer of tens of megabytes step by
    // step copies it over and over.
    W.Body.reserve((Nodes.size() + 1) * Columns.size() * 200);
    // The row is defined once, at the start, and every row written after it uses that definition.
    W.Body = "\\uc1\\trowd\\trgaph70";
    if (UseColumns) {
        int Sum = 0;
        for (TColumnIndex Column : Columns) {
            Sum += Cols->GetItem(Column)->Width();
            // \cellx takes each cell's right edge, summed across the columns, in twips (1440 per
            // inch). Example: widths 100 and 150 at 96 dpi give 1500 and 3750.
            W.Body += "\\cellx" + std::to_string(static_cast<int>(
                                      std::lround(Sum * 1440.0 / PixelsPerInch)));
        }
    } else {
        W.Body += "\\cellx" + std::to_string(static_cast<int>(
                                  std::lround(ClientWidth() * 1440.0 / PixelsPerInch)));
    }
    auto AlignOf = [&](TColumnIndex Column) {
        if (!UseColumns)
            return RtfAlignment(Alignment(), BiDiMode() != bdLeftToRight);
        TVirtualTreeColumn* Col = Cols->GetItem(Column);
        return RtfAlignment(Col->Alignment(), Col->BiDiMode() != bdLeftToRight);
    };
    // The header row uses the header font.
    if (UseColumns) {
        W.Body += "\\pard\\intbl";
        for (TColumnIndex Column : Columns) {
            W.Body += AlignOf(Column);
            W.Text(Cols->GetItem(Column)->Text(), *Header()->Font());
            W.Body += "\\cell";
        }
        W.Body += "\\row";
    }
    // The tab string is rebuilt only when the level changes. -1 forces it to be built for the
    // first node.
    int LastLevel = -1;
    std::string Tabs;
    for (PVirtualNode Node : Nodes) {
        const int Level = static_cast<int>(NodeLevel(Node));
        for (TColumnIndex Column : Columns) {
            W.Body += "\\pard\\intbl";
            W.Body += AlignOf(Column);
            const TFont* CellFont = Font();
            if (OnPaintText) {
                C->Font()->Assign(Font());
                DoPaintText(Node, C, Column, ttNormal);
                CellFont = C->Font();
            }
            if (Column == Main || !UseColumns) {
                if (Level != LastLevel) {
                    LastLevel = Level;
                    Tabs.clear();
                    for (int I = 0; I < Level; ++I)
                        Tabs += "\\tab";
                }
                // Tabs go only before the main column's text. The space ends the \tab keyword.
                if (Level > 0)
                    W.Body += Tabs + " ";
            }
            W.Text(Text(Node, Column), *CellFont);
            W.Body += "\\cell";
        }
        W.Body += "\\row";
    }
    W.Body += "\\pard\\par";
    C->Font()->Assign(&Saved);

    // \deff0 makes the first font used the default font.
    std::string R = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
    for (size_t I = 0; I < W.Fonts.size(); ++I)
        R += "{\\f" + std::to_string(I) + " " + W.Fonts[I] + ";}";
    // The empty first entry makes \cf1 the first colour collected.
    R += "}{\\colortbl;";
    for (COLORREF Color : W.Colors)
        R += "\\red" + std::to_string(GetRValue(Color)) + "\\green" +
             std::to_string(GetGValue(Color)) + "\\blue" + std::to_string(GetBValue(Color)) +
             ";";
    R += '}';
    // The tables go first but are known only now: they are put in front of
    // the body inside its own buffer (a move, no fresh copy of the body).
    W.Body.insert(0, R);
    // This brace closes the group opened by {\rtf1.
    W.Body += '}';
    return AnsiString(std::move(W.Body));
}

// ---- clipboard blocks -----------------------------------------------------------------------

bool TCustomVirtualStringTree::ContentToClipboard(Word Format, TVSTTextSourceType Source,
                                                  std::string& Block)
{
    if (Format == CF_TEXT) {
        Block = ContentToText(Source, '\t').Std();
        // Every text block ends with a terminating NUL.
        Block += '\0';
        return true;
    }
    if (Format == CF_UNICODETEXT) {
        const std::u16string S = ContentToUnicode(Source, u'\t');
        Block.clear();
        Block.reserve(S.size() * 2 + 2);
        for (char16_t U : S) {
            // UTF-16 is written little-endian, low byte first, and ended by two NUL bytes.
            Block += static_cast<char>(U & 0xFF);
            Block += static_cast<char>(U >> 8);
        }
        Block.append(2, '\0');
        return true;
    }
    if (Format == CF_CSV()) {
        // CSV uses the locale's list separator.
        Block = ContentToText(Source, FormatSettings().ListSeparator).Std();
        Block += '\0';
        return true;
    }
    // Both RTF formats receive the same document.
    if (Format == CF_VRTF() || Format == CF_VRTFNOOBJS()) {
        Block = ContentToRTF(Source).Std();
        Block += '\0';
        return true;
    }
    if (Format == CF_HTML()) {
        Block = CFHtml(ContentToHTML(Source).Std());
        Block += '\0';
        return true;
    }
    // An unknown format renders nothing and returns false.
    return false;
}

bool TCustomVirtualStringTree::RenderClipboardFormat(Word Format, std::string& Block,
                                                     bool ForClipboard)
{
    // The host may render any format, the texts too; the tree renders the
    // texts it was not given.
    if (inherited::RenderClipboardFormat(Format, Block, ForClipboard))
        return true;
    // The clipboard takes the cut/copy set. Any other request takes the selected nodes.
    return ContentToClipboard(Format, ForClipboard ? tstCutCopySet : tstSelected, Block);
}
