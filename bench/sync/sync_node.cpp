/*
 * Sets up bench accounts and devices: newAccount writes a confirmed user straight into the
 * database, and a Node wraps one e2e::Device with its own temporary store directory and clock. A
 * Node must go through firstDevice or laterDevice before openLists, because openLists reads the
 * account's master key and user id. The recovery words that firstDevice keeps in `words` are what
 * laterDevice needs to unlock the same vault on a second Node. list, item, lists and settle
 * dereference repository_ without a check, so they need openLists to have run.
 */
#include "sync_node.h"

#include "auth/passwords.h"
#include "core/database/local_store.h"
#include "db/pg_connection.h"
#include "support/server_settings.h"

#include <QUuid>

#include <algorithm>
#include <utility>

namespace pw::bench {

void useScriptServer()
{
    e2e::ServerSettings settings;
    settings.sourceDir = PEMBERWICK_SOURCE_DIR;
    e2e::setServerSettings(std::move(settings));
}

Json newAccount(const std::string& connection)
{
    // The first 12 characters of a brace-less UUID (eight hex digits, a dash and three more) make
    // a clash with accounts from earlier runs in the same database unlikely.
    const std::string email =
        "sync-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toStdString() + "@bench.invalid";
    const std::string password = "correct horse battery";
    pws::PgConnection db(connection);
    // Only the hash goes into the row; the plain password is returned as given, because devices
    // sign in with the plain text.
    db.exec("insert into auth.users (email, password_hash, email_confirmed_at) values ($1, $2, now())",
            {email, pws::hashPassword(password)});
    Json account = Json::object();
    account["email"] = email;
    account["password"] = password;
    return account;
}

Node::Node(const std::string& base, QString hostName) : device(base, std::move(hostName)) {}

Node::~Node() { close(); }

void Node::firstDevice(const Json& account)
{
    device.signIn(account);
    device.open();
    // The words come from this Node's own VaultCrypto, and initialize gets a clone, so `words`
    // still holds them for a later device's recover.
    words = crypto_.recoveryWords();
    e2e::finish(device.account().initialize(words.clone()));
}

void Node::laterDevice(const Json& account, const SecretBytes& recoveryWords)
{
    device.signIn(account);
    device.open();
    e2e::finish(device.account().recover(recoveryWords.clone()));
}

void Node::openLists(bool realtime)
{
    // Closing first means a second call replaces the repository rather than leaving two running
    // over the same store directory.
    close();
    if (!device.account().hasMasterKey())
        e2e::finish(device.account().load()); // closing locked the vault
    auto store = e2e::finish(LocalStore::forAccount(dir_.path(), device.account().userId()));
    // A null realtime pointer gives a repository without this backend's realtime signals. The
    // store is opened over the same dir_ and user id on every call.
    repository_ = std::make_unique<ListRepository>(device.account(), std::move(store), clock_,
                                                   realtime ? &device.backend().realtime() : nullptr);
    e2e::finish(repository_->start());
}

void Node::close()
{
    // Runs from the destructor too; with no repository open it does nothing.
    if (repository_)
        e2e::finish(repository_->close());
    repository_.reset();
}

const ListViewData* Node::list(const std::string& listId) const
{
    const auto& all = repository_->lists();
    // A linear search by id over the repository's current lists; the result points into the
    // repository's own container.
    const auto found = std::find_if(all.begin(), all.end(), [&](const ListViewData& l) { return l.id() == listId; });
    return found == all.end() ? nullptr : &*found;
}

const EntryData* Node::item(const std::string& listId, const std::string& itemId) const
{
    // Null when either the list or the item within it is missing, e.g. before an edit's list has
    // reached this device.
    const ListViewData* l = list(listId);
    if (!l)
        return nullptr;
    const auto found =
        std::find_if(l->items.begin(), l->items.end(), [&](const EntryData& i) { return i.id() == itemId; });
    return found == l->items.end() ? nullptr : &*found;
}

bool Node::settle(std::chrono::milliseconds limit)
{
    // Both conditions must hold at the same check, so a cycle still running after the queue
    // emptied keeps the wait going.
    return e2e::waitUntil([&] { return repository_->pendingCount() == 0 && !repository_->syncing(); }, limit);
}

} // namespace pw::bench
