#include "platform/forms/Dialogs.h"

#include "platform/forms/Forms.h"
#include "platform/forms/PrintSystemPrivate.h"
#include "platform/winapi/GdiPrivate.h"
#include "platform/forms/ControlsPrivate.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StrUtils.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

PRICETAGS_DEFINE_CLASS(TCommonDialog)
PRICETAGS_DEFINE_CLASS(TOpenDialog)
PRICETAGS_DEFINE_CLASS(TSaveDialog)
PRICETAGS_DEFINE_CLASS(TOpenPictureDialog)
PRICETAGS_DEFINE_CLASS(TSavePictureDialog)
PRICETAGS_DEFINE_CLASS(TColorDialog)
PRICETAGS_DEFINE_CLASS(TFontDialog)
PRICETAGS_DEFINE_CLASS(TPrintDialog)
PRICETAGS_DEFINE_CLASS(TPrinterSetupDialog)
PRICETAGS_DEFINE_CLASS(TPageSetupDialog)

namespace {

DialogHook& CurrentDialogHook()
{
    static DialogHook Hook;
    return Hook;
}

NativeDialogProbe& CurrentProbe()
{
    static NativeDialogProbe Probe;
    return Probe;
}

NativeDialogAnswer& CurrentAnswer()
{
    static NativeDialogAnswer Answer;
    return Answer;
}

/// Leaves a probed Dialog as the test's answer says.
void AnswerProbedDialog(QDialog& Dialog, const NativeDialogAnswer& Answer)
{
    if (!Answer.Confirm) {
        Dialog.reject();
        return;
    }
    for (QCheckBox* Box : Dialog.findChildren<QCheckBox*>()) {
        const AnsiString Text = FromQString(Box->text());
        for (const AnsiString& T : Answer.Tick)
            if (Text == T)
                Box->setChecked(true);
        for (const AnsiString& T : Answer.Untick)
            if (Text == T)
                Box->setChecked(false);
    }
    // accept() is the OK button: the dialog checks its fields and hands
    // the choice over to its printer or file name.
    Dialog.accept();
}

/// A dialog keeps the title Qt gives it (translated) unless one is set: an
/// empty title would show the program's name instead.
void SetDialogTitle(QWidget& Dialog, const AnsiString& Title)
{
    if (!Title.IsEmpty())
        Dialog.setWindowTitle(ToQString(Title));
}

/// The print dialog's field for the file printed into: Qt proposes a name
/// of its own there (the home folder) whatever the program would propose.
QLineEdit* PrintFileField(QDialog& Dialog)
{
    return Dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
}

/// PNG bytes of Image.
std::string PngBytes(const QImage& Image)
{
    QByteArray Png;
    QBuffer Out(&Png);
    Out.open(QIODevice::WriteOnly);
    Image.save(&Out, "PNG");
    return std::string(Png.constData(), static_cast<size_t>(Png.size()));
}

/// The dialog's window as the X server holds it, read back from the server
/// once the window is exposed (Qt puts its painting there on the expose).
/// Null off X, after 2 s without an expose, or when the server's pixels are
/// not 32-bit words in this machine's byte order.
QImage ShownByServer(QDialog& Dialog)
{
    auto* X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    QWindow* Window = Dialog.windowHandle();
    if (!X11 || !X11->connection() || !Window)
        return QImage();
    QElapsedTimer Waited;
    Waited.start();
    while (!Window->isExposed() && Waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    if (!Window->isExposed())
        return QImage();
    xcb_connection_t* C = X11->connection();
    const QSize Size = Window->size() * Window->devicePixelRatio();
    // The request follows Qt's own on the same connection, so the server
    // answers after it has put what Qt sent before.
    const xcb_get_image_cookie_t Cookie = xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP,
        static_cast<xcb_window_t>(Window->winId()), 0, 0, static_cast<uint16_t>(Size.width()),
        static_cast<uint16_t>(Size.height()), ~0u);
    xcb_generic_error_t* Error = nullptr;
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> Reply(
        xcb_get_image_reply(C, Cookie, &Error), &std::free);
    std::free(Error);
    const qsizetype Bytes = qsizetype(Size.width()) * Size.height() * 4;
    const bool LittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const bool ServerLittleEndian = xcb_get_setup(C)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (!Reply || Reply->depth < 24 || xcb_get_image_data_length(Reply.get()) != Bytes ||
        LittleEndian != ServerLittleEndian)
        return QImage();
    QImage Image(Size, QImage::Format_RGB32);
    std::memcpy(Image.bits(), xcb_get_image_data(Reply.get()), static_cast<size_t>(Bytes));
    return Image;
}

/// Pixels of A that differ from B; -1 when their sizes differ.
int DifferingPixels(const QImage& A, const QImage& B)
{
    if (A.size() != B.size())
        return -1;
    const QImage L = A.convertToFormat(QImage::Format_RGB32);
    const QImage R = B.convertToFormat(QImage::Format_RGB32);
    int N = 0;
    for (int Y = 0; Y < L.height(); ++Y) {
        const auto* P = reinterpret_cast<const QRgb*>(L.constScanLine(Y));
        const auto* Q = reinterpret_cast<const QRgb*>(R.constScanLine(Y));
        for (int X = 0; X < L.width(); ++X)
            N += (P[X] & 0xFFFFFF) != (Q[X] & 0xFFFFFF);
    }
    return N;
}

/// Runs Dialog modally. Once it is shown, ProposedFile (when given) goes
/// into its print-into-file field, and a test's probe sees it.
int RunNativeDialog(QDialog& Dialog, const QString& ProposedFile = QString())
{
    QTimer::singleShot(0, &Dialog, [&Dialog, ProposedFile] {
        Barrier([&] {
            QLineEdit* File = PrintFileField(Dialog);
            if (File && !ProposedFile.isEmpty())
                File->setText(ProposedFile);
            const NativeDialogProbe& Probe = CurrentProbe();
            if (!Probe)
                return;
            NativeDialogView View;
            View.Title = FromQString(Dialog.windowTitle());
            // A widget hidden on purpose, disabled, or on a tab not shown is
            // not offered; one inside a part shown on request ("Параметры
            // >>") or on a tab not picked yet is.
            const auto Offered = [&Dialog](const QWidget* W) {
                if (!W->isEnabled() || (W->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                                        W->testAttribute(Qt::WA_WState_Hidden)))
                    return false;
                for (const QWidget* A = W; A && A != &Dialog; A = A->parentWidget()) {
                    const QWidget* Stack = A->parentWidget();
                    const auto* Tabs =
                        qobject_cast<const QTabWidget*>(Stack ? Stack->parentWidget() : nullptr);
                    if (const int I = Tabs ? Tabs->indexOf(A) : -1; I >= 0 && !Tabs->isTabVisible(I))
                        return false;
                }
                return true;
            };
            for (const QAbstractButton* B : Dialog.findChildren<QAbstractButton*>())
                if (!B->text().isEmpty() && Offered(B))
                    View.Texts.push_back(FromQString(B->text()));
            for (const QLabel* L : Dialog.findChildren<QLabel*>())
                if (!L->text().isEmpty() && Offered(L))
                    View.Texts.push_back(FromQString(L->text()));
            for (const QGroupBox* G : Dialog.findChildren<QGroupBox*>())
                if (!G->title().isEmpty() && Offered(G))
                    View.Texts.push_back(FromQString(G->title()));
            if (File)
                View.ProposedFile = FromQString(File->text());
            for (const QCheckBox* Box : Dialog.findChildren<QCheckBox*>())
                if (Box->isChecked())
                    View.Ticked.push_back(FromQString(Box->text()));
            for (const QRadioButton* Radio : Dialog.findChildren<QRadioButton*>())
                if (Radio->isChecked())
                    View.Chosen.push_back(FromQString(Radio->text()));
            const QImage Shown = ShownByServer(Dialog);
            const QImage Painted = Dialog.grab().toImage();
            View.Png = PngBytes(Painted);
            if (!Shown.isNull()) {
                View.ShownPng = PngBytes(Shown);
                View.ShownDiffering = DifferingPixels(Shown, Painted);
            }
            AnswerProbedDialog(Dialog, CurrentAnswer());
            Probe(View);
        });
    });
    return Dialog.exec();
}

/// The widget of the active form, the dialogs' owner window.
QWidget* DialogParent()
{
    if (!Screen || !Screen->ActiveForm())
        return nullptr;
    TCustomForm* Form = Screen->ActiveForm();
    return Form->HandleAllocated() ? Form->Widget() : nullptr;
}

struct ButtonInfo {
    TMsgDlgBtn Button;
    const char* Caption;
    int Result;
};
/// The buttons in the order they are shown, with their Russian captions.
const ButtonInfo DialogButtons[] = {
    {mbYes, "&Да"_c, mrYes},
    {mbNo, "&Нет"_c, mrNo},
    {mbOK, "OK", mrOk},
    {mbCancel, "Отмена"_c, mrCancel},
    {mbAbort, "&Прервать"_c, mrAbort},
    {mbRetry, "П&овтор"_c, mrRetry},
    {mbIgnore, "П&ропустить"_c, mrIgnore},
    {mbAll, "&Все"_c, mrAll},
    {mbNoToAll, "Н&ет для всех"_c, mrNoToAll},
    {mbYesToAll, "Д&а для всех"_c, mrYesToAll},
    {mbHelp, "&Справка"_c, mrNone},
};

/// The message-box type of a button set, for the hook and for the sets the
/// system box has; MB_TYPEMASK + 1 for any other set.
UINT BoxType(TMsgDlgButtons Buttons)
{
    Buttons.Exclude(mbHelp);
    if (Buttons == TMsgDlgButtons {mbOK})
        return MB_OK;
    if (Buttons == TMsgDlgButtons {mbOK, mbCancel})
        return MB_OKCANCEL;
    if (Buttons == TMsgDlgButtons {mbYes, mbNo})
        return MB_YESNO;
    if (Buttons == TMsgDlgButtons {mbYes, mbNo, mbCancel})
        return MB_YESNOCANCEL;
    if (Buttons == TMsgDlgButtons {mbAbort, mbRetry, mbIgnore})
        return MB_ABORTRETRYIGNORE;
    if (Buttons == TMsgDlgButtons {mbRetry, mbCancel})
        return MB_RETRYCANCEL;
    return MB_TYPEMASK + 1;
}

UINT IconType(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning: return MB_ICONWARNING;
    case mtError: return MB_ICONERROR;
    case mtInformation: return MB_ICONINFORMATION;
    case mtConfirmation: return MB_ICONQUESTION;
    case mtCustom: return 0;
    }
    return 0;
}

