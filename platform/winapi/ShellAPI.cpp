/*
 * Turns Qt drag-and-drop on a window's widget into WM_DROPFILES. DragAcceptFiles installs a
 * DropFilter on the widget; on a drop the filter collects the local file names, and Deliver wraps
 * them in a DropData, adds it to the live list and sends the message synchronously. The query
 * functions read only handles in the live list, and DragFinish removes and deletes one, so a
 * handle stays valid only while the message is handled. The Simulate functions send Qt drag events
 * to the widget so that tests go through the same path.
 */
#include "platform/winapi/ShellAPI.h"

#include "platform/winapi/Messages.h"
#include "platform/winapi/WindowPrivate.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Files.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cstring>

struct DropData {
    std::vector<AnsiString> Files;
    /// Per file: whether its name came whole (not with '?' for a character).
    std::vector<bool> Fits;
    // In the window's client pixels, after the frame offset is taken off.
    TPoint Point;
};

namespace {

/// Live drop handles; a handle not in the list is stale and ignored.
std::vector<HDROP>& LiveDrops()
{
    // A function-local static, made on first use and shared by every window.
    static std::vector<HDROP> Drops;
    return Drops;
}

bool IsLiveDrop(HDROP Drop)
{
    const auto& L = LiveDrops();
    // A finished handle is not in the list, so queries on it return their failure values.
    return Drop && std::find(L.begin(), L.end(), Drop) != L.end();
}

bool Deliver(HWND Wnd, const std::vector<AnsiString>& Files, const std::vector<bool>& Fits, TPoint Point)
{
    if (!AcceptsDroppedFiles(Wnd) || Files.empty())
        return false;
    auto* Drop = new DropData {Files, Fits, Point};
    LiveDrops().push_back(Drop);
    // The guard finishes the handle when SendMessage returns; if the receiver already called
    // DragFinish, this second call finds nothing and does nothing.
    struct Finish {
        HDROP D;
        ~Finish() { DragFinish(D); }
    } Guard {Drop};
    SendMessage(Wnd, WM_DROPFILES, reinterpret_cast<WPARAM>(Drop), 0);
    return true;
}

/// Turns Qt's drag-and-drop events of one window into WM_DROPFILES.
class DropFilter : public QObject {
public:
    DropFilter(HWND Wnd, QObject* Parent) : QObject(Parent), FWnd(Wnd) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        bool Done = false;
        Barrier([&] { Done = Filter(Event); });
        return Done;
    }

private:
    bool Filter(QEvent* Event)
    {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* E = static_cast<QDropEvent*>(Event);
            // Accepting DragEnter and DragMove lets Qt deliver the Drop later; returning true
            // stops the widget from seeing the event.
            if (HasLocalFiles(E->mimeData()))
                E->acceptProposedAction();
            else
                E->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* E = static_cast<QDropEvent*>(Event);
            std::vector<AnsiString> Files;
            std::vector<bool> Fits;
            for (const QUrl& U : E->mimeData()->urls())
                if (U.isLocalFile()) {
                    // The name's bytes as on disk: one written in CP1251 (a
                    // folder copied from Windows) is not UTF-8, which
                    // toLocalFile would turn into other characters.
                    const std::string Name =
                        QByteArray::fromPercentEncoding(U.path(QUrl::FullyEncoded).toLatin1()).toStdString();
                    Files.push_back(FileNameOfSys(Name));
                    Fits.push_back(SysFileNameFits(Name));
                }
            // A drop with no local files is refused and sends no message.
            if (Files.empty()) {
                E->ignore();
                return true;
            }
            E->acceptProposedAction();
            const QPoint P = E->position().toPoint();
            const HWND Wnd = FWnd;
            // The client point: the widget holds the frame too.
            const TPoint At {P.x() - Wnd->Client.Left, P.y() - Wnd->Client.Top};
            Deliver(Wnd, Files, Fits, At);
            return true;
        }
        default:
            return false;
        }
    }

    static bool HasLocalFiles(const QMimeData* Data)
    {
        if (!Data || !Data->hasUrls())
            return false;
        for (const QUrl& U : Data->urls())
            if (U.isLocalFile())
                return true;
        return false;
    }

    HWND FWnd;
};

