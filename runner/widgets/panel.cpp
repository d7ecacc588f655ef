/*
 * A top-level tool window of one kind, in one of two forms: a quick-add text field or a fixed set
 * of check-box rows. configuration_ holds its texts and content_ the published state; the controls
 * are built lazily on the first showPanel and redrawn by applyContent. Every change goes through
 * host_.write, one request at a time, guarded by busy_; typed texts queue and are sent in order,
 * and a failure pauses the queue until the next add. The position the user leaves it at is kept in
 * QSettings.
 */
#include "widgets/panel.h"

#include "screen_fit.h"
#include "widgets/widget_host.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QSettings>

#include <functional>

namespace DesktopWidgets {

namespace {

// A check box that the program checks: a click asks for the change, the published state shows it.
class RowBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // Clicking emits clicked but never flips the box; its state changes only when applyContent
    // sets it from the published "done".
    void nextCheckState() override { }
};

// A missing or non-string value reads as an empty string.
QString textOf(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool truthOf(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    // Only a real bool true counts; a string "true" or the number 1 reads as false.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

qlonglong numberOf(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    const int type = value.typeId();
    // Only Int and LongLong count as numbers; anything else reads as 0.
    return type == QMetaType::Int || type == QMetaType::LongLong ? value.toLongLong() : 0;
}

QVariantList rowsOf(const QVariantMap& map)
{
    const QVariant value = map.value(QStringLiteral("rows"));
    // Anything other than a list yields no rows.
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

struct Place {
    QPoint origin;
    QSize size;
};

Place defaultPlace(bool quickAdd)
{
    // The quick-add panel is 315x145 at (60, 90), the row panel 315x295 at (410, 90), so by
    // default they sit side by side.
    return quickAdd ? Place { { 60, 90 }, { 315, 145 } } : Place { { 410, 90 }, { 315, 295 } };
}

QString positionKey(const QString& kind)
{
    return QStringLiteral("panels/") + kind + QStringLiteral("/position");
}

} // namespace

// Without a parent this is a window of its own, a tool window kept above the others; its controls
// wait for the first showPanel.
Panel::Panel(QString kind, WidgetHost& host)
    : QWidget(nullptr,
        Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint),
      kind_(std::move(kind)), host_(host)
{
    setObjectName(QStringLiteral("panel_") + kind_);
}

void Panel::applyConfiguration(const QVariantMap& configuration)
{
    // A switch to another list clears the half-typed text so it cannot be added to the wrong list.
    if (field_ && textOf(configuration, "list") != textOf(configuration_, "list"))
        field_->clear();
    configuration_ = configuration;
    // Before creation the title is set by showPanel instead.
    if (created_)
        setWindowTitle(QStringLiteral("Pemberwick - ") + textOf(configuration_, "title"));
}

bool Panel::showPanel(const QVariantMap& content)
{
    // The controls are built on the first show only; later calls just refresh and raise.
    if (!created_) {
        created_ = true;
        setWindowTitle(QStringLiteral("Pemberwick - ") + textOf(configuration_, "title"));
        const Place place = defaultPlace(_quickAdd());
        // The stored frame position, else the default origin; keepOnScreen may still move or
        // shrink it.
        const QPoint remembered = QSettings().value(positionKey(kind_), place.origin).toPoint();
        setFixedSize(place.size);
        move(remembered);
        keepOnScreen(this); // the screen it was put on may be gone or smaller now
        header_ = new QLabel(this);
        header_->setObjectName(QStringLiteral("panelHeader"));
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("panelStatus"));
        if (_quickAdd()) {
            field_ = new QLineEdit(this);
            field_->setObjectName(QStringLiteral("panelText"));
            field_->setMaxLength(1024);
            add_ = new QPushButton(this);
            add_->setObjectName(QStringLiteral("panelAdd"));
            connect(add_, &QPushButton::clicked, this, &Panel::submitText);
            connect(field_, &QLineEdit::returnPressed, this, &Panel::submitText);
        } else {
            // One box per slot in rows_, numbered panelRow0, panelRow1 and so on; applyContent
            // hides the unused ones.
            for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
                auto* box = new RowBox(this);
                box->setObjectName(QStringLiteral("panelRow") + QString::number(i));
                connect(box, &QCheckBox::clicked, this, [this, i] { toggleRow(i); });
                rows_[static_cast<std::size_t>(i)] = box;
            }
        }
        _layoutControls();
    }
    applyContent(content);
    show();
    raise();
    activateWindow();
    // The field gets focus only when there is a list to add to.
    if (_quickAdd() && !content_.isEmpty())
        field_->setFocus();
    return true;
}

void Panel::applyContent(const QVariantMap& content)
{
    // Stored even before creation, so the first showPanel renders it.
    content_ = content;
    if (!created_)
        return;
    // Empty content means nothing to show: the header falls back to the configured "unavailable"
    // text.
    const bool shown = !content_.isEmpty();
    _setHeader(shown ? textOf(content_, "title") : textOf(configuration_, "unavailable"));
    status_->clear();
    if (_quickAdd()) {
        if (!shown)
            field_->clear();
        field_->setVisible(shown);
        add_->setVisible(shown);
        add_->setEnabled(shown); // a text added while a write waits queues behind it
        add_->setText(textOf(configuration_, "save"));
        field_->setPlaceholderText(textOf(configuration_, "label"));
        return;
    }
    const QVariantList rows = rowsOf(content_);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        QCheckBox* box = rows_[static_cast<std::size_t>(i)];
        if (i < rows.size()) {
            // A malformed row keeps whatever its box showed before.
            if (rows[i].typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap row = rows[i].toMap();
            // A long name ends in an ellipsis; the whole of it is the box's tooltip.
            const QString title = textOf(row, "title");
            // For the 315-pixel width the text gets 315 - 24 - 28 = 263 pixels before it is
            // elided.
            box->setText(box->fontMetrics().elidedText(title, Qt::ElideRight, std::max(0, width() - 24 - 28)));
            box->setToolTip(title);
            box->setAccessibleName(title);
            box->setChecked(truthOf(row, "done"));
            // Boxes are disabled while a write is pending or when the content is not writable.
            box->setEnabled(!busy_ && truthOf(content_, "writable"));
            box->show();
        } else {
            box->setText(QString());
            box->hide();
        }
    }
    // Shown only for present content without rows.
    if (shown && rows.isEmpty())
        status_->setText(textOf(configuration_, "empty"));
    // Counts items beyond the boxes, for example count 12 with 7 rows shows "+5"; it replaces the
    // "empty" text when both apply.
    const qlonglong more = numberOf(content_, "count") - rows.size();
    if (more > 0)
        status_->setText(QStringLiteral("+") + QString::number(more));
}

void Panel::submitText()
{
    // Nothing is queued without a quick-add field or without content to add to.
    if (!field_ || content_.isEmpty())
        return;
    const QString text = field_->text();
    // The user and list are taken now, so a queued text goes to the list it was typed for even if
    // the content changes before it is sent.
    if (!text.isEmpty()) {
        // as typed: trimming and the length limit are the app's
        queued_.push_back({ textOf(content_, "user"), textOf(content_, "list"), text });
        field_->clear();
    }
    // Any add, even with an empty field, resumes a queue paused by a failure.
    paused_ = false;
    _sendQueued();
}

void Panel::toggleRow(int index)
{
    const QVariantList rows = rowsOf(content_);
    // Toggles are ignored during a write, for stale indexes and for malformed rows or unwritable
    // content.
    if (busy_ || content_.isEmpty() || index < 0 || index >= rows.size() || !truthOf(content_, "writable")
        || rows[index].typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap row = rows[index].toMap();
    QVariantMap request;
    request.insert(QStringLiteral("user"), textOf(content_, "user"));
    request.insert(QStringLiteral("list"), textOf(content_, "list"));
    request.insert(QStringLiteral("item"), textOf(row, "id"));
    // Asks for the opposite of the published state; the box follows only when new content arrives.
    request.insert(QStringLiteral("done"), !truthOf(row, "done"));
    _sendWrite(std::move(request), [this](bool success) {
        if (!success)
            status_->setText(textOf(configuration_, "error"));
    });
}

void Panel::_sendQueued()
{
    // Only one write runs at a time; the next text goes when _finishText is called.
    if (busy_ || paused_ || queued_.empty())
        return;
    // The text stays at the front until the write finishes, which is where _finishText expects it.
    const QueuedText& next = queued_.front();
    QVariantMap request;
    request.insert(QStringLiteral("user"), next.user);
    request.insert(QStringLiteral("list"), next.list);
    request.insert(QStringLiteral("text"), next.text);
    _sendWrite(std::move(request), [this](bool success) { _finishText(success); });
}

// Every write is tagged with the panel's kind and marks the panel busy; re-rendering the current
// content disables the boxes.
void Panel::_sendWrite(QVariantMap request, std::function<void(bool)> done)
{
    request.insert(QStringLiteral("kind"), kind_);
    busy_ = true;
    applyContent(QVariantMap(content_));
    // The callback clears busy_ and re-renders before reporting, and only reports while the
    // controls exist.
    host_.write(*this, std::move(request), [this, done = std::move(done)](bool success) {
        busy_ = false;
        applyContent(QVariantMap(content_));
        if (created_)
            done(success);
    });
}

void Panel::_finishText(bool success)
{
    // The front is the text just written, since nothing else is sent while busy_ is set.
    QueuedText written = std::move(queued_.front());
    queued_.pop_front();
    if (!success) {
        // On failure a text typed meanwhile keeps the field and the refused one goes back to the
        // queue's front; the queue stays paused either way.
        status_->setText(textOf(configuration_, "error"));
        // The refused text goes back to the field for the user to change; the ones after it wait for the next add.
        if (field_->text().isEmpty())
            field_->setText(written.text);
        else
            queued_.push_front(std::move(written));
        paused_ = true;
        return;
    }
    // On success the next queued text goes out at once.
    _sendQueued();
}

void Panel::_setHeader(const QString& text)
{
    // The full text is kept so a relayout can elide it again at the new width.
    headerText_ = text;
    header_->setText(header_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width() - 24)));
    header_->setToolTip(text);
    header_->setAccessibleName(text);
}