/// The full name of a chosen file with DefaultExt added when it has no extension.
AnsiString WithDefaultExt(const AnsiString& Name, const AnsiString& DefaultExt)
{
    if (DefaultExt.IsEmpty() || Name.IsEmpty() || !ExtractFileExt(Name).IsEmpty())
        return Name;
    AnsiString Ext = DefaultExt;
    if (Ext[1] == '.')
        Ext = Ext.SubString(2, Ext.Length() - 1);
    return Name + "." + Ext;
}

/// "*" and "?" matched byte by byte, case ignored.
bool WildMatch(const AnsiString& Name, int N, const AnsiString& Pat, int P)
{
    while (P <= Pat.Length()) {
        const char C = Pat[P];
        if (C == '*') {
            for (int K = N; K <= Name.Length() + 1; ++K)
                if (WildMatch(Name, K, Pat, P + 1))
                    return true;
            return false;
        }
        if (N > Name.Length())
            return false;
        if (C != '?' && cp1251::ToUpper(static_cast<unsigned char>(C)) !=
                            cp1251::ToUpper(static_cast<unsigned char>(Name[N])))
            return false;
        ++N;
        ++P;
    }
    return N > Name.Length();
}

}  // namespace

// ---- message dialogs -----------------------------------------------------------------------------

