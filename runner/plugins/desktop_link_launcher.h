#pragma once

#include "platform/link_launcher.h"

// Opens addresses in the desktop's default browser.
class DesktopLinkLauncher final : public pw::LinkLauncher {
public:
    bool open(const QUrl& address) override;
};
