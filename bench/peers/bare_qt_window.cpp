// The peer of the program's start: a bare Qt window, nothing in it but its
// background, started cold in a process of its own. It starts maximized, as
// the program's main window does, so on the same screen it is at least as
// large as the program's (which keeps a frame around it).
//
//     bare_qt_window [--menu-table]
//
// With --menu-table the window is a main window with a menu bar of four
// menus and a table of 1 000 rows of 8 text columns filling it, as the
// program's main window shows its invoice: the peer of a start whose
// window holds what the program's holds.
//
// Like the program under PRICETAGS_QUIT_AFTER_MS=1, it shows its window and
// closes it at the first tick of a 1 ms timer after the window was painted,
// then ends.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <cstring>

namespace {

class BareWindow : public QWidget {
public:
    bool Painted = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.fillRect(rect(), palette().window());
        Painted = true;
    }
};

// A table that notes its first paint.
class Table : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    bool Painted = false;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        QTableWidget::paintEvent(Event);
        Painted = true;
    }
};

// Closes Window at the first tick after Painted() holds. The window takes
// the screen's free area before it shows: without a window manager (Xvfb)
// nothing maximizes it, and it would stay at Qt's default size, a fraction
// of the program's.
template <typename Fn>
int RunUntilPainted(QApplication& App, QWidget& Window, Fn Painted)
{
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        Window.setGeometry(Screen->availableGeometry());
    Window.showMaximized();
    QTimer Quit;
    QObject::connect(&Quit, &QTimer::timeout, &Window, [&] {
        if (!Painted())
            return;
        Quit.stop();
        Window.close();
    });
    Quit.start(1);
    return App.exec();
}

int RunMenuAndTable(QApplication& App)
{
    QMainWindow Window;
    const char* const Menus[] = {"Файл", "Правка", "Вид", "Справка"};
    for (const char* Name : Menus) {
        QMenu* Menu = Window.menuBar()->addMenu(QString::fromUtf8(Name));
        for (int I = 1; I <= 8; ++I)
            Menu->addAction(QString::fromUtf8(Name) + QString::number(I));
    }
    auto* Grid = new Table(1000, 8, &Window);
    for (int R = 0; R < 1000; ++R)
        for (int C = 0; C < 8; ++C)
            Grid->setItem(R, C, new QTableWidgetItem(QString::fromUtf8("Товар %1/%2").arg(R).arg(C)));
    Window.setCentralWidget(Grid);
    return RunUntilPainted(App, Window, [Grid] { return Grid->Painted; });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--menu-table") == 0)
        return RunMenuAndTable(App);
    BareWindow Window;
    return RunUntilPainted(App, Window, [&Window] { return Window.Painted; });
}
