/*
 * Shows a "could not start" frame whose only content is a Retry button that calls the given
 * callback. The button is the default button, so Enter retries as well. The page holds a single
 * AccountFrame that fills it with no margins.
 */
#include "main/startup_error_page.h"

#include "shared/ui/account_frame.h"
#include "shared/ui/theme.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

StartupErrorPage::StartupErrorPage(std::function<void()> onRetry, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startupErrorPage"));
    auto* retry = new QPushButton(ui::tr(parent, "Erneut versuchen", "Retry"));
    retry->setObjectName(QStringLiteral("retry"));
    retry->setProperty("role", "filled");
    ui::setThemedIcon(retry, QStringLiteral("refresh"), &ui::ThemeColors::onPrimary);
    retry->setDefault(true);
    // The callback is moved into the lambda, so the connection owns it for as long as the
    // connection lives.
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
    // The frame takes its content as a list of widgets; here that list holds only the Retry
    // button.
    const QList<QWidget*> children{retry};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(
        new AccountFrame(ui::tr(parent, "Pemberwick konnte nicht starten", "Pemberwick could not start"), children,
                         nullptr, this));
}

} // namespace pw
