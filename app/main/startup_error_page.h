#pragma once

#include <QWidget>

#include <functional>

namespace pw {

// "Pemberwick could not start" with one Retry button. The failure itself is not shown.
class StartupErrorPage : public QWidget {
    Q_OBJECT
public:
    StartupErrorPage(std::function<void()> onRetry, QWidget* parent = nullptr);
};

} // namespace pw
