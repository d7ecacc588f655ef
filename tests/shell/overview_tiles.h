#pragma once

// Finding and pressing the workspace overview's rows as a user does: by title, at the part of the row they aim for.
#include "features/lists/overview_row.h"
#include "features/lists/overview_row_delegate.h"
#include "features/lists/overview_rows_model.h"
#include "features/lists/overview_view.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

namespace pw::test {

// One row of the overview as the view shows it; stays the same row while the model updates it in place.
struct Tile {
    OverviewView* view = nullptr;
    QPersistentModelIndex index;

    bool operator==(std::nullptr_t) const { return !index.isValid(); }
    bool operator==(const Tile& other) const { return view == other.view && index == other.index; }
    const OverviewRow& content() const { return view->rows()->row(index.row()); }
    // Whether the row shows its "more" button.
    bool hasMenu() const
    {
        return !view->delegate()->parts(view->visualRect(index), content(), view->font()).menu.isNull();
    }
    bool hasFocus() const { return view->hasFocus() && view->currentIndex() == index; }
    void setFocus() const
    {
        view->setCurrentIndex(index);
        view->setFocus();
    }
    // The middle of a part of the row, in the view's viewport, once the row is scrolled into view.
    QPoint at(QRect OverviewRowParts::*part) const
    {
        view->scrollTo(index);
        return (view->delegate()->parts(view->visualRect(index), content(), view->font()).*part).center();
    }
};

// The overview's rows shown below `root`, if any.
inline OverviewView* overviewTiles(const QWidget* root)
{
    for (auto* view : root->findChildren<OverviewView*>()) {
        if (view->isVisibleTo(root->window()))
            return view;
    }
    return nullptr;
}

// The shown tile titled `title` below `root`; compares equal to nullptr when there is none.
inline Tile tileIn(const QWidget* root, const std::string& title)
{
    OverviewView* view = overviewTiles(root);
    if (!view)
        return {};
    for (int i = 0; i < view->rows()->rowCount(); ++i) {
        const OverviewRow& row = view->rows()->row(i);
        if (row.tile() && row.title.toStdString() == title)
            return { view, view->rows()->index(i) };
    }
    return {};
}

// The titles of the shown tiles, top to bottom.
inline std::vector<std::string> tileTitles(const QWidget* root)
{
    std::vector<std::string> titles;
    if (OverviewView* view = overviewTiles(root)) {
        for (const OverviewRow& row : view->rows()->rows()) {
            if (row.tile())
                titles.push_back(row.title.toStdString());
        }
    }
    return titles;
}

// The text of the shown group title `id` ("groupTitle0" … "groupTitle2", "archivedTitle", "deletedItemsTitle"),
// empty when it is not shown.
inline QString groupTitleIn(const QWidget* root, const std::string& id)
{
    OverviewView* view = overviewTiles(root);
    const int row = view ? view->rows()->rowOf(id) : -1;
    return row >= 0 && !view->rows()->row(row).tile() ? view->rows()->row(row).title : QString();
}

// A click on the tile's text.
inline void clickTile(const Tile& tile)
{
    QTest::mouseClick(tile.view->viewport(), Qt::LeftButton, {}, tile.at(&OverviewRowParts::text));
}

// Clicks the tile's "more" button; the menu that opened, if any.
inline QMenu* openTileMenu(const Tile& tile)
{
    QTest::mouseClick(tile.view->viewport(), Qt::LeftButton, {}, tile.at(&OverviewRowParts::menu));
    for (auto* menu : tile.view->findChildren<QMenu*>()) {
        if (menu->isVisible())
            return menu;
    }
    return nullptr;
}

} // namespace pw::test
