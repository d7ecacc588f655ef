#include "features/lists/detail_pane.h"

#include "core/sync/list_repository.h"
#include "features/lists/list_mark.h"
#include "features/lists/sharing_flows.h"
#include "main/screen_context.h"
#include "shared/ui/empty_panel.h"
#include "shared/ui/symbol.h"
#include "shared/ui/themed_icon.h"
#include "shared/ui/tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace pw {

namespace {

const ListViewData* findList(const ListRepository& repository, const std::string& id)
{
    const auto& lists = repository.lists();
    const auto found = std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) { return l.id() == id; });
    return found == lists.end() ? nullptr : &*found;
}

QWidget* itemRow(const EntryData& item)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(16);
    const auto done = item.entry->find("done");
    const bool isDone = done != item.entry->end() && done->is_boolean() && done->get<bool>();
    layout->addWidget(new ui::Symbol(isDone ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                                     isDone ? &ui::ThemeColors::primary : &ui::ThemeColors::onSurfaceVariant, 24));
    auto* name = new QLabel(QString::fromStdString(item.entry->value("name", std::string())));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    if (isDone)
        name->setProperty("role", "muted");
    layout->addWidget(name, 1);
    return row;
}

} // namespace

DetailPane::DetailPane(ScreenContext& context, QWidget* parent) : QWidget(parent), context_(context)
{
    setObjectName(QStringLiteral("detailPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&context_.repository(), &ListRepository::changed, this, &DetailPane::refresh);
}

void DetailPane::setList(const std::string& listId, bool back)
{
    listId_ = listId;
    back_ = back;
    refresh();
}

void DetailPane::refresh()
{
    const ListRepository& repository = context_.repository();
    const ListViewData* list = listId_.empty() ? nullptr : findList(repository, listId_);
    std::vector<const void*> from{list ? list->row.get() : nullptr, list ? list->list.get() : nullptr,
                                  reinterpret_cast<const void*>(static_cast<std::uintptr_t>(back_))};
    if (list) {
        for (const auto& item : list->items) {
            from.push_back(item.row.get());
            from.push_back(item.entry.get());
        }
    }
    if (shown_ && from == shownFrom_)
        return;
    shownFrom_ = std::move(from);
    QWidget* next = nullptr;
    if (!list) {
        next = new ui::EmptyPanel(QStringLiteral("checklist"), ui::tr(this, "Wähle eine Liste", "Choose a list"),
                                  ui::tr(this, "Öffne eine Liste, um Einträge anzusehen oder zu bearbeiten.",
                                         "Open a list to view or edit its items."));
    } else {
        next = new QWidget;
        next->setObjectName(QStringLiteral("listDetail"));
        auto* column = new QVBoxLayout(next);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(12);
        auto* header = new QHBoxLayout;
        header->setSpacing(16);
        if (back_) {
            auto* back = new QToolButton;
            back->setObjectName(QStringLiteral("back"));
            back->setProperty("role", "icon");
            back->setToolTip(ui::tr(this, "Zurück", "Back"));
            back->setAccessibleName(back->toolTip());
            ui::setThemedIcon(back, QStringLiteral("arrow_back"), &ui::ThemeColors::onSurfaceVariant);
            connect(back, &QToolButton::clicked, this, [this] { context_.services().navigate(QStringLiteral("/")); });
            header->addWidget(back, 0, Qt::AlignTop);
        }
        header->addWidget(new ListMark(list->icon(), list->color(), 56), 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        auto* name = new QLabel(QString::fromStdString(list->list->value("name", std::string())));
        name->setObjectName(QStringLiteral("detailName"));
        name->setProperty("role", "title");
        name->setTextFormat(Qt::PlainText);
        name->setWordWrap(true);
        titles->addWidget(name);
        if (!list->own()) {
            auto* role = new QLabel(roleLabel(this, list->role()));
            role->setProperty("role", "muted");
            titles->addWidget(role);
        }
        if (!list->description().empty()) {
            auto* description = new QLabel(QString::fromStdString(list->description()));
            description->setProperty("role", "muted");
            description->setTextFormat(Qt::PlainText);
            description->setWordWrap(true);
            titles->addWidget(description);
        }
        header->addLayout(titles, 1);
        column->addLayout(header);
        auto* items = new QWidget;
        auto* itemColumn = new QVBoxLayout(items);
        itemColumn->setContentsMargins(0, 0, 0, 72);
        itemColumn->setSpacing(0);
        std::vector<const EntryData*> open, completed;
        for (const auto& item : list->items) {
            if (item.deleted())
                continue;
            const auto done = item.entry->find("done");
            (done != item.entry->end() && done->is_boolean() && done->get<bool>() ? completed : open).push_back(&item);
        }
        const auto byPosition = [](const EntryData* a, const EntryData* b) { return a->position() < b->position(); };
        std::stable_sort(open.begin(), open.end(), byPosition);
        for (const EntryData* item : open)
            itemColumn->addWidget(itemRow(*item));
        if (!completed.empty()) {
            auto* title = new QLabel(ui::tr(this, "Erledigt", "Completed"));
            title->setProperty("role", "groupTitle");
            itemColumn->addWidget(title);
            for (const EntryData* item : completed)
                itemColumn->addWidget(itemRow(*item));
        }
        itemColumn->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setWidget(items);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll, 1);
    }
    if (shown_) {
        delete layout()->replaceWidget(shown_, next);
        shown_->deleteLater();
        shown_->hide();
    } else {
        layout()->addWidget(next);
    }
    next->show();
    shown_ = next;
}

} // namespace pw
