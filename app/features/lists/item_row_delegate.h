#pragma once

#include "shared/ui/elided_lines.h"

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>

#include <array>
#include <utility>

namespace pw {

struct ItemRow;

// Where the parts of an item's row lie, in the view's coordinates; empty when the row does not show them.
struct ItemRowParts {
    QRect card; // the row without the gap below it
    QRect check;
    QRect text;
    QRect note;
    QRect handle;
};

// Draws an item of the list detail as a card: check box, title (wrapped to three lines, struck through and muted
// when done), priority, note button and drag handle, in the theme's colours; the current row of a focused view
// takes the selected colour. A title that fits one line needs no text layout to size its row, so a long list is
// laid out without wrapping every title; wrapped titles are kept per width.
class ItemRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    using QAbstractItemDelegate::QAbstractItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;
    // The completed group's toggle, shown over its heading row.
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    ItemRowParts parts(const QRect& rect, const ItemRow& row) const;
    // The title as shown in a text area `width` pixels wide.
    const ui::ElidedLines& titleLines(const QString& title, const QFont& font, int width) const;

private:
    // Forgets what was measured in another font.
    void _use(const QFont& font) const;
    bool _fitsOneLine(const QString& title, int width) const;

    mutable QFont font_;
    mutable int fontCount_ = 0; // fonts measured in so far: what a row's measured height names
    mutable int lineHeight_ = 0;
    mutable int lineSpacing_ = 0;
    mutable QHash<std::pair<int, QString>, ui::ElidedLines> lines_; // by text width and title, in font_
    mutable std::array<int, 0x300> advances_ {}; // of single characters in font_, 0: not yet
};

} // namespace pw
