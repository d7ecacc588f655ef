#include "shared/ui/message.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace pw::ui {

namespace {

constexpr int edge = 16;

class MessageBar : public QLabel {
public:
    MessageBar(const QString& text, QWidget* window) : QLabel(text, window)
    {
        setObjectName(QStringLiteral("transientMessage"));
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setAutoFillBackground(true);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setContentsMargins(edge, 12, edge, 12);
        // Kept at the bottom while the window is resized.
        window->installEventFilter(this);
        place();
    }

protected:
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
        const int width = std::max(0, std::min(window->width() - 2 * edge, 640));
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        setGeometry((window->width() - width) / 2, window->height() - height - edge, width, height);
        raise();
    }
};

} // namespace

void message(QWidget* position, const QString& text)
{
    if (position == nullptr)
        return;
    QWidget* window = position->window();
    delete window->findChild<QLabel*>(QStringLiteral("transientMessage"), Qt::FindDirectChildrenOnly);
    auto* bar = new MessageBar(text, window);
    bar->show();
    QTimer::singleShot(messageDuration, bar, &QObject::deleteLater);
}

} // namespace pw::ui
