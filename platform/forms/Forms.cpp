/*
 * Runs the program's window layer on Qt: starting and stopping the Qt application, message boxes,
 * forms, the list of forms and monitors, and the application loop. GuiStartup chooses font files,
 * makes the QApplication with a Russian locale and translations, then makes the Screen and
 * Application globals. Forms add themselves to Screen when made and remove themselves when
 * destroyed. ShowModal loops on HandleMessage, or on ProcessMessages and a test hook, until a
 * modal result survives CloseModal. Process-wide hooks can answer modal forms and message boxes
 * without a real dialog. GuiShutdown deletes Application before Screen and empties the queued
 * messages before the QApplication goes.
 */
#include "platform/forms/Forms.h"

#include "platform/forms/ActnList.h"
#include "platform/forms/ImgList.h"
#include "platform/forms/Menus.h"
#include "platform/winapi/SystemMetrics.h"
#include "platform/forms/StdPrivate.h"
#include "platform/winapi/WindowPrivate.h"
#include "platform/winapi/Windows.h"
#include "platform/forms/ControlsPrivate.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StrUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

// Made by GuiStartup, deleted and reset to null by GuiShutdown. Most code here checks it for null,
// but ShowModal and CloseModal use it directly, so modal forms need GuiStartup first.
TApplication* Application = nullptr;
// Made before Application and deleted after it, so forms made or destroyed along with
// Application's components can still add themselves to this list and remove themselves from it.
TScreen* Screen = nullptr;

namespace {


// The EInvalidOperation text ShowModal throws when the form is visible, disabled, already modal or
// an MDI child.
const char SCannotShowModal[] = "Cannot make a visible window modal";

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation. It stays empty until SetModalHook; while it is set, ShowModal calls it in place
// of waiting for events.
ModalHook& TheModalHook()
{
    static ModalHook Hook;
    return Hook;
}

// Consulted before any real dialog: MessageBox asks AnswerMessageBox first, and only shows a
// QMessageBox when this hook is empty.
MessageBoxHook& TheMessageBoxHook()
{
    static MessageBoxHook Hook;
    return Hook;
}

/// Modal forms closed to be freed whose ShowModal has not returned yet.
std::vector<const TCustomForm*>& ModalFormsToRelease()
{
    // CloseModal adds a form here when its OnClose chose caFree; ShowModal's Restore guard removes
    // that entry and posts CM_RELEASE only once the modal loop and the hiding are over.
    static std::vector<const TCustomForm*> Forms;
    return Forms;
}

}  // namespace

// ---- hooks ------------------------------------------------------------------------------

void SetModalHook(ModalHook Hook)
{
    // Replaces any hook already set; the scope classes below pass nullptr to clear it.
    TheModalHook() = std::move(Hook);
}

void SetMessageBoxHook(MessageBoxHook Hook)
{
    TheMessageBoxHook() = std::move(Hook);
}

// Lets callers tell a hook-answered box from a real one before asking.
bool HasMessageBoxHook()
{
    return static_cast<bool>(TheMessageBoxHook());
}

// Returns false and leaves Result untouched when no hook is set; otherwise the hook's answer goes
// to Result and no dialog is shown.
bool AnswerMessageBox(const AnsiString& Text, const AnsiString& Caption, UINT Type, int& Result)
{
    if (!TheMessageBoxHook())
        return false;
    Result = TheMessageBoxHook()(Text, Caption, Type);
    return true;
}

// Sets the hook for the scope's lifetime. The destructor leaves no hook at all, whatever was set
// before the scope began.
ModalHookScope::ModalHookScope(ModalHook Hook)
{
    SetModalHook(std::move(Hook));
}

ModalHookScope::~ModalHookScope()
{
    SetModalHook(nullptr);
}

MessageBoxHookScope::MessageBoxHookScope(MessageBoxHook Hook)
{
    SetMessageBoxHook(std::move(Hook));
}

MessageBoxHookScope::~MessageBoxHookScope()
{
    SetMessageBoxHook(nullptr);
}

// Lets Qt wrap words too long for the box: between every two characters of a word longer than
// LongWord it puts a zero-width space, a point where a line may break. A 45-character path gets 44
// marks, one after each character but the last; a word of exactly 40 characters is copied as it
// is, since the test is "more than". Spaces and shorter words pass unchanged.
QString MessageBoxText(const AnsiString& Text)
{
    // Shorter words fit a line of the narrowest box in any type size used.
    constexpr qsizetype LongWord = 40;
    const QChar BreakHere(0x200B);
    const QString S = ToQString(Text);
    QString Result;
    Result.reserve(S.size());
    for (qsizetype I = 0; I < S.size();) {
        if (S[I].isSpace()) {
            Result += S[I++];
            continue;
        }
        qsizetype End = I;
        while (End < S.size() && !S[End].isSpace())
            ++End;
        for (qsizetype K = I; K < End; ++K) {
            Result += S[K];
            if (End - I > LongWord && K + 1 < End)
                Result += BreakHere;
        }
        I = End;
    }
    return Result;
}

