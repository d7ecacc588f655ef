#pragma once

#include <QWidget>

namespace pw {

// The page the app shows while its screens are still being built: the product name and the backend in use.
class StartPage : public QWidget {
    Q_OBJECT
public:
    // An empty address means local mode.
    explicit StartPage(const QString& backendAddress, QWidget* parent = nullptr);
};

} // namespace pw
