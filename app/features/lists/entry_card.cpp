/*
 * Builds one item card of a list detail (check box, wrapping title, optional priority line, note
 * button, drag handle) and turns clicks, keys, the context menu and handle drags into calls on the
 * shared CardActions. The card never changes its own done state: setContent fills every widget
 * from a CardContent, and a click on the check box is put back to the last content before it is
 * reported, so the list's next setContent decides what shows. `writable` gates toggling, editing
 * and the trash, and `draggable` gates moving and the handle. `actions_` is a reference, so the
 * CardActions passed in must outlive the card.
 */
#include "features/lists/entry_card.h"

#include "shared/ui/elided_label.h"
#include "shared/ui/icons.h"
#include "shared/ui/theme.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace pw {

namespace {

// A long name wraps to this many lines at most; the whole of it is the title's tooltip.
constexpr int titleLines = 3;

} // namespace

// Every child starts empty, and the optional ones start hidden, until the first setContent call.
EntryCard::EntryCard(std::string id, const CardActions& actions, QWidget* parent)
    : QFrame(parent), id_(std::move(id)), actions_(actions), check_(new QCheckBox), title_(new ui::ElidedLabel(titleLines)),
      subtitle_(new QLabel), note_(new QToolButton), handle_(new QLabel)
{
    setObjectName(QStringLiteral("entryCard"));
    setProperty("role", "entryCard");
    // StrongFocus lets the card take keyboard focus, which is how Enter, Space, Delete and
    // Alt+Up/Down reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    check_->setObjectName(QStringLiteral("entryDone"));
    check_->setFocusPolicy(Qt::NoFocus); // Space on the card toggles it
    // The box is reset to content_.done before the toggle is reported, so a toggle that the list
    // refuses or has not yet applied leaves the box unchanged.
    connect(check_, &QCheckBox::clicked, this, [this](bool done) {
        check_->setChecked(content_.done); // the repository's update shows the new state
        actions_.toggle(id_, done);
    });
    row->addWidget(check_);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    title_->setObjectName(QStringLiteral("entryTitle"));
    subtitle_->setObjectName(QStringLiteral("entryPriority"));
    subtitle_->setProperty("role", "muted");
    subtitle_->hide();
    text->addWidget(title_);
    text->addWidget(subtitle_);
    row->addLayout(text, 1);
    note_->setObjectName(QStringLiteral("showNote"));
    note_->setProperty("role", "icon");
    note_->setToolTip(ui::tr(parent, "Notiz anzeigen", "Show note"));
    // The tooltip doubles as the accessible name, so both stay in the same language.
    note_->setAccessibleName(note_->toolTip());
    ui::setThemedIcon(note_, QStringLiteral("sticky_note_2"), &ui::ThemeColors::onSurfaceVariant);
    note_->hide();
    connect(note_, &QToolButton::clicked, this, [this] { actions_.note(id_); });
    row->addWidget(note_);
    handle_->setObjectName(QStringLiteral("dragHandle"));
    handle_->setToolTip(ui::tr(parent, "Ziehen zum Verschieben (Alt+↑/↓)", "Drag to move (Alt+Up/Down)"));
    handle_->setCursor(Qt::OpenHandCursor);
    // The pixmap uses the colours and device pixel ratio at `parent` (1.0 without one). It is
    // drawn once here, and setContent never redraws it.
    handle_->setPixmap(ui::iconPixmap(QStringLiteral("drag_indicator"),
                                      ui::themeColors(ui::brightnessAt(parent)).onSurfaceVariant, QSize(24, 24),
                                      parent ? parent->devicePixelRatioF() : 1.0));
    // eventFilter watches the handle to start drags and to keep a release on the handle from
    // opening the editor.
    handle_->installEventFilter(this);
    handle_->hide();
    row->addWidget(handle_);
}

QWidget* EntryCard::handle() const { return handle_; }

void EntryCard::setContent(const CardContent& content)
{
    // An empty title text means the widgets were never filled, so the first call goes through even
    // when `content` equals the default CardContent.
    if (content == content_ && !title_->text().isEmpty())
        return;
    content_ = content;
    check_->setChecked(content.done);
    check_->setEnabled(content.writable);
    check_->setAccessibleName(content.title);
    title_->setText(content.title);
    QFont font = title_->font();
    font.setStrikeOut(content.done);
    title_->setFont(font);
    title_->setProperty("role", content.done ? "muted" : "");
    // Setting the "role" property does not restyle by itself; unpolish and polish make the style
    // sheet's role selectors apply again.
    title_->style()->unpolish(title_);
    title_->style()->polish(title_);
    subtitle_->setText(content.subtitle);
    subtitle_->setVisible(!content.subtitle.isEmpty());
    note_->setVisible(content.hasNote);
    handle_->setVisible(content.draggable);
    // The arrow cursor on read-only cards matches mouseReleaseEvent, which opens only writable
    // cards.
    setCursor(content.writable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(content.title);
}

void EntryCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so pressing, dragging off the card and releasing
    // outside opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && content_.writable)
        actions_.open(id_);
    QFrame::mouseReleaseEvent(event);
}

void EntryCard::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Alt+Up/Down is consumed even on a card that cannot move, so it never reaches QFrame.
    if (alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (content_.draggable)
            actions_.move(id_, event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    if (!content_.writable) {
        QFrame::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        actions_.open(id_);
        return;
    case Qt::Key_Space:
        // Space asks for the opposite of the last known done state, as a click on the check box
        // does.
        actions_.toggle(id_, !content_.done);
        return;
    case Qt::Key_Delete:
        actions_.trash(id_);
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void EntryCard::contextMenuEvent(QContextMenuEvent* event)
{
    if (!content_.writable)
        return;
    QMenu menu(this);
    QAction* edit = menu.addAction(ui::tr(this, "Bearbeiten", "Edit"));
    QAction* trash = menu.addAction(ui::tr(this, "In den Papierkorb", "Move to trash"));
    // exec runs a nested loop and returns null when the menu is dismissed, which matches neither
    // action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == edit)
        actions_.open(id_);
    else if (chosen == trash)
        actions_.trash(id_);
}

bool EntryCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == handle_ && content_.draggable) {
        if (event->type() == QEvent::MouseButtonPress)
            pressedAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A drag starts once the left button has moved startDragDistance in Manhattan distance
        // from the press. With a distance of 10, moving 6 right and 4 down starts it.
        if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
            && (static_cast<QMouseEvent*>(event)->position().toPoint() - pressedAt_).manhattanLength()
                >= QApplication::startDragDistance()) {
            actions_.drag(id_);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease)
            return true; // the handle does not open the editor
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace pw
