#include "features/lists/list_detail.h"

#include "core/common/lifetime_guard.h"
#include "core/model/item_order.h"
#include "core/model/list_rights.h"
#include "core/sync/list_repository.h"
#include "features/home_widgets/widget_flow.h"
#include "features/lists/entry_editor.h"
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
#include "shared/ui/widget_sequence.h"

#include <QDialog>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

namespace pw {

namespace {

constexpr const char* itemMime = "application/x-pemberwick-item";
constexpr int fabRoom = 76;
constexpr std::size_t firstCards = 40;  // more than a tall window shows
constexpr std::size_t laterCards = 150; // per turn of the event loop after that

QString titleOf(const EntryData& item)
{
    const QString name = QString::fromUtf8(textMember(*item.entry, "name"));
    const auto quantity = quantityText(*item.entry);
    return quantity ? QString::fromStdString(*quantity) + QStringLiteral(" × ") + name : name;
}

} // namespace

ListDetail::ListDetail(std::string listId, QString back, std::map<std::string, bool>& completedOpen, QWidget* parent)
    : QWidget(parent), listId_(std::move(listId)), back_(std::move(back)), completedOpen_(completedOpen),
      actionsMenu_(new QMenu(this)), name_(new ui::ElidedLabel(2)), role_(new QLabel),
      description_(new ui::ElidedLabel(0)),
      readOnly_(new QLabel), completion_(new QWidget), progress_(new QProgressBar), progressText_(new QLabel),
      body_(new QStackedWidget), scroll_(new QScrollArea), items_(new QWidget), completedToggle_(new QPushButton),
      dropLine_(new QWidget)
{
    setObjectName(QStringLiteral("listDetail"));
    actions_.toggle = [this](const std::string& id, bool done) { _toggle(id, done); };
    actions_.open = [this](const std::string& id) {
        std::function<QCoro::Task<>()> action = [this, id]() -> QCoro::Task<> {
            const LifetimeGuard guard(this);
            co_await editListEntry(this, listId_, id, true);
            if (guard.alive())
                settle();
        };
        ui::runAction(this, action);
    };
    actions_.note = [this](const std::string& id) { _note(id); };
    actions_.trash = [this](const std::string& id) { _trash(id); };
    actions_.move = [this](const std::string& id, int step) { _move(id, step); };
    actions_.drag = [this](const std::string& id) { _drag(id); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    if (!back_.isEmpty()) {
        auto* backButton = ui::iconButton(QStringLiteral("arrow_back"), ui::tr(parent, "Zurück", "Back"), QStringLiteral("back"));
        connect(backButton, &QToolButton::clicked, this, [this] { ScreenContext::of(this).services().navigate(back_); });
        header->addWidget(backButton);
    }
    header->addStretch();
    favorite_ = ui::iconButton(QStringLiteral("star"), ui::tr(parent, "Favorit umschalten", "Toggle favorite"),
                           QStringLiteral("favorite"));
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
    actionsButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    actionsButton_->setMenu(actionsMenu_);
    header->addWidget(actionsButton_);
    column->addLayout(header);

    auto* title = new QHBoxLayout;
    title->setSpacing(16);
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
    for (QLabel* label : std::initializer_list<QLabel*>{name_, role_, description_, readOnly_})
        titles->addWidget(label);
    title->addLayout(titles, 1);
    column->addLayout(title);

    auto* completionRow = new QHBoxLayout(completion_);
    completionRow->setContentsMargins(0, 8, 0, 4);
    completionRow->setSpacing(12);
    progress_->setObjectName(QStringLiteral("completionBar"));
    progress_->setTextVisible(false);
    progress_->setRange(0, 1000);
    progressText_->setObjectName(QStringLiteral("completionText"));
    progressText_->setProperty("role", "muted");
    completionRow->addWidget(progress_, 1);
    completionRow->addWidget(progressText_);
    column->addWidget(completion_);

    // The items: open cards, the completed section's toggle, completed cards; drops reorder the open ones.
    column_ = new QVBoxLayout(items_);
    column_->setContentsMargins(0, 4, 0, 0);
    column_->setSpacing(4);
    items_->setAcceptDrops(true);
    items_->installEventFilter(this);
    dropLine_->setParent(items_);
    dropLine_->setFixedHeight(2);
    dropLine_->setAttribute(Qt::WA_StyledBackground);
    dropLine_->setStyleSheet(QStringLiteral("background: %1;").arg(ui::themeColors(ui::brightnessAt(parent)).primary.name()));
    dropLine_->hide();
    completedToggle_->setObjectName(QStringLiteral("completedToggle"));
    completedToggle_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    completedToggle_->setParent(items_);
    completedToggle_->hide();
    connect(completedToggle_, &QPushButton::clicked, this, [this] {
        completedOpen_[listId_] = !completedOpen_[listId_];
        _update(true);
    });
    scroll_->setWidget(items_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus); // the cards take the keyboard, and the view follows them
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->verticalScrollBar()->setSingleStep(24);
    body_->addWidget(scroll_);
    hold_ = new RowHold(scroll_, items_);
    connect(hold_, &RowHold::released, this, [this] { _update(true); });

    restore_ = new QPushButton(ui::tr(parent, "Wiederherstellen", "Restore"));
    restore_->setObjectName(QStringLiteral("restoreList"));
    restore_->setProperty("role", "filled");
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
    deletedMessage_ = deletedPanel_->findChild<QLabel*>(QStringLiteral("emptyMessage"));
    body_->addWidget(deletedPanel_);
    column->addWidget(body_, 1);

    refresh();
}

const ListViewData* ListDetail::_list() const
{
    const auto& lists = ScreenContext::of(this).repository().lists();
    const auto found = std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == listId_; });
    return found == lists.end() ? nullptr : &*found;
}