// Asks the hook first; otherwise builds a QMessageBox whose icon comes from the MB_ICONMASK bits
// and whose buttons come from the MB_TYPEMASK bits. The answer is the Id of the button clicked,
// found by comparing button pointers after exec. An unknown type gives the single OK button.
int MessageBox(HWND Owner, const AnsiString& Text, const AnsiString& Caption, UINT Type)
{
    int Result = IDOK;
    if (AnswerMessageBox(Text, Caption, Type, Result))
        return Result;
    // A window that is no longer live gives a box without a parent, so no widget of a destroyed
    // window is used.
    QMessageBox Box(IsLiveWindow(Owner) ? Owner->Widget.data() : nullptr);
    Box.setWindowTitle(ToQString(Caption));
    Box.setText(MessageBoxText(Text));
    switch (Type & MB_ICONMASK) {
    case MB_ICONHAND: Box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: Box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: Box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: Box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // The buttons of each type with the system's Russian captions.
    struct Button {
        const char* Text;
        int Id;
    };
    std::vector<Button> Buttons;
    switch (Type & MB_TYPEMASK) {
    case MB_OKCANCEL: Buttons = {{"ОК"_c, IDOK}, {"Отмена"_c, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        Buttons = {{"Прервать"_c, IDABORT}, {"Повтор"_c, IDRETRY}, {"Пропустить"_c, IDIGNORE}};
        break;
    case MB_YESNOCANCEL: Buttons = {{"Да"_c, IDYES}, {"Нет"_c, IDNO}, {"Отмена"_c, IDCANCEL}}; break;
    case MB_YESNO: Buttons = {{"Да"_c, IDYES}, {"Нет"_c, IDNO}}; break;
    case MB_RETRYCANCEL: Buttons = {{"Повтор"_c, IDRETRY}, {"Отмена"_c, IDCANCEL}}; break;
    default: Buttons = {{"ОК"_c, IDOK}}; break;
    }
    std::vector<QPushButton*> Made;
    for (const Button& B : Buttons)
        Made.push_back(Box.addButton(ToQString(AnsiString(B.Text)), QMessageBox::AcceptRole));
    // With the Win32 values, MB_DEFBUTTON2 (0x100) gives index 1, the second button. An index past
    // the buttons there are leaves Qt's own choice of default.
    const size_t Default = ((Type & MB_DEFMASK) >> 8);
    if (Default < Made.size())
        Box.setDefaultButton(Made[Default]);
    // Blocks in a nested event loop until the box is closed.
    Box.exec();
    for (size_t I = 0; I < Made.size(); ++I)
        if (Box.clickedButton() == Made[I])
            return Buttons[I].Id;
    // Closed by the window's close box: the cancel answer where there is one.
    for (const Button& B : Buttons)
        if (B.Id == IDCANCEL || B.Id == IDNO)
            return B.Id;
    // Reached only by the OK-only and abort/retry/ignore sets, which have neither IDCANCEL nor
    // IDNO, so the answer is IDOK or IDABORT.
    return Buttons.front().Id;
}

// ---- start-up ----------------------------------------------------------------------------

namespace {

// Holds the QApplication only when GuiStartup made it; when another instance existed already, this
// stays empty and GuiShutdown has nothing to destroy.
std::unique_ptr<QApplication>& OwnQtApplication()
{
    static std::unique_ptr<QApplication> App;
    return App;
}

/// Texts of Qt's own dialogs that its Russian translation lacks: the file
/// chooser named a folder's type "Folder" in its list. Asked before that
/// translation; every other text is left to it.
class RussianQtTextsAdded final : public QTranslator {
public:
    // The object loads no translation file, so the base class would report it empty; it says it
    // has texts so its translate is used.
    bool isEmpty() const override { return false; }

    // An empty QString tells Qt this translator has no text for the pair, so the search goes on to
    // the next installed translator. Disambiguation and plural count are not looked at.
    QString translate(const char* Context, const char* Source, const char*, int) const override
    {
        struct Text {
            const char* Context;
            const char* Source;
            const char* Russian;
        };
        // Matched on the exact context and source text. "%1 File" keeps its placeholder, which Qt
        // fills with the file's extension.
        static const Text Texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Папка"},
            {"QAbstractFileIconProvider", "Drive", "Диск"},
            {"QAbstractFileIconProvider", "File", "Файл"},
            {"QAbstractFileIconProvider", "%1 File", "Файл %1"},
        };
        for (const Text& T : Texts)
            if (std::strcmp(T.Context, Context) == 0 && std::strcmp(T.Source, Source) == 0)
                return QString::fromUtf8(T.Russian);
        return QString();
    }
};

/// The program speaks Russian: the window system's own dialogs (print,
/// page set-up, files, colours, fonts) take Qt's Russian texts when they
/// are installed, and stay English otherwise; the few Qt's translation
/// lacks are the program's own. The names of file types in the file
/// chooser are the Russian ones of the system's list of types.
void InstallRussianQtTexts()
{
    // Set on every call, even when the translators are already installed or the file is missing,
    // so number and date formats follow Russian in any case.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // A non-null Texts marks the translators as installed, so a second call returns at once. A
    // failed load leaves it null, and the next call tries again.
    static std::unique_ptr<QTranslator> Texts;
    static RussianQtTextsAdded Added;
    if (Texts)
        return;
    auto T = std::make_unique<QTranslator>();
    // Without Qt's Russian file no translator is installed, not even the added texts, so Qt's
    // dialogs stay wholly English rather than half translated.
    if (!T->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(T.get());
    // Installed last, so Qt asks it first: its few texts win, and every other text falls through
    // to qtbase_ru.
    QCoreApplication::installTranslator(&Added);
    Texts = std::move(T);
}

/// Makes the application object with Qt's own idea of the system's locale
/// Russian: the file chooser wrote a file's date and size the way the
/// session's locale says ("14 Dec 2026", "5.00 KiB" in an English one). Qt
/// reads the locale as the object is made; the session's own setting comes
/// back at once, so the runtime and the programs started from here see it
/// unchanged.
std::unique_ptr<QApplication> MakeQtApplication(int& Argc, char** Argv)
{
    // Both whether LC_ALL was set and its value are kept, so an unset variable comes back unset
    // rather than empty.
    const bool HadAll = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray SessionAll = qgetenv("LC_ALL");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    // The locale is read while the object is made, which is why LC_ALL holds the Russian value
    // only around this one call.
    auto App = std::make_unique<QApplication>(Argc, Argv);
    if (HadAll)
        qputenv("LC_ALL", SessionAll);
    else
        qunsetenv("LC_ALL");
    // Qt set the runtime's locale from the changed setting (all of it "C"
    // where the system lacks the Russian one): the session's again.
    std::setlocale(LC_ALL, "");
    return App;
}

}  // namespace

// Steps that must happen before the QApplication exists run only when there is none yet: scaling
// variables, which Qt reads as it starts, and ChooseFontFiles, which sets the font library's
// current configuration before Qt uses it. The rest runs in any case and may be called again:
// translations, the Screen and Application globals, which are made only once, and the window host.
void GuiStartup(int& Argc, char** Argv)
{
    if (!QApplication::instance()) {
        // Pixel sizes are ours: no scaling by Qt, neither the factor of the
        // whole program nor the factors by screen that a desktop session
        // sets for a high-density screen.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("QT_SCALE_FACTOR", "1");
        qunsetenv("QT_SCREEN_SCALE_FACTORS");
        ChooseFontFiles();
        OwnQtApplication() = MakeQtApplication(Argc, Argv);
    }
    InstallRussianQtTexts();
    // Screen comes before Application so that any form made while Application is built can add
    // itself to the list of forms.
    if (!Screen)
        Screen = new TScreen(nullptr);
    if (!Application)
        Application = new TApplication(nullptr);
    InstallFormsWindowHost();
    SetSentMessagesOpen(true);
}

// Undoes GuiStartup in order: deleting Application destroys the forms it owns while Screen is
// still there to drop them from its list, and Screen goes next. Queued messages are then
// dispatched until none is left, so nothing posted during destruction is left for a later
// dispatch, and the QApplication is destroyed last.
void GuiShutdown()
{
    ImageList_EndDrag();
    SetSentMessagesOpen(false);
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
    while (DispatchQueued()) {
    }
    OwnQtApplication().reset();
}

// False before Qt starts or after it stops; otherwise whether this process set the clipboard's
// present contents.
bool GuiHoldsClipboard()
{
    if (!QGuiApplication::instance())
        return false;
    const QClipboard* C = QGuiApplication::clipboard();
    return C && C->ownsClipboard();
}

// ---- TCustomForm -------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner)
{
    Init();
}

// The int argument is not used; both constructors do the same work.
TCustomForm::TCustomForm(TComponent* AOwner, int) : TWinControl(AOwner)
{
    Init();
}

// The defaults of a new form: hidden, 320 by 240 pixels, the button-face colour and its own font.
// A form made before GuiStartup has no Screen to join and never appears in its list.
void TCustomForm::Init()
{
    FVisible = false;
    FColor = clBtnFace;
    FParentColor = false;
    FParentFont = false;
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    FWidth = 320;
    FHeight = 240;
    FCanvas = std::make_unique<TControlCanvas>();
    FCanvas->SetControl(this);
    if (Screen)
        Screen->AddForm(this);
}

// The order matters: OnDestroy runs while the form's components still exist, the widget is hidden
// before the child controls are destroyed, and only then is the form dropped from Screen and from
// Application's main form, so no list keeps a pointer to a deleted form.
TCustomForm::~TCustomForm()
{
    DoDestroy();
    Destroying();
    // The window goes at the end, with all that lies in it.
    if (FHandle)
        FHandle->Going = true;
    if (FHandle && FHandle->Widget)
        FHandle->Widget->hide();
    DestroyComponents();
    if (Screen)
        Screen->RemoveForm(this);
    if (Application && Application->MainForm() == this)
        Application->SetMainForm(nullptr);
    FCanvas.reset();
}

// Registers only these three properties by name with their getters and setters.
PRICETAGS_DEFINE_CLASS(TCustomForm,
    Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState),
    Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle),
    Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview))

TForm::~TForm() = default;

PRICETAGS_DEFINE_CLASS(TForm)

PTypeInfo TypeInfoOf(const TWindowState*)
{
    // The names follow the order of the enumeration's values, so a name's position in the list is
    // its value.
    static const TTypeInfo Info = EnumTypeInfo("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"});
    return &Info;
}

