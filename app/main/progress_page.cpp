/*
 * Paints a spinning progress ring. A looping animation drives an angle from 0 to 360, and each
 * change of that angle repaints the widget. Each paint draws a full track circle and a short arc
 * turned by the current angle, in colours taken from the theme for the widget's brightness.
 */
#include "main/progress_page.h"

#include "shared/ui/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace pw {

namespace {

constexpr int ringSize = 48;
constexpr qreal strokeWidth = 4.0;

} // namespace

ProgressPage::ProgressPage(QWidget* parent) : QWidget(parent), spin_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("progressPage"));
    setAccessibleName(QStringLiteral("progress"));
    spin_->setStartValue(0);
    spin_->setEndValue(360);
    spin_->setDuration(1400);
    // A loop count of -1 repeats without end, so the ring turns once every 1400 ms for as long as
    // the animation lives.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    spin_->start();
}

void ProgressPage::paintEvent(QPaintEvent*)
{
    const ui::ThemeColors colors = ui::themeColors(ui::brightnessAt(this));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(QPointF(width() / 2.0 - ringSize / 2.0, height() / 2.0 - ringSize / 2.0),
                      QSizeF(ringSize, ringSize));
    const QRectF track = ring.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    painter.setPen(QPen(colors.secondaryContainer, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(track);
    painter.setPen(QPen(colors.primary, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    const int angle = spin_->currentValue().toInt();
    // Qt measures arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
    // negating the angle turns the 100-degree arc clockwise; at value 90 the start is -1440.
    painter.drawArc(track, -angle * 16, 100 * 16);
}

} // namespace pw
