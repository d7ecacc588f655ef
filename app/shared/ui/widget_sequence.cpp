/*
 * Brings a box layout to a wanted widget order with few removals and insertions, keeping one
 * stretch after the widgets.
 */
#include "shared/ui/widget_sequence.h"

#include <QBoxLayout>
#include <QWidget>

#include <unordered_set>

namespace pw::ui {

void showSequence(QBoxLayout* layout, std::vector<QWidget*>& shown, const std::vector<QWidget*>& wanted)
{
    if (shown == wanted)
        return;
    // Adds the stretch only when the last item is not already a spacer. Widgets are inserted below
    // wanted.size(), so the stretch stays last.
    if (layout->count() == 0 || !layout->itemAt(layout->count() - 1)->spacerItem())
        layout->addStretch(1);
    const std::unordered_set<QWidget*> keep(wanted.begin(), wanted.end());
    for (QWidget* widget : shown) {
        if (!keep.contains(widget)) {
            layout->removeWidget(widget);
            widget->hide();
        }
    }
    // For shown [A, B, C] and wanted [A, C], B is removed first; C then already sits at index 1
    // and is left untouched.
    for (int index = 0; index < static_cast<int>(wanted.size()); ++index) {
        QWidget* widget = wanted[static_cast<std::size_t>(index)];
        QLayoutItem* item = layout->itemAt(index);
        if (item && item->widget() == widget)
            continue;
        if (layout->indexOf(widget) >= 0)
            layout->removeWidget(widget);
        layout->insertWidget(index, widget);
        widget->show();
    }
    shown = wanted;
}

} // namespace pw::ui