PTypeInfo TypeInfoOf(const TFormBorderStyle*)
{
    static const TTypeInfo Info = EnumTypeInfo("TFormBorderStyle",
        {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"});
    return &Info;
}

void TCustomForm::DoCreate()
{
    OnCreate(this);
}

void TCustomForm::DoDestroy()
{
    // The handler is cleared after it runs, so a second call to DoDestroy fires nothing.
    OnDestroy(this);
    OnDestroy = nullptr;
}

void TCustomForm::DoShow()
{
    OnShow(this);
}

void TCustomForm::DoHide()
{
    OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action)
{
    OnClose(this, Action);
}

void TCustomForm::Activate()
{
    OnActivate(this);
}

void TCustomForm::Deactivate()
{
    OnDeactivate(this);
}

void TCustomForm::Paint()
{
    OnPaint(this);
}

void TCustomForm::PaintWindow(HDC DC)
{
    // The scope points the form's canvas at DC for the length of Paint only, so OnPaint handlers
    // draw on this paint's device.
    const CanvasPaintScope Scope(*FCanvas, DC);
    Paint();
}

void TCustomForm::AdjustClientRect(TRect& Rect)
{
    TWinControl::AdjustClientRect(Rect);
}

void TCustomForm::Loaded()
{
    TWinControl::Loaded();
    // After streaming, an active control that cannot take the focus is dropped, rather than
    // failing when the form is first activated.
    if (FActiveControl && !FActiveControl->CanFocus())
        FActiveControl = nullptr;
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FActiveControl)
        FActiveControl = nullptr;
    // As with popup menus: the menu's component part starts the object.
    if (FMenu && static_cast<const void*>(AComponent) == static_cast<const void*>(FMenu))
        FMenu = nullptr;
    if (AComponent == FFocusedControl)
        FFocusedControl = nullptr;
    // Screen's active control can belong to this form too; it is cleared here as well, so Screen
    // never holds a removed control.
    if (Screen && AComponent == Screen->FActiveControl)
        Screen->FActiveControl = nullptr;
}

// Turns the border style and icons into window style bits. For example bsDialog with biSystemMenu
// and biMinimize gives WS_POPUP, WS_CAPTION and WS_SYSMENU plus the dialog frame bits, but no
// minimise box: only bsSingle and bsSizeable take minimise and maximise boxes.
void TCustomForm::CreateParams(TCreateParams& Params)
{
    TWinControl::CreateParams(Params);
    Params.Style &= ~(WS_CHILD | WS_GROUP | WS_TABSTOP);
    Params.Style |= WS_CLIPCHILDREN;
    switch (FBorderStyle) {
    case bsNone: Params.Style |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
        Params.Style |= WS_POPUP | WS_CAPTION;
        Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin)
        Params.ExStyle |= WS_EX_TOOLWINDOW;
    if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu)) {
        Params.Style |= WS_SYSMENU;
        if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
            if (FBorderIcons.Contains(biMinimize))
                Params.Style |= WS_MINIMIZEBOX;
            if (FBorderIcons.Contains(biMaximize))
                Params.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (FFormStyle == fsStayOnTop)
        Params.ExStyle |= WS_EX_TOPMOST;
    Params.WndParent = FParentWindow;
}

// Gives the widget the Qt window flags that match CreateParams. CustomizeWindowHint turns Qt's
// default title-bar buttons off, so only the hints added here appear. A form that is not sizeable
// is fixed at its present size: a 320 by 240 bsDialog cannot then be resized by the user.
void TCustomForm::CreateWnd()
{
    TWinControl::CreateWnd();
    QWidget* W = Widget();
    if (!W)
        return;
    Qt::WindowFlags Flags = Qt::Window;
    switch (FBorderStyle) {
    case bsNone: Flags = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: Flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: Flags = Qt::Tool; break;
    case bsSingle:
    case bsSizeable: break;
    }
    if (FBorderStyle != bsNone) {
        Flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons.Contains(biSystemMenu)) {
            Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (FBorderIcons.Contains(biMinimize) && FBorderStyle != bsDialog)
                Flags |= Qt::WindowMinimizeButtonHint;
            if (FBorderIcons.Contains(biMaximize) && FBorderStyle != bsDialog)
                Flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (FFormStyle == fsStayOnTop)
        Flags |= Qt::WindowStaysOnTopHint;
    W->setWindowFlags(Flags);
    W->setWindowTitle(ToQString(FText));
    if (FBorderStyle != bsSizeable && FBorderStyle != bsSizeToolWin)
        W->setFixedSize(W->size());
}

// Shrinks the rectangle in LParam by the frame on each side and by the caption, plus a menu bar
// when the form has a menu. For bsSizeable with frame f and caption c, the rectangle 0,0,100,100
// becomes f, f+c, 100-f, 100-f. SetWindowState reads the frame width this way.
void TCustomForm::WMNCCalcSize(TMessageRecord& Message)
{
    auto* R = reinterpret_cast<TRect*>(Message.LParam);
    if (!R)
        return;
    // The frame and caption the window system draws around the client.
    int Frame = 0;
    int Caption = 0;
    switch (FBorderStyle) {
    case bsNone: break;
    case bsSingle:
    case bsDialog:
        Frame = GetSystemMetrics(SM_CXFIXEDFRAME);
        Caption = GetSystemMetrics(SM_CYCAPTION);
        break;
    case bsSizeable:
        Frame = GetSystemMetrics(SM_CXSIZEFRAME);
        Caption = GetSystemMetrics(SM_CYCAPTION);
        break;
    case bsToolWindow:
        Frame = GetSystemMetrics(SM_CXFIXEDFRAME);
        Caption = GetSystemMetrics(SM_CYSMCAPTION);
        break;
    case bsSizeToolWin:
        Frame = GetSystemMetrics(SM_CXSIZEFRAME);
        Caption = GetSystemMetrics(SM_CYSMCAPTION);
        break;
    }
    R->Left += Frame;
    R->Right -= Frame;
    R->Top += Frame + Caption + (FMenu ? GetSystemMetrics(SM_CYMENU) : 0);
    R->Bottom -= Frame;
}

// The border style is decided when the window is made, so the window is made again.
void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value)
{
    if (Value == FBorderIcons)
        return;
    FBorderIcons = Value;
    RecreateWnd();
}

// Changes the stay-on-top flag in place rather than remaking the window. Qt hides a widget whose
// window flags change, so a visible form is shown again, and ExStyle is kept in step with what
// CreateParams would give.
void TCustomForm::SetFormStyle(TFormStyle Value)
{
    if (Value == FFormStyle)
        return;
    FFormStyle = Value;
    if (FHandle && FHandle->Widget) {
        const bool Visible = FHandle->Widget->isVisible();
        FHandle->Widget->setWindowFlag(Qt::WindowStaysOnTopHint, Value == fsStayOnTop);
        if (Value == fsStayOnTop)
            FHandle->ExStyle |= WS_EX_TOPMOST;
        else
            FHandle->ExStyle &= ~WS_EX_TOPMOST;
        if (Visible)
            FHandle->Widget->show();
    }
}

// Maximising keeps the normal bounds, but only when coming from wsNormal, so going from minimised
// to maximised keeps the earlier normal bounds. The frame width is read by sending WM_NCCALCSIZE
// over 0,0,100,100. With a work area of 0,0,1920,1040 and a frame of 4, the bounds become
// -4,-4,1928,1048. Restoring from maximised puts the kept bounds back, and WM_SIZE reports the new
// state and client size in any case. Maximising needs Screen.
void TCustomForm::SetWindowState(TWindowState Value)
{
    if (Value == FWindowState)
        return;
    const TWindowState Old = FWindowState;
    FWindowState = Value;
    if (Value == wsMaximized) {
        if (Old == wsNormal)
            FNormalBounds = BoundsRect();
        // The border lies outside the work area, the caption inside it.
        const TRect Work = Screen->WorkAreaRect();
        TRect Frame = Rect(0, 0, 100, 100);
        Perform(WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&Frame));
        const int Border = Frame.Left;
        SetBounds(Work.Left - Border, Work.Top - Border, Work.Width() + 2 * Border, Work.Height() + 2 * Border);
    } else if (Value == wsNormal && Old == wsMaximized && !IsRectEmpty(FNormalBounds)) {
        SetBoundsRect(FNormalBounds);
    }
    if (FHandle && FHandle->Widget && Showing()) {
        switch (Value) {
        case wsMinimized: FHandle->Widget->showMinimized(); break;
        case wsMaximized: FHandle->Widget->showMaximized(); break;
        case wsNormal: FHandle->Widget->showNormal(); break;
        }
    }
    const TRect C = ClientRect();
    Perform(WM_SIZE, Value == wsMaximized ? SIZE_MAXIMIZED : Value == wsMinimized ? SIZE_MINIMIZED : SIZE_RESTORED,
        MakeLParam(C.Right, C.Bottom));
}

