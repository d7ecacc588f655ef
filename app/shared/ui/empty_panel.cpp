/*
 * Builds a pane's empty state. A scroll area holds a content widget whose two stretches centre a
 * width-capped column vertically, while centredRow centres it horizontally. The column stacks a
 * painted icon tile, a title, a message and an optional action. The title and message labels are
 * kept so setTexts can change their words in place.
 */
#include "shared/ui/empty_panel.h"

#include "shared/ui/centred_row.h"
#include "shared/ui/symbol.h"
#include "shared/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pw::ui {

namespace {

constexpr int columnWidth = 350;
constexpr int tileSide = 72;
constexpr int iconSide = 32;

// Painted in the colours of the theme in force, so it follows a theme switch without being rebuilt.
class IconTile : public QWidget {
public:
    // The symbol uses onPrimaryContainer so that it reads against the primaryContainer fill
    // painted behind it.
    IconTile(const QString& iconName, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(tileSide, tileSide);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new Symbol(iconName, &ThemeColors::onPrimaryContainer, iconSide, this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        // A 22-pixel corner radius on the 72-pixel tile.
        tile.addRoundedRect(QRectF(rect()), 22, 22);
        // The fill colour is looked up on every paint from the brightness in force at the widget.
        painter.fillPath(tile, themeColors(brightnessAt(this)).primaryContainer);
    }
};

QLabel* centredText(const QString& text, const char* objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

EmptyPanel::EmptyPanel(const QString& iconName, const QString& title, const QString& message, QWidget* action,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyPanel"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // a few lines of text: no stop for Tab
    // A resizable widget with no horizontal scroll bar always takes the viewport's width. The
    // labels therefore wrap, and only vertical scrolling remains.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(content);
    column->setMaximumWidth(columnWidth);
    // Equal stretches above and below centre the column when there is spare height. When the
    // content is taller than the view, they shrink to nothing and the area scrolls instead.
    centring->addStretch(1);
    centring->addLayout(centredRow(column));
    centring->addStretch(1);

    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new IconTile(iconName, column), 0, Qt::AlignHCenter);
    stack->addSpacing(20);
    title_ = centredText(title, "emptyTitle", column);
    QFont bold = title_->font();
    bold.setPixelSize(16);
    bold.setBold(true);
    title_->setFont(bold);
    stack->addWidget(title_);
    stack->addSpacing(6);
    message_ = centredText(message, "emptyMessage", column);
    message_->setProperty("role", "muted");
    stack->addWidget(message_);
    // A null action adds neither the button nor the 24-pixel gap above it.
    if (action != nullptr) {
        stack->addSpacing(24);
        stack->addWidget(action, 0, Qt::AlignHCenter);
    }
    scroll->setWidget(content);
    // This must come after setWidget, which turns background filling on for the widget it
    // receives; turning it off lets the pane's own background show through.
    content->setAutoFillBackground(false);
}

void EmptyPanel::setTexts(const QString& title, const QString& message)
{
    title_->setText(title);
    message_->setText(message);
}

} // namespace pw::ui
