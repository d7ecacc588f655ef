/*
 * Shows the list overview: a header with navigation and an optional sync button, a search field, a
 * tool row with empty-trash and sort, a conflict review button, a decryption warning, a stack that
 * switches between the tile view and an empty panel, and a status line. refresh rebuilds all of it
 * from the repository and runs on every repository change, every search edit and every setView.
 * Rows come from the section's selected lists through the tile cache, plus archived matches and
 * trashed items. Requests from the view are dispatched by action name to coroutines started
 * through runAction, with destructive ones confirmed first and a lifetime guard checked between
 * awaits.
 */
#include "features/lists/overview.h"

#include "core/common/clock.h"
#include "core/common/lifetime_guard.h"
#include "core/model/list_rights.h"
#include "core/sync/list_repository.h"
#include "features/lists/list_flows.h"
#include "features/lists/overview_row.h"
#include "features/lists/overview_rows_model.h"
#include "features/lists/overview_view.h"
#include "features/lists/section_labels.h"
#include "features/lists/sharing_flows.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/destructive.h"
#include "shared/ui/elided_label.h"
#include "shared/ui/empty_panel.h"
#include "shared/ui/icon_button.h"
#include "shared/ui/icons.h"
#include "shared/ui/quoted.h"
#include "shared/ui/run_action.h"
#include "shared/ui/symbol.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"
#include "shared/ui/tr_count.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace pw {

namespace {

// A heading row carries only its kind, id and text. It separates the groups of tiles in the view.
OverviewRow titleRow(const char* id, const QString& text)
{
    OverviewRow row;
    row.kind = OverviewRow::Kind::title;
    row.id = id;
    row.title = text;
    return row;
}

// The return after the switch covers a value outside the four enumerators and yields an empty
// label.
QString sortLabel(const QWidget* position, ListSort sort)
{
    switch (sort) {
    case ListSort::manual:
        return ui::tr(position, "Manuell", "Manual");
    case ListSort::name:
        return ui::tr(position, "A bis Z", "A to Z");
    case ListSort::created:
        return ui::tr(position, "Erstellungsdatum", "Date created");
    case ListSort::modified:
        return ui::tr(position, "Zuletzt geändert", "Last modified");
    }
    return {};
}

// An empty string is returned when daysLeft gives no value, so a row without a known deadline
// shows no count.
QString deadline(const QWidget* position, const std::optional<QDateTime>& purge, const QDateTime& now)
{
    const std::optional<int> days = daysLeft(purge, now);
    if (!days)
        return {};
    return ui::trCount(position, *days, "Noch %1 Tag", "Noch %1 Tage", "%1 day left", "%1 days left");
}

constexpr int fabRoom = 68; // kept free below the tiles on the narrow layout
constexpr int fabStatusRoom = 178; // kept free right of the status line there

} // namespace