void ListDetail::refresh() { _update(false); }

void ListDetail::settle()
{
    if (hold_->waiting())
        _update(true);
}

QWidget* ListDetail::firstItem() const
{
    for (QWidget* widget : sequence_) {
        if (qobject_cast<EntryCard*>(widget) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void ListDetail::_update(bool now)
{
    const ListViewData* list = _list();
    if (!list)
        return;
    _marks(*list);
    _menu(*list);
    const bool showCount = !list->deleted() && ScreenContext::of(this).repository().showsListCompletionCount(listId_);
    if (showCount) {
        const ItemOrder order = itemOrder(*list);
        const auto all = static_cast<int>(order.open.size() + order.done.size());
        const auto done = static_cast<int>(order.done.size());
        progress_->setValue(all == 0 ? 0 : done * 1000 / all);
        progressText_->setText(ui::tr(this, "%1 von %2 erledigt", "%1 of %2 done").arg(done).arg(all));
    }
    const HeaderLines lines = _headerLines(*list);
    const Rows rows = _rows(*list);
    if (!now && hold_->holding() && !(lines == shownLines_ && _keepsRows(rows))) {
        _fillInPlace(*list);
        hold_->wait();
        return;
    }
    hold_->clear();
    _showHeader(lines);
    _showBody(*list, rows);
}

void ListDetail::_marks(const ListViewData& list)
{
    favorite_->setVisible(!list.deleted());
    ui::setThemedIcon(favorite_, list.favorite ? QStringLiteral("star-fill") : QStringLiteral("star"),
                      list.favorite ? &ui::ThemeColors::primary : &ui::ThemeColors::onSurfaceVariant);
    favorite_->setProperty("favorite", list.favorite);
    mark_->setMark(list.icon(), list.color());
}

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

EntryCard* ListDetail::_card(const std::string& itemId)
{
    auto& card = cards_[itemId];
    if (!card) {
        card = new EntryCard(itemId, actions_, this);
        card->installEventFilter(this);
        hold_->watch(card);
    }
    return card;
}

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
        if (!emptyPanel_ || key != emptyKey_) {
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
    rows.page = scroll_;
    // A long list is built over several turns of the event loop, the first screenful first, so the view shows at
    // once; each turn adds a share of the missing cards.
    std::size_t budget = cards_.empty() ? firstCards : laterCards;
    const auto cardFor = [&](const std::string& id) -> EntryCard* {
        if (!cards_.contains(id)) {
            if (budget == 0) {
                rows.unfinished = true;
                return nullptr;
            }
            --budget;
        }
        return _card(id);
    };
    const auto add = [&](const EntryData* item) {
        if (EntryCard* card = cardFor(item->id())) {
            rows.widgets.push_back(card);
            rows.cards.emplace_back(card, item);
        }
    };
    for (const EntryData* item : order.open) {
        rows.openIds.push_back(item->id());
        add(item);
    }
    rows.done = order.done.size();
    if (!order.done.empty()) {
        rows.widgets.push_back(completedToggle_);
        if (completedOpen_[listId_]) {
            for (const EntryData* item : order.done)
                add(item);
        }
    }
    return rows;
}

bool ListDetail::_keepsRows(const Rows& rows) const
{
    if (body_->currentWidget() != scroll_)
        return true; // no rows shown
    if (rows.page != scroll_)
        return false;
    // Every row from the top to the last one in view keeps its place; those further down may change.
    const int bottom = -items_->y() + scroll_->viewport()->height();
    std::size_t fixed = 0;
    while (fixed < sequence_.size() && sequence_[fixed]->y() < bottom)
        ++fixed;
    const auto kept = sequence_.begin() + static_cast<std::ptrdiff_t>(fixed);
    return rows.widgets.size() >= fixed && std::equal(sequence_.begin(), kept, rows.widgets.begin());
}

void ListDetail::_fill(EntryCard* card, const EntryData& item, bool writable)
{
    card->setEnabled(true);
    if (card->source() == item.entry.get() && card->content().writable == writable)
        return;
    CardContent content;
    content.title = titleOf(item);
    content.subtitle = item.priority() == EntryPriority::normal ? QString() : priorityLabel(this, item.priority());
    content.done = isDone(item);
    content.hasNote = !QString::fromStdString(item.note()).trimmed().isEmpty();
    content.writable = writable;
    content.draggable = writable && !content.done;
    card->setContent(content);
    card->setSource(item.entry.get());
}

void ListDetail::_completedLabel(std::size_t count)
{
    const bool open = completedOpen_[listId_];
    completedToggle_->setText(ui::tr(this, "Erledigt (%1)", "Completed (%1)").arg(count));
    ui::setThemedIcon(completedToggle_, open ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                      &ui::ThemeColors::primary);
    completedToggle_->setProperty("expanded", open);
}

void ListDetail::_fillInPlace(const ListViewData& list)
{
    // The shown rows stay; each shows its item as it is now, and a row whose item is gone does nothing.
    const bool writable = allows(list, ListAction::items);
    std::unordered_map<std::string, const EntryData*> active;
    std::size_t done = 0;
    for (const auto& item : list.items) {
        if (item.deleted())
            continue;
        active.emplace(item.id(), &item);
        done += isDone(item) ? 1 : 0;
    }
    for (QWidget* widget : sequence_) {
        auto* card = qobject_cast<EntryCard*>(widget);
        if (!card)
            continue;
        const auto item = active.find(card->id());
        if (item == active.end())
            card->setEnabled(false);
        else
            _fill(card, *item->second, writable);
    }
    if (done > 0)
        _completedLabel(done);
}

void ListDetail::_showBody(const ListViewData& list, const Rows& rows)
{
    if (rows.page != scroll_) {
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
    const bool writable = allows(list, ListAction::items);
    for (const auto& [card, item] : rows.cards)
        _fill(card, *item, writable);
    if (rows.done > 0)
        _completedLabel(rows.done);
    openIds_ = rows.openIds;
    ui::showSequence(column_, sequence_, rows.widgets);
    column_->setContentsMargins(0, 4, 0, writable ? fabRoom : 8);
    body_->setCurrentWidget(scroll_);
    if (rows.unfinished && !moreQueued_) {
        moreQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            moreQueued_ = false;
            refresh();
        });
    }

    // Cards of items that are gone are dropped.
    std::unordered_set<std::string> present;
    for (const auto& item : list.items)
        present.insert(item.id());
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (present.contains(it->first)) {
            ++it;
            continue;
        }
        std::erase(sequence_, it->second);
        delete it->second;
        it = cards_.erase(it);
    }
}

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
    std::function<QCoro::Task<>()> action = [this, itemId, content, opened]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        co_await ScreenContext::of(this).repository().saveItem(listId_, content, itemId, opened);
        if (guard.alive())
            settle(); // the user's own check moves the row at once
    };
    ui::runAction(this, action);
}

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
    const auto shown = [context, page = LifetimeGuard(context), window, screen = LifetimeGuard(window), undo] {
        if (!page.alive() || !screen.alive())
            return;
        std::function<QCoro::Task<>()> action = [context, undo] { return undo(context->repository()); };
        ui::runAction(window, action);
    };
    ui::message(this, text, ui::tr(this, "Rückgängig", "Undo"), shown);
}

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