// Keeps FWindowState in step when the window manager maximises or restores the window. Nothing
// changes while minimised or when the state already agrees; no bounds are set here, since the
// window manager has already moved the window.
void TCustomForm::WindowMaximizedBySystem(bool Maximized)
{
    if (FWindowState == wsMinimized || Maximized == (FWindowState == wsMaximized))
        return;
    if (Maximized)
        FNormalBounds = BoundsRect();
    FWindowState = Maximized ? wsMaximized : wsNormal;
}

void TCustomForm::Show()
{
    SetVisible(true);
    BringToFront();
}

void TCustomForm::BringToFront()
{
    if (FHandle && FHandle->Widget && Showing()) {
        // A window brought to the top is the one the operator works in: it
        // takes the keys too, or a window chosen from a menu of windows
        // would come forward while the keys still went to the one left.
        FHandle->Widget->raise();
        FHandle->Widget->activateWindow();
        // Keeps Screen's list in window order, with the front form first.
        if (Screen)
            Screen->MoveToFront(this);
    }
}

// Places the form once, the first time it is shown. Centring on the work area: with 0,0,1920,1040
// and a 320 by 240 form, the form goes to 800,400. poMainFormCenter and poOwnerFormCenter centre
// on that form, or on the work area when there is no such form or it is this one. The designed and
// default positions keep the bounds. Needs Screen, and Application for poMainFormCenter.
void TCustomForm::PlaceOnShow()
{
    if (FPlaced)
        return;
    FPlaced = true;
    const TRect Work = Screen->WorkAreaRect();
    TCustomForm* Reference = nullptr;
    switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
        SetBounds(Work.Left + (Work.Width() - FWidth) / 2, Work.Top + (Work.Height() - FHeight) / 2, FWidth, FHeight);
        return;
    case poMainFormCenter: Reference = Application->MainForm(); break;
    case poOwnerFormCenter: Reference = dynamic_cast<TCustomForm*>(Owner()); break;
    case poDesigned:
    case poDefault:
    case poDefaultPosOnly:
    case poDefaultSizeOnly: return;
    }
    if (!Reference || Reference == this) {
        SetBounds(Work.Left + (Work.Width() - FWidth) / 2, Work.Top + (Work.Height() - FHeight) / 2, FWidth, FHeight);
        return;
    }
    SetBounds(Reference->Left() + (Reference->Width() - FWidth) / 2,
        Reference->Top() + (Reference->Height() - FHeight) / 2, FWidth, FHeight);
}

void TCustomForm::CMVisibleChanged(TMessageRecord& Message)
{
    // fsVisible mirrors FVisible before the base handler acts, so code reached from the base sees
    // the new state.
    if (FVisible)
        FFormState.Include(fsVisible);
    else
        FFormState.Exclude(fsVisible);
    TWinControl::CMVisibleChanged(Message);
}

// Showing: fsShowing is set only while OnShow runs; if OnShow throws, the flag is cleared and the
// exception goes on, so the form is neither placed nor shown. The form is placed before the widget
// is shown, so it first appears where it belongs, and it is activated when it is enabled and not
// already active. Hiding: OnHide runs, the widget hides, and an active form passes activation to
// the first other showing, enabled form in Screen's front-to-back order.
void TCustomForm::CMShowingChanged(TMessageRecord&)
{
    QWidget* W = Widget();
    if (FShowing) {
        FFormState.Include(fsShowing);
        try {
            DoShow();
        } catch (...) {
            FFormState.Exclude(fsShowing);
            throw;
        }
        FFormState.Exclude(fsShowing);
        PlaceOnShow();
        if (W) {
            switch (FWindowState) {
            case wsMinimized: W->showMinimized(); break;
            // Maximised by the window manager: a window merely as large as
            // the work area gets a frame that pushes it past the screen.
            case wsMaximized: W->showMaximized(); break;
            case wsNormal: W->show(); break;
            }
        }
        if (Screen)
            Screen->MoveToFront(this);
        if (!FActive && FEnabled)
            Perform(WM_ACTIVATE, WA_ACTIVE, 0);
        return;
    }
    DoHide();
    if (W)
        W->hide();
    if (FActive) {
        Perform(WM_ACTIVATE, WA_INACTIVE, 0);
        // The next visible form takes over.
        if (Screen)
            for (int I = 0; I < Screen->FormCount(); ++I) {
                TCustomForm* F = Screen->Forms(I);
                if (F != this && F->Showing() && F->Enabled()) {
                    F->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
                    break;
                }
            }
    }
}

void TCustomForm::CMTextChanged(TMessageRecord& Message)
{
    TWinControl::CMTextChanged(Message);
    // Keeps the window title equal to the form's caption text.
    if (QWidget* W = Widget())
        W->setWindowTitle(ToQString(FText));
}

// Deactivation happens only once, when the form is active. Activation sets Screen's active form
// first, which deactivates the form active before; it then picks the first control in tab order
// when none is chosen, and gives the focus to that control or, when it cannot take it, to the
// form. OnActivate runs last, so its handlers see the focus already placed.
void TCustomForm::WMActivate(TWMActivate& Message)
{
    if (Message.Active == WA_INACTIVE) {
        if (!FActive)
            return;
        FActive = false;
        Deactivate();
        return;
    }
    if (FActive)
        return;
    FActive = true;
    if (Screen)
        Screen->SetActiveForm(this);
    if (!FActiveControl)
        FActiveControl = FindNextControl(nullptr, true, true, false);
    HWND Target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl->Handle() : Handle();
    ::SetFocus(Target);
    Activate();
}

// Only fires OnActivate; FActive, Screen and the focus are left as they are.
void TCustomForm::CMActivate(TMessageRecord&)
{
    Activate();
}

void TCustomForm::CMDeactivate(TMessageRecord&)
{
    Deactivate();
}

// An inactive form is activated, which also places the focus; an active one sends the focus back
// to its active control. Throws when the form is hidden or disabled and not yet active.
void TCustomForm::SetFocus()
{
    if (!FActive) {
        if (!CanFocus())
            throw EInvalidOperation("Cannot focus a disabled or invisible window");
        Perform(WM_ACTIVATE, WA_ACTIVE, 0);
        return;
    }
    HWND Target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl->Handle() : Handle();
    ::SetFocus(Target);
}

// Only the form's own flags count.
bool TCustomForm::CanFocus()
{
    return FVisible && FEnabled;
}

namespace {

/// Whether Control and its parents up to Form are visible and enabled; the
/// form itself may still be hidden (a form names its active control before
/// it is first shown).
bool FocusableWithin(TWinControl* Control, TCustomForm* Form)
{
    // The walk stops at Form without testing it; a null parent before reaching Form means Control
    // does not lie within Form.
    for (TWinControl* C = Control; C != Form; C = C->Parent()) {
        if (!C || !C->Visible() || !C->Enabled())
            return false;
    }
    return true;
}

} // namespace

// Throws for the form itself, for a control of another form, or, outside loading, for a control
// that is hidden or disabled along its chain. While the form loads, only the control's form is
// checked, since visibility may not be set yet. The real focus moves only when the form is active
// and not loading.
void TCustomForm::SetActiveControl(TWinControl* Control)
{
    if (Control == FActiveControl)
        return;
    if (Control && (Control == this || GetParentForm(Control) != this ||
                       (!ComponentState().Contains(csLoading) && !FocusableWithin(Control, this))))
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    FActiveControl = Control;
    if (!ComponentState().Contains(csLoading) && FActive && Control)
        ::SetFocus(Control->Handle());
}

