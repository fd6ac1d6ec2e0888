#include "platform/forms/Dialogs.h"
#include "platform/winapi/ShellAPI.h"

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/StrUtils.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QDateTime>
#include <QFileSystemModel>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QHeaderView>
#include <QIcon>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Dialogs, FileFilterPairsDescriptionsWithPatterns)
{
    struct Case {
        const char* Filter;
        std::vector<FileFilter> Pairs;
    };
    using F = FileFilter;
    const Case Cases[] = {
        // the designer's filter, as the save dialog gets it
        {"Все файлы (*.*)|*.*|Файлы документов (*.dc*)|*.dc*",
            {F {"Все файлы (*.*)"_a, "*.*"}, F {"Файлы документов (*.dc*)"_a, "*.dc*"}}},
        {"Шаблоны|*.dcf;*.dcr", {F {"Шаблоны"_a, "*.dcf;*.dcr"}}}, // several patterns
        {"Без маски", {F {"Без маски"_a, "*"}}},                     // a description alone
        {"||A|*.a|", {F {"A", "*.a"}}},                              // empty pairs skipped
        {"", {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Filter);
        EXPECT_EQ(ParseFileFilter(AnsiString::FromUtf8(C.Filter)), C.Pairs);
    }
}

TEST(Dialogs, FilePatternsMatchNamesWithoutCase)
{
    struct Case {
        const char* Name;
        const char* Patterns;
        bool Match;
    };
    const Case Cases[] = {
        {"/tmp/TXT/Ticket1.DCR", "*.dcf;*.dcr", true},  // second pattern, other case
        {"Ticket1.dcr", "Ticket?.*", true},             // one-character wildcard
        {"Ticket10.dcr", "Ticket?.*", false},
        {"README", "*.*", true},                        // "*.*" takes names without a dot
        {"report.rep", "*.qrp", false},
        {"Накладная.xls", "*.XLS", true},               // Cyrillic name
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(MatchesFilePattern(AnsiString::FromUtf8(C.Name), C.Patterns), C.Match);
    }
}

TEST(Dialogs, MessageDlgAsksInRussianAndReturnsTheModalResult)
{
    AnsiString SeenCaption;
    UINT SeenType = 0;
    const MessageBoxHookScope Scope([&](const AnsiString&, const AnsiString& Caption, UINT Type) {
        SeenCaption = Caption;
        SeenType = Type;
        return IDNO;
    });
    EXPECT_EQ(MessageDlg("Удалить?"_a, mtConfirmation, {mbYes, mbNo}, 0), mrNo);
    EXPECT_EQ(SeenCaption, "Подтверждение"_a);
    EXPECT_EQ(SeenType, UINT(MB_YESNO | MB_ICONQUESTION));
    MessageDlg("x", mtError, {}, 0); // no buttons: OK alone
    EXPECT_EQ(SeenCaption, "Ошибка"_a);
    EXPECT_EQ(SeenType, UINT(MB_OK | MB_ICONERROR));
}

TEST(Dialogs, OpenDialogTakesTheAnswerAndAddsTheDefaultExtension)
{
    TSaveDialog Dialog(nullptr);
    Dialog.SetFilter("Отчеты|*.rep"_a);
    Dialog.SetDefaultExt("rep");
    Dialog.SetFileName(".rep");
    {
        const DialogHookScope Scope([](TCommonDialog& D) {
            auto& Save = dynamic_cast<TSaveDialog&>(D);
            EXPECT_EQ(Save.FileName(), ".rep");
            Save.SetFileName("/tmp/Отчет"_a);
            return true;
        });
        ASSERT_TRUE(Dialog.Execute());
    }
    EXPECT_EQ(Dialog.FileName(), "/tmp/Отчет.rep"_a);
    {
        const DialogHookScope Scope([](TCommonDialog&) { return false; });
        EXPECT_FALSE(Dialog.Execute());
    }

    // Several files only with ofAllowMultiSelect.
    TOpenDialog Open(nullptr);
    const auto Answer = [](TCommonDialog& D) {
        auto& O = dynamic_cast<TOpenDialog&>(D);
        O.Files()->Clear();
        O.Files()->Add("/a/Ticket1.dcr");
        O.Files()->Add("/a/Ticket2.dcr");
        return true;
    };
    {
        const DialogHookScope Scope(Answer);
        ASSERT_TRUE(Open.Execute());
    }
    EXPECT_EQ(Open.Files()->Count(), 1);
    EXPECT_EQ(Open.FileName(), "/a/Ticket1.dcr");
    Open.SetOptions(Open.Options() + TOpenOptions {ofAllowMultiSelect});
    {
        const DialogHookScope Scope(Answer);
        ASSERT_TRUE(Open.Execute());
    }
    EXPECT_EQ(Open.Files()->Count(), 2);

    // Used again, the dialog hands back the new choice, not the last one.
    {
        const DialogHookScope Scope([](TCommonDialog& D) {
            dynamic_cast<TOpenDialog&>(D).SetFileName("/a/Ticket3.dcr");
            return true;
        });
        ASSERT_TRUE(Open.Execute());
    }
    EXPECT_EQ(Open.FileName(), "/a/Ticket3.dcr");
    EXPECT_EQ(Open.Files()->Count(), 1);
}

TEST(Dialogs, PrintDialogKeepsThePageRangeWithinTheDocument)
{
    struct Case {
        const char* What;
        int MaxPage, From, To;  // the document's pages, the range given
        int GotFrom, GotTo;
    };
    const Case Cases[] = {
        {"0 and past the last page: the document's ends", 5, 0, 9, 1, 5},
        {"given backwards: the same pages in order", 5, 5, 2, 2, 5},
        {"backwards and past the last page", 5, 9, 3, 3, 5},
        {"backwards in a document of one page", 1, 2, 1, 1, 1},
        {"in order", 5, 2, 4, 2, 4},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TPrintDialog Dialog(nullptr);
        Dialog.SetMinPage(1);
        Dialog.SetMaxPage(C.MaxPage);
        const DialogHookScope Scope([&C](TCommonDialog& D) {
            auto& P = dynamic_cast<TPrintDialog&>(D);
            P.SetPrintRange(prPageNums);
            P.SetFromPage(C.From);
            P.SetToPage(C.To);
            P.SetCopies(0);
            return true;
        });
        ASSERT_TRUE(Dialog.Execute());
        EXPECT_EQ(Dialog.FromPage(), C.GotFrom);
        EXPECT_EQ(Dialog.ToPage(), C.GotTo);
        EXPECT_EQ(Dialog.Copies(), 1);
    }
}

// ---- dropped files ---------------------------------------------------------------------------------

/// An edit that reads the files dropped on it.
class DropEdit : public TEdit {
public:
    explicit DropEdit(TComponent* AOwner) : TEdit(AOwner) {}
    std::vector<AnsiString> Names;
    std::vector<bool> Fits;
    TPoint At;
    HDROP Seen = nullptr;

protected:
    void Dispatch(TMessage& Message) override
    {
        if (Message.Msg != WM_DROPFILES) {
            TEdit::Dispatch(Message);
            return;
        }
        auto Drop = reinterpret_cast<HDROP>(Message.WParam);
        Seen = Drop;
        const UINT Count = DragQueryFile(Drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT I = 0; I < Count; ++I) {
            char Buffer[8];
            const UINT Length = DragQueryFile(Drop, I, nullptr, 0);
            // A short buffer gets a cut, terminated name.
            EXPECT_EQ(DragQueryFile(Drop, I, Buffer, sizeof Buffer), std::min<UINT>(Length, 7));
            Names.push_back(DragQueryFileName(Drop, I));
            Fits.push_back(DragQueryFileFits(Drop, I));
        }
        EXPECT_FALSE(DragQueryFileFits(Drop, Count));
        DragQueryPoint(Drop, At);
        // Not finished here: the window system frees it after the message.
    }
};

TEST(ShellAPI, DroppedFilesReachAWindowThatAcceptsThem)
{
    TForm Form(nullptr, 0);
    Form.SetBounds(0, 0, 300, 200);
    auto* Edit = new DropEdit(&Form);
    Edit->SetParent(&Form);
    Form.Show();
    const std::vector<AnsiString> Files {"/home/shop/Накладная.xls"_a, "/tmp/b.xls"};
    EXPECT_FALSE(DeliverDroppedFiles(Edit->Handle(), Files, {1, 2}));
    DragAcceptFiles(Edit->Handle(), true);
    ASSERT_TRUE(DeliverDroppedFiles(Edit->Handle(), Files, {4, 5}));
    EXPECT_EQ(Edit->Names, Files);
    EXPECT_EQ(Edit->Fits, std::vector<bool>({true, true}));
    EXPECT_EQ(Edit->At, (TPoint{4, 5}));
    // The handle is gone once the message returned.
    EXPECT_EQ(DragQueryFile(Edit->Seen, 0xFFFFFFFF, nullptr, 0), 0u);
    DragFinish(Edit->Seen); // a stale handle is ignored

    // The same through Qt's drop event on the window.
    Edit->Names.clear();
    SimulateDropFiles(Edit->Handle(), {"/home/shop/Накладная.xls"_a}, {10, 8});
    EXPECT_EQ(Edit->Names, std::vector<AnsiString>({"/home/shop/Накладная.xls"_a}));
    EXPECT_EQ(Edit->At, (TPoint{10, 8}));

    // A name the program's text cannot hold comes with '?' and is told
    // from a whole one.
    Edit->Names.clear();
    Edit->Fits.clear();
    // One written in CP1251 bytes (a folder copied from Windows) is whole.
    SimulateDropSystemFiles(Edit->Handle(),
                            {"/home/shop/Mü.xls", "/home/shop/Магазин.xls", "/home/shop/\xCD\xE0 %.xls"},
                            {10, 8});
    EXPECT_EQ(Edit->Names, std::vector<AnsiString>(
                               {"/home/shop/M?.xls", "/home/shop/Магазин.xls"_a, "/home/shop/На %.xls"_a}));
    EXPECT_EQ(Edit->Fits, std::vector<bool>({false, true, true}));

    DragAcceptFiles(Edit->Handle(), false);
    EXPECT_FALSE(AcceptsDroppedFiles(Edit->Handle()));
    Edit->Names.clear();
    SimulateDropFiles(Edit->Handle(), {"/tmp/c.xls"}, {10, 8});
    EXPECT_TRUE(Edit->Names.empty());
}

}  // namespace

