/*
 * Shows a person's text elided in the middle to the label's width, with the full text as tooltip
 * and accessible name. It asks for the full text's width up to 360 px, shrinks down to four
 * ellipsis widths, and elides again on each resize.
 */
#include "features/lists/person_label.h"

#include <QResizeEvent>

#include <algorithm>

namespace pw {

namespace {

constexpr int widestHint = 360;

} // namespace

PersonLabel::PersonLabel(const QString& text, QWidget* parent)
    : QLabel(parent), full_(text)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(text);
    setAccessibleName(text);
    _elide();
}

QSize PersonLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    return { std::min(fontMetrics().horizontalAdvance(full_) + 2, widestHint), hint.height() };
}

QSize PersonLabel::minimumSizeHint() const
{
    return { fontMetrics().horizontalAdvance(QStringLiteral("…")) * 4, QLabel::minimumSizeHint().height() };
}

void PersonLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void PersonLabel::_elide()
{
    // Before the label is shown, its width is not the laid-out one, so it elides to the widest
    // hint instead.
    const int room = width() > 0 && isVisible() ? width() : widestHint;
    setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, room));
}

} // namespace pw