AnsiString MessageDlgCaption(TMsgDlgType DlgType)
{
    switch (DlgType) {
    case mtWarning: return "Предупреждение"_a;
    case mtError: return "Ошибка"_a;
    case mtInformation: return "Информация"_a;
    case mtConfirmation: return "Подтверждение"_a;
    case mtCustom: return Application ? Application->Title() : AnsiString();
    }
    return AnsiString();
}

int MessageDlg(const AnsiString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int)
{
    if (Buttons.Empty())
        Buttons = {mbOK};
    const AnsiString Caption = MessageDlgCaption(DlgType);
    const UINT Type = BoxType(Buttons);
    int Result = mrCancel;
    // The hook sees the nearest system type (MB_OK for unusual sets) and
    // answers with the modal result of a button.
    if (AnswerMessageBox(Msg, Caption, (Type > MB_TYPEMASK ? MB_OK : Type) | IconType(DlgType), Result))
        return Result;
    QMessageBox Box(DialogParent());
    Box.setWindowTitle(ToQString(Caption));
    Box.setText(MessageBoxText(Msg));
    switch (DlgType) {
    case mtWarning: Box.setIcon(QMessageBox::Warning); break;
    case mtError: Box.setIcon(QMessageBox::Critical); break;
    case mtInformation: Box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: Box.setIcon(QMessageBox::Question); break;
    case mtCustom: break;
    }
    std::vector<std::pair<QPushButton*, int>> Made;
    for (const ButtonInfo& B : DialogButtons) {
        if (!Buttons.Contains(B.Button))
            continue;
        QPushButton* P = Box.addButton(ToQString(AnsiString(B.Caption)), QMessageBox::AcceptRole);
        Made.emplace_back(P, B.Result);
        if (B.Button == mbCancel || B.Button == mbNo)
            Box.setEscapeButton(P);
    }
    Box.setDefaultButton(Made.front().first);
    Box.exec();
    for (const auto& [Button, Id] : Made)
        if (Box.clickedButton() == Button)
            return Id;
    return mrCancel;
}

