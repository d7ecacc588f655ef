/*
 * Builds one full-width, clickable list row: a 24-pixel symbol, then a column with an eliding
 * label and, on demand, a muted supporting line. Both text setters also set the accessible name or
 * description, so assistive tools read the same text. The size hints take the layout's size and
 * raise the height to at least 48.
 */
#include "shared/ui/list_row.h"

#include "shared/ui/elided_label.h"
#include "shared/ui/symbol.h"
#include "shared/ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace pw::ui {

namespace {

constexpr int rowHeight = 48;

} // namespace

ListRow::ListRow(const QString& iconName, const QString& text, QMargins padding, QWidget* parent)
    : QPushButton(parent), label_(new ElidedLabel(1, this)), texts_(new QVBoxLayout)
{
    setProperty("role", "listRow");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    // An all-zero padding counts as unset and becomes 16 before and 24 after, so exactly zero
    // padding cannot be requested.
    layout->setContentsMargins(padding.isNull() ? QMargins(16, 0, 24, 0) : padding);
    layout->setSpacing(16);
    layout->addWidget(new Symbol(iconName, &ThemeColors::onSurfaceVariant, 24, this));
    texts_->setSpacing(0);
    texts_->setContentsMargins(0, 8, 0, 8);
    texts_->addWidget(label_);
    layout->addLayout(texts_, 1);
    setLabel(text);
}

void ListRow::setSupportingText(const QString& text)
{
    // The supporting label is created on the first call and added under the main label; later
    // calls only replace its text.
    if (!supporting_) {
        supporting_ = new ElidedLabel(0, this);
        supporting_->setProperty("role", "muted");
        texts_->addWidget(supporting_);
    }
    supporting_->setText(text);
    setAccessibleDescription(text);
}

void ListRow::setLabel(const QString& text)
{
    label_->setText(text);
    setAccessibleName(text);
}

QSize ListRow::sizeHint() const
{
    const QSize content = layout()->sizeHint();
    // For example, content 40 high gives 48; a label plus a two-line supporting text 64 high stays
    // 64.
    return { content.width(), std::max(content.height(), rowHeight) };
}

QSize ListRow::minimumSizeHint() const
{
    const QSize content = layout()->minimumSize();
    return { content.width(), std::max(content.height(), rowHeight) };
}

} // namespace pw::ui
