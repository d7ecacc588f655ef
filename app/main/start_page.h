#pragma once

#include <QWidget>

namespace pw {

// The page the app shows while its screens are still being built: the product name and whether a backend is set.
class StartPage : public QWidget {
    Q_OBJECT
public:
    explicit StartPage(bool hasBackend, QWidget* parent = nullptr);
};

} // namespace pw