Overview::Overview(std::function<void()> openNavigation, std::function<void()> review, QWidget* parent)
    : QWidget(parent), title_(new ui::ElidedLabel(1)), search_(new QLineEdit),
      emptyTrash_(new QPushButton), review_(new QPushButton), warning_(new QLabel), content_(new QStackedWidget),
      model_(new OverviewRowsModel(this)), view_(new OverviewView(model_)), statusIcon_(new QLabel),
      statusText_(new QLabel), statusRow_(new QWidget)
{
    setObjectName(QStringLiteral("overview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 4);
    column->setSpacing(8);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    menuButton_ = ui::iconButton(QStringLiteral("menu"), ui::tr(parent, "Navigation öffnen", "Open navigation"),
                             QStringLiteral("openNavigation"));
    // The callback is moved into the slot, so the widget keeps its own copy for as long as the
    // button exists.
    connect(menuButton_, &QToolButton::clicked, this, [openNavigation = std::move(openNavigation)] { openNavigation(); });
    header->addWidget(menuButton_);
    title_->setObjectName(QStringLiteral("sectionTitle"));
    title_->setProperty("role", "title");
    header->addWidget(title_, 1);
    // The sync button exists only with a backend. refresh touches it only when it was created.
    if (ScreenContext::of(this).withBackend()) {
        syncButton_ = ui::iconButton(QStringLiteral("sync"), ui::tr(parent, "Synchronisieren", "Sync"), QStringLiteral("sync"));
        connect(syncButton_, &QToolButton::clicked, this, [this] {
            // runAction receives a factory that starts the repository's sync when called.
            std::function<QCoro::Task<>()> action = [this] { return ScreenContext::of(this).repository().sync(); };
            ui::runAction(this, action);
        });
        header->addWidget(syncButton_);
    }
    column->addLayout(header);

    // Search.
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(ui::tr(parent, "Listen suchen", "Search lists"));
    search_->setAccessibleName(search_->placeholderText());
    ui::setThemedIcon(search_->addAction(QIcon(), QLineEdit::LeadingPosition), search_, QStringLiteral("search"),
                      &ui::ThemeColors::onSurfaceVariant);
    // The clear action starts hidden. textChanged shows it only while there is text, and every
    // keystroke rebuilds the tiles.
    clearSearch_ = search_->addAction(QIcon(), QLineEdit::TrailingPosition);
    ui::setThemedIcon(clearSearch_, search_, QStringLiteral("close"), &ui::ThemeColors::onSurfaceVariant);
    clearSearch_->setObjectName(QStringLiteral("clearSearch"));
    clearSearch_->setToolTip(ui::tr(parent, "Suche löschen", "Clear search"));
    clearSearch_->setVisible(false);
    // Clearing emits textChanged, which hides the action again and refreshes.
    connect(clearSearch_, &QAction::triggered, search_, &QLineEdit::clear);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearSearch_->setVisible(!text.isEmpty());
        refresh();
    });
    column->addWidget(search_);

    // Tool row.
    auto* tools = new QHBoxLayout;
    emptyTrash_->setObjectName(QStringLiteral("emptyTrash"));
    emptyTrash_->setText(ui::tr(parent, "Papierkorb leeren", "Empty trash"));
    ui::markDestructive(emptyTrash_);
    connect(emptyTrash_, &QPushButton::clicked, this, &Overview::_emptyTrash);
    tools->addWidget(emptyTrash_);
    tools->addStretch();
    sortButton_ = ui::iconButton(QStringLiteral("sort"), ui::tr(parent, "Sortierung", "Sort"), QStringLiteral("sortMenu"));
    sortButton_->setPopupMode(QToolButton::InstantPopup);
    sortButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* sortMenu = new QMenu(sortButton_);
    auto* sortGroup = new QActionGroup(sortMenu);
    // The entries form an exclusive group and are stored by enum value, so refresh can tick the
    // active one. Choosing one only saves the "sort" preference, and refresh reads the sort back
    // from the preferences.
    for (const ListSort sort : {ListSort::manual, ListSort::name, ListSort::created, ListSort::modified}) {
        QAction* entry = sortMenu->addAction(sortLabel(parent, sort));
        entry->setObjectName(QStringLiteral("sort_") + QString::fromLatin1(sortName(sort).data()));
        entry->setCheckable(true);
        sortGroup->addAction(entry);
        sortActions_[static_cast<std::size_t>(sort)] = entry;
        connect(entry, &QAction::triggered, this, [this, sort] {
            std::function<QCoro::Task<>()> action = [this, sort] {
                return ScreenContext::of(this).repository().setPreference("sort", std::string(sortName(sort)));
            };
            ui::runAction(this, action);
        });
    }
    sortButton_->setMenu(sortMenu);
    tools->addWidget(sortButton_);
    column->addLayout(tools);

    review_->setObjectName(QStringLiteral("review"));
    connect(review_, &QPushButton::clicked, this, [review = std::move(review)] { review(); });
    column->addWidget(review_, 0, Qt::AlignLeft);
    warning_->setObjectName(QStringLiteral("decryptionWarning"));
    warning_->setProperty("role", "error");
    warning_->setWordWrap(true);
    warning_->setText(ui::tr(parent, "Einige Daten konnten nicht entschlüsselt werden.",
                             "Some data could not be decrypted."));
    column->addWidget(warning_);

    // Tiles.
    content_->addWidget(view_);
    column->addWidget(content_, 1);
    // Opening a tile navigates to "/list/<id>" rather than switching anything here.
    connect(view_, &OverviewView::openRequested, this, [this](const std::string& id) {
        ScreenContext::of(this).services().navigate(QStringLiteral("/list/") + QString::fromStdString(id));
    });
    // Names starting with "item_" come from trashed-item rows, whose id is "listId:itemId".
    // Everything else is a tile action on a list id.
    connect(view_, &OverviewView::actionRequested, this, [this](const std::string& id, const std::string& action) {
        if (action.starts_with("item_"))
            _itemAction(id, action);
        else
            _tileAction(id, action);
    });
    connect(view_, &OverviewView::removeRequested, this, &Overview::_remove);

    // Status line.
    statusRow_->setObjectName(QStringLiteral("statusLine"));
    auto* status = new QHBoxLayout(statusRow_);
    status->setContentsMargins(4, 4, 4, 4);
    status->setSpacing(8);
    statusIcon_->setObjectName(QStringLiteral("statusIcon"));
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setProperty("role", "muted");
    status->addWidget(statusIcon_);
    status->addWidget(statusText_, 1);
    column->addWidget(statusRow_);

    // Any repository change rebuilds the rows, the header state and the status line.
    connect(&ScreenContext::of(this).repository(), &ListRepository::changed, this, &Overview::refresh);
}

