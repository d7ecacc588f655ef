/*
 * Picks where keyboard focus lands when cycling through screen regions: regionLanding steps around
 * the visible regions from the one holding focus, taking a region's reachable landing widget or
 * else its first Tab stop, and skips regions that offer neither.
 */
#include "main/focus_regions.h"

#include <QWidget>

namespace pw {

namespace {

bool reachable(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

QWidget* firstTabStop(QWidget* area)
{
    for (QWidget* widget = area->nextInFocusChain(); widget && widget != area; widget = widget->nextInFocusChain()) {
        if (area->isAncestorOf(widget) && reachable(widget))
            return widget;
    }
    return nullptr;
}

QWidget* regionLanding(const std::vector<FocusRegion>& regions, const QWidget* focus, int step)
{
    std::vector<FocusRegion> shown;
    for (const FocusRegion& region : regions) {
        if (region.area && region.area->isVisible())
            shown.push_back(region);
    }
    const int count = static_cast<int>(shown.size());
    // Starting just outside the range makes step 1 reach index 0 and step -1 reach the last index
    // when focus lies in no region.
    int at = step > 0 ? -1 : count;
    for (int i = 0; i < count; ++i) {
        if (focus && (shown[i].area == focus || shown[i].area->isAncestorOf(focus)))
            at = i;
    }
    for (int tried = 0; tried < count; ++tried) {
        // Wraps both ways: at 0 with step -1 and count 3 gives 2; with count 0 the loop never
        // runs.
        at = ((at + step) % count + count) % count;
        const FocusRegion& region = shown[static_cast<std::size_t>(at)];
        QWidget* landing = region.landing && reachable(region.landing) ? region.landing : firstTabStop(region.area);
        if (landing)
            return landing;
    }
    return nullptr;
}

} // namespace pw
