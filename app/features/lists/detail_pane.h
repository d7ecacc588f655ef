#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace pw {

class ScreenContext;

// The right-hand pane of the workspace: "Choose a list" without a selected list, otherwise the selected list's
// header (mark, name, the user's role, description) and its open and completed items.
class DetailPane : public QWidget {
    Q_OBJECT
public:
    DetailPane(ScreenContext& context, QWidget* parent = nullptr);

    // `back`: the narrow layout's way back to the overview.
    void setList(const std::string& listId, bool back);
    void refresh();

private:
    ScreenContext& context_;
    std::string listId_;
    bool back_ = false;
    QWidget* shown_ = nullptr;
    // The shared records the shown pane was built from: an unchanged list is not built again.
    std::vector<const void*> shownFrom_;
};

} // namespace pw