namespace {

std::string Joined(const NativeDialogView& V)
{
    std::string R = V.Title.ToUtf8();
    for (const AnsiString& T : V.Texts)
        R += " | " + T.ToUtf8();
    return R;
}

bool Shows(const NativeDialogView& V, const char* Text)
{
    for (const AnsiString& T : V.Texts)
        if (T.ToUtf8() == Text)
            return true;
    return false;
}

} // namespace

// The window system's own dialogs speak Russian, keep their own titles
// when the program gives none (not the program's name), and the print
// dialog proposes the file the program gives for printing into a file.
TEST(Dialogs, NativeDialogsAreRussianAndProposeTheFile)
{
    std::vector<NativeDialogView> Seen;
    const NativeDialogProbeScope Probe([&](const NativeDialogView& V) { Seen.push_back(V); });
    TPrintDialog Print(nullptr);
    Print.SetPrintFileName("/srv/shop/Ценники.pdf"_a);
    EXPECT_FALSE(Print.Execute());
    TPageSetupDialog Setup(nullptr);
    Setup.SetMargins(Rect(1000, 500, 1200, 1500));  // 0.01 mm
    EXPECT_FALSE(Setup.Execute());
    TOpenDialog Open(nullptr);
    Open.SetTitle("Открыть отчет"_a);
    EXPECT_FALSE(Open.Execute());
    ASSERT_EQ(Seen.size(), 3u);
    for (const NativeDialogView& V : Seen) {
        SCOPED_TRACE(Joined(V));
        EXPECT_NE(V.Title.ToUtf8(), "pricetags");
        EXPECT_FALSE(V.Title.IsEmpty());
        EXPECT_TRUE(Shows(V, "Отмена"));
    }
    // Renders for a look, where asked for.
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR")) {
        const char* Names[] = {"native-print.png", "native-page-setup.png", "native-open.png"};
        for (size_t I = 0; I < Seen.size(); ++I)
            WriteBytes(std::filesystem::path(Dir) / Names[I], Seen[I].Png);
    }
    EXPECT_EQ(Seen[0].Title.ToUtf8(), "Печать");
    EXPECT_EQ(Seen[0].ProposedFile.ToUtf8(), "/srv/shop/Ценники.pdf");
    EXPECT_EQ(Seen[2].Title.ToUtf8(), "Открыть отчет");
}