void Panel::_layoutControls()
{
    // Nothing is laid out before the controls exist.
    if (!header_)
        return;
    const int w = width();
    header_->setGeometry(12, 12, w - 24, 20);
    if (_quickAdd()) {
        // At width 315 the field spans 185 pixels from x=12 and the button 100 pixels from x=203,
        // with 6 between them.
        field_->setGeometry(12, 40, (w - 24) - 100 - 6, 27);
        add_->setGeometry(w - 12 - 100, 40, 100, 27);
        status_->setGeometry(12, 76, w - 24, 18);
    } else {
        // Rows start at y=36, 29 pixels apart, for example row 5 at y=181.
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            rows_[static_cast<std::size_t>(i)]->setGeometry(12, 36 + 29 * i, w - 24, 26);
        status_->setGeometry(12, 216, w - 24, 20);
    }
    _setHeader(headerText_);
}

void Panel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size re-lays the controls and re-elides the header.
    _layoutControls();
}

void Panel::moveEvent(QMoveEvent* event)
{
    // The frame's top-left is saved, the same point move() sets in showPanel.
    QWidget::moveEvent(event);
    // Only where the user put it: the next start opens it there again.
    if (created_ && isVisible() && event->spontaneous())
        QSettings().setValue(positionKey(kind_), frameGeometry().topLeft());
}

} // namespace DesktopWidgets
