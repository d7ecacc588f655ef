#pragma once

#include "core/model/models.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <string>

#include <functional>
#include <memory>

namespace pw {

class ListRepository;

namespace channel {
class MethodChannel;
}

// The kinds of desktop panel, named "add" and "check" on the channel.
enum class HomeWidget { add, check };

// A list may appear in a panel unless it is archived or in the trash.
bool widgetListAvailable(const ListViewData& list);

// The app's side of the desktop panels: publishes what each configured panel shows whenever the lists change, and
// carries out the writes the panels ask for.
class HomeWidgets : public QObject {
    Q_OBJECT
public:
    // `repositorySource` answers the open repository whose lists may be shown now, or none (locked, loading, …).
    // Without a channel nothing is published.
    HomeWidgets(channel::MethodChannel* channel, std::function<ListRepository*()> repositorySource);
    ~HomeWidgets() override;

    // Completes when the publishing loop that covers this request has finished. Requests made while a pass waits
    // for the runner are served by one more pass of the same loop.
    QCoro::Task<> publish();
    // True when the panel's write was accepted; every failure is false.
    QCoro::Task<bool> write(QVariantMap request);
    // The list a panel's request addresses, if it may be shown.
    const ListViewData* actionList(const QVariantMap& request) const;

    // Tells the runner what the panel of `kind` shows (the list, the account and `texts` in the language in force),
    // publishes and has the runner show it. Nothing when the list is no longer open; fails with the state error
    // "widget_show" when the runner did not show the panel.
    QCoro::Task<> configure(HomeWidget kind, std::string listId, QVariantMap texts);
    ListRepository* repository() const { return repositorySource_(); }
    // Whether a runner is at the other end (the desktop program; none in tests and other hosts).
    bool connected() const { return channel_ != nullptr; }

    // The content the runner gets for its selections (key → configuration) right now.
    QVariantMap published(const QVariantMap& selections) const;

private:
    struct Flight;

    QCoro::Task<> _loop(std::shared_ptr<Flight> flight);

    channel::MethodChannel* channel_;
    std::function<ListRepository*()> repositorySource_;
    std::shared_ptr<Flight> inFlight_;
    bool publishRequested_ = false;
};

} // namespace pw
