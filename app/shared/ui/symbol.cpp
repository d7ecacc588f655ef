/*
 * Paints one named symbol, square and of fixed size, in a theme colour role.
 */
#include "shared/ui/symbol.h"

#include "shared/ui/icons.h"

#include <QPainter>

namespace pw::ui {

Symbol::Symbol(QString name, QColor ThemeColors::*role, int side, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), role_(role)
{
    setFixedSize(side, side);
}

void Symbol::setRole(QColor ThemeColors::*role)
{
    role_ = role;
    update();
}

// The colour is looked up again on each paint, at the brightness in force at this widget, and
// disabled widgets use the faded mode.
void Symbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    icon(name_, themeColors(brightnessAt(this)).*role_)
        .paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace pw::ui
