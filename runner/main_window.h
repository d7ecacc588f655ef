#pragma once

#include <QMainWindow>

// The one main window: hosts the app's view and stays hidden until the app reports its first frame. It opens where
// it was when it last went away (the settings' "window/geometry"), always whole on a screen.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;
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
    void _remember();

    QWidget* view_;
    bool gone_ = false;
};
