/*
 * Shows one list and lets the user act on it. The constructor builds the header, the title block,
 * the completion row and a stacked body holding the items page and the trash panel, then calls
 * refresh. _update reads the list from the repository through the ScreenContext and refreshes the
 * mark and the actions menu. It then builds the header lines and the rows it would show. While
 * RowHold reports the user at the items and the change would move a visible row, the rows only
 * update in place and the hold waits; otherwise the header and body are laid out. Item and list
 * actions run as coroutines through ui::runAction. Each checks a LifetimeGuard after awaiting and
 * ends with settle, which lays out only what the hold deferred. completedOpen_ is a map shared
 * with the owner, keyed by list id.
 */
#include "features/lists/list_detail.h"

#include "core/common/lifetime_guard.h"
#include "core/model/item_order.h"
#include "core/model/list_rights.h"
#include "core/sync/list_repository.h"
#include "features/home_widgets/widget_flow.h"
#include "features/lists/entry_editor.h"
#include "features/lists/item_filter.h"
#include "features/lists/item_rows_model.h"
#include "features/lists/item_rows_view.h"
#include "features/lists/list_editor.h"
#include "features/lists/list_flows.h"
#include "features/lists/list_mark.h"
#include "features/lists/members_dialog.h"
#include "features/lists/row_hold.h"
#include "features/lists/sharing_flows.h"
#include "features/settings/export_flow.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/confirm.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/elided_label.h"
#include "shared/ui/empty_panel.h"
#include "shared/ui/icon_button.h"
#include "shared/ui/message.h"
#include "shared/ui/modal.h"
#include "shared/ui/run_action.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace pw {

namespace {

// _showBody gives the view this much bottom room only when the list allows item changes; otherwise
// it gives 8.
constexpr int fabRoom = 76; // below the items, where the floating "New item" button lies

} // namespace

