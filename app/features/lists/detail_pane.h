#pragma once

#include <QWidget>

#include <map>
#include <string>

namespace pw {

class ListDetail;

// The right-hand pane of the workspace: "Choose a list" without a selected list (or one that does not exist),
// otherwise the list's detail, refreshed on every change of the repository. Built below the workspace: it reaches
// the repository through the ScreenContext there.
class DetailPane : public QWidget {
    Q_OBJECT
public:
    explicit DetailPane(QWidget* parent);

    // `back`: the narrow layout's way back to the overview, the route it leads to; empty on the wide layout.
    void setList(const std::string& listId, const QString& back);
    void refresh();
    // Lays out the shown list's rows without waiting: after the user's own change.
    void settle();
    ListDetail* detail() const { return detail_; }
    // Where F6 puts the keyboard: the shown list's items, on the first; none without one.
    QWidget* landing() const;

private:
    void _show(QWidget* next);

    std::string listId_;
    QString back_;
    QWidget* shown_ = nullptr;
    ListDetail* detail_ = nullptr;
    std::map<std::string, bool> completedOpen_; // per list, for as long as the workspace lives
};

} // namespace pw
