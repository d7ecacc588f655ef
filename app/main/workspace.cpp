/*
 * Lays out the signed-in workspace: in the wide layout the sidebar, the lists overview and a
 * list's detail or the settings sit side by side, and in the narrow layout one pane shows at a
 * time, with the sidebar in a drawer. The current Route drives _layout, which picks the visible
 * panes, the highlighted section and the shown list. Repository changes drive _refresh, which
 * posts removal notices, sets the badge counts and updates the floating button. A quick-add token
 * in the route opens the new-item editor once per token.
 */
#include "main/workspace.h"

#include "core/common/lifetime_guard.h"
#include "core/model/list_rights.h"
#include "core/model/overview_rules.h"
#include "core/sync/list_repository.h"
#include "features/lists/conflict_review.h"
#include "features/lists/detail_pane.h"
#include "features/lists/invitations.h"
#include "features/lists/list_detail.h"
#include "features/lists/list_flows.h"
#include "features/lists/overview.h"
#include "features/lists/section_labels.h"
#include "features/settings/settings_view.h"
#include "main/focus_regions.h"
#include "main/removed_lists_notice.h"
#include "main/sidebar.h"
#include "shared/ui/elided_label.h"
#include "shared/ui/icon_button.h"
#include "shared/ui/message.h"
#include "shared/ui/run_action.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pw {

namespace {

// Pixel widths: the wide layout's fixed sidebar and fixed overview, and the narrow layout's drawer
// sidebar, which is capped to the window width.
constexpr int sidebarWidth = 211;
constexpr int overviewWidth = 336;
constexpr int drawerWidth = 280;

QFrame* divider()
{
    auto* line = new QFrame;
    line->setProperty("role", "divider");
    return line;
}

} // namespace