// completedOpen_ is kept as a reference, so the map must outlive this widget. Widgets created here
// without a parent are reparented when they are added to layouts. The constructor ends with
// refresh, so the first state shows at once.
ListDetail::ListDetail(std::string listId, QString back, std::map<std::string, bool>& completedOpen, QWidget* parent)
    : QWidget(parent), listId_(std::move(listId)), back_(std::move(back)), completedOpen_(completedOpen),
      actionsMenu_(new QMenu(this)), name_(new ui::ElidedLabel(2)), role_(new QLabel),
      description_(new ui::ElidedLabel(0)),
      readOnly_(new QLabel), completion_(new QWidget), progress_(new QProgressBar), progressText_(new QLabel),
      body_(new QStackedWidget), itemsPage_(new QWidget), rows_(new ItemRowsModel(this)), source_(this)
{
    setObjectName(QStringLiteral("listDetail"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    if (!back_.isEmpty()) {
        auto* backButton = ui::iconButton(QStringLiteral("arrow_back"), ui::tr(parent, "Zurück", "Back"), QStringLiteral("back"));
        // The button exists only for a non-empty back route. The route is resolved through the
        // ScreenContext when clicked.
        connect(backButton, &QToolButton::clicked, this, [this] { ScreenContext::of(this).services().navigate(back_); });
        header->addWidget(backButton);
    }
    header->addStretch();
    favorite_ = ui::iconButton(QStringLiteral("star"), ui::tr(parent, "Favorit umschalten", "Toggle favorite"),
                           QStringLiteral("favorite"));
    // The favourite flag is read from the repository when the action runs, not when the button is
    // built, so the inverse is taken of the current state. For example, a favourite list sends
    // {"favorite": false}.
    connect(favorite_, &QToolButton::clicked, this, [this] {
        std::function<QCoro::Task<>()> action = [this]() -> QCoro::Task<> {
            ListRepository& repository = ScreenContext::of(this).repository();
            const bool favorite = repository.getList(listId_).favorite;
            Json content = Json::object();
            content["favorite"] = !favorite;
            co_await repository.personal("favorite", listId_, std::move(content));
        };
        ui::runAction(this, action);
    });
    header->addWidget(favorite_);
    actionsButton_ = ui::iconButton(QStringLiteral("more_vert"), ui::tr(parent, "Listenaktionen", "List actions"),
                                QStringLiteral("listActions"));
    actionsButton_->setPopupMode(QToolButton::InstantPopup);
    // InstantPopup makes the button draw a menu arrow; this style hides it so only the icon shows.
    actionsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    actionsButton_->setMenu(actionsMenu_);
    header->addWidget(actionsButton_);
    column->addLayout(header);

    auto* title = new QHBoxLayout;
    title->setSpacing(16);
    // This starts as a default mark; _marks sets the list's own icon and colour on every update.
    mark_ = new ListMark("checklist", 0, 56);
    title->addWidget(mark_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_->setObjectName(QStringLiteral("detailName"));
    name_->setProperty("role", "title");
    role_->setObjectName(QStringLiteral("detailRole"));
    role_->setProperty("role", "muted");
    description_->setObjectName(QStringLiteral("detailDescription"));
    description_->setProperty("role", "muted");
    readOnly_->setObjectName(QStringLiteral("readOnlyReason"));
    readOnly_->setProperty("role", "error");
    readOnly_->setWordWrap(true);
    // The labels stack top to bottom as name, role, description and read-only reason. _showHeader
    // hides the empty ones.
    for (QLabel* label : std::initializer_list<QLabel*>{name_, role_, description_, readOnly_})
        titles->addWidget(label);
    title->addLayout(titles, 1);
    column->addLayout(title);

    auto* completionRow = new QHBoxLayout(completion_);
    completionRow->setContentsMargins(0, 8, 0, 4);
    completionRow->setSpacing(12);
    progress_->setObjectName(QStringLiteral("completionBar"));
    progress_->setTextVisible(false);
    // The bar works in per-mille, so it moves in finer steps than whole percents. For example, 1
    // of 3 done sets 333.
    progress_->setRange(0, 1000);
    progressText_->setObjectName(QStringLiteral("completionText"));
    progressText_->setProperty("role", "muted");
    completionRow->addWidget(progress_, 1);
    completionRow->addWidget(progressText_);
    column->addWidget(completion_);

    // The items: the filter above the open ones, the completed group's toggle and the done ones.
    auto* itemsColumn = new QVBoxLayout(itemsPage_);
    itemsColumn->setContentsMargins(0, 4, 0, 0);
    itemsColumn->setSpacing(8);
    filter_ = new ItemFilter(this);
    // Typing lays out at once (now = true), bypassing the hold, because the user asked for the new
    // rows.
    connect(filter_, &QLineEdit::textChanged, this, [this] { _update(true); });
    // Closing the filter returns the keyboard to the rows.
    connect(filter_, &ItemFilter::closed, this, [this] { view_->setFocus(Qt::OtherFocusReason); });
    itemsColumn->addWidget(filter_);
    view_ = new ItemRowsView(rows_);
    itemsColumn->addWidget(view_, 1);
    body_->addWidget(itemsPage_);
    // The model reports check clicks and drag moves; _toggle and _reorder turn them into
    // repository saves.
    connect(rows_, &ItemRowsModel::toggleRequested, this, &ListDetail::_toggle);
    connect(rows_, &ItemRowsModel::moved, this, &ListDetail::_reorder);
    // The editor is awaited, and this widget may be gone by then. The guard keeps settle from
    // touching a destroyed view.
    connect(view_, &ItemRowsView::editRequested, this, [this](const std::string& id) {
        std::function<QCoro::Task<>()> action = [this, id]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            co_await editListEntry(this, listId_, id, true);
            if (guard.alive())
                settle();
        };
        ui::runAction(this, action);
    });
    connect(view_, &ItemRowsView::noteRequested, this, &ListDetail::_note);
    connect(view_, &ItemRowsView::trashRequested, this, &ListDetail::_trash);
    // The hold watches the view. When it releases, the deferred layout runs immediately.
    hold_ = new RowHold(view_);
    connect(hold_, &RowHold::released, this, [this] { _update(true); });

    restore_ = new QPushButton(ui::tr(parent, "Wiederherstellen", "Restore"));
    restore_->setObjectName(QStringLiteral("restoreList"));
    restore_->setProperty("role", "filled");
    // The restore is sent as a "list_restore" list action; the button is shown only when _showBody
    // finds restore allowed.
    connect(restore_, &QPushButton::clicked, this, [this] {
        std::function<QCoro::Task<>()> action = [this] {
            return ScreenContext::of(this).repository().listAction("list_restore", listId_);
        };
        ui::runAction(this, action);
    });
    deletedPanel_ = new ui::EmptyPanel(QStringLiteral("delete"), ui::tr(parent, "Im Papierkorb", "In trash"),
                                       ui::tr(parent, "Du kannst die Liste vor Ablauf der Frist wiederherstellen.",
                                              "You can restore this list before the deadline."),
                                       restore_);
    // _showBody rewrites this label's text depending on whether the user owns the list.
    deletedMessage_ = deletedPanel_->findChild<QLabel*>(QStringLiteral("emptyMessage"));
    body_->addWidget(deletedPanel_);
    column->addWidget(body_, 1);

    refresh();
}

// Runs a linear search over the repository's lists by id. It returns a pointer into the
// repository's own data, or null when no list has this id. Callers use it right away rather than
// keeping it.
const ListViewData* ListDetail::_list() const
{
    const auto& lists = ScreenContext::of(this).repository().lists();
    const auto found = std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == listId_; });
    return found == lists.end() ? nullptr : &*found;
}

