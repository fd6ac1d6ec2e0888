/*
 * Keeps the application's seven shared fonts, puts them onto forms and their controls, and saves
 * and restores the placement of forms and the layout of their controls in the application's ini
 * file. GetAppFont reads the fonts on first use, falling back to their defaults when reading the
 * file throws; FuncsVCLFinalization writes them back when saving is allowed and then frees them.
 * SetApplicationFonts walks each screen form and, recursively, everything it owns, choosing a font
 * by class and, for labels, by name. SaveFormPosition and RestoreFormPosition keep a form's bounds
 * and state in a "<base name>Position" section, together with one layout string per named
 * component built from LayoutField fields; frames get sections of their own, prefixed by their
 * owner's base name.
 */
#include "common/components/FuncsVCL.h"

#include "common/components/ExLabel.h"
#include "common/base/Funcs.h"
#include "common/base/IniFiles.h"
#include "common/components/MsgWin.h"
#include "common/components/PaneSplitter.h"
#include "platform/classes/Collection.h"
#include "platform/classes/TypInfo.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

bool gAppRunning = false;
bool gFormsRestored = false;

namespace {

constexpr TFontCharset CyrillicCharset = 204;

// One font's ini section and its defaults; StyleCode uses the bits StyleFromCode reads.
struct FontDef {
    const char* Section;
    const char* Name;
    int Size;
    TColor Color;
    int StyleCode;
};

// Point sizes a stored font may have; others are damaged values.
constexpr int MinFontSize = 6;
constexpr int MaxFontSize = 72;

// Defaults of the seven fonts, in AppFont order.
constexpr std::array<FontDef, 7> FontDefs = {{
    {"MainFont", "MS Sans Serif", 8, 0, 0},
    {"LabelFont", "Times New Roman", 18, 0xFFFF00, 8},
    {"EditFont", "MS Sans Serif", 8, 0, 0},
    {"CourierFont", "Courier New", 8, 0, 0},
    {"HeaderFont", "Times New Roman", 18, 0xFFFF00, 8},
    {"ColumnFont", "Arial", 10, 0, 0},
    {"TextFont", "Arial", 10, 0, 0},
}};

// Faces a label keeps when its own font already has one of them.
const char* const FixedFaces[] = {
    "Times New Roman", "Arial", "Courier New", "MS Sans Serif", "Arial Cyr", "Arial Black",
    "Arial Narrow", "Bookman Old Style", "Comic Sans MS", "Microsoft Sans Serif", "Tahoma",
    "Verdana", "Lucida Console", "Courier",
};

// Bits 8, 4, 2 and 1 stand for bold, italic, underline and strike-out, so a stored 12 is bold
// italic. CodeFromStyle gives the same bits back when the fonts are saved.
TFontStyles StyleFromCode(int Code)
{
    TFontStyles S;
    if (Code & 8)
        S.Include(fsBold);
    if (Code & 4)
        S.Include(fsItalic);
    if (Code & 2)
        S.Include(fsUnderline);
    if (Code & 1)
        S.Include(fsStrikeOut);
    return S;
}

int CodeFromStyle(TFontStyles S)
{
    return (S.Contains(fsBold) ? 8 : 0) | (S.Contains(fsItalic) ? 4 : 0) |
           (S.Contains(fsUnderline) ? 2 : 0) | (S.Contains(fsStrikeOut) ? 1 : 0);
}

// The owner of the seven fonts, initialised on the first call. It is empty until the first
// GetAppFont and again after FuncsVCLFinalization.
std::unique_ptr<std::array<std::unique_ptr<TFont>, 7>>& FontsPtr()
{
    static std::unique_ptr<std::array<std::unique_ptr<TFont>, 7>> Fonts;
    return Fonts;
}

/// The seven fonts as Ini stores them; their defaults without an ini.
std::unique_ptr<std::array<std::unique_ptr<TFont>, 7>> ReadFonts(TIniFile* Ini)
{
    // The array owns each TFont; pointers handed out by GetAppFont stay valid until the array is
    // replaced or reset.
    auto Fonts = std::make_unique<std::array<std::unique_ptr<TFont>, 7>>();
    for (size_t I = 0; I < FontDefs.size(); ++I) {
        const FontDef& D = FontDefs[I];
        auto F = std::make_unique<TFont>();
        F->SetName(Ini ? Ini->ReadString(D.Section, "Name", D.Name) : AnsiString(D.Name));
        // A size no font dialog offers (a hand-edited -100 or 100000) made
        // every caption unreadable: the font keeps its default size.
        const int Size = Ini ? Ini->ReadInteger(D.Section, "Size", D.Size) : D.Size;
        // Only sizes of 6 to 72 points are taken from the file; any other stored size is replaced
        // by the FontDefs default.
        F->SetSize(Size >= MinFontSize && Size <= MaxFontSize ? Size : D.Size);
        F->SetColor(Ini ? Ini->ReadInteger(D.Section, "Color", D.Color) : D.Color);
        // The charset default is Cyrillic for every font, since FontDefs holds no charset.
        F->SetCharset(static_cast<TFontCharset>(
            Ini ? Ini->ReadInteger(D.Section, "Charset", CyrillicCharset) : CyrillicCharset));
        F->SetStyle(StyleFromCode(Ini ? Ini->ReadInteger(D.Section, "Style", D.StyleCode)
                                      : D.StyleCode));
        (*Fonts)[I] = std::move(F);
    }
    return Fonts;
}

void LoadFonts()
{
    try {
        // Called only while the fonts are not loaded, so a successful read replaces nothing.
        FontsPtr() = ReadFonts(GetAppIniFile());
    } catch (const Exception& E) {
        // The message window that shows the settings file's error takes
        // its fonts from here: they must not fail with the file (the
        // window's own failure ended the program). The error is the
        // file's, said where the file is opened; the log keeps it here.
        LogMessage(E.Message, 3);
        // Reading with a null ini does not touch the file, so the defaults are always built here.
        FontsPtr() = ReadFonts(nullptr);
    }
}

bool IsClass(TObject* Obj, TClass C)
{
    return Obj && Obj->InheritsFrom(C);
}

/// True when Obj's class or an ancestor is named Name (for classes of a
/// higher layer that this unit cannot name).
bool IsClassNamed(TObject* Obj, const char* Name)
{
    // Walks from Obj's class through its ancestors; a null Obj gives false.
    for (TClass C = Obj ? Obj->ClassType() : nullptr; C; C = C->ClassParent())
        if (C->ClassName() == Name)
            return true;
    return false;
}

AnsiString UpperName(TComponent* C)
{
    return AnsiUpperCase(C->Name());
}

/// The suffix font of a label name ("_MF" ... "_TF"); null for none or "_XX".
TFont* SuffixFont(const AnsiString& UpperName, bool& KeepName)
{
    KeepName = false;
    if (UpperName.Length() < 3)
        return nullptr;
    // The last three characters: "TOTALS_HF" gives "_HF". The Courier font has no suffix.
    const AnsiString S = UpperName.SubString(UpperName.Length() - 2, 3);
    if (S == "_XX") {
        KeepName = true;
        return nullptr;
    }
    static const struct { const char* Suffix; AppFont Font; } Suffixes[] = {
        {"_MF", AppFont::Main}, {"_LF", AppFont::Label}, {"_EF", AppFont::Edit},
        {"_HF", AppFont::Header}, {"_CF", AppFont::Column}, {"_TF", AppFont::Text},
    };
    for (const auto& X : Suffixes)
        if (S == X.Suffix)
            return GetAppFont(X.Font);
    return nullptr;
}

// A label named PRGHEADER takes the label font whole. Any other label takes the face of its suffix
// font; without a suffix it takes the label font's face, unless its own face is one of FixedFaces
// or its name ends in "_XX". Names containing HEADER also take the label font's size and its bold
// and italic, losing underline and strike-out. The charset always comes from the label font.
void ApplyExLabelFont(TExLabel* Label, TFont* Font)
{
    TFont* LabelFont = GetAppFont(AppFont::Label);
    if (UpperName(Label) == "PRGHEADER") {
        Font->Assign(LabelFont);
        return;
    }
    bool KeepName = false;
    if (TFont* Suffix = SuffixFont(UpperName(Label), KeepName)) {
        Font->SetName(Suffix->Name());
    } else if (!KeepName) {
        bool Fixed = false;
        // SameText ignores case, so "arial" also counts as a fixed face.
        for (const char* Face : FixedFaces)
            Fixed = Fixed || SameText(Font->Name(), Face);
        if (!Fixed)
            Font->SetName(LabelFont->Name());
    }
    if (UpperName(Label).Pos("HEADER") > 0) {
        TFontStyles S;
        if (LabelFont->Style().Contains(fsBold))
            S.Include(fsBold);
        if (LabelFont->Style().Contains(fsItalic))
            S.Include(fsItalic);
        Font->SetStyle(S);
        Font->SetSize(LabelFont->Size());
    }
    Font->SetCharset(LabelFont->Charset());
}

void ApplyLabelFont(TCustomLabel* Label, TFont* Font)
{
    TFont* LabelFont = GetAppFont(AppFont::Label);
    TFont* MainFont = GetAppFont(AppFont::Main);
    const AnsiString Name = UpperName(Label);
    // The class is matched by its exact name in upper case, so a descendant with another class
    // name does not take this branch.
    if (AnsiUpperCase(Label->ClassName()) == "TFORMATLABEL") {
        Font->SetCharset(LabelFont->Charset());
    } else if (Name.Pos("TITLE") > 0) {
        Font->SetName(MainFont->Name());
        Font->SetSize(MainFont->Size());
        Font->SetCharset(MainFont->Charset());
    } else if (Name.Pos("WARN") > 0) {
        Font->SetName(LabelFont->Name());
        // A WARN label keeps only bold from the label font's style.
        Font->SetStyle(LabelFont->Style().Contains(fsBold) ? TFontStyles{fsBold} : TFontStyles{});
        Font->SetCharset(LabelFont->Charset());
    } else {
        // A label with neither word in its name follows its parent's font.
        Label->SetParentFont(true);
    }
}

} // namespace