Workspace::Workspace(ListRepository& repository, Route route, ScreenServices services, QWidget* parent)
    : QWidget(parent), route_(std::move(route))
{
    // The context is created first as a child of this widget, so that ScreenContext::of finds it
    // both here and from the child views built below.
    new ScreenContext(this, repository, std::move(services));
    const ScreenContext& context = ScreenContext::of(this);
    setObjectName(QStringLiteral("workspace"));
    setProperty("role", "pane");
    setAttribute(Qt::WA_StyledBackground);
    const auto goSection = [this](Section section) {
        // Each sidebar action first closes the drawer, so a choice made in the narrow layout does
        // not leave the drawer covering the page.
        _openDrawer(false);
        // route_ is not changed here; it changes only in setRoute.
        ScreenContext::of(this).services().navigate(sectionRoute(section));
    };
    const auto invitations = [this] {
        _openDrawer(false);
        std::function<QCoro::Task<>()> action = [this] { return reviewInvitations(this); };
        ui::runAction(this, action);
    };
    const auto newList = [this] {
        _openDrawer(false);
        _newList();
    };
    sidebar_ = new Sidebar(context.services().links, context.withBackend(), goSection, invitations, newList, parent);
    sidebar_->setFixedWidth(sidebarWidth);
    sidebarDivider_ = divider();
    // The overview's first callback opens the drawer; the second runs the conflict review as an
    // action.
    overview_ = new Overview([this] { _openDrawer(true); }, [this] {
        std::function<QCoro::Task<>()> action = [this] { return reviewConflicts(this); };
        ui::runAction(this, action);
    }, this);
    detailDivider_ = divider();
    detail_ = new DetailPane(this);

    settings_ = new QWidget(this); // below the workspace before the settings look for its context
    settings_->setObjectName(QStringLiteral("settingsPane"));
    auto* settingsColumn = new QVBoxLayout(settings_);
    settingsColumn->setContentsMargins(12, 8, 12, 0);
    auto* settingsHeader = new QHBoxLayout;
    settingsMenu_ = ui::iconButton(QStringLiteral("menu"), ui::tr(parent, "Navigation öffnen", "Open navigation"),
                                   QStringLiteral("openNavigation"));
    connect(settingsMenu_, &QToolButton::clicked, this, [this] { _openDrawer(true); });
    settingsHeader->addWidget(settingsMenu_);
    auto* settingsTitle = new ui::ElidedLabel(sectionTitle(parent, Section::settings), 1);
    settingsTitle->setProperty("role", "title");
    settingsHeader->addWidget(settingsTitle, 1);
    settingsColumn->addLayout(settingsHeader);
    settingsColumn->addWidget(new SettingsView(settings_), 1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(sidebar_);
    row->addWidget(sidebarDivider_);
    row->addWidget(overview_);
    row->addWidget(detailDivider_);
    // The detail and the settings both take the remaining width; _layout never shows both at once.
    row->addWidget(detail_, 1);
    row->addWidget(settings_, 1);

    // The narrow layout's drawer: the sidebar over a scrim that closes it.
    drawer_ = new QWidget(this);
    drawer_->setObjectName(QStringLiteral("drawer"));
    drawer_->setAttribute(Qt::WA_StyledBackground);
    // The translucent black fills the whole workspace as a scrim; resizeEvent keeps it at rect().
    drawer_->setStyleSheet(QStringLiteral("#drawer { background: rgba(0, 0, 0, 90); }"));
    // The workspace sees the scrim's clicks and keys here so it can close the drawer; see
    // eventFilter.
    drawer_->installEventFilter(this);
    drawerSidebar_
        = new Sidebar(context.services().links, context.withBackend(), goSection, invitations, newList, parent);
    // It is created with the same arguments as the fixed sidebar, then moved into the drawer so it
    // sits above the scrim.
    drawerSidebar_->setParent(drawer_);
    drawer_->hide();

    fab_ = new QPushButton(this);
    fab_->setObjectName(QStringLiteral("fab"));
    fab_->setProperty("role", "fab");
    ui::setThemedIcon(fab_, QStringLiteral("add"), &ui::ThemeColors::onPrimary);
    connect(fab_, &QPushButton::clicked, this, &Workspace::_startFab);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // In a list's detail it filters the list's items; elsewhere it searches the lists.
    connect(find, &QShortcut::activated, this, [this] {
        ListDetail* list = detail_->detail();
        const QWidget* focus = QApplication::focusWidget();
        // The list's filter wins when the overview is hidden (a narrow layout showing only the
        // list) or when focus is inside the detail; with both panes shown and focus elsewhere, the
        // overview's search gets focus.
        if (list && list->isVisible() && (!overview_->isVisible() || (focus && detail_->isAncestorOf(focus))))
            list->showFilter();
        else if (overview_->isVisible())
            overview_->focusSearch();
    });
    auto* newThing = new QShortcut(QKeySequence::New, this);
    connect(newThing, &QShortcut::activated, this, [this] {
        // The shortcut does nothing while the button is hidden, for example in settings, outside
        // the lists section, or on a list that does not allow items.
        if (fab_->isVisible())
            _startFab();
    });
    auto* newListKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    connect(newListKey, &QShortcut::activated, this, &Workspace::_newList);
    // F6 and Shift+F6 move the keyboard between the panes, past the many stops Tab makes on the way.
    for (const int step : {1, -1}) {
        auto* jump = new QShortcut(step > 0 ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
        connect(jump, &QShortcut::activated, this, [this, step] { _jumpRegion(step); });
    }

    // Repository changes refresh only notices, badges and the button; the panes change only with
    // the route or the width.
    connect(&repository, &ListRepository::changed, this, &Workspace::_refresh);
    // Lays out the initial route before any resize has set wide_.
    _layout();
}

const ListViewData* Workspace::_selected() const
{
    // A route without a list id, or with an id the repository does not hold, gives null, and every
    // caller treats that as no list selected.
    if (route_.listId.isEmpty())
        return nullptr;
    const std::string id = route_.listId.toStdString();
    for (const auto& list : ScreenContext::of(this).repository().lists()) {
        if (list.id() == id)
            return &list;
    }
    return nullptr;
}

void Workspace::setRoute(const Route& route)
{
    // Equal routes skip the relayout, so going to the current place neither resets the panes nor
    // retries quick add.
    if (route == route_)
        return;
    route_ = route;
    _layout();
}

void Workspace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout is rebuilt only when the mode flips across wideWidth; the drawer and the button
    // are repositioned on every resize.
    const bool wide = width() >= wideWidth;
    if (wide != wide_) {
        wide_ = wide;
        _layout();
    }
    drawer_->setGeometry(rect());
    // The drawer sidebar is drawerWidth wide but never wider than the window: at 250 pixels it is
    // 250.
    drawerSidebar_->setGeometry(0, 0, std::min(drawerWidth, width()), height());
    _placeFab();
}

void Workspace::_layout()
{
    const bool settings = route_.section == Section::settings;
    const ListViewData* selected = _selected();
    // A list opened from the overview keeps its section in view (the archive, the trash, a search's archived
    // find in "My lists"); one opened otherwise shows the section that holds it.
    Section section = route_.section;
    // For example, a trashed list opened from the trash overview keeps Trash highlighted, while
    // the same list reached another way highlights its homeSection.
    if (selected && !settings)
        section = overview_->shows(selected->id()) ? overview_->section() : homeSection(*selected);
    sidebar_->setVisible(wide_);
    sidebarDivider_->setVisible(wide_);
    sidebar_->setCurrent(section);
    drawerSidebar_->setCurrent(section);
    settings_->setVisible(settings);
    settingsMenu_->setVisible(!wide_);
    // Wide shows the overview and the detail together; narrow shows the overview only when no list
    // is selected and the detail only when one is; settings hides both.
    const bool overview = !settings && (wide_ || !selected);
    const bool detail = !settings && (wide_ || selected);
    overview_->setVisible(overview);
    detailDivider_->setVisible(overview && detail);
    detail_->setVisible(detail);
    if (wide_) {
        overview_->setFixedWidth(overviewWidth);
    } else {
        // Undoes the wide layout's fixed width, which had set both the minimum and the maximum.
        overview_->setMinimumWidth(0);
        overview_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Re-applies the drawer's state, so a switch to wide closes an open drawer, because
    // _openDrawer opens it only when not wide.
    _openDrawer(drawer_->isVisible());
    // Under settings, the hidden overview is given the lists section; the last argument is true in
    // the narrow layout.
    overview_->setView(settings ? Section::lists : section, route_.listId, !wide_);
    // In the narrow layout the detail also receives the section's location; in the wide layout it
    // receives an empty string.
    detail_->setList(selected ? selected->id() : std::string(), wide_ ? QString() : sectionRoute(section));
    _refresh();
    _quickAdd();
}

void Workspace::_refresh()
{
    const ScreenContext& context = ScreenContext::of(this);
    // Removed lists are taken from the repository on each refresh, and a message appears only when
    // the sentence is not empty.
    const QString removed = removedListsNotice(this, context.repository().takeRemovedLists());
    if (!removed.isEmpty())
        ui::message(this, removed);
    // Without a backend the count is 0, which keeps both badges hidden.
    const int invitations = context.withBackend() ? static_cast<int>(context.repository().invitations().size()) : 0;
    sidebar_->setInvitationCount(invitations);
    drawerSidebar_->setInvitationCount(invitations);
    _fab();
}

void Workspace::_fab()
{
    const ListViewData* selected = _selected();
    // "New item" appears for a selected list that allows items under the lists section, and "New
    // list" appears in the lists section with nothing selected; any other case hides the button.
    if (selected && allows(*selected, ListAction::items) && route_.section == Section::lists) {
        fab_->setText(ui::tr(this, "Neuer Eintrag", "New item"));
        fab_->setVisible(true);
    } else if (route_.section == Section::lists && !selected) {
        fab_->setText(ui::tr(this, "Neue Liste", "New list"));
        fab_->setVisible(true);
    } else {
        fab_->setVisible(false);
    }
    fab_->setAccessibleName(fab_->text());
    _placeFab();
    // Tab reaches it last, where it sits, not between the panes.
    QWidget* last = nullptr;
    // Walks the focus chain from this widget back round to itself, keeping the last tab-focusable
    // descendant outside the drawer, then puts the button after it.
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        if (widget != fab_ && (widget->focusPolicy() & Qt::TabFocus) && isAncestorOf(widget)
            && !drawer_->isAncestorOf(widget))
            last = widget;
    }
    if (last)
        QWidget::setTabOrder(last, fab_);
}

void Workspace::_placeFab()
{
    fab_->adjustSize();
    // Sits 16 pixels from the bottom-right corner; adjustSize runs first so a longer text such as
    // "Neuer Eintrag" moves the button left.
    fab_->move(width() - fab_->width() - 16, height() - fab_->height() - 16);
    fab_->raise();
    // An open drawer is raised above the button, so the scrim also covers it.
    if (drawer_->isVisible())
        drawer_->raise();
}

void Workspace::_startFab()
{
    const ListViewData* selected = _selected();
    // The same rights check as _fab, but without the section test; otherwise a new list is
    // started.
    if (selected && allows(*selected, ListAction::items)) {
        _addItem(selected->id());
        return;
    }
    _newList();
}

void Workspace::_newList()
{
    std::function<QCoro::Task<>()> action = [this]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        const std::string id = co_await createList(this);
        // The guard checks that the workspace still exists after the await, and an empty id ends
        // without navigating.
        if (guard.alive() && !id.empty())
            ScreenContext::of(this).services().navigate(QStringLiteral("/list/") + QString::fromStdString(id));
    };
    ui::runAction(this, action);
}