void ShowMessage(const AnsiString& Msg)
{
    const AnsiString Caption = Application ? Application->Title() : AnsiString();
    MessageBox(nullptr, Msg, Caption, MB_OK);
}

// ---- TCommonDialog ---------------------------------------------------------------------------------

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

TCommonDialog::~TCommonDialog() = default;

bool TCommonDialog::Execute()
{
    OnShow(this);
    bool Result = false;
    if (const DialogHook& Hook = CurrentDialogHook())
        Result = Hook(*this);
    else
        Result = ExecuteNative();
    if (Result)
        Confirmed();
    OnClose(this);
    return Result;
}

// ---- file dialogs ---------------------------------------------------------------------------------

std::vector<FileFilter> ParseFileFilter(const AnsiString& Filter)
{
    std::vector<FileFilter> Result;
    std::vector<AnsiString> Parts;
    int Start = 1;
    for (int I = 1; I <= Filter.Length() + 1; ++I) {
        if (I <= Filter.Length() && Filter[I] != '|')
            continue;
        Parts.push_back(Filter.SubString(Start, I - Start));
        Start = I + 1;
    }
    for (size_t I = 0; I < Parts.size(); I += 2) {
        FileFilter F {Trim(Parts[I]), I + 1 < Parts.size() ? Trim(Parts[I + 1]) : AnsiString()};
        if (F.Description.IsEmpty() && F.Pattern.IsEmpty())
            continue;
        if (F.Pattern.IsEmpty())
            F.Pattern = "*";
        Result.push_back(F);
    }
    return Result;
}

bool MatchesFilePattern(const AnsiString& FileName, const AnsiString& Patterns)
{
    const AnsiString Name = ExtractFileName(FileName);
    int Start = 1;
    for (int I = 1; I <= Patterns.Length() + 1; ++I) {
        if (I <= Patterns.Length() && Patterns[I] != ';')
            continue;
        AnsiString P = Trim(Patterns.SubString(Start, I - Start));
        Start = I + 1;
        if (P.IsEmpty())
            continue;
        // "*.*" stands for every name, with or without a dot.
        if (P == "*.*" || WildMatch(Name, 1, P, 1))
            return true;
    }
    return false;
}

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>())
{
}

TOpenDialog::~TOpenDialog() = default;

TStrings* TOpenDialog::Files() const
{
    return FFiles.get();
}

