#pragma once

#include "core/model/overview_rules.h"
#include "core/model/section.h"
#include "features/lists/list_tile_source.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace pw {

namespace ui {
class ElidedLabel;
class EmptyPanel;
}

class OverviewRowsModel;
class OverviewView;
struct OverviewRow;

// The workspace's overview of one section: header with the sync button, search, the trash's "Empty trash" and the
// sort menu, the review button and the decryption warning, the tiles in their groups (rows of a model that reports
// what changed by id, so a change notification repaints only the rows that show something else; a search in
// "My lists" adds the archived lists it finds, marked) or an empty panel, and the sync status line. Built below the
// workspace: it reaches the repository and the services through the ScreenContext there.
class Overview : public QWidget {
    Q_OBJECT
public:
    Overview(std::function<void()> openNavigation, std::function<void()> review, QWidget* parent);

    // Which section, which list is selected and whether the narrow layout (menu button, room for the floating
    // button) applies; then re-reads the repository.
    void setView(Section section, const QString& selectedId, bool narrow);
    // Re-reads the repository and updates what changed.
    void refresh();
    void focusSearch();
    Section section() const { return section_; }
    // Whether the list's tile is among those shown now.
    bool shows(const std::string& listId) const;
    // Where F6 puts the keyboard: the tiles (at the selected list's, else the first), else the search field.
    QWidget* landing() const;
    QLineEdit* search() const { return search_; }
    OverviewView* tiles() const { return view_; }

private:
    void _tileAction(const std::string& id, const std::string& action);
    // The Delete key on a list's tile: the list's removing entry of its menus, with that entry's confirmation.
    void _remove(const std::string& id);
    void _itemAction(const std::string& key, const std::string& action);
    void _emptyTrash();
    // `search`: the trimmed search text, empty when none.
    void _showEmpty(const QString& search);
    void _status();
    std::vector<OverviewRow> _rows(const std::vector<const ListViewData*>& shown,
                                   const std::vector<const ListViewData*>& archived,
                                   const std::vector<TrashedItem>& trashed, ListSort sort);
    std::vector<const ListViewData*> _shown() const;

    Section section_ = Section::lists;
    std::string selected_;
    bool narrow_ = false;

    QToolButton* menuButton_;
    ui::ElidedLabel* title_;
    QToolButton* syncButton_ = nullptr;
    QLineEdit* search_;
    QAction* clearSearch_;
    QPushButton* emptyTrash_;
    QToolButton* sortButton_;
    std::array<QAction*, 4> sortActions_{};
    QPushButton* review_;
    QLabel* warning_;
    QStackedWidget* content_;
    OverviewRowsModel* model_;
    OverviewView* view_;
    ListTileSource tileSource_;
    ui::EmptyPanel* empty_ = nullptr;
    Section emptySection_ = Section::lists;
    QLabel* statusIcon_;
    QLabel* statusText_;
    QWidget* statusRow_;
};

} // namespace pw
