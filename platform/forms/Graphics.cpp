/*
 * Implements the drawing objects: colour names and their type info, fonts, pens and brushes that
 * build their handles lazily, a canvas that selects them into a device context only when a drawing
 * call needs them, a bitmap whose pixels live in a QImage inside its handle object, a picture that
 * owns a copy of one graphic, and a registry of named resource bytes. A change to a font, pen or
 * brush drops its handle and fires OnChange. The owning canvas answers by clearing the matching
 * valid flag and putting a stock object back. The next drawing call's RequiredState then selects
 * the new handle. Before touching a bitmap's pixels directly, code calls FreeImage, which closes
 * the canvas's DC and flushes pending drawing into the image.
 */
#include "platform/forms/Graphics.h"

#include "platform/winapi/DeviceContexts.h"
#include "platform/winapi/GdiPrivate.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

// ---- colours --------------------------------------------------------------------

namespace {

// One entry pairs a colour value with its identifier; the table is searched in both directions, by
// IdentToColor and by ColorToIdent.
struct ColorName {
    TColor Color;
    const char* Name;
};

// Named colours in the class library's order (the colour lists show them so).
constexpr ColorName ColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

}  // namespace

// Negative values refer to system colours and are resolved through their low byte; for example, a
// negative value whose low byte is 5 gives GetSysColor(5).
COLORREF ColorToRGB(TColor Color)
{
    if (Color < 0)
        return GetSysColor(Color & 0xFF);
    // Non-negative values are already RGB and pass through unchanged.
    return static_cast<COLORREF>(Color);
}

// Matching is case-insensitive through SameText, and the first entry in table order wins; on
// failure Color is left untouched.
bool IdentToColor(const AnsiString& Ident, TColor& Color)
{
    for (const ColorName& C : ColorNames)
        if (SameText(Ident, C.Name)) {
            Color = C.Color;
            return true;
        }
    return false;
}

// Lookup by value returns the first entry with that value, so if two names ever share one value,
// the earlier name is always the one written.
bool ColorToIdent(TColor Color, AnsiString& Ident)
{
    for (const ColorName& C : ColorNames)
        if (C.Color == Color) {
            Ident = C.Name;
            return true;
        }
    return false;
}

AnsiString ColorToString(TColor Color)
{
    AnsiString Name;
    if (ColorToIdent(Color, Name))
        return Name;
    // Unnamed colours are written as "$" plus eight hex digits of the value taken as unsigned; for
    // example, 0x00123456 becomes "$00123456".
    return "$" + IntToHex(static_cast<uint32_t>(Color), 8);
}

TColor StringToColor(const AnsiString& S)
{
    TColor C = 0;
    if (IdentToColor(S, C))
        return C;
    // Text that names no colour is handed to StrToInt, and whatever StrToInt does with text it
    // cannot read reaches the caller.
    return static_cast<TColor>(StrToInt(S));
}

// Built once on first call; colours stream as signed 32-bit integers that carry the name TColor,
// and the Color properties of fonts, pens and brushes attach this info through WithType.
PTypeInfo TypeInfoOfColor()
{
    static const TTypeInfo Info = [] {
        TTypeInfo I;
        I.Kind = tkInteger;
        I.Name = "TColor";
        I.OrdType = otSLong;
        I.MinValue = INT32_MIN;
        I.MaxValue = INT32_MAX;
        return I;
    }();
    return &Info;
}

