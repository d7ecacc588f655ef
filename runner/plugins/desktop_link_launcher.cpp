#include "plugins/desktop_link_launcher.h"

#include <QDesktopServices>

bool DesktopLinkLauncher::open(const QUrl& address)
{
    return QDesktopServices::openUrl(address);
}