// The page set-up dialog shows the page as it prints: a paper wider than
// high is the paper turned, not a tall sheet of that width.
TEST(Dialogs, PageSetupDialogShowsThePaperTurnedAsGiven)
{
    struct Case {
        int Width;  // 0.01 mm
        int Height;
        const char* Orientation;
        const char* Why;
    };
    const Case Cases[] = {
        {21000, 29700, "Книжная", "A4 upright"},
        {29700, 21000, "Альбомная", "A4 turned, as a landscape statement prints"},
        {4000, 6000, "Книжная", "a tag's own paper, upright"},
        {6000, 4000, "Альбомная", "a tag's own paper, wider than high"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        std::vector<NativeDialogView> Seen;
        const NativeDialogProbeScope Probe([&](const NativeDialogView& V) { Seen.push_back(V); });
        TPageSetupDialog Setup(nullptr);
        Setup.SetPaperWidth(C.Width);
        Setup.SetPaperHeight(C.Height);
        Setup.SetMargins(Rect(2000, 1500, 0, 0));
        EXPECT_FALSE(Setup.Execute());
        ASSERT_EQ(Seen.size(), 1u);
        const AnsiString Expected = AnsiString::FromUtf8(C.Orientation);
        EXPECT_NE(std::find(Seen[0].Chosen.begin(), Seen[0].Chosen.end(), Expected),
                  Seen[0].Chosen.end())
            << Joined(Seen[0]);
    }
}

// The print dialog offers only what the print takes from it. The paper,
// orientation and margins its printer properties offer stay in the dialog
// (a PDF file's paper is A4, a printer's its own, a report's page its own
// set-up), so the button is not offered: for a print into a PDF file as
// for a printer.
TEST(Dialogs, PrintDialogOffersNoPrinterPropertiesItWouldDrop)
{
    std::vector<NativeDialogView> Seen;
    const NativeDialogProbeScope Probe([&](const NativeDialogView& V) { Seen.push_back(V); });
    TPrintDialog Print(nullptr);
    Print.SetPrintToFile(true);
    Print.SetPrintFileName("/srv/shop/Ценники.pdf"_a);
    EXPECT_FALSE(Print.Execute());
    ASSERT_EQ(Seen.size(), 1u);
    SCOPED_TRACE(Joined(Seen[0]));
    EXPECT_EQ(Seen[0].Title.ToUtf8(), "Печать");
    EXPECT_TRUE(Shows(Seen[0], "Отмена"));
    for (const AnsiString& T : Seen[0].Texts) {
        std::string Text = T.ToUtf8();
        std::erase(Text, '&');  // the key letter's mark
        EXPECT_NE(Text, "Свойства");
    }
}

namespace {

/// What the print dialog shows for a five-page document printed into a
/// file (cancelled).
std::vector<NativeDialogView> PrintDialogOfFivePagesToAFile()
{
    std::vector<NativeDialogView> Seen;
    const NativeDialogProbeScope Probe([&](const NativeDialogView& V) { Seen.push_back(V); });
    TPrintDialog Print(nullptr);
    Print.SetOptions({poPageNums});
    Print.SetMinPage(1);
    Print.SetMaxPage(5);
    Print.SetFromPage(1);
    Print.SetToPage(5);
    Print.SetPrintToFile(true);
    Print.SetPrintFileName("/srv/shop/Ценники.pdf"_a);
    EXPECT_FALSE(Print.Execute());
    return Seen;
}

}  // namespace

// The print dialog offers only what the print takes from it: the printer
// or file, the pages, the copies, their collation and order. A colour mode,
// two-sided printing, a list of pages or only the odd or even ones would be
// set on the dialog's own printer and dropped (the PDF writer draws the
// pages as they are, a printer gets a job of its own), so the operator is
// not offered them; a choice shown but disabled is not offered either.
TEST(Dialogs, PrintDialogOffersOnlyWhatThePrintTakes)
{
    struct Case {
        const char* Text;
        bool Offered;
    };
    const Case Cases[] = {
        {"Страницы с", true},
        {"Все", true},
        {"Количество копий:", true},
        {"Разобрать по копиям", true},
        {"Обратный порядок", true},
        {"Режим цвета", false},
        {"Цвет", false},
        {"Оттенки серого", false},
        {"Двусторонняя печать", false},
        {"Отключена", false},
        {"Переплёт по длинной стороне", false},
        {"Страницы", false},
        {"Список страниц:", false},
    };
    const std::vector<NativeDialogView> Seen = PrintDialogOfFivePagesToAFile();
    ASSERT_EQ(Seen.size(), 1u);
    SCOPED_TRACE(Joined(Seen[0]));
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(Shows(Seen[0], C.Text), C.Offered);
    }
}