void ListDetail::_move(const std::string& itemId, int step)
{
    settle(); // the move counts from the order as it is now
    const auto at = std::find(openIds_.begin(), openIds_.end(), itemId);
    if (at == openIds_.end())
        return;
    const auto from = static_cast<std::ptrdiff_t>(at - openIds_.begin());
    const auto to = from + step;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(openIds_.size()))
        return;
    _reorder(itemId, static_cast<std::size_t>(to));
}

void ListDetail::_reorder(const std::string& itemId, std::size_t to)
{
    const ListViewData* list = _list();
    if (!list || !allows(*list, ListAction::items))
        return;
    const ItemOrder order = itemOrder(*list);
    const auto from = std::find_if(order.open.begin(), order.open.end(), [&](const EntryData* e) { return e->id() == itemId; });
    if (from == order.open.end())
        return;
    std::vector<std::pair<std::string, Json>> changes;
    for (const auto& [item, position] :
         positionsAfterReorder(order.open, static_cast<std::size_t>(from - order.open.begin()), to)) {
        Json content = *item->entry;
        content["position"] = position;
        changes.emplace_back(item->id(), std::move(content));
    }
    if (changes.empty())
        return;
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
    // Keep the keyboard on the moved item.
    QMetaObject::invokeMethod(this, [this, itemId] {
        if (auto found = cards_.find(itemId); found != cards_.end())
            found->second->setFocus();
    }, Qt::QueuedConnection);
}

