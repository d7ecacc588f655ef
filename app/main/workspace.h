#pragma once

#include "main/router.h"
#include "shared/screen/screen_context.h"

#include <QWidget>

#include <string>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace pw {

class DetailPane;
class ListRepository;
class Overview;
class Sidebar;
struct ListViewData;

// The main screen of an open account, for one route. Wide (at least 900 wide): the sidebar, the overview of the
// route's section and the detail pane, or the settings. Narrow: one pane, with the sidebar in a drawer. A floating
// button starts a new list or a new item; Ctrl+Shift+N starts a new list anywhere, F6 and Shift+F6 move the keyboard
// between the panes. It attaches the ScreenContext of the repository and the shell's services; it and everything
// below it reach them through `ScreenContext::of`.
class Workspace : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 900;

    Workspace(ListRepository& repository, Route route, ScreenServices services, QWidget* parent = nullptr);

    void setRoute(const Route& route);
    bool wide() const { return wide_; }
    Overview* overview() const { return overview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _layout();
    void _refresh();
    void _fab();
    void _placeFab();
    void _startFab();
    void _newList();
    // Moves the keyboard to the next (1) or previous (-1) pane.
    void _jumpRegion(int step);
    void _openDrawer(bool open);
    void _quickAdd();
    // Opens the entry editor for a new item of the list, the keyboard in its name.
    void _addItem(const std::string& listId);
    const ListViewData* _selected() const;

    Route route_;
    bool wide_ = true;
    Sidebar* sidebar_;
    QFrame* sidebarDivider_;
    Overview* overview_;
    QFrame* detailDivider_;
    DetailPane* detail_;
    QWidget* settings_;
    QToolButton* settingsMenu_;
    QWidget* drawer_;
    Sidebar* drawerSidebar_;
    QPushButton* fab_;
};

} // namespace pw