// The scroll position is reset only when the section changes, so a new selection or a switch to
// the narrow layout keeps the user's place.
void Overview::setView(Section section, const QString& selectedId, bool narrow)
{
    const bool sectionChanged = section != section_;
    section_ = section;
    selected_ = selectedId.toStdString();
    narrow_ = narrow;
    menuButton_->setVisible(narrow);
    if (sectionChanged)
        view_->scrollToTop();
    refresh();
}

// True only while the tile view is showing and the id belongs to a list row. A missing id gives a
// negative row and a heading or trashed-item row does not count.
bool Overview::shows(const std::string& listId) const
{
    const int row = model_->rowOf(listId);
    return content_->currentWidget() == view_ && row >= 0 && model_->row(row).kind == OverviewRow::Kind::list;
}

void Overview::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
    search_->selectAll();
}

QWidget* Overview::landing() const
{
    // The view lands on the selected list's tile, else the first, as it takes the keyboard.
    const bool tiles = content_->currentWidget() == view_
        && std::any_of(model_->rows().begin(), model_->rows().end(), [](const OverviewRow& row) { return row.tile(); });
    // Without a showing tile view holding a tile, focus goes to the search field.
    return tiles ? static_cast<QWidget*>(view_) : search_;
}

// Uses the same selection as refresh, so a move works on the order the user currently sees.
std::vector<const ListViewData*> Overview::_shown() const
{
    const ListRepository& repository = ScreenContext::of(this).repository();
    return selectedLists(repository.lists(), section_, search_->text(), sortFrom(repository.preferences()));
}