TFont* GetAppFont(AppFont Which)
{
    // The fonts are loaded on the first call, and again after FuncsVCLFinalization has reset them.
    if (!FontsPtr())
        LoadFonts();
    return (*FontsPtr())[static_cast<size_t>(Which)].get();
}

// Finds the published Font property through RTTI and sets it by the component's class. Returns
// true only when a font was chosen; returns false when there is no TFont property, when the
// component is no TControl, or when its owner belongs to an excluded class.
bool SetComponentFont(TComponent* Component, std::initializer_list<TClass> Exclude)
{
    PPropInfo Prop = GetPropInfo(Component, "Font");
    if (!Prop || Prop->PropType->Kind != tkClass)
        return false;
    TObject* FontObj = GetObjectProp(Component, Prop);
    if (!IsClass(FontObj, ClassOf<TFont>()))
        return false;
    auto* Font = static_cast<TFont*>(FontObj);
    const bool Known = IsClass(Component, ClassOf<TControl>());
    if (!Known) {
        // A component with a font the table does not know: the developer
        // is told where it is, the font is left alone.
        StopPoint({Component->Name(), Component->ClassName()});
        return false;
    }
    // Exclude is tested against the owner's class, not the component's: controls owned by an
    // excluded form get only the Cyrillic charset.
    for (TClass C : Exclude) {
        if (Component->Owner() && Component->Owner()->InheritsFrom(C)) {
            Font->SetCharset(CyrillicCharset);
            return false;
        }
    }
    TFont* EditFont = GetAppFont(AppFont::Edit);
    // The tests run in this order and the first match wins, so a TExLabel is handled before the
    // general label branch.
    if (IsClass(Component, ClassOf<TForm>())) {
        Font->Assign(GetAppFont(AppFont::Main));
    } else if (IsClass(Component, ClassOf<TExLabel>())) {
        ApplyExLabelFont(static_cast<TExLabel*>(Component), Font);
    } else if (IsClass(Component, ClassOf<TCustomLabel>())) {
        ApplyLabelFont(static_cast<TCustomLabel*>(Component), Font);
    } else if (IsClass(Component, ClassOf<THeaderControl>())) {
        TFont* Main = GetAppFont(AppFont::Main);
        Font->SetName(Main->Name());
        Font->SetSize(Main->Size());
        Font->SetCharset(Main->Charset());
    } else if (IsClass(Component, ClassOf<TCustomMemo>())) {
        // A memo already in a Courier face keeps its size, style and colour, and takes only the
        // Courier font's face and the main font's charset.
        if (AnsiUpperCase(Font->Name()).Pos("COURIER") > 0) {
            Font->SetName(GetAppFont(AppFont::Courier)->Name());
            Font->SetCharset(GetAppFont(AppFont::Main)->Charset());
        } else {
            Font->Assign(EditFont);
        }
    } else if (IsClass(Component, ClassOf<TCustomEdit>()) ||
               IsClass(Component, ClassOf<TCustomGrid>()) ||
               IsClass(Component, ClassOf<TCustomComboBox>()) ||
               IsClass(Component, ClassOf<TCustomListBox>())) {
        Font->Assign(EditFont);
    } else {
        // Controls of any other class follow their parent's font.
        static_cast<TControl*>(Component)->SetParentFont(true);
    }
    return true;
}