PTypeInfo TypeInfoOf(const TFontStyle*)
{
    // Each of these infos is built on first call and shared by every later caller.
    static const TTypeInfo Info = EnumTypeInfo("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    return &Info;
}

PTypeInfo TypeInfoOf(const TFontStyles*)
{
    // The set's element info comes from the TFontStyle info above.
    static const TTypeInfo Info = SetTypeInfo("TFontStyles", TypeInfo<TFontStyle>());
    return &Info;
}

PTypeInfo TypeInfoOf(const TFontPitch*)
{
    static const TTypeInfo Info = EnumTypeInfo("TFontPitch", {"fpDefault", "fpVariable", "fpFixed"});
    return &Info;
}

PTypeInfo TypeInfoOf(const TPenStyle*)
{
    // TPen::Handle casts every style except psClear straight to an int pen style, so it relies on
    // the enum's values lining up with the pen styles.
    static const TTypeInfo Info = EnumTypeInfo("TPenStyle",
        {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"});
    return &Info;
}

PTypeInfo TypeInfoOf(const TPenMode*)
{
    // The translation to raster operations goes through PenModeToRop2's switch, so it does not
    // depend on this order.
    static const TTypeInfo Info = EnumTypeInfo("TPenMode",
        {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
            "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor",
            "pmNotXor"});
    return &Info;
}

PTypeInfo TypeInfoOf(const TBrushStyle*)
{
    // TBrush::Handle subtracts bsHorizontal to get a hatch index, so the hatch styles rely on
    // following bsHorizontal in this order; if the enum matches this list, bsCross gives index 4.
    static const TTypeInfo Info = EnumTypeInfo("TBrushStyle",
        {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
            "bsDiagCross"});
    return &Info;
}

// ---- shared font handles ------------------------------------------------------------

namespace {

// The parts of a description that tell fonts apart (the precisions do not).
struct SameFont {
    // Must compare exactly the fields that FontHash mixes, or two equal keys could land in
    // different buckets; the face name is compared case-sensitively as a std::string.
    bool operator()(const LOGFONT& A, const LOGFONT& B) const
    {
        return A.lfHeight == B.lfHeight && A.lfWidth == B.lfWidth && A.lfEscapement == B.lfEscapement
            && A.lfOrientation == B.lfOrientation && A.lfWeight == B.lfWeight && A.lfItalic == B.lfItalic
            && A.lfUnderline == B.lfUnderline && A.lfStrikeOut == B.lfStrikeOut && A.lfCharSet == B.lfCharSet
            && A.lfQuality == B.lfQuality && A.lfPitchAndFamily == B.lfPitchAndFamily
            && A.lfFaceName.Std() == B.lfFaceName.Std();
    }
};

struct FontHash {
    size_t operator()(const LOGFONT& F) const
    {
        // Starts from the face name's hash and folds in each numeric field in a fixed order by
        // multiplying and then xoring, so the same values in different fields give different
        // hashes.
        size_t H = std::hash<std::string>()(F.lfFaceName.Std());
        for (int V : {F.lfHeight, F.lfWidth, F.lfEscapement, F.lfOrientation, F.lfWeight, int(F.lfItalic),
                 int(F.lfUnderline), int(F.lfStrikeOut), int(F.lfCharSet), int(F.lfQuality),
                 int(F.lfPitchAndFamily)})
            H = H * 1000003u ^ static_cast<size_t>(V);
        return H;
    }
};

// Refs counts the TFont objects holding Handle; an entry that still has a handle but zero Refs is
// idle and counted by IdleFonts.
struct SharedFont {
    HFONT Handle = nullptr;
    int Refs = 0;
};

using FontHandles = std::unordered_map<LOGFONT, SharedFont, FontHash, SameFont>;

// Fonts with the same description share one handle, as the class library
// shares them; the table holds one entry per description in use. It is
// never destroyed: fonts of static objects are released after every other
// static has gone at exit.
FontHandles& FontTable()
{
    // The table is deliberately left allocated for the life of the process.
    static auto* Table = new FontHandles;
    return *Table;
}

// Descriptions that no font uses any more keep their handle, up to this
// many: a report goes back and forth between a few fonts, and each return
// would make the handle (and find its realised font) again.
constexpr int IdleFontLimit = 32;

// Holds the number of table entries that have Refs of zero but still own a handle.
int& IdleFonts()
{
    static int Count = 0;
    return Count;
}

// operator[] inserts a zeroed entry for a new description, which then gets its handle; an existing
// idle entry is revived, so the idle count drops by one. Either way the caller takes one
// reference.
HFONT AcquireFont(const LOGFONT& F)
{
    SharedFont& S = FontTable()[F];
    if (!S.Handle)
        S.Handle = CreateFontIndirect(F);
    else if (S.Refs == 0)
        --IdleFonts();
    ++S.Refs;
    return S.Handle;
}

// TFont keeps only the handle, so the description used as the key is read back from the handle
// through GetObject.
void ReleaseFont(HFONT H)
{
    if (!H)
        return;
    LOGFONT F;
    GetObject(H, F);
    auto& Table = FontTable();
    const auto It = Table.find(F);
    // A handle that is not the table's current handle for that description is not counted here and
    // is left alone.
    if (It == Table.end() || It->second.Handle != H)
        return;
    // Other fonts still hold the handle.
    if (--It->second.Refs > 0)
        return;
    // The count is pinned at zero before the entry joins the idle ones.
    It->second.Refs = 0;
    // Up to the limit, the idle handle stays cached. The 33rd idle entry triggers a sweep that
    // deletes every idle handle, this one included; for example, 32 idle entries plus this release
    // makes 33, all 33 are erased, and the count returns to 0.
    if (++IdleFonts() <= IdleFontLimit)
        return;
    for (auto I = Table.begin(); I != Table.end();) {
        if (I->second.Refs > 0) {
            ++I;
            continue;
        }
        DeleteObject(I->second.Handle);
        // erase hands back the next iterator, which keeps the loop valid while entries are
        // removed.
        I = Table.erase(I);
    }
    IdleFonts() = 0;
}

}  // namespace

// ---- graphics objects ---------------------------------------------------------------

TGraphicsObject::~TGraphicsObject() = default;

// Forwards to OnChange, which a canvas sets in order to drop its selection of this object.
void TGraphicsObject::Changed()
{
    OnChange(this);
}

PRICETAGS_DEFINE_CLASS(TGraphicsObject)

TFont::TFont() : FName("MS Sans Serif") {}

TFont::~TFont()
{
    // Gives back this font's share; the handle itself is deleted only by ReleaseFont's sweep,
    // because other fonts may hold the same one.
    ReleaseFont(FHandle);
}

PRICETAGS_DEFINE_CLASS(TFont,
    Property("Charset", &TFont::Charset, &TFont::SetCharset),
    Property("Color", &TFont::Color, &TFont::SetColor).WithType(TypeInfoOfColor()),
    Property("Height", &TFont::Height, &TFont::SetHeight),
    Property("Name", &TFont::Name, &TFont::SetName),
    Property("Orientation", &TFont::Orientation, &TFont::SetOrientation).WithDefault(0),
    Property("Pitch", &TFont::Pitch, &TFont::SetPitch).WithDefault(fpDefault),
    Property("Size", &TFont::Size, &TFont::SetSize).NotStored(),
    Property("Style", &TFont::Style, &TFont::SetStyle))

void TFont::Assign(TPersistent* Source)
{
    if (auto* F = dynamic_cast<TFont*>(Source)) {
        // Assigning a font to itself returns early, since Update would otherwise release the
        // handle and notify for nothing.
        if (F == this)
            return;
        FName = F->FName;
        FStyle = F->FStyle;
        FColor = F->FColor;
        FCharset = F->FCharset;
        FPitch = F->FPitch;
        FOrientation = F->FOrientation;
        // Sizes in points stay the same size when the resolutions differ.
        FHeight = FPixelsPerInch == F->FPixelsPerInch ? F->FHeight
                                                      : -MulDiv(F->Size(), FPixelsPerInch, 72);
        // Called once, after every field is copied. As a worked case, a source at 96 pixels per
        // inch with a height of -16 has a Size() of 12 points, and a target at 120 pixels per inch
        // then gets -MulDiv(12, 120, 72) = -20.
        Update();
        return;
    }
    // Sources that are not fonts go to the base class.
    inherited::Assign(Source);
}

LOGFONT TFont::LogFont() const
{
    // Fields not set below keep LOGFONT's initial values and take part in the table key with those
    // values.
    LOGFONT F;
    F.lfHeight = FHeight;
    // Escapement and orientation both take FOrientation, so the text line and each glyph turn
    // together.
    F.lfEscapement = FOrientation;
    F.lfOrientation = FOrientation;
    // Only two weights are produced: bold or normal.
    F.lfWeight = FStyle.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    F.lfItalic = FStyle.Contains(fsItalic);
    F.lfUnderline = FStyle.Contains(fsUnderline);
    F.lfStrikeOut = FStyle.Contains(fsStrikeOut);
    F.lfCharSet = FCharset;
    // fpDefault and any other value give DEFAULT_PITCH.
    F.lfPitchAndFamily = FPitch == fpFixed ? FIXED_PITCH : FPitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    F.lfFaceName = FName;
    return F;
}

HFONT TFont::Handle() const
{
    // The handle is taken from the shared table on first use and may be shared with other fonts of
    // the same description, so it must go back through ReleaseFont and must never go to
    // DeleteObject.
    if (!FHandle)
        FHandle = AcquireFont(LogFont());
    return FHandle;
}

void TFont::SetHandle(HFONT Value)
{
    LOGFONT F;
    // A value that GetObject cannot read leaves the font unchanged.
    if (!GetObject(Value, F))
        return;
    FName = F.lfFaceName;
    FHeight = F.lfHeight;
    FOrientation = F.lfEscapement;
    TFontStyles S;
    // Any weight from semibold upward counts as bold, so a handle made with FW_BOLD reads back as
    // fsBold.
    if (F.lfWeight >= FW_SEMIBOLD)
        S.Include(fsBold);
    if (F.lfItalic)
        S.Include(fsItalic);
    if (F.lfUnderline)
        S.Include(fsUnderline);
    if (F.lfStrikeOut)
        S.Include(fsStrikeOut);
    FStyle = S;
    FCharset = F.lfCharSet;
    // Only the low two bits of lfPitchAndFamily hold the pitch; the family bits are dropped.
    const int Pitch = F.lfPitchAndFamily & 3;
    FPitch = Pitch == FIXED_PITCH ? fpFixed : Pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
    // The given handle is not kept: Update clears FHandle, and the next Handle() call acquires a
    // handle from the table by the copied description.
    Update();
}

void TFont::Update()
{
    // Releasing before clearing keeps the reference count right; the canvas is notified only after
    // the handle is gone.
    ReleaseFont(FHandle);
    FHandle = nullptr;
    Changed();
}

void TFont::SetName(const AnsiString& Value)
{
    // An empty name is ignored, so the font keeps its previous face.
    if (Value.IsEmpty() || Value == FName)
        return;
    FName = Value;
    Update();
}

int TFont::Size() const
{
    // A negative height is a character height in pixels; for example, -16 at 96 pixels per inch
    // gives -MulDiv(-16, 72, 96) = 12 points. A positive height gives a negative size.
    return -MulDiv(FHeight, 72, FPixelsPerInch);
}

void TFont::SetSize(int Value)
{
    // For example, 12 points at 96 pixels per inch gives a height of -16.
    SetHeight(-MulDiv(Value, FPixelsPerInch, 72));
}

void TFont::SetHeight(int Value)
{
    // Each setter returns early on an unchanged value, so repeated assignments neither rebuild the
    // handle nor notify.
    if (Value == FHeight)
        return;
    FHeight = Value;
    Update();
}

void TFont::SetStyle(TFontStyles Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    Update();
}

void TFont::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    // The colour is not part of the handle.
    Changed();
}

void TFont::SetCharset(TFontCharset Value)
{
    if (Value == FCharset)
        return;
    FCharset = Value;
    Update();
}

void TFont::SetPitch(TFontPitch Value)
{
    if (Value == FPitch)
        return;
    FPitch = Value;
    Update();
}

void TFont::SetOrientation(int Value)
{
    if (Value == FOrientation)
        return;
    FOrientation = Value;
    Update();
}

int PenModeToRop2(TPenMode Mode)
{
    // There is one case per TPenMode value.
    switch (Mode) {
    case pmBlack: return R2_BLACK;
    case pmWhite: return R2_WHITE;
    case pmNop: return R2_NOP;
    case pmNot: return R2_NOT;
    case pmCopy: return R2_COPYPEN;
    case pmNotCopy: return R2_NOTCOPYPEN;
    case pmMergePenNot: return R2_MERGEPENNOT;
    case pmMaskPenNot: return R2_MASKPENNOT;
    case pmMergeNotPen: return R2_MERGENOTPEN;
    case pmMaskNotPen: return R2_MASKNOTPEN;
    case pmMerge: return R2_MERGEPEN;
    case pmNotMerge: return R2_NOTMERGEPEN;
    case pmMask: return R2_MASKPEN;
    case pmNotMask: return R2_NOTMASKPEN;
    case pmXor: return R2_XORPEN;
    case pmNotXor: return R2_NOTXORPEN;
    }
    // Reached only by values outside the enum.
    return R2_COPYPEN;
}

TPen::TPen() = default;

TPen::~TPen()
{
    // Unlike fonts, each pen owns its own handle, so it is deleted directly.
    DeleteObject(FHandle);
}

PRICETAGS_DEFINE_CLASS(TPen,
    Property("Color", &TPen::Color, &TPen::SetColor).WithType(TypeInfoOfColor()),
    Property("Mode", &TPen::Mode, &TPen::SetMode).WithDefault(pmCopy),
    Property("Style", &TPen::Style, &TPen::SetStyle).WithDefault(psSolid),
    Property("Width", &TPen::Width, &TPen::SetWidth).WithDefault(1))

void TPen::Assign(TPersistent* Source)
{
    if (auto* P = dynamic_cast<TPen*>(Source)) {
        FColor = P->FColor;
        FWidth = P->FWidth;
        FStyle = P->FStyle;
        FMode = P->FMode;
        Update();
        return;
    }
    inherited::Assign(Source);
}

HPEN TPen::Handle() const
{
    if (!FHandle) {
        const int Style = FStyle == psClear ? PS_NULL : static_cast<int>(FStyle);
        // The mode is not part of the pen handle; the canvas applies it separately through
        // SetROP2.
        FHandle = CreatePen(Style, FWidth, ColorToRGB(FColor));
    }
    return FHandle;
}

void TPen::Update()
{
    // The old handle is deleted before the canvas is notified to select a stock pen in its place.
    DeleteObject(FHandle);
    FHandle = nullptr;
    Changed();
}

void TPen::SetColor(TColor Value)
{
    if (Value != FColor) {
        FColor = Value;
        Update();
    }
}

void TPen::SetWidth(int Value)
{
    // Negative widths are ignored, and 0 is accepted.
    if (Value >= 0 && Value != FWidth) {
        FWidth = Value;
        Update();
    }
}

void TPen::SetStyle(TPenStyle Value)
{
    if (Value != FStyle) {
        FStyle = Value;
        Update();
    }
}

void TPen::SetMode(TPenMode Value)
{
    if (Value != FMode) {
        FMode = Value;
        // Only Changed is called, because the handle does not depend on the mode; the canvas's
        // deselect then makes the next drawing call apply the new mode again.
        Changed();
    }
}

TBrush::TBrush() = default;

TBrush::~TBrush()
{
    // Each brush owns its handle.
    DeleteObject(FHandle);
}

PRICETAGS_DEFINE_CLASS(TBrush,
    Property("Color", &TBrush::Color, &TBrush::SetColor).WithType(TypeInfoOfColor()),
    Property("Style", &TBrush::Style, &TBrush::SetStyle).WithDefault(bsSolid))

void TBrush::Assign(TPersistent* Source)
{
    if (auto* B = dynamic_cast<TBrush*>(Source)) {
        FColor = B->FColor;
        FStyle = B->FStyle;
        FBitmap = B->FBitmap;
        Update();
        return;
    }
    inherited::Assign(Source);
}

HBRUSH TBrush::Handle() const
{
    if (FHandle)
        return FHandle;
    // A non-empty pattern bitmap takes precedence over both the style and the colour.
    if (FBitmap && !FBitmap->Empty()) {
        FHandle = CreatePatternBrush(FBitmap->Handle());
        return FHandle;
    }
    switch (FStyle) {
    case bsSolid: FHandle = CreateSolidBrush(ColorToRGB(FColor)); break;
    case bsClear: {
        // A clear brush is created as a solid brush and then marked BS_NULL on the handle object,
        // so it still carries the colour.
        FHandle = CreateSolidBrush(ColorToRGB(FColor));
        FHandle->BrushStyle = BS_NULL;
        break;
    }
    default:
        // The hatch index is the style's distance from bsHorizontal.
        FHandle = CreateHatchBrush(static_cast<int>(FStyle) - bsHorizontal, ColorToRGB(FColor));
        break;
    }
    return FHandle;
}

void TBrush::Update()
{
    DeleteObject(FHandle);
    FHandle = nullptr;
    Changed();
}

void TBrush::SetColor(TColor Value)
{
    // Setting a colour on a clear brush always turns it solid and notifies, even when the colour
    // is the same.
    if (Value == FColor && FStyle != bsClear)
        return;
    FColor = Value;
    if (FStyle == bsClear)
        FStyle = bsSolid;
    Update();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (Value != FStyle) {
        FStyle = Value;
        Update();
    }
}

void TBrush::SetBitmap(TBitmap* Value)
{
    // There is no equality check, so the handle is always rebuilt and the canvas notified.
    FBitmap = Value;
    Update();
}

// ---- canvas ------------------------------------------------------------------------------

const char SNoCanvasHandle[] = "Canvas does not allow drawing";

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()),
      FBrush(std::make_unique<TBrush>())
{
    // The canvas owns its font, pen and brush, and it hears each change so that it can drop the
    // stale selection.
    FFont->OnChange = TNotifyEvent(this, &TCanvas::FontChanged);
    FPen->OnChange = TNotifyEvent(this, &TCanvas::PenChanged);
    FBrush->OnChange = TNotifyEvent(this, &TCanvas::BrushChanged);
}

TCanvas::~TCanvas()
{
    // Runs before the members are destroyed, so the stock objects go back into the DC while the
    // font, pen and brush still exist.
    SetHandle(nullptr);
}

PRICETAGS_DEFINE_CLASS(TCanvas)

HDC TCanvas::Handle()
{
    // Code that draws on the handle itself finds the canvas's objects selected.
    Changing();
    // Selecting everything here means the returned DC carries the canvas's font, pen and brush
    // with their colours and modes.
    RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid});
    return FHandle;
}

