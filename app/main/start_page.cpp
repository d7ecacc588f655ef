/*
 * Shows a centred product title and one line below it naming the mode: the local-mode sentence for
 * an empty address, otherwise the backend address. The stretches above and below keep both labels
 * in the vertical middle of the page.
 */
#include "main/start_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pw {

StartPage::StartPage(const QString& backendAddress, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("startPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("Pemberwick"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    // The title is 2.5 times the label's default size: a 10-point font becomes 25 points.
    font.setPointSizeF(font.pointSizeF() * 2.5);
    title->setFont(font);
    layout->addWidget(title);
    auto* mode = new QLabel(backendAddress.isEmpty() ? tr("Local mode. Lists are encrypted and stored on this device.")
                                                     : tr("Backend: %1").arg(backendAddress),
                            this);
    mode->setObjectName(QStringLiteral("mode"));
    mode->setAlignment(Qt::AlignCenter);
    layout->addWidget(mode);
    layout->addStretch();
}

} // namespace pw