// Passes now = false so a change from elsewhere can wait while the user is at the items.
void ListDetail::refresh() { _update(false); }

// Lays out at once, but only when an earlier update was deferred. Otherwise the view already
// matches the list.
void ListDetail::settle()
{
    if (hold_->waiting())
        _update(true);
}

// Heading rows (the completed group's toggle row) do not count. An items page showing only a
// heading, or any other page, yields null.
QWidget* ListDetail::items() const
{
    const auto& rows = rows_->rows();
    const bool any = std::any_of(rows.begin(), rows.end(), [](const ItemRow& row) { return !row.heading(); });
    return body_->currentWidget() == itemsPage_ && any ? view_ : nullptr;
}

// On the trash or empty panel there are no items to filter, so nothing opens.
void ListDetail::showFilter()
{
    if (body_->currentWidget() == itemsPage_)
        filter_->open();
}

// The mark, menu and progress are refreshed on every call, even while the hold defers the rows.
// Only the header lines and the body can wait.
void ListDetail::_update(bool now)
{
    const ListViewData* list = _list();
    // For a list that has gone, nothing changes.
    if (!list)
        return;
    _marks(*list);
    _menu(*list);
    const bool showCount = !list->deleted() && ScreenContext::of(this).repository().showsListCompletionCount(listId_);
    if (showCount) {
        // Deleted items count in neither total. For example, five items with one deleted and two
        // done give all = 4 and done = 2, so the bar is at 500 and the text reads "2 of 4 done".
        int all = 0; // counted, not sorted: the rows sort the items once
        int done = 0;
        for (const auto& item : list->items) {
            all += item.deleted() ? 0 : 1;
            done += !item.deleted() && isDone(item) ? 1 : 0;
        }
        // An empty list gives all = 0, which is caught here to avoid dividing by zero.
        progress_->setValue(all == 0 ? 0 : done * 1000 / all);
        progressText_->setText(ui::tr(this, "%1 von %2 erledigt", "%1 of %2 done").arg(done).arg(all));
    }
    const HeaderLines lines = _headerLines(*list);
    Rows rows = _rows(*list);
    // The update waits only when all three hold: now is false, the user is holding, and either the
    // header lines changed or the new rows would not keep the visible ones in place. In that case
    // each shown row is re-read by id from source_. The empty id is the completed heading, which
    // takes the heading from the new rows so its title can change.
    if (!now && hold_->holding() && !(lines == shownLines_ && _keepsRows(rows))) {
        rows_->updateInPlace([&](const std::string& id) -> const ItemRow* {
            if (!id.empty())
                return source_.row(id);
            const auto heading = std::find_if(rows.items.begin(), rows.items.end(), [](const ItemRow& r) { return r.heading(); });
            return heading == rows.items.end() ? nullptr : &*heading;
        });
        _showToggle();
        hold_->wait();
        return;
    }
    // Ending the hold before layout means a later settle finds nothing waiting.
    hold_->clear();
    _showHeader(lines);
    _showBody(*list, std::move(rows));
}

