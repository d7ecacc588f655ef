#pragma once

#include "server_process.h"
#include "sync_node.h"

#include <QElapsedTimer>

#include <map>
#include <random>
#include <set>
#include <string>

namespace pw::bench {

// One simulated device of the soak: random changes, now and then offline, and a record of every change it made
// and every decision it took about its conflicts.
class SoakDevice {
public:
    // How the device goes offline now and then: never; closing its lists and opening them again, as when the app
    // restarts; or through its own server, which is killed (a lost network, answers lost mid-way) and restarted.
    enum class Offline { never, restarts, ownServer };

    SoakDevice(std::string name, const std::string& base, Offline offline, std::unique_ptr<e2e::ServerProcess> server);

    // One random change, or a decision about a conflict; false when the repository refused to make it.
    bool act(std::mt19937& random);
    // Goes offline or comes back when it is time.
    void churn(std::mt19937& random);
    // Back online for good, synced until nothing is pending; false when that never happened.
    bool finish();

    const std::string& name() const { return name_; }
    Node& node() { return node_; }
    int offlinePeriods() const { return offlinePeriods_; }

    // Every change made, by id: its action and data.
    std::map<std::string, Json> made;
    // Conflicts dropped or replaced by a new change on the device's own decision.
    std::set<std::string> discarded;
    std::set<std::string> retried;

private:
    std::set<std::string> _changeIds() const;
    std::string _marker(const char* what);
    void _record(const std::set<std::string>& before);
    bool _resolveConflict(std::mt19937& random);
    void _goOffline(std::mt19937& random);
    void _comeBack();

    std::string name_;
    Offline mode_;
    std::unique_ptr<e2e::ServerProcess> server_;
    Node node_;
    int counter_ = 0;
    bool offline_ = false;
    int offlinePeriods_ = 0;
    QElapsedTimer sinceChurn_;
    std::chrono::milliseconds nextChurn_{0};
};

} // namespace pw::bench