void SetComponentsFonts(TComponent* Component, std::initializer_list<TClass> Exclude)
{
    // Walks ownership, not parenthood: controls owned by a frame are reached through the frame,
    // whichever control they sit on.
    for (int I = 0; I < Component->ComponentCount(); ++I) {
        TComponent* C = Component->Components(I);
        SetComponentFont(C, Exclude);
        if (C->ComponentCount() > 0)
            SetComponentsFonts(C, Exclude);
    }
}

void SetApplicationFonts(std::initializer_list<TClass> Exclude)
{
    for (int I = 0; I < Screen->FormCount(); ++I) {
        TCustomForm* Form = Screen->Forms(I);
        // Each form is set itself first, then everything it owns.
        SetComponentFont(Form, Exclude);
        SetComponentsFonts(Form, Exclude);
    }
}

// A trailing "_" followed only by digits is cut off, so "OrderForm_2" is stored under "OrderForm".
// "_Form", "Form_" and "Form_a1" stay as they are.
AnsiString FormBaseName(const AnsiString& Name)
{
    const int Under = LastPosOf("_", Name);
    if (Under <= 1 || Under == Name.Length())
        return Name;
    for (int I = Under + 1; I <= Name.Length(); ++I)
        if (Name[I] < '0' || Name[I] > '9')
            return Name;
    return Name.SubString(1, Under - 1);
}

// ---- layout strings --------------------------------------------------------------------------

AnsiString LayoutField(int Value)
{
    // Negative values are stored as 0. Values up to 9999 take the fixed four characters that
    // ParseLayoutFields reads; larger ones are written between plus signs, so 12345 becomes
    // "+12345+".
    if (Value < 0)
        Value = 0;
    if (Value > 9999)
        return "+" + IntToStr(Value) + "+";
    return Pad0(Value, 4);
}

