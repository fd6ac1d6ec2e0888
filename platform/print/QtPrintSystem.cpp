// The print system over Qt's print support: the module the program loads
// the first time it needs a printer or a print dialog (see
// platform/forms/PrintSystem.h). Qt only: it links none of our libraries.

#include "platform/forms/PrintSystemPrivate.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSet>
#include <QSizeF>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

namespace {

class QtPrinterDevice final : public PrinterDevice {
public:
    QtPrinterDevice(const QString& Name, bool Landscape) : FPrinter(QPrinter::HighResolution)
    {
        FPrinter.setPrinterName(Name);
        FPrinter.setPageOrientation(Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    QPaintDevice* PaintDevice() override { return &FPrinter; }
    bool Valid() const override { return FPrinter.isValid(); }
    void SetDocName(const QString& Name) override { FPrinter.setDocName(Name); }
    void SetCopyCount(int Copies) override { FPrinter.setCopyCount(Copies); }
    bool Failed() const override
    {
        const QPrinter::PrinterState State = FPrinter.printerState();
        return State == QPrinter::Aborted || State == QPrinter::Error;
    }
    void Abort() override { FPrinter.abort(); }

private:
    QPrinter FPrinter;
};

/// Hides again a widget it watches whenever it is shown.
class KeptHidden final : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::ShowToParent)
            static_cast<QWidget*>(Watched)->hide();
        return false;
    }
};

/// Where a caption marks its key letter with "&" ("&&" is one "&"); -1
/// when it marks none.
int KeyMark(const QString& Text)
{
    for (int I = 0; I + 1 < Text.size(); ++I) {
        if (Text[I] != QLatin1Char('&'))
            continue;
        if (Text[I + 1] != QLatin1Char('&'))
            return I;
        ++I;
    }
    return -1;
}

/// The key letter of a caption in lower case; none when it marks none.
QChar KeyLetter(const QString& Text)
{
    const int At = KeyMark(Text);
    return At < 0 ? QChar() : Text[At + 1].toLower();
}

/// Gives each button of Dialog but the default one a key letter no other
/// caption of the dialog marks. Qt's Russian texts mark both "Параметры >>"
/// and "Печать" with "П": Alt+П would only move the focus between them. A
/// button whose letter is taken marks the first letter of its text still
/// free, or none; the captions it toggles (">>", "<<") are marked again.
void KeepKeyLettersOwn(QDialog& Dialog)
{
    const auto Taken = [&Dialog](const QObject* Except) {
        QSet<QChar> Letters;
        for (const QAbstractButton* B : Dialog.findChildren<QAbstractButton*>())
            if (B != Except)
                Letters.insert(KeyLetter(B->text()));
        for (const QLabel* L : Dialog.findChildren<QLabel*>())
            Letters.insert(KeyLetter(L->text()));
        for (const QGroupBox* G : Dialog.findChildren<QGroupBox*>())
            Letters.insert(KeyLetter(G->title()));
        return Letters;
    };
    const auto Mark = [Taken](QAbstractButton* B) {
        const QChar Own = KeyLetter(B->text());
        const QSet<QChar> Others = Taken(B);
        if (Own.isNull() || !Others.contains(Own))
            return;
        QString Text = B->text();
        Text.remove(KeyMark(Text), 1);
        for (int I = 0; I < Text.size(); ++I)
            if (Text[I].isLetter() && !Others.contains(Text[I].toLower())) {
                Text.insert(I, QLatin1Char('&'));
                break;
            }
        B->setText(Text);
    };
    for (QPushButton* B : Dialog.findChildren<QPushButton*>()) {
        if (B->isDefault() || KeyLetter(B->text()).isNull())
            continue;
        Mark(B);
        // Connected after the dialog's own handler, which sets the text anew.
        QObject::connect(B, &QAbstractButton::clicked, B, [Mark, B] { Mark(B); });
    }
}