void ListDetail::_drag(const std::string& itemId)
{
    const auto card = cards_.find(itemId);
    if (card == cards_.end())
        return;
    auto* drag = new QDrag(card->second);
    auto* payload = new QMimeData;
    payload->setData(QString::fromLatin1(itemMime), QByteArray::fromStdString(itemId));
    drag->setMimeData(payload);
    drag->setPixmap(card->second->grab());
    drag->setHotSpot(card->second->handle()->geometry().center());
    drag->exec(Qt::MoveAction);
    dropLine_->hide();
}

bool ListDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == items_) {
        const auto type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasFormat(QString::fromLatin1(itemMime)))
                return false;
            const std::string itemId = drop->mimeData()->data(QString::fromLatin1(itemMime)).toStdString();
            // The slot is the number of other open cards above the pointer.
            const int y = drop->position().toPoint().y();
            std::size_t slot = 0;
            int lineY = 0;
            std::string above; // the last of them
            for (const std::string& id : openIds_) {
                const QWidget* card = cards_.at(id);
                if (id != itemId && y > card->geometry().center().y()) {
                    ++slot;
                    lineY = card->geometry().bottom() + 2;
                    above = id;
                } else if (id != itemId && slot == 0) {
                    lineY = card->geometry().top() - 3;
                }
            }
            if (type == QEvent::Drop) {
                dropLine_->hide();
                drop->acceptProposedAction();
                // Changes that waited during the drag are laid out first; the item goes below the same card.
                settle();
                std::vector<std::string> others = openIds_;
                std::erase(others, itemId);
                const auto after = std::find(others.begin(), others.end(), above);
                if (!above.empty() && after != others.end())
                    slot = static_cast<std::size_t>(after - others.begin()) + 1;
                _reorder(itemId, slot);
            } else {
                dropLine_->setGeometry(0, std::max(0, lineY), items_->width(), 2);
                dropLine_->show();
                dropLine_->raise();
                drop->acceptProposedAction();
            }
            return true;
        }
        if (type == QEvent::DragLeave)
            dropLine_->hide();
    }
    return QWidget::eventFilter(watched, event);
}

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
        const bool shown = ScreenContext::of(this).repository().showsListCompletionCount(id);
        action = [this, id, shown] {
            return ScreenContext::of(this).repository().setListCompletionCountVisible(id, !shown);
        };
    } else if (which == "reset") {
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
        const HomeWidget kind = which == "widget-add" ? HomeWidget::add : HomeWidget::check;
        action = [this, kind, id] { return openWidget(this, kind, id); };
    } else if (which == "export") {
        action = [this, id] { return exportOneList(this, id); };
    } else if (which == "delete" || which == "leave") {
        const bool leave = which == "leave";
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
