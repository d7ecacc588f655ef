/*
 * Builds the program's icon as the theme's entry, with bundled PNGs of every listed size as the
 * fallback, and sets it as the window icon along with the desktop file name.
 */
#include "app_icon.h"

#include <QGuiApplication>

const std::vector<int>& appIconSizes()
{
    static const std::vector<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

QIcon appIcon()
{
    QIcon bundled;
    for (const int size : appIconSizes())
        bundled.addFile(QStringLiteral(":/pemberwick/icon/%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("pemberwick"), bundled);
}

void useAppIcon()
{
    QGuiApplication::setWindowIcon(appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("pemberwick"));
}
