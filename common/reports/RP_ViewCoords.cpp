/*
 * Runs the coordinate group: four integer edits in pixels and four float edits in millimetres, two
 * unit radio buttons and four edge labels. Fill loads the element into both columns, and Update
 * copies each typed value into its counterpart and recomputes the edges. LengthsAccepted must pass
 * before Store, which reads only the millimetre column. FUpdating stops the change events that
 * SetValue and SetChecked raise from feeding back into Update or UnitClick. FUnitChoice refers to
 * the editor's own variable, so a unit picked here outlasts the group.
 */
#include "common/reports/RP_ViewCoords.h"

#include "common/reports/RP_DialogKit.h"
#include "common/reports/RP_Eng.h"
#include "common/reports/RP_View.h"

#include "common/components/MsgWin.h"
#include "common/components/YLDCompn.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <cmath>

using namespace RP_Dlg;

namespace {

// The largest length an element may have or stand at, hundredths of a
// millimetre: twice the largest paper the options take (3 m), so that a
// band across that paper and an element standing a page's length off it
// still fit; in pixels rounded down so that they stay within it.
constexpr Extended MaxCoordHundredths = 600000;
// 6000 mm at 96 dpi is 6000 / 25.4 * 96 = 22677.2 pixels, kept as 22677.
constexpr Extended MaxCoordPixels = 22677;

/// The edit's number; false while its text is none (typing under way).
bool ReadValue(Tyl_CustomNumEdit* Edit, Extended& Value)
{
    // Only EConvertError is caught; any other exception from AsFloat passes on to the caller.
    try {
        Value = Edit->AsFloat();
        return true;
    } catch (const EConvertError&) {
        // "-" or an empty edit while the operator types: nothing follows.
        return false;
    }
}

}  // namespace

int CoordPixelsOf(Extended Hundredths)
{
    // Rounding comes before the int cast, so 1234.6 hundredths is converted as 1235, not 1234.
    return HundredthsMMToPixels(static_cast<int>(Round(Hundredths)));
}

Extended CoordMillimetresOf(int Pixels)
{
    return PixelsToHundredthsMM(Pixels) * 0.01;
}

AnsiString CoordText(Extended Hundredths, bool MM)
{
    // Pixels are rounded for each length on its own, so the texts of two lengths may not add up to
    // the pixels of their sum.
    if (!MM)
        return IntToStr(CoordPixelsOf(Hundredths));
    // The millimetre edits show Hundredths / 100 with one decimal at most.
    return FormatFloat("0.0", Hundredths / 100);
}

AnsiString CoordEdgeText(Extended At, Extended Length, bool MM)
{
    if (!MM)
        return IntToStr(CoordPixelsOf(At) + CoordPixelsOf(Length));
    // The edit group adds the numbers its edits hold, as their texts read.
    const Extended Sum = StrToFloat(CoordText(At, true)) + StrToFloat(CoordText(Length, true));
    return Format("%1.1f", {static_cast<double>(Sum)});
}

ViewCoordGroup::ViewCoordGroup(TWinControl* Parent, int X, int Y, int& UnitChoice)
    : FUnitChoice(UnitChoice)
{
    Group = AddGroup(Parent, "gbCoord", "  Координаты и размер  "_a, X, Y, 200, 172);
    rbCoordPix = AddRadio(Group, "rbCoordPix", "pixels", 30, 16, 66);
    rbCoordMM = AddRadio(Group, "rbCoordMM", "mm", 110, 16, 66);
    rbCoordPix->OnClick = TNotifyEvent(this, &ViewCoordGroup::UnitClick);
    rbCoordMM->OnClick = TNotifyEvent(this, &ViewCoordGroup::UnitClick);
    const char* const Names[4][3] = {{"X", "XEdit", "XEditMM"},
                                     {"Y", "YEdit", "YEditMM"},
                                     {"DX", "DXEdit", "DXEditMM"},
                                     {"DY", "DYEdit", "DYEditMM"}};
    Tyl_IntegerEdit** Pix[] = {&XEdit, &YEdit, &DXEdit, &DYEdit};
    Tyl_FloatEdit** MM[] = {&XEditMM, &YEditMM, &DXEditMM, &DYEditMM};
    for (int I = 0; I < 4; ++I) {
        // Rows are 24 pixels apart from 38 down, and each label sits 4 lower to line up with its
        // edit's text.
        const int Top = 38 + I * 24;
        AddLabel(Group, Names[I][0], 8, Top + 4);
        *Pix[I] = AddInteger(Group, Names[I][1], 30, Top, 70);
        *MM[I] = AddFloat(Group, Names[I][2], 1, 110, Top, 80);
        for (Tyl_CustomNumEdit* E : {static_cast<Tyl_CustomNumEdit*>(*Pix[I]),
                                     static_cast<Tyl_CustomNumEdit*>(*MM[I])}) {
            // Both columns share the handlers; Update itself decides whether an edit belongs to
            // the chosen unit.
            E->OnChange = TNotifyEvent(this, &ViewCoordGroup::EditChange);
            E->OnKeyDown = TKeyEvent(this, &ViewCoordGroup::EditKeyDown);
        }
    }
    lbRight = AddLabel(Group, "R=X+DX", 30, 136);
    lbBottom = AddLabel(Group, "B=Y+DY", 30, 152);
    lbRightMM = AddLabel(Group, "R=X+DX", 110, 136);
    lbBottomMM = AddLabel(Group, "B=Y+DY", 110, 152);
    lbRight->SetName("lbRight");
    lbBottom->SetName("lbBottom");
    lbRightMM->SetName("lbRightMM");
    lbBottomMM->SetName("lbBottomMM");
}

