/*
 * Builds the about box: the shop the program is set up for, the program's name, its version with
 * the program file's date, and a site line, each in a centred, wrapping label. The constructor
 * builds the controls while loading, then sets fonts, then styles, and only then fits the shop
 * name, because FitShopName measures the text with the label's final font.
 */
#include "app/About.h"

#include "app/Globals.h"
#include "common/components/FuncsVCL.h"
#include "common/components/MsgWin.h"
#include "common/base/ylVerInf.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"

PRICETAGS_DEFINE_CLASS(TFormAbout)

namespace {

TLabel* CentredLabel(TFormAbout* Form, const char* Name, int Top, int Height)
{
    auto* L = new TLabel(Form);
    L->SetName(Name);
    L->SetParent(Form);
    L->SetAutoSize(false);
    L->SetAlignment(taCenter);
    L->SetWordWrap(true);
    // Margins of 12 on both sides and Top counted from 34. The width comes from ClientWidth, so
    // SetBodySize must run before any label is made.
    L->SetBounds(12, 34 + Top, Form->ClientWidth() - 24, Height);
    return L;
}

} // namespace

AnsiString AppVersionText()
{
    return VersionNumberToString(AppVersionInfo()->GetFileVersionNumber());
}

AnsiString AppVersionLine()
{
    const TVersionNumber V = AppVersionInfo()->GetFileVersionNumber();
    // The high and low words of MS, then the high word of LS. For example, MS 0x00020005 and LS
    // 0x00030000 give "v2.5.3".
    AnsiString Line = Format("v%d.%d.%d", {static_cast<int>(V.MS >> 16),
                                           static_cast<int>(V.MS & 0xFFFF),
                                           static_cast<int>(V.LS >> 16)});
    TDateTime Stamp;
    // When FileAge fails, the line stays without a date.
    if (FileAge(AppModuleImageName(), Stamp))
        Line += Format(" (%s)", {FormatDateTime("dd.mm.yyyy hh:nn", Stamp)});
    return Line;
}

TFormAbout::TFormAbout(TComponent* AOwner) : TFormNewInput(AOwner)
{
    {
        const LoadingScope Loading(this);
        BuildControls();
    }
    SetComponentsFonts(this, {nullptr});
    lbCustom->Font()->SetStyle({fsBold});
    lbSite->Font()->SetColor(clNavy);
    FitShopName();
}

void TFormAbout::FitShopName()
{
    // A shop's full name wraps to more lines than the label has room for,
    // and its later lines were cut off: the label grows to hold them, and
    // what stands under it moves down as far.
    TPoint Needed;
    MeasureText(lbCustom->Caption(), lbCustom->Font(), lbCustom->Width(), Needed,
                /*WordWrap=*/true);
    // A label 20 high whose text needs 52 gives Extra 32. The label becomes 52 high, the three
    // labels below move down 32, and the client area grows by 32.
    const int Extra = Needed.Y - lbCustom->Height();
    if (Extra <= 0)
        return;
    lbCustom->SetHeight(Needed.Y);
    for (TLabel* L : {lbAppName, lbVersData, lbSite})
        L->SetTop(L->Top() + Extra);
    SetClientHeight(ClientHeight() + Extra);
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::BuildControls()
{
    SetName("FormAbout");
    SetCaption("О программе"_a);
    lbMode->SetCaption("Velkor");
    SetBodySize(380, 130);
    btCancel->SetVisible(false);
    // Centred only after SetBodySize has fixed the width.
    btOk->SetLeft((ClientWidth() - btOk->Width()) / 2);

    lbCustom = CentredLabel(this, "lbCustom", 10, 20);
    // Without a configuration object the caption is empty, and FitShopName then adds nothing.
    lbCustom->SetCaption(gCfgObject ? gCfgObject->Customer : AnsiString());
    lbAppName = CentredLabel(this, "lbAppName", 36, 32);
    lbAppName->SetCaption("Импорт накладных, расчет наценок и печать ценников"_a);
    lbVersData = CentredLabel(this, "lbVersData", 74, 16);
    lbVersData->SetCaption(AppVersionLine());
    lbSite = CentredLabel(this, "lbSite", 100, 16);
    lbSite->Font()->SetColor(clNavy);
    lbSite->SetCaption("pricetags.local");
}