// Worked by keys alone, each key letter of the print dialog (Alt and the
// underlined letter) names one control: two sharing a letter would take
// turns at the focus, and "Печать" would not print at once.
TEST(Dialogs, PrintDialogKeyLettersAreEachOne)
{
    const std::vector<NativeDialogView> Seen = PrintDialogOfFivePagesToAFile();
    ASSERT_EQ(Seen.size(), 1u);
    SCOPED_TRACE(Joined(Seen[0]));
    std::map<std::string, std::string> Owner;
    for (const AnsiString& T : Seen[0].Texts) {
        const std::string Text = T.ToUtf8();
        const int At = T.Pos("&");
        if (At == 0 || At == T.Length() || T[At + 1] == '&')
            continue;
        const std::string Key = AnsiLowerCase(T.SubString(At + 1, 1)).ToUtf8();
        const auto [It, New] = Owner.emplace(Key, Text);
        EXPECT_TRUE(New) << "\"" << Text << "\" and \"" << It->second << "\" share " << Key;
    }
    EXPECT_EQ(Owner.count("п"), 1u) << "the print keeps its letter";
}

// A file chosen in a folder whose name the program's text cannot hold is
// refused with a message: taken as it comes back, with '?' for the
// character, it would name another file. A name the text holds is taken.
TEST(Dialogs, FileDialogRefusesANameTheTextCannotHold)
{
    const struct {
        const char* Folder;
        bool Taken;
    } Cases[] = {
        {"Магазин", true},  // Cyrillic: the code page holds it
        {"Mü", false},      // no CP1251 byte for ü
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Folder);
        TempDir Tmp;
        const std::filesystem::path Dir = Tmp.Path() / C.Folder;
        std::filesystem::create_directory(Dir);
        const CurrentDirScope Here(Dir);
        // No folder given, Qt's file dialog starts where the last one of
        // the process was; "Mü" cannot be given as InitialDir, so Qt is
        // pointed at it here, whichever dialog ran before.
        QFileDialog().setDirectory(QString::fromStdString(Dir.string()));
        std::vector<std::string> Boxes;
        const MessageBoxHookScope Box([&](const AnsiString& Text, const AnsiString&, UINT) {
            Boxes.push_back(Text.ToUtf8());
            return int(IDOK);
        });
        NativeDialogAnswer Confirm;
        Confirm.Confirm = true;
        const NativeDialogProbeScope Probe([](const NativeDialogView&) {}, Confirm);
        TSaveDialog Save(nullptr);
        Save.SetFileName("Ценники.pdf"_a);
        EXPECT_EQ(Save.Execute(), C.Taken);
        const std::string Chosen = (Dir / "Ценники.pdf").string();
        if (C.Taken) {
            EXPECT_TRUE(Boxes.empty());
            EXPECT_EQ(Save.FileName().ToUtf8(), Chosen);
            continue;
        }
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0], "Имя файла или его папки содержит знаки, которые программа не может "
                            "использовать:\n"
                                + AnsiString::FromUtf8(Chosen).ToUtf8()
                                + "\nОни показаны знаком \"?\". Переименуйте файл или папку "
                                  "либо выберите другой файл.");
        EXPECT_EQ(Save.Files()->Count(), 0);
    }
}