// The favourite button is hidden for lists in the trash. The icon turns to a filled star in the
// primary colour when the list is a favourite.
void ListDetail::_marks(const ListViewData& list)
{
    favorite_->setVisible(!list.deleted());
    ui::setThemedIcon(favorite_, list.favorite ? QStringLiteral("star-fill") : QStringLiteral("star"),
                      list.favorite ? &ui::ThemeColors::primary : &ui::ThemeColors::onSurfaceVariant);
    favorite_->setProperty("favorite", list.favorite);
    mark_->setMark(list.icon(), list.color());
}

// The role line is set only for lists the user does not own. The read-only reason appears only
// when a key rotation is required and the list is not deleted, worded for owner or member. The
// completion flag uses the same condition as the progress in _update.
ListDetail::HeaderLines ListDetail::_headerLines(const ListViewData& list) const
{
    HeaderLines lines;
    lines.name = QString::fromUtf8(textMember(*list.list, "name"));
    if (!list.own())
        lines.role = roleLabel(this, list.role());
    lines.description = QString::fromStdString(list.description());
    if (list.rotationRequired() && !list.deleted())
        lines.readOnly = list.own()
            ? ui::tr(this, "Die Liste braucht einen neuen Schlüssel, bevor sie wieder geändert werden kann: Listenaktionen → Schlüssel erneuern.",
                     "This list needs a new key before it can be changed again: List actions → Rotate key.")
            : ui::tr(this, "Die Liste braucht einen neuen Schlüssel; bis die Person, der sie gehört, ihn erneuert, ist sie nur lesbar.",
                     "This list needs a new key; it is read-only until its owner renews it.");
    lines.completion = !list.deleted() && ScreenContext::of(this).repository().showsListCompletionCount(listId_);
    return lines;
}

// The lines are recorded in shownLines_ so the next _update can tell whether the header would
// change.
void ListDetail::_showHeader(const HeaderLines& lines)
{
    shownLines_ = lines;
    name_->setText(lines.name);
    role_->setVisible(!lines.role.isEmpty());
    role_->setText(lines.role);
    description_->setText(lines.description);
    description_->setVisible(!lines.description.isEmpty());
    readOnly_->setVisible(!lines.readOnly.isEmpty());
    readOnly_->setText(lines.readOnly);
    completion_->setVisible(lines.completion);
}

// Rebuilds the menu from scratch on each update, so entries follow the current rights. Each
// entry's object name is its key, and triggering it calls _changeList with that key. When no entry
// applies, the button is hidden.
void ListDetail::_menu(const ListViewData& list)
{
    actionsMenu_->clear();
    const bool items = allows(list, ListAction::items);
    const ScreenContext& context = ScreenContext::of(this);
    const bool backend = context.withBackend();
    const bool countShown = context.repository().showsListCompletionCount(listId_);
    const auto add = [this](const QString& text, const char* action) {
        QAction* entry = actionsMenu_->addAction(text);
        entry->setObjectName(QString::fromLatin1(action));
        // action points to a string literal, which has static storage, so it stays valid for the
        // QAction's whole life.
        connect(entry, &QAction::triggered, this, [this, action] { _changeList(action); });
    };
    if (allows(list, ListAction::change)) {
        add(ui::tr(this, "Bearbeiten", "Edit"), "edit");
        add(ui::tr(this, "Duplizieren", "Duplicate"), "duplicate");
        add(list.archived() ? ui::tr(this, "Aus Archiv holen", "Unarchive") : ui::tr(this, "Archivieren", "Archive"),
            "archive");
    }
    if (!list.deleted())
        add(countShown ? ui::tr(this, "Erledigt-Zähler ausblenden", "Hide completion count")
                       : ui::tr(this, "Erledigt-Zähler anzeigen", "Show completion count"),
            "completion-count");
    if (items)
        add(ui::tr(this, "Einträge zurücksetzen", "Reset items"), "reset");
    HomeWidgets* widgets = context.services().homeWidgets;
    // The quick-add widget needs the home widgets present and connected, the list available to
    // widgets, and item rights. The checklist widget drops the item-rights requirement.
    if (widgets && widgets->connected() && widgetListAvailable(list) && items)
        add(ui::tr(this, "Widget: Schnelleintrag", "Widget: Quick add"), "widget-add");
    if (widgets && widgets->connected() && widgetListAvailable(list))
        add(ui::tr(this, "Widget: Checkliste", "Widget: Checklist"), "widget-check");
    if (canInviteToList(backend, list))
        add(ui::tr(this, "Einladen", "Invite"), "invite");
    if (backend && allows(list, ListAction::members))
        add(ui::tr(this, "Mitglieder verwalten", "Manage members"), "members");
    if (backend && allows(list, ListAction::rotate))
        add(ui::tr(this, "Schlüssel erneuern", "Rotate key"), "rotate");
    if (list.own())
        add(ui::tr(this, "Exportieren", "Export"), "export");
    if (allows(list, ListAction::change))
        add(ui::tr(this, "In den Papierkorb", "Move to trash"), "delete");
    if (allows(list, ListAction::leave))
        add(ui::tr(this, "Liste verlassen", "Leave list"), "leave");
    actionsButton_->setVisible(!actionsMenu_->isEmpty());
}