void TCanvas::SetHandle(HDC Value)
{
    // Setting the same DC again keeps the current selections.
    if (FHandle == Value)
        return;
    if (FHandle) {
        // Stock objects go back into the old DC and its valid flags are cleared, so the canvas's
        // objects are not left selected in a DC it no longer tracks.
        DeselectHandles();
        FHandle = nullptr;
        FState.Exclude(csHandleValid);
    }
    if (Value) {
        // A new DC starts with nothing of the canvas selected; each object is selected on demand.
        FState.Include(csHandleValid);
        FHandle = Value;
    }
}

void TCanvas::DeselectHandles()
{
    if (!FHandle)
        return;
    // Stock objects are selected only when something of the canvas was selected; all three are
    // swapped even if only one was valid.
    if (FState.Contains(csPenValid) || FState.Contains(csBrushValid) || FState.Contains(csFontValid)) {
        SelectObject(FHandle, GetStockObject(BLACK_PEN));
        SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
        SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
    }
    FState = FState - TCanvasState {csPenValid, csBrushValid, csFontValid};
}

// The base canvas cannot make a DC, so RequiredState throws unless a handle was given or a
// subclass overrides this.
void TCanvas::CreateHandle() {}

void TCanvas::RequiredState(TCanvasState ReqState)
{
    // Only the missing states are worked on; a fully valid canvas returns at once.
    const TCanvasState Needed = ReqState - FState;
    if (Needed.Empty())
        return;
    // The DC comes first, because every selection below needs it.
    if (Needed.Contains(csHandleValid)) {
        CreateHandle();
        if (!FHandle)
            throw EInvalidOperation(SNoCanvasHandle);
    }
    if (Needed.Contains(csFontValid)) {
        SelectObject(FHandle, FFont->Handle());
        SetTextColor(FHandle, ColorToRGB(FFont->Color()));
        FState.Include(csFontValid);
    }
    if (Needed.Contains(csPenValid)) {
        SelectObject(FHandle, FPen->Handle());
        SetROP2(FHandle, PenModeToRop2(FPen->Mode()));
        FState.Include(csPenValid);
    }
    if (Needed.Contains(csBrushValid)) {
        SelectObject(FHandle, FBrush->Handle());
        SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
        // Only a solid brush without a pattern bitmap makes text and hatch backgrounds opaque;
        // clear and hatched brushes leave them transparent.
        SetBkMode(FHandle, FBrush->Style() == bsSolid && !FBrush->Bitmap() ? OPAQUE : TRANSPARENT);
        FState.Include(csBrushValid);
    }
}

