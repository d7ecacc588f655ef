/*
 * A collapsible section. The header button toggles the body widget's visibility. The expanded
 * state is the body's own hidden flag, so no separate field can fall out of step. setExpanded
 * updates the visibility, the accessible description and the chevron icon together.
 */
#include "shared/ui/expander.h"

#include "shared/ui/themed_icon.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pw::ui {

Expander::Expander(const QString& name, const QString& title, QWidget* parent)
    : QWidget(parent), header_(new QPushButton(title, this)), body_(new QWidget(this)), content_(new QVBoxLayout(body_))
{
    setObjectName(name);
    header_->setObjectName(name + QStringLiteral("Header"));
    header_->setProperty("role", "listRow");
    header_->setLayoutDirection(Qt::RightToLeft); // the chevron at the far end
    header_->setAutoDefault(false);
    content_->setContentsMargins(0, 4, 0, 4);
    content_->setSpacing(10);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(header_);
    column->addWidget(body_);
    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!expanded()); });
    // Starts collapsed, which also sets the first chevron and description.
    setExpanded(false);
}

bool Expander::expanded() const
{
    // isHidden reflects the explicit hide, so the state reads correctly even before the expander
    // itself is shown, when isVisible would be false.
    return !body_->isHidden();
}

void Expander::setExpanded(bool expanded)
{
    body_->setVisible(expanded);
    header_->setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    setThemedIcon(header_, expanded ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
        &ThemeColors::onSurfaceVariant);
}

} // namespace pw::ui