bool TOpenDialog::Execute()
{
    // A dialog used again must not hand back the file chosen last time.
    FFiles->Clear();
    return inherited::Execute();
}

void TOpenDialog::Confirmed()
{
    if (FFiles->Count() == 0 && !FFileName.IsEmpty())
        FFiles->Add(FFileName);
    if (FFiles->Count() > 1 && !FOptions.Contains(ofAllowMultiSelect)) {
        const AnsiString First = FFiles->Strings(0);
        FFiles->Clear();
        FFiles->Add(First);
    }
    for (int I = 0; I < FFiles->Count(); ++I)
        FFiles->SetStrings(I, WithDefaultExt(FFiles->Strings(I), FDefaultExt));
    if (FFiles->Count() > 0)
        FFileName = FFiles->Strings(0);
}

namespace {

const char* const SFileNameCannotBeHeld =
    "Имя файла или его папки содержит знаки, которые программа не может использовать:\n"_c;
const char* const SFileNameCannotBeHeldTail =
    "\nОни показаны знаком \"?\". Переименуйте файл или папку либо выберите другой файл."_c;

/// Whether a chosen file's name can be held in the program's text; false,
/// once the operator was told, when it holds a character that text lacks:
/// it would come back with '?' for it and name another file (or none).
bool ChosenNameFits(const QString& Chosen)
{
    const std::string Utf8 = Chosen.toStdString();
    if (cp1251::FitsCodePage(Utf8))
        return true;
    ShowFileNameCannotBeHeld(AnsiString::FromUtf8(Utf8));
    return false;
}

}  // namespace

void ShowFileNameCannotBeHeld(const AnsiString& Name)
{
    const AnsiString Text = AnsiString(SFileNameCannotBeHeld) + Name + SFileNameCannotBeHeldTail;
    if (Application)
        Application->MessageBox(Text, Application->Title(), MB_OK | MB_ICONERROR);
    else
        ::MessageBox(nullptr, Text, AnsiString(), MB_OK | MB_ICONERROR);
}

namespace {

/// The file dialog's type names from the file names alone. Qt's own
/// provider looks into a file without a known extension to name its type,
/// on the window's thread: a file that blocks its reader (/proc/kmsg, which
/// also loses what is read from it) froze the program for good once the
/// operator typed or browsed into /proc.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QString type(const QFileInfo& Info) const override
    {
        if (!Info.isFile())
            return QFileIconProvider::type(Info);
        return QMimeDatabase().mimeTypeForFile(Info, QMimeDatabase::MatchExtension).comment();
    }
};

/// Takes over the print dialog's "..." button. Qt's own handler chooses the
/// file printed into in a file dialog with Qt's icon provider, which looks
/// into the files of the folder it lists (and froze in /proc); the same
/// choice is made here in a file dialog that names the types by Icons.
void BrowseForPrintFileByNames(QDialog& Dialog, const NameOnlyIconProvider& Icons)
{
    auto* Browse = Dialog.findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
    QLineEdit* Field = PrintFileField(Dialog);
    auto* Owner = Dialog.findChild<QWidget*>(QStringLiteral("QPrintWidget"));
    if (!Browse || !Field || !Owner)
        return;
    QObject::disconnect(Browse, nullptr, Owner, nullptr);
    QObject::connect(Browse, &QAbstractButton::clicked, Field, [&Dialog, &Icons, Field] {
        QFileDialog Files(&Dialog, QCoreApplication::translate("QPrintDialog", "Print To File ..."),
                          Field->text());
        Files.setIconProvider(const_cast<NameOnlyIconProvider*>(&Icons));
        Files.setAcceptMode(QFileDialog::AcceptSave);
        Files.setFileMode(QFileDialog::AnyFile);
        Files.setOption(QFileDialog::DontConfirmOverwrite);
        if (Files.exec() != QDialog::Accepted || Files.selectedFiles().isEmpty())
            return;
        Field->setText(Files.selectedFiles().constFirst());
        // A file chosen prints into a PDF file, the printers' last entry.
        if (auto* Printers = Dialog.findChild<QComboBox*>(QStringLiteral("printers")))
            Printers->setCurrentIndex(Printers->count() - 1);
    });
}

