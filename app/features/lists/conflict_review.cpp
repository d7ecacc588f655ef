/*
 * Builds the pending-changes dialog and, for each conflict, a review dialog that sets the user's
 * rejected change against the server's current value. reviewConflicts lists the repository's
 * conflicts as rows. Clicking a row runs a coroutine through runAction. That coroutine reads the
 * draft, the server value, the subject and the retry permission, awaits askDecision, then calls
 * retryConflict or discardConflict and accepts the outer dialog. The text helpers build their
 * strings from the change's JSON and the ConflictSubject alone, so the row labels and the review
 * dialog word a conflict the same way.
 */
#include "features/lists/conflict_review.h"

#include "core/common/lifetime_guard.h"
#include "core/model/models.h"
#include "core/sync/list_repository.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/elided_label.h"
#include "shared/ui/list_row.h"
#include "shared/ui/modal.h"
#include "shared/ui/quoted.h"
#include "shared/ui/run_action.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

// Prefers the object under "entry", then the one under "list", else a static empty object, so
// callers can use find/contains without checks and the returned reference stays valid. For
// example, {"entry": 5, "list": {...}} yields the list, because its entry is not an object.
const Json& contentOf(const Json& value)
{
    static const Json none = Json::object();
    if (!value.is_object())
        return none;
    const auto entry = value.find("entry");
    if (entry != value.end() && entry->is_object())
        return *entry;
    const auto list = value.find("list");
    return list != value.end() && list->is_object() ? *list : none;
}

QString textOf(const Json& content, const char* key)
{
    const auto found = content.find(key);
    if (found == content.end() || found->is_null())
        return {};
    // Quantity is formatted by quantityText from the whole content, not from the member alone.
    // When nothing can be formatted, the line is an empty string.
    if (std::string_view(key) == "quantity") {
        const auto quantity = quantityText(content);
        return quantity ? QString::fromStdString(*quantity) : QString();
    }
    // Values that are not strings appear as their JSON text: the number 3 becomes "3" and true
    // becomes "true".
    return found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString::fromStdString(found->dump());
}

// This order sets the order of the summary lines and must match the `names` array in reviewText,
// which is indexed in parallel.
constexpr const char* summaryFields[] = {"name", "quantity", "note", "description"};

// `none` means the review was closed without a choice.
enum class Decision { none, retry, discard };

// One line of the review dialog above its text, hidden when it has nothing to say.
void addLine(const ui::DialogFrame& frame, const char* name, const QString& text)
{
    auto* line = new ui::ElidedLabel(text, 0); // names are the users' own text
    line->setObjectName(QString::fromLatin1(name));
    // Hidden when empty, so an absent subject or situation leaves no blank gap.
    line->setVisible(!text.isEmpty());
    frame.body->addWidget(line);
}

// The review of one conflict: completes with the user's decision.
QCoro::Task<Decision> askDecision(QWidget* position, const QString& subject, const QString& situation,
                                  const QString& text, bool canApply)
{
    // When the change cannot be applied, dialogFrame receives an empty text for its accept button.
    const QString apply = canApply ? ui::tr(position, "Meine Änderung anwenden", "Apply my change") : QString();
    const ui::DialogFrame frame = ui::dialogFrame(position, QStringLiteral("reviewDialog"),
                                                  ui::tr(position, "Änderung prüfen", "Review change"), apply);
    frame.dialog->setMinimumWidth(480);
    frame.cancel->setText(ui::tr(position, "Schließen", "Close"));
    addLine(frame, "reviewSubject", subject);
    addLine(frame, "reviewSituation", situation);
    auto* body = new QTextBrowser;
    body->setObjectName(QStringLiteral("reviewText"));
    body->setPlainText(text);
    body->setFrameShape(QFrame::NoFrame);
    body->setMinimumHeight(160);
    frame.body->addWidget(body);
    auto* keep = new QPushButton(ui::tr(position, "Serverversion behalten", "Keep server version"));
    keep->setObjectName(QStringLiteral("reviewDialogKeep"));
    keep->setAutoDefault(false);
    // The keep button joins the cancel button's row only when that button's parent is a
    // QDialogButtonBox.
    if (auto* buttons = qobject_cast<QDialogButtonBox*>(frame.cancel->parentWidget()))
        buttons->addButton(keep, QDialogButtonBox::ActionRole);
    // The result 2 sets the keep button apart from Accepted (1) and Rejected (0). Accepted maps to
    // retry, 2 to discard, and any other result, such as Close or Escape, to none.
    constexpr int discard = 2;
    QObject::connect(keep, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog] { dialog->done(discard); });
    const int code = co_await ui::showModal(frame.dialog);
    co_return code == QDialog::Accepted ? Decision::retry : code == discard ? Decision::discard : Decision::none;
}

