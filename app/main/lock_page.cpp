/*
 * Builds the lock screen: an account frame holding a single filled, default Unlock button whose
 * click passes this page to the unlock callback as the place the attempt starts from.
 */
#include "main/lock_page.h"

#include "shared/ui/account_frame.h"
#include "shared/ui/theme.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

LockPage::LockPage(std::function<void(QWidget* position)> onUnlock, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("lockPage"));
    auto* unlock = new QPushButton(ui::tr(parent, "Entsperren", "Unlock"));
    unlock->setObjectName(QStringLiteral("unlock"));
    unlock->setProperty("role", "filled");
    ui::setThemedIcon(unlock, QStringLiteral("lock_open"), &ui::ThemeColors::onPrimary);
    // Default, so Enter on the page presses Unlock.
    unlock->setDefault(true);
    // The callback is moved into the lambda, which keeps it for as long as the connection lasts.
    connect(unlock, &QPushButton::clicked, this, [this, onUnlock = std::move(onUnlock)] { onUnlock(this); });
    const QList<QWidget*> children{unlock};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AccountFrame(ui::tr(parent, "App gesperrt", "App locked"), children, nullptr, this));
}

} // namespace pw
