#pragma once

#include <QUrl>

namespace pw {

// Hands an address to the system's default browser.
class LinkLauncher {
public:
    virtual ~LinkLauncher() = default;
    // False when the system could not open it.
    virtual bool open(const QUrl& address) = 0;
};

} // namespace pw
