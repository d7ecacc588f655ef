#pragma once

#include "features/lists/entry_card.h"

#include <QWidget>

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

class ListMark;
class ScreenContext;
struct EntryData;
struct ListViewData;

// One list: header (back, favourite, actions), mark, name, role and description, the completion row, and its open
// items (reorderable) above the collapsible completed ones, or the trash's or the empty panel. Cards are kept by
// item id and touched only when their item changed, so a checked item repaints one card.
class ListDetail : public QWidget {
    Q_OBJECT
public:
    // `completedOpen`: which lists show their completed items, kept by the pane for as long as the workspace lives.
    ListDetail(ScreenContext& context, std::string listId, bool back, std::map<std::string, bool>& completedOpen,
               QWidget* parent = nullptr);

    const std::string& listId() const { return listId_; }
    // Re-reads the list; nothing when it is gone (the pane replaces the view then).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ListViewData* _list() const;
    void _header(const ListViewData& list);
    void _menu(const ListViewData& list);
    void _body(const ListViewData& list);
    void _changeList(const std::string& action);
    void _members();
    void _export();
    void _toggle(const std::string& itemId, bool done);
    void _trash(const std::string& itemId);
    void _note(const std::string& itemId);
    void _move(const std::string& itemId, int step);
    void _reorder(const std::string& itemId, std::size_t to);
    void _drag(const std::string& itemId);
    EntryCard* _card(const std::string& itemId);

    ScreenContext& context_;
    std::string listId_;
    bool back_;
    std::map<std::string, bool>& completedOpen_;
    CardActions actions_;

    QToolButton* favorite_;
    QToolButton* actionsButton_;
    QMenu* actionsMenu_;
    ListMark* mark_;
    QLabel* name_;
    QLabel* role_;
    QLabel* description_;
    QLabel* readOnly_;
    QWidget* completion_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QStackedWidget* body_;
    QWidget* deletedPanel_;
    QWidget* emptyPanel_ = nullptr;
    QString emptyKey_;
    QScrollArea* scroll_;
    QWidget* items_;
    QVBoxLayout* column_;
    QPushButton* completedToggle_;
    QWidget* dropLine_;
    std::unordered_map<std::string, EntryCard*> cards_;
    std::vector<QWidget*> sequence_;
    std::vector<std::string> openIds_; // the open items as shown
    bool moreQueued_ = false;          // a later turn builds the cards still missing
};

} // namespace pw
