/*
 * Creates a parentless tool button tagged with role "icon" for the style sheet; it gains a parent
 * once placed in a layout. Its symbol is tinted onSurfaceVariant through setThemedIcon.
 */
#include "shared/ui/icon_button.h"

#include "shared/ui/theme.h"
#include "shared/ui/themed_icon.h"

#include <QToolButton>

namespace pw::ui {

QToolButton* iconButton(const QString& icon, const QString& tip, const QString& name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setProperty("role", "icon");
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    setThemedIcon(button, icon, &ThemeColors::onSurfaceVariant);
    return button;
}

} // namespace pw::ui
