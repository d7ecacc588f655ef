/*
 * Builds the workspace's navigation column from top to bottom: the brand, a pill for a new list,
 * one pill per section, a stretch, the legal links and, with a backend, an invitations row with a
 * count badge. Clicks go straight to the callbacks passed to the constructor. Only the section
 * pills are kept in a map, so setCurrent can mark one as selected and landing can find it.
 * Workspace builds two of these, one fixed in the row and one inside the narrow layout's drawer.
 */
#include "main/sidebar.h"

#include "features/lists/section_labels.h"
#include "shared/ui/brand.h"
#include "shared/ui/legal_links.h"
#include "shared/ui/list_row.h"
#include "shared/ui/tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace pw {

Sidebar::Sidebar(LinkLauncher& links, bool withBackend, std::function<void(Section)> onSection,
                 std::function<void()> onInvitations, std::function<void()> onNewList, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setProperty("role", "sidebar");
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 16, 8, 12);
    column->setSpacing(2);
    auto* brand = new ui::Brand(true);
    column->addWidget(brand);
    column->addSpacing(16);
    // Tighter than a default row, so the long German titles fit the narrow column.
    const QMargins padding(12, 0, 4, 0);
    auto* newList = new ui::ListRow(QStringLiteral("add"), ui::tr(parent, "Neue Liste", "New list"), padding);
    newList->setObjectName(QStringLiteral("sidebar_newList"));
    newList->setProperty("style", "pill");
    // A 12-pixel gap between icon and text is set on this row's layout, matching the section rows,
    // the legal links and the invitations row below.
    newList->layout()->setSpacing(12);
    newList->setToolTip(ui::tr(parent, "Neue Liste (Strg+Umschalt+N)", "New list (Ctrl+Shift+N)"));
    connect(newList, &QPushButton::clicked, this, [onNewList] { onNewList(); });
    column->addWidget(newList);
    column->addSpacing(8);
    // Pills appear in this order on screen; the map, by contrast, is ordered by Section value, and
    // landing falls back to its first entry.
    for (const Section section : {Section::lists, Section::archive, Section::trash, Section::settings}) {
        auto* entry = new ui::ListRow(sectionIcon(section), sectionTitle(parent, section), padding);
        // Each entry's object name is "sidebar_" followed by the section's name.
        entry->setObjectName(QStringLiteral("sidebar_") + QString::fromLatin1(sectionName(section).data()));
        entry->setProperty("style", "pill");
        entry->layout()->setSpacing(12);
        connect(entry, &QPushButton::clicked, this, [onSection, section] { onSection(section); });
        column->addWidget(entry);
        // Only section pills enter the map, so the new-list, legal and invitations rows are never
        // highlighted.
        entries_[section] = entry;
    }
    column->addStretch();
    auto* legal = new ui::LegalLinks(links, true, padding);
    // LegalLinks builds its own rows, so their spacing is adjusted afterwards to match the others.
    for (auto* row : legal->findChildren<ui::ListRow*>())
        row->layout()->setSpacing(12);
    column->addWidget(legal);
    if (withBackend) {
        auto* invitations = new ui::ListRow(QStringLiteral("mail"), ui::tr(parent, "Einladungen", "Invitations"), padding);
        invitations->setObjectName(QStringLiteral("sidebar_invitations"));
        invitations->layout()->setSpacing(12);
        // Without a backend badge_ stays null, and setInvitationCount then returns at once.
        badge_ = new QLabel;
        badge_->setObjectName(QStringLiteral("invitationBadge"));
        badge_->setProperty("role", "badge");
        badge_->setAlignment(Qt::AlignCenter);
        badge_->hide();
        auto* row = qobject_cast<QHBoxLayout*>(invitations->layout());
        // The badge joins the row only when the row's layout is a horizontal box.
        if (row)
            row->addWidget(badge_);
        connect(invitations, &QPushButton::clicked, this, [onInvitations] { onInvitations(); });
        column->addWidget(invitations);
    }
}

void Sidebar::setCurrent(Section section)
{
    for (auto& [value, entry] : entries_) {
        const bool current = value == section;
        // Entries already in the right state are skipped, which avoids restyling them again.
        if (entry->property("selected").toBool() == current)
            continue;
        entry->setProperty("selected", current);
        // Style rules that depend on a dynamic property are not re-applied by themselves, so the
        // style is unpolished and polished again to pick up the new "selected" value.
        entry->style()->unpolish(entry);
        entry->style()->polish(entry);
    }
}

QWidget* Sidebar::landing() const
{
    for (const auto& [value, entry] : entries_) {
        if (entry->property("selected").toBool())
            return entry;
    }
    // With no entry selected, this falls back to the first map entry; the constructor always fills
    // four sections, so the map is not empty.
    return entries_.begin()->second;
}

void Sidebar::setInvitationCount(int count)
{
    if (!badge_)
        return;
    badge_->setText(QString::number(count));
    // A count of zero or less hides the badge, but the text and accessible name are still updated.
    badge_->setVisible(count > 0);
    badge_->setAccessibleName(QString::number(count));
}

} // namespace pw
