#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace pw::ui {

// A Material Symbol from the app's resource, drawn in one colour, sharp at every size and device-pixel ratio.
// `name` is an outlined symbol ("lock_open") or a style and name ("rounded/lock"); the names in use are listed in
// shared/ui/icons/icons.cmake. The disabled mode draws the colour at 38 % opacity.
QIcon icon(const QString& name, const QColor& color);

// The same symbol as a pixmap of `logical` size for a screen of `devicePixelRatio`.
QPixmap iconPixmap(const QString& name, const QColor& color, QSize logical, qreal devicePixelRatio);

} // namespace pw::ui
