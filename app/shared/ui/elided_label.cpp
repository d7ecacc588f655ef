/*
 * Wraps QLabel so its text is laid out by elidedLines instead of QLabel's own wrapping. The size
 * hints, heightForWidth and paintEvent all take their lines from _fit, which caches the last
 * layout keyed by text, font and width. The tooltip is refreshed from the same fit after the text,
 * size, font or style changes, and during each paint.
 */
#include "shared/ui/elided_label.h"

#include "shared/ui/elided_lines.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace pw::ui {

namespace {

// The width a wrapping label asks for at most, in average characters: a dialog around it stays readable.
constexpr int wrapHintCharacters = 40;

} // namespace

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : ElidedLabel(QString(), maxLines, parent) {}

// A negative maxLines is clamped to 0, which means no line limit.
ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent), maxLines_(std::max(0, maxLines))
{
    // Plain text, so any markup in a user's text shows exactly as typed.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    _showTip();
}

QSize ElidedLabel::_frame() const
{
    const QMargins margins = contentsMargins();
    // The contents margins plus margin() on each side. Contents margins of 4 and a margin of 2
    // give 4+4+2·2 = 12 pixels each way.
    return {margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin()};
}

int ElidedLabel::_linesHeight(qsizetype lines) const
{
    const QFontMetrics metrics = fontMetrics();
    // The first line counts at full height, and each further line adds lineSpacing. With height 16
    // and spacing 18, three lines give 16+2·18 = 52. Zero lines still give one line's height.
    return metrics.height() + static_cast<int>(std::max<qsizetype>(0, lines - 1)) * metrics.lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    int natural = 0;
    for (const QString& paragraph : text().split(QLatin1Char('\n')))
        natural = std::max(natural, metrics.horizontalAdvance(paragraph));
    if (maxLines_ == 1)
        return QSize(natural, metrics.height()) + _frame();
    // Capping the width at 40 average characters makes a long message wrap instead of widening its
    // dialog. The height comes from wrapping at that capped width.
    const int width = std::min(natural, wrapHintCharacters * metrics.averageCharWidth());
    return QSize(width, _linesHeight(_fit(width).lines.size())) + _frame();
}

QSize ElidedLabel::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // The label can shrink to a single ellipsis on one line.
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")), metrics.height()) + _frame();
}

bool ElidedLabel::hasHeightForWidth() const { return maxLines_ != 1; }

int ElidedLabel::heightForWidth(int width) const
{
    if (maxLines_ == 1)
        return -1;
    const QSize frame = _frame();
    // The text area is the offered width minus the frame, clamped at 0 so a tiny width never goes
    // negative.
    return _linesHeight(_fit(std::max(0, width - frame.width())).lines.size()) + frame.height();
}

const ElidedLabel::Fit& ElidedLabel::_fit(int width) const
{
    // Only one layout is cached. Alternating between two widths therefore lays the text out again
    // on every call.
    if (fit_.width != width || fit_.text != text() || fit_.font != font())
        fit_ = _layOut(width);
    return fit_;
}

ElidedLabel::Fit ElidedLabel::_layOut(int width) const
{
    ElidedLines lines = elidedLines(text(), font(), width, maxLines_, this);
    return Fit{text(), font(), width, std::move(lines.lines), lines.cut};
}

void ElidedLabel::_showTip()
{
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    // The tooltip shows the whole text only when something was cut; otherwise it is cleared.
    const QString tip = _fit(area.width()).cut ? text() : QString();
    // Skipped when unchanged: paintEvent calls this on every paint.
    if (toolTip() != tip)
        setToolTip(tip);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    _showTip();
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, area, align, palette(), isEnabled(), _fit(area.width()).lines.join(QLatin1Char('\n')),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _showTip();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        _showTip();
}

} // namespace pw::ui