// Each call recomputes the section's lists, trashed items, archived matches, header state and
// status from scratch. No state is carried over from the last call except the tile cache and the
// empty panel.
void Overview::refresh()
{
    const ScreenContext& context = ScreenContext::of(this);
    const ListRepository& repository = context.repository();
    const ListSort sort = sortFrom(repository.preferences());
    const std::vector<const ListViewData*> shown =
        selectedLists(repository.lists(), section_, search_->text(), sort);
    // Trashed items are gathered only in the trash section.
    const std::vector<TrashedItem> trashed =
        section_ == Section::trash ? trashedItems(repository.lists()) : std::vector<TrashedItem>();
    // A search in "My lists" finds archived lists too, after the others.
    const bool searching = !search_->text().trimmed().isEmpty();
    // Archived lists are added only in "My lists" with a search that is not blank. "   " counts as
    // no search, although the untrimmed text is what gets matched.
    const std::vector<const ListViewData*> archived = section_ == Section::lists && searching
        ? selectedLists(repository.lists(), Section::archive, search_->text(), sort)
        : std::vector<const ListViewData*>();

    title_->setText(sectionTitle(this, section_));
    if (syncButton_) {
        syncButton_->setEnabled(!repository.syncing());
        ui::setThemedIcon(syncButton_, repository.online() ? QStringLiteral("sync") : QStringLiteral("cloud_off"),
                          &ui::ThemeColors::onSurfaceVariant);
    }
    // A list counts as purgeable when its rights allow restore. The button appears for such a list
    // or for any trashed item, e.g. an empty list trash that still holds one deleted item.
    const bool purgeable = section_ == Section::trash
        && std::any_of(shown.begin(), shown.end(),
                       [](const ListViewData* list) { return allows(*list, ListAction::restore); });
    emptyTrash_->setVisible(section_ == Section::trash && (purgeable || !trashed.empty()));
    // The action group unchecks the previous entry, so only the saved sort stays ticked.
    sortActions_[static_cast<std::size_t>(sort)]->setChecked(true);
    const auto conflicts = static_cast<int>(repository.conflicts().size());
    review_->setVisible(conflicts > 0);
    review_->setText(ui::trCount(this, conflicts, "%1 Änderung prüfen", "%1 Änderungen prüfen", "Review %1 change",
                                 "Review %1 changes"));
    warning_->setVisible(repository.decryptionFailed());

    // The empty panel appears only when all three sources are empty. The search is passed trimmed
    // so the panel's wording treats whitespace as no search.
    if (shown.empty() && trashed.empty() && archived.empty()) {
        model_->setRows({});
        _showEmpty(search_->text().trimmed());
    } else {
        model_->setRows(_rows(shown, archived, trashed, sort));
        content_->setCurrentWidget(view_);
    }
    // Room below the tiles is kept only on the narrow layout of "My lists"; every other case gets
    // none.
    view_->setBottomRoom(narrow_ && section_ == Section::lists ? fabRoom : 0);
    _status();
}