// There are three outcomes: a deleted list gets the trash panel; a list with no open or done items
// gets the empty panel; any other list gets the items page with rows. A filter that matches
// nothing still yields the items page, because emptiness is judged on the unfiltered order.
ListDetail::Rows ListDetail::_rows(const ListViewData& list)
{
    Rows rows;
    if (list.deleted()) {
        rows.page = deletedPanel_;
        return rows;
    }
    const ItemOrder order = itemOrder(list);
    if (order.open.empty() && order.done.empty()) {
        const bool items = allows(list, ListAction::items);
        const QString key = items ? QStringLiteral("writable") : QStringLiteral("read");
        // The empty panel is rebuilt only when it is missing or when the rights switch between
        // writable and read, because only its message depends on them.
        if (!emptyPanel_ || key != emptyKey_) {
            // Deleting the old panel also removes it from the stacked widget before the new one is
            // added.
            delete emptyPanel_;
            emptyPanel_ = new ui::EmptyPanel(QStringLiteral("checklist"),
                                             ui::tr(this, "Keine offenen Einträge", "No items to show"),
                                             items ? ui::tr(this, "Füge einen Eintrag hinzu, um loszulegen.",
                                                            "Add an item to get started.")
                                                   : ui::tr(this, "Hier erscheinen die Einträge der Liste.",
                                                            "Items in this list will appear here."));
            body_->addWidget(emptyPanel_);
            emptyKey_ = key;
        }
        rows.page = emptyPanel_;
        return rows;
    }
    rows.page = itemsPage_;
    // operator[] inserts false for a list seen for the first time, so its completed group starts
    // closed.
    rows.items
        = source_.rows(order, allows(list, ListAction::items), completedOpen_[listId_], filter_->text().trimmed());
    return rows;
}

bool ListDetail::_keepsRows(const Rows& rows) const
{
    // Nothing is shown to move, so any new layout is allowed.
    if (body_->currentWidget() != itemsPage_)
        return true; // no rows shown
    // A page switch moves everything.
    if (rows.page != itemsPage_)
        return false;
    // Every row from the top to the last one in view keeps its place; those further down may change.
    const QModelIndex last = view_->indexAt(QPoint(0, view_->viewport()->height() - 1));
    // The last row touching the viewport's bottom pixel row marks the end of what the user sees.
    // If rows end above the bottom, indexAt is invalid and every row counts. For example, rows 0–6
    // in view give fixed = 7: the new rows must number at least 7 and share those 7 ids in order.
    const auto fixed = static_cast<std::size_t>(last.isValid() ? last.row() + 1 : rows_->rowCount());
    const auto& shown = rows_->rows();
    return rows.items.size() >= fixed
        && std::equal(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(fixed), rows.items.begin(),
                      [](const ItemRow& a, const ItemRow& b) { return a.id == b.id; });
}

// The heading row is the one with the empty id. A negative result means there is no completed
// group, so no toggle is needed.
void ListDetail::_showToggle()
{
    const int heading = rows_->rowOf(std::string());
    if (heading < 0)
        return;
    const QModelIndex index = rows_->index(heading);
    auto* toggle = qobject_cast<QPushButton*>(view_->indexWidget(index));
    // An existing toggle is reused and only relabelled, so its connection is made once per widget.
    if (!toggle) { // the view drops it with its row
        toggle = new QPushButton;
        toggle->setObjectName(QStringLiteral("completedToggle"));
        connect(toggle, &QPushButton::clicked, this, [this] {
            // Flipping the shared map and laying out at once means the group opens or closes right
            // away, even while the user holds.
            completedOpen_[listId_] = !completedOpen_[listId_];
            _update(true);
        });
        view_->setIndexWidget(index, toggle);
        toggle->setAutoFillBackground(false); // the view gives its index widgets a filled background
    }
    const bool open = completedOpen_[listId_];
    // The button takes its text from the heading row's title and points up while the group is
    // open.
    toggle->setText(rows_->row(heading).title);
    ui::setThemedIcon(toggle, open ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                      &ui::ThemeColors::primary);
    toggle->setProperty("expanded", open);
}

