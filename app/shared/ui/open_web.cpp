/*
 * Checks that an address can be opened, then hands it to the launcher.
 */
#include "shared/ui/open_web.h"

#include "core/common/errors.h"
#include "platform/link_launcher.h"

#include <QUrl>

namespace pw::ui {

QCoro::Task<> openWeb(LinkLauncher& launcher, QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    const bool openable = url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
    if (!openable || !launcher.open(url))
        throw StateError("url_unavailable");
    co_return;
}

} // namespace pw::ui
