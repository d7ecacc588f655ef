#include "main_window.h"

MainWindow::MainWindow() : view_(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Pemberwick"));
    setObjectName(QStringLiteral("mainWindow"));
    view_->setObjectName(QStringLiteral("appView"));
    setCentralWidget(view_);
    move(10, 10);
    resize(1280, 720);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    emit closed();
}