// For the trash page, restore is shown only when allowed, and the message depends on ownership. On
// the items page, setRows must come before _showToggle, since the toggle locates the heading in
// the model's new rows.
void ListDetail::_showBody(const ListViewData& list, Rows rows)
{
    if (rows.page != itemsPage_) {
        if (rows.page == deletedPanel_) {
            restore_->setVisible(allows(list, ListAction::restore));
            deletedMessage_->setText(
                list.own() ? ui::tr(this, "Du kannst die Liste vor Ablauf der Frist wiederherstellen.",
                                    "You can restore this list before the deadline.")
                           : ui::tr(this, "Die Person, der die Liste gehört, kann sie vor Ablauf der Frist wiederherstellen.",
                                    "Its owner can restore it before the deadline."));
        }
        body_->setCurrentWidget(rows.page);
        return;
    }
    rows_->setRows(std::move(rows.items));
    _showToggle();
    view_->setBottomRoom(allows(list, ListAction::items) ? fabRoom : 8);
    body_->setCurrentWidget(itemsPage_);
}

// Does nothing when the list is gone, the user lacks item rights, the item is missing or deleted,
// or the item is already in the requested state.
void ListDetail::_toggle(const std::string& itemId, bool done)
{
    const ListViewData* list = _list();
    if (!list || !allows(*list, ListAction::items))
        return;
    const auto item = std::find_if(list->items.begin(), list->items.end(),
                                   [&](const EntryData& e) { return e.id() == itemId && !e.deleted(); });
    if (item == list->items.end() || isDone(*item) == done)
        return;
    // An edit of the done state alone, so a change of the item's other fields meanwhile stays. Not setItemDone:
    // that is the desktop panels', which leave archived lists alone.
    std::optional<EditBase> opened = EditBase{item->row->at("version"), *item->entry};
    Json content = *item->entry;
    content["done"] = done;
    // content and opened are captured by value, because the list they came from may change before
    // the save runs.
    std::function<QCoro::Task<>()> action = [this, itemId, content, opened]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        co_await ScreenContext::of(this).repository().saveItem(listId_, content, itemId, opened);
        if (guard.alive())
            settle(); // the user's own check moves the row at once
    };
    ui::runAction(this, action);
}

// Sends "item_delete" for the item and, if the widget survived, offers an undo that sends
// "item_restore".
void ListDetail::_trash(const std::string& itemId)
{
    std::function<QCoro::Task<>()> action = [this, itemId]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        co_await ScreenContext::of(this).repository().itemAction("item_delete", listId_, itemId);
        if (!guard.alive())
            co_return;
        settle();
        _offerUndo(ui::tr(this, "In den Papierkorb verschoben.", "Moved to trash."),
                   [listId = listId_, itemId](ListRepository& repository) {
                       return repository.itemAction("item_restore", listId, itemId);
                   });
    };
    ui::runAction(this, action);
}

void ListDetail::_offerUndo(const QString& text, std::function<QCoro::Task<>(ListRepository&)> undo)
{
    // The message outlives this view (the narrow layout leaves it): the undo goes through the page's context, and
    // only while that page is there.
    ScreenContext* context = &ScreenContext::of(this);
    QWidget* window = this->window();
    // Both guards are captured by value and checked when Undo is pressed. The action then runs on
    // the window, so it does not depend on this view still existing.
    const auto shown = [context, page = LifetimeGuard(context), window, screen = LifetimeGuard(window), undo] {
        if (!page.alive() || !screen.alive())
            return;
        std::function<QCoro::Task<>()> action = [context, undo] { return undo(context->repository()); };
        ui::runAction(window, action);
    };
    ui::message(this, text, ui::tr(this, "Rückgängig", "Undo"), shown);
}

