#include "features/lists/row_hold.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace pw {

namespace {

// Long enough that a click aimed at a row lands before the row moves, short enough that a resting pointer soon
// sees what changed.
constexpr int pauseMs = 1500;

} // namespace

RowHold::RowHold(QAbstractScrollArea* rows)
    : QObject(rows), viewport_(rows->viewport()), rows_(rows), pause_(new QTimer(this))
{
    pause_->setSingleShot(true);
    pause_->setInterval(pauseMs);
    connect(pause_, &QTimer::timeout, this, &RowHold::released);
    // Pointer movement over the rows counts as input, with no button held too; the view itself takes the keys.
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
    rows_->installEventFilter(this);
}

bool RowHold::holding() const
{
    if (!viewport_->isVisible())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return viewport_->underMouse() || (focus && (focus == rows_ || rows_->isAncestorOf(focus)));
}

void RowHold::wait()
{
    // Only the user's input extends the hold, not a stream of changes from elsewhere.
    if (!pause_->isActive())
        pause_->start();
}

void RowHold::clear() { pause_->stop(); }

bool RowHold::waiting() const { return pause_->isActive(); }

bool RowHold::eventFilter(QObject* watched, QEvent* event)
{
    if (pause_->isActive()) {
        switch (event->type()) {
        case QEvent::Leave:
            if (watched == viewport_) {
                pause_->stop();
                emit released();
            }
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            pause_->start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pw