// "Обратный порядок" in the window system's print dialog: shown ticked when
// the program asks for it, and the operator's choice comes back to it.
TEST(Dialogs, NativePrintDialogCarriesTheReverseOrder)
{
    TempDir Dir;
    const AnsiString Reverse = "Обратный порядок"_a;
    struct Case {
        bool Offered;
        NativeDialogAnswer Answer;
        bool Confirmed;
        bool Chosen;
        const char* Why;
    };
    const Case Cases[] = {
        {false, {true, {Reverse}, {}}, true, true, "ticked by the operator"},
        {true, {true, {}, {Reverse}}, true, false, "cleared by the operator"},
        {true, {true, {}, {}}, true, true, "kept as offered"},
        {true, {}, false, true, "cancelled: the program's value stays"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Why);
        std::vector<NativeDialogView> Seen;
        const NativeDialogProbeScope Probe([&](const NativeDialogView& V) { Seen.push_back(V); },
                                           C.Answer);
        TPrintDialog Print(nullptr);
        // Confirmed with no printer installed, the dialog prints into this
        // file; it must not exist, or the dialog would ask to overwrite it.
        Print.SetPrintFileName(Dir.File("Ценники.pdf"));
        Print.SetReverseOrder(C.Offered);
        EXPECT_EQ(Print.Execute(), C.Confirmed);
        EXPECT_EQ(Print.ReverseOrder(), C.Chosen);
        ASSERT_EQ(Seen.size(), 1u);
        EXPECT_TRUE(Shows(Seen[0], "Обратный порядок")) << Joined(Seen[0]);
        const bool Ticked = std::find(Seen[0].Ticked.begin(), Seen[0].Ticked.end(), Reverse) !=
                            Seen[0].Ticked.end();
        EXPECT_EQ(Ticked, C.Offered);
    }
}

// A window-system dialog opened over a maximized form, as the print view
// opens its print and save dialogs, shows on the X server what Qt painted:
// the pixels are read back from the server, not from Qt's own copy. Runs
// on X in forms_xvfb_native_dialogs; skipped on the offscreen platform.
TEST(Dialogs, NativeDialogsShowOnTheServerOverAMaximizedForm)
{
    TForm Form(nullptr, 0);
    Form.SetBounds(40, 30, 400, 300);
    Form.SetWindowState(wsMaximized);
    Form.Show();
    Application->ProcessMessages();
    std::vector<NativeDialogView> Seen;
    const NativeDialogProbeScope Probe([&](const NativeDialogView& V) { Seen.push_back(V); });
    TPrintDialog Print(nullptr);
    EXPECT_FALSE(Print.Execute());
    TSaveDialog Save(nullptr);
    EXPECT_FALSE(Save.Execute());
    ASSERT_EQ(Seen.size(), 2u);
    if (Seen[0].ShownDiffering < 0)
        GTEST_SKIP() << "not on an X server";
    if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR")) {
        WriteBytes(std::filesystem::path(Dir) / "native-print-shown.png", Seen[0].ShownPng);
        WriteBytes(std::filesystem::path(Dir) / "native-save-shown.png", Seen[1].ShownPng);
    }
    for (const NativeDialogView& V : Seen) {
        SCOPED_TRACE(Joined(V));
        EXPECT_FALSE(V.ShownPng.empty());
        // A caret may blink between the two reads; a window the server
        // left black differs in nearly all of its tens of thousands.
        EXPECT_GE(V.ShownDiffering, 0);
        EXPECT_LE(V.ShownDiffering, 400);
    }
}