// Shows the note in a read-only dialog with a single Close button. The search includes deleted
// items, unlike _toggle. The note text is copied before the dialog runs, so later changes to the
// list do not affect it.
void ListDetail::_note(const std::string& itemId)
{
    const ListViewData* list = _list();
    if (!list)
        return;
    const auto item = std::find_if(list->items.begin(), list->items.end(), [&](const EntryData& e) { return e.id() == itemId; });
    if (item == list->items.end())
        return;
    const QString note = QString::fromStdString(item->note());
    std::function<QCoro::Task<>()> action = [this, note]() -> QCoro::Task<> {
        const ui::DialogFrame frame =
            ui::dialogFrame(this, QStringLiteral("noteDialog"), ui::tr(this, "Notiz", "Note"), QString());
        frame.cancel->setText(ui::tr(this, "Schließen", "Close"));
        auto* text = new QTextBrowser;
        text->setObjectName(QStringLiteral("noteText"));
        text->setPlainText(note);
        text->setFrameShape(QFrame::NoFrame);
        text->setMinimumHeight(80);
        frame.body->addWidget(text);
        co_await ui::showModal(frame.dialog);
    };
    ui::runAction(this, action);
}

void ListDetail::_reorder(const std::string& itemId, const std::string& after, const std::string& before)
{
    const ListViewData* list = _list();
    if (!list || !allows(*list, ListAction::items))
        return;
    const ItemOrder order = itemOrder(*list);
    // The returned predicate holds id by reference. Each call passes a string that lives through
    // its own find_if.
    const auto isItem = [](const std::string& id) { return [&id](const EntryData* e) { return e->id() == id; }; };
    const auto from = std::find_if(order.open.begin(), order.open.end(), isItem(itemId));
    if (from == order.open.end())
        return;
    // Among all open items, shown or filtered out: right after the row above, or else right before the row below.
    std::vector<const EntryData*> others = order.open;
    others.erase(others.begin() + (from - order.open.begin()));
    const auto above = std::find_if(others.begin(), others.end(), isItem(after));
    const auto below = std::find_if(others.begin(), others.end(), isItem(before));
    std::size_t to = 0;
    // When both neighbours are empty, to stays 0. When a named neighbour is no longer among the
    // open items, the move is dropped.
    if (!after.empty() && above != others.end())
        to = static_cast<std::size_t>(above - others.begin()) + 1;
    else if (!before.empty() && below != others.end())
        to = static_cast<std::size_t>(below - others.begin());
    else if (!after.empty() || !before.empty())
        return; // the neighbours went meanwhile
    // Each item whose position changes becomes a full copy of its entry with the new position. If
    // no position changes, nothing is saved.
    std::vector<std::pair<std::string, Json>> changes;
    for (const auto& [item, position] :
         positionsAfterReorder(order.open, static_cast<std::size_t>(from - order.open.begin()), to)) {
        Json content = *item->entry;
        content["position"] = position;
        changes.emplace_back(item->id(), std::move(content));
    }
    if (changes.empty())
        return;
    // Saves run one after another, and they stop if the widget goes. settle then lays out the rows
    // after the user's own move.
    std::function<QCoro::Task<>()> action = [this, changes = std::move(changes)]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        for (const auto& [id, content] : changes) {
            if (!guard.alive())
                co_return;
            co_await ScreenContext::of(this).repository().saveItem(listId_, content, id);
        }
        if (guard.alive())
            settle();
    };
    ui::runAction(this, action);
}

