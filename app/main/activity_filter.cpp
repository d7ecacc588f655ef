/*
 * Reports user input inside one widget's tree to a callback. The filter is installed on the whole
 * application, so it sees events for every object. It keeps only presses and key events, walks the
 * target's QObject parent chain, and calls the callback once if `area_` lies on that chain. It
 * returns false every time, so no event is consumed.
 */
#include "main/activity_filter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace pw {

namespace {

bool isActivity(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

ActivityFilter::ActivityFilter(QWidget* area, std::function<void()> onActivity)
    : QObject(area), area_(area), onActivity_(std::move(onActivity))
{
    // Installed application-wide so that events for dialogs, which are separate top-level windows,
    // pass through here too.
    QCoreApplication::instance()->installEventFilter(this);
}

bool ActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (isActivity(event->type()) && watched->isWidgetType()) {
        // Parents, not widget ancestry: a dialog opened from the area counts too.
        for (const QObject* object = watched; object; object = object->parent()) {
            if (object == area_) {
                onActivity_();
                break;
            }
        }
    }
    return false;
}

} // namespace pw
