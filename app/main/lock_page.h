#pragma once

#include <QWidget>

#include <functional>

namespace pw {

// "App locked" with one Unlock button; `onUnlock` gets the page as the screen position of the attempt.
class LockPage : public QWidget {
    Q_OBJECT
public:
    LockPage(std::function<void(QWidget* position)> onUnlock, QWidget* parent = nullptr);
};

} // namespace pw