// Maps a menu key to a coroutine and runs it; an unknown key leaves action empty and does nothing.
// id and back are copied so each lambda carries its own values. goBack navigates only when this
// view has a back route.
void ListDetail::_changeList(const std::string& which)
{
    const ListViewData* list = _list();
    if (!list)
        return;
    const std::string id = listId_;
    std::function<QCoro::Task<>()> action;
    const QString back = back_;
    auto goBack = [this, back] {
        if (!back.isEmpty())
            ScreenContext::of(this).services().navigate(back);
    };
    if (which == "edit") {
        // The list is re-read inside the coroutine, so the editor starts from its current state
        // and version. The update is sent only when the editor yields content and this widget
        // still exists.
        action = [this, id]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            const ListViewData* current = _list();
            if (!current)
                co_return;
            std::optional<EditBase> opened = EditBase{current->version(), *current->list};
            std::optional<Json> content = co_await listEditor(this, current);
            if (guard.alive() && content)
                co_await ScreenContext::of(this).repository().updateList(id, std::move(*content), std::move(opened));
        };
    } else if (which == "duplicate") {
        // The copy keeps all list fields and renames the list to "<name> (copy)". Its entries go
        // open ones first and then done ones, each in its group's order.
        Json content = *list->list;
        content["name"] = ui::tr(this, "%1 (Kopie)", "%1 (copy)")
                              .arg(QString::fromUtf8(textMember(content, "name")))
                              .toStdString();
        std::vector<Json> entries;
        const ItemOrder order = itemOrder(*list);
        for (const auto* group : {&order.open, &order.done}) {
            for (const EntryData* item : *group)
                entries.push_back(*item->entry);
        }
        action = [this, content = std::move(content), entries = std::move(entries)]() mutable {
            return ScreenContext::of(this).repository().create(content, entries);
        };
    } else if (which == "archive") {
        // Undo is offered only after archiving. Both archiving and unarchiving return to the back
        // route when there is one.
        const bool archiving = !list->archived();
        Json archived = Json::object();
        archived["archived"] = archiving;
        action = [this, id, archived, archiving, goBack]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            co_await ScreenContext::of(this).repository().listAction("list_archive", id, archived);
            if (!guard.alive())
                co_return;
            if (archiving)
                _offerUndo(ui::tr(this, "Liste archiviert.", "List archived."), [id](ListRepository& repository) {
                    Json unarchived = Json::object();
                    unarchived["archived"] = false;
                    return repository.listAction("list_archive", id, std::move(unarchived));
                });
            goBack();
        };
    } else if (which == "completion-count") {
        // The current visibility is read when the entry is chosen, and the action sets its
        // inverse.
        const bool shown = ScreenContext::of(this).repository().showsListCompletionCount(id);
        action = [this, id, shown] {
            return ScreenContext::of(this).repository().setListCompletionCountVisible(id, !shown);
        };
    } else if (which == "reset") {
        // The done items are collected when the entry is chosen. An item completed while the
        // confirmation is open is not reopened. Each copy has done set to false.
        std::vector<std::pair<std::string, Json>> reopened;
        for (const EntryData* item : itemOrder(*list).done) {
            Json content = *item->entry;
            content["done"] = false;
            reopened.emplace_back(item->id(), std::move(content));
        }
        action = [this, id, reopened = std::move(reopened)]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            const QString title = ui::tr(this, "Alle Einträge zurücksetzen?", "Reset all items?");
            const QString text
                = ui::tr(this, "Erledigte Einträge werden wieder offen.", "Completed items will be marked as open.");
            // Declining the confirmation saves nothing.
            const bool confirmed = co_await ui::confirm(this, title, text);
            if (!confirmed)
                co_return;
            for (const auto& [itemId, content] : reopened) {
                if (!guard.alive())
                    co_return;
                co_await ScreenContext::of(this).repository().saveItem(id, content, itemId);
            }
            if (guard.alive())
                settle();
        };
    } else if (which == "invite") {
        action = [this, id] { return inviteToList(this, id); };
    } else if (which == "members") {
        action = [this, id] { return manageMembers(this, id); };
    } else if (which == "rotate") {
        action = [this, id] { return ScreenContext::of(this).repository().rotate(id); };
    } else if (which == "widget-add" || which == "widget-check") {
        // The same key map serves both widget kinds; the key picks quick-add or checklist.
        const HomeWidget kind = which == "widget-add" ? HomeWidget::add : HomeWidget::check;
        action = [this, kind, id] { return openWidget(this, kind, id); };
    } else if (which == "export") {
        action = [this, id] { return exportOneList(this, id); };
    } else if (which == "delete" || which == "leave") {
        const bool leave = which == "leave";
        // Navigation back happens only when the flow reports the list gone and the widget still
        // exists.
        action = [this, id, leave, goBack]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            bool gone = false;
            if (leave)
                gone = co_await leaveList(this, id);
            else
                gone = co_await trashList(this, id);
            if (gone && guard.alive())
                goBack();
        };
    }
    if (action)
        ui::runAction(this, action);
}

} // namespace pw