void TCanvas::FontChanged(TObject*)
{
    // The stale font is swapped out of the DC at once, and the next drawing call selects the new
    // one.
    if (FState.Contains(csFontValid)) {
        FState.Exclude(csFontValid);
        SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
    }
}

void TCanvas::PenChanged(TObject*)
{
    if (FState.Contains(csPenValid)) {
        FState.Exclude(csPenValid);
        SelectObject(FHandle, GetStockObject(BLACK_PEN));
    }
}

void TCanvas::BrushChanged(TObject*)
{
    if (FState.Contains(csBrushValid)) {
        FState.Exclude(csBrushValid);
        SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
    }
}

void TCanvas::Refresh()
{
    // Clears every selection, so the next drawing call selects the objects and reapplies their
    // colours and modes.
    DeselectHandles();
}

void TCanvas::Changing()
{
    // Drawing calls bracket their work between Changing and Changed, so owners can react before
    // and after each change to the surface.
    OnChanging(this);
}

void TCanvas::Changed()
{
    OnChange(this);
}

TPoint TCanvas::PenPos()
{
    RequiredState({csHandleValid});
    TPoint P;
    // MoveToEx reports the previous position, so moving to (0, 0) reads it and the second call
    // puts it back; a position of (5, 7) comes back as (5, 7) and stays there.
    MoveToEx(FHandle, 0, 0, &P);
    MoveToEx(FHandle, P.X, P.Y, nullptr);
    return P;
}

TColor TCanvas::Pixels(int X, int Y)
{
    RequiredState({csHandleValid});
    // The raw COLORREF is returned as a TColor, so it is never a negative system-colour value.
    return static_cast<TColor>(GetPixel(FHandle, X, Y));
}

void TCanvas::SetPixels(int X, int Y, TColor Value)
{
    Changing();
    // The pen is selected although SetPixel takes its colour as an argument.
    RequiredState({csHandleValid, csPenValid});
    SetPixel(FHandle, X, Y, ColorToRGB(Value));
    Changed();
}

TRect TCanvas::ClipRect()
{
    RequiredState({csHandleValid});
    TRect R;
    GetClipBox(FHandle, R);
    return R;
}

void TCanvas::MoveTo(int X, int Y)
{
    RequiredState({csHandleValid});
    MoveToEx(FHandle, X, Y, nullptr);
}

void TCanvas::LineTo(int X, int Y)
{
    Changing();
    // Each drawing call requires the objects its GDI call uses; lines and shapes take both the pen
    // and the brush.
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::LineTo(FHandle, X, Y);
    Changed();
}

void TCanvas::Polyline(const TPoint* Points, int Count)
{
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::Polyline(FHandle, Points, Count);
    Changed();
}

void TCanvas::Polyline(std::initializer_list<TPoint> Points)
{
    // Forwards to the pointer overload with the list's length.
    Polyline(Points.begin(), static_cast<int>(Points.size()));
}

void TCanvas::Polygon(const TPoint* Points, int Count)
{
    Changing();
    RequiredState({csHandleValid, csPenValid, csBrushValid});
    ::Polygon(FHandle, Points, Count);
    Changed();
}

