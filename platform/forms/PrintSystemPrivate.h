#pragma once

// The print system's interface (see PrintSystem.h), shared by the printer
// and dialogs of this layer and the module of platform/print that
// implements it over Qt's print support. The module is built against Qt
// alone: nothing here may name a type of our static libraries, whose globals
// it would otherwise carry a second copy of.

#include "platform/forms/PrintSystem.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QPaintDevice;
class QWidget;

/// One printer of the system, set up for a job or for reading its
/// capabilities. Destroying it ends a job still open on its device.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    /// The printer as a paint device (a QPagedPaintDevice); owned by this.
    virtual QPaintDevice* PaintDevice() = 0;
    /// The system knows the printer and can print on it.
    virtual bool Valid() const = 0;
    virtual void SetDocName(const QString& Name) = 0;
    virtual void SetCopyCount(int Copies) = 0;
    /// The job was cancelled by the system or failed there.
    virtual bool Failed() const = 0;
    /// Drops the job on the printer.
    virtual void Abort() = 0;
};

/// Shows a dialog the module built (the caller titles it and runs it
/// modally); QDialog::Accepted or QDialog::Rejected.
using PrintDialogRunner = std::function<int(QDialog& Dialog)>;

enum class PrintRangeChoice { AllPages, PageNums, Selection };

/// The print dialog's settings going in and, once accepted, coming out.
struct PrintDialogSettings {
    QString PrinterName;  // "" = the default printer
    int Copies = 1;
    bool Collate = false;
    /// The last page first ("Обратный порядок").
    bool ReverseOrder = false;
    /// The file printed into; "" = a printer.
    QString OutputFile;
    /// The pages offered, when MaxPage > 0.
    int MinPage = 0;
    int MaxPage = 0;
    /// Offer a page range, starting with FromPage..ToPage.
    bool PageRangeOffered = false;
    int FromPage = 0;
    int ToPage = 0;
    bool SelectionOffered = false;
    bool PrintToFileOffered = true;
    /// Set from the dialog's choice.
    PrintRangeChoice Range = PrintRangeChoice::AllPages;
};

/// The page set-up dialog's starting page, in millimetres.
struct PageSetupSettings {
    /// The page as it prints: wider than high is the paper turned; 0
    /// keeps the printer's own.
    double PaperWidth = 0;
    double PaperHeight = 0;
    double MarginLeft = 0;
    double MarginTop = 0;
    double MarginRight = 0;
    double MarginBottom = 0;
};

class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    virtual QStringList PrinterNames() = 0;
    /// "" when no printer is the default.
    virtual QString DefaultPrinterName() = 0;
    /// The printer Name at high resolution in the given orientation; never
    /// null (an unknown name gives a printer that is not Valid).
    virtual std::unique_ptr<PrinterDevice> NewPrinter(const QString& Name,
                                                      bool Landscape) = 0;
    /// The print dialog parented by Parent (may be null), run by Run; on
    /// acceptance Settings holds the choice and true is returned.
    virtual bool RunPrintDialog(QWidget* Parent, PrintDialogSettings& Settings,
                                const PrintDialogRunner& Run) = 0;
    /// The printer choice alone; PrinterName in and out.
    virtual bool RunPrinterSetupDialog(QWidget* Parent, QString& PrinterName,
                                       const PrintDialogRunner& Run) = 0;
    virtual bool RunPageSetupDialog(QWidget* Parent, const PageSetupSettings& Settings,
                                    const PrintDialogRunner& Run) = 0;
};

/// The module's one exported function (extern "C", named
/// PrintSystemFactoryName): the print system, living as long as the process
/// (never freed; the module is never unloaded).
using PrintSystemFactory = PrintSystem* (*)();
inline constexpr char PrintSystemFactoryName[] = "PricetagsPrintSystem";
