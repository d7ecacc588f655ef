/*
 * Builds the page frame: a scrolling area that centres a card of capped width both ways, with
 * optional legal links pinned below the scrolling area.
 */
#include "shared/ui/account_frame.h"

#include "shared/ui/brand.h"
#include "shared/ui/centred_row.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pw {

namespace {

constexpr int outerPadding = 24;
constexpr int innerPadding = 28;
constexpr int cardWidth = 460;

} // namespace

AccountFrame::AccountFrame(const QString& title, const QList<QWidget*>& children, QWidget* legalLinks,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountFrame"));
    // The outer column has no margins and the scroll area takes all the stretch, so the legal
    // links keep only their own height at the bottom.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's size, so the stretches can centre the card vertically;
    // when the card is taller than the window, it scrolls instead.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(outerPadding, outerPadding, outerPadding, outerPadding);

    auto* card = new QFrame(content);
    card->setProperty("role", "card");
    card->setMaximumWidth(cardWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(innerPadding, innerPadding, innerPadding, innerPadding);
    column->setSpacing(0);
    column->addWidget(new ui::Brand(false, card), 0, Qt::AlignLeft);
    column->addSpacing(26);
    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("frameTitle"));
    heading->setProperty("role", "headline");
    heading->setWordWrap(true);
    column->addWidget(heading);
    // The children's own column: one that a screen hides leaves no gap.
    auto* rest = new QVBoxLayout;
    rest->setSpacing(14);
    for (QWidget* child : children)
        rest->addWidget(child);
    column->addSpacing(14);
    column->addLayout(rest);

    centring->addStretch(1);
    // For example, in a window 600 wide, 552 remains inside the padding; the card takes its 460
    // and the two side stretches get 46 each.
    centring->addLayout(ui::centredRow(card));
    centring->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    if (legalLinks != nullptr) {
        // Reparented so the frame owns the links and deletes them with itself.
        legalLinks->setParent(this);
        layout->addWidget(legalLinks);
        layout->addSpacing(8);
    }
}

} // namespace pw