void TCanvas::Polygon(std::initializer_list<TPoint> Points)
{
    Polygon(Points.begin(), static_cast<int>(Points.size()));
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    Changing();
    // The outline uses the pen and the interior uses the brush.
    RequiredState({csHandleValid, csBrushValid, csPenValid});
    ::Rectangle(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::Rectangle(const TRect& R)
{
    Rectangle(R.Left, R.Top, R.Right, R.Bottom);
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3)
{
    Changing();
    RequiredState({csHandleValid, csBrushValid, csPenValid});
    ::RoundRect(FHandle, X1, Y1, X2, Y2, X3, Y3);
    Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2)
{
    Changing();
    RequiredState({csHandleValid, csBrushValid, csPenValid});
    ::Ellipse(FHandle, X1, Y1, X2, Y2);
    Changed();
}

void TCanvas::Ellipse(const TRect& R)
{
    Ellipse(R.Left, R.Top, R.Right, R.Bottom);
}

void TCanvas::FillRect(const TRect& R)
{
    Changing();
    // The brush handle is also passed explicitly; selecting it sets the background colour and mode
    // as well.
    RequiredState({csHandleValid, csBrushValid});
    ::FillRect(FHandle, R, FBrush->Handle());
    Changed();
}

void TCanvas::FrameRect(const TRect& R)
{
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    ::FrameRect(FHandle, R, FBrush->Handle());
    Changed();
}

void TCanvas::DrawFocusRect(const TRect& R)
{
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    ::DrawFocusRect(FHandle, R);
    Changed();
}

void TCanvas::TextOut(int X, int Y, const AnsiString& Text)
{
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // Nothing is drawn after the first Length() bytes.
    ExtTextOut(FHandle, X, Y, 0, nullptr, Text.Data(), Text.Length());
    // The current position ends just after the text, as measured by the canvas's own font.
    MoveTo(X + TextWidth(Text), Y);
    Changed();
}

void TCanvas::TextOut(int X, int Y, const AnsiString& Text, int Width)
{
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    ExtTextOut(FHandle, X, Y, 0, nullptr, Text.Data(), Text.Length());
    // The caller supplies the advance, so no measuring is done.
    MoveTo(X + Width, Y);
    Changed();
}

void TCanvas::TextRect(const TRect& R, int X, int Y, const AnsiString& Text)
{
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // Text is clipped to R, and R is filled with the background colour unless the brush is clear.
    UINT Options = ETO_CLIPPED;
    if (FBrush->Style() != bsClear)
        Options |= ETO_OPAQUE;
    ExtTextOut(FHandle, X, Y, Options, &R, Text.Data(), Text.Length());
    Changed();
}

void TCanvas::TextRect(TRect& R, AnsiString& Text, TTextFormat TextFormat)
{
    static constexpr struct {
        TTextFormats Flag;
        UINT Format;
    } Map[] = {
        {tfBottom, DT_BOTTOM}, {tfCalcRect, DT_CALCRECT}, {tfCenter, DT_CENTER},
        {tfEditControl, DT_EDITCONTROL}, {tfEndEllipsis, DT_END_ELLIPSIS},
        {tfPathEllipsis, DT_PATH_ELLIPSIS}, {tfExpandTabs, DT_EXPANDTABS},
        {tfExternalLeading, DT_EXTERNALLEADING}, {tfLeft, DT_LEFT}, {tfModifyString, DT_MODIFYSTRING},
        {tfNoClip, DT_NOCLIP}, {tfNoPrefix, DT_NOPREFIX}, {tfRight, DT_RIGHT},
        {tfRtlReading, DT_RTLREADING}, {tfSingleLine, DT_SINGLELINE}, {tfTop, DT_TOP},
        {tfVerticalCenter, DT_VCENTER}, {tfWordBreak, DT_WORDBREAK},
    };
    UINT Format = 0;
    // Each set flag adds its DrawText constant; unset flags add nothing.
    for (const auto& M : Map)
        if (TextFormat.Contains(M.Flag))
            Format |= M.Format;
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    ::DrawText(FHandle, Text, R, Format);
    Changed();
}

TSize TCanvas::TextExtent(const AnsiString& Text)
{
    // Measuring needs only the font, and since nothing is drawn no change is signalled.
    RequiredState({csHandleValid, csFontValid});
    TSize S;
    GetTextExtentPoint32(FHandle, Text.Data(), Text.Length(), S);
    return S;
}

int TCanvas::TextWidth(const AnsiString& Text)
{
    return TextExtent(Text).cx;
}

int TCanvas::TextHeight(const AnsiString& Text)
{
    return TextExtent(Text).cy;
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic)
{
    // An absent or empty graphic is skipped without any notification.
    if (!Graphic || Graphic->Empty())
        return;
    Changing();
    RequiredState({csHandleValid});
    // The graphic is drawn at its own size.
    Graphic->Draw(this, Bounds(X, Y, Graphic->Width(), Graphic->Height()));
    Changed();
}

void TCanvas::StretchDraw(const TRect& R, TGraphic* Graphic)
{
    // Unlike Draw, this does not check for an empty graphic; the graphic's own Draw decides what
    // to do.
    if (!Graphic)
        return;
    Changing();
    RequiredState({csHandleValid});
    Graphic->Draw(this, R);
    Changed();
}

void TCanvas::CopyRect(const TRect& Dest, TCanvas* Source, const TRect& Src)
{
    Changing();
    RequiredState({csHandleValid, csFontValid, csBrushValid});
    // The source canvas must also produce a DC; its rectangle is stretched onto Dest using this
    // canvas's FCopyMode.
    Source->RequiredState({csHandleValid, csBrushValid});
    StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Source->FHandle, Src.Left,
        Src.Top, Src.Width(), Src.Height(), FCopyMode);
    Changed();
}

void TCanvas::BrushCopy(const TRect& Dest, TBitmap* Source, const TRect& Src, TColor Color)
{
    if (!Source)
        return;
    // Copy the source, then paint the brush through a mask of Color.
    TBitmap Mask;
    Mask.Assign(Source);
    // SetMonochrome turns the bitmap canvas's brush colour white and every other colour black, so
    // setting the brush first makes every pixel of Color white in the mask.
    Mask.Canvas()->Brush()->SetColor(Color);
    Mask.SetMonochrome(true);
    Changing();
    RequiredState({csHandleValid, csBrushValid});
    StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Source->Canvas()->Handle(),
        Src.Left, Src.Top, Src.Width(), Src.Height(), SRCCOPY);
    // A monochrome source on a colour target is mapped through the text and background colours, so
    // black and white are forced here and restored afterwards.
    const COLORREF OldText = SetTextColor(FHandle, RGB(0, 0, 0));
    const COLORREF OldBack = SetBkColor(FHandle, RGB(255, 255, 255));
    // Brush where the mask is white, target kept where it is black.
    StretchBlt(FHandle, Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), Mask.Canvas()->Handle(),
        Src.Left, Src.Top, Src.Width(), Src.Height(), 0x00B8074A);
    SetTextColor(FHandle, OldText);
    SetBkColor(FHandle, OldBack);
    Changed();
}

void TCanvas::Lock()
{
    FLock.lock();
    // The count records how many holds are active; every successful Lock or TryLock must be paired
    // with an Unlock.
    ++FLockCount;
}

