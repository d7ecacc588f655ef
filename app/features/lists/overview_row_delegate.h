#pragma once

#include <QAbstractItemDelegate>
#include <QPersistentModelIndex>

namespace pw {

struct OverviewRow;

// Where the parts of an overview row lie, in the view's coordinates; empty when the row does not show them.
struct OverviewRowParts {
    QRect card; // the row without the gap below it
    QRect mark; // the list's mark, or the trash symbol's place
    QRect text; // the title and the subtitle below it, or a group's title
    QRect title; // the line of the title
    QRect subtitle; // and of the subtitle
    QRect menu; // the trailing "more" button
};

// Draws the overview's rows: a group's title in the primary colour; a tile with the list's mark (the trash symbol
// for a deleted item), its title on one line, the muted subtitle and the "more" button when the row has a menu.
// A tile takes the selected colour for the open list, a state layer under the pointer and while pressed, and a
// ring when the keyboard put it current. The view says which row the pointer is over and presses.
class OverviewRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // In `font`, the view's.
    OverviewRowParts parts(const QRect& rect, const OverviewRow& row, const QFont& font) const;
    // The row under the pointer and whether it is over the row's menu button; whether a button is held there.
    void setPointer(const QPersistentModelIndex& row, bool onMenu, bool pressed);

private:
    QPersistentModelIndex pointed_;
    bool onMenu_ = false;
    bool pressed_ = false;
};

} // namespace pw
