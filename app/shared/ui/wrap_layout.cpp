/*
 * Flows its items into horizontally centred lines, wrapping when the next size hint would pass the
 * width. heightForWidth runs the same arrange pass without placing anything, so the height it
 * reports for a width matches what setGeometry later produces. The layout owns its items and
 * deletes them on destruction unless takeAt handed them back first.
 */
#include "shared/ui/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace pw::ui {

WrapLayout::WrapLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

WrapLayout::~WrapLayout()
{
    qDeleteAll(items_);
}

void WrapLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

int WrapLayout::count() const
{
    return static_cast<int>(items_.size());
}

QLayoutItem* WrapLayout::itemAt(int index) const
{
    // value() returns nullptr out of range, which is how QLayout callers detect the end of the
    // items.
    return items_.value(index);
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations WrapLayout::expandingDirections() const
{
    return {};
}

bool WrapLayout::hasHeightForWidth() const
{
    return true;
}

int WrapLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrapLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        // The preferred size is every item on one line.
        width += hint.width() + (width > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize WrapLayout::minimumSize() const
{
    // Only the widest single item is required, since each item can get a line of its own.
    QSize widest;
    for (const QLayoutItem* item : items_)
        widest = widest.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return widest + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int top = area.top();
    qsizetype first = 0;
    while (first < items_.size()) {
        // Take items into the line while they fit; a line holds at least one.
        qsizetype end = first;
        int lineWidth = 0;
        int lineHeight = 0;
        while (end < items_.size()) {
            const QSize hint = items_[end]->sizeHint();
            const int widened = lineWidth + (end > first ? spacing() : 0) + hint.width();
            // The first item of a line is always taken, even when wider than the area, so each
            // pass advances.
            if (end > first && widened > area.width())
                break;
            lineWidth = widened;
            lineHeight = std::max(lineHeight, hint.height());
            ++end;
        }
        if (apply) {
            // A 240 px line in a 300 px area starts 30 px in; a line wider than the area starts at
            // its left edge.
            int x = area.left() + std::max(0, (area.width() - lineWidth) / 2);
            for (qsizetype i = first; i < end; ++i) {
                const QSize hint = items_[i]->sizeHint();
                // An item wider than the area is squeezed to the area's width.
                const int width = std::min(hint.width(), area.width());
                items_[i]->setGeometry(QRect(x, top + (lineHeight - hint.height()) / 2, width, hint.height()));
                x += width + spacing();
            }
        }
        top += lineHeight + spacing();
        first = end;
    }
    const QMargins m = contentsMargins();
    // Removes the spacing added after the last line. Two 40 px lines with 8 px spacing and no
    // margins give top 96, and 88 is returned. With no items the result is just the top and bottom
    // margins.
    return top - (items_.isEmpty() ? 0 : spacing()) - rect.top() + m.bottom();
}

} // namespace pw::ui
