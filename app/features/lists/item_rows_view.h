#pragma once

#include <QListView>

#include <string>

namespace pw {

class ItemRowDelegate;
class ItemRowsModel;

// The list detail's items, painted by ItemRowDelegate: only the rows in view cost anything. Clicking a row or
// Enter edits it, its check box or Space checks it, Delete moves it to the trash, the context menu offers both
// (and the note), the note button shows the note. Open items move by their drag handle (a line shows where they
// land) or with Alt+Up/Down, through the model, and the keyboard stays on the moved row.
class ItemRowsView : public QListView {
    Q_OBJECT
public:
    explicit ItemRowsView(ItemRowsModel* model, QWidget* parent = nullptr);

    ItemRowsModel* rows() const { return model_; }
    ItemRowDelegate* delegate() const { return delegate_; }
    // Room below the rows that the floating "New item" button may take, so it never covers a row.
    void setBottomRoom(int pixels);

signals:
    void editRequested(const std::string& id);
    void noteRequested(const std::string& id);
    void trashRequested(const std::string& id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    enum class Part { none, card, check, note, handle };
    Part _partAt(const QModelIndex& index, const QPoint& at) const;
    bool _enabled(int row) const;
    void _toggle(const QModelIndex& index);
    void _move(int step);
    void _drag(const QModelIndex& index);
    // Where a drop at `y` lands among the open rows, as the model counts it; the y of its line.
    std::pair<int, int> _dropSlot(int y) const;
    void _endDrop();

    ItemRowsModel* model_;
    ItemRowDelegate* delegate_;
    QPersistentModelIndex pressed_;
    Part pressedPart_ = Part::none;
    QPoint pressedAt_;
    int dropLine_ = -1; // the y of the drop line in the viewport, -1 for none
};

} // namespace pw
