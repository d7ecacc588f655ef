#pragma once

// Finding and pressing the list detail's item rows as a user does: by title, at the part of the row they aim for.
#include "features/lists/item_row_delegate.h"
#include "features/lists/item_rows_model.h"
#include "features/lists/item_rows_view.h"

#include <QTest>
#include <QWidget>

namespace pw::test {

// The items' view shown below `root`, if any.
inline ItemRowsView* itemRows(const QWidget* root)
{
    for (auto* view : root->findChildren<ItemRowsView*>()) {
        if (view->isVisibleTo(root->window()))
            return view;
    }
    return nullptr;
}

// The row titled `title` ("2 × Milk") shown below `root`, or an invalid index.
inline QModelIndex itemRow(const QWidget* root, const QString& title)
{
    const ItemRowsView* view = itemRows(root);
    if (!view)
        return {};
    for (int i = 0; i < view->rows()->rowCount(); ++i) {
        const ItemRow& row = view->rows()->row(i);
        if (!row.heading() && row.title == title)
            return view->rows()->index(i);
    }
    return {};
}

// The middle of a part of a row, in the view's viewport.
inline QPoint partOf(const ItemRowsView* view, const QModelIndex& index, QRect ItemRowParts::*part)
{
    return (view->delegate()->parts(view->visualRect(index), view->rows()->row(index.row())).*part).center();
}

inline void clickPart(ItemRowsView* view, const QModelIndex& index, QRect ItemRowParts::*part)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, partOf(view, index, part));
}

} // namespace pw::test
