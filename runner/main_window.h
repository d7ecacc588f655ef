#pragma once

#include <QMainWindow>

// The one main window: hosts the app's view and stays hidden until the app reports its first frame.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    QWidget* view() const { return view_; }

signals:
    // The window went away (closed, or hidden by the program rather than minimised); emitted once. The program ends
    // once the app has closed what it has open.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _gone();

    QWidget* view_;
    bool gone_ = false;
};