void Workspace::_jumpRegion(int step)
{
    // The open drawer's sidebar replaces the fixed one, which is hidden in the narrow layout.
    Sidebar* sidebar = drawer_->isVisible() ? drawerSidebar_ : sidebar_;
    const std::vector<FocusRegion> regions{
        {sidebar, sidebar->landing()},
        {overview_, overview_->landing()},
        {detail_, detail_->landing()},
        {settings_, nullptr},
    };
    if (QWidget* landing = regionLanding(regions, QApplication::focusWidget(), step))
        landing->setFocus(Qt::ShortcutFocusReason);
}

void Workspace::_openDrawer(bool open)
{
    // The drawer opens only in the narrow layout; a request in the wide layout closes it, which is
    // how _layout closes it on widening.
    const bool show = open && !wide_;
    drawer_->setVisible(show);
    if (show) {
        drawer_->raise();
        // Focus moves to the drawer's sidebar, so the keyboard continues inside the open drawer.
        drawerSidebar_->setFocus();
    }
}

void Workspace::_quickAdd()
{
    QString& handled = *ScreenContext::of(this).services().handledQuickAdd;
    const QString token = route_.quickAddToken;
    const ListViewData* selected = _selected();
    // The handled token lives in the shared services, so each token opens the editor at most once,
    // even across relayouts.
    if (token.isEmpty() || !selected || handled == token)
        return;
    handled = token;
    const std::string id = selected->id();
    // Deferred to the next turn of the event loop, and skipped if the route no longer carries the
    // same token by then.
    QTimer::singleShot(0, this, [this, token, id] {
        if (route_.quickAddToken != token)
            return;
        // Navigates to the list without the token, so the location loses its quickAdd query before
        // the editor opens.
        ScreenContext::of(this).services().navigate(QStringLiteral("/list/") + QString::fromStdString(id));
        _addItem(id);
    });
}

void Workspace::_addItem(const std::string& listId)
{
    std::function<QCoro::Task<>()> action = [this, listId]() -> QCoro::Task<> {
        const LifetimeGuard guard(this);
        co_await editListEntry(this, listId, std::nullopt, true);
        if (guard.alive())
            detail_->settle(); // the user's new item shows at once
    };
    ui::runAction(this, action);
}

bool Workspace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == drawer_) {
        if (event->type() == QEvent::MouseButtonPress
            && !drawerSidebar_->geometry().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            _openDrawer(false);
            return true;
        }
        // Escape reaching the drawer closes it and is consumed.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            _openDrawer(false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pw