void TCanvas::Unlock()
{
    --FLockCount;
    FLock.unlock();
}

bool TCanvas::TryLock()
{
    // On failure the count is unchanged.
    if (!FLock.try_lock())
        return false;
    ++FLockCount;
    return true;
}

// ---- graphics and bitmaps ------------------------------------------------------------

TGraphic::~TGraphic() = default;

PRICETAGS_DEFINE_CLASS(TGraphic)

void TGraphic::SetTransparent(bool Value)
{
    if (Value != FTransparent) {
        FTransparent = Value;
        // Fires Changed only on a real change.
        Changed(this);
    }
}

void TGraphic::SetModified(bool Value)
{
    // Setting true marks the graphic and notifies; setting false clears the flag silently.
    if (Value)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::Changed(TObject*)
{
    // Every change marks the graphic as modified.
    FModified = true;
    OnChange(this);
}

void TGraphic::LoadFromFile(const AnsiString& FileName)
{
    // The file is opened for reading and denies other writers while loading.
    TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&Stream);
}

void TGraphic::SaveToFile(const AnsiString& FileName)
{
    // fmCreate makes the file or replaces its contents.
    TFileStream Stream(FileName, fmCreate);
    SaveToStream(&Stream);
}

// Starts with an empty handle object instead of null, because Empty, Width and the other members
// dereference FHandle without checking.
TBitmap::TBitmap() : FHandle(CreateBitmapObject(QImage(), false)) {}

TBitmap::~TBitmap()
{
    // The canvas goes first so that its DC is deleted while the bitmap handle it draws into still
    // exists.
    FCanvas.reset();
    DropMask();
    DeleteObject(FHandle);
}

PRICETAGS_DEFINE_CLASS(TBitmap)

void TBitmap::Assign(TPersistent* Source)
{
    if (!Source) {
        // A null source clears the bitmap to 0 by 0.
        NewImage(0, 0, false);
        Changed(this);
        return;
    }
    if (auto* B = dynamic_cast<TBitmap*>(Source)) {
        if (B == this)
            return;
        FreeImage();
        // Pending drawing on the source's DC is flushed into its image before the deep copy is
        // made.
        FlushBitmap(B->FHandle);
        FHandle->Image = B->FHandle->Image.copy();
        FEmptySize = B->FEmptySize;
        FHandle->Monochrome = B->FHandle->Monochrome;
        FPixelFormat = B->FPixelFormat;
        FTransparentColor = B->FTransparentColor;
        FTransparentMode = B->FTransparentMode;
        TGraphic::SetTransparent(B->Transparent());
        // The mask is dropped because it was built from the old pixels.
        DropMask();
        Changed(this);
        return;
    }
    inherited::Assign(Source);
}

bool TBitmap::Empty() const
{
    // A null image, or one with no width or no height, counts as empty.
    return FHandle->Image.isNull() || FHandle->Image.width() == 0 || FHandle->Image.height() == 0;
}

int TBitmap::Width() const
{
    // While empty, the recorded pending size is reported, so a width set on its own can still be
    // read back.
    return Empty() ? FEmptySize.X : FHandle->Image.width();
}

int TBitmap::Height() const
{
    return Empty() ? FEmptySize.Y : FHandle->Image.height();
}

void TBitmap::SetWidth(int Value)
{
    // As a worked case, SetWidth(50) on an empty bitmap calls SetSize(50, 0), which keeps only
    // FEmptySize {50, 0}; a later SetHeight(30) calls SetSize(50, 30) and creates the image.
    SetSize(Value, Height());
}

void TBitmap::SetHeight(int Value)
{
    SetSize(Width(), Value);
}

void TBitmap::SetSize(int AWidth, int AHeight)
{
    // Negative sizes become 0, so SetSize(-5, 10) keeps no pixels and records {0, 10}.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (AWidth == Width() && AHeight == Height())
        return;
    NewImage(AWidth, AHeight, true);
    Changed(this);
}

void TBitmap::NewImage(int AWidth, int AHeight, bool KeepPixels)
{
    FreeImage();
    DropMask();
    QImage Image;
    if (AWidth > 0 && AHeight > 0) {
        Image = QImage(AWidth, AHeight, QImage::Format_RGB32);
        // New pixels are white on colour bitmaps and black on monochrome ones.
        Image.fill(FHandle->Monochrome ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        // Empty() still refers to the old image here. Its pixels are copied to the top left,
        // cropped or padded with the fill colour; resizing 10 by 10 to 20 by 5 keeps the top five
        // rows of ten pixels, and the rest stays filled.
        if (KeepPixels && !Empty()) {
            QPainter P(&Image);
            // Source mode copies pixels exactly, without blending.
            P.setCompositionMode(QPainter::CompositionMode_Source);
            P.drawImage(0, 0, FHandle->Image);
        }
    }
    FHandle->Image = Image;
    // Width set before Height (or the reverse) gives no pixels yet; the
    // size is kept so that setting the other side makes the image.
    FEmptySize = {AWidth, AHeight};
}

void TBitmap::FreeImage()
{
    // Must run before the image is read or replaced directly: it closes the canvas's DC and
    // flushes pending drawing into the image. The canvas object survives and gets a new DC on its
    // next drawing call.
    if (FCanvas)
        FCanvas->FreeContext();
    FlushBitmap(FHandle);
}

void TBitmap::DropMask()
{
    // The mask is cached, and any change to the pixels or the transparent colour drops it.
    DeleteObject(FMask);
    FMask = nullptr;
}

void TBitmap::Changed(TObject* Sender)
{
    // The cached mask is dropped before listeners run, so they never see a mask built from old
    // pixels.
    DropMask();
    TGraphic::Changed(Sender);
}

TCanvas* TBitmap::Canvas()
{
    // The canvas is created on first use and lives as long as the bitmap.
    if (!FCanvas)
        FCanvas = std::make_unique<TBitmapCanvas>(this);
    return FCanvas.get();
}

HBITMAP TBitmap::Handle()
{
    // Pending drawing is flushed, so the handle's image includes everything drawn so far; the
    // canvas's DC stays open.
    FlushBitmap(FHandle);
    return FHandle;
}

void TBitmap::SetHandle(HBITMAP Value)
{
    // Non-bitmap handles and the current handle are ignored; otherwise the bitmap takes the handle
    // over and deletes its old one.
    if (!AsKind(Value, GdiKind::Bitmap) || Value == FHandle)
        return;
    if (FCanvas)
        FCanvas->FreeContext();
    DropMask();
    DeleteObject(FHandle);
    FHandle = Value;
    // The size now comes from the new handle's image.
    FEmptySize = {};
    Changed(this);
}

HBITMAP TBitmap::ReleaseHandle()
{
    if (FCanvas)
        FCanvas->FreeContext();
    FlushBitmap(FHandle);
    // The caller owns the returned handle, and the bitmap carries on with a fresh empty one.
    HBITMAP Old = FHandle;
    FHandle = CreateBitmapObject(QImage(), false);
    FEmptySize = {};
    DropMask();
    return Old;
}

HBITMAP TBitmap::MaskHandle()
{
    if (FMask)
        return FMask;
    FlushBitmap(FHandle);
    const QImage& Image = FHandle->Image;
    QImage Mask(Image.size(), QImage::Format_RGB32);
    // Alpha is masked off on both sides of the comparison, so only RGB decides the match.
    const QRgb Key = ToRgb(ColorToRGB(TransparentColor())) & 0xFFFFFFu;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            Mask.setPixel(X, Y, (Image.pixel(X, Y) & 0xFFFFFFu) == Key ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    FMask = CreateBitmapObject(Mask, true);
    return FMask;
}

bool TBitmap::Monochrome() const
{
    return FHandle->Monochrome;
}

void TBitmap::SetMonochrome(bool Value)
{
    if (Value == FHandle->Monochrome)
        return;
    // The colours of the bitmap's own canvas drive the conversion: brush colour against the rest
    // going to monochrome, and font and brush colours coming back.
    TCanvas* C = Canvas();
    const QRgb Back = ToRgb(ColorToRGB(C->Brush()->Color())) & 0xFFFFFFu;
    const QRgb Fore = ToRgb(ColorToRGB(C->Font()->Color()));
    // The DC is closed and pending drawing flushed before the scan lines are edited in place.
    FreeImage();
    QImage& Image = FHandle->Image;
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X) {
            if (Value)
                // The brush colour becomes white, every other colour black.
                Line[X] = (Line[X] & 0xFFFFFFu) == Back ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            else
                // Black takes the font colour, white the brush colour.
                Line[X] = (Line[X] & 0xFFFFFFu) ? (Back | 0xFF000000u) : Fore;
        }
    }
    FHandle->Monochrome = Value;
    // Any switch back to colour records pfDevice.
    FPixelFormat = Value ? pf1bit : pfDevice;
    Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
    if (Value == FPixelFormat)
        return;
    // Only the change between one bit and more alters the pixels; other formats are simply
    // recorded.
    if (Value == pf1bit)
        SetMonochrome(true);
    else if (FHandle->Monochrome)
        SetMonochrome(false);
    // This overwrites the pfDevice that SetMonochrome records.
    FPixelFormat = Value;
}