// Reads what LayoutField writes: "0120+12345+0030" gives 120, 12345 and 30. Any non-digit, a
// missing closing plus or a field cut short fails the whole string; an empty string gives true
// with no fields.
bool ParseLayoutFields(const AnsiString& S, std::vector<int>& Fields)
{
    Fields.clear();
    int I = 1;
    while (I <= S.Length()) {
        int Start = I;
        int Len = 4;
        if (S[I] == '+') {
            const int End = PosFrom("+", S, I + 1);
            if (End == 0)
                return false;
            Start = I + 1;
            Len = End - Start;
            I = End + 1;
        } else {
            I += 4;
        }
        // One to nine digits keep each value within int.
        if (Len < 1 || Len > 9 || Start + Len - 1 > S.Length())
            return false;
        int V = 0;
        for (int J = Start; J < Start + Len; ++J) {
            if (S[J] < '0' || S[J] > '9')
                return false;
            V = V * 10 + (S[J] - '0');
        }
        Fields.push_back(V);
    }
    return true;
}

namespace {

const char* const SCrLf = "\r\n";

/// The control of the splitter's own alignment whose edge touches it.
TControl* SplitterNeighbour(TControl* Splitter)
{
    TWinControl* Parent = Splitter->Parent();
    if (!Parent)
        return nullptr;
    const TRect S = Splitter->BoundsRect();
    for (int I = 0; I < Parent->ControlCount(); ++I) {
        TControl* C = Parent->Controls(I);
        if (C == Splitter || C->Align() != Splitter->Align() || !C->Visible())
            continue;
        const TRect R = C->BoundsRect();
        switch (Splitter->Align()) {
        case alLeft:
            if (R.Right == S.Left)
                return C;
            break;
        case alRight:
            if (R.Left == S.Right)
                return C;
            break;
        case alTop:
            if (R.Bottom == S.Top)
                return C;
            break;
        case alBottom:
            if (R.Top == S.Bottom)
                return C;
            break;
        case alNone:
        case alClient:
        case alCustom:
            break;
        }
    }
    return nullptr;
}

bool IsDataGrid(TObject* C)
{
    // The data grid's class is known here by name only.
    return IsClassNamed(C, "Tyl_DataDrawGrid");
}

/// A data grid's columns, read through their published properties.
TCollection* DataGridColumns(TComponent* Grid)
{
    // Null when the grid publishes no Columns property or when it is no TCollection.
    TObject* Obj = GetPropInfo(Grid, "Columns") ? GetObjectProp(Grid, "Columns") : nullptr;
    return IsClass(Obj, ClassOf<TCollection>()) ? static_cast<TCollection*>(Obj) : nullptr;
}

int ColumnProp(TCollectionItem* Column, const char* Name)
{
    // A missing property reads as 0, so columns without a Tag all count as zero-tagged.
    return GetPropInfo(Column, Name) ? static_cast<int>(GetOrdProp(Column, Name)) : 0;
}

void SetColumnProp(TCollectionItem* Column, const char* Name, int Value)
{
    if (GetPropInfo(Column, Name))
        SetOrdProp(Column, Name, Value);
}

AnsiString GridLayout(TControl* Grid)
{
    // Height comes first, then width, each at least 30; RestoreGridSize reads them in that order.
    return LayoutField(std::max(Grid->Height(), 30)) + LayoutField(std::max(Grid->Width(), 30));
}

/// The layout string of one component; false when it has none.
bool ComponentLayout(TComponent* C, AnsiString& Value)
{
    Value = "";
    // Header sections store their widths (at least 10 each) and list views their column widths.
    // Tree views and frames give true with an empty value: a frame's entry only tells SaveLayouts
    // to descend into it.
    if (IsClass(C, ClassOf<THeaderControl>())) {
        THeaderSections* S = static_cast<THeaderControl*>(C)->Sections();
        for (int I = 0; I < S->Count(); ++I)
            Value += LayoutField(std::max(S->Items(I)->Width(), 10));
        return true;
    }
    if (IsClass(C, ClassOf<TListView>())) {
        TListColumns* Cols = static_cast<TListView*>(C)->Columns();
        for (int I = 0; I < Cols->Count(); ++I)
            Value += LayoutField(std::max(Cols->Items(I)->Width(), 0));
        return true;
    }
    if (IsClass(C, ClassOf<TTreeView>()))
        return true;
    if (IsDataGrid(C)) {
        if (TCollection* Cols = DataGridColumns(C)) {
            int ZeroTags = 0;
            for (int I = 0; I < Cols->Count(); ++I)
                ZeroTags += ColumnProp(Cols->Items(I), "Tag") == 0;
            // Tags identify the columns on restore, so the tagged form is used only when at most
            // one column has tag 0. Otherwise a data grid that is also a TDrawGrid is stored by
            // position below.
            if (ZeroTags <= 1) {
                // A grid 200 high and 300 wide, with columns tagged 1 and 2 of widths 80 and 40,
                // gives "V0202000300|1.80|2.40|".
                Value = "V02" + GridLayout(static_cast<TControl*>(C)) + "|";
                for (int I = 0; I < Cols->Count(); ++I)
                    Value += IntToStr(ColumnProp(Cols->Items(I), "Tag")) + "." +
                             IntToStr(ColumnProp(Cols->Items(I), "Width")) + "|";
                return true;
            }
        }
    }
    if (IsClass(C, ClassOf<TDrawGrid>())) {
        auto* Grid = static_cast<TDrawGrid*>(C);
        Value = GridLayout(Grid);
        for (int I = 0; I < Grid->ColCount(); ++I)
            Value += LayoutField(Grid->ColWidths(I));
        return true;
    }
    if (IsClass(C, ClassOf<TSplitter>()) || IsClass(C, ClassOf<TPaneSplitter>())) {
        auto* S = static_cast<TControl*>(C);
        TControl* Sized = nullptr;
        // Right and bottom splitters store the width and height of the control they resize; left
        // and top ones store their own position.
        if (S->Align() == alRight || S->Align() == alBottom) {
            if (IsClass(C, ClassOf<TPaneSplitter>()))
                Sized = static_cast<TPaneSplitter*>(C)->AlignControl();
            if (!Sized)
                Sized = SplitterNeighbour(S);
        }
        Value = Sized ? LayoutField(Sized->Width()) + LayoutField(Sized->Height())
                      : LayoutField(S->Left()) + LayoutField(S->Top());
        return true;
    }
    return IsClassNamed(C, "TCustomFrame");
}

// Declared ahead because SaveFrame and SaveLayouts call each other for nested frames.
void SaveLayouts(TComponent* Owner, const AnsiString& Section, const AnsiString& Prefix);

void SaveFrame(TControl* Frame, const AnsiString& Prefix)
{
    if (Frame->Name().IsEmpty()) {
        MsgBox("Нет имени владельца: "_a + SCrLf + "\"" + Frame->Name() + "\"", "");
        return;
    }
    // A frame's section and its components' prefix extend the owner's prefix, so frames of the
    // same name on two forms keep separate sections.
    const AnsiString Base = Prefix + FormBaseName(Frame->Name());
    const AnsiString Section = Base + "Position";
    TIniFile* Ini = GetAppIniFile();
    // The section is erased first, so entries of components that are gone do not linger.
    Ini->EraseSection(Section);
    Ini->WriteInteger(Section, "Left", Frame->Left());
    Ini->WriteInteger(Section, "Top", Frame->Top());
    Ini->WriteInteger(Section, "Width", Frame->Width());
    Ini->WriteInteger(Section, "Height", Frame->Height());
    SaveLayouts(Frame, Section, Base);
}

void SaveLayouts(TComponent* Owner, const AnsiString& Section, const AnsiString& Prefix)
{
    TIniFile* Ini = GetAppIniFile();
    for (int I = 0; I < Owner->ComponentCount(); ++I) {
        TComponent* C = Owner->Components(I);
        AnsiString Value;
        // Components without a layout or without a name are not stored.
        if (!ComponentLayout(C, Value) || C->Name().IsEmpty())
            continue;
        Ini->WriteString(Section, C->Name(), Value);
        if (IsClassNamed(C, "TCustomFrame"))
            SaveFrame(static_cast<TControl*>(C), Prefix);
    }
}

/// A width restored into a grid: a stored width beyond the grid (wider
/// than MinGrid) gives the column the room the grid has.
int RestoredWidth(int Stored, int Current, TControl* Grid, int MinGrid)
{
    // A grid 300 wide with a client width of 296 and a stored column of 500 gives at least 292.
    // Grids narrower than MinGrid keep the stored width.
    if (Stored > Grid->Width() && Grid->Width() >= MinGrid)
        return std::max(Current, Grid->ClientWidth() - 4);
    return Stored;
}

/// Keeps an alClient grid out of the way while its size is restored.
class GridAlignScope {
public:
    // Only an alClient grid is changed; its alignment comes back when the scope ends, on every
    // return path.
    explicit GridAlignScope(TControl* Grid) : FGrid(Grid), FClient(Grid->Align() == alClient)
    {
        if (FClient)
            FGrid->SetAlign(alNone);
    }
    ~GridAlignScope()
    {
        if (FClient)
            FGrid->SetAlign(alClient);
    }

private:
    TControl* FGrid;
    bool FClient;
};

void RestoreGridSize(TControl* Grid, bool WasAligned, const std::vector<int>& F)
{
    // Only a grid that had an alignment gets the stored size, the width from the second field and
    // the height from the first; its position is kept.
    if (WasAligned)
        Grid->SetBounds(Grid->Left(), Grid->Top(), F[1], F[0]);
}

/// Logs a layout value that does not parse; the rest of the placement is
/// restored without it.
void SkipBadLayout(const AnsiString& Section, TComponent* C, const AnsiString& Value)
{
    // A value of megabytes would fill the log: its start says enough.
    constexpr int ShownLength = 200;
    // Only the first 200 characters are logged.
    const AnsiString Shown =
        Value.Length() > ShownLength ? Value.SubString(1, ShownLength) + "..." : Value;
    LogMessage("Предупр.: "_a + Section + "." + C->Name() + ": неверное значение \""_a + Shown +
                   "\"",
               4);
}

/// A data grid's stored layout longer than this is no grid's: "V02", the
/// grid's size and a "tag.width" entry for each of a thousand columns fit.
constexpr int MaxDataGridLayout = 32 * 1024;

void RestoreDataGrid(TComponent* C, const AnsiString& Section, const AnsiString& Value)
{
    auto* Grid = static_cast<TControl*>(C);
    // An oversized value is logged and skipped before any parsing.
    if (Value.Length() > MaxDataGridLayout)
        return SkipBadLayout(Section, C, Value);
    std::vector<int> Sizes;
    // The search starts after "V02"; the text between must be exactly two fields, the grid's
    // height and width.
    const int Bar = PosFrom("|", Value, 4);
    if (Bar == 0 || !ParseLayoutFields(Value.SubString(4, Bar - 4), Sizes) || Sizes.size() != 2)
        return SkipBadLayout(Section, C, Value);
    TCollection* Cols = DataGridColumns(C);
    if (!Cols)
        return;
    // Aligned is taken before GridAlignScope switches an alClient grid to alNone; taken after,
    // RestoreGridSize would not see the grid as aligned.
    const bool Aligned = Grid->Align() != alNone;
    const GridAlignScope Align(Grid);
    RestoreGridSize(Grid, Aligned, Sizes);
    TCollectionItem* AutoSized = nullptr;
    // Only the first AutoSize column is switched off while the widths are set, and it is switched
    // on again at the end.
    for (int I = 0; I < Cols->Count() && !AutoSized; ++I)
        if (ColumnProp(Cols->Items(I), "AutoSize"))
            AutoSized = Cols->Items(I);
    if (AutoSized)
        SetColumnProp(AutoSized, "AutoSize", 0);
    // The entries after the bar, "tag.width" each, walked by position: a
    // copy of the rest of the text for each entry made a long value cost
    // the square of its length.
    const std::string_view Text = Value.View();
    size_t Next = static_cast<size_t>(Bar);  // 0-based, just past the bar
    while (Next < Text.size()) {
        // The last entry may lack a closing bar; a trailing bar ends the loop without an empty
        // entry.
        size_t End = Text.find('|', Next);
        if (End == std::string_view::npos)
            End = Text.size();
        const AnsiString Entry(Text.substr(Next, End - Next));
        Next = End + 1;
        const int Dot = Entry.Pos(".");
        int Tag = 0;
        int Width = 0;
        if (Dot == 0 || !TryStrToInt(Entry.SubString(1, Dot - 1), Tag) ||
            !TryStrToInt(Entry.SubString(Dot + 1, Entry.Length() - Dot), Width))
            break;
        // Each entry sizes the first column with its tag; a tag that no column has is passed over.
        for (int I = 0; I < Cols->Count(); ++I) {
            TCollectionItem* Col = Cols->Items(I);
            if (ColumnProp(Col, "Tag") != Tag)
                continue;
            SetColumnProp(Col, "Width", RestoredWidth(Width, ColumnProp(Col, "Width"), Grid, 61));
            break;
        }
    }
    if (AutoSized)
        SetColumnProp(AutoSized, "AutoSize", 1);
}

void RestoreSplitter(TControl* S, TControl* Sized, const std::vector<int>& F, int MinSize,
                     const char* Error)
{
    const TAlign A = S->Align();
    // The splitter must be edge-aligned: any other alignment throws the Error text the caller
    // passes.
    if (A != alLeft && A != alRight && A != alTop && A != alBottom)
        throw Exception(Error);
    // Without a control to size, or with fewer than two fields, nothing changes.
    if (!Sized || F.size() < 2)
        return;
    TWinControl* Parent = S->Parent();
    const bool Across = A == alLeft || A == alRight;
    int Room = Across ? Parent->ClientWidth() : Parent->ClientHeight();
    if (Room == 0)
        Room = Across ? Parent->Width() : Parent->Height();
    // Room is the parent's client size less the splitter's thickness and MinSize; the outer size
    // stands in when the client size is 0.
    Room -= (Across ? S->Width() : S->Height()) + MinSize;
    // The first field sizes across for left and right splitters, the second for top and bottom.
    // The result lies between MinSize and Room, with MinSize winning when Room is smaller: with a
    // client width of 800, a splitter 5 wide and MinSize 30, a stored 900 becomes 765 and a stored
    // 10 becomes 30.
    const int Size = std::max(MinSize, std::min(Across ? F[0] : F[1], Room));
    if (Across)
        Sized->SetWidth(Size);
    else
        Sized->SetHeight(Size);
}

void RestoreLayouts(TComponent* Owner, const AnsiString& Section, const AnsiString& Prefix);

void RestoreLayout(TComponent* C, const AnsiString& Section, const AnsiString& Prefix)
{
    TIniFile* Ini = GetAppIniFile();
    if (C->Name().IsEmpty())
        return;
    const AnsiString Value = Ini->ReadString(Section, C->Name(), "");
    const bool Short4 = IsClass(C, ClassOf<THeaderControl>()) || IsClass(C, ClassOf<TListView>());
    // A frame restores its components from its own section, whatever its entry in Section holds.
    if (IsClassNamed(C, "TCustomFrame")) {
        const AnsiString Base = Prefix + FormBaseName(C->Name());
        RestoreLayouts(C, Base + "Position", Base);
        return;
    }
    // Header and list view values need at least one field, others two; a tree view's empty value
    // stops here.
    if (Value.Length() < (Short4 ? 4 : 8))
        return;
    if (IsDataGrid(C) && Value.SubString(1, 3) == "V02")
        return RestoreDataGrid(C, Section, Value);
    std::vector<int> F;
    if (!ParseLayoutFields(Value, F))
        return SkipBadLayout(Section, C, Value);
    if (IsClass(C, ClassOf<THeaderControl>())) {
        auto* H = static_cast<THeaderControl*>(C);
        THeaderSections* S = H->Sections();
        // Widths are applied only when the stored count matches the current one, and each header
        // section is kept narrower than the header.
        if (static_cast<int>(F.size()) == S->Count())
            for (int I = 0; I < S->Count(); ++I)
                S->Items(I)->SetWidth(std::min(F[I], H->Width() - 1));
    } else if (IsClass(C, ClassOf<TListView>())) {
        TListColumns* Cols = static_cast<TListView*>(C)->Columns();
        if (static_cast<int>(F.size()) == Cols->Count())
            for (int I = 0; I < Cols->Count(); ++I)
                Cols->Items(I)->SetWidth(F[I]);
    } else if (IsClass(C, ClassOf<TDrawGrid>()) && Value[1] != 'V' && F.size() >= 2) {
        auto* Grid = static_cast<TDrawGrid*>(C);
        const bool Aligned = Grid->Align() != alNone;
        const GridAlignScope Align(Grid);
        RestoreGridSize(Grid, Aligned, F);
        // Two fields for the grid's size, then one per column; a different column count leaves the
        // widths alone.
        if (static_cast<int>(F.size()) - 2 == Grid->ColCount())
            for (int I = 0; I < Grid->ColCount(); ++I)
                Grid->SetColWidths(I, RestoredWidth(F[I + 2], Grid->ColWidths(I), Grid, 61));
    } else if (IsClass(C, ClassOf<TPaneSplitter>())) {
        auto* S = static_cast<TPaneSplitter*>(C);
        TControl* Sized = S->AlignControl() ? S->AlignControl() : SplitterNeighbour(S);
        RestoreSplitter(S, Sized, F, S->MinSize(), "PaneSplitter Rest Error");
    } else if (IsClass(C, ClassOf<TSplitter>())) {
        auto* S = static_cast<TSplitter*>(C);
        RestoreSplitter(S, SplitterNeighbour(S), F, S->MinSize(), "Splitter Rest Error");
    }
}

void RestoreLayouts(TComponent* Owner, const AnsiString& Section, const AnsiString& Prefix)
{
    for (int I = 0; I < Owner->ComponentCount(); ++I)
        RestoreLayout(Owner->Components(I), Section, Prefix);
}

/// The placement section of Form; '' (after telling the user) when the
/// form has no name.
AnsiString PositionSection(TForm* Form)
{
    if (Form->Name().IsEmpty()) {
        MsgBox("Нет имени формы: "_a + SCrLf + "\"" + Form->Caption() + "\"", "");
        return "";
    }
    return FormBaseName(Form->Name()) + "Position";
}

bool IsTopLevel(TForm* Form)
{
    // A form is top-level when it has no owner or is owned by Application.
    return !Form->Owner() || Form->Owner() == Application;
}

} // namespace

