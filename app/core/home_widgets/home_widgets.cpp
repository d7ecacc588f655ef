/*
 * Connects the app's lists to home-screen widgets held by a runner on the other side of a method
 * channel. publish() asks the runner for its widget selections and sends back the content for each
 * one. Concurrent publish calls share one in-flight loop (a Flight) that repeats while new
 * requests arrive; each caller waits for it to finish and receives its failure. configure()
 * registers a widget for a list and then publishes, while write() applies a widget's check or add
 * action and republishes. The repository is fetched from repositorySource_ on each use, and
 * QPointer checks stop work once the object is gone.
 */
#include "core/home_widgets/home_widgets.h"

#include "channel/method_channel.h"
#include "core/account/account.h"
#include "core/common/completion.h"
#include "core/common/errors.h"
#include "core/model/list_rights.h"
#include "core/sync/list_repository.h"

#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>

namespace pw {

namespace {

// A checklist widget gets at most this many rows; count still carries the full number.
constexpr int checklistRows = 6;
// The longest add text accepted, counted in grapheme clusters.
constexpr int longestWidgetText = 150;

std::optional<HomeWidget> kindOfKey(const QString& key)
{
    // Only the part before the first colon is read: "check:7" is check, "note:1" gives nothing.
    const QString kind = key.section(QLatin1Char(':'), 0, 0);
    if (kind == QStringLiteral("add"))
        return HomeWidget::add;
    if (kind == QStringLiteral("check"))
        return HomeWidget::check;
    return std::nullopt;
}

QString text(const Json& value, const char* key)
{
    return QString::fromUtf8(textMember(value, key));
}

bool isDone(const EntryData& item)
{
    // Only a boolean true counts; a missing or non-boolean member means not done.
    const auto found = item.entry->find("done");
    return found != item.entry->end() && found->is_boolean() && found->get<bool>();
}

QVariantMap row(const EntryData& item)
{
    QString title = text(*item.entry, "name");
    if (const auto quantity = quantityText(*item.entry))
        title = QString::fromStdString(*quantity) + QStringLiteral(" \u00d7 ") + title;
    QVariantMap row;
    row.insert(QStringLiteral("id"), QString::fromStdString(item.id()));
    row.insert(QStringLiteral("title"), title);
    row.insert(QStringLiteral("done"), isDone(item));
    return row;
}

int graphemes(const QString& value)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
    int count = 0;
    // toNextBoundary returns -1 once past the end, so "e" followed by a combining accent counts 1.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

// Archived or deleted lists get no widget content and accept no widget actions.
bool widgetListAvailable(const ListViewData& list)
{
    return !list.archived() && !list.deleted();
}

// One publish run, shared by every caller that joins while it runs.
struct HomeWidgets::Flight {
    Completion finished;
    std::exception_ptr failure;
};

HomeWidgets::HomeWidgets(channel::MethodChannel* channel, std::function<ListRepository*()> repositorySource)
    : channel_(channel), repositorySource_(std::move(repositorySource))
{
}

HomeWidgets::~HomeWidgets() = default;

QCoro::Task<> HomeWidgets::publish()
{
    // Set before inFlight_ is checked, so a call made while the loop awaits makes it go round once
    // more instead of being lost.
    publishRequested_ = true;
    std::shared_ptr<Flight> flight = inFlight_;
    if (!flight) {
        flight = std::make_shared<Flight>();
        inFlight_ = flight;
        _loop(flight); // may end before it returns, failure included
    }
    // The aliasing pointer targets the Completion but keeps the whole Flight alive, even after the
    // loop has cleared inFlight_.
    Completion::Awaiter finished { std::shared_ptr<Completion>(flight, &flight->finished) };
    co_await finished;
    // Every caller sharing this flight receives the same exception.
    if (flight->failure)
        std::rethrow_exception(flight->failure);
}

QCoro::Task<> HomeWidgets::_loop(std::shared_ptr<Flight> flight)
{
    const QPointer<HomeWidgets> self(this);
    try {
        while (self && channel_ && publishRequested_) {
            // Cleared before the channel calls, so a publish() arriving during them sets it again
            // and the loop repeats.
            publishRequested_ = false;
            const QString selectionsMethod = QStringLiteral("selections");
            const channel::MethodResult selections = co_await channel_->invokeMethod(selectionsMethod);
            // No handler on the runner's side, not implemented or an error: nothing to publish to.
            if (!self || selections.kind() != channel::MethodResult::Kind::success)
                break;
            const QVariant content = published(selections.value().toMap());
            const QString publishMethod = QStringLiteral("publish");
            const channel::MethodResult answer = co_await channel_->invokeMethod(publishMethod, content);
            if (!self || answer.kind() != channel::MethodResult::Kind::success)
                break;
        }
    } catch (...) {
        flight->failure = std::current_exception();
    }
    // Members are touched only if the object still exists. Clearing the flag after a break drops a
    // request that came in during the failing round; its caller still returns when this flight
    // finishes.
    if (self) {
        publishRequested_ = false;
        if (inFlight_ == flight)
            inFlight_.reset();
    }
    // Called even when the object is gone, so waiting callers are always released.
    flight->finished.finish();
}

QCoro::Task<> HomeWidgets::configure(HomeWidget kind, std::string listId, QVariantMap texts)
{
    const QPointer<HomeWidgets> self(this);
    ListRepository* repository = repositorySource_();
    // Nothing happens without a channel or repository, or when the list id is unknown.
    if (!channel_ || !repository
        || std::none_of(repository->lists().begin(), repository->lists().end(),
            [&listId](const ListViewData& l) { return l.id() == listId; }))
        co_return;
    const QString kindName = kind == HomeWidget::add ? QStringLiteral("add") : QStringLiteral("check");
    QVariantMap configuration = std::move(texts);
    // Inserted after the given texts, so these three keys replace any of the same name.
    configuration.insert(QStringLiteral("kind"), kindName);
    configuration.insert(QStringLiteral("user"), QString::fromStdString(repository->account().userId()));
    configuration.insert(QStringLiteral("list"), QString::fromStdString(listId));
    const QString configureMethod = QStringLiteral("configure");
    // The result of configure is not checked; only show must succeed and answer true.
    co_await channel_->invokeMethod(configureMethod, configuration);
    if (!self)
        co_return;
    co_await publish();
    if (!self || !channel_)
        co_return;
    const QString showMethod = QStringLiteral("show");
    const channel::MethodResult shown = co_await channel_->invokeMethod(showMethod, kindName);
    if (shown.kind() != channel::MethodResult::Kind::success || shown.value() != QVariant(true))
        throw StateError("widget_show", "the runner did not show the panel");
}

QVariantMap HomeWidgets::published(const QVariantMap& selections) const
{
    QVariantMap result;
    ListRepository* repository = repositorySource_();
    // A missing or revoked repository yields an empty map.
    if (!repository || repository->revoked())
        return result;
    const QString user = QString::fromStdString(repository->account().userId());
    for (auto selection = selections.begin(); selection != selections.end(); ++selection) {
        const auto kind = kindOfKey(selection.key());
        // A selection is skipped unless its key has a known kind, its value is a map, its user is
        // the signed-in one and its list exists and is available.
        if (!kind || selection.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap configuration = selection.value().toMap();
        if (configuration.value(QStringLiteral("user")).toString() != user)
            continue;
        const std::string listId = configuration.value(QStringLiteral("list")).toString().toStdString();
        const auto& lists = repository->lists();
        const auto list = std::find_if(lists.begin(), lists.end(), [&listId](const ListViewData& candidate) {
            return candidate.id() == listId && widgetListAvailable(candidate);
        });
        const bool writable = list != lists.end() && allows(*list, ListAction::items);
        // An add widget also needs item rights on the list; a check widget is sent either way,
        // with writable telling the runner.
        if (list == lists.end() || (*kind == HomeWidget::add && !writable))
            continue;
        QVariantList rows;
        int count = 0;
        if (*kind == HomeWidget::check) {
            std::vector<EntryData> items = list->active();
            // Open items come first, each group ordered by position. Example: positions 1 done, 2
            // open, 3 open give 2, 3, 1.
            std::stable_sort(items.begin(), items.end(), [](const EntryData& a, const EntryData& b) {
                if (isDone(a) != isDone(b))
                    return !isDone(a);
                return a.position() < b.position();
            });
            count = static_cast<int>(items.size());
            for (std::size_t i = 0; i < items.size() && i < checklistRows; ++i)
                rows.append(row(items[i]));
        }
        QVariantMap content;
        content.insert(QStringLiteral("user"), user);
        content.insert(QStringLiteral("list"), QString::fromStdString(listId));
        content.insert(QStringLiteral("title"), text(*list->list, "name"));
        content.insert(QStringLiteral("writable"), writable);
        content.insert(QStringLiteral("rows"), rows);
        content.insert(QStringLiteral("count"), count);
        result.insert(selection.key(), content);
    }
    return result;
}

// Accepts a request only for the current user and an available list. The result points into
// repository->lists(), so write() copies the id before it awaits.
const ListViewData* HomeWidgets::actionList(const QVariantMap& request) const
{
    ListRepository* repository = repositorySource_();
    if (!repository || repository->revoked())
        return nullptr;
    if (request.value(QStringLiteral("user")).toString().toStdString() != repository->account().userId())
        return nullptr;
    const std::string listId = request.value(QStringLiteral("list")).toString().toStdString();
    for (const ListViewData& list : repository->lists())
        if (list.id() == listId && widgetListAvailable(list))
            return &list;
    return nullptr;
}

// Malformed requests (wrong types, empty or over-long text, an unknown kind) return false without
// publishing.
QCoro::Task<bool> HomeWidgets::write(QVariantMap request)
{
    const ListViewData* list = actionList(request);
    if (!list || !allows(*list, ListAction::items))
        co_return false;
    ListRepository* repository = repositorySource_();
    const std::string listId = list->id();
    const QString kind = request.value(QStringLiteral("kind")).toString();
    const QPointer<HomeWidgets> self(this);
    bool accepted = false;
    if (kind == QStringLiteral("check")) {
        const QVariant item = request.value(QStringLiteral("item"));
        const QVariant done = request.value(QStringLiteral("done"));
        if (item.typeId() != QMetaType::QString || done.typeId() != QMetaType::Bool)
            co_return false;
        accepted = co_await repository->setItemDone(listId, item.toString().toStdString(), done.toBool());
    } else if (kind == QStringLiteral("add")) {
        const QVariant typed = request.value(QStringLiteral("text"));
        if (typed.typeId() != QMetaType::QString)
            co_return false;
        // Trimming first makes whitespace-only text count as empty.
        const QString name = typed.toString().trimmed();
        if (name.isEmpty() || graphemes(name) > longestWidgetText)
            co_return false;
        accepted = co_await repository->addWidgetItem(listId, name.toStdString());
    } else {
        co_return false;
    }
    // Publishes whatever the repository answered; a publish failure propagates from write even
    // after the action was accepted.
    if (self)
        co_await publish();
    co_return accepted;
}

} // namespace pw