// Rows are built in display order. In "My lists" each group's heading comes before its tiles and
// is followed by an archive heading with archived matches. Other sections list their tiles flat,
// and a deleted-items heading with its items comes last. The extra 5 reserved rows cover up to
// three group headings plus the archive and deleted-items headings.
std::vector<OverviewRow> Overview::_rows(const std::vector<const ListViewData*>& shown,
                                         const std::vector<const ListViewData*>& archived,
                                         const std::vector<TrashedItem>& trashed, ListSort sort)
{
    const ScreenContext& context = ScreenContext::of(this);
    const ListRepository& repository = context.repository();
    const QDateTime now = repository.clock().now();
    const bool backend = context.withBackend();
    const QString done = ui::tr(this, "%1 von %2 erledigt", "%1 of %2 done");
    const QString inArchive = ui::tr(this, "Archiviert", "Archived");
    std::vector<OverviewRow> rows;
    rows.reserve(shown.size() + archived.size() + trashed.size() + 5);
    const auto addTile = [&](const ListViewData& list) {
        const ListTileSource::Tile& tile = tileSource_.of(list, backend, sort);
        OverviewRow row;
        row.id = list.id();
        row.title = tile.title;
        row.icon = tile.icon;
        row.color = tile.color;
        row.selected = row.id == selected_;
        row.deleted = tile.deleted;
        row.restore = tile.restore;
        // A deleted tile shows only its deadline. Invite and move are never set for it, leaving
        // both at OverviewRow's defaults.
        if (row.deleted) {
            row.subtitle = deadline(this, tile.purgeAt, now);
        } else {
            // An archived list found by a search in "My lists" is marked "Archived" and cannot be
            // moved, since moving reorders only the section's own lists.
            const bool foundInArchive = section_ == Section::lists && tile.archived;
            row.invite = tile.invite;
            row.move = !foundInArchive && tile.move;
            if (foundInArchive)
                row.subtitle = inArchive;
            // Completion is appended after any marker. An archived match with 3 of 5 items done
            // reads "Archived · 3 of 5 done".
            if (repository.showsListCompletionCount(list.id())) {
                const ItemCount& completion = tile.completion;
                if (!row.subtitle.isEmpty())
                    row.subtitle += QStringLiteral(" · ");
                row.subtitle += done.arg(completion.done).arg(completion.all);
            }
        }
        rows.push_back(std::move(row));
    };
    if (section_ == Section::lists) {
        const QString groupNames[] = {ui::tr(this, "Favoriten", "Favorites"),
                                      ui::tr(this, "Eigene Listen", "Owned lists"),
                                      ui::tr(this, "Mit mir geteilt", "Shared with me")};
        const char* groupIds[] = {"groupTitle0", "groupTitle1", "groupTitle2"};
        for (const auto& group : groupsOf(shown)) {
            // The group value indexes the three names and ids, so it must stay below 3.
            const auto at = static_cast<std::size_t>(group.group);
            rows.push_back(titleRow(groupIds[at], groupNames[at]));
            for (const ListViewData* list : group.lists)
                addTile(*list);
        }
        if (!archived.empty())
            rows.push_back(titleRow("archivedTitle", ui::tr(this, "Im Archiv", "In the archive")));
        for (const ListViewData* list : archived)
            addTile(*list);
    } else {
        for (const ListViewData* list : shown)
            addTile(*list);
    }
    if (!trashed.empty()) {
        rows.push_back(titleRow("deletedItemsTitle", ui::tr(this, "Gelöschte Einträge", "Deleted items")));
        for (const auto& [list, item] : trashed) {
            OverviewRow row;
            row.kind = OverviewRow::Kind::trashedItem;
            // The row id joins list and item with ":", which _itemAction splits again at the first
            // colon.
            row.id = list->id() + ":" + item->id();
            row.title = QString::fromUtf8(textMember(*item->entry, "name"));
            row.subtitle = QString::fromUtf8(textMember(*list->list, "name")) + QStringLiteral(" · ")
                + deadline(this, item->purgeAt(), now);
            rows.push_back(std::move(row));
        }
    }
    // Sweeping happens after all tiles of this pass were asked for. Cache entries for lists not
    // shown this time are dropped once there are more entries than the repository has lists.
    tileSource_.sweep(repository.lists().size());
    return rows;
}

// A search takes precedence over the section. Searching the archive with no hit reads "No
// matches", not "No archived lists".
void Overview::_showEmpty(const QString& search)
{
    const bool searching = !search.isEmpty();
    QString title = searching ? ui::tr(this, "Keine Treffer", "No matches")
                              : ui::tr(this, "Hier ist noch nichts", "Nothing here yet");
    QString message;
    if (searching) {
        message = ui::tr(this, "Nichts hier passt zu %1.", "Nothing here matches %1.").arg(ui::quoted(this, search));
    } else if (section_ == Section::lists) {
        message = ui::tr(this, "Erstelle eine Liste für alles, was du festhalten möchtest.",
                         "Create a list for anything you want to keep track of.");
    } else if (section_ == Section::archive) {
        title = ui::tr(this, "Keine archivierten Listen", "No archived lists");
        message = ui::tr(this, "Listen, die du über ihr Menü archivierst, warten hier, bis du sie zurückholst.",
                         "Lists you archive from their menu wait here until you bring them back.");
    } else {
        message = ui::tr(this, "Hier erscheinen die zugehörigen Listen.", "Lists in this section will appear here.");
    }
    // The symbol is the section's: a new panel only for another section.
    if (!empty_ || section_ != emptySection_) {
        delete empty_;
        empty_ = new ui::EmptyPanel(sectionIcon(section_), title, message);
        content_->addWidget(empty_);
        emptySection_ = section_;
    } else {
        empty_->setTexts(title, message);
    }
    content_->setCurrentWidget(empty_);
}