// Control must not be null. csFocusing stops a second call for the same control while one is under
// way. CM_EXIT goes to each control from the focused one upwards until one contains Control, then
// CM_ENTER to each control down to Control. With Edit1 in Panel1 focused and Edit2 in Panel2
// chosen: exits to Edit1 and Panel1, enters to Panel2 and Edit2, then CM_FOCUSCHANGED. Returns
// false when a handler moved the focus elsewhere.
bool TCustomForm::SetFocusedControl(TWinControl* Control)
{
    if (Control != this)
        FActiveControl = Control;
    else
        FActiveControl = nullptr;
    if (Screen) {
        Screen->SetActiveControl(Control);
        Screen->SetActiveForm(this);
    }
    if (Control->ControlState().Contains(csFocusing))
        return false;
    Control->SetControlState(Control->ControlState() + TControlState {csFocusing});
    // The guard takes csFocusing off again on every way out, an exception included.
    struct Clear {
        TWinControl* C;
        ~Clear() { C->SetControlState(C->ControlState() - TControlState {csFocusing}); }
    } Guard {Control};
    // A handler that moves the focus elsewhere stops the walk.
    const auto Send = [](TWinControl* Target, UINT Msg) {
        HWND Focus = GetFocus();
        Target->Perform(Msg);
        return GetFocus() == Focus;
    };
    // The first walk starts at the form itself.
    if (!FFocusedControl)
        FFocusedControl = this;
    if (FFocusedControl != Control) {
        while (FFocusedControl && !FFocusedControl->ContainsControl(Control)) {
            TWinControl* Leaving = FFocusedControl;
            FFocusedControl = FFocusedControl->Parent();
            if (!Send(Leaving, CM_EXIT))
                return false;
        }
        while (FFocusedControl != Control) {
            TWinControl* Temp = Control;
            // Finds the control on the path to Control that lies directly in FFocusedControl, so
            // the enter messages go one level at a time from the outside in.
            while (Temp->Parent() != FFocusedControl)
                Temp = Temp->Parent();
            FFocusedControl = Temp;
            if (!Send(Temp, CM_ENTER))
                return false;
        }
        Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
    }
    return true;
}

// When Control is about to be removed, a focus inside it goes back to Control's parent, and an
// active control inside it is dropped. If the real focus lies inside Control, it goes to the form,
// or nowhere while the form is being destroyed.
void TCustomForm::DefocusControl(TWinControl* Control, bool Removing)
{
    if (Removing && Control->ContainsControl(FFocusedControl))
        FFocusedControl = Control->Parent();
    if (Control->ContainsControl(FActiveControl))
        FActiveControl = nullptr;
    if (HWND F = GetFocus(); F && Control->ContainsControl(FindControl(F))) {
        // The focus goes back to the form itself.
        const bool Closing = ComponentState().Contains(csDestroying);
        SetFocusedWindow(FHandle && !Closing ? FHandle : nullptr);
    }
}

// Asks in order: OnShortCut, then the main menu, then the form's actions; the first that handles
// the key stops the rest.
bool TCustomForm::IsShortCut(TWMKey& Message)
{
    bool Handled = false;
    OnShortCut(Message, Handled);
    if (!Handled && FMenu)
        Handled = FMenu->IsShortCut(Message);
    if (!Handled)
        Handled = FormActionsShortCut(*this, Message);
    return Handled;
}

void TCustomForm::MouseWheelHandler(TMessage& Message)
{
    // The wheel goes to the control that has the focus, not to the control under the pointer.
    if (FFocusedControl && FFocusedControl != this) {
        Message.Result = FFocusedControl->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
        return;
    }
    Message.Result = Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
}

namespace {

/// Moves the focus from Radio to the next (or previous) radio button of its
/// group that can take it, round the group's ends, and checks that one as a
/// click would. Nothing moves in a group of one.
void SelectInRadioGroup(TRadioButton& Radio, bool GoForward)
{
    TWinControl* Group = Radio.Parent();
    TWinControl* C = &Radio;
    // Bounded: Radio itself may be out of the round when it cannot take the focus.
    for (int Left = Group->ControlCount(); Left > 0; --Left) {
        C = Group->FindNextControl(C, GoForward, /*CheckTabStop=*/false, /*CheckParent=*/true);
        // Going round the whole group back to Radio, or finding no next control, means there is no
        // other radio button to move to.
        if (!C || C == &Radio)
            return;
        if (auto* Next = dynamic_cast<TRadioButton*>(C)) {
            Next->SetFocus();
            Next->SetChecked(true);
            return;
        }
    }
}

} // namespace

