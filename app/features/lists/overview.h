#pragma once

#include "core/model/overview_rules.h"
#include "core/model/section.h"

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace pw {

namespace ui {
class ElidedLabel;
class EmptyPanel;
}

class ListTile;

// The workspace's overview of one section: header with the sync button, search, the trash's "Empty trash" and the
// sort menu, the review button and the decryption warning, the tiles in their groups (reused by list id, so a
// change notification touches only what changed; a search in "My lists" adds the archived lists it finds, marked)
// or an empty panel, and the sync status line. Built below the workspace: it reaches the repository and the
// services through the ScreenContext there.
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
    // Where F6 puts the keyboard: the selected list's tile, else the first tile, else the search field.
    QWidget* landing() const;
    QLineEdit* search() const { return search_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _tileAction(const std::string& id, const std::string& action);
    // The Delete key on a list's tile: the list's removing entry of its menus, with that entry's confirmation.
    void _remove(const std::string& id);
    void _itemAction(const std::string& key, const std::string& action);
    void _emptyTrash();
    void _setContent(const std::vector<QWidget*>& sequence);
    // `search`: the trimmed search text, empty when none.
    void _showEmpty(const QString& search);
    void _status();
    ListTile* _tile(const std::string& id);
    ListTile* _trashRow(const std::string& key);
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
    QScrollArea* scroll_;
    QVBoxLayout* column_;
    ui::EmptyPanel* empty_ = nullptr;
    Section emptySection_ = Section::lists;
    QLabel* statusIcon_;
    QLabel* statusText_;
    QWidget* statusRow_;

    std::array<QLabel*, 3> groupTitles_{};
    QLabel* deletedItemsTitle_;
    QLabel* archivedTitle_; // above the archived lists a search in "My lists" found
    std::unordered_map<std::string, ListTile*> tiles_;
    std::unordered_map<std::string, ListTile*> trashRows_; // by "<list id>:<item id>"
    std::vector<QWidget*> sequence_;
};

} // namespace pw
