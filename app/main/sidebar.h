#pragma once

#include "core/model/section.h"

#include <QWidget>

#include <functional>
#include <map>

class QLabel;

namespace pw {

class LinkLauncher;
namespace ui {
class ListRow;
}

// The workspace's navigation: the compact brand, "New list" (Ctrl+Shift+N), "My lists", "Archive", "Trash" and
// "Settings" with the current one highlighted, the legal links and, with a backend, "Invitations" with a badge of
// their number.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(LinkLauncher& links, bool withBackend, std::function<void(Section)> onSection,
            std::function<void()> onInvitations, std::function<void()> onNewList, QWidget* parent = nullptr);

    void setCurrent(Section section);
    void setInvitationCount(int count);
    // Where F6 puts the keyboard: the current section's entry.
    QWidget* landing() const;

private:
    std::map<Section, ui::ListRow*> entries_;
    QLabel* badge_ = nullptr;
};

} // namespace pw