// Handles Tab and arrow keys only while Alt is up: GetKeyState is negative while a key is down.
// Ctrl+Tab goes on to the base handler, and Shift+Tab moves backwards. Arrow keys move within a
// radio group or among the active control's siblings, and they never reach the base handler, even
// when there is no active control. A Result of 1 marks the key as used.
void TCustomForm::CMDialogKey(TCMDialogKey& Message)
{
    if (GetKeyState(VK_MENU) >= 0) {
        switch (Message.CharCode) {
        case VK_TAB:
            if (GetKeyState(VK_CONTROL) >= 0) {
                SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
                Message.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            if (FActiveControl && FActiveControl->Parent()) {
                const bool GoForward = Message.CharCode == VK_RIGHT || Message.CharCode == VK_DOWN;
                if (auto* Radio = dynamic_cast<TRadioButton*>(FActiveControl))
                    SelectInRadioGroup(*Radio, GoForward);
                else
                    FActiveControl->Parent()->SelectNext(FActiveControl, GoForward, false);
                Message.Result = 1;
            }
            return;
        default: break;
        }
    }
    TWinControl::CMDialogKey(Message);
}

// The window's close request goes through Close, so OnCloseQuery and OnClose decide.
void TCustomForm::WMClose(TMessageRecord&)
{
    Close();
}

void TCustomForm::WMSysCommand(TWMSysCommand& Message)
{
    // The low four bits of a system command are masked off, as the Win32 command values require.
    // Minimising the main form minimises the application, which fires OnMinimize.
    switch (Message.CmdType & 0xFFF0) {
    case SC_MINIMIZE:
        if (Application && Application->MainForm() == this)
            Application->Minimize();
        else
            SetWindowState(wsMinimized);
        return;
    case SC_MAXIMIZE: SetWindowState(wsMaximized); return;
    case SC_RESTORE: SetWindowState(wsNormal); return;
    case SC_CLOSE: Close(); return;
    case SC_KEYMENU:
        if (FMenu) {
            // The low byte of LParam is the key pressed with the menu key, given to the menu bar.
            MenuBarKey(*this, static_cast<Word>(Message.LParam & 0xFF));
            return;
        }
        DefaultHandler(Message);
        return;
    default: DefaultHandler(Message); return;
    }
}

void TCustomForm::WMSize(TWMSize& Message)
{
    TWinControl::WMSize(Message);
}

bool TCustomForm::CloseQuery()
{
    // Without a handler the form may close.
    bool CanClose = true;
    OnCloseQuery(this, CanClose);
    return CanClose;
}

// A modal form only sets mrCancel; the ShowModal loop then calls CloseModal, which asks
// OnCloseQuery. For the main form, any action but caNone ends the application, whatever the
// action. caFree posts CM_RELEASE rather than deleting, so the form is not deleted inside its own
// handler.
void TCustomForm::Close()
{
    if (FFormState.Contains(fsModal)) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction Action = caHide;
    DoClose(Action);
    if (Action == caNone)
        return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (Action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    case caNone: break;
    }
}

void TCustomForm::Release()
{
    PostMessage(Handle(), CM_RELEASE, 0, 0);
}

void TCustomForm::CMRelease(TMessageRecord&)
{
    // Nothing may touch the form after this message has been handled.
    delete this;
}

// Called by ShowModal once FModalResult is set. caNone sets the result back to mrNone, so the loop
// goes on. caFree leaves the release to ShowModal's guard. A throwing CloseQuery or OnClose also
// sets mrNone and reports the error through Application, which must exist.
void TCustomForm::CloseModal()
{
    TCloseAction Action = caNone;
    // A close that fails (a save refused by the disk in the close question)
    // leaves the form up with the work in it, and the error is said as for
    // any failing command; the form waits for the next answer.
    try {
        if (CloseQuery()) {
            Action = caHide;
            DoClose(Action);
        }
    } catch (...) {
        FModalResult = mrNone;
        Application->HandleException(this);
        return;
    }
    switch (Action) {
    case caNone: FModalResult = mrNone; break;
    // Released once ShowModal is done with the form: hiding it activates the
    // window below, whose handlers may let the queued messages run, and the
    // release would free the form in the middle of its own hiding.
    case caFree: ModalFormsToRelease().push_back(this); break;
    case caHide:
    case caMinimize: break;
    }
}

// Throws for a form that is visible, disabled, already modal or an MDI child. The mouse capture is
// cancelled so no other window keeps mouse input. The Restore guard clears fsModal, the modal
// level, the Qt modality and any pending release on every way out. Without a hook the loop waits
// for events; with one it handles what is queued and calls the hook while there is still no
// result, until a result survives CloseModal or the application ends.
int TCustomForm::ShowModal()
{
    if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation(SCannotShowModal);
    if (HWND C = GetCapture())
        SendMessage(C, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
    FFormState.Include(fsModal);
    TCustomForm* PreviousActive = Screen ? Screen->ActiveForm() : nullptr;
    struct Restore {
        TCustomForm* Form;
        TCustomForm* Previous;
        // Runs when ShowModal returns, after the form is hidden and the previous form activated,
        // so the posted CM_RELEASE frees the form only after all of that is done.
        ~Restore()
        {
            Form->FFormState.Exclude(fsModal);
            --Application->FModalLevel;
            if (Form->FHandle && Form->FHandle->Widget)
                Form->FHandle->Widget->setWindowModality(Qt::NonModal);
            auto& Pending = ModalFormsToRelease();
            const auto It = std::find(Pending.begin(), Pending.end(), Form);
            if (It != Pending.end()) {
                Pending.erase(It);
                Form->Release();
            }
        }
    } Guard {this, PreviousActive};
    ++Application->FModalLevel;
    HandleNeeded();
    // A modal form with no owner window is owned by the form it comes over,
    // so the window manager keeps it above that form: a main window raised
    // over its dialog (from a task bar, or by a tool) otherwise hid the
    // dialog, and the program waited on a window nobody could see.
    TCustomForm* Below = PreviousActive && PreviousActive->Showing() ? PreviousActive
                                                                     : Application->MainForm();
    // Only a window with no owner is given one, and only when that window is showing.
    if (!FHandle->Owner && Below && Below != this && Below->Showing())
        SetWindowLong(FHandle, GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Below->Handle()));
    if (FHandle->Widget)
        FHandle->Widget->setWindowModality(Qt::ApplicationModal);
    try {
        Show();
        FModalResult = mrNone;
        do {
            if (TheModalHook()) {
                Application->ProcessMessages();
                if (FModalResult == mrNone && !Application->Terminated())
                    TheModalHook()(*this);
            } else {
                Application->HandleMessage();
            }
            // Ending the application gives mrCancel without asking CloseModal.
            if (Application->Terminated())
                FModalResult = mrCancel;
            else if (FModalResult != mrNone)
                CloseModal();
        } while (FModalResult == mrNone);
    } catch (...) {
        Hide();
        throw;
    }
    // The result is taken before Hide, so OnHide handlers cannot change what is returned.
    const int Result = FModalResult;
    Hide();
    if (PreviousActive && PreviousActive != this && PreviousActive->Showing())
        PreviousActive->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    return Result;
}

// Scales the children, the font and the client size by M/D with MulDiv. With M=3 and D=2, a font
// of size 8 becomes 12 and a client width of 300 becomes 450. Aligning is held off so the children
// are not realigned after each step, and is turned on again if a step throws.
void TCustomForm::ScaleBy(int M, int D)
{
    DisableAlign();
    try {
        for (int I = 0; I < ControlCount(); ++I)
            Controls(I)->ChangeScale(M, D);
        FFont->SetSize(MulDiv(FFont->Size(), M, D));
        SetClientWidth(MulDiv(ClientWidth(), M, D));
        SetClientHeight(MulDiv(ClientHeight(), M, D));
    } catch (...) {
        EnableAlign();
        throw;
    }
    EnableAlign();
}

void TCustomForm::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_CLOSE: Call<TMessageRecord>(M, this, &TCustomForm::WMClose); return;
    case WM_ACTIVATE: Call<TWMActivate>(M, this, &TCustomForm::WMActivate); return;
    case WM_SYSCOMMAND: Call<TWMSysCommand>(M, this, &TCustomForm::WMSysCommand); return;
    case CM_ACTIVATE: Call<TMessageRecord>(M, this, &TCustomForm::CMActivate); return;
    case CM_DEACTIVATE: Call<TMessageRecord>(M, this, &TCustomForm::CMDeactivate); return;
    case CM_RELEASE: Call<TMessageRecord>(M, this, &TCustomForm::CMRelease); return;
    case WM_NCPAINT:
        // The window system draws the frame; the widget's band above the
        // client area is the menu bar.
        if (FHandle && FHandle->Client.Top > 0) {
            // Under the Win32 convention a WParam of 1 means the whole frame, so only larger
            // values name an update region.
            const HRGN Update = M.WParam > 1 ? reinterpret_cast<HRGN>(M.WParam) : nullptr;
            HDC DC = GetDCEx(FHandle, Update, DCX_WINDOW | DCX_INTERSECTRGN);
            PaintMenuBar(*this, DC, Rect(0, 0, FHandle->Client.Right, FHandle->Client.Top));
            ReleaseDC(FHandle, DC);
        }
        return;
    case WM_NCHITTEST: {
        const TPoint P = ScreenToClient(Point(GetXLParam(M.LParam), GetYLParam(M.LParam)));
        // A point in the band above the client area, within the client width, is on the menu bar:
        // with a 20-pixel band, client Y -5 gives HTMENU and -21 does not.
        if (FHandle && P.Y < 0 && P.Y >= -FHandle->Client.Top && P.X >= 0 && P.X < FHandle->Client.Width()) {
            M.Result = HTMENU;
            return;
        }
        TWinControl::Dispatch(M);
        return;
    }
    case WM_NCLBUTTONDOWN:
        if (M.WParam == HTMENU) {
            MenuBarMouseDown(*this, Point(GetXLParam(M.LParam), GetYLParam(M.LParam)));
            return;
        }
        TWinControl::Dispatch(M);
        return;
    default: TWinControl::Dispatch(M); return;
    }
}

// ---- TScreen -------------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner)
    : TComponent(AOwner), FHintFont(std::make_unique<TFont>()), FMenuFont(std::make_unique<TFont>()),
      FIconFont(std::make_unique<TFont>())
{
    // The hint and menu fonts take the system's text colours for those places.
    FHintFont->SetColor(clInfoText);
    FMenuFont->SetColor(clMenuText);
}

TScreen::~TScreen() = default;

PRICETAGS_DEFINE_CLASS(TScreen)

PRICETAGS_DEFINE_CLASS(TMonitor)

bool TMonitor::Primary() const
{
    const auto& M = SystemMetrics::Current().Monitors;
    // False for a monitor number the current metrics no longer have.
    return FNum >= 0 && FNum < static_cast<int>(M.size()) && M[static_cast<size_t>(FNum)].Primary;
}

TRect TMonitor::BoundsRect() const
{
    const auto& M = SystemMetrics::Current().Monitors;
    // An empty rectangle for a monitor number the current metrics no longer have.
    if (FNum < 0 || FNum >= static_cast<int>(M.size()))
        return {};
    return M[static_cast<size_t>(FNum)].Bounds;
}

TRect TMonitor::WorkareaRect() const
{
    const auto& M = SystemMetrics::Current().Monitors;
    if (FNum < 0 || FNum >= static_cast<int>(M.size()))
        return {};
    return M[static_cast<size_t>(FNum)].WorkArea;
}

