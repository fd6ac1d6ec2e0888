/*
 * Edits a template document's options in a five-tab modal dialog. EditOptions creates the form,
 * gives it the document and optional font lists, opens a chosen tab and, on OK, marks the document
 * unsaved. FormShow calls Fill, which copies document, current page, designer defaults and printer
 * state into the controls while the Filling flag keeps the handlers from reacting. The printer
 * radios and combo change the global printer's index at once, and FormClose puts it back when the
 * dialog is not confirmed. btOkClick runs the page, margin, sample-count, font-size and content
 * checks in turn, each refusing through RefuseField, and only then Store writes every value back
 * and measures the printer again.
 */
#include "common/reports/RP_OptForm.h"

#include "common/reports/RP_DialogKit.h"
#include "common/reports/RP_Document.h"
#include "common/reports/RP_Eng.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_View.h"

#include "common/components/MsgWin.h"
#include "common/components/YLDCompn.h"
#include "platform/classes/Strings.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Printers.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

PRICETAGS_DEFINE_CLASS(TOptForm)

using namespace RP_Dlg;

namespace {

// Sizes offered when the caller passes no list of its own; FillFontSizes adds them in this order.
constexpr int FontSizes[] = {5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// Offered only when the document has OnSetPrinterEvent; their item numbers -2, -3 and -4 become
// printer types 1, 2 and 3 in StorePrinter.
const char* const ConfigPrinters[] = {"Принтер конфигурации 1", "Принтер конфигурации 2",
                                      "Принтер конфигурации 3"};

// What a page can be, hundredths of a millimetre. A template's own paper
// counts from 5 mm (below that the printer's paper is taken instead), and
// 5 mm is also the least room a page must keep for printing: a tag of
// 20 x 15 mm still has it with margins of 5 mm all round. 3 m is past any
// sheet (A0 is 1189 mm long) and any page of a label roll, and keeps every
// length far from where it would no longer fit the stored numbers.
constexpr Integer MinPaper = MinOwnPaper;
constexpr Integer MaxPaper = MaxOwnPaper;
constexpr Integer MinPrintRoom = 500;

/// Value stored through ToStored when that lies within Min..Max. A value
/// far past any limit is refused before converting, where it would no
/// longer fit; so is a value that is no number at all.
bool StoredWithin(Extended Value, Integer (*ToStored)(Extended), Integer Min, Integer Max,
                  Integer& Stored)
{
    // Written as a negated comparison so a NaN, which compares false with anything, is refused
    // along with values beyond a million in either direction.
    if (!(std::fabs(Value) <= 1e6))
        return false;
    Stored = ToStored(Value);
    // Both limits are inclusive.
    return Stored >= Min && Stored <= Max;
}

/// Hundredths of a millimetre as the millimetres the paper fields show.
AnsiString MmText(Integer Stored)
{
    // Up to two decimals with trailing zeros dropped: 2150 hundredths shows as 21.5.
    return FormatFloat("0.##", RP_Dlg::PaperToMm(Stored));
}

/// The message for a margin (0 top, 1 bottom, 2 left, 3 right) past Max.
AnsiString MarginRangeText(int I, Integer Max)
{
    const char* const Names[] = {"сверху"_c, "снизу"_c, "слева"_c, "справа"_c};
    return Format("Поле %s должно быть от 0 до %s см"_a,
                  {AnsiString(Names[I]), FormatFloat("0.###", RP_Dlg::MarginToCm(Max))});
}

/// Lines of text aligned left (0), right (1) or centred (2), 16 x 16 on
/// see-through fuchsia.
TBitmap* AlignGlyph(int Align)
{
    // Each glyph is drawn once and kept for the program's life; Align must be 0, 1 or 2, since it
    // indexes this array directly.
    static std::array<std::unique_ptr<TBitmap>, 3> Glyphs;
    auto& Slot = Glyphs[static_cast<size_t>(Align)];
    if (Slot)
        return Slot.get();
    auto B = std::make_unique<TBitmap>();
    B->SetSize(16, 16);
    TCanvas* C = B->Canvas();
    C->Brush()->SetColor(clFuchsia);
    C->FillRect({0, 0, 16, 16});
    C->Brush()->SetColor(clBlack);
    const int Widths[] = {12, 8, 12, 6, 10};
    for (int I = 0; I < 5; ++I) {
        const int W = Widths[I];
        // Left bars start at x 2, right bars end at x 14, centred bars split the spare width: a
        // bar 6 wide starts at (16 - 6) / 2 = 5.
        const int L = Align == 0 ? 2 : Align == 1 ? 14 - W : (16 - W) / 2;
        // Five one-pixel bars at rows 3, 5, 7, 9 and 11, of varying width, so the three alignments
        // differ visibly.
        C->FillRect({L, 3 + I * 2, L + W, 4 + I * 2});
    }
    Slot = std::move(B);
    return Slot.get();
}

/// Position of the first item equal to Name (ignoring case), else of the
/// first one beginning with it; -1 when none does.
int FindFontItem(TStrings* Items, const AnsiString& Name)
{
    // Both passes compare upper-cased text, so case never decides a match.
    const AnsiString Upper = AnsiUpperCase(Name);
    for (int I = 0; I < Items->Count(); ++I)
        if (AnsiUpperCase(Items->Strings(I)) == Upper)
            return I;
    for (int I = 0; I < Items->Count(); ++I)
        if (!Upper.IsEmpty() && AnsiUpperCase(Items->Strings(I)).Pos(Upper) == 1)
            return I;
    return -1;
}

}  // namespace

void FillFontSizes(TStrings* Items)
{
    Items->Clear();
    for (int Size : FontSizes)
        Items->Add(IntToStr(Size));
    // The trailing blank item stands for the default size: FontSizeValid accepts a text that is no
    // number, and Store turns it into 10.
    Items->Add("");
}

bool EditOptions(TDocument* Document, int Page, TStrings* FontNames, TStrings* FontSizes)
{
    auto Form = std::make_unique<TOptForm>(Application);
    Form->Document = Document;
    Form->FontNames = FontNames;
    Form->FontSizes = FontSizes;
    // OptPageSheet opens the template-sheet tab (index 1), OptPageDesigner the designer tab (index
    // 4), and any other value the general tab (index 0); the indices follow the creation order in
    // BuildControls.
    const int Index = Page == OptPageSheet ? 1 : Page == OptPageDesigner ? 4 : 0;
    Form->pc->SetActivePageIndex(Index);
    // On cancel the document is untouched, because Store runs only from btOkClick; the form is
    // freed when Form goes out of scope.
    if (Form->ShowModal() != mrOk)
        return false;
    // Both flags are cleared on every OK, whether or not any value changed.
    Document->Saved = false;
    Document->StateStored = false;
    return true;
}

TOptForm::TOptForm(TComponent* AOwner) : TForm(AOwner)
{
    const LoadingScope Loading(this);
    BuildControls();
}

TOptForm::~TOptForm() = default;

void TOptForm::BuildControls()
{
    SetUpDialog(this, "OptForm", "Параметры"_a, 420, 330);
    SetBorderStyle(bsDialog);
    // Only the system menu icon, so the dialog offers no minimise or maximise.
    SetBorderIcons({biSystemMenu});
    OnShow = TNotifyEvent(this, &TOptForm::FormShow);
    OnClose = TCloseEvent(this, &TOptForm::FormClose);

    pc = new TPageControl(this);
    pc->SetName("pc");
    pc->SetParent(this);
    pc->SetBounds(6, 6, 408, 284);
    // Creating the sheets in this order fixes the tab indices EditOptions relies on.
    const auto Sheet = [this](const char* Name, const AnsiString& Caption) {
        auto* T = new TTabSheet(this);
        T->SetName(Name);
        T->SetPageControl(pc);
        T->SetCaption(Caption);
        return T;
    };
    tabBase = Sheet("tabBase", "Общие"_a);
    tabPage = Sheet("tabPage", "Лист шаблона"_a);
    tabView = Sheet("tabView", "Элемент"_a);
    tabPrinter = Sheet("tabPrinter", "Принтер"_a);
    tabDesigner = Sheet("tabDesigner", "Конструктор"_a);
    BuildBasePage();
    BuildSheetPage();
    BuildViewPage();
    BuildPrinterPage();
    BuildDesignerPage();

    // mrNone keeps the dialog open until btOkClick has passed every check and set mrOk itself.
    btOk = AddButton(this, "btOk", "Ok", mrNone, 252, 298, 75);
    btOk->SetDefault(true);
    btOk->OnClick = TNotifyEvent(this, &TOptForm::btOkClick);
    btCancel = AddButton(this, "btCancel", "Отмена"_a, mrCancel, 336, 298, 75);
    btCancel->SetCancel(true);
}

void TOptForm::BuildBasePage()
{
    TWinControl* P = tabBase;
    AddLabel(P, "Наименование  документа"_a, 8, 8);
    edNameDoc = new TEdit(this);
    edNameDoc->SetName("edNameDoc");
    edNameDoc->SetParent(P);
    edNameDoc->SetBounds(8, 24, 384, 21);
    AddLabel(P, "Номер категории отчета"_a, 8, 56);
    edCategory = AddInteger(P, "edCategory", 170, 52, 70);
    AddLabel(P, "Номер версии отчета"_a, 8, 82);
    edVers = AddInteger(P, "edVers", 170, 78, 70);

    TGroupBox* G = AddGroup(P, "gbMargins", "Поля (в см)"_a, 8, 106, 384, 74);
    AddLabel(G, "Сверху"_a, 12, 22);
    edMarginTop = AddFloat(G, "edMarginTop", 3, 70, 18, 70);
    // The bottom and right labels are kept in fields so cbPrintStretchDrawClick can grey them with
    // their edits.
    lbMarginBottom = AddLabel(G, "Снизу"_a, 12, 48);
    edMarginBottom = AddFloat(G, "edMarginBottom", 3, 70, 44, 70);
    AddLabel(G, "Слева"_a, 200, 22);
    edMarginLeft = AddFloat(G, "edMarginLeft", 3, 260, 18, 70);
    lbMarginRight = AddLabel(G, "Справа"_a, 200, 48);
    edMarginRight = AddFloat(G, "edMarginRight", 3, 260, 44, 70);

    cbPrintStretchDraw = AddCheck(P, "cbPrintStretchDraw",
                                  "\"Вписывать\" в поле  печати на принтер"_a, 8, 188, 300);
    cbPrintStretchDraw->OnClick = TNotifyEvent(this, &TOptForm::cbPrintStretchDrawClick);
    cbCheckDimensions = AddCheck(P, "cbCheckDimensions", "Проверять область печати"_a, 8, 208, 300);
    AddLabel(P, "Файл:"_a, 8, 236);
    // The caption is filled from the document's save file name in Fill.
    lbFile = AddLabel(P, "", 40, 236);
    lbFile->SetName("lbFile");
}

void TOptForm::BuildSheetPage()
{
    TWinControl* P = tabPage;
    cbPrintToPrevPage = AddCheck(P, "cbPrintToPrevPage", "Печать вплотную к пред.листу"_a, 8, 12, 300);
    cbPageHeaderOnFirst = AddCheck(P, "cbPageHeaderOnFirst",
                                   "\"Шапка страницы\" на первой странице"_a, 8, 34, 300);
    TGroupBox* G = AddGroup(P, "gbOrientation", " Ориентация листа "_a, 8, 62, 200, 70);
    rbPagePortrait = AddRadio(G, "rbPagePortrait", "Портретная"_a, 12, 20, 170);
    rbPageLandscape = AddRadio(G, "rbPageLandscape", "Альбомная"_a, 12, 42, 170);
    cbDouble = AddCheck(P, "cbDouble", "Дважды на листе"_a, 8, 144, 300);
}

void TOptForm::BuildViewPage()
{
    TWinControl* P = tabView;
    TGroupBox* G = AddGroup(P, "gbFont", " Шрифт "_a, 8, 6, 384, 72);
    cbFont = new TComboBox(this);
    cbFont->SetName("cbFont");
    cbFont->SetParent(G);
    cbFont->SetBounds(12, 18, 220, 21);
    cbFont->SetDropDownCount(16);
    cbFSize = new TComboBox(this);
    cbFSize->SetName("cbFSize");
    cbFSize->SetParent(G);
    cbFSize->SetBounds(240, 18, 60, 21);
    cbFSize->SetDropDownCount(16);
    cbBold = AddCheck(G, "cbBold", "Жирный"_a, 12, 46, 100);
    cbItalic = AddCheck(G, "cbItalic", "Курсив"_a, 120, 46, 100);

    G = AddGroup(P, "gbFrame", " Прямоугольник "_a, 8, 82, 160, 50);
    edFrameWidth = new TEdit(this);
    edFrameWidth->SetName("edFrameWidth");
    edFrameWidth->SetParent(G);
    edFrameWidth->SetBounds(12, 18, 34, 21);
    // The edit cannot be typed into; its value comes only from the up-down, which holds it to 1
    // through 20.
    edFrameWidth->SetReadOnly(true);
    udFrameWidth = new TUpDown(this);
    udFrameWidth->SetName("udFrameWidth");
    udFrameWidth->SetParent(G);
    udFrameWidth->SetMin(1);
    udFrameWidth->SetMax(20);
    udFrameWidth->SetAssociate(edFrameWidth);
    AddLabel(G, "Толщина рамки"_a, 68, 22);

    G = AddGroup(P, "gbAlign", " Выравнивание текста "_a, 176, 82, 216, 74);
    const auto Align = [&](const char* Name, int A, int X) {
        auto* B = new TSpeedButton(this);
        B->SetName(Name);
        B->SetParent(G);
        B->SetBounds(X, 18, 25, 24);
        // The shared group index makes the three buttons exclusive, so exactly one alignment is
        // down.
        B->SetGroupIndex(1);
        B->SetGlyph(AlignGlyph(A));
        return B;
    };
    // Glyph indices follow the stored alignment encoding: 0 left, 1 right, 2 centre, as
    // FillDefaults and Store read it.
    sbLeft = Align("sbLeft", 0, 12);
    sbCenter = Align("sbCenter", 2, 38);
    sbRight = Align("sbRight", 1, 64);
    // Left is down until FillDefaults presses the stored alignment.
    sbLeft->SetDown(true);
    cbVCenter = AddCheck(G, "cbVCenter", "По высоте"_a, 100, 22, 110);
    cbVert = AddCheck(G, "cbVert", "Вертикальный текст"_a, 12, 48, 190);

    G = AddGroup(P, "gbText", " Текст "_a, 8, 160, 384, 80);
    AddLabel(G, "Содержание"_a, 12, 22);
    edLabelText = new TEdit(this);
    edLabelText->SetName("edLabelText");
    edLabelText->SetParent(G);
    edLabelText->SetBounds(90, 18, 280, 21);
    cbFrameTyp = AddCheck(G, "cbFrameTyp", "С рамкой"_a, 12, 50, 150);
}

void TOptForm::BuildPrinterPage()
{
    TWinControl* P = tabPrinter;
    TGroupBox* G = AddGroup(P, "gbPrinter", "  Принтер  "_a, 8, 6, 384, 96);
    rbDefaultPrinter = AddRadio(G, "rbDefaultPrinter", "Текущий (по умолчанию)"_a, 12, 20, 250);
    rbSelectPrinter = AddRadio(G, "rbSelectPrinter", "Выбор из списка"_a, 12, 42, 250);
    rbDefaultPrinter->OnClick = TNotifyEvent(this, &TOptForm::rbSelectPrinterClick);
    rbSelectPrinter->OnClick = TNotifyEvent(this, &TOptForm::rbSelectPrinterClick);
    cbPrinter = new TComboBox(this);
    cbPrinter->SetName("cbPrinter");
    cbPrinter->SetParent(G);
    cbPrinter->SetBounds(30, 64, 340, 21);
    // A drop-down list accepts only listed items, so ItemIndex is always -1 or a valid index into
    // PrinterNumbers.
    cbPrinter->SetStyle(csDropDownList);
    cbPrinter->OnChange = TNotifyEvent(this, &TOptForm::cbPrinterChange);

    gbPageSize = AddGroup(P, "gbPageSize", "  Размеры листа печати (mm)  "_a, 8, 110, 384, 110);
    G = gbPageSize;
    // The labels are kept in the order height, width, offset X, offset Y, matching the edits array
    // in ShowPageSize.
    FPageSizeLabels[0] = AddLabel(G, "Высота"_a, 12, 24);
    edPrinterPageHeight = AddFloat(G, "edPrinterPageHeight", 2, 90, 20, 80);
    FPageSizeLabels[1] = AddLabel(G, "Ширина"_a, 12, 50);
    edPrinterPageWidth = AddFloat(G, "edPrinterPageWidth", 2, 90, 46, 80);
    FPageSizeLabels[2] = AddLabel(G, "Смещение X"_a, 200, 24);
    edPrinterPageOffsetX = AddFloat(G, "edPrinterPageOffsetX", 2, 280, 20, 80);
    FPageSizeLabels[3] = AddLabel(G, "Смещение Y"_a, 200, 50);
    edPrinterPageOffsetY = AddFloat(G, "edPrinterPageOffsetY", 2, 280, 46, 80);
    cbPrinterPageDefailtSize =
        AddCheck(G, "cbPrinterPageDefailtSize", "По умолчанию"_a, 12, 80, 200);
    cbPrinterPageDefailtSize->OnClick =
        TNotifyEvent(this, &TOptForm::cbPrinterPageDefailtSizeClick);
}

void TOptForm::BuildDesignerPage()
{
    TWinControl* P = tabDesigner;
    TGroupBox* G = AddGroup(P, "gbShape", " Выделение объектов "_a, 8, 6, 186, 66);
    rbShapeRound = AddRadio(G, "rbShapeRound", "Контуром"_a, 12, 18, 160);
    rbShapeInvers = AddRadio(G, "rbShapeInvers", "Инверсией"_a, 12, 40, 160);
    G = AddGroup(P, "gbGrid", " Шаг сетки "_a, 206, 6, 186, 66);
    rbrbGridSize4pix = AddRadio(G, "rbrbGridSize4pix", "4 точки"_a, 12, 18, 160);
    rbGridSize8pix = AddRadio(G, "rbGridSize8pix", "8 точек"_a, 12, 40, 160);
    G = AddGroup(P, "gbClear", " Прозрачный цвет "_a, 8, 76, 186, 44);
    cbClearAsWhite = AddCheck(G, "cbClearAsWhite", "Показать белым"_a, 12, 18, 160);
    G = AddGroup(P, "gbBandName", " Название секции "_a, 206, 76, 186, 66);
    cbShowBandName = AddCheck(G, "cbShowBandName", "Показывать"_a, 12, 18, 160);
    rbRus = AddRadio(G, "rbRus", "Rus", 12, 40, 60);
    rbLat = AddRadio(G, "rbLat", "Lat", 80, 40, 60);
    G = AddGroup(P, "gbCount", " Количество данных "_a, 8, 124, 186, 100);
    G->SetHint("Количество строк данных при \r\nпредпросмотре документа"_a);
    G->SetShowHint(true);
    AddLabel(G, "Основных"_a, 12, 22);
    edMaster = AddInteger(G, "edMaster", 120, 18, 52);
    AddLabel(G, "Детализированых"_a, 12, 48);
    edDetail = AddInteger(G, "edDetail", 120, 44, 52);
    AddLabel(G, "Подчиненных"_a, 12, 74);
    edSubDetail = AddInteger(G, "edSubDetail", 120, 70, 52);
    G = AddGroup(P, "gbCoord", " Координаты "_a, 206, 146, 186, 44);
    rbCoordMM = AddRadio(G, "rbCoordMM", "мм"_a, 12, 18, 60);
    rbCoordPix = AddRadio(G, "rbCoordPix", "точки"_a, 80, 18, 90);
}

// ---- filling ----------------------------------------------------------------------------

void TOptForm::FormShow(TObject*)
{
    Fill();
}

void TOptForm::Fill()
{
    // Guards against a nested Fill while one is running; with no document the controls stay as
    // built.
    if (Filling || !Document)
        return;
    // The scope sets Filling and clears it on every exit, including an exception from any setter
    // below.
    struct FillingScope {
        bool& Flag;
        explicit FillingScope(bool& F) : Flag(F) { Flag = true; }
        ~FillingScope() { Flag = false; }
    } Scope(Filling);

    TDocument& D = *Document;
    edNameDoc->SetText(D.NameDocument());
    edCategory->SetValue(D.Category());
    edVers->SetValue(D.Version());
    lbFile->SetCaption(D.NameSaveFile());
    cbPrintStretchDraw->SetChecked(D.PrintStretchDraw);
    edMarginBottom->SetValue(MarginToCm(D.MarginBottom));
    edMarginTop->SetValue(MarginToCm(D.MarginTop));
    edMarginLeft->SetValue(MarginToCm(D.MarginLeft));
    edMarginRight->SetValue(MarginToCm(D.MarginRight));
    // Enables or greys the bottom and right margins to match the fitting box just set.
    cbPrintStretchDrawClick(nullptr);
    cbDouble->SetChecked(D.DoubleOnSheet);

    // With no current page, the sheet tab's controls keep their previous state.
    if (const TPage* Page = D.CurrentPage()) {
        cbPrintToPrevPage->SetChecked(Page->PrintToPrevPage);
        cbPageHeaderOnFirst->SetChecked(Page->PageHeaderOnFirst);
        rbPagePortrait->SetChecked(Page->Orientation == 0);
        rbPageLandscape->SetChecked(Page->Orientation == 1);
    }
    FillDefaults();

    const T_RPDefDesigner& S = *D.DefDesigner;
    rbShapeRound->SetChecked(!S.ShapeInvers);
    rbShapeInvers->SetChecked(S.ShapeInvers);
    rbGridSize8pix->SetChecked(S.GridSize == 8);
    // Any grid size other than 8 is shown as 4, and Store writes back either 8 or 4.
    rbrbGridSize4pix->SetChecked(S.GridSize != 8);
    cbClearAsWhite->SetChecked(S.ClearAsWhite);
    cbShowBandName->SetChecked(S.ShowBandName);
    rbRus->SetChecked(S.BandNameRus);
    rbLat->SetChecked(!S.BandNameRus);
    edMaster->SetValue(S.BMasterCount);
    edDetail->SetValue(S.BDetailCount);
    edSubDetail->SetValue(S.BSubDetailCount);
    rbCoordMM->SetChecked(S.CoordMM);
    rbCoordPix->SetChecked(!S.CoordMM);
    cbCheckDimensions->SetChecked(S.CheckDimensions);

    FillPrinterPage();
}

void TOptForm::FillDefaults()
{
    const T_RPDefDesigner& S = *Document->DefDesigner;
    // The caller's list is used when given, else the screen's installed fonts.
    cbFont->Items()->Assign(FontNames ? FontNames : Screen->Fonts());
    const int FontItem = FindFontItem(cbFont->Items(), S.FontName);
    cbFont->SetItemIndex(FontItem);
    // A face the list lacks (the screen has other families than the
    // template's) stays as it is rather than becoming another face.
    if (FontItem < 0)
        cbFont->SetText(S.FontName);

    if (FontSizes)
        cbFSize->Items()->Assign(FontSizes);
    else
        FillFontSizes(cbFSize->Items());
    // Item 1 is the fallback when no numeric item reaches the stored size; otherwise the first
    // numeric item at or above it is taken: a stored 13 with the default list selects 14.
    int SizeItem = 1;
    for (int I = 0; I < cbFSize->Items()->Count(); ++I) {
        Integer N = 0;
        if (TryStrToInt(cbFSize->Items()->Strings(I), N) && N >= S.FontSize) {
            SizeItem = I;
            break;
        }
    }
    cbFSize->SetItemIndex(SizeItem);

    edLabelText->SetText(S.LabelText);
    // Bit 2 is bold and bit 1 italic, the same encoding Store writes.
    cbBold->SetChecked((S.FontStyle & 2) != 0);
    cbItalic->SetChecked((S.FontStyle & 1) != 0);
    (S.LabelAlignment == 1 ? sbRight : S.LabelAlignment == 2 ? sbCenter : sbLeft)->SetDown(true);
    cbVert->SetChecked(S.LabelVertical);
    cbVCenter->SetChecked(S.LabelVertCenter);
    udFrameWidth->SetPosition(S.FrameWidth);
    // Any of the low four bits shows the frame; Store writes 15 or 0.
    cbFrameTyp->SetChecked((S.FrameTyp & 15) != 0);
}

void TOptForm::FillPrinterPage()
{
    TDocument& D = *Document;
    try {
        // A forced measure, so the printer tab reflects the printer as it stands now, not a cached
        // result.
        D.UpdatePrnInfo(/*Force=*/true);
    } catch (const Exception& E) {
        // The printer failed: the document stands on the fallback paper
        // (PrnIndex -2) and the page below stays disabled.
        ErrorMsg(E.Message);
    }
    const bool Usable = D.PrnIndex != -2;
    for (int I = 0; I < tabPrinter->ControlCount(); ++I)
        SetChildControlsEnabled(static_cast<TWinControl*>(tabPrinter->Controls(I)), Usable);
    if (!Usable)
        return;
    // Remembered so FormClose can restore the global printer if the dialog is left without OK.
    FPrinterAtShow = Printer()->PrinterIndex();

    cbPrinter->Items()->Clear();
    PrinterNumbers.clear();
    // Items and PrinterNumbers grow together, so an item's index is also its index into
    // PrinterNumbers.
    const auto Add = [this](const AnsiString& Text, int Number) {
        cbPrinter->Items()->Add(Text);
        PrinterNumbers.push_back(Number);
    };
    Add("По умолчанию"_a, 0);
    if (D.OnSetPrinterEvent)
        for (int I = 0; I < 3; ++I)
            Add(AnsiString::FromUtf8(ConfigPrinters[I]), -2 - I);
    TStrings* Installed = Printer()->Printers();
    for (int I = 0; I < Installed->Count(); ++I)
        Add(Installed->Strings(I), I + 1);

    int Item = 0;
    if (D.PrinterType != 0)
        Item = std::max(cbPrinter->Items()->IndexOf(D.PrinterName), 0);
    cbPrinter->SetItemIndex(Item);
    rbDefaultPrinter->SetChecked(Item == 0);
    rbSelectPrinter->SetChecked(Item != 0);
    // The combo can be used only while a listed printer is selected.
    cbPrinter->SetEnabled(Item != 0);

    cbPrinterPageDefailtSize->SetChecked(D.PrinterPageDefaultSize);
    try {
        // ShowPageSize stops with EAbort when the printer reports no resolution.
        ShowPageSize();
    } catch (const EAbort&) {
        // The message has been shown; the dialog opens with the fields
        // empty so that the rest can still be edited.
    }
}

// ---- handlers ---------------------------------------------------------------------------------

int TOptForm::PrinterItemOf(int Number) const
{
    // Linear search over the numbers kept beside the combo items; -1 when no item carries Number.
    for (size_t I = 0; I < PrinterNumbers.size(); ++I)
        if (PrinterNumbers[I] == Number)
            return static_cast<int>(I);
    return -1;
}

void TOptForm::SelectCurrentPrinterItem()
{
    // The global index -1 (default printer) maps to number 0, hence item 0; an index with no item
    // also falls back to item 0.
    const int Item = PrinterItemOf(Printer()->PrinterIndex() + 1);
    cbPrinter->SetItemIndex(Item < 0 ? 0 : Item);
}

void TOptForm::rbSelectPrinterClick(TObject*)
{
    // Setting the radios during Fill would otherwise change the global printer before the user has
    // touched anything.
    if (Filling)
        return;
    FPrinterTouched = true;
    if (rbDefaultPrinter->Checked()) {
        // Index -1 selects the system default printer.
        Printer()->SetPrinterIndex(-1);
        cbPrinter->SetEnabled(false);
    } else {
        cbPrinter->SetEnabled(true);
        const int Item = cbPrinter->Items()->IndexOf(Document->PrinterName);
        // Switching to the list first tries the document's stored printer; a configuration item or
        // a name not listed gives index -1.
        const int Number = Item >= 0 ? PrinterNumbers[static_cast<size_t>(Item)] : 0;
        Printer()->SetPrinterIndex(Number > 0 ? Number - 1 : -1);
    }
    // The combo then shows the item of the printer actually selected, and cbPrinterChange measures
    // it.
    SelectCurrentPrinterItem();
    cbPrinterChange(nullptr);
}

void TOptForm::cbPrinterChange(TObject*)
{
    if (Filling)
        return;
    FPrinterTouched = true;
    const int Item = cbPrinter->ItemIndex();
    const int Number = Item >= 0 ? PrinterNumbers[static_cast<size_t>(Item)] : 0;
    const int Installed = Printer()->Printers()->Count();
    // Numbers outside 1 to the installed count, that is 0 and the configuration numbers, select
    // the default printer: an item with number -3 gives index -1.
    Printer()->SetPrinterIndex(Number > 0 && Number <= Installed ? Number - 1 : -1);
    // The document's own metrics follow on OK: measuring it now would
    // choose its stored printer again and undo the choice made here.
    ShowPageSize();
}

void TOptForm::cbPrinterPageDefailtSizeClick(TObject*)
{
    if (!Filling)
        ShowPageSize();
}

void TOptForm::ShowPageSize()
{
    // With the printer's size the four fields are greyed and show its measured paper; otherwise
    // they are editable and show the document's stored sizes.
    const bool ByPrinter = cbPrinterPageDefailtSize->Checked();
    Tyl_FloatEdit* const Edits[] = {edPrinterPageHeight, edPrinterPageWidth,
                                    edPrinterPageOffsetX, edPrinterPageOffsetY};
    for (int I = 0; I < 4; ++I) {
        EnableEdit(Edits[I], !ByPrinter);
        FPageSizeLabels[I]->SetEnabled(!ByPrinter);
    }
    const TDocument& D = *Document;
    if (!ByPrinter) {
        edPrinterPageWidth->SetValue(PaperToMm(D.PrinterPageWidth));
        edPrinterPageHeight->SetValue(PaperToMm(D.PrinterPageHeight));
        edPrinterPageOffsetX->SetValue(PaperToMm(D.PrinterPageOffsetX));
        edPrinterPageOffsetY->SetValue(PaperToMm(D.PrinterPageOffsetY));
        return;
    }
    ReportPrinter* Port = InstalledReportPrinter();
    if (!Port)
        return;
    const TPage* Page = D.CurrentPage();
    const PrinterCaps Caps = Port->ReadCaps(Page ? Page->Orientation : 0);
    // A zero or negative resolution means the printer told nothing usable; ErrorMsgAbort stops
    // before any field is set.
    if (Caps.LogPixelsX <= 0 || Caps.LogPixelsY <= 0)
        ErrorMsgAbort("Возможно не определен принтер в системе"_a);
    // Device units are turned into millimetres using the pixels per inch of the matching axis.
    edPrinterPageWidth->SetValue(DeviceToMm(Caps.PhysWidth, Caps.LogPixelsX));
    edPrinterPageHeight->SetValue(DeviceToMm(Caps.PhysHeight, Caps.LogPixelsY));
    edPrinterPageOffsetX->SetValue(DeviceToMm(Caps.PhysOffsetX, Caps.LogPixelsX));
    edPrinterPageOffsetY->SetValue(DeviceToMm(Caps.PhysOffsetY, Caps.LogPixelsY));
}

void TOptForm::cbPrintStretchDrawClick(TObject*)
{
    // The bottom and right margins only count when pages are fitted, so they are editable only
    // then.
    const bool Fit = cbPrintStretchDraw->Checked();
    EnableEdit(edMarginBottom, Fit);
    EnableEdit(edMarginRight, Fit);
    lbMarginBottom->SetEnabled(Fit);
    lbMarginRight->SetEnabled(Fit);
}

// ---- storing -----------------------------------------------------------------------------------

void TOptForm::FormClose(TObject*, TCloseAction& Action)
{
    // The form is only hidden here; EditOptions frees it.
    Action = caHide;
    if (ModalResult() == mrOk)
        return;
    // The global printer is put back only when a handler changed it and it now differs from the
    // index remembered at show.
    if (FPrinterTouched && Printer()->PrinterIndex() != FPrinterAtShow)
        Printer()->SetPrinterIndex(FPrinterAtShow);
}

void TOptForm::btOkClick(TObject*)
{
    Integer Margins[4] = {};
    std::vector<Paper> Papers;
    // PageFieldsValid runs first because it fills Margins and Papers for the last check; the chain
    // stops at the first refusal, which has already shown its message.
    if (!PageFieldsValid(Margins, Papers) || !SampleCountsValid() || !FontSizeValid() ||
        !ContentKeptByMargins(Margins, Papers))
        return;
    Store();
    SetModalResult(mrOk);
}

bool TOptForm::PageFieldsValid(Integer (&Margins)[4], std::vector<Paper>& Papers)
{
    Paper Own;
    // Own sizes are checked under the same condition Store uses to take them: a usable printer and
    // the default-size box unchecked.
    const bool OwnPaper = Document->PrnIndex != -2 && !cbPrinterPageDefailtSize->Checked();
    if (OwnPaper) {
        if (!StoredWithin(edPrinterPageWidth->Value(), MmToPaper, MinPaper, MaxPaper, Own.Width))
            return RefuseField(edPrinterPageWidth,
                               Format("Ширина листа должна быть от %s до %s мм"_a,
                                      {MmText(MinPaper), MmText(MaxPaper)}));
        if (!StoredWithin(edPrinterPageHeight->Value(), MmToPaper, MinPaper, MaxPaper,
                          Own.Height))
            return RefuseField(edPrinterPageHeight,
                               Format("Высота листа должна быть от %s до %s мм"_a,
                                      {MmText(MinPaper), MmText(MaxPaper)}));
        // The unprintable border lies at both ends of a side.
        const Integer MaxOffsetX = (Own.Width - MinPrintRoom) / 2;
        if (!StoredWithin(edPrinterPageOffsetX->Value(), MmToPaper, 0, MaxOffsetX, Own.OffsetX))
            return RefuseField(edPrinterPageOffsetX,
                               Format("Смещение X должно быть от 0 до %s мм"_a,
                                      {MmText(MaxOffsetX)}));
        const Integer MaxOffsetY = (Own.Height - MinPrintRoom) / 2;
        if (!StoredWithin(edPrinterPageOffsetY->Value(), MmToPaper, 0, MaxOffsetY, Own.OffsetY))
            return RefuseField(edPrinterPageOffsetY,
                               Format("Смещение Y должно быть от 0 до %s мм"_a,
                                      {MmText(MaxOffsetY)}));
    }
    // The papers the margins are checked against: the own paper alone, or the printer's paper for
    // each orientation in use.
    Papers = PapersInUse(OwnPaper ? &Own : nullptr);

    // Only the margins that print count: without fitting a page is placed by
    // its top and left margins alone, and the other two are kept as they
    // stand (their edits are disabled then). A margin past what any paper
    // allows is refused with the range the papers in use leave it.
    const bool Fit = cbPrintStretchDraw->Checked();
    for (int I = 0; I < 4; ++I) {
        // A skipped margin stays 0 here, so later checks treat it as taking no room beyond the
        // border.
        Margins[I] = 0;
        if (!Fit && (I == 1 || I == 3))
            continue;
        // The coarse range 0 to MaxPaper is checked first; the message then quotes the tighter
        // limit the papers allow.
        if (!StoredWithin(MarginEdit(I)->Value(), CmToMargin, 0, MaxPaper, Margins[I]))
            return RefuseField(MarginEdit(I), MarginRangeText(I, MarginMax(I, Margins, Papers)));
    }
    // Each paper is checked vertically (top and bottom, from index 0) and horizontally (left and
    // right, from index 2); MarginsFit shows its own message.
    for (const Paper& P : Papers)
        if (!MarginsFit(P.Height, P.OffsetY, Margins, 0) ||
            !MarginsFit(P.Width, P.OffsetX, Margins, 2))
            return false;
    return true;
}

Integer TOptForm::MarginMax(int I, const Integer (&Margins)[4], const std::vector<Paper>& Papers)
{
    // First is the pair's leading margin: 0 for top and bottom, 2 for left and right.
    const int First = I < 2 ? 0 : 2;
    Integer Max = MaxPaper;
    for (const Paper& P : Papers) {
        const Integer Side = First == 0 ? P.Height : P.Width;
        const Integer Border = First == 0 ? P.OffsetY : P.OffsetX;
        // As MarginsFit: paper with no room is not the margins' doing.
        if (Side - 2 * Border < MinPrintRoom)
            continue;
        // The leading margin is limited by the border alone; the trailing one by whichever of the
        // leading margin and the border is larger: on 29700 high paper with a 400 border and a
        // 2000 top margin, bottom may reach 29700 - 500 - 2000 = 27200.
        const Integer Start = I == First ? 0 : std::max(Margins[First], Border);
        Max = std::min(Max, Side - MinPrintRoom - (I == First ? Border : Start));
    }
    // The smallest limit over all papers, never below 0; with no usable paper it stays MaxPaper.
    return std::max<Integer>(Max, 0);
}

namespace {

/// How far the elements of all pages reach from the printable area's
/// top-left corner, hundredths of a millimetre (bands only downwards: they
/// span the page).
struct ContentReach {
    Extended Right = 0;
    Extended Bottom = 0;
};
ContentReach ReachOf(const TDocument& D)
{
    ContentReach R;
    for (int I = 0; I < D.PageCount(); ++I) {
        const TPage* Page = D.GetPage(I);
        for (int V = 0; V < Page->ViewCount(); ++V) {
            const TView* View = Page->GetView(V);
            // Bands add only to the bottom reach, so their width never counts against the side
            // margins.
            if (View->Kind != vkBandArea)
                R.Right = std::max(R.Right, View->LeftMM() + View->WidthMM());
            R.Bottom = std::max(R.Bottom, View->TopMM() + View->HeightMM());
        }
    }
    return R;
}

/// Whether Reach fits between the margins (top, bottom, left, right) on
/// P at its own size: else a page not fitted is cut and a fitted one
/// shrinks.
bool ReachFits(const ContentReach& Reach, const Integer (&Margins)[4], bool Fitting,
               Integer Width, Integer Height, Integer BorderX, Integer BorderY)
{
    const auto Room = [Fitting](Integer Side, Integer Border, Integer Start, Integer End) {
        // A margin inside the border takes the border's room; the far margin counts only when
        // fitting: width 21000, border 400, left 1000, right 1500 gives 18500 fitted and 19600
        // unfitted.
        return Side - std::max(Start, Border) - (Fitting ? std::max(End, Border) : Border);
    };
    return Reach.Right <= Room(Width, BorderX, Margins[2], Margins[3]) &&
           Reach.Bottom <= Room(Height, BorderY, Margins[0], Margins[1]);
}

}  // namespace

bool TOptForm::ContentKeptByMargins(const Integer (&Margins)[4], const std::vector<Paper>& Papers)
{
    // Reads the box as it stands in the dialog, so unchecking it skips this check at once.
    if (!cbCheckDimensions->Checked())
        return true;
    const TDocument& D = *Document;
    const ContentReach Reach = ReachOf(D);
    // The current margins with their printed bottom and right, compared against the new ones on
    // the same paper.
    const Integer Before[4] = {D.MarginTop, D.PrintedMarginBottom(), D.MarginLeft,
                               D.PrintedMarginRight()};
    const bool Fitting = cbPrintStretchDraw->Checked();
    bool Lost = false;
    for (const Paper& P : Papers) {
        const bool Was = ReachFits(Reach, Before, D.PrintStretchDraw, P.Width, P.Height,
                                   P.OffsetX, P.OffsetY);
        const bool Is =
            ReachFits(Reach, Margins, Fitting, P.Width, P.Height, P.OffsetX, P.OffsetY);
        // Only content that fitted before and no longer does counts; content that already
        // overflowed asks nothing.
        Lost = Lost || (Was && !Is);
    }
    if (!Lost)
        return true;
    // No is the default answer; Yes keeps the margins as entered.
    if (AskYesNo("Элементы шаблона не помещаются между полями"_a,
                 Fitting ? "При печати лист будет уменьшен. Оставить такие поля?"_a
                         : "При печати они будут обрезаны. Оставить такие поля?"_a,
                 /*DefaultYes=*/false))
        return true;
    // Brings the tab with the margins to the front so the user can change them.
    for (TWinControl* P = edMarginTop->Parent(); P; P = P->Parent())
        if (auto* Sheet = dynamic_cast<TTabSheet*>(P)) {
            pc->SetActivePage(Sheet);
            break;
        }
    return false;
}

std::vector<TOptForm::Paper> TOptForm::PapersInUse(const Paper* Own)
{
    // A template's own paper lies the same way for both orientations.
    if (Own)
        return {*Own};
    TDocument& D = *Document;
    const TPage* Current = D.CurrentPage();
    bool Used[2] = {};
    // The current page's orientation comes from the radio, not yet stored; other pages give their
    // stored orientation.
    Used[rbPageLandscape->Checked() ? 1 : 0] = true;
    for (int I = 0; I < D.PageCount(); ++I)
        if (const TPage* Page = D.GetPage(I); Page != Current)
            Used[Page->Orientation != 0 ? 1 : 0] = true;

    std::vector<Paper> Result;
    if (D.PrnIndex == -2) {
        // No printer: the fallback paper the document measures on.
        for (int O = 0; O < 2; ++O) {
            if (!Used[O])
                continue;
            int W = 0, OffY = 0, OffX = 0, H = 0;
            // The fallback extent comes in pixels and is converted to hundredths of a millimetre
            // like every other paper size.
            D.GetPageExtent(static_cast<Byte>(O), W, OffY, OffX, H);
            Result.push_back({PixelsToHundredthsMM(W), PixelsToHundredthsMM(H),
                              PixelsToHundredthsMM(OffX), PixelsToHundredthsMM(OffY)});
        }
        return Result;
    }
    // The chosen printer's paper, as each orientation has it.
    ReportPrinter* Port = InstalledReportPrinter();
    // With no printer port the list is empty, and margins are checked only against the coarse
    // range.
    if (!Port)
        return Result;
    try {
        for (int O = 0; O < 2; ++O) {
            if (!Used[O])
                continue;
            // A failure on the second orientation keeps the paper already read for the first.
            const PrinterCaps Caps = Port->ReadCaps(static_cast<Byte>(O));
            // A printer that tells no size leaves the margins unchecked.
            if (Caps.LogPixelsX <= 0 || Caps.LogPixelsY <= 0)
                continue;
            Result.push_back({MmToPaper(DeviceToMm(Caps.PhysWidth, Caps.LogPixelsX)),
                              MmToPaper(DeviceToMm(Caps.PhysHeight, Caps.LogPixelsY)),
                              MmToPaper(DeviceToMm(Caps.PhysOffsetX, Caps.LogPixelsX)),
                              MmToPaper(DeviceToMm(Caps.PhysOffsetY, Caps.LogPixelsY))});
        }
    } catch (const Exception&) {
        // The printer failed while the dialog was open. Store measures it
        // again and tells why; the build checks the margins on the paper
        // the template then gets.
    }
    return Result;
}

Tyl_FloatEdit* TOptForm::MarginEdit(int I) const
{
    Tyl_FloatEdit* const Edits[] = {edMarginTop, edMarginBottom, edMarginLeft, edMarginRight};
    return Edits[I];
}

bool TOptForm::MarginsFit(Integer Side, Integer Border, const Integer (&Margins)[4], int First)
{
    // Paper whose borders leave no room is not the margins' doing (the
    // size fields are checked before); nothing is checked against it.
    if (Side - 2 * Border < MinPrintRoom)
        return true;
    // A margin inside the unprintable border takes no more than the border.
    const Integer StartMax = Side - MinPrintRoom - Border;
    // On paper 29700 long with a 400 border the leading margin may reach 29700 - 500 - 400 =
    // 28800.
    if (Margins[First] > StartMax)
        return RefuseField(MarginEdit(First), MarginRangeText(First, StartMax));
    const Integer EndMax = Side - MinPrintRoom - std::max(Margins[First], Border);
    if (Margins[First + 1] > EndMax)
        return RefuseField(MarginEdit(First + 1), MarginRangeText(First + 1, EndMax));
    return true;
}

namespace {

/// Whether any page of D holds a band of Type.
bool HasBandOf(const TDocument& D, int Type)
{
    for (int I = 0; I < D.PageCount(); ++I)
        if (D.GetPage(I)->HasBandArea(Type))
            return true;
    return false;
}

}  // namespace

bool TOptForm::SampleCountsValid()
{
    const Integer Master = edMaster->Value();
    const Integer Detail = edDetail->Value();
    const Integer SubDetail = edSubDetail->Value();
    // Each count is checked alone first, so the product below works on values already in range.
    const auto Within = [](Integer N) { return N >= 0 && N <= MaxSampleRows; };
    Tyl_IntegerEdit* Bad = !Within(Master)      ? edMaster
                           : !Within(Detail)    ? edDetail
                           : !Within(SubDetail) ? edSubDetail
                                                : nullptr;
    if (!Bad) {
        // Every master row brings its detail rows, and each of those its
        // sub-detail rows, where the template has bands to print them.
        const Int64 Sub = HasBandOf(*Document, btSubDetailData) ? SubDetail : 0;
        const Int64 PerDetail = 1 + Sub;
        const Int64 PerMaster =
            1 + (HasBandOf(*Document, btDetailData) ? Int64(Detail) * PerDetail : 0);
        // Only the master edit is blamed for a total that is too large.
        if (Int64(Master) * PerMaster > MaxSampleRows)
            Bad = edMaster;
    }
    if (!Bad)
        return true;
    return RefuseField(
        Bad, Format("Количество строк данных при предпросмотре должно быть от 0 до %d"_a,
                    {MaxSampleRows}));
}

bool TOptForm::FontSizeValid()
{
    // A size no font is drawn at (0, 100000) made every new label come out
    // empty. A text that is no number (the blank item) stands for the
    // default size.
    Integer Size = 0;
    // A size outside the range is refused only when the text parses as a number.
    if (!TryStrToInt(Trim(cbFSize->Text()), Size) ||
        (Size >= FontDialogMinSize && Size <= FontDialogMaxSize))
        return true;
    return RefuseField(cbFSize, Format("Размер шрифта должен быть от %d до %d"_a,
                                       {FontDialogMinSize, FontDialogMaxSize}));
}

// Returns false in every case, so callers can refuse with a single return statement.
bool TOptForm::RefuseField(TWinControl* Edit, const AnsiString& Message)
{
    ErrorMsg(Message);
    // Walks up the parents to the tab sheet holding the control and brings it to the front before
    // focusing.
    for (TWinControl* P = Edit->Parent(); P; P = P->Parent())
        if (auto* Sheet = dynamic_cast<TTabSheet*>(P)) {
            pc->SetActivePage(Sheet);
            break;
        }
    // Focus is set only when the control can take it, such as when it is enabled and shown.
    if (Edit->CanFocus())
        Edit->SetFocus();
    return false;
}

void TOptForm::Store()
{
    TDocument& D = *Document;
    // Every number is read before anything is stored: a text that is no
    // number stops the confirmation with the edit's error and the template
    // stays as it was.
    const Integer Category = edCategory->Value();
    const Integer Version = edVers->Value();
    const Integer Top = CmToMargin(edMarginTop->Value());
    const Integer Left = CmToMargin(edMarginLeft->Value());
    const Integer Bottom = CmToMargin(edMarginBottom->Value());
    const Integer Right = CmToMargin(edMarginRight->Value());
    const Integer Master = edMaster->Value();
    const Integer Detail = edDetail->Value();
    const Integer SubDetail = edSubDetail->Value();
    const bool ByPrinter = cbPrinterPageDefailtSize->Checked();
    // Starts from the document's paper so it is kept when no own sizes were entered.
    Integer Paper[4] = {D.PrinterPageWidth, D.PrinterPageHeight, D.PrinterPageOffsetX,
                        D.PrinterPageOffsetY};
    // The same condition as OwnPaper in PageFieldsValid, so only sizes that were checked are
    // stored.
    if (D.PrnIndex != -2 && !ByPrinter) {
        Paper[0] = MmToPaper(edPrinterPageWidth->Value());
        Paper[1] = MmToPaper(edPrinterPageHeight->Value());
        Paper[2] = MmToPaper(edPrinterPageOffsetX->Value());
        Paper[3] = MmToPaper(edPrinterPageOffsetY->Value());
    }

    D.SetNameDocument(edNameDoc->Text());
    D.SetCategory(Category);
    D.SetVersion(Version);
    D.PrintStretchDraw = cbPrintStretchDraw->Checked();
    D.MarginTop = Top;
    D.MarginLeft = Left;
    // Margins that do not count while pages are not fitted are kept as
    // edited: printing without fitting uses only the top and left ones.
    D.MarginBottom = Bottom;
    D.MarginRight = Right;
    D.DoubleOnSheet = cbDouble->Checked();

    if (TPage* Page = D.CurrentPage()) {
        Page->PrintToPrevPage = cbPrintToPrevPage->Checked();
        Page->PageHeaderOnFirst = cbPageHeaderOnFirst->Checked();
        Page->Orientation = rbPageLandscape->Checked() ? 1 : 0;
    }

    T_RPDefDesigner& S = *D.DefDesigner;
    S.ShapeInvers = rbShapeInvers->Checked();
    S.GridSize = rbGridSize8pix->Checked() ? 8 : 4;
    S.LabelText = edLabelText->Text();
    S.FontName = cbFont->Text();
    // A blank or non-numeric size is stored as 10.
    S.FontSize = StrToIntDef(Trim(cbFSize->Text()), 10);
    // Bold gives 2 and italic 1, the encoding FillDefaults reads.
    S.FontStyle = static_cast<Word>(2 * cbBold->Checked() + cbItalic->Checked());
    // Neither left nor right down means centre.
    S.LabelAlignment = sbLeft->Down() ? 0 : sbRight->Down() ? 1 : 2;
    S.LabelVertical = cbVert->Checked();
    S.LabelVertCenter = cbVCenter->Checked();
    S.FrameWidth = udFrameWidth->Position();
    S.FrameTyp = cbFrameTyp->Checked() ? 15 : 0;
    S.ClearAsWhite = cbClearAsWhite->Checked();
    S.ShowBandName = cbShowBandName->Checked();
    S.BandNameRus = rbRus->Checked();
    S.BMasterCount = Master;
    S.BDetailCount = Detail;
    S.BSubDetailCount = SubDetail;
    S.CoordMM = rbCoordMM->Checked();
    S.CheckDimensions = cbCheckDimensions->Checked();

    // Without a usable printer its settings and the paper sizes stay as they were.
    if (D.PrnIndex != -2) {
        StorePrinter();
        D.PrinterPageDefaultSize = ByPrinter;
        D.PrinterPageWidth = Paper[0];
        D.PrinterPageHeight = Paper[1];
        D.PrinterPageOffsetX = Paper[2];
        D.PrinterPageOffsetY = Paper[3];
    }
    try {
        // Measures again with the printer and paper just stored.
        D.UpdatePrnInfo(/*Force=*/true);
    } catch (const Exception& E) {
        // Stored all the same; the document measures on the fallback paper.
        ErrorMsg(E.Message);
    }
}

void TOptForm::StorePrinter()
{
    TDocument& D = *Document;
    const int Item = cbPrinter->ItemIndex();
    // The default radio, item 0 or no selection all give number 0.
    const int Number = rbSelectPrinter->Checked() && Item > 0
                           ? PrinterNumbers[static_cast<size_t>(Item)]
                           : 0;
    TStrings* Installed = Printer()->Printers();
    if (Number < -1) {
        // Configuration numbers -2 to -4 become types 1 to 3, named by the item's text.
        D.PrinterType = -Number - 1;
        D.PrinterName = cbPrinter->Items()->Strings(Item);
    } else if (Number >= 1 && Number <= Installed->Count()) {
        D.PrinterType = -1;
        D.PrinterName = Installed->Strings(Number - 1);
    } else {
        // The default printer is stored as type 0 with an empty name.
        D.PrinterType = 0;
        D.PrinterName = AnsiString();
    }
}