TColor TBitmap::TransparentColor()
{
    // A fixed mode with an explicit colour wins; otherwise the colour is read from the image.
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault)
        return FTransparentColor;
    if (Empty())
        return clDefault;
    FlushBitmap(FHandle);
    // The bottom-left pixel is used; in a 10 by 10 bitmap that is pixel (0, 9).
    return static_cast<TColor>(FromRgb(FHandle->Image.pixel(0, FHandle->Image.height() - 1)));
}

void TBitmap::SetTransparentColor(TColor Value)
{
    FTransparentColor = Value;
    // clDefault means automatic mode; any other value fixes the colour.
    FTransparentMode = Value == clDefault ? tmAuto : tmFixed;
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode Value)
{
    if (Value == FTransparentMode)
        return;
    // Switching to fixed mode freezes the colour that automatic mode currently gives.
    if (Value == tmAuto)
        SetTransparentColor(clDefault);
    else
        SetTransparentColor(TransparentColor());
}

void* TBitmap::ScanLine(int Row)
{
    // Rows outside 0 to Height() - 1 throw.
    if (Row < 0 || Row >= Height())
        throw EInvalidGraphicOperation("Scan line index out of range");
    // The pointer addresses the image's pixels after pending drawing is flushed; writes through it
    // do not call Changed.
    FreeImage();
    return FHandle->Image.scanLine(Row);
}

void TBitmap::LoadFromBytes(const std::string& Bytes)
{
    QImage Image;
    // Any format QImage can decode is accepted; on failure this throws before the bitmap is
    // touched.
    if (!Image.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()), static_cast<int>(Bytes.size())))
        throw EInvalidGraphic("Bitmap image is not valid");
    FreeImage();
    DropMask();
    // Only a one-bit source counts as monochrome; the pixels are always stored as RGB32.
    FHandle->Monochrome = Image.depth() == 1;
    FHandle->Image = Image.convertToFormat(QImage::Format_RGB32);
    FEmptySize = {};
    FPixelFormat = FHandle->Monochrome ? pf1bit : pfDevice;
    Changed(this);
}

void TBitmap::LoadFromStream(TStream* Stream)
{
    // Everything from the current position to the end of the stream is read; nothing left, or more
    // than an int can hold, is rejected before reading.
    const Int64 Left = Stream->Size() - Stream->Position();
    if (Left <= 0 || Left > INT32_MAX)
        throw EInvalidGraphic("Bitmap image is not valid");
    std::string Bytes(static_cast<size_t>(Left), '\0');
    Stream->ReadBuffer(Bytes.data(), static_cast<int>(Left));
    // A bitmap stream holds a Windows bitmap file and nothing else.
    bool Mono = false;
    std::optional<QImage> Image = BmpFileToImage(Bytes, Mono);
    // Decoding failure throws with the bitmap unchanged, though the stream has already been read
    // to its end.
    if (!Image)
        throw EInvalidGraphic("Bitmap image is not valid");
    FreeImage();
    DropMask();
    FHandle->Monochrome = Mono;
    FHandle->Image = std::move(*Image);
    FEmptySize = {};
    FPixelFormat = Mono ? pf1bit : pfDevice;
    Changed(this);
}

void TBitmap::SaveToStream(TStream* Stream)
{
    FreeImage();
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    // Monochrome bitmaps are written as one-bit files, and all others as 24-bit files without
    // alpha.
    QImage Out = FHandle->Monochrome ? FHandle->Image.convertToFormat(QImage::Format_Mono)
                                     : FHandle->Image.convertToFormat(QImage::Format_RGB888);
    Out.save(&Buffer, "BMP");
    Stream->WriteBuffer(Bytes.constData(), static_cast<int>(Bytes.size()));
}

std::string TBitmap::SaveToPngBytes()
{
    FreeImage();
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    // The PNG is written from the stored RGB32 image, with no format conversion.
    FHandle->Image.save(&Buffer, "PNG");
    return std::string(Bytes.constData(), static_cast<size_t>(Bytes.size()));
}

void TBitmap::LoadFromResourceName(intptr_t /*Instance*/, const AnsiString& Name)
{
    std::string Bytes;
    // The instance is ignored; the name is looked up case-insensitively in the registered
    // resources.
    if (!FindResourceBytes(Name, Bytes))
        throw EResNotFound(Format("Resource %s not found", {Name}));
    LoadFromBytes(Bytes);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& R)
{
    if (Empty())
        return;
    HDC Dest = ACanvas->Handle();
    // Both DCs carry their canvases' selections once fetched.
    HDC Source = Canvas()->Handle();
    // A monochrome picture keeps its black and white on a colour target.
    const COLORREF OldText = SetTextColor(Dest, RGB(0, 0, 0));
    const COLORREF OldBack = SetBkColor(Dest, RGB(255, 255, 255));
    // The whole bitmap is stretched onto R: either keyed on TransparentColor, or copied with the
    // target canvas's copy mode.
    if (Transparent())
        TransparentBlt(Dest, R.Left, R.Top, R.Width(), R.Height(), Source, 0, 0, Width(), Height(),
            ColorToRGB(TransparentColor()));
    else
        StretchBlt(Dest, R.Left, R.Top, R.Width(), R.Height(), Source, 0, 0, Width(), Height(),
            ACanvas->CopyMode());
    SetTextColor(Dest, OldText);
    SetBkColor(Dest, OldBack);
}