/// The file chooser's list shows a file's whole date: the column as Qt
/// sizes it cut "14.12.2026 13:47" to "14.12.2...6 13:47". A wider column
/// (Qt keeps the widths the operator gave between runs) stays as it is.
void FitDateColumn(QFileDialog& Dialog)
{
    auto* View = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!View)
        return;
    constexpr int DateColumn = 3;
    const QString Widest = QLocale::system().toString(
        QDateTime(QDate(2026, 12, 28), QTime(20, 58)), QLocale::ShortFormat);
    const int Margin = View->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, View);
    const int Needed = View->fontMetrics().horizontalAdvance(Widest) + 4 * Margin;
    QHeaderView* Header = View->header();
    if (Header->count() > DateColumn && Header->sectionSize(DateColumn) < Needed)
        Header->resizeSection(DateColumn, Needed);
}

}  // namespace

bool TOpenDialog::ExecuteNative()
{
    // Outlives the dialog, which only refers to it.
    const NameOnlyIconProvider Icons;
    QFileDialog Dialog(DialogParent());
    Dialog.setIconProvider(const_cast<NameOnlyIconProvider*>(&Icons));
    SetDialogTitle(Dialog, FTitle);
    Dialog.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (IsSaveDialog())
        Dialog.setFileMode(QFileDialog::AnyFile);
    else if (FOptions.Contains(ofAllowMultiSelect))
        Dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (FOptions.Contains(ofFileMustExist))
        Dialog.setFileMode(QFileDialog::ExistingFile);
    else
        Dialog.setFileMode(QFileDialog::AnyFile);
    if (!FOptions.Contains(ofOverwritePrompt))
        Dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (FOptions.Contains(ofForceShowHidden))
        Dialog.setFilter(Dialog.filter() | QDir::Hidden);
    QStringList Filters;
    for (const FileFilter& F : ParseFileFilter(FFilter)) {
        QStringList Patterns;
        // "*.*" stands for every name, with or without a dot (as in
        // MatchesFilePattern); Qt would take only names with a dot.
        for (const QString& P : ToQString(F.Pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            Patterns << (P.trimmed() == QStringLiteral("*.*") ? QStringLiteral("*") : P.trimmed());
        Filters << ToQString(F.Description) + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    if (!Filters.isEmpty()) {
        Dialog.setNameFilters(Filters);
        if (FFilterIndex >= 1 && FFilterIndex <= Filters.size())
            Dialog.selectNameFilter(Filters[FFilterIndex - 1]);
    }
    const AnsiString StartDir = !FInitialDir.IsEmpty() ? FInitialDir : ExtractFilePath(FFileName);
    if (!StartDir.IsEmpty())
        Dialog.setDirectory(ToQString(StartDir));
    if (!FFileName.IsEmpty())
        Dialog.selectFile(ToQString(ExtractFileName(FFileName)));
    if (!FDefaultExt.IsEmpty())
        Dialog.setDefaultSuffix(ToQString(FDefaultExt));
    FitDateColumn(Dialog);
    if (RunNativeDialog(Dialog) != QDialog::Accepted)
        return false;
    const QStringList Chosen = Dialog.selectedFiles();
    for (const QString& F : Chosen)
        if (!ChosenNameFits(F))
            return false;
    FFiles->Clear();
    for (const QString& F : Chosen)
        FFiles->Add(FromQString(F));
    FFileName = FFiles->Count() > 0 ? FFiles->Strings(0) : AnsiString();
    const int Index = static_cast<int>(Filters.indexOf(Dialog.selectedNameFilter()));
    if (Index >= 0)
        FFilterIndex = Index + 1;
    return true;
}

TSaveDialog::~TSaveDialog() = default;

namespace {

const char* const PictureFilter = "Точечные рисунки (*.bmp)|*.bmp"_c;

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(TComponent* AOwner) : TOpenDialog(AOwner)
{
    FFilter = PictureFilter;
}

TOpenPictureDialog::~TOpenPictureDialog() = default;

TSavePictureDialog::TSavePictureDialog(TComponent* AOwner) : TSaveDialog(AOwner)
{
    FFilter = PictureFilter;
}

TSavePictureDialog::~TSavePictureDialog() = default;

// ---- colour, font, print -------------------------------------------------------------------------------

TColorDialog::TColorDialog(TComponent* AOwner)
    : TCommonDialog(AOwner), FCustomColors(std::make_unique<TStringList>())
{
}

TColorDialog::~TColorDialog() = default;

TStrings* TColorDialog::CustomColors() const
{
    return FCustomColors.get();
}

bool TColorDialog::ExecuteNative()
{
    const COLORREF Start = ColorToRGB(FColor);
    // An empty title keeps Qt's own (translated) one.
    const QColor Chosen = QColorDialog::getColor(QColor(GetRValue(Start), GetGValue(Start), GetBValue(Start)),
        DialogParent(), FTitle.IsEmpty() ? QString() : ToQString(FTitle));
    if (!Chosen.isValid())
        return false;
    FColor = static_cast<TColor>(RGB(Chosen.red(), Chosen.green(), Chosen.blue()));
    return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::ExecuteNative()
{
    QFont Start(ToQString(MapFontFace(FFont->Name())));
    Start.setPointSize(std::max(FFont->Size(), 1));
    Start.setBold(FFont->Style().Contains(fsBold));
    Start.setItalic(FFont->Style().Contains(fsItalic));
    Start.setUnderline(FFont->Style().Contains(fsUnderline));
    Start.setStrikeOut(FFont->Style().Contains(fsStrikeOut));
    QFontDialog Dialog(Start, DialogParent());
    SetDialogTitle(Dialog, FTitle);
    if (RunNativeDialog(Dialog) != QDialog::Accepted)
        return false;
    const QFont Chosen = Dialog.selectedFont();
    // The dialog knows only the installed families. A face shown by its
    // stand-in (Arial by Liberation Sans) keeps its own name when the user
    // left the family as it was: files move to machines with other fonts.
    const AnsiString Family = FromQString(Chosen.family());
    if (!AnsiSameText(Family, MapFontFace(FFont->Name())))
        FFont->SetName(Family);
    if (Chosen.pointSize() > 0)
        FFont->SetSize(Chosen.pointSize());
    TFontStyles Style;
    if (Chosen.bold())
        Style.Include(fsBold);
    if (Chosen.italic())
        Style.Include(fsItalic);
    if (Chosen.underline())
        Style.Include(fsUnderline);
    if (Chosen.strikeOut())
        Style.Include(fsStrikeOut);
    FFont->SetStyle(Style);
    return true;
}

TPrintDialog::TPrintDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

TPrintDialog::~TPrintDialog() = default;

void TPrintDialog::Confirmed()
{
    FCopies = std::max(FCopies, 1);
    // A range given backwards (from 5 to 2) asks for the same pages as in
    // order: the pages from 2 to 5, not page 5 alone.
    if (FFromPage > FToPage)
        std::swap(FFromPage, FToPage);
    if (FMaxPage > 0) {
        FFromPage = std::clamp(FFromPage, FMinPage, FMaxPage);
        FToPage = std::clamp(FToPage, FFromPage, FMaxPage);
    }
}

const AnsiString& TPrintDialog::PrinterName() const
{
    if (FPrinterNameSource) {
        // Dropped before it runs: a source that raises is not asked again.
        const std::function<AnsiString()> Source = std::move(FPrinterNameSource);
        FPrinterNameSource = nullptr;
        FPrinterName = Source();
    }
    return FPrinterName;
}

void TPrintDialog::SetPrinterName(const AnsiString& Value)
{
    FPrinterNameSource = nullptr;
    FPrinterName = Value;
}

void TPrintDialog::SetPrinterNameSource(std::function<AnsiString()> Source)
{
    FPrinterNameSource = std::move(Source);
}

bool TPrintDialog::ExecuteNative()
{
    PrintDialogSettings S;
    S.PrinterName = ToQString(PrinterName());
    S.Copies = FCopies;
    S.Collate = FCollate;
    S.ReverseOrder = FReverseOrder;
    if (FPrintToFile)
        S.OutputFile = ToQString(FPrintFileName);
    S.MinPage = FMinPage;
    S.MaxPage = FMaxPage;
    S.PageRangeOffered = FOptions.Contains(poPageNums);
    S.FromPage = FFromPage;
    S.ToPage = FToPage;
    S.SelectionOffered = FOptions.Contains(poSelection);
    S.PrintToFileOffered = !FOptions.Contains(poDisablePrintToFile);
    // Outlives the dialog, which only refers to it.
    const NameOnlyIconProvider Icons;
    const auto Run = [this, &Icons](QDialog& Dialog) {
        SetDialogTitle(Dialog, FTitle);
        // The field for the file printed into completes a folder typed
        // there, by the names alone as the file dialog lists one.
        for (QFileSystemModel* Model : Dialog.findChildren<QFileSystemModel*>())
            Model->setIconProvider(const_cast<NameOnlyIconProvider*>(&Icons));
        BrowseForPrintFileByNames(Dialog, Icons);
        return RunNativeDialog(Dialog, ToQString(FPrintFileName));
    };
    if (!LoadedPrintSystem().RunPrintDialog(DialogParent(), S, Run))
        return false;
    if (!S.OutputFile.isEmpty() && !ChosenNameFits(S.OutputFile))
        return false;
    FCopies = S.Copies;
    FCollate = S.Collate;
    FReverseOrder = S.ReverseOrder;
    FPrinterName = FromQString(S.PrinterName);
    FPrintToFile = !S.OutputFile.isEmpty();
    if (FPrintToFile)
        FPrintFileName = FromQString(S.OutputFile);
    switch (S.Range) {
    case PrintRangeChoice::PageNums:
        FPrintRange = prPageNums;
        FFromPage = S.FromPage;
        FToPage = S.ToPage;
        break;
    case PrintRangeChoice::Selection: FPrintRange = prSelection; break;
    case PrintRangeChoice::AllPages: FPrintRange = prAllPages; break;
    }
    return true;
}

TPrinterSetupDialog::~TPrinterSetupDialog() = default;

bool TPrinterSetupDialog::ExecuteNative()
{
    QString Name = ToQString(FPrinterName);
    const auto Run = [this](QDialog& Dialog) {
        SetDialogTitle(Dialog, FTitle);
        return RunNativeDialog(Dialog);
    };
    if (!LoadedPrintSystem().RunPrinterSetupDialog(DialogParent(), Name, Run))
        return false;
    FPrinterName = FromQString(Name);
    return true;
}

TPageSetupDialog::~TPageSetupDialog() = default;

bool TPageSetupDialog::ExecuteNative()
{
    // The dialog's sizes are hundredths of a millimetre.
    PageSetupSettings S;
    if (FPaperWidth > 0 && FPaperHeight > 0) {
        S.PaperWidth = FPaperWidth / 100.0;
        S.PaperHeight = FPaperHeight / 100.0;
    }
    S.MarginLeft = FMargins.Left / 100.0;
    S.MarginTop = FMargins.Top / 100.0;
    S.MarginRight = FMargins.Right / 100.0;
    S.MarginBottom = FMargins.Bottom / 100.0;
    const auto Run = [this](QDialog& Dialog) {
        SetDialogTitle(Dialog, FTitle);
        return RunNativeDialog(Dialog);
    };
    return LoadedPrintSystem().RunPageSetupDialog(DialogParent(), S, Run);
}

// ---- hook ---------------------------------------------------------------------------------------------------

void SetDialogHook(DialogHook Hook)
{
    CurrentDialogHook() = std::move(Hook);
}

DialogHookScope::DialogHookScope(DialogHook Hook)
{
    SetDialogHook(std::move(Hook));
}

DialogHookScope::~DialogHookScope()
{
    SetDialogHook(nullptr);
}

NativeDialogProbeScope::NativeDialogProbeScope(NativeDialogProbe Probe, NativeDialogAnswer Answer)
{
    CurrentProbe() = std::move(Probe);
    CurrentAnswer() = std::move(Answer);
}

NativeDialogProbeScope::~NativeDialogProbeScope()
{
    CurrentProbe() = nullptr;
    CurrentAnswer() = {};
}
