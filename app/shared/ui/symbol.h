#pragma once

#include "shared/ui/theme.h"

#include <QString>
#include <QWidget>

namespace pw::ui {

// A symbol of `side` pixels in a colour role of the theme in force, repainted in the new colour on a theme switch.
class Symbol : public QWidget {
    Q_OBJECT
public:
    Symbol(QString name, QColor ThemeColors::*role, int side, QWidget* parent = nullptr);

    void setRole(QColor ThemeColors::*role);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QColor ThemeColors::*role_;
};

} // namespace pw::ui