// Keeps a back pointer only; the bitmap owns this canvas and destroys it first.
TBitmapCanvas::TBitmapCanvas(TBitmap* ABitmap) : FBitmap(ABitmap) {}

TBitmapCanvas::~TBitmapCanvas()
{
    FreeContext();
}

PRICETAGS_DEFINE_CLASS(TBitmapCanvas)

void TBitmapCanvas::CreateHandle()
{
    // The DC is made over the bitmap's own handle object; RequiredState calls this when the canvas
    // has no DC.
    HDC DC = CreateBitmapDC(FBitmap->FHandle);
    SetHandle(DC);
}

void TBitmapCanvas::FreeContext()
{
    // Without a DC there is nothing to flush or free.
    if (!HandleAllocated())
        return;
    // Fetching the DC through Handle() fires OnChanging and selects the objects. SetHandle then
    // swaps them out, and only after that is the DC deleted, so the canvas never holds a deleted
    // DC.
    HDC DC = Handle();
    SetHandle(nullptr);
    DeleteDC(DC);
}

// ---- picture ------------------------------------------------------------------------------

TPicture::TPicture() = default;
// The owned graphic is destroyed with the picture.
TPicture::~TPicture() = default;

PRICETAGS_DEFINE_CLASS(TPicture)

void TPicture::Assign(TPersistent* Source)
{
    if (!Source) {
        // A null source clears the picture.
        SetGraphic(nullptr);
        return;
    }
    if (auto* P = dynamic_cast<TPicture*>(Source)) {
        // The other picture's graphic is copied, not shared.
        SetGraphic(P->Graphic());
        return;
    }
    if (auto* G = dynamic_cast<TGraphic*>(Source)) {
        SetGraphic(G);
        return;
    }
    inherited::Assign(Source);
}

void TPicture::SetGraphic(TGraphic* Value)
{
    if (!Value) {
        FGraphic.reset();
        Changed(this);
        return;
    }
    // The picture always owns a copy of the same class, made through the class's Create and then
    // Assign; the caller keeps its own graphic.
    std::unique_ptr<TGraphic> Copy(static_cast<TGraphic*>(Value->ClassType()->Create()));
    Copy->Assign(Value);
    // Changes to the copy reach the picture's OnChange.
    Copy->OnChange = TNotifyEvent(this, &TPicture::Changed);
    FGraphic = std::move(Copy);
    Changed(this);
}

TBitmap* TPicture::Bitmap()
{
    auto* B = dynamic_cast<TBitmap*>(FGraphic.get());
    // Any graphic that is not a bitmap, or no graphic at all, is replaced by a new empty bitmap.
    if (!B) {
        auto New = std::make_unique<TBitmap>();
        New->OnChange = TNotifyEvent(this, &TPicture::Changed);
        B = New.get();
        FGraphic = std::move(New);
        Changed(this);
    }
    return B;
}

void TPicture::LoadFromFile(const AnsiString& FileName)
{
    auto New = std::make_unique<TBitmap>();
    // Loading happens before the old graphic is replaced, so a failed load keeps it. OnChange is
    // hooked only after loading, so the picture notifies just once.
    New->LoadFromFile(FileName);
    New->OnChange = TNotifyEvent(this, &TPicture::Changed);
    FGraphic = std::move(New);
    Changed(this);
}

void TPicture::SaveToFile(const AnsiString& FileName)
{
    // Without a graphic no file is written.
    if (FGraphic)
        FGraphic->SaveToFile(FileName);
}

void TPicture::Changed(TObject*)
{
    OnChange(this);
}

// ---- resources ----------------------------------------------------------------------------

namespace {

struct ResourceBytes {
    // The bytes are not copied on registration, so they must stay alive for as long as lookups may
    // read them.
    const void* Data;
    size_t Size;
};

std::map<std::string, ResourceBytes>& Resources()
{
    static std::map<std::string, ResourceBytes> Table;
    return Table;
}

std::string ResourceKey(const AnsiString& Name)
{
    // Upper-casing makes names case-insensitive, and registering a name again replaces its earlier
    // entry.
    return AnsiUpperCase(Name).Std();
}

// The combo-box arrow: a 7-pixel black triangle on the face colour, which
// is the bottom-left (transparent) colour.
HBITMAP ComboArrow()
{
    QImage Image(9, 6, QImage::Format_RGB32);
    Image.fill(ToRgb(GetSysColor(COLOR_BTNFACE)));
    // Rows 1 to 4 narrow from X 1..7 (seven pixels) through 2..6 and 3..5 down to X 4; rows 0 and
    // 5 stay face-coloured, as does the bottom-left pixel (0, 5).
    for (int Row = 0; Row < 4; ++Row)
        for (int X = 1 + Row; X < 8 - Row; ++X)
            Image.setPixel(X, 1 + Row, qRgb(0, 0, 0));
    return CreateBitmapObject(Image, false);
}

}  // namespace

void RegisterResource(const AnsiString& Name, const void* Data, size_t Size)
{
    Resources()[ResourceKey(Name)] = {Data, Size};
}

bool FindResourceBytes(const AnsiString& Name, std::string& Bytes)
{
    const auto It = Resources().find(ResourceKey(Name));
    if (It == Resources().end())
        return false;
    Bytes.assign(static_cast<const char*>(It->second.Data), It->second.Size);
    return true;
}

HBITMAP LoadBitmap(intptr_t /*Instance*/, const AnsiString& Name)
{
    std::string Bytes;
    // A missing or undecodable resource gives null rather than an exception.
    if (!FindResourceBytes(Name, Bytes))
        return nullptr;
    QImage Image;
    if (!Image.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()), static_cast<int>(Bytes.size())))
        return nullptr;
    return CreateBitmapObject(Image, Image.depth() == 1);
}

HBITMAP LoadBitmap(intptr_t Instance, intptr_t Id)
{
    // The combo arrow is drawn in code; any other id is looked up by its decimal text, so 42
    // becomes "42".
    if (Instance == 0 && Id == OBM_COMBO)
        return ComboArrow();
    return LoadBitmap(Instance, AnsiString(std::to_string(Id)));
}

PRICETAGS_DEFINE_CLASS(TRecordingCanvas)

TRecordingCanvas::TRecordingCanvas(int Width, int Height) : FDC(CreateRecordingDC(Width, Height))
{
    // The canvas draws into a recording DC, which it does not own.
    SetHandle(FDC);
}

TRecordingCanvas::~TRecordingCanvas()
{
    // The DC is detached, with stock objects put back, before it is deleted.
    SetHandle(nullptr);
    DeleteDC(FDC);
}

std::vector<std::string> TRecordingCanvas::Log()
{
    // Returns the calls recorded on this canvas's DC.
    return RecordedCallLog(FDC);
}
