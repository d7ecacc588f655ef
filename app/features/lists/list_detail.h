#pragma once

#include "features/lists/item_row_source.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace pw {

namespace ui {
class ElidedLabel;
}

class ItemFilter;
class ItemRowsModel;
class ItemRowsView;
class ListMark;
class ListRepository;
class RowHold;
struct EntryData;
struct ListViewData;

// One list: header (back, favourite, actions), mark, name, role and description, the completion row, and its open
// items (reorderable) above the collapsible completed ones, with a filter by name (Ctrl+F), or the trash's or the
// empty panel. The items are a model whose rows change by the difference between the list as shown and as it is,
// so a checked item repaints one row. While the user is at the items, a change from elsewhere that would move a
// shown row only updates the rows in place; the rows move when the pointer leaves, input pauses or the user acts.
// Built below the workspace: it reaches the repository and the services through the ScreenContext there.
class ListDetail : public QWidget {
    Q_OBJECT
public:
    // `back`: the route of the narrow layout's way back, empty for none. `completedOpen`: which lists show their
    // completed items, kept by the pane for as long as the workspace lives.
    ListDetail(std::string listId, QString back, std::map<std::string, bool>& completedOpen, QWidget* parent);

    const std::string& listId() const { return listId_; }
    // Re-reads the list; nothing when it is gone (the pane replaces the view then).
    void refresh();
    // Lays out what waited for the user to leave the items: after the user's own change.
    void settle();
    // The items' view when it shows an item, where the keyboard lands to reach them.
    QWidget* items() const;
    // Shows the filter above the items with the keyboard in it.
    void showFilter();

private:
    // What the header shows above the items; a change of it moves every row.
    struct HeaderLines {
        QString name;
        QString role; // empty for the owner
        QString description;
        QString readOnly; // why the list cannot be changed, or empty
        bool completion = false;
        bool operator==(const HeaderLines&) const = default;
    };
    // The body as it would be shown: its page and, on the items' page, the rows top to bottom.
    struct Rows {
        QWidget* page = nullptr;
        std::vector<ItemRow> items;
    };

    const ListViewData* _list() const;
    // `now`: lay out at once, even while the user is at the items.
    void _update(bool now);
    HeaderLines _headerLines(const ListViewData& list) const;
    void _showHeader(const HeaderLines& lines);
    void _marks(const ListViewData& list);
    void _menu(const ListViewData& list);
    Rows _rows(const ListViewData& list);
    bool _keepsRows(const Rows& rows) const;
    void _showBody(const ListViewData& list, Rows rows);
    // The completed group's toggle over its heading row.
    void _showToggle();
    void _changeList(const std::string& action);
    void _export();
    void _toggle(const std::string& itemId, bool done);
    void _trash(const std::string& itemId);
    // A message with Undo, which runs `undo` on the repository while the page is still there.
    void _offerUndo(const QString& text, std::function<QCoro::Task<>(ListRepository&)> undo);
    void _note(const std::string& itemId);
    // The open item was moved among the shown rows to follow `after` and precede `before` (either may be empty).
    void _reorder(const std::string& itemId, const std::string& after, const std::string& before);

    std::string listId_;
    QString back_;
    std::map<std::string, bool>& completedOpen_;

    QToolButton* favorite_;
    QToolButton* actionsButton_;
    QMenu* actionsMenu_;
    ListMark* mark_;
    ui::ElidedLabel* name_;
    QLabel* role_;
    ui::ElidedLabel* description_;
    QLabel* readOnly_;
    QWidget* completion_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QStackedWidget* body_;
    QWidget* deletedPanel_;
    QPushButton* restore_;
    QLabel* deletedMessage_;
    QWidget* emptyPanel_ = nullptr;
    QString emptyKey_;
    QWidget* itemsPage_;
    ItemFilter* filter_;
    ItemRowsModel* rows_;
    ItemRowsView* view_;
    RowHold* hold_;
    ItemRowSource source_;
    HeaderLines shownLines_;
};

} // namespace pw