void ViewCoordGroup::Fill(const TView& View, bool DesignerCoordMM)
{
    // Only the first Fill takes the designer setting; after that the kept choice wins.
    if (FUnitChoice == CoordUndecided)
        FUnitChoice = DesignerCoordMM ? CoordMillimetres : CoordPixels;
    // While set, the OnChange of each SetValue below returns at once from Update, and the
    // SetChecked clicks return at once from UnitClick.
    FUpdating = true;
    rbCoordMM->SetChecked(FUnitChoice == CoordMillimetres);
    rbCoordPix->SetChecked(FUnitChoice != CoordMillimetres);
    const Extended Values[] = {View.LeftMM(), View.TopMM(), View.WidthMM(), View.HeightMM()};
    Tyl_IntegerEdit* const Pix[] = {XEdit, YEdit, DXEdit, DYEdit};
    Tyl_FloatEdit* const MM[] = {XEditMM, YEditMM, DXEditMM, DYEditMM};
    for (int I = 0; I < 4; ++I) {
        // Both columns come straight from the hundredths, so neither is a rounding of the other.
        MM[I]->SetValue(Values[I] / 100);
        Pix[I]->SetValue(CoordPixelsOf(Values[I]));
    }
    FUpdating = false;
    ShowUnit();
    // A null Changed converts nothing and only rewrites the edge labels.
    Update(nullptr);
}

bool ViewCoordGroup::LengthsAccepted()
{
    const bool ByMM = FUnitChoice == CoordMillimetres;
    Tyl_CustomNumEdit* const Edits[] = {
        ByMM ? static_cast<Tyl_CustomNumEdit*>(XEditMM) : XEdit,
        ByMM ? static_cast<Tyl_CustomNumEdit*>(YEditMM) : YEdit,
        ByMM ? static_cast<Tyl_CustomNumEdit*>(DXEditMM) : DXEdit,
        ByMM ? static_cast<Tyl_CustomNumEdit*>(DYEditMM) : DYEdit};
    const char* const Names[] = {"X", "Y", "DX", "DY"};
    // The range is 6000 in millimetres or 22677 in pixels.
    const Extended Max = ByMM ? MaxCoordHundredths / 100 : MaxCoordPixels;
    for (int I = 0; I < 4; ++I) {
        Extended V = 0;
        // No number at all is the edits' own error, raised by Store.
        if (!ReadValue(Edits[I], V) || std::fabs(V) <= Max)
            continue;
        ErrorMsg(Format("Значение %s должно быть от -%s до %s %s"_a,
                        {AnsiString(Names[I]), FormatFloat("0", Max), FormatFloat("0", Max),
                         ByMM ? AnsiString("мм"_a) : AnsiString("пикселей"_a)}));
        // Focus is moved only when the edit can take it.
        if (Edits[I]->CanFocus())
            Edits[I]->SetFocus();
        return false;
    }
    return true;
}