// Without a backend the line is fixed. With one, syncing takes precedence, then nothing pending,
// then the pending count. Offline with 2 pending gives cloud_off and "2 changes pending".
void Overview::_status()
{
    const ScreenContext& context = ScreenContext::of(this);
    const ListRepository& repository = context.repository();
    QString icon;
    QString text;
    if (!context.withBackend()) {
        icon = QStringLiteral("shield");
        text = ui::tr(this, "Lokal verschlüsselt", "Encrypted on this device");
    } else {
        // The symbol says what the line says: syncing, in step, or cut off (changes waiting to go out).
        const int pending = repository.pendingCount();
        const bool online = repository.online();
        if (repository.syncing()) {
            icon = QStringLiteral("sync");
            text = ui::tr(this, "Wird synchronisiert …", "Syncing …");
        } else if (pending == 0) {
            icon = online ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off");
            text = online ? ui::tr(this, "Synchronisiert", "Synced") : QStringLiteral("Offline");
        } else {
            icon = online ? QStringLiteral("sync") : QStringLiteral("cloud_off");
            text = ui::trCount(this, pending, "%1 Änderung ausstehend", "%1 Änderungen ausstehend",
                               "%1 change pending", "%1 changes pending");
        }
    }
    statusText_->setText(text);
    // The pixmap is redrawn each refresh in the theme colour for the current brightness and at the
    // screen's pixel ratio. The icon property keeps its name.
    const QColor ink = ui::themeColors(ui::brightnessAt(this)).onSurfaceVariant;
    statusIcon_->setPixmap(ui::iconPixmap(icon, ink, QSize(18, 18), devicePixelRatioF()));
    statusIcon_->setProperty("icon", icon);
    // Only the right margin changes, making room on the narrow "My lists" layout and otherwise
    // falling back to 4.
    statusRow_->layout()->setContentsMargins(4, 4, narrow_ && section_ == Section::lists ? fabStatusRoom : 4, 4);
}

// Each known action becomes one coroutine factory for runAction. Any other name returns before
// anything runs.
void Overview::_tileAction(const std::string& id, const std::string& action)
{
    std::function<QCoro::Task<>()> run;
    if (action == "list_restore" || action == "list_purge") {
        run = [this, id, action]() -> QCoro::Task<> {
            // Only purging asks first; restoring goes straight to the repository.
            if (action == "list_purge") {
                const LifetimeGuard guard(this);
                const QString title = ui::tr(this, "Liste endgültig löschen?", "Permanently delete list?");
                const QString text
                    = ui::tr(this, "Alle zugehörigen Einträge werden entfernt.", "All items in the list will be removed.");
                const QString accepting = ui::tr(this, "Endgültig löschen", "Delete forever");
                const bool confirmed
                    = co_await ui::confirm(this, title, text, accepting, ui::ConfirmTone::destructive);
                if (!confirmed || !guard.alive())
                    co_return;
            }
            co_await ScreenContext::of(this).repository().listAction(action, id);
        };
    } else if (action == "invite") {
        run = [this, id] { return inviteToList(this, id); };
    } else if (action == "up" || action == "down") {
        run = [this, id, up = action == "up"]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            // Ids and contents first: every save reprojects, which replaces the lists.
            std::vector<std::pair<std::string, Json>> changes;
            // The new positions come from the list as currently shown. Each changed list's content
            // is copied with its new "position" before any await.
            for (const auto& [list, position] : positionsAfterMove(_shown(), id, up)) {
                Json content = *list->list;
                content["position"] = position;
                changes.emplace_back(list->id(), std::move(content));
            }
            for (auto& [listId, content] : changes) {
                // The guard is checked before every save. If the widget goes away midway, the
                // saves already made stay and the rest are skipped.
                if (!guard.alive())
                    co_return;
                co_await ScreenContext::of(this).repository().updateList(listId, std::move(content));
            }
        };
    } else {
        return;
    }
    ui::runAction(this, run);
}