void SaveFormPosition(TForm* Form)
{
    // Nothing is written while saving is off or when Form is null.
    if (!gCanSaveSettings || !Form)
        return;
    const AnsiString Section = PositionSection(Form);
    if (Section.IsEmpty())
        return;
    TIniFile* Ini = GetAppIniFile();
    // Top-level forms store their bounds, state and visibility; owned forms store only their size
    // and do not erase the section.
    if (IsTopLevel(Form)) {
        // The normal bounds of a form in another state are the ones stored
        // before: read them before the section is erased.
        TRect Normal = Form->BoundsRect();
        if (Form->WindowState() != wsNormal) {
            // The defaults are 50, 100 and half the screen when nothing was stored.
            const int L = Ini->ReadInteger(Section, "Left", 50);
            const int T = Ini->ReadInteger(Section, "Top", 100);
            Normal = Rect(L, T, L + Ini->ReadInteger(Section, "Width", Screen->Width() / 2),
                           T + Ini->ReadInteger(Section, "Height", Screen->Height() / 2));
        }
        Ini->EraseSection(Section);
        Ini->WriteInteger(Section, "Left", Normal.Left);
        Ini->WriteInteger(Section, "Top", Normal.Top);
        Ini->WriteInteger(Section, "Width", Normal.Width());
        Ini->WriteInteger(Section, "Height", Normal.Height());
        Ini->WriteInteger(Section, "WindowState", static_cast<int>(Form->WindowState()));
        // The main form's visibility is not stored.
        if (Form != Application->MainForm())
            Ini->WriteBool(Section, "Visible", Form->Visible());
    } else {
        Ini->WriteInteger(Section, "Width", Form->Width());
        Ini->WriteInteger(Section, "Height", Form->Height());
    }
    SaveLayouts(Form, Section, FormBaseName(Form->Name()));
}

