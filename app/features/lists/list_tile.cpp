/*
 * ListTile is a push button laid out as one row of the overview or of the trash. It shows a list
 * mark or a trash symbol, a title and an optional subtitle elided to the room available, and a
 * trailing menu button. setContent is the only way the content changes: it compares against the
 * stored TileContent and touches the mark, labels, menu and selection styling only for what
 * changed. Clicks and menu entries report the current content's id through the callbacks given at
 * construction.
 */
#include "features/lists/list_tile.h"

#include "features/lists/list_mark.h"
#include "shared/ui/symbol.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pw {

ListTile::ListTile(Kind kind, std::function<void(const std::string& id)> onOpen,
                   std::function<void(const std::string& id, const std::string& action)> onAction, QWidget* parent)
    : QPushButton(parent), kind_(kind), onAction_(std::move(onAction)), title_(new QLabel), subtitle_(new QLabel),
      menuButton_(new QToolButton), menu_(new QMenu(this))
{
    setProperty("role", "tile");
    setObjectName(kind == Kind::list ? QStringLiteral("listTile") : QStringLiteral("trashRow"));
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 4, 8);
    row->setSpacing(16);
    if (kind == Kind::list) {
        // Starts with a placeholder icon and colour 0; setContent replaces them with the list's
        // own.
        mark_ = new ListMark("checklist", 0, 40);
        row->addWidget(mark_);
    } else {
        // In the column of the list marks.
        auto* holder = new QWidget;
        holder->setFixedSize(40, 40);
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* centred = new QHBoxLayout(holder);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(new ui::Symbol(QStringLiteral("delete"), &ui::ThemeColors::onSurfaceVariant, 24), 0,
                           Qt::AlignCenter);
        row->addWidget(holder);
    }
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    title_->setObjectName(QStringLiteral("tileTitle"));
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setTextFormat(Qt::PlainText);
    subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
    subtitle_->setProperty("role", "muted");
    subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->hide();
    // Cut to the room there is, never wider than it.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    row->addLayout(text, 1);

    menuButton_->setObjectName(QStringLiteral("tileMenu"));
    menuButton_->setProperty("role", "icon");
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setMenu(menu_);
    // Hides the drop-down arrow the style would draw, leaving only the more_vert icon.
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    ui::setThemedIcon(menuButton_, QStringLiteral("more_vert"), &ui::ThemeColors::onSurfaceVariant);
    const QString options = ui::tr(parent, "Listenoptionen", "List options");
    menuButton_->setToolTip(options);
    menuButton_->setAccessibleName(options);
    // Stays hidden until _fillMenu adds at least one entry.
    menuButton_->hide();
    row->addWidget(menuButton_);

    // onOpen is moved into the lambda and reads content_.id at click time, so a tile given new
    // content opens the new list.
    connect(this, &QPushButton::clicked, this, [this, onOpen = std::move(onOpen)] {
        if (onOpen)
            onOpen(content_.id);
    });
}

// Keeps the base width and fixes the height: 64 for list rows, 56 for trash rows.
QSize ListTile::sizeHint() const { return {QPushButton::sizeHint().width(), kind_ == Kind::list ? 64 : 56}; }

void ListTile::setContent(const TileContent& content)
{
    // Identical content returns early, so nothing is re-elided or repolished.
    if (content == content_)
        return;
    // The menu is rebuilt only when a flag it depends on changes, or on the first content while
    // the stored id is still empty. A changed id alone needs no rebuild, because the actions read
    // content_.id when triggered.
    const bool menuChanged = content.deleted != content_.deleted || content.restore != content_.restore
        || content.invite != content_.invite || content.move != content_.move || content_.id.empty();
    const bool selectionChanged = content.selected != content_.selected;
    content_ = content;
    if (mark_)
        mark_->setMark(content.icon, content.color);
    setAccessibleName(content.title);
    subtitle_->setVisible(!content.subtitle.isEmpty());
    // Runs after content_ is stored, since it reads the new title and subtitle from there.
    _elide();
    if (menuChanged)
        _fillMenu();
    if (selectionChanged) {
        setProperty("selected", content.selected);
        // Unpolish and polish make the style sheet re-evaluate selectors on the "selected"
        // property, which setProperty alone does not do.
        style()->unpolish(this);
        style()->polish(this);
    }
}

void ListTile::_fillMenu()
{
    menu_->clear();
    const auto add = [this](const char* german, const char* english, const char* action, const char* name) {
        QAction* entry = menu_->addAction(ui::tr(this, german, english));
        entry->setObjectName(QString::fromLatin1(name));
        // action points to a string literal, so it outlives the menu entry.
        connect(entry, &QAction::triggered, this, [this, action] { onAction_(content_.id, action); });
    };
    if (kind_ == Kind::trashedItem) {
        add("Wiederherstellen", "Restore", "item_restore", "restore");
        add("Endgültig löschen", "Delete permanently", "item_purge", "purge");
    } else if (content_.deleted) {
        if (content_.restore) {
            add("Wiederherstellen", "Restore", "list_restore", "restore");
            add("Endgültig löschen", "Delete permanently", "list_purge", "purge");
        }
    } else {
        if (content_.invite)
            add("Einladen", "Invite", "invite", "invite");
        if (content_.move) {
            add("Nach oben", "Move up", "up", "up");
            add("Nach unten", "Move down", "down", "down");
        }
    }
    menuButton_->setVisible(!menu_->isEmpty());
}

void ListTile::_elide()
{
    const auto fit = [](QLabel* label, const QString& text) {
        // Before the first layout the label has no width, so 200 pixels is used until resizeEvent
        // elides again with the real width.
        const int width = label->width() > 0 ? label->width() : 200;
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
        return label->text() == text;
    };
    // Bitwise & makes both labels get fitted, where && would skip the subtitle after a cut title.
    // The tooltip carries the full text only when something was cut.
    const bool whole = fit(title_, content_.title) & fit(subtitle_, content_.subtitle);
    setToolTip(whole ? QString() : content_.title + (content_.subtitle.isEmpty() ? QString() : "\n" + content_.subtitle));
}

void ListTile::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    _elide();
}

void ListTile::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter click the tile, which runs onOpen; other keys keep QPushButton's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace pw
