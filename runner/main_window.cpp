#include "main_window.h"

#include "screen_fit.h"

#include <QAction>
#include <QCloseEvent>
#include <QHideEvent>
#include <QKeySequence>
#include <QSettings>

namespace {

constexpr const char* geometryKey = "window/geometry";

} // namespace

MainWindow::MainWindow() : view_(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Pemberwick"));
    setObjectName(QStringLiteral("mainWindow"));
    view_->setObjectName(QStringLiteral("appView"));
    setCentralWidget(view_);
    move(10, 10);
    resize(1280, 720);
    restoreGeometry(QSettings().value(QString::fromLatin1(geometryKey)).toByteArray());
    keepOnScreen(this);
    // The platform's Quit key (Ctrl+Q here) closes the window the normal way, which ends the program.
    auto* quit = new QAction(this);
    quit->setObjectName(QStringLiteral("quit"));
    // The standard binding, and Ctrl+Q where the platform's theme defines none.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
        keys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcuts(keys);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
}

MainWindow::~MainWindow()
{
    // Ended without going away first (a termination signal): still where it was.
    if (!gone_ && isVisible())
        _remember();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        _gone();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    // The window system hides a minimised window on its own (a spontaneous event); only the program's hide counts.
    if (!event->spontaneous())
        _gone();
}

void MainWindow::_gone()
{
    if (gone_)
        return;
    gone_ = true;
    _remember();
    emit closed();
}

void MainWindow::_remember()
{
    QSettings().setValue(QString::fromLatin1(geometryKey), saveGeometry());
}