// A list that is no longer in the repository is ignored. removalOf decides what removing means for
// this list.
void Overview::_remove(const std::string& id)
{
    const auto& lists = ScreenContext::of(this).repository().lists();
    const auto list = std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == id; });
    if (list == lists.end())
        return;
    std::function<QCoro::Task<>()> run;
    switch (removalOf(*list)) {
    case ListRemoval::none:
        return;
    case ListRemoval::purge:
        // A purge reuses the tile action, so it gets the same confirmation.
        _tileAction(id, "list_purge");
        return;
    case ListRemoval::trash:
        run = [this, id]() -> QCoro::Task<> { co_await trashList(this, id); };
        break;
    case ListRemoval::leave:
        run = [this, id]() -> QCoro::Task<> { co_await leaveList(this, id); };
        break;
    }
    ui::runAction(this, run);
}

// The key is split at its first colon into list and item id, as built by _rows.
void Overview::_itemAction(const std::string& key, const std::string& action)
{
    const auto colon = key.find(':');
    const std::string listId = key.substr(0, colon);
    const std::string itemId = key.substr(colon + 1);
    std::function<QCoro::Task<>()> run = [this, listId, itemId, action]() -> QCoro::Task<> {
        // Only a permanent item purge is confirmed. Any other item action goes straight to the
        // repository.
        if (action == "item_purge") {
            const LifetimeGuard guard(this);
            const QString title = ui::tr(this, "Eintrag endgültig löschen?", "Permanently delete item?");
            const QString text = ui::tr(this, "Der Eintrag kann danach nicht wiederhergestellt werden.",
                                        "The item cannot be recovered afterwards.");
            const QString accepting = ui::tr(this, "Endgültig löschen", "Delete forever");
            const bool confirmed = co_await ui::confirm(this, title, text, accepting, ui::ConfirmTone::destructive);
            if (!confirmed || !guard.alive())
                co_return;
        }
        co_await ScreenContext::of(this).repository().itemAction(action, listId, itemId);
    };
    ui::runAction(this, run);
}

// The purge set is gathered inside the coroutine before confirming, from all repository lists. It
// therefore ignores the current search and section filter.
void Overview::_emptyTrash()
{
    std::function<QCoro::Task<>()> run = [this]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        // What the user sees now is what goes: every deleted list the user may purge (whatever the search) and the
        // trashed items.
        std::vector<std::string> lists;
        std::vector<std::pair<std::string, std::string>> items;
        const auto& shown = ScreenContext::of(this).repository().lists();
        for (const auto& list : shown) {
            if (allows(list, ListAction::restore))
                lists.push_back(list.id());
        }
        for (const auto& [list, item] : trashedItems(shown))
            items.emplace_back(list->id(), item->id());
        const QString title = ui::tr(this, "Papierkorb endgültig leeren?", "Permanently empty the trash?");
        const QString text = ui::tr(this, "Die gelöschten Listen und Einträge können danach nicht wiederhergestellt werden.",
                                    "Deleted lists and items cannot be recovered after this.");
        const QString accepting = ui::tr(this, "Papierkorb leeren", "Empty trash");
        const bool confirmed = co_await ui::confirm(this, title, text, accepting, ui::ConfirmTone::destructive);
        if (!confirmed)
            co_return;
        // Lists are purged first and items after, one await at a time. The guard is checked before
        // each call, so a closed widget stops the rest.
        for (const auto& id : lists) {
            if (!guard.alive())
                co_return;
            co_await ScreenContext::of(this).repository().listAction("list_purge", id);
        }
        for (const auto& [listId, itemId] : items) {
            if (!guard.alive())
                co_return;
            co_await ScreenContext::of(this).repository().itemAction("item_purge", listId, itemId);
        }
    };
    ui::runAction(this, run);
}

} // namespace pw