// The filter is created with the widget as parent, so its presence among the children is the only
// record that the window accepts files.
DropFilter* FilterOf(QWidget* W)
{
    for (QObject* C : W->children())
        if (auto* F = dynamic_cast<DropFilter*>(C))
            return F;
    return nullptr;
}

}  // namespace

void DragAcceptFiles(HWND Wnd, BOOL Accept)
{
    if (!IsLiveWindow(Wnd) || !Wnd->Widget)
        return;
    QWidget* W = Wnd->Widget;
    DropFilter* F = FilterOf(W);
    // A repeated Accept call finds the existing filter and installs no second one.
    if (Accept && !F) {
        F = new DropFilter(Wnd, W);
        W->installEventFilter(F);
        W->setAcceptDrops(true);
    } else if (!Accept && F) {
        W->removeEventFilter(F);
        // Deleting the filter also removes it from the widget's children, so FilterOf stops
        // finding it.
        delete F;
        W->setAcceptDrops(false);
    }
}

bool AcceptsDroppedFiles(HWND Wnd)
{
    return IsLiveWindow(Wnd) && Wnd->Widget && FilterOf(Wnd->Widget) != nullptr;
}

UINT DragQueryFile(HDROP Drop, UINT Index, char* Buffer, UINT Size)
{
    if (!IsLiveDrop(Drop))
        return 0;
    if (Index == 0xFFFFFFFFu)
        return static_cast<UINT>(Drop->Files.size());
    if (Index >= Drop->Files.size())
        return 0;
    const AnsiString& Name = Drop->Files[Index];
    const UINT Length = static_cast<UINT>(Name.Length());
    if (!Buffer)
        return Length;
    // With Size 0 nothing is written, not even the terminating 0.
    if (Size == 0)
        return 0;
    // A 10-byte name with Size 8 copies 7 bytes, writes a 0 and returns 7.
    const UINT Copied = std::min(Length, Size - 1);
    std::memcpy(Buffer, Name.c_str(), Copied);
    Buffer[Copied] = 0;
    return Copied;
}

AnsiString DragQueryFileName(HDROP Drop, UINT Index)
{
    if (!IsLiveDrop(Drop) || Index >= Drop->Files.size())
        return AnsiString();
    return Drop->Files[Index];
}

bool DragQueryFileFits(HDROP Drop, UINT Index)
{
    return IsLiveDrop(Drop) && Index < Drop->Fits.size() && Drop->Fits[Index];
}

BOOL DragQueryPoint(HDROP Drop, TPoint& Point)
{
    if (!IsLiveDrop(Drop))
        return false;
    Point = Drop->Point;
    return true;
}

void DragFinish(HDROP Drop)
{
    auto& L = LiveDrops();
    const auto It = std::find(L.begin(), L.end(), Drop);
    if (It == L.end())
        return;
    L.erase(It);
    delete Drop;
}

bool DeliverDroppedFiles(HWND Wnd, const std::vector<AnsiString>& Files, TPoint Point)
{
    // Names given in the program's text are whole.
    return Deliver(Wnd, Files, std::vector<bool>(Files.size(), true), Point);
}

void SimulateDropFiles(HWND Wnd, const std::vector<AnsiString>& Files, TPoint Point)
{
    std::vector<std::string> Names;
    for (const AnsiString& F : Files)
        Names.push_back(SysFileName(F));
    SimulateDropSystemFiles(Wnd, Names, Point);
}

void SimulateDropSystemFiles(HWND Wnd, const std::vector<std::string>& Files, TPoint Point)
{
    if (!IsLiveWindow(Wnd) || !Wnd->Widget)
        return;
    QMimeData Data;
    QList<QUrl> Urls;
    // As a file manager sends them: the name's bytes percent-encoded.
    for (const std::string& F : Files)
        Urls << QUrl::fromEncoded("file://" + QByteArray::fromStdString(F).toPercentEncoding("/"));
    Data.setUrls(Urls);
    // This undoes the client offset that the Drop handler subtracts.
    const QPointF At(Point.X + Wnd->Client.Left, Point.Y + Wnd->Client.Top);
    QDragEnterEvent Enter(At.toPoint(), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Wnd->Widget, &Enter);
    // The filter accepts Enter only when a local file is present; otherwise no Drop is sent.
    if (!Enter.isAccepted())
        return;
    QDropEvent Drop(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Wnd->Widget, &Drop);
}