TCustomForm* TScreen::Forms(int Index) const
{
    // ListIndexError is called for an index outside 0..FormCount()-1.
    if (Index < 0 || Index >= FormCount())
        ListIndexError(Index);
    return FForms[static_cast<size_t>(Index)];
}

void TScreen::AddForm(TCustomForm* Form)
{
    // No check for duplicates; a new form goes to the back of the list until it is brought to the
    // front.
    FForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form)
{
    // Removes every copy of Form; when it was the active form, the active form becomes null and
    // OnActiveFormChange fires.
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
    if (FActiveForm == Form) {
        FActiveForm = nullptr;
        OnActiveFormChange(this);
    }
    if (FActiveControl && GetParentForm(FActiveControl) == Form)
        FActiveControl = nullptr;
}

// Index 0 is the front; nothing changes when Form is missing or already first.
void TScreen::MoveToFront(TCustomForm* Form)
{
    const auto It = std::find(FForms.begin(), FForms.end(), Form);
    if (It == FForms.end() || It == FForms.begin())
        return;
    FForms.erase(It);
    FForms.insert(FForms.begin(), Form);
}

// The old form is deactivated only if it still counts itself active, so a form that has already
// deactivated gets no second message. OnActiveFormChange fires after both forms are updated.
void TScreen::SetActiveForm(TCustomForm* Form)
{
    if (Form == FActiveForm)
        return;
    TCustomForm* Old = FActiveForm;
    FActiveForm = Form;
    if (Form)
        MoveToFront(Form);
    if (Old && Old->Active())
        Old->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
    OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* Control)
{
    if (Control == FActiveControl)
        return;
    FActiveControl = Control;
    OnActiveControlChange(this);
}

// crDefault pops every override cursor Qt holds. Other values replace the top override rather than
// pushing a new one, so this method keeps at most one override on Qt's stack. A handle that
// CursorOf cannot turn into a cursor gives the arrow.
void TScreen::SetCursor(TCursor Value)
{
    if (Value == FCursor)
        return;
    FCursor = Value;
    if (Value == crDefault) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    // The override cursor covers every window until set back to crDefault;
    // a handle that names no cursor gives the arrow.
    QCursor C;
    if (!CursorOf(Cursors(Value), C))
        C = QCursor(Qt::ArrowCursor);
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(C);
    else
        QApplication::setOverrideCursor(C);
}

// Handles registered with SetCursors come first; then the stock cursors. crNone gives no cursor,
// and any value not listed gives the arrow.
HCURSOR TScreen::Cursors(TCursor Index) const
{
    for (const auto& [Key, Handle] : FCursors)
        if (Key == Index)
            return Handle;
    switch (Index) {
    case crNone: return 0;
    case crCross: return LoadCursor(0, IDC_CROSS);
    case crIBeam: return LoadCursor(0, IDC_IBEAM);
    case crSizeNESW: return LoadCursor(0, IDC_SIZENESW);
    case crSizeNS:
    case crVSplit: return LoadCursor(0, IDC_SIZENS);
    case crSizeNWSE: return LoadCursor(0, IDC_SIZENWSE);
    case crSizeWE:
    case crHSplit: return LoadCursor(0, IDC_SIZEWE);
    case crUpArrow: return LoadCursor(0, IDC_UPARROW);
    case crHourGlass:
    case crSQLWait: return LoadCursor(0, IDC_WAIT);
    case crNoDrop:
    case crNo: return LoadCursor(0, IDC_NO);
    case crAppStart: return LoadCursor(0, IDC_APPSTARTING);
    case crHelp: return LoadCursor(0, IDC_HELP);
    case crHandPoint: return LoadCursor(0, IDC_HAND);
    case crSizeAll: return LoadCursor(0, IDC_SIZEALL);
    default: return LoadCursor(0, IDC_ARROW);
    }
}

void TScreen::SetCursors(TCursor Index, HCURSOR Handle)
{
    // A registered index is replaced in place; a new one is appended. The list is searched
    // linearly.
    for (auto& Entry : FCursors)
        if (Entry.first == Index) {
            Entry.second = Handle;
            return;
        }
    FCursors.emplace_back(Index, Handle);
}

int TScreen::PixelsPerInch() const
{
    return SystemMetrics::Current().PixelsPerInch;
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}

TRect TScreen::DesktopRect() const
{
    // The union of every monitor's bounds.
    TRect R;
    for (const MonitorInfo& M : SystemMetrics::Current().Monitors)
        UnionRect(R, R, M.Bounds);
    return R;
}

TRect TScreen::WorkAreaRect() const
{
    // The primary monitor's work area only; forms are centred and maximised within it.
    return SystemMetrics::Current().PrimaryMonitor().WorkArea;
}

int TScreen::MonitorCount() const
{
    return static_cast<int>(SystemMetrics::Current().Monitors.size());
}

// TMonitor objects are made when first asked for, each holding its number, and are kept. They read
// the current metrics on every call, so a number past the present list gives empty rectangles.
TMonitor* TScreen::Monitors(int Index)
{
    if (Index < 0 || Index >= MonitorCount())
        ListIndexError(Index);
    while (static_cast<int>(FMonitors.size()) <= Index)
        FMonitors.push_back(std::make_unique<TMonitor>(static_cast<int>(FMonitors.size())));
    return FMonitors[static_cast<size_t>(Index)].get();
}

// A monitor containing the point wins at once. Otherwise the nearest is chosen by squared
// distance, with Right and Bottom exclusive: for bounds 0..1920 across and X 2000, DX is 81. The
// distances are in long long so squaring cannot overflow. mdPrimary returns the first monitor in
// the metrics list.
TMonitor* TScreen::MonitorFromPoint(const TPoint& Point, TMonitorDefaultTo Default)
{
    const auto& List = SystemMetrics::Current().Monitors;
    int Nearest = 0;
    long long Best = -1;
    for (int I = 0; I < static_cast<int>(List.size()); ++I) {
        const TRect& B = List[static_cast<size_t>(I)].Bounds;
        if (PtInRect(B, Point))
            return Monitors(I);
        const long long DX = Point.X < B.Left ? B.Left - Point.X : Point.X >= B.Right ? Point.X - B.Right + 1 : 0;
        const long long DY = Point.Y < B.Top ? B.Top - Point.Y : Point.Y >= B.Bottom ? Point.Y - B.Bottom + 1 : 0;
        const long long D = DX * DX + DY * DY;
        if (Best < 0 || D < Best) {
            Best = D;
            Nearest = I;
        }
    }
    switch (Default) {
    case mdNull: return nullptr;
    case mdPrimary: return Monitors(0);
    case mdNearest: return Monitors(Nearest);
    }
    return nullptr;
}

