// The designer window: its controls and actions, the control update after
// changes, pages, zoom, saving and reloading, the sample preview, the
// print-area check and the close questions. The commands that work on
// elements are in RP_DesignFormActions.cpp, the surface in
// RP_DesignFormSurface.cpp, the rulers in RP_DesignFormRule.cpp.

#include "common/reports/RP_DesignForm.h"

#include "common/reports/RP_DesignFormPrivate.h"
#include "common/reports/RP_OptForm.h"
#include "common/reports/RP_Page.h"
#include "common/reports/RP_PreviewForm.h"
#include "common/reports/RP_StateStack.h"
#include "common/reports/RP_View.h"
#include "common/reports/RP_ViewCoords.h"
#include "common/components/MsgWin.h"

#include "platform/classes/Strings.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/StrUtils.h"
#include "platform/winapi/Windows.h"

#include <algorithm>
#include <cmath>

using namespace design_form;

namespace {

// Builds the designer window entirely in code: actions first, then the menus and tool bars that
// share them, so enabling or checking an action updates its menu item and its button together. Any
// change calls NotifyChange, which posts a private message so the control refresh runs from the
// message loop after the current handler returns, and can push an undo snapshot at once. The state
// stack is created on the first show, and the resize, refresh and close handlers do nothing until
// it exists. Once FormClose sets Closing, posted messages and reactivation redraws are ignored.
// The window and its document point at each other, and each side clears the link only while it
// still names this window.
constexpr UINT WM_CHECKPRINTAREA = WM_USER + 1;
// WndProc consumes both private messages itself without passing them on; the print-area message
// carries its check mode in WParam.
constexpr UINT WM_UPDATECONTROLS = WM_USER + 2;

/// The hourglass for the life of the scope.
struct HourGlass {
    // The cursor in force when the scope began, put back by the destructor, so nested scopes
    // unwind to the cursor each one found.
    TCursor Saved;
    HourGlass() : Saved(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
    ~HourGlass() { Screen->SetCursor(Saved); }
    // A copy would restore the saved cursor a second time, so copying is refused.
    HourGlass(const HourGlass&) = delete;
    HourGlass& operator=(const HourGlass&) = delete;
};

}  // namespace

PRICETAGS_DEFINE_CLASS(TDesignForm)

TDesignForm::TDesignForm(TComponent* AOwner) : TForm(AOwner)
{
    {
        // BuildControls runs while this scope lives; the scope ends at the brace, before the
        // create steps below use the controls.
        const LoadingScope Loading(this);
        BuildControls();
    }
    // Create handler.
    LastZoom = 1.0;
    BeginUpdate();
    // Taken after BuildControls has set the caption and before any SetTitle call, which appends
    // the document name to this base.
    BaseCaption = Caption();
    // The page panel takes the scroll box's gray, so its 10-pixel border reads as margin around
    // the page.
    pn->SetColor(sb->Color());
    // The drawing surface lives inside the page panel, and its right-click menu is the element
    // popup built in BuildMenus.
    Surface = new TPreview(this);
    Surface->SetName("Surface");
    Surface->SetParent(pn);
    Surface->SetPopupMenu(PreviewPopup);
    // Each rule fills its own 20-pixel panel: the vertical one runs down the left edge, the
    // horizontal one runs along the top strip to the right of the corner button.
    VertRule = new TRule(this);
    VertRule->SetVertical(true);
    VertRule->SetAlign(alClient);
    VertRule->SetColors(pnVertRule->Color());
    VertRule->SetParent(pnVertRule);
    HorzRule = new TRule(this);
    HorzRule->SetAlign(alClient);
    HorzRule->SetColors(pnHorzRule->Color());
    HorzRule->SetParent(pnHorzRule);
    // The font box is sorted, so the screen fonts appear alphabetically; index 0 is the neutral
    // choice RefreshToolBars falls back to.
    cbFonts->Items()->Assign(Screen->Fonts());
    EndUpdate();
    // Fires the form's create handler only after the surface, rules and font list exist.
    DoCreate();
}

TDesignForm::~TDesignForm()
{
    // The state stack built on the document goes before the document link is dropped below.
    States.reset();
    delete OldMenu;
    OldMenu = nullptr;
    // Clears the document's back-link only if it still names this window, since another designer
    // may have registered with the document since.
    if (Document && Document->DesignForm() == this)
        Document->SetDesignForm(nullptr);
}

// Has to be called before the window shows, because FormShow does nothing without a document; it
// also registers this window with the document.
void TDesignForm::SetDocument(TDocument* ADocument)
{
    Document = ADocument;
    if (Document)
        Document->SetDesignForm(this);
}

// The build order matters: actions need the image list for their pictures, and the tool bars need
// the scale and band-type menus that BuildMenus creates. Controls aligned to the top stack in the
// order of their Top values.
void TDesignForm::BuildControls()
{
    SetName("DesignForm");
    SetCaption("Конструктор отчетов"_a);
    SetKeyPreview(true);
    SetClientWidth(760);
    SetClientHeight(540);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    OnShow = TNotifyEvent(this, &TDesignForm::FormShow);
    OnClose = TCloseEvent(this, &TDesignForm::FormClose);
    OnCloseQuery = TCloseQueryEvent(this, &TDesignForm::FormCloseQuery);
    OnKeyDown = TKeyEvent(this, &TDesignForm::FormKeyDown);
    OnKeyUp = TKeyEvent(this, &TDesignForm::FormKeyUp);
    OnShortCut = TShortCutEvent(this, &TDesignForm::FormShortCut);
    OnMouseWheel = TMouseWheelEvent(this, &TDesignForm::FormMouseWheel);
    OnResize = TNotifyEvent(this, &TDesignForm::FormResize);

    ImageList = MakeToolImages(this);
    ImageList->SetName("ImageList");
    ImageListRulers = new TImageList(this);
    ImageListRulers->SetName("ImageListRulers");
    BuildActions();
    BuildMenus();
    BuildToolBars();

    StatusBar = new TStatusBar(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    // Panel 1 shows the sheet number, 2 the pointer position, 3 the drag distance and 4 the
    // selected element; panel 0 is a 1-pixel filler.
    for (int W : {1, 80, 150, 150, 100})
        StatusBar->Panels()->Add()->SetWidth(W);

    auto* pnTop = new TPanel(this);
    pnTop->SetName("pnTopRule");
    pnTop->SetParent(this);
    pnTop->SetAlign(alTop);
    // With alTop a larger Top places the rule strip below both tool bars, whatever the order of
    // creation.
    pnTop->SetTop(200);
    pnTop->SetHeight(20);
    pnTop->SetBevelOuter(bvNone);
    pnTop->SetCaption("");
    btObjSelectCorn = new TSpeedButton(this);
    btObjSelectCorn->SetName("btObjSelectCorn");
    btObjSelectCorn->SetParent(pnTop);
    btObjSelectCorn->SetAlign(alLeft);
    btObjSelectCorn->SetWidth(20);
    // A lone button with a group index and AllowAllUp toggles between down and up; UpdateControls
    // holds it down while two or more elements are selected.
    btObjSelectCorn->SetGroupIndex(7);
    btObjSelectCorn->SetAllowAllUp(true);
    btObjSelectCorn->SetHint("Выделить все / Отменить выделение"_a);
    btObjSelectCorn->SetShowHint(true);
    btObjSelectCorn->OnClick = TNotifyEvent(this, &TDesignForm::SelectCornClick);
    pnHorzRule = new TPanel(this);
    pnHorzRule->SetName("pnHorzRule");
    pnHorzRule->SetParent(pnTop);
    pnHorzRule->SetAlign(alClient);
    pnHorzRule->SetBevelOuter(bvNone);
    pnHorzRule->SetCaption("");
    pnHorzRule->SetDoubleBuffered(true);

    pnVertRule = new TPanel(this);
    pnVertRule->SetName("pnVertRule");
    pnVertRule->SetParent(this);
    pnVertRule->SetAlign(alLeft);
    pnVertRule->SetWidth(20);
    pnVertRule->SetBevelOuter(bvNone);
    pnVertRule->SetCaption("");
    pnVertRule->SetDoubleBuffered(true);

    sb = new TScrollBox(this);
    sb->SetName("sb");
    sb->SetParent(this);
    sb->SetAlign(alClient);
    sb->SetColor(clGray);
    // The surface takes the keys that move the elements: Tab comes back to
    // it from the tool bar's boxes.
    sb->SetTabStop(true);
    // With tracking the page moves while the scroll thumb is dragged, not only when it is
    // released.
    sb->HorzScrollBar()->SetTracking(true);
    sb->VertScrollBar()->SetTracking(true);
    sb->OnResize = TNotifyEvent(this, &TDesignForm::sbResize);
    pn = new TPanel(this);
    pn->SetName("pn");
    pn->SetParent(sb);
    pn->SetBevelOuter(bvNone);
    // The border is the margin that sbResize keeps around the page when it centres the panel.
    pn->SetBorderWidth(10);
    pn->SetCaption("");
    pn->SetDoubleBuffered(true);
    pn->SetBounds(0, 0, 100, 100);

    // Built after the tool bars; the lists are children of the form and stay hidden until needed.
    BuildLists();

    FontDialog = new TFontDialog(this);
    FontDialog->SetName("FontDialog");
    ColorDialog = new TColorDialog(this);
    ColorDialog->SetName("ColorDialog");
}

// Several actions share one handler and differ only by Tag, so the tag is how that handler tells
// them apart; the tags 1, 2 and 4 on the scale actions equal the factors ChooseZoom takes as a
// tag.
TAction* TDesignForm::MakeAction(const char* Name, const char* Caption, TShortCut Key, int Tag,
                                 void (TDesignForm::*Execute)(TObject*))
{
    auto* A = new TAction(this);
    A->SetName(Name);
    A->SetCaption(AnsiString::FromUtf8(Caption));
    A->SetShortCut(Key);
    A->SetTag(Tag);
    A->SetActionList(Actions);
    A->OnExecute = TNotifyEvent(this, Execute);
    return A;
}

void TDesignForm::BuildActions()
{
    Actions = new TActionList(this);
    Actions->SetName("Actions");
    Actions->SetImages(ImageList);
    using F = TDesignForm;
    // Builds the Ctrl+key shortcut used by most edit and document actions.
    const auto Ctrl = [](Word Key) { return ShortCut(Key, TShiftState{ssCtrl}); };
    DocSaveExit = MakeAction("DocSaveExit", "Сохранить и выйти", 0, 0, &F::aDocSaveExit);
    DocExit = MakeAction("DocExit", "Выйти без сохранения", ShortCut('X', TShiftState{ssAlt}), 0,
                         &F::aDocExit);
    DocSave = MakeAction("DocSave", "Сохранить", Ctrl('S'), 0, &F::aDocSave);
    DocReload = MakeAction("DocReload", "Восстановить с диска", 0, 0, &F::aDocReload);
    DocPreview = MakeAction("DocPreview", "Просмотр", VK_F3, 0, &F::aDocPreview);
    DocUndo = MakeAction("DocUndo", "Вернуть", Ctrl('Z'), 0, &F::aDocUndo);
    DocRedo = MakeAction("DocRedo", "Повторить", ShortCut('Z', TShiftState{ssShift, ssCtrl}), 0,
                         &F::aDocRedo);
    DocRedraw = MakeAction("DocRedraw", "Перерисовать", Ctrl('R'), 0, &F::aDocRedraw);
    DocScale1 = MakeAction("DocScale1", "1:1", 0, 1, &F::aDocScale);
    DocScale2 = MakeAction("DocScale2", "2:1", 0, 2, &F::aDocScale);
    DocScale4 = MakeAction("DocScale4", "4:1", 0, 4, &F::aDocScale);
    PropGridShow = MakeAction("PropGridShow", "Сетка", 0, 0, &F::aPropGridShow);
    PropGridSnap = MakeAction("PropGridSnap", "Привязать к сетке", 0, 0, &F::aPropGridSnap);
    PropShowWhite = MakeAction("PropShowWhite", "Прозрачный как белый", Ctrl('W'), 0,
                               &F::aPropShowWhite);
    PropReport = MakeAction("PropReport", "Параметры документа", 0, 0, &F::aPropReport);
    PgProp = MakeAction("PgProp", "Свойства листа", 0, 0, &F::aPgProp);
    PropDesign = MakeAction("PropDesign", "Параметры дизайнера", 0, 0, &F::aPropDesign);
    PgNew = MakeAction("PgNew", "Новый", 0, 0, &F::aPgNew);
    PgDel = MakeAction("PgDel", "Удалить", 0, 0, &F::aPgDel);
    PgCheck = MakeAction("PgCheck", "Проверить лист", 0, 0, &F::aPgCheck);
    PgPrev = MakeAction("PgPrev", "Предыдущий", 0, 0, &F::aPgPrev);
    PgNext = MakeAction("PgNext", "Следующий", 0, 0, &F::aPgNext);
    ObjSelect = MakeAction("ObjSelect", "Выделить все", Ctrl('A'), 0, &F::aObjSelect);
    ObjCut = MakeAction("ObjCut", "Вырезать", Ctrl('X'), 0, &F::aObjCut);
    ObjCopy = MakeAction("ObjCopy", "Копировать", Ctrl('C'), 0, &F::aObjCopy);
    ObjPaste = MakeAction("ObjPaste", "Вставить", Ctrl('V'), 0, &F::aObjPaste);
    ObjDelete = MakeAction("ObjDelete", "Удалить", VK_DELETE, 0, &F::aObjDelete);
    ObjUp = MakeAction("ObjUp", "Поднять наверх", 0, 0, &F::aObjUp);
    ObjDown = MakeAction("ObjDown", "Спустить вниз", 0, 0, &F::aObjDown);
    ObjPrev = MakeAction("ObjPrev", "Предыдущий", Ctrl('P'), 0, &F::aObjPrev);
    ObjNext = MakeAction("ObjNext", "Следующий", Ctrl('N'), 0, &F::aObjNext);
    ObjSelectBand = MakeAction("ObjSelectBand", "Выделить секцию", 0, 0, &F::aObjSelectBand);
    ObjTextSelect = MakeAction("ObjTextSelect", "Выделить только надписи", 0, 0,
                               &F::aObjTextSelect);
    ObjShapeSelect = MakeAction("ObjShapeSelect", "Выделить только линии", 0, 0,
                                &F::aObjShapeSelect);
    PropEdit = MakeAction("PropEdit", "Свойства", 0, 0, &F::aPropEdit);
    ObjAutoSize = MakeAction("ObjAutoSize", "Авторазмер секции", 0, 20, &F::aToggleApply);
    ObjWordWrap = MakeAction("ObjWordWrap", "Перенос по словам", 0, 21, &F::aToggleApply);
    ObjFont = MakeAction("ObjFont", "Свойства шрифта", 0, 0, &F::aObjFont);
    ObjFontColor = MakeAction("ObjFontColor", "Цвет шрифта", 0, 17, &F::aObjFontColor);
    ObjBackgroundColor =
        MakeAction("ObjBackgroundColor", "Цвет фона", 0, 5, &F::aObjBackgroundColor);
    ObjVertHorzText = MakeAction("ObjVertHorzText", "Текст 90", 0, 14, &F::aToggleApply);
    ObjLeftJustify = MakeAction("ObjLeftJustify", "Влево", 0, 11, &F::aHorzAlign);
    ObjRightJustify = MakeAction("ObjRightJustify", "Вправо", 0, 12, &F::aHorzAlign);
    ObjHorzCenter = MakeAction("ObjHorzCenter", "По центру", 0, 13, &F::aHorzAlign);
    ObjVertTop = MakeAction("ObjVertTop", "По верху", 0, 15, &F::aVertAlign);
    ObjVertCenter = MakeAction("ObjVertCenter", "По высоте", 0, 22, &F::aVertAlign);
    ObjVertBottom = MakeAction("ObjVertBottom", "По низу", 0, 23, &F::aVertAlign);
    ObjFontBold = MakeAction("ObjFontBold", "Жирный", 0, 9, &F::aToggleApply);
    ObjFontItalic = MakeAction("ObjFontItalic", "Курсив", 0, 10, &F::aToggleApply);
    ObjFontUnderLine = MakeAction("ObjFontUnderLine", "Подчеркнутый", 0, 18, &F::aToggleApply);
    ShapeRound = MakeAction("ShapeRound", "Вокруг", 0, 19, &F::aToggleApply);
    ShapeLeft = MakeAction("ShapeLeft", "Слева", 0, 2, &F::aToggleApply);
    ShapeRight = MakeAction("ShapeRight", "Справа", 0, 4, &F::aToggleApply);
    ShapeTop = MakeAction("ShapeTop", "Сверху", 0, 1, &F::aToggleApply);
    ShapeBottom = MakeAction("ShapeBottom", "Снизу", 0, 3, &F::aToggleApply);
    // Runs once every action exists and walks all components the form owns, so each action gets
    // the picture ToolImageOf gives its name.
    for (int I = 0; I < ComponentCount(); ++I)
        if (auto* A = dynamic_cast<TAction*>(Components(I)))
            A->SetImageIndex(ToolImageOf(A->Name()));
}

// The menu items carry actions rather than handlers, so they follow each action's enabled and
// checked state with no code of their own.
void TDesignForm::BuildMenus()
{
    MainMenu = new TMainMenu(this);
    MainMenu->SetName("MainMenu");
    MainMenu->SetImages(ImageList);
    const auto Sub = [this](TMenuItem* Parent, const char* Caption) {
        auto* M = new TMenuItem(this);
        M->SetCaption(AnsiString::FromUtf8(Caption));
        Parent->Add(M);
        return M;
    };
    const auto Act = [this](TMenuItem* Parent, TAction* A) {
        auto* M = new TMenuItem(this);
        M->SetAction(A);
        Parent->Add(M);
        return M;
    };
    const auto Line = [this](TMenuItem* Parent) {
        auto* M = new TMenuItem(this);
        M->SetCaption("-");
        Parent->Add(M);
        return M;
    };
    TMenuItem* Doc = Sub(MainMenu->Items(), "Документ");
    Act(Doc, DocSave);
    // Save As and open-in-new-window are plain items, not actions, so FormShow can hide them
    // through Visible when ShowFileCommands is off.
    mnDocSaveAs = Sub(Doc, "Сохранить как...");
    mnDocSaveAs->SetName("mnDocSaveAs");
    mnDocSaveAs->OnClick = TNotifyEvent(this, &TDesignForm::SaveAsClick);
    mnOpenNewWindow = Sub(Doc, "Открыть в новом окне");
    mnOpenNewWindow->SetName("mnOpenNewWindow");
    mnOpenNewWindow->OnClick = TNotifyEvent(this, &TDesignForm::OpenNewWindowClick);
    Act(Doc, DocReload);
    Line(Doc);
    Act(Doc, DocPreview);
    Act(Doc, PropReport);
    Line(Doc);
    Act(Doc, DocSaveExit);
    Act(Doc, DocExit);
    TMenuItem* Edit = Sub(MainMenu->Items(), "Правка");
    Act(Edit, DocUndo);
    Act(Edit, DocRedo);
    Line(Edit);
    Act(Edit, ObjCut);
    Act(Edit, ObjCopy);
    Act(Edit, ObjPaste);
    Act(Edit, ObjDelete);
    Line(Edit);
    Act(Edit, ObjSelect);
    TMenuItem* View = Sub(MainMenu->Items(), "Вид");
    Act(View, DocRedraw);
    Act(View, DocScale1);
    Act(View, DocScale2);
    Act(View, DocScale4);
    Line(View);
    Act(View, PropGridShow);
    Act(View, PropGridSnap);
    Act(View, PropShowWhite);
    Line(View);
    Act(View, PropDesign);
    TMenuItem* Sheet = Sub(MainMenu->Items(), "Лист");
    Act(Sheet, PgNew);
    Act(Sheet, PgDel);
    Line(Sheet);
    Act(Sheet, PgPrev);
    Act(Sheet, PgNext);
    Line(Sheet);
    Act(Sheet, PgProp);
    Act(Sheet, PgCheck);
    TMenuItem* Obj = Sub(MainMenu->Items(), "Объект");
    Act(Obj, PropEdit);
    Act(Obj, ObjUp);
    Act(Obj, ObjDown);
    Act(Obj, ObjPrev);
    Act(Obj, ObjNext);
    Line(Obj);
    TMenuItem* Frame = Sub(Obj, "Рамка");
    for (TAction* A : {ShapeRound, ShapeLeft, ShapeRight, ShapeTop, ShapeBottom})
        Act(Frame, A);
    TMenuItem* FontMenu = Sub(Obj, "Шрифт");
    for (TAction* A : {ObjFont, ObjFontColor, ObjBackgroundColor, ObjFontBold, ObjFontItalic,
                       ObjFontUnderLine, ObjVertHorzText})
        Act(FontMenu, A);
    TMenuItem* Align = Sub(Obj, "Выравнивание");
    for (TAction* A : {ObjLeftJustify, ObjRightJustify, ObjHorzCenter, ObjVertTop, ObjVertCenter,
                       ObjVertBottom})
        Act(Align, A);
    SetMenu(MainMenu);

    PreviewPopup = new TPopupMenu(this);
    PreviewPopup->SetName("PreviewPopup");
    PreviewPopup->SetImages(ImageList);
    TMenuItem* Items = PreviewPopup->Items();
    Act(Items, PropEdit);
    Line(Items);
    Act(Items, ObjCut);
    Act(Items, ObjCopy);
    Act(Items, ObjPaste);
    Act(Items, ObjDelete);
    Line(Items);
    Act(Items, ObjUp);
    Act(Items, ObjDown);
    // The two popup separators are named so that UpdatePopup can find them with FindComponent and
    // show them only when items next to them are shown.
    Line(Items)->SetName("mnPopupLine1");
    mnPopupAutoSize = Act(Items, ObjAutoSize);
    mnPopupAutoSize->SetName("mnPopupAutoSize");
    mnPopupWordWrap = Act(Items, ObjWordWrap);
    mnPopupWordWrap->SetName("mnPopupWordWrap");
    Line(Items)->SetName("mnPopupLine2");
    mnPopupSelectBand = Act(Items, ObjSelectBand);
    mnPopupSelectBand->SetName("mnPopupSelectBand");
    mnPopupTextSelect = Act(Items, ObjTextSelect);
    mnPopupTextSelect->SetName("mnPopupTextSelect");
    mnPopupShapeSelect = Act(Items, ObjShapeSelect);
    mnPopupShapeSelect->SetName("mnPopupShapeSelect");

    // The drop-down of the scale button; its items run the same scale actions as the View menu.
    PopupScale = new TPopupMenu(this);
    PopupScale->SetName("PopupScale");
    for (TAction* A : {DocScale1, DocScale2, DocScale4})
        Act(PopupScale->Items(), A);
    // The element-kind button's arrow does what its face does: the band
    // type list for a band, the editor for another element. The menu stays
    // empty, so nothing else drops.
    PopupBandTyp = new TPopupMenu(this);
    PopupBandTyp->SetName("PopupBandTyp");
    PopupBandTyp->OnPopup = TNotifyEvent(this, &TDesignForm::ImageControlClick);
}

// The four bar names refer to two bars: the element tools go on the document bar and the frame
// controls go on the font bar.
void TDesignForm::BuildToolBars()
{
    tbDocument = new TToolBar(this);
    tbDocument->SetName("tbDocument");
    tbDocument->SetParent(this);
    tbDocument->SetAlign(alTop);
    tbDocument->SetImages(ImageList);
    tbDocument->SetFlat(true);
    tbDocument->SetWrapable(false);
    tbDocument->SetHeight(26);
    tbElements = tbDocument;
    tbFont = new TToolBar(this);
    tbFont->SetName("tbFont");
    tbFont->SetParent(this);
    tbFont->SetAlign(alTop);
    // Top 30 keeps the font bar below the document bar in the top-aligned stack.
    tbFont->SetTop(30);
    tbFont->SetImages(ImageList);
    tbFont->SetFlat(true);
    tbFont->SetWrapable(false);
    tbFont->SetHeight(26);
    tbFrame = tbFont;

    // A bar places its controls by their left edges: each new one goes
    // after those before it.
    int NextLeft = 0;
    const auto Place = [&NextLeft](TControl* C, TToolBar* Bar) {
        // The counter is shared by both bars and grows by 100 per control (100, 200, 300...), so
        // within each bar the lefts rise in creation order.
        C->SetLeft(NextLeft += 100);
        C->SetParent(Bar);
    };
    const auto Button = [this, &Place](TToolBar* Bar, TAction* A, TToolButtonStyle Style) {
        auto* B = new TToolButton(this);
        Place(B, Bar);
        B->SetStyle(Style);
        // A button without an action carries its own picture, hint and click handler, as the scale
        // and kind buttons do.
        if (A)
            B->SetAction(A);
        B->SetShowHint(true);
        return B;
    };
    const auto Gap = [this, &Place](TToolBar* Bar) {
        auto* B = new TToolButton(this);
        Place(B, Bar);
        B->SetStyle(tbsSeparator);
        B->SetWidth(8);
    };
    // The leave buttons carry their captions beside their pictures, which
    // the bar's own buttons do not show.
    const auto LeaveButton = [this, &Place](TAction* A, const char* Name, const char* Caption,
                                      int Width) {
        auto* B = new TSpeedButton(this);
        B->SetName(Name);
        Place(B, tbDocument);
        B->SetAction(A);
        B->SetCaption(AnsiString::FromUtf8(Caption));
        B->SetHint(A->Caption());
        B->SetShowHint(true);
        B->SetFlat(true);
        TBitmap Glyph;
        ImageList->GetBitmap(A->ImageIndex(), &Glyph);
        B->SetGlyph(&Glyph);
        // The speed button gets an explicit size, 22 high and the given width, to fit its caption
        // beside the picture.
        B->SetBounds(B->Left(), 0, Width, 22);
    };
    LeaveButton(DocSaveExit, "btDocSaveExit", "  Ok", 52);
    LeaveButton(DocExit, "btDocExit", "Отмена ", 72);
    Gap(tbDocument);
    Button(tbDocument, DocSave, tbsButton)->SetName("btDocSave");
    Button(tbDocument, DocUndo, tbsButton)->SetName("btDocUndo");
    Button(tbDocument, DocRedo, tbsButton)->SetName("btDocRedo");
    Button(tbDocument, DocPreview, tbsButton)->SetName("btDocPreview");
    // A click on the face toggles the zoom through ScaleButtonClick, and the arrow drops the scale
    // menu.
    btDocScale = Button(tbDocument, nullptr, tbsDropDown);
    btDocScale->SetName("btDocScale");
    btDocScale->SetImageIndex(ToolImageOf("DocScale"));
    btDocScale->SetHint("Масштаб"_a);
    btDocScale->SetDropdownMenu(PopupScale);
    btDocScale->OnClick = TNotifyEvent(this, &TDesignForm::ScaleButtonClick);
    Gap(tbDocument);
    Button(tbDocument, PgPrev, tbsButton)->SetName("btPgPrev");
    Button(tbDocument, PgNext, tbsButton)->SetName("btPgNext");
    Button(tbDocument, PgNew, tbsButton)->SetName("btPgNew");
    Gap(tbDocument);
    Button(tbDocument, PropGridShow, tbsCheck)->SetName("btPropGridShow");
    Button(tbDocument, PropGridSnap, tbsCheck)->SetName("btPropGridSnap");
    Gap(tbDocument);
    // Grouped check buttons keep only one tool down at a time; the select tool starts down.
    const auto Tool = [&](const char* Name, const char* Hint) {
        auto* B = Button(tbElements, nullptr, tbsCheck);
        B->SetName(Name);
        B->SetGrouped(true);
        B->SetImageIndex(ToolImageOf(Name));
        B->SetHint(AnsiString::FromUtf8(Hint));
        B->OnClick = TNotifyEvent(this, &TDesignForm::ToolClick);
        return B;
    };
    btSelect = Tool("btSelect", "Выбор");
    btNewMemo = Tool("btNewMemo", "Надпись");
    btNewRect = Tool("btNewRect", "Прямоугольник");
    btNewBitmap = Tool("btNewBitmap", "Картинка");
    btNewOwnerDraw = Tool("btNewOwnerDraw", "Рамка собственной прорисовки");
    btNewBand = Tool("btNewBand", "Секция документа");
    btSelect->SetDown(true);
    Gap(tbElements);
    btImageControl = Button(tbElements, nullptr, tbsDropDown);
    btImageControl->SetName("btImageControl");
    btImageControl->SetHint("Вид текущего выбранного элемента "_a);
    btImageControl->SetDropdownMenu(PopupBandTyp);
    btImageControl->OnClick = TNotifyEvent(this, &TDesignForm::ImageControlClick);
    btObjSelect = Button(tbElements, ObjSelect, tbsCheck);
    btObjSelect->SetName("btObjSelect");

    cbFonts = new TComboBox(this);
    cbFonts->SetName("cbFonts");
    Place(cbFonts, tbFont);
    cbFonts->SetWidth(150);
    // A drop-down list accepts only installed fonts; the size box keeps the default style, so any
    // size can be typed into it.
    cbFonts->SetStyle(csDropDownList);
    cbFonts->SetSorted(true);
    // ControlDesign serves the font box, the size box and the frame width, each with its own tag.
    cbFonts->SetTag(7);
    cbFonts->OnChange = TNotifyEvent(this, &TDesignForm::ControlDesign);
    cbFonts->OnDblClick = TNotifyEvent(this, &TDesignForm::aObjFont);
    cbFontSize = new TComboBox(this);
    cbFontSize->SetName("cbFontSize");
    Place(cbFontSize, tbFont);
    cbFontSize->SetWidth(44);
    cbFontSize->SetTag(8);
    // A size takes effect on a pick from the list, when the box loses focus, or through
    // FontSizeKeyDown.
    FillFontSizes(cbFontSize->Items());
    cbFontSize->OnSelect = TNotifyEvent(this, &TDesignForm::ControlDesign);
    cbFontSize->OnExit = TNotifyEvent(this, &TDesignForm::ControlDesign);
    cbFontSize->OnKeyDown = TKeyEvent(this, &TDesignForm::FontSizeKeyDown);
    btFontBold = Button(tbFont, ObjFontBold, tbsCheck);
    btFontBold->SetName("btFontBold");
    btFontItalic = Button(tbFont, ObjFontItalic, tbsCheck);
    btFontItalic->SetName("btFontItalic");
    btFontUnderLine = Button(tbFont, ObjFontUnderLine, tbsCheck);
    btFontUnderLine->SetName("btFontUnderLine");
    Gap(tbFont);
    std::vector<TControl*> Align;
    for (TAction* A : {ObjLeftJustify, ObjHorzCenter, ObjRightJustify, ObjVertTop, ObjVertCenter,
                       ObjVertBottom})
        Align.push_back(Button(tbFont, A, tbsCheck));
    btVertHorzText = Button(tbFont, ObjVertHorzText, tbsCheck);
    btVertHorzText->SetName("btVertHorzText");
    Gap(tbFont);
    auto* FontColor = Button(tbFont, ObjFontColor, tbsButton);
    FontColor->SetName("btFontColor");
    auto* FillColor = Button(tbFont, ObjBackgroundColor, tbsButton);
    FillColor->SetName("btBackgroundColor");
    Gap(tbFont);
    std::vector<TControl*> Frame;
    for (TAction* A : {ShapeRound, ShapeLeft, ShapeTop, ShapeRight, ShapeBottom})
        Frame.push_back(Button(tbFrame, A, tbsCheck));
    edFrameWidth = new TEdit(this);
    edFrameWidth->SetName("edFrameWidth");
    Place(edFrameWidth, tbFrame);
    edFrameWidth->SetWidth(26);
    // The width can change only through the up-down, between 1 and 20; ShowSelectedKind clamps an
    // element's width into the same range before showing it.
    edFrameWidth->SetReadOnly(true);
    edFrameWidth->SetText("1");
    udFrameWidth = new TUpDown(this);
    udFrameWidth->SetName("udFrameWidth");
    Place(udFrameWidth, tbFrame);
    udFrameWidth->SetMin(1);
    udFrameWidth->SetMax(20);
    udFrameWidth->SetPosition(1);
    udFrameWidth->SetAssociate(edFrameWidth);
    udFrameWidth->SetTag(6);
    udFrameWidth->OnChange = TNotifyEvent(this, &TDesignForm::ControlDesign);
    Frame.push_back(edFrameWidth);
    Frame.push_back(udFrameWidth);

    // The two groups that RefreshToolBars enables together: text formatting, and frame controls
    // including the width box and its up-down.
    FFontControls = {cbFonts, cbFontSize, btFontBold, btFontItalic, btFontUnderLine,
                     btVertHorzText, FontColor, FillColor};
    FFontControls.insert(FFontControls.end(), Align.begin(), Align.end());
    FFrameControls = Frame;
}

// Three hidden pop-up lists, each with its tag; UpdateControls and ResetDesign hide all of them
// again.
void TDesignForm::BuildLists()
{
    const auto List = [this](const char* Name) {
        auto* L = new TListBox(this);
        L->SetName(Name);
        L->SetParent(this);
        L->SetVisible(false);
        L->OnExit = TNotifyEvent(this, &TDesignForm::ColorListExit);
        return L;
    };
    lbNameBand = List("lbNameBand");
    lbNameBand->OnClick = TNotifyEvent(this, &TDesignForm::NameBandClick);
    lbNameBand->SetTag(16);
    lbBackground = List("lbBackground");
    lbForeground = List("lbForeground");
    for (TListBox* L : {lbBackground, lbForeground}) {
        L->SetStyle(lbOwnerDrawFixed);
        L->SetItemHeight(16);
        L->SetWidth(60);
        L->OnDrawItem = TDrawItemEvent(this, &TDesignForm::ColorListDraw);
        L->OnClick = TNotifyEvent(this, &TDesignForm::ColorListClick);
    }
    lbBackground->SetTag(5);
    lbForeground->SetTag(17);
    // The items are index strings that ColorListDraw paints as colours: 17 background entries and
    // 16 foreground ones, each list followed by one more entry. ShowSelectedKind caps the
    // foreground index at 15.
    for (int I = 0; I < 17; ++I)
        lbBackground->Items()->Add(IntToStr(I));
    lbBackground->Items()->Add("Другой"_a);
    for (int I = 0; I < 16; ++I)
        lbForeground->Items()->Add(IntToStr(I));
    lbForeground->Items()->Add("Другой"_a);
}

// ---- opening ------------------------------------------------------------------------------------

void TDesignForm::FormShow(TObject*)
{
    // Runs once per window: showing it again keeps the existing state stack and its undo history.
    if (FShown || !Document)
        return;
    FShown = true;
    // Creating the stack here is what lets UpdateControls, FormResize and FormCloseQuery act from
    // now on.
    States = std::make_unique<TStateStack>(Document);
    // Makes the first Activate after showing skip the full redraw.
    FirstActivate = true;
    const bool Rus = Document->DefDesigner->BandNameRus;
    lbNameBand->Items()->Clear();
    int Widest = 0;
    // One entry per band type from 0 to btOverlay, so an item's index equals its band type, which
    // ShowSelectedKind relies on.
    for (int T = 0; T <= btOverlay; ++T) {
        const AnsiString Name = BandTypeName(T, Rus);
        lbNameBand->Items()->Add(Name);
        Widest = std::max(Widest, Canvas()->TextWidth(Name));
    }
    // Sized to the widest name plus 10 and to every row plus 4, so the whole list shows without
    // scrolling.
    lbNameBand->SetWidth(Widest + 10);
    lbNameBand->SetHeight(lbNameBand->Items()->Count() * lbNameBand->ItemHeight() + 4);
    ResetDesign();
    T_RPDefDesigner& S = *Document->DefDesigner;
    // DoSave stores 1 for a minimized window, so a designer saved minimized reopens maximized.
    if (S.WState == 1)
        S.WState = 2;
    SetBounds(S.Left, S.Top, S.Width, S.Height);
    Document->OnBegDesign(Document);
    SetWindowState(S.WState == 2 ? wsMaximized : wsNormal);
    for (int I : {0, 2, 3, 4})
        StatusBar->Panels()->Items(I)->SetText("");
    // Posted so the check runs once the window is up; mode 2 makes it a once-only check that the
    // CheckDimensions setting can switch off.
    PostMessage(Handle(), WM_CHECKPRINTAREA, 2, 0);
    // The window opens with the keys on the surface, not on the first box
    // of the tool bar, which stays disabled until an element is selected.
    if (sb->CanFocus())
        SetActiveControl(sb);
    mnDocSaveAs->SetVisible(ShowFileCommands);
    mnOpenNewWindow->SetVisible(ShowFileCommands);
    // Without a menu bar the main menu is kept in OldMenu instead of being shown.
    if (!ShowMenu && Menu()) {
        OldMenu = Menu();
        SetMenu(nullptr);
    }
}

// Used on showing and after a reload. The page index is clamped into the range 0 to 0, so the
// first sheet is always shown: an index of 3 gives max 3, then min 0.
void TDesignForm::ResetDesign()
{
    Surface->Reset();
    ChooseTool(btSelect, false);
    PropGridShow->SetChecked(Document->DefDesigner->ShowGrid);
    PropGridSnap->SetChecked(Document->DefDesigner->SnapToGrid);
    for (TListBox* L : {lbNameBand, lbBackground, lbForeground})
        L->SetVisible(false);
    SetTitle();
    ShowPage(std::min(std::max(Document->PageIndex(), 0), 0));
}

// Produces the base caption, a colon and the document name in quotes; with no document the quotes
// stay empty.
void TDesignForm::SetTitle()
{
    SetCaption(BaseCaption + ":  \"" + (Document ? Document->NameDocument() : AnsiString()) +
               "\"");
}

// Ignores the first activation, which comes with showing. Later ones flush pending messages,
// including posted control updates, before the surface redraws everything, and none of this
// happens once the window is closing.
void TDesignForm::Activate()
{
    TForm::Activate();
    if (FirstActivate) {
        FirstActivate = false;
        return;
    }
    if (Closing)
        return;
    Application->ProcessMessages();
    Surface->RedrawAll();
}

// Does nothing until FormShow has made the state stack, and nothing while the window closes.
void TDesignForm::FormResize(TObject*)
{
    if (!Closing && Surface && Document && States)
        sbResize(nullptr);
}

// Centres the page when the scroll box is wider and otherwise follows the scroll position. For
// example, a client width of 800 and a page panel of 600 give a left of 100. Each rule's pointer
// is then set to the largest int before the rules repaint.
void TDesignForm::sbResize(TObject*)
{
    if (!Surface || !pn)
        return;
    if (sb->ClientWidth() > pn->Width())
        pn->SetLeft((sb->ClientWidth() - pn->Width()) / 2);
    else
        pn->SetLeft(-sb->HorzScrollBar()->Position());
    if (HorzRule)
        HorzRule->PointerPos = 0x7FFFFFFF;
    if (VertRule)
        VertRule->PointerPos = 0x7FFFFFFF;
    if (HorzRule && sb->HorzScrollBar()->Position() != LastHorzScroll) {
        LastHorzScroll = sb->HorzScrollBar()->Position();
        HorzRule->Invalidate();
    }
    if (VertRule && sb->VertScrollBar()->Position() != LastVertScroll) {
        LastVertScroll = sb->VertScrollBar()->Position();
        VertRule->Invalidate();
    }
    if (HorzRule)
        HorzRule->Invalidate();
    if (VertRule)
        VertRule->Invalidate();
}

// ---- the control update -------------------------------------------------------------------------

void TDesignForm::NotifyChange(bool Snapshot)
{
    if (HandleAllocated())
        PostMessage(Handle(), WM_UPDATECONTROLS, 0, 0);
    if (Snapshot && States)
        States->PushState();
}

void TDesignForm::WndProc(TMessage& Message)
{
    // Drops the refresh once closing has begun or before the stack exists, because the window may
    // then be tearing down.
    if (Message.Msg == WM_UPDATECONTROLS) {
        if (!Closing && Document && States)
            UpdateControls();
        return;
    }
    if (Message.Msg == WM_CHECKPRINTAREA) {
        if (!Closing && Document)
            CheckPrintArea(static_cast<int>(Message.WParam));
        return;
    }
    TForm::WndProc(Message);
}

// The guard calls EndUpdate even if a step throws. RefreshToolBars runs before ShowSelectedKind,
// because it resets the font boxes that ShowSelectedKind then fills for a single selected text.
void TDesignForm::UpdateControls()
{
    TPage* P = Document->CurrentPage();
    if (!P)
        return;
    BeginUpdate();
    struct End {
        TDesignForm* F;
        ~End() { F->EndUpdate(); }
    } Guard{this};
    for (TListBox* L : {lbNameBand, lbBackground, lbForeground})
        L->SetVisible(false);
    // Reset on every refresh; ShowSelectedKind sets it again when the single selected element is a
    // band.
    BandSelected = false;
    RefreshToolBars();
    ShowSelectedKind();
    // Reload and Save are offered only while the document has unsaved changes.
    DocReload->SetEnabled(!Document->Saved);
    DocSave->SetEnabled(!Document->Saved);
    DocRedo->SetEnabled(States->CanRedo());
    DocUndo->SetEnabled(States->CanUndo());
    const int Selected = Document->SelectedCount();
    ShowElementInfo();
    PgPrev->SetEnabled(Document->PageIndex() > 0);
    // With 3 sheets and index 2, Next is disabled; with index 0, Previous is.
    PgNext->SetEnabled(Document->PageIndex() < Document->PageCount() - 1);
    btObjSelect->SetDown(Selected >= 2);
    btObjSelectCorn->SetDown(Selected >= 2);
    ObjSelect->SetEnabled(P->ViewCount() > 0);
    for (TAction* A : {ObjCut, ObjCopy, ObjUp, ObjDown, ObjDelete})
        A->SetEnabled(Selected >= 1);
    // Paste is enabled whenever the design clipboard holds views, whatever is selected.
    ObjPaste->SetEnabled(!DesignClipboard().Views.empty());
    btDocScale->SetDown(Surface->Zoom != 1.0);
    UpdatePopup();
}

// Sets the kind button's picture from the selection and fills the frame and font controls from the
// single selected element. With none selected it shows the new-page picture; with several it
// resets the boxes to neutral values.
void TDesignForm::ShowSelectedKind()
{
    const int Selected = Document->SelectedCount();
    if (Selected == 0) {
        btImageControl->SetImageIndex(ToolImageOf("PgNew"));
        return;
    }
    if (Selected > 1) {
        btImageControl->SetImageIndex(ToolImageOf("ObjSelect"));
        udFrameWidth->SetPosition(1);
        cbFonts->SetItemIndex(0);
        cbFontSize->SetItemIndex(-1);
        return;
    }
    // With exactly one selected, the current element is expected to be that one.
    TView* V = Surface->CurrentElement();
    const char* Image = "btNewMemo";
    switch (V->Kind) {
    case vkBandArea:
        Image = "btNewBand";
        BandSelected = true;
        // A band type outside the list's range selects no entry.
        lbNameBand->SetItemIndex(V->BandTyp <= btOverlay ? V->BandTyp : -1);
        break;
    case vkPicture: Image = "btNewBitmap"; break;
    case vkOwnerDraw: Image = "btNewOwnerDraw"; break;
    default:
        // A text element with a frame and no lines is shown with the rectangle tool's picture.
        Image = V->FrameTyp != 0 && V->Lines->Count() == 0 ? "btNewRect" : "btNewMemo";
        break;
    }
    btImageControl->SetImageIndex(ToolImageOf(Image));
    // Frame bits: 8 top, 4 left, 2 bottom, 1 right, with the surround checked for any frame. For
    // example, 10 = 8 + 2 checks top, bottom and the surround.
    ShapeRound->SetChecked(V->FrameTyp != 0);
    ShapeTop->SetChecked((V->FrameTyp & 8) != 0);
    ShapeLeft->SetChecked((V->FrameTyp & 4) != 0);
    ShapeBottom->SetChecked((V->FrameTyp & 2) != 0);
    ShapeRight->SetChecked((V->FrameTyp & 1) != 0);
    // A width of 0 shows as 1 and a width of 35 as 20, the up-down's limits.
    udFrameWidth->SetPosition(std::clamp<int>(V->FrameWidth, 1, 20));
    // Colours, font and alignment only apply to text elements.
    if (V->Kind != vkText)
        return;
    lbBackground->SetItemIndex(ColorToIndex(V->FillColor));
    lbForeground->SetItemIndex(std::min(ColorToIndex(V->FontColor), 15));
    cbFonts->SetItemIndex(cbFonts->Items()->IndexOf(V->FontName));
    // Picks the last entry in list order whose number does not exceed the size: with entries 8, 10
    // and 12 and a size of 11, that is the entry 10. The text is then set to 11, so the box still
    // shows the exact size.
    int SizeIndex = -1;
    for (int I = 0; I < cbFontSize->Items()->Count(); ++I) {
        const int N = StrToIntDef(cbFontSize->Items()->Strings(I), -1);
        if (N >= 0 && N <= V->FontSize)
            SizeIndex = I;
    }
    cbFontSize->SetItemIndex(SizeIndex);
    cbFontSize->SetText(IntToStr(V->FontSize));
    // Style bits as read here: 2 bold, 1 italic, 4 underline.
    ObjFontBold->SetChecked((V->FontStyle & 2) != 0);
    ObjFontItalic->SetChecked((V->FontStyle & 1) != 0);
    ObjFontUnderLine->SetChecked((V->FontStyle & 4) != 0);
    ObjVertHorzText->SetChecked(V->Vertical());
    // Horizontal alignment 0, 1 and 2 check left, right and centre; vertical 0, 0x08 and 0x80
    // check top, middle and bottom.
    ObjLeftJustify->SetChecked(V->HorzAlign() == 0);
    ObjRightJustify->SetChecked(V->HorzAlign() == 1);
    ObjHorzCenter->SetChecked(V->HorzAlign() == 2);
    const int VA = V->VertAlign();
    ObjVertTop->SetChecked(VA == 0);
    ObjVertCenter->SetChecked(VA == 0x08);
    ObjVertBottom->SetChecked(VA == 0x80);
}

// One element, the probe, decides what the tool bars enable. With one selected it is the current
// element. With several selected and no band among them it is the first view of the page, in page
// order, that is not a band. With a band among several there is no probe, and both groups are
// disabled.
void TDesignForm::RefreshToolBars()
{
    TPage* P = Document->CurrentPage();
    const int Selected = Document->SelectedCount();
    TView* Probe = nullptr;
    bool BandAmong = false;
    for (int I = 0; I < P->ViewCount(); ++I)
        if (P->GetView(I)->Selected && P->GetView(I)->Kind == vkBandArea)
            BandAmong = true;
    if (Selected == 1) {
        Probe = Surface->CurrentElement();
    } else if (Selected > 1 && !BandAmong) {
        for (int I = 0; I < P->ViewCount() && !Probe; ++I)
            if (P->GetView(I)->Kind != vkBandArea)
                Probe = P->GetView(I);
    }
    const bool FontOn = Probe && Probe->Kind == vkText;
    const bool FrameOn = Probe && (Probe->Kind == vkText || Probe->Kind == vkPicture);
    // A control bound to an action is enabled through the action, so the menu items follow; others
    // are enabled directly.
    const auto Enable = [](const std::vector<TControl*>& Controls, bool On) {
        for (TControl* C : Controls) {
            if (auto* A = dynamic_cast<TCustomAction*>(C->Action()))
                A->SetEnabled(On);
            else
                C->SetEnabled(On);
        }
    };
    Enable(FFontControls, FontOn);
    Enable(FFrameControls, FrameOn);
    for (TAction* A : {ObjFont, ObjFontColor, ObjBackgroundColor, ObjAutoSize, ObjWordWrap})
        A->SetEnabled(FontOn);
    // With no text to show, the boxes fall back to the first font and the last size.
    if (!FontOn) {
        cbFonts->SetItemIndex(0);
        cbFontSize->SetItemIndex(cbFontSize->Items()->Count() - 1);
    }
}

// Shows the popup items that fit the selection. Autosize and word wrap appear only for one
// selected text, band selection only for one band. The text-only and shape-only items appear only
// when the selected texts mix ones that have text with empty ones that have a frame: one caption
// and one empty framed box show both, two captions show neither.
void TDesignForm::UpdatePopup()
{
    TPage* P = Document->CurrentPage();
    const int Selected = Document->SelectedCount();
    TView* Cur = Selected == 1 ? Surface->CurrentElement() : nullptr;
    const bool OneText = Cur && Cur->Kind == vkText;
    mnPopupAutoSize->SetVisible(OneText);
    mnPopupWordWrap->SetVisible(OneText);
    if (OneText) {
        ObjAutoSize->SetChecked(Cur->SC);
        ObjWordWrap->SetChecked(Cur->WordWrap());
    }
    mnPopupSelectBand->SetVisible(Cur && Cur->Kind == vkBandArea);
    bool WithText = false;
    bool Shape = false;
    for (int I = 0; I < P->ViewCount(); ++I) {
        TView* V = P->GetView(I);
        if (!V->Selected || V->Kind != vkText)
            continue;
        const bool HasText = !Trim(V->Lines->Text()).IsEmpty();
        WithText = WithText || HasText;
        Shape = Shape || (!HasText && V->FrameTyp != 0);
    }
    mnPopupTextSelect->SetVisible(WithText && Shape);
    mnPopupShapeSelect->SetVisible(WithText && Shape);
    const auto Item = [this](const char* Name) {
        return dynamic_cast<TMenuItem*>(FindComponent(Name));
    };
    if (TMenuItem* L = Item("mnPopupLine1"))
        L->SetVisible(OneText);
    if (TMenuItem* L = Item("mnPopupLine2"))
        L->SetVisible(mnPopupSelectBand->Visible() || mnPopupTextSelect->Visible());
}

// ---- status bar ------------------------------------------------------------------------------

namespace {

// Removes the zoom from a pixel distance: 150 pixels at 2:1 give 75. In millimetre mode the
// hundredths are turned into millimetres with one decimal. MM reports which mode was used.
AnsiString Coord(TDocument* D, Extended Zoom, int Px, bool& MM)
{
    MM = D->DefDesigner->CoordMM;
    const int Value = static_cast<int>(Round(Px / Zoom));
    if (!MM)
        return IntToStr(Value);
    return FormatFloat("0.0", PixelsToHundredthsMM(Value) * 0.01);
}

}  // namespace

// The pointer is given relative to the page offsets; the drag panel is cleared, since no drag is
// in progress.
void TDesignForm::ShowPointer(int X, int Y)
{
    bool MM = false;
    const AnsiString XS = Coord(Document, Surface->Zoom, X - Document->OffsetX, MM);
    const AnsiString YS = Coord(Document, Surface->Zoom, Y - Document->OffsetY, MM);
    StatusBar->Panels()->Items(2)->SetText("X: " + XS + "  Y: " + YS);
    StatusBar->Panels()->Items(3)->SetText("");
}

// A distance, so unlike ShowPointer no offset is subtracted.
void TDesignForm::ShowDragDistance(int DX, int DY)
{
    bool MM = false;
    const AnsiString XS = Coord(Document, Surface->Zoom, DX, MM);
    const AnsiString YS = Coord(Document, Surface->Zoom, DY, MM);
    StatusBar->Panels()->Items(3)->SetText("dX: " + XS + "  dY: " + YS);
}

void TDesignForm::ShowElementInfo()
{
    TView* V = Surface->CurrentElement();
    // With nothing selected the panel is empty, as on opening: it would
    // otherwise go on describing an element no longer selected, or one of
    // another sheet.
    if (!V || Document->SelectedCount() == 0) {
        StatusBar->Panels()->Items(4)->SetText("");
        return;
    }
    TRect R = V->GetDisplayRect();
    // The printable area: the page inset by the offsets on every side.
    const TRect Area = Rect(Document->OffsetX, Document->OffsetY,
                            Document->PageWidth - Document->OffsetX,
                            Document->PageHeight - Document->OffsetY);
    TRect Probe = R;
    // A band is tested only by its height, shrunk by a pixel at each end and stretched across the
    // area, so its width never counts as outside.
    if (V->Kind == vkBandArea) {
        Probe.Top += 1;
        Probe.Bottom -= 1;
        Probe.Left = Area.Left;
        Probe.Right = Area.Right;
    }
    AnsiString Text;
    const bool Inside = Probe.Left >= Area.Left && Probe.Top >= Area.Top &&
                        Probe.Right <= Area.Right && Probe.Bottom <= Area.Bottom;
    const bool Meets = Probe.Left < Area.Right && Area.Left < Probe.Right &&
                       Probe.Top < Area.Bottom && Area.Top < Probe.Bottom;
    // The prefix marks an element wholly outside the area with arrows and one partly outside with
    // brackets. With an area right edge of 780, an element from 770 to 800 meets the area but is
    // not inside it, so it gets the brackets.
    if (!Meets)
        Text = "<-> ";
    else if (!Inside)
        Text = "[-] ";
    // The element's place and size as it keeps them, shown as its editor
    // shows them: through the screen's pixels they were rounded twice and
    // could read a tenth of a millimetre (or a pixel) off the editor's. A
    // band spans the page across, whatever it keeps there.
    const bool MM = Document->DefDesigner->CoordMM;
    const auto L = [MM](Extended Hundredths) { return CoordText(Hundredths, MM); };
    AnsiString XS = L(V->LeftMM());
    AnsiString RS = CoordEdgeText(V->LeftMM(), V->WidthMM(), MM);
    AnsiString WS = L(V->WidthMM());
    // A band's horizontal figures come from its drawn rectangle, since it spans the page whatever
    // it stores.
    if (V->Kind == vkBandArea) {
        bool Unused = false;
        const auto C = [&](int Px) { return Coord(Document, Surface->Zoom, Px, Unused); };
        XS = C(R.Left - Document->OffsetX);
        RS = C(R.Right - Document->OffsetX);
        WS = C(R.Width());
    }
    const AnsiString BS = CoordEdgeText(V->TopMM(), V->HeightMM(), MM);
    Text += " (X: " + XS + "; Y: " + L(V->TopMM()) + "; R: " + RS + "; B: " + BS + "; (W: " + WS +
            "; H: " + L(V->HeightMM()) + "))";
    // Ends with the band type's name, or the element's first line of text in quotes, or empty
    // quotes.
    if (V->Kind == vkBandArea)
        Text += " Band: " + BandTypeName(V->BandTyp, Document->DefDesigner->BandNameRus);
    else if (V->Lines->Count() > 0)
        Text += " \"" + V->Lines->Strings(0) + "\"";
    else
        Text += " \"\"";
    StatusBar->Panels()->Items(4)->SetText(Text);
}

// ---- pages and zoom --------------------------------------------------------------------------------

void TDesignForm::ShowPage(int I)
{
    // Clears the selection and any drag copy first, so nothing selected on the old sheet carries
    // over to the new one.
    Surface->DeselectAll();
    Surface->DragCopy = nullptr;
    // Only the lower end is clamped here; the document gets the index as given above 0.
    Document->SetPageIndex(std::max(I, 0));
    sb->HorzScrollBar()->SetPosition(0);
    sb->VertScrollBar()->SetPosition(0);
    PresentPage();
    // Each sheet change is an undo step and refreshes the controls.
    NotifyChange(true);
    // Keeps the panel's size and moves it back to the origin after the scroll bars reset; sbResize
    // then centres it.
    pn->SetBounds(0, 0, pn->Width(), pn->Height());
    sbResize(nullptr);
}

void TDesignForm::PresentPage()
{
    Surface->Layout();
    // Shows the sheet number over the count; with no sheets the count reads 1.
    StatusBar->Panels()->Items(1)->SetText(
        Format("Лист %d/%d"_a, {Document->PageIndex() + 1, std::max(Document->PageCount(), 1)}));
    {
        // Bands in front is how the surface shows a page, not an edit: a
        // template stored with its bands elsewhere in the list is not
        // changed by being looked at.
        const bool WasSaved = Document->Saved;
        const bool WasStored = Document->StateStored;
        Surface->OrderBands();
        Document->Saved = WasSaved;
        Document->StateStored = WasStored;
    }
    Surface->Invalidate();
}

// The new sheet takes the current sheet's orientation, or 0 without one, and is shown as the last
// sheet.
void TDesignForm::NewPage()
{
    Surface->SetModified();
    Surface->DeselectAll();
    TPage* P = Document->CurrentPage();
    Document->AddPage(P ? P->Orientation : 0);
    ShowPage(Document->PageCount() - 1);
}

// The view moves off the sheet before it is deleted: deleting sheet 2 of 3 shows sheet 1 first.
// The only sheet is not removed; its views are cleared instead. The final ShowPage refreshes
// whatever index the document holds after the deletion.
void TDesignForm::DeletePage()
{
    if (Application->MessageBox("Удалить лист шаблона.  Вы уверены?"_a,
                                "Удаление листа документа"_a, MB_OKCANCEL) != IDOK)
        return;
    Surface->SetModified();
    const int I = Document->PageIndex();
    if (Document->PageCount() == 1 || I < 1)
        ShowPage(0);
    else
        ShowPage(I - 1);
    if (Document->PageCount() > 1) {
        Document->DeletePage(I);
    } else {
        Document->GetPage(0)->ClearViews();
    }
    ShowPage(Document->PageIndex());
}

// Tag 0 toggles: away from 1:1 it goes back to 1:1, and at 1:1 it goes to the last zoom above 1,
// or 2:1 if there was none. From 4:1 one toggle gives 1:1 and the next gives 4:1 again. Other tags
// set that factor.
void TDesignForm::ChooseZoom(int Tag)
{
    Extended Zoom = Surface->Zoom;
    if (Tag == 0)
        Zoom = Zoom == 1.0 ? (LastZoom > 1 ? LastZoom : 2.0) : 1.0;
    else
        Zoom = Tag;
    if (!Surface->ZoomFits(Zoom)) {
        ErrorMsg(Format("Лист слишком велик для масштаба %d:1"_a, {static_cast<int>(Zoom)}));
        // The zoom button shows the zoom kept.
        NotifyChange(false);
        return;
    }
    // Only zooms above 1 are remembered, so the toggle never returns to 1:1 from 1:1.
    if (Zoom > 1)
        LastZoom = Zoom;
    Surface->Zoom = Zoom;
    HorzRule->SetZoom(Zoom);
    VertRule->SetZoom(Zoom);
    Surface->Layout();
    sbResize(nullptr);
    NotifyChange(true);
}

void TDesignForm::ScaleButtonClick(TObject*)
{
    ChooseZoom(0);
}

// Returns a step for a given size: 77 or more gives the size less 38 (500 gives 462), 39 to 76
// gives 38, and smaller sizes are returned as they are (20 gives 20).
int TDesignForm::PageStep(int Size)
{
    if (Size >= 77)
        return Size - 38;
    if (Size >= 39)
        return 38;
    return Size;
}

void TDesignForm::ScrollBy(bool Vertical, int Delta)
{
    TControlScrollBar* Bar = Vertical ? sb->VertScrollBar() : sb->HorzScrollBar();
    // Clamped at 0 below; the upper end is left to the scroll bar.
    Bar->SetPosition(std::max(0, Bar->Position() + Delta));
    sbResize(nullptr);
}

// ---- save, reload, preview ---------------------------------------------------------------------------

void TDesignForm::DoSave()
{
    // A read-only document stops through ErrorMsgAbort before any setting is changed.
    if (Document->ReadOnly)
        ErrorMsgAbort("Файл открыт только для чтения.\nЗапись невозможна"_a);
    T_RPDefDesigner& S = *Document->DefDesigner;
    // Bounds are stored only in the normal state, so a maximized window does not overwrite the
    // size it restores to.
    if (WindowState() == wsNormal) {
        S.Left = Left();
        S.Top = Top();
        S.Width = Width();
        S.Height = Height();
    }
    // Stores 2 for maximized, 1 for minimized and 0 for normal; FormShow reads these back.
    S.WState = static_cast<Byte>(WindowState() == wsMaximized ? 2
                                 : WindowState() == wsMinimized ? 1
                                                                : 0);
    {
        const HourGlass Wait;
        // The save holds the document at scale 1, and a dialog or question
        // it shows lets the surface repaint under it: painted then, the page
        // would stay drawn at 1:1 over the zoom the designer shows. The
        // surface paints nothing meanwhile and is drawn anew after.
        BeginUpdate();
        struct End {
            TDesignForm* F;
            ~End()
            {
                F->EndUpdate();
                F->Surface->RedrawAll();
            }
        } Guard{this};
        // A save that does not reach the file (the operator cancelled the
        // file dialog, the disk refused) leaves the template unsaved, so
        // that closing still asks about the changes.
        try {
            const ScaleOneScope One(*Document);
            Document->Save();
        } catch (...) {
            // The document is marked unsaved and the controls refreshed before the error goes on
            // to the caller.
            Document->Saved = false;
            Document->StateStored = false;
            NotifyChange(false);
            throw;
        }
        States->PushState();
        // The state just pushed is recorded as the saved one; FormCloseQuery tests SavedIndex to
        // ask about an earlier save.
        States->NoteSaved();
    }
    NotifyChange(true);
}

void TDesignForm::DoReload()
{
    {
        const HourGlass Wait;
        Surface->Reset();
        Document->Load();
    }
    // A nonzero decision means the reload is the close path discarding changes, so the window is
    // not rebuilt.
    if (Decision != 0)
        return;
    // The reloaded content is pushed as a new undo state.
    Document->StateStored = false;
    States->PushState();
    ResetDesign();
    Surface->Layout();
    Surface->RedrawAll();
}

// The preview runs modally with the sample flag on. The guard clears both flags again, so a
// preview that throws does not leave them set.
void TDesignForm::DoPreview()
{
    BeginUpdate();
    struct End {
        TDesignForm* F;
        ~End()
        {
            F->Document->SamplePreview = false;
            F->Document->OutputMode = false;
            F->EndUpdate();
        }
    } Guard{this};
    Document->SamplePreview = true;
    Document->PrintView(/*Modal=*/true);
    Document->SamplePreview = false;
    Document->OutputMode = false;
    Surface->Layout();
}

// ---- print-area check ----------------------------------------------------------------------------

void TDesignForm::CheckPrintArea(int Param)
{
    // Mode 2 is the automatic check on opening: it runs once per window and only while
    // CheckDimensions is on. Any other mode always checks.
    if (Param == 2) {
        if (PrintAreaChecked || !Document->DefDesigner->CheckDimensions)
            return;
        PrintAreaChecked = true;
    }
    if (Document->CheckPrintArea() <= 0)
        return;
    const Integer Choice = MsgChoice(
        "Обнаружены элементы за пределами области печати"_a,
        "Можно\r\nа) Изменить размеры пропорционально\r\nб) сместить элементы, выходящие за "
        "пределы, в рабочее поле\r\nв) отключить проверку при следующих загрузках"_a,
        {0x0001, "Без изменений"_a, "Пропорционально"_a, "Сместить"_a, "Не проверять"_a});
    // 2 resizes proportionally and 3 moves the elements into the area; both modify the page and
    // redraw. 4 turns the check off for later loads. Any other answer changes nothing and takes no
    // snapshot.
    switch (Choice) {
    case 2:
    case 3:
        Surface->SetModified();
        Document->FitIntoPrintArea(Choice == 2);
        Surface->Layout();
        Surface->RedrawAll();
        break;
    case 4:
        Document->DefDesigner->CheckDimensions = false;
        Surface->SetModified();
        break;
    default: return;
    }
    NotifyChange(true);
}

// ---- closing ------------------------------------------------------------------------------------------

void TDesignForm::Leave(int Result)
{
    Decision = Result;
    if (FormState().Contains(fsModal))
        SetModalResult(Result);
    else
        Close();
}

// Settles Decision and then either saves (1) or reloads from disk (2) if the document is unsaved.
// If it is unsaved and undecided, the operator is asked. If discarding after an earlier save, a
// second question offers to keep the last saved file (reload it), to restore the opening state
// (RestoreFirst, then save it), or to go on editing.
void TDesignForm::FormCloseQuery(TObject*, bool& CanClose)
{
    if (!Document || !States)
        return;
    try {
        if (Decision == 0 && !Document->Saved)
            Decision = AskSaveChanges("Документ изменен"_a) ? 1 : 2;
        if (Decision == 2 && States->SavedIndex != 0) {
            const Integer Choice = MsgChoice(
                "Документ был изменен и сохранен"_a,
                "1. Оставить последний сохраненный\n2. Восстановить первоначальный   \n3. "
                "Продолжить редактирование     \n"_a,
                {0x0001, "Последний"_a, "Первоначальный"_a, "Продолжить"_a});
            if (Choice == 2) {
                States->RestoreFirst();
                Decision = 1;
                Document->Saved = false;
            } else if (Choice == 3) {
                // Going on editing raises EAbort, which the handler below turns into a refused
                // close.
                Abort();
            }
        }
        if (!Document->Saved) {
            if (Decision == 1)
                DoSave();
            else
                DoReload();
        }
    } catch (const EAbort&) {
        // Resets the decision so that the next close attempt asks again.
        Decision = 0;
        CanClose = false;
    } catch (...) {
        // A save the disk refused: the window stays with the work, and the
        // next close asks again rather than saving or leaving unasked.
        Decision = 0;
        CanClose = false;
        throw;
    }
}

void TDesignForm::FormClose(TObject*, TCloseAction& Action)
{
    // The window frees itself on close; a second close after Closing is set changes nothing more.
    Action = caFree;
    if (Closing)
        return;
    // A close with no decision, such as the window's close box after an answer that left nothing
    // to do, counts as discarding.
    if (Decision == 0)
        Decision = 2;
    if (TDocument* D = Document) {
        // The host may free the document as soon as it hears of the end;
        // the window is released after that and no longer refers to it.
        D->DesignerOpen = false;
        if (D->DesignForm() == this)
            D->SetDesignForm(nullptr);
        Document = nullptr;
        // The document is unlinked before the host hears of the end.
        D->OnEndDesign(D);
    }
    // The printer stays as it is: a print view of this or another document
    // may be open with the printer the operator chose there.
    Closing = true;
}
