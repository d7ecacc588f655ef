#pragma once

#include <QListView>

#include <string>

class QMenu;

namespace pw {

class OverviewRowDelegate;
class OverviewRowsModel;

// The workspace overview's rows, painted by OverviewRowDelegate: only the rows in view cost anything. Clicking a
// list's tile, Enter or Space opens the list; Up and Down move between the tiles past the group titles; Delete on a
// list's tile asks to remove it; the "more" button, a right click and the context-menu key open the row's menu.
class OverviewView : public QListView {
    Q_OBJECT
public:
    explicit OverviewView(OverviewRowsModel* model, QWidget* parent = nullptr);

    OverviewRowsModel* rows() const { return model_; }
    OverviewRowDelegate* delegate() const { return delegate_; }
    // The menu of a tile, filled with its entries (objects named "restore", "purge", "invite", "up", "down");
    // none when it offers nothing.
    QMenu* menuOf(const QModelIndex& index);
    // Room below the rows that the floating button may take, so it never covers a row.
    void setBottomRoom(int pixels);

signals:
    void openRequested(const std::string& id);
    // `action`: "list_restore", "list_purge", "invite", "up", "down", "item_restore" or "item_purge".
    void actionRequested(const std::string& id, const std::string& action);
    void removeRequested(const std::string& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Makes the open list's tile current, else the first tile; false when there is no tile.
    bool _landOnTile();
    bool _onMenu(const QModelIndex& index, const QPoint& at) const;
    // Tells the delegate where the pointer is and repaints the rows that look different now.
    void _point(const QModelIndex& index, bool onMenu, bool pressed);
    void _popUp(const QModelIndex& index, const QPoint& global);
    // The next tile from `row` in `step`'s direction, or -1.
    int _nextTile(int row, int step) const;

    OverviewRowsModel* model_;
    OverviewRowDelegate* delegate_;
    QMenu* menu_;
    QPersistentModelIndex pointed_;
    bool onMenu_ = false;
    bool pressed_ = false;
    QPersistentModelIndex pressedRow_;
    bool pressedOnMenu_ = false;
};

} // namespace pw