namespace {

/// Names of the files in Folder opened or read while the scope lasts.
class FileOpenWatch {
public:
    explicit FileOpenWatch(const std::filesystem::path& Folder)
        : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (FFd >= 0)
            inotify_add_watch(FFd, Folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~FileOpenWatch()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    [[nodiscard]] bool Watching() const { return FFd >= 0; }
    /// The files touched so far, once each; the folder itself is left out.
    std::vector<std::string> Touched()
    {
        alignas(inotify_event) char Buffer[4096];
        for (;;) {
            const ssize_t Got = ::read(FFd, Buffer, sizeof Buffer);
            if (Got <= 0)
                break;
            for (ssize_t At = 0; At < Got;) {
                const auto* E = reinterpret_cast<const inotify_event*>(Buffer + At);
                if (E->len > 0 && !(E->mask & IN_ISDIR) &&
                    std::find(FNames.begin(), FNames.end(), E->name) == FNames.end())
                    FNames.emplace_back(E->name);
                At += ssize_t(sizeof(inotify_event) + E->len);
            }
        }
        return FNames;
    }

private:
    int FFd;
    std::vector<std::string> FNames;
};

/// A folder of files a file list must name without opening any (kmsg
/// among them, as in /proc, where reading it blocks), under an icon theme
/// that gives icons by file type, as a desktop has it.
struct FolderOfFilesNotToOpen {
    explicit FolderOfFilesNotToOpen(std::vector<std::string> AllNames)
        : Names(std::move(AllNames))
    {
        for (const std::string& Name : Names)
            WriteBytes(Tmp.Path() / Name, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        QIcon::setThemeName("Adwaita");
    }
    ~FolderOfFilesNotToOpen() { QIcon::setThemeName(Theme); }

    TempDir Tmp;
    const std::vector<std::string> Names;
    const QString Theme = QIcon::themeName();
    const QString Folder = QString::fromStdString(Tmp.Path().string());
};

}  // namespace

// The file dialog lists a folder by the names and the folder's entries
// alone: it opens none of the files to tell their type. A file of /proc
// (kmsg) blocks whoever reads it, and the dialog froze the program for good
// when the operator typed or browsed into /proc.
TEST(Dialogs, FileDialogOpensNoFileOfTheFolderItShows)
{
    const FolderOfFilesNotToOpen F({"kmsg", "Ценники.dcr", "report", "data.x7q"});
    FileOpenWatch Watch(F.Tmp.Path());
    ASSERT_TRUE(Watch.Watching());
    bool Listed = false;
    // Closed once every file shows and the list is painted with its icons:
    // the types are taken as the rows come.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* Model = Dialog ? Dialog->findChild<QFileSystemModel*>() : nullptr;
        if (!Model)
            return;
        if (Model->rowCount(Model->index(F.Folder)) < int(F.Names.size()))
            return;
        Listed = true;
        (void)Dialog->grab();
        Dialog->reject();
    });
    Poll.start(10);
    TOpenDialog Open(nullptr);
    Open.SetInitialDir(AnsiString::FromUtf8(F.Tmp.Path().string()));
    EXPECT_FALSE(Open.Execute());
    EXPECT_TRUE(Listed);
    EXPECT_EQ(Watch.Touched(), std::vector<std::string>{});
}

// The file chooser's list shows a file's date whole: its column, as Qt
// sized it, cut "14.12.2026 13:47" to "14.12.2...6 13:47".
TEST(Dialogs, FileDialogShowsWholeDates)
{
    TempDir Tmp;
    WriteBytes(Tmp.Path() / "Накладная.xls", "");
    const QString Folder = QString::fromStdString(Tmp.Path().string());
    int Room = -1;
    int Needed = 0;
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* Model = Dialog ? Dialog->findChild<QFileSystemModel*>() : nullptr;
        auto* View = Dialog ? Dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
        if (!Model || !View)
            return;
        const QModelIndex Root = Model->index(Folder);
        if (Model->rowCount(Root) < 1)
            return;
        // The date's text with the margins a cell keeps on either side.
        const QString Date = Model->index(0, 3, Root).data().toString();
        const int Margin = View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View);
        Needed = View->fontMetrics().horizontalAdvance(Date) + 2 * (Margin + 1);
        Room = View->header()->sectionSize(3);
        Dialog->reject();
    });
    Poll.start(10);
    TOpenDialog Open(nullptr);
    Open.SetInitialDir(AnsiString::FromUtf8(Tmp.Path().string()));
    EXPECT_FALSE(Open.Execute());
    EXPECT_GT(Needed, 0);
    EXPECT_GE(Room, Needed);
}