void RestoreFormPosition(TForm* Form)
{
    const AnsiString Section = PositionSection(Form);
    if (Section.IsEmpty())
        return;
    TIniFile* Ini = GetAppIniFile();
    // -333 serves as a sentinel: any stored value, even 0, tells a saved placement from none.
    const bool Stored = Ini->ReadInteger(Section, "WindowState", -333) != -333;
    // Clamped to 0..2, the range of the three window states.
    int State = std::clamp(Ini->ReadInteger(Section, "WindowState", 0), 0, 2);
    // The form is made normal first, so the bounds below apply to the normal window.
    Form->SetWindowState(wsNormal);
    const bool Sizeable = Form->BorderStyle() == bsSizeable || Form->BorderStyle() == bsSizeToolWin;
    if (Sizeable) {
        // A hand-edited size below a window's smallest keeps the form's own;
        // one past the desktop is cut to it, since a window of 99999 pixels
        // cannot even get its backing store.
        const TRect Desktop = Screen->DesktopRect();
        int W = Ini->ReadInteger(Section, "Width", Form->Width());
        int H = Ini->ReadInteger(Section, "Height", Form->Height());
        // A width below the system's smallest tracking width keeps the form's current width; the
        // same holds for the height.
        if (W < GetSystemMetrics(SM_CXMINTRACK))
            W = Form->Width();
        if (H < GetSystemMetrics(SM_CYMINTRACK))
            H = Form->Height();
        Form->SetBounds(Form->Left(), Form->Top(), std::min(W, Desktop.Width()),
                        std::min(H, Desktop.Height()));
    }
    if (Stored) {
        int L = Ini->ReadInteger(Section, "Left", 10);
        int T = Ini->ReadInteger(Section, "Top", 10);
        // Kept on the work area of the monitor that holds most of it. A
        // window from a bigger screen is cut to that work area too: cut to
        // the desktop only, its bottom lay under the task bar.
        const TRect Want = Rect(L, T, L + Form->Width(), T + Form->Height());
        const TRect Work = Screen->MonitorFromRect(Want)->WorkareaRect();
        int W = Form->Width();
        int H = Form->Height();
        if (Sizeable) {
            W = std::min(W, Work.Width());
            H = std::min(H, Work.Height());
        }
        // With a work area 1920 wide starting at 0 and a form 800 wide, a stored Left of 1500
        // becomes 1120 and one of -50 becomes 0.
        L = std::max(Work.Left, std::min(L, Work.Right - W));
        T = std::max(Work.Top, std::min(T, Work.Bottom - H));
        Form->SetBounds(L, T, W, H);
        // The place the operator left the window in is its place now: a
        // form centred when shown (the main window) would be moved back to
        // the middle of the screen at its first showing.
        Form->SetPosition(poDesigned);
    } else {
        // With no stored placement the form is centred on the screen; the main form is then
        // maximized, the others stay normal.
        Form->SetBounds((Screen->Width() - Form->Width()) / 2,
                        (Screen->Height() - Form->Height()) / 2, Form->Width(), Form->Height());
        State = Form == Application->MainForm() ? wsMaximized : wsNormal;
    }
    Form->SetWindowState(static_cast<TWindowState>(State));
    // A maximized sizeable form gets the work area as its bounds.
    if (Sizeable && State == wsMaximized)
        Form->SetBoundsRect(Screen->WorkAreaRect());
    RestoreLayouts(Form, Section, FormBaseName(Form->Name()));
}