// Picks the monitor sharing the largest area with R; on equal areas the earlier one wins. Without
// any overlap it falls back to the monitor for R's centre under Default.
TMonitor* TScreen::MonitorFromRect(const TRect& R, TMonitorDefaultTo Default)
{
    const auto& List = SystemMetrics::Current().Monitors;
    int BestIndex = -1;
    long long BestArea = 0;
    for (int I = 0; I < static_cast<int>(List.size()); ++I) {
        TRect Inter;
        if (IntersectRect(Inter, R, List[static_cast<size_t>(I)].Bounds)) {
            const long long Area = static_cast<long long>(Inter.Width()) * Inter.Height();
            if (Area > BestArea) {
                BestArea = Area;
                BestIndex = I;
            }
        }
    }
    if (BestIndex >= 0)
        return Monitors(BestIndex);
    return MonitorFromPoint({(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}, Default);
}

TMonitor* TScreen::MonitorFromWindow(HWND Wnd, TMonitorDefaultTo Default)
{
    TRect R;
    // When the window's rectangle cannot be read, the first monitor is returned unless Default is
    // mdNull.
    if (!GetWindowRect(Wnd, R))
        return Default == mdNull ? nullptr : Monitors(0);
    return MonitorFromRect(R, Default);
}

// Built once and kept, so fonts installed later are not listed. The names the program uses are
// added when missing, and the list is sorted.
TStrings* TScreen::Fonts()
{
    if (!FFonts) {
        auto List = std::make_unique<TStringList>();
        for (const QString& Family : QFontDatabase::families())
            List->Add(FromQString(Family));
        // The faces the program's templates and settings name are drawn
        // with installed stand-ins: listed under their own names, so a
        // font box shows "Arial" for an object in "Arial".
        for (const AnsiString& Face : ProgramFaceNames())
            if (List->IndexOf(Face) < 0)
                List->Add(Face);
        List->Sort();
        FFonts = std::move(List);
    }
    return FFonts.get();
}

// ---- TApplication --------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner)
{
    // The title is the executable's file name without its folder or extension; it is empty when
    // the path cannot be read.
    FTitle = AnsiString::FromUtf8(std::filesystem::path(ExeName().ToUtf8()).stem().string());
}

TApplication::~TApplication()
{
    // Forms owned by the application are destroyed before the handle is freed.
    Destroying();
    DestroyComponents();
    delete FHandle;
}

PRICETAGS_DEFINE_CLASS(TApplication)

void TApplication::Initialize()
{
    // Unless the screen is fixed in the metrics, the primary screen's size is taken, and the
    // height the desktop keeps for itself is its height less the available height: 1080 and 1040
    // give 40.
    SystemMetrics& M = SystemMetrics::Current();
    if (M.ScreenFixed)
        return;
    QScreen* S = QGuiApplication::primaryScreen();
    if (!S)
        return;
    const QRect G = S->geometry();
    const QRect A = S->availableGeometry();
    M.SetScreen(G.width(), G.height(), std::max(0, G.height() - A.height()));
}

AnsiString TApplication::ExeName() const
{
    std::error_code Error;
    // Linux's link to the running executable; an error gives an empty name.
    const auto P = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? AnsiString() : AnsiString::FromUtf8(P.string());
}

HWND TApplication::Handle()
{
    // No hidden application window exists.
    return nullptr;
}

TCustomForm* TApplication::CreateFormOf(TFormClass FormClass)
{
    return FormClass.Create(this);
}

void TApplication::FinishCreateForm(TCustomForm* Form)
{
    // The first form finished becomes the main form; later ones do not replace it.
    if (!FMainForm)
        FMainForm = Form;
}

void TApplication::ProcessQueued()
{
    // A quit request becomes FTerminated and is cleared, so it is acted on once.
    if (QuitReceived()) {
        FTerminated = true;
        ClearQuit();
    }
}

// Never waits: it sends posted events, handles all pending events, dispatches the program's queued
// messages until none is left, and then checks for a quit request.
void TApplication::ProcessMessages()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (DispatchQueued()) {
    }
    ProcessQueued();
}

void TApplication::HandleMessage()
{
    // Waits until an event arrives; OnIdle and the action updates run only while the application
    // has not ended.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    ProcessQueued();
    if (!FTerminated) {
        bool Done = true;
        Barrier([&] { OnIdle(this, Done); });
        Barrier([] { UpdateFormActions(); });
    }
}

// Shows the main form and loops until the application ends or the main form is gone, since
// destroying the main form clears it.
void TApplication::Run()
{
    if (FMainForm && FShowMainForm) {
        Barrier([&] { FMainForm->Show(); });
    }
    while (!FTerminated && FMainForm)
        HandleMessage();
}

void TApplication::Terminate()
{
    // Only posts the quit request; FTerminated is set when ProcessQueued next sees it, so the
    // message in hand is finished first.
    PostQuitMessage(0);
}

namespace {

std::atomic<ApplicationExceptionFilter> gExceptionFilter{nullptr};

}  // namespace

ApplicationExceptionFilter SetApplicationExceptionFilter(ApplicationExceptionFilter Filter)
{
    // Returns the filter it replaces, so a caller can put it back.
    return gExceptionFilter.exchange(Filter);
}

// Must be called within a catch block: it rethrows the exception in hand to find its type. EAbort
// is silent, and a filter returning true swallows any other. An Exception is passed as it is, a
// std::exception is wrapped with its what() text, and anything else gets a generic text.
// OnException, when set, takes the place of the message box.
void TApplication::HandleException(TObject* Sender)
{
    try {
        throw;
    } catch (const EAbort&) {
        return;
    } catch (...) {
        const ApplicationExceptionFilter Filter = gExceptionFilter.load();
        if (Filter && Filter(Sender))
            return;
    }
    try {
        throw;
    } catch (Exception& E) {
        if (OnException)
            OnException(Sender, &E);
        else
            ShowException(&E);
    } catch (const std::exception& E) {
        Exception Ex(AnsiString::FromUtf8(E.what()));
        if (OnException)
            OnException(Sender, &Ex);
        else
            ShowException(&Ex);
    } catch (...) {
        Exception Ex("Unknown exception");
        if (OnException)
            OnException(Sender, &Ex);
        else
            ShowException(&Ex);
    }
}

void TApplication::ShowException(Exception* E)
{
    AnsiString Msg = E->Message;
    // A message that does not end with a full stop gets one.
    if (!Msg.IsEmpty() && static_cast<unsigned char>(Msg[Msg.Length()]) > '.')
        Msg += ".";
    MessageBox(Msg, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& Text, const AnsiString& Caption, UINT Flags)
{
    HWND Owner = nullptr;
    // Only an active form whose window already exists is used as the owner, so no window is made
    // just for the box.
    if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated())
        Owner = Screen->ActiveForm()->Handle();
    return ::MessageBox(Owner, Text, Caption, Flags);
}

void TApplication::Minimize()
{
    // MainFormMinimized runs even when the main form has no window.
    if (FMainForm && FMainForm->HandleAllocated() && FMainForm->Widget())
        FMainForm->Widget()->showMinimized();
    MainFormMinimized(true);
}

void TApplication::Restore()
{
    if (FMainForm && FMainForm->HandleAllocated() && FMainForm->Widget())
        FMainForm->Widget()->showNormal();
    MainFormMinimized(false);
}

void TApplication::MainFormMinimized(bool Minimized)
{
    // The events fire only when the state really changes.
    if (Minimized == FMinimized)
        return;
    FMinimized = Minimized;
    if (Minimized)
        OnMinimize(this);
    else
        OnRestore(this);
}


bool TApplication::HelpContext(THelpContext Context)
{
    // A context of 0 means none: false without calling help.
    if (Context == 0)
        return false;
    return HelpCommand(HELP_CONTEXT, Context);
}

bool TApplication::HelpCommand(Word Command, intptr_t Data)
{
    bool CallHelp = true;
    // Without an OnHelp handler there is no help to call, and the answer is false.
    if (!OnHelp.Assigned())
        return false;
    return OnHelp(Command, Data, CallHelp);
}

void TApplication::BringToFront()
{
    if (Screen && Screen->ActiveForm())
        Screen->ActiveForm()->BringToFront();
}

void TApplication::SetHint(const AnsiString& Value)
{
    if (Value == FHint)
        return;
    FHint = Value;
    OnHint(this);
}

void TApplication::HookMainWindow(TWindowHook Hook)
{
    // The same hook may be added twice; unhooking removes one copy each time.
    FWindowHooks.push_back(Hook);
}

void TApplication::UnhookMainWindow(TWindowHook Hook)
{
    const auto It = std::find(FWindowHooks.begin(), FWindowHooks.end(), Hook);
    if (It != FWindowHooks.end())
        FWindowHooks.erase(It);
}

bool TApplication::CallHooks(TMessage& Message)
{
    // A copy: a hook may unhook itself.
    const std::vector<TWindowHook> Hooks = FWindowHooks;
    // The hook added last is asked first, and the first that returns true stops the rest.
    for (auto It = Hooks.rbegin(); It != Hooks.rend(); ++It)
        if ((*It)(Message))
            return true;
    return false;
}