class QtPrintSystem final : public PrintSystem {
public:
    QStringList PrinterNames() override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }

    std::unique_ptr<PrinterDevice> NewPrinter(const QString& Name, bool Landscape) override
    {
        return std::make_unique<QtPrinterDevice>(Name, Landscape);
    }

    bool RunPrintDialog(QWidget* Parent, PrintDialogSettings& S,
                        const PrintDialogRunner& Run) override
    {
        QPrinter Printer;
        if (!S.PrinterName.isEmpty())
            Printer.setPrinterName(S.PrinterName);
        Printer.setCopyCount(std::max(S.Copies, 1));
        Printer.setCollateCopies(S.Collate);
        Printer.setPageOrder(S.ReverseOrder ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        if (!S.OutputFile.isEmpty())
            Printer.setOutputFileName(S.OutputFile);
        KeptHidden Hider;
        QPrintDialog Dialog(&Printer, Parent);
        // The printer's properties (paper, orientation, margins, a printer's
        // own options) would be set on this dialog's QPrinter alone: a job
        // goes to the printer chosen on its own paper, into a PDF file on
        // A4, a report's page as its own set-up has it. Not offered, rather
        // than chosen and dropped; the dialog shows the button again as it
        // goes up.
        if (auto* Properties = Dialog.findChild<QPushButton*>(QStringLiteral("properties"))) {
            Properties->hide();
            Properties->installEventFilter(&Hider);
        }
        // The print takes the printer or file, the pages from..to, the
        // copies, their collation and order from the dialog, nothing else.
        // The colour mode and two-sided printing (its "Параметры" tab), a
        // list of pages and the odd or even pages alone would likewise stay
        // on this QPrinter: the PDF writer draws the pages as they are and a
        // printer's job is set up anew. Not offered either.
        if (auto* Tabs = Dialog.findChild<QTabWidget*>(QStringLiteral("tabs")))
            if (auto* Options = Dialog.findChild<QWidget*>(QStringLiteral("optionsTab")))
                if (const int Tab = Tabs->indexOf(Options); Tab >= 0)
                    Tabs->setTabVisible(Tab, false);
        for (const char* Name : {"pagesRadioButton", "pagesLineEdit", "pageSetLabel", "pageSetCombo"})
            if (auto* W = Dialog.findChild<QWidget*>(QLatin1String(Name))) {
                W->hide();
                W->installEventFilter(&Hider);
            }
        if (S.MaxPage > 0)
            Dialog.setMinMax(S.MinPage, S.MaxPage);
        if (S.PageRangeOffered) {
            Dialog.setOption(QAbstractPrintDialog::PrintPageRange);
            Printer.setFromTo(S.FromPage, S.ToPage);
        }
        Dialog.setOption(QAbstractPrintDialog::PrintSelection, S.SelectionOffered);
        Dialog.setOption(QAbstractPrintDialog::PrintToFile, S.PrintToFileOffered);
        KeepKeyLettersOwn(Dialog);
        if (Run(Dialog) != QDialog::Accepted)
            return false;
        S.Copies = Printer.copyCount();
        S.Collate = Printer.collateCopies();
        S.ReverseOrder = Printer.pageOrder() == QPrinter::LastPageFirst;
        S.PrinterName = Printer.printerName();
        S.OutputFile = Printer.outputFileName();
        switch (Dialog.printRange()) {
        case QAbstractPrintDialog::PageRange: {
            S.Range = PrintRangeChoice::PageNums;
            S.FromPage = Dialog.fromPage();
            S.ToPage = Dialog.toPage();
            // The dialog makes a range given backwards (from 5 to 2) end
            // at its start, one page; its fields still say which pages
            // were meant, and the caller puts them in order.
            const auto* From = Dialog.findChild<QSpinBox*>(QStringLiteral("from"));
            const auto* To = Dialog.findChild<QSpinBox*>(QStringLiteral("to"));
            if (From && To && From->value() == S.FromPage && To->value() < S.FromPage)
                S.ToPage = To->value();
            break;
        }
        case QAbstractPrintDialog::Selection: S.Range = PrintRangeChoice::Selection; break;
        case QAbstractPrintDialog::AllPages:
        case QAbstractPrintDialog::CurrentPage: S.Range = PrintRangeChoice::AllPages; break;
        }
        return true;
    }

    bool RunPrinterSetupDialog(QWidget* Parent, QString& PrinterName,
                               const PrintDialogRunner& Run) override
    {
        QPrinter Printer;
        if (!PrinterName.isEmpty())
            Printer.setPrinterName(PrinterName);
        QPrintDialog Dialog(&Printer, Parent);
        if (Run(Dialog) != QDialog::Accepted)
            return false;
        PrinterName = Printer.printerName();
        return true;
    }

    bool RunPageSetupDialog(QWidget* Parent, const PageSetupSettings& S,
                            const PrintDialogRunner& Run) override
    {
        QPrinter Printer;
        if (S.PaperWidth > 0 && S.PaperHeight > 0) {
            // A paper wider than high is a sheet turned: given as it stands
            // it showed as a tall sheet ("Книжная") of that width, or as A4
            // upright for A4 turned. The margins follow the turn, so they
            // are set after it.
            const bool Turned = S.PaperWidth > S.PaperHeight;
            const QSizeF Upright(std::min(S.PaperWidth, S.PaperHeight),
                                 std::max(S.PaperWidth, S.PaperHeight));
            Printer.setPageSize(QPageSize(Upright, QPageSize::Millimeter));
            Printer.setPageOrientation(Turned ? QPageLayout::Landscape : QPageLayout::Portrait);
        }
        Printer.setPageMargins(QMarginsF(S.MarginLeft, S.MarginTop, S.MarginRight, S.MarginBottom),
                               QPageLayout::Millimeter);
        QPageSetupDialog Dialog(&Printer, Parent);
        return Run(Dialog) == QDialog::Accepted;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PrintSystem* PricetagsPrintSystem()
{
    static QtPrintSystem System;
    return &System;
}
