#include "features/lists/conflict_review.h"

#include "core/sync/list_repository.h"
#include "features/lists/models.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/list_row.h"
#include "shared/ui/modal.h"
#include "shared/ui/run_action.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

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
    if (std::string_view(key) == "quantity") {
        const auto quantity = quantityText(content);
        return quantity ? QString::fromStdString(*quantity) : QString();
    }
    return found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString::fromStdString(found->dump());
}

constexpr const char* summaryFields[] = {"name", "quantity", "note", "description"};

enum class Decision { none, retry, discard };

// The review of one conflict: completes with the user's decision.
QCoro::Task<Decision> askDecision(QWidget* position, const QString& text, bool canApply)
{
    const ui::DialogFrame frame = ui::dialogFrame(position, QStringLiteral("reviewDialog"),
                                                  ui::tr(position, "Änderung prüfen", "Review change"),
                                                  ui::tr(position, "Meine Änderung anwenden", "Apply my change"));
    frame.dialog->setMinimumWidth(480);
    frame.cancel->setText(ui::tr(position, "Schließen", "Close"));
    frame.accept->setVisible(canApply);
    auto* body = new QTextBrowser;
    body->setObjectName(QStringLiteral("reviewText"));
    body->setPlainText(text);
    body->setFrameShape(QFrame::NoFrame);
    body->setMinimumHeight(160);
    frame.body->addWidget(body);
    auto* keep = new QPushButton(ui::tr(position, "Serverversion behalten", "Keep server version"));
    keep->setObjectName(QStringLiteral("reviewDialogKeep"));
    keep->setAutoDefault(false);
    if (auto* buttons = qobject_cast<QDialogButtonBox*>(frame.cancel->parentWidget()))
        buttons->addButton(keep, QDialogButtonBox::ActionRole);
    constexpr int discard = 2;
    QObject::connect(keep, &QPushButton::clicked, frame.dialog, [dialog = frame.dialog] { dialog->done(discard); });
    const QPointer<QDialog> shown(frame.dialog);
    const int code = co_await ui::showModal(frame.dialog);
    if (shown)
        shown->deleteLater();
    co_return code == QDialog::Accepted ? Decision::retry : code == discard ? Decision::discard : Decision::none;
}

QString rejectionTitle(const QWidget* position, const PendingChange& change)
{
    if (change.rejection == "version_conflict")
        return ui::tr(position, "Gleichzeitige Bearbeitung", "Concurrent edit");
    if (change.rejection == "too_large" || change.rejection == "invalid_data")
        return ui::tr(position, "Zu groß zum Synchronisieren", "Too large to sync");
    return ui::tr(position, "Änderung konnte nicht übernommen werden", "Change could not be applied");
}

} // namespace

QStringList changeSummary(const Json& value)
{
    const Json& content = contentOf(value);
    QStringList lines;
    for (const char* key : summaryFields) {
        const QString text = textOf(content, key);
        const bool always = std::string_view(key) == "name" || std::string_view(key) == "quantity";
        if (always ? content.contains(key) && !content[key].is_null() : !text.isEmpty())
            lines << text;
    }
    return lines;
}

QString reviewText(const QWidget* position, const std::optional<Json>& draft, const std::optional<Json>& server)
{
    if (!draft)
        return ui::tr(position, "Die aktuelle Serverversion bleibt erhalten.", "The current server version will be kept.");
    QStringList lines{ui::tr(position, "Deine Änderung", "Your change")};
    lines << changeSummary(*draft);
    if (server) {
        lines << QString() << ui::tr(position, "Aktuelle Serverversion", "Current server version") << changeSummary(*server);
        // Beyond the two summaries: each field in which they differ, side by side.
        QStringList differences;
        const QString names[] = {ui::tr(position, "Name", "Name"), ui::tr(position, "Menge", "Quantity"),
                                 ui::tr(position, "Notiz", "Note"), ui::tr(position, "Beschreibung", "Description")};
        for (std::size_t i = 0; i < std::size(summaryFields); ++i) {
            const QString mine = textOf(contentOf(*draft), summaryFields[i]);
            const QString theirs = textOf(contentOf(*server), summaryFields[i]);
            if (mine != theirs)
                differences << names[i] + QStringLiteral(": „") + mine + QStringLiteral("“ ")
                        + ui::tr(position, "statt", "instead of") + QStringLiteral(" „") + theirs + QStringLiteral("“");
        }
        if (!differences.isEmpty())
            lines << QString() << ui::tr(position, "Unterschiede", "Differences") << differences;
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<> reviewConflicts(QWidget* screen, ListRepository& repository)
{
    const ui::DialogFrame frame = ui::dialogFrame(screen, QStringLiteral("conflictsDialog"),
                                                  ui::tr(screen, "Offene Änderungen", "Pending changes"), QString());
    frame.cancel->setText(ui::tr(screen, "Schließen", "Close"));
    frame.dialog->setFixedWidth(480);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<QDialog> pending(frame.dialog);
    for (const PendingChange& change : repository.conflicts()) {
        auto* row = new ui::ListRow(QStringLiteral("warning"), rejectionTitle(screen, change));
        row->setObjectName(QStringLiteral("conflict"));
        QObject::connect(row, &QPushButton::clicked, frame.dialog, [pending, &repository, change] {
            std::function<QCoro::Task<>()> review = [pending, &repository, change]() -> QCoro::Task<> {
                const std::optional<Json> draft = repository.conflictDraft(change);
                if (!pending)
                    co_return;
                const QString text = reviewText(pending, draft, repository.currentConflictValue(change));
                const Decision decision = co_await askDecision(pending, text, draft && repository.canRetry(change));
                if (decision == Decision::retry)
                    co_await repository.retryConflict(change, *draft);
                else if (decision == Decision::discard)
                    co_await repository.discardConflict(change);
                if (decision != Decision::none && pending)
                    pending->accept();
            };
            ui::runAction(pending, review);
        });
        column->addWidget(row);
    }
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows);
    scroll->setMinimumHeight(std::min(5, static_cast<int>(repository.conflicts().size())) * 48 + 8);
    frame.body->addWidget(scroll);
    co_await ui::showModal(frame.dialog);
    if (pending)
        pending->deleteLater();
}

} // namespace pw