// The file chooser's list speaks Russian whatever the session's language:
// a folder's type, a file's type from the system's list of types, and the
// date the file was changed. It showed "Folder", "Excel spreadsheet" and
// "5 Mar 2026 10:07:00" in a session that is not Russian.
TEST(Dialogs, FileDialogListsTypesAndDatesInRussian)
{
    struct Case {
        const char* Name;
        bool Folder;
        const char* Type;
    };
    const Case Cases[] = {
        {"TXT", true, "Папка"},
        {"Накладная.xls", false, "Электронная таблица Excel"},
    };
    TempDir Tmp;
    // 05.03.2026 10:07 here.
    const QDateTime Changed(QDate(2026, 3, 5), QTime(10, 7));
    for (const Case& C : Cases) {
        const std::filesystem::path Path = Tmp.Path() / C.Name;
        if (C.Folder)
            std::filesystem::create_directory(Path);
        else
            WriteBytes(Path, "");
        const timespec Times[2] = {{Changed.toSecsSinceEpoch(), 0}, {Changed.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
    }
    const QString Folder = QString::fromStdString(Tmp.Path().string());
    std::map<std::string, std::pair<std::string, std::string>> Shown;  // name: type, date
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* Model = Dialog ? Dialog->findChild<QFileSystemModel*>() : nullptr;
        if (!Model)
            return;
        const QModelIndex Root = Model->index(Folder);
        if (Model->rowCount(Root) < int(std::size(Cases)))
            return;
        for (int Row = 0; Row < Model->rowCount(Root); ++Row)
            Shown[Model->index(Row, 0, Root).data().toString().toStdString()] = {
                Model->index(Row, 2, Root).data().toString().toStdString(),
                Model->index(Row, 3, Root).data().toString().toStdString()};
        Dialog->reject();
    });
    Poll.start(10);
    TOpenDialog Open(nullptr);
    Open.SetInitialDir(AnsiString::FromUtf8(Tmp.Path().string()));
    EXPECT_FALSE(Open.Execute());
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Shown[C.Name].first, C.Type);
        EXPECT_EQ(Shown[C.Name].second, "05.03.2026 10:07");
    }
}

// The print dialog's field for the file printed into completes the folder
// typed there as the file dialog lists one: by the names alone, opening
// none of the files. Typing "/proc/" there froze the program for good: the
// completion looked into /proc/kmsg to choose its icon.
TEST(Dialogs, PrintDialogCompletesAFileNameOpeningNoFile)
{
    const FolderOfFilesNotToOpen F({"kmsg", "Ценники.pdf", "report", "data.x7q"});
    FileOpenWatch Watch(F.Tmp.Path());
    ASSERT_TRUE(Watch.Watching());
    const QString& Folder = F.Folder;
    bool Completed = false;
    // The folder typed into the field, as the operator types it; closed
    // once the completion lists every file and its list is painted.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        QWidget* Dialog = QApplication::activeModalWidget();
        auto* Field = Dialog ? Dialog->findChild<QLineEdit*>(QStringLiteral("filename")) : nullptr;
        QCompleter* Completer = Field ? Field->completer() : nullptr;
        auto* Model = Completer ? qobject_cast<QFileSystemModel*>(Completer->model()) : nullptr;
        if (!Model)
            return;
        if (Completer->completionPrefix() != Folder + "/") {
            Field->setText(Folder + "/");
            Completer->setCompletionPrefix(Folder + "/");
            Completer->complete();
            return;
        }
        if (Model->rowCount(Model->index(Folder)) < int(F.Names.size()))
            return;
        Completed = true;
        (void)Completer->popup()->grab();
        Completer->popup()->hide();
        qobject_cast<QDialog*>(Dialog)->reject();
    });
    Poll.start(10);
    TPrintDialog Print(nullptr);
    Print.SetPrintToFile(true);
    Print.SetPrintFileName(AnsiString::FromUtf8((F.Tmp.Path() / "Ценники.pdf").string()));
    EXPECT_FALSE(Print.Execute());
    EXPECT_TRUE(Completed);
    EXPECT_EQ(Watch.Touched(), std::vector<std::string>{});
}

// Its "..." button chooses the file in a file dialog that lists the folder
// by the names alone too (it froze the program in /proc as the completion
// did); the file chosen there goes into the field.
TEST(Dialogs, PrintDialogBrowsesForTheFileOpeningNoFile)
{
    const FolderOfFilesNotToOpen F({"kmsg", "Ценники.pdf", "report", "data.x7q"});
    FileOpenWatch Watch(F.Tmp.Path());
    ASSERT_TRUE(Watch.Watching());
    const QString& Folder = F.Folder;
    const QString Chosen = Folder + "/Ведомость.pdf";
    bool Listed = false;
    QString Field;
    QDialog* Print = nullptr;
    int Waits = 0;
    int FocusWaits = 0;
    // The print dialog's "..." pressed, the folder listed in full and
    // painted, a new name chosen there; the field shows it.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        QWidget* Modal = QApplication::activeModalWidget();
        if (!Modal)
            return;
        if (auto* Files = qobject_cast<QFileDialog*>(Modal)) {
            auto* Model = Files->findChild<QFileSystemModel*>();
            if (!Model || Model->rowCount(Model->index(Folder)) < int(F.Names.size()))
                return;
            // Typed into the name field once it has the focus, as the
            // operator types it: selectFile() leaves a focused field alone,
            // and a name typed into a field without the focus leaves the
            // file first chosen in the list chosen.
            auto* Typed = Files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(Typed, nullptr);
            if (!Typed->hasFocus() && ++FocusWaits < 2000) {
                Files->activateWindow();
                Typed->setFocus();
                return;
            }
            Listed = true;
            (void)Files->grab();
            Typed->setText(QFileInfo(Chosen).fileName());
            static_cast<QDialog*>(Files)->accept();
            return;
        }
        auto* Browse = Modal->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
        if (!Browse)
            return;
        if (!Print) {
            Print = qobject_cast<QDialog*>(Modal);
            // Pressed once this poll is over: the file dialog's own loop
            // runs the poll again.
            QTimer::singleShot(0, Browse, &QAbstractButton::click);
            return;
        }
        // The file dialog may come a poll or more after the press, and the
        // field takes the name only once the file dialog's own loop has
        // returned: a poll can run between its close and that return (twenty
        // seconds at most, for a loaded machine).
        auto* Name = Modal->findChild<QLineEdit*>(QStringLiteral("filename"));
        if ((!Listed || Name->text() != Chosen) && ++Waits < 2000)
            return;
        Field = Name->text();
        Print->reject();
    });
    Poll.start(10);
    TPrintDialog Dialog(nullptr);
    Dialog.SetPrintToFile(true);
    Dialog.SetPrintFileName(AnsiString::FromUtf8((F.Tmp.Path() / "Ценники.pdf").string()));
    EXPECT_FALSE(Dialog.Execute());
    EXPECT_TRUE(Listed);
    EXPECT_EQ(Field, Chosen);
    EXPECT_EQ(Watch.Touched(), std::vector<std::string>{});
}

