#pragma once

#include <QMainWindow>

// The one main window: hosts the app's view and stays hidden until the app reports its first frame.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    QWidget* view() const { return view_; }

private:
    QWidget* view_;
};