QString rejectionTitle(const QWidget* position, const PendingChange& change)
{
    // A version conflict and a size or data rejection get their own titles. Any other rejection
    // code gets the generic one.
    if (change.rejection == "version_conflict")
        return ui::tr(position, "Gleichzeitige Bearbeitung", "Concurrent edit");
    if (change.rejection == "too_large" || change.rejection == "invalid_data")
        return ui::tr(position, "Zu groß zum Synchronisieren", "Too large to sync");
    return ui::tr(position, "Änderung konnte nicht übernommen werden", "Change could not be applied");
}

QString quoted(const QWidget* position, const std::string& name)
{
    // An unnamed list or item reads "(unknown)" rather than a pair of empty quotes.
    if (name.empty())
        return ui::tr(position, "(unbekannt)", "(unknown)");
    return ui::quoted(position, QString::fromStdString(name));
}

} // namespace

QString conflictSubjectText(const QWidget* position, const PendingChange& change, const ConflictSubject& subject)
{
    // Personal changes of kind "preferences" or "trust" get a fixed label. Other personal kinds,
    // and all other actions, are named by list and item.
    const std::string action = change.body.value("action", "");
    if (action == "personal") {
        const std::string kind = change.body.value("data", Json::object()).value("kind", "");
        if (kind == "preferences")
            return ui::tr(position, "Einstellungen", "Settings");
        if (kind == "trust")
            return ui::tr(position, "Bestätigter Kontakt", "Verified contact");
    }
    // Without an item, the change belongs to the list itself.
    if (!subject.item)
        return ui::tr(position, "Liste %1", "List %1").arg(quoted(position, subject.list));
    return ui::tr(position, "Eintrag %1 in %2", "Item %1 in %2")
        .arg(quoted(position, *subject.item), quoted(position, subject.list));
}

QString conflictSituationText(const QWidget* position, const ConflictSubject& subject, bool canApply)
{
    // Only itemTrashed depends on `canApply`, because applying the change restores the item.
    // `present` and any value outside the enum give an empty string.
    switch (subject.state) {
    case ConflictSubject::State::itemTrashed:
        return canApply ? ui::tr(position,
                                 "Auf dem Server wurde dieser Eintrag inzwischen in den Papierkorb verschoben. Wenn "
                                 "du deine Änderung anwendest, wird er wiederhergestellt.",
                                 "On the server, this item was moved to the trash in the meantime. Applying your "
                                 "change restores it.")
                        : ui::tr(position, "Auf dem Server wurde dieser Eintrag inzwischen in den Papierkorb verschoben.",
                                 "On the server, this item was moved to the trash in the meantime.");
    case ConflictSubject::State::itemGone:
        return ui::tr(position, "Diesen Eintrag gibt es auf dem Server nicht mehr.",
                      "This item no longer exists on the server.");
    case ConflictSubject::State::listTrashed:
        return ui::tr(position, "Auf dem Server wurde diese Liste inzwischen in den Papierkorb verschoben.",
                      "On the server, this list was moved to the trash in the meantime.");
    case ConflictSubject::State::listGone:
        return ui::tr(position, "Diese Liste ist auf dem Server nicht mehr verfügbar.",
                      "This list is no longer available on the server.");
    case ConflictSubject::State::readOnly:
        return ui::tr(position, "Du kannst diese Liste nicht mehr bearbeiten.", "You can no longer edit this list.");
    case ConflictSubject::State::present:
        break;
    }
    return {};
}

QStringList changeSummary(const Json& value)
{
    const Json& content = contentOf(value);
    QStringList lines;
    for (const char* key : summaryFields) {
        const QString text = textOf(content, key);
        // Name and quantity take a line whenever their member exists and is not null, even when
        // the text is empty. The other fields appear only with text. For example, {"entry":
        // {"name": "", "note": ""}} yields one empty line for the name and none for the note.
        const bool always = std::string_view(key) == "name" || std::string_view(key) == "quantity";
        if (always ? content.contains(key) && !content[key].is_null() : !text.isEmpty())
            lines << text;
    }
    return lines;
}

