/*
 * Shows short messages as a rounded bar near the bottom of a window, optionally with an action
 * button at its end. message removes any bar already there, builds a MessageBar as a direct child
 * of the window, and deletes it after messageDuration. The bar watches the window's resizes to
 * stay centred at the bottom, and a ResizeWatcher on the bar keeps the action button at its right
 * end. The bar takes its colours from the brightness at the given widget, not from its own parent.
 */
#include "shared/ui/message.h"

#include "shared/ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace pw::ui {

namespace {

// Gap to the window's sides and bottom, and the bar's horizontal text margin.
constexpr int edge = 16;

class MessageBar : public QLabel {
public:
    // The colours and font come from the screen: the window may lie outside the themed part of the tree.
    MessageBar(const QString& text, const QWidget* position, QWidget* window)
        : QLabel(text, window), colors_(themeColors(brightnessAt(position)))
    {
        setObjectName(QStringLiteral("transientMessage"));
        setTextFormat(Qt::PlainText); // messages may carry names other people chose
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        QPalette inverse = position->palette();
        inverse.setColor(QPalette::WindowText, colors_.inverseOnSurface);
        setPalette(inverse);
        setFont(position->font());
        // Extra top and bottom space inside the bar.
        setContentsMargins(edge, 14, edge, 14);
        // Kept at the bottom while the window is resized.
        window->installEventFilter(this);
        place();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(shape, colors_.inverseSurface);
        painter.end();
        QLabel::paintEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QWidget* window = parentWidget();
        // Window width less both edges, capped at 640 and never negative: a 400-wide window gives
        // 368, a 1000-wide window 640, a 20-wide window 0.
        const int width = std::max(0, std::min(window->width() - 2 * edge, 640));
        // heightForWidth returns a value of zero or less when the label cannot compute one, so the
        // size hint's height is used instead.
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        // Centred horizontally; the bottom lies edge pixels above the window's bottom.
        setGeometry((window->width() - width) / 2, window->height() - height - edge, width, height);
        // Put above siblings the window gained after the bar was created.
        raise();
    }

    ThemeColors colors_;
};

// Runs `onResize` whenever the watched widget changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), onResize_(std::move(onResize)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            onResize_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onResize_;
};

} // namespace

void message(QWidget* position, const QString& text)
{
    message(position, text, QString(), {});
}

void message(QWidget* position, const QString& text, const QString& actionText, std::function<void()> action)
{
    if (position == nullptr)
        return;
    QWidget* window = position->window();
    // Only a direct child is removed, so bars inside nested widgets stay; the old bar's timer ends
    // with it.
    delete window->findChild<QLabel*>(QStringLiteral("transientMessage"), Qt::FindDirectChildrenOnly);
    auto* bar = new MessageBar(text, position, window);
    if (action) {
        auto* button = new QPushButton(actionText, bar);
        button->setObjectName(QStringLiteral("transientMessageAction"));
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; }")
                                  .arg(themeColors(brightnessAt(position)).inversePrimary.name()));
        // Room for the button plus 8 pixels is reserved in the right margin, so the text never
        // runs under the button.
        const int room = button->sizeHint().width() + 8;
        bar->setContentsMargins(edge, 14, edge + room, 14);
        bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The bar is hidden and queued for deletion before the action runs, so an action that
        // shows a new message does not meet this bar; the action is moved into the lambda.
        QObject::connect(button, &QPushButton::clicked, bar, [bar, action = std::move(action)] {
            bar->hide();
            bar->deleteLater();
            action();
        });
        const auto place = [bar, button] {
            // The button sits 8 pixels from the bar's right end and is centred vertically.
            button->move(bar->width() - button->sizeHint().width() - 8, (bar->height() - button->sizeHint().height()) / 2);
            button->resize(button->sizeHint());
        };
        place();
        // The watcher is parented to the bar and goes with it.
        bar->installEventFilter(new ResizeWatcher(bar, place));
    }
    bar->show();
    // The bar is the timer's context, so a bar already deleted by a click or a newer message
    // cancels the timer.
    QTimer::singleShot(messageDuration, bar, &QObject::deleteLater);
}

} // namespace pw::ui
