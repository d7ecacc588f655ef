#include "screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

QRect fitFrame(QRect frame, const QList<QRect>& areas, const QRect& primary)
{
    const QRect* holder = nullptr; // the screen with the most of the frame
    qint64 most = 0;
    for (const QRect& area : areas) {
        const QRect common = area.intersected(frame);
        const qint64 size = qint64(common.width()) * common.height();
        if (size > most) {
            most = size;
            holder = &area;
        }
    }
    const QRect area = holder ? *holder : primary;
    frame.setSize(frame.size().boundedTo(area.size()));
    if (!holder) {
        frame.moveCenter(area.center());
        return frame;
    }
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height() + 1));
    return frame;
}

void keepOnScreen(QWidget* window)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    const QRect inner = window->geometry();
    QRect outer = window->frameGeometry();
    if (outer == inner) // not shown yet: its position is that of the frame to come
        outer.setHeight(inner.height() + window->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect fitted = fitFrame(outer, areas, primary->availableGeometry());
    if (fitted == outer)
        return; // untouched: a restored place stays exactly as it was
    window->resize(fitted.size() - (outer.size() - inner.size()));
    window->move(fitted.topLeft()); // a window's position is that of its frame
}