QString reviewText(const QWidget* position, const std::optional<Json>& draft, const std::optional<Json>& server)
{
    // Without a draft there is nothing to apply, so the server value is not shown at all.
    if (!draft)
        return ui::tr(position, "Die aktuelle Serverversion bleibt erhalten.", "The current server version will be kept.");
    QStringList lines{ui::tr(position, "Deine Änderung", "Your change")};
    lines << changeSummary(*draft);
    if (server) {
        // An empty string becomes a blank line that separates the sections once they are joined.
        lines << QString() << ui::tr(position, "Aktuelle Serverversion", "Current server version") << changeSummary(*server);
        // Beyond the two summaries: each field in which they differ, side by side.
        QStringList differences;
        const QString names[] = {ui::tr(position, "Name", "Name"), ui::tr(position, "Menge", "Quantity"),
                                 ui::tr(position, "Notiz", "Note"), ui::tr(position, "Beschreibung", "Description")};
        // A change that knows the content it was made from names only the fields the user changed: applying it
        // again keeps the server's value of the others.
        const auto base = draft->find("base");
        // `base` is compared field by field and is not passed through contentOf. Only an object
        // counts.
        const bool knowsBase = base != draft->end() && base->is_object();
        for (std::size_t i = 0; i < std::size(summaryFields); ++i) {
            const QString mine = textOf(contentOf(*draft), summaryFields[i]);
            const QString theirs = textOf(contentOf(*server), summaryFields[i]);
            // A field that still equals the base was not changed by the user. For example, base
            // "Milk", mine "Milk", server "Oat milk": the field is skipped, because applying the
            // change keeps "Oat milk".
            if (knowsBase && mine == textOf(*base, summaryFields[i]))
                continue;
            // Without a base, every field whose two texts differ is listed.
            if (mine != theirs)
                differences << ui::tr(position, "%1: %2 statt %3", "%1: %2 instead of %3")
                                   .arg(names[i], ui::quoted(position, mine), ui::quoted(position, theirs));
        }
        if (!differences.isEmpty())
            lines << QString() << ui::tr(position, "Unterschiede", "Differences") << differences;
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> reviewConflicts(QWidget* screen)
{
    // This reference only labels the rows. Each review reads the repository again through
    // `pending` when it is opened.
    const ListRepository& current = ScreenContext::of(screen).repository();
    const ui::DialogFrame frame = ui::dialogFrame(screen, QStringLiteral("conflictsDialog"),
                                                  ui::tr(screen, "Offene Änderungen", "Pending changes"), QString());
    frame.cancel->setText(ui::tr(screen, "Schließen", "Close"));
    frame.dialog->setFixedWidth(480);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QDialog* pending = frame.dialog;
    // The scroll area's minimum height starts at 8 and grows by the height of each of the first
    // five rows (the count is taken after each addWidget). Five rows therefore show without
    // scrolling, and any beyond that scroll.
    int shownHeight = 8;
    for (const PendingChange& change : current.conflicts()) {
        auto* row = new ui::ListRow(QStringLiteral("warning"), rejectionTitle(screen, change));
        row->setObjectName(QStringLiteral("conflict"));
        row->setSupportingText(conflictSubjectText(screen, change, current.conflictSubject(change)));
        // The PendingChange is copied into the handler, so each row keeps its own conflict while
        // the repository changes.
        QObject::connect(row, &QPushButton::clicked, frame.dialog, [pending, change] {
            std::function<QCoro::Task<>()> review = [pending, change]() -> QCoro::Task<> {
                const LifetimeGuard open(pending);
                const ListRepository& shown = ScreenContext::of(pending).repository();
                const std::optional<Json> draft = shown.conflictDraft(change);
                const QString text = reviewText(pending, draft, shown.currentConflictValue(change));
                // Apply is offered only when there is a draft to send and the repository allows a
                // retry.
                const bool canApply = draft && shown.canRetry(change);
                const ConflictSubject subject = shown.conflictSubject(change);
                const QString about = conflictSubjectText(pending, change, subject);
                const QString situation = conflictSituationText(pending, subject, canApply);
                const Decision decision = co_await askDecision(pending, about, situation, text, canApply);
                // If the list dialog closed during the review, the repository is left untouched.
                if (decision == Decision::none || !open.alive())
                    co_return;
                ListRepository& repository = ScreenContext::of(pending).repository();
                if (decision == Decision::retry)
                    co_await repository.retryConflict(change, *draft);
                else
                    co_await repository.discardConflict(change);
                // The repository call may outlast the dialog. Accepting it closes the list and
                // completes the showModal await at the end of reviewConflicts.
                if (open.alive())
                    pending->accept();
            };
            ui::runAction(pending, review);
        });
        column->addWidget(row);
        if (column->count() <= 5)
            shownHeight += row->sizeHint().height();
    }
    // The stretch keeps a few rows at the top instead of spreading them over the scroll area.
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    scroll->setMinimumHeight(shownHeight);
    frame.body->addWidget(scroll);
    co_await ui::showModal(frame.dialog);
}

} // namespace pw