void FuncsVCLFinalization()
{
    // If the fonts were never loaded, there is nothing to save or free.
    if (!FontsPtr())
        return;
    if (gCanSaveSettings) {
        TIniFile* Ini = GetAppIniFile();
        for (size_t I = 0; I < FontDefs.size(); ++I) {
            const TFont* F = (*FontsPtr())[I].get();
            const char* S = FontDefs[I].Section;
            Ini->WriteString(S, "Name", F->Name());
            Ini->WriteInteger(S, "Size", F->Size());
            Ini->WriteInteger(S, "Color", F->Color());
            Ini->WriteInteger(S, "Charset", F->Charset());
            Ini->WriteInteger(S, "Style", CodeFromStyle(F->Style()));
        }
    }
    // The fonts are freed even when saving is off; a later GetAppFont would read them again.
    FontsPtr().reset();
}

void ScrollGridByWheel(TCustomGrid& Grid, bool Down, TShiftState Shift)
{
    // Three rows per wheel notch, nine with Ctrl held.
    const int Step = Shift.Contains(ssCtrl) ? 9 : 3;
    const int Fixed = Grid.FixedRows();
    if (!Down) {
        // Scrolling up never goes above the first non-fixed row: with one fixed row, TopRow 3 and
        // a step of 3, the top row becomes 1.
        Grid.SetTopRow(Fixed + Step < Grid.TopRow() ? Grid.TopRow() - Step : Fixed);
        return;
    }
    const int Visible = Grid.VisibleRowCount();
    // Scrolling down stops with the last row at the bottom: with 50 rows, 20 visible and a step of
    // 3, TopRow 28 becomes 30, while TopRow 20 becomes 23.
    if (Grid.RowCount() - Step + 1 <= Visible + Grid.TopRow())
        Grid.SetTopRow(std::max(Fixed, Grid.RowCount() - Visible));
    else
        Grid.SetTopRow(Grid.TopRow() + Step);
}
