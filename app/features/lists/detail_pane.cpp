/*
 * Holds one child at a time, either an EmptyPanel or a ListDetail, and swaps it through _show.
 * refresh runs on every repository change and from setList. It replaces the child only when the
 * selected list starts or stops existing; otherwise it passes the refresh on to the current
 * ListDetail. completedOpen_ lives with the pane and is handed to each new ListDetail.
 */
#include "features/lists/detail_pane.h"

#include "core/sync/list_repository.h"
#include "features/lists/list_detail.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/empty_panel.h"
#include "shared/ui/tr.h"

#include <QVBoxLayout>

#include <algorithm>

namespace pw {

DetailPane::DetailPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detailPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&ScreenContext::of(this).repository(), &ListRepository::changed, this, &DetailPane::refresh);
}

void DetailPane::setList(const std::string& listId, const QString& back)
{
    // A new `back` alone also counts as a change: the same list rebuilds when the layout switches
    // between wide and narrow.
    const bool changed = listId != listId_ || back != back_;
    listId_ = listId;
    back_ = back;
    if (changed && detail_) {
        detail_ = nullptr; // a new view for another list or layout
        // Removing the old view first makes the following refresh build a fresh ListDetail.
        _show(nullptr);
    }
    refresh();
}

void DetailPane::refresh()
{
    const auto& lists = ScreenContext::of(this).repository().lists();
    const bool exists = !listId_.empty()
        && std::any_of(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == listId_; });
    if (!exists) {
        // `!shown_` covers the first call. An empty panel that is already shown is kept rather
        // than built again.
        if (detail_ || !shown_) {
            detail_ = nullptr;
            _show(new ui::EmptyPanel(QStringLiteral("checklist"), ui::tr(this, "Wähle eine Liste", "Choose a list"),
                                     ui::tr(this, "Öffne eine Liste, um Einträge anzusehen oder zu bearbeiten.",
                                            "Open a list to view or edit its items.")));
        }
        return;
    }
    if (detail_) {
        detail_->refresh();
        return;
    }
    detail_ = new ListDetail(listId_, back_, completedOpen_, this);
    _show(detail_);
}

QWidget* DetailPane::landing() const
{
    return detail_ ? detail_->items() : nullptr;
}

void DetailPane::settle()
{
    if (detail_)
        detail_->settle();
}

void DetailPane::_show(QWidget* next)
{
    if (shown_) {
        if (next)
            delete layout()->replaceWidget(shown_, next);
        else
            layout()->removeWidget(shown_);
        shown_->hide();
        shown_->deleteLater();
    } else if (next) {
        layout()->addWidget(next);
    }
    if (next)
        next->show();
    shown_ = next;
}

} // namespace pw