void ViewCoordGroup::Store(TView& View)
{
    // Pixel typing reaches the element only through the millimetre edits that Update filled in, so
    // only this column is read.
    Extended V[4] = {XEditMM->AsFloat(), YEditMM->AsFloat(), DXEditMM->AsFloat(),
                     DYEditMM->AsFloat()};
    // A value of 12.3 mm is stored as Round(1230.0) = 1230.
    View.SetLeftMM(Round(V[0] * 100));
    View.SetTopMM(Round(V[1] * 100));
    View.SetWidthMM(Round(V[2] * 100));
    View.SetHeightMM(Round(V[3] * 100));
}

void ViewCoordGroup::Update(TObject* Changed)
{
    // SetValue on a counterpart raises its OnChange, which comes back here; this guard ends that
    // loop.
    if (FUpdating)
        return;
    FUpdating = true;
    Tyl_IntegerEdit* const Pix[] = {XEdit, YEdit, DXEdit, DYEdit};
    Tyl_FloatEdit* const MM[] = {XEditMM, YEditMM, DXEditMM, DYEditMM};
    // Only the counterpart of the edit typed in follows: the others keep
    // what they show, so opening and confirming moves nothing.
    // A length past the range is not converted: its pixels would wrap
    // round; OK refuses it.
    for (int I = 0; I < 4; ++I) {
        Extended V = 0;
        // Changed must be an edit of the chosen unit, so a value is never copied back into the
        // column it came from.
        if (FUnitChoice == CoordMillimetres && Changed == MM[I] && ReadValue(MM[I], V) &&
            std::fabs(V * 100) <= MaxCoordHundredths)
            Pix[I]->SetValue(CoordPixelsOf(V * 100));
        else if (FUnitChoice != CoordMillimetres && Changed == Pix[I] && ReadValue(Pix[I], V) &&
                 std::fabs(V) <= MaxCoordPixels)
            MM[I]->SetValue(CoordMillimetresOf(static_cast<int>(Round(V))));
    }
    Extended P[4] = {};
    Extended M[4] = {};
    bool Whole = true;
    // Each row is read even after an earlier row fails. When any edit holds no number, the labels
    // keep their last captions.
    for (int I = 0; I < 4; ++I)
        Whole = ReadValue(Pix[I], P[I]) && ReadValue(MM[I], M[I]) && Whole;
    if (Whole) {
        lbRight->SetCaption("R=" + IntToStr(static_cast<Integer>(Round(P[0] + P[2]))));
        lbBottom->SetCaption("B=" + IntToStr(static_cast<Integer>(Round(P[1] + P[3]))));
        // The millimetre edges add the numbers the edits hold, as CoordEdgeText does.
        lbRightMM->SetCaption(Format("R=%1.1f", {static_cast<double>(M[0] + M[2])}));
        lbBottomMM->SetCaption(Format("B=%1.1f", {static_cast<double>(M[1] + M[3])}));
    }
    FUpdating = false;
}

void ViewCoordGroup::ShowUnit()
{
    const bool ByMM = FUnitChoice == CoordMillimetres;
    // The edits of the other unit stay visible and keep showing the mirrored values, but they
    // cannot be typed in.
    for (TControl* E : {static_cast<TControl*>(XEditMM), static_cast<TControl*>(YEditMM),
                        static_cast<TControl*>(DXEditMM), static_cast<TControl*>(DYEditMM)})
        EnableEdit(E, ByMM);
    for (TControl* E : {static_cast<TControl*>(XEdit), static_cast<TControl*>(YEdit),
                        static_cast<TControl*>(DXEdit), static_cast<TControl*>(DYEdit)})
        EnableEdit(E, !ByMM);
}

void ViewCoordGroup::EditChange(TObject* Sender)
{
    Update(Sender);
}

void ViewCoordGroup::EditKeyDown(TObject* Sender, Word& Key, TShiftState Shift)
{
    // Only a bare Enter is handled. Clearing Key keeps it from going any further.
    if (Key != VK_RETURN || !Shift.Empty())
        return;
    Update(Sender);
    Key = 0;
}

void ViewCoordGroup::UnitClick(TObject*)
{
    // This ignores the clicks that Fill's SetChecked raises.
    if (FUpdating)
        return;
    // Writing through the reference changes the editor's own variable.
    FUnitChoice = rbCoordMM->Checked() ? CoordMillimetres : CoordPixels;
    ShowUnit();
}
