#pragma once

#include <QCoroTask>
#include <QString>

namespace pw {
class LinkLauncher;
}

namespace pw::ui {

// Hands an https address with a host to the browser; anything else, or a launcher that cannot open it, fails with
// the state error "url_unavailable". A failure the launcher raises itself propagates unchanged.
QCoro::Task<> openWeb(LinkLauncher& launcher, QString address);

} // namespace pw::ui
