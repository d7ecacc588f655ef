/*
 * Draws the product mark and name. Mark, which has a fixed size, paints a rounded square with a
 * centred lock icon. Name paints the name in a heavy font that it scales down to fit and then
 * elides.
 */
#include "shared/ui/brand.h"

#include "shared/ui/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pw::ui {

namespace {

constexpr QRgb markColor = 0xFF275C4B;
constexpr QRgb lockColor = 0xFFF0F8E9;
constexpr int titlePixels = 22;
// Below this share of its size the name stops shrinking and is elided instead.
constexpr double smallestScale = 0.7;

class Mark : public QWidget {
public:
    Mark(int side, int iconSide, QWidget* parent) : QWidget(parent), iconSide_(iconSide)
    {
        setObjectName(QStringLiteral("brandMark"));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(square, QColor::fromRgba(markColor));
        const QPixmap lock = iconPixmap(QStringLiteral("rounded/lock"), QColor::fromRgba(lockColor),
                                        QSize(iconSide_, iconSide_), devicePixelRatioF());
        // Centres the icon, for example (43 - 23) / 2 = 10 in the large variant.
        const int offset = (width() - iconSide_) / 2;
        painter.drawPixmap(offset, offset, lock);
    }

private:
    int iconSide_;
};

class Name : public QWidget {
public:
    explicit Name(QWidget* parent) : QWidget(parent), text_(QStringLiteral("Pemberwick"))
    {
        setObjectName(QStringLiteral("brandName"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(nameFont(1.0));
        return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
    }

    // The minimum width is only one line height, so layouts may squeeze the name far below its
    // natural width and rely on shrinking and eliding.
    QSize minimumSizeHint() const override { return {QFontMetrics(nameFont(1.0)).height(), sizeHint().height()}; }

protected:
    void changeEvent(QEvent* event) override
    {
        // Both size hints come from the font, so a font change must make the layout ask for them
        // again.
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        const double natural = sizeHint().width();
        // For example, a natural width of 130 and a width of 104 give scale 0.8 and a 17-pixel
        // font. At width 80 the scale stays at 0.7 (15 pixels) and the text is elided to 80.
        const QFont font = nameFont(std::clamp(width() / natural, smallestScale, 1.0));
        QPainter painter(this);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = QFontMetrics(font).elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QFont nameFont(double scale) const
    {
        QFont f = font();
        f.setPixelSize(static_cast<int>(std::floor(titlePixels * scale)));
        f.setWeight(QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, -0.8);
        return f;
    }

    QString text_;
};

} // namespace

Brand::Brand(bool compact, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brand"));
    // The name is painted rather than set as text, so the container carries it for assistive
    // tools.
    setAccessibleName(QStringLiteral("Pemberwick"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 10 : 12);
    // Compact gives a 34-unit square with an 18-unit lock, the large variant 43 with 23; the name
    // takes the rest of the row.
    layout->addWidget(compact ? new Mark(34, 18, this) : new Mark(43, 23, this));
    layout->addWidget(new Name(this), 1);
}

} // namespace pw::ui
