#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace pw {

// Sees every pointer press and key event aimed at `area` or anything it opened (dialogs included), without
// consuming them. Pointer movement alone is no activity. Lives as long as `area`.
class ActivityFilter : public QObject {
    Q_OBJECT
public:
    ActivityFilter(QWidget* area, std::function<void()> onActivity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* area_;
    std::function<void()> onActivity_;
};

} // namespace pw
