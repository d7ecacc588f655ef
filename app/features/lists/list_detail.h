#pragma once

#include "features/lists/entry_card.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pw {

namespace ui {
class ElidedLabel;
}

class ListMark;
class ListRepository;
class RowHold;
struct EntryData;
struct ListViewData;

// One list: header (back, favourite, actions), mark, name, role and description, the completion row, and its open
// items (reorderable) above the collapsible completed ones, or the trash's or the empty panel. Cards are kept by
// item id and touched only when their item changed, so a checked item repaints one card. While the user is at the
// items, a change from elsewhere that would move a shown row only updates the rows in place; the rows move when
// the pointer leaves, input pauses or the user acts. Built below the workspace: it reaches the repository and the
// services through the ScreenContext there.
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
    // The card of the first item shown, if any.
    QWidget* firstItem() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
        std::vector<QWidget*> widgets;
        std::vector<std::pair<EntryCard*, const EntryData*>> cards; // those of `widgets` with their items
        std::vector<std::string> openIds;
        std::size_t done = 0;
        bool unfinished = false; // a later turn builds the cards still missing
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
    void _showBody(const ListViewData& list, const Rows& rows);
    void _fillInPlace(const ListViewData& list);
    void _fill(EntryCard* card, const EntryData& item, bool writable);
    void _completedLabel(std::size_t count);
    void _changeList(const std::string& action);
    void _export();
    void _toggle(const std::string& itemId, bool done);
    void _trash(const std::string& itemId);
    // A message with Undo, which runs `undo` on the repository while the page is still there.
    void _offerUndo(const QString& text, std::function<QCoro::Task<>(ListRepository&)> undo);
    void _note(const std::string& itemId);
    void _move(const std::string& itemId, int step);
    void _reorder(const std::string& itemId, std::size_t to);
    void _drag(const std::string& itemId);
    EntryCard* _card(const std::string& itemId);

    std::string listId_;
    QString back_;
    std::map<std::string, bool>& completedOpen_;
    CardActions actions_;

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
    QScrollArea* scroll_;
    QWidget* items_;
    QVBoxLayout* column_;
    QPushButton* completedToggle_;
    QWidget* dropLine_;
    RowHold* hold_;
    HeaderLines shownLines_;
    std::unordered_map<std::string, EntryCard*> cards_;
    std::vector<QWidget*> sequence_;
    std::vector<std::string> openIds_; // the open items as laid out
    bool moreQueued_ = false;          // a later turn builds the cards still missing
};

} // namespace pw