// "*.*" stands for every name in the program's filters, as on the shop's
// earlier systems: "Все файлы" shows the files without a dot in their names
// too. The other patterns keep their meaning.
TEST(Dialogs, FileDialogAllFilesShowsNamesWithoutADot)
{
    struct Case {
        const char* Filter;
        const char* Name;
        bool Shown;
    };
    const Case Cases[] = {
        {"Все файлы|*.*", "README", true},
        {"Все файлы|*.*", "Ticket1.dcr", true},
        {"Файлы шаблонов|*.dcf;*.dcr", "Ticket1.dcr", true},
        {"Файлы шаблонов|*.dcf;*.dcr", "README", false},
        {"Все|*.dcr;*.*", "kmsg", true},
        {"Файлы печати|*.rep", "report.rep.bak", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Filter) + " " + C.Name);
        QStringList Filters;
        QTimer::singleShot(0, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(Dialog, nullptr);
            if (auto* Model = Dialog->findChild<QFileSystemModel*>())
                Filters = Model->nameFilters();
            Dialog->reject();
        });
        TOpenDialog Open(nullptr);
        Open.SetFilter(AnsiString::FromUtf8(C.Filter));
        EXPECT_FALSE(Open.Execute());
        ASSERT_FALSE(Filters.isEmpty());
        EXPECT_EQ(QDir::match(Filters, QString::fromUtf8(C.Name)), C.Shown)
            << Filters.join(' ').toStdString();
    }
}

// A word longer than a message box's line (a file name without blanks, as
// the file dialog names one it refuses) is broken at the box's edge. The
// box's label wraps between words only and cut the name, with the '?'
// marks the message asks the operator to look for.
TEST(Dialogs, MessageBoxesBreakAWordWiderThanTheirLine)
{
    const std::string Name =
        "/srv/shop/накладная_" + std::string(200, 'o') + "_?.xls";
    const AnsiString Text = "Имя файла содержит знаки:\n"_a + AnsiString::FromUtf8(Name);
    const struct {
        const char* Shows;
        std::function<void()> Show;
    } Cases[] = {
        {"MessageBox", [&] { MessageBox(nullptr, Text, "Velkor", MB_OK | MB_ICONERROR); }},
        {"MessageDlg", [&] { MessageDlg(Text, mtError, {mbOK}, 0); }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Shows);
        QString Shown;
        int Needed = 0;
        int Room = 0;
        QTimer Poll;
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            auto* Label = Box ? Box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")) : nullptr;
            if (!Label || !Label->isVisible())
                return;
            Poll.stop();
            Shown = Label->text();
            Room = Label->contentsRect().width();
            Needed = Label->fontMetrics()
                         .boundingRect(QRect(0, 0, Room, 100000), Qt::TextWordWrap, Shown)
                         .width();
            if (const char* Dir = std::getenv("PRICETAGS_PNG_DIR")) {
                QByteArray Png;
                QBuffer Out(&Png);
                Out.open(QIODevice::WriteOnly);
                Box->grab().save(&Out, "PNG");
                WriteBytes(std::filesystem::path(Dir) / (std::string(C.Shows) + "-long-word.png"),
                           std::string(Png.constData(), size_t(Png.size())));
            }
            Box->done(0);
        });
        Poll.start(10);
        C.Show();
        ASSERT_GT(Room, 0) << "the box was seen";
        EXPECT_LE(Needed, Room);
        Shown.remove(QChar(0x200B));
        EXPECT_EQ(Shown.toStdString(), Text.ToUtf8());
    }
}
