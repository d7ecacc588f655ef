#include "shared/ui/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>

namespace pw::ui {

namespace {

// The width a wrapping label asks for at most, in average characters: a dialog around it stays readable.
constexpr int wrapHintCharacters = 40;

void chopTrailingSpace(QString& text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
}

} // namespace

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : ElidedLabel(QString(), maxLines, parent) {}

ElidedLabel::ElidedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(text, parent), maxLines_(std::max(0, maxLines))
{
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
    return {margins.left() + margins.right() + 2 * margin(), margins.top() + margins.bottom() + 2 * margin()};
}

int ElidedLabel::_linesHeight(qsizetype lines) const
{
    const QFontMetrics metrics = fontMetrics();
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
    const int width = std::min(natural, wrapHintCharacters * metrics.averageCharWidth());
    return QSize(width, _linesHeight(_fit(width).lines.size())) + _frame();
}

QSize ElidedLabel::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.horizontalAdvance(QStringLiteral("…")), metrics.height()) + _frame();
}

bool ElidedLabel::hasHeightForWidth() const { return maxLines_ != 1; }

int ElidedLabel::heightForWidth(int width) const
{
    if (maxLines_ == 1)
        return -1;
    const QSize frame = _frame();
    return _linesHeight(_fit(std::max(0, width - frame.width())).lines.size()) + frame.height();
}

const ElidedLabel::Fit& ElidedLabel::_fit(int width) const
{
    if (fit_.width != width || fit_.text != text() || fit_.font != font())
        fit_ = _layOut(width);
    return fit_;
}

ElidedLabel::Fit ElidedLabel::_layOut(int width) const
{
    Fit fit{text(), font(), width, {}, false};
    const QFontMetrics metrics = fontMetrics();
    // The rest of the text on the last line there is room for.
    const auto last = [&](QString rest) {
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        chopTrailingSpace(rest);
        fit.lines << metrics.elidedText(rest, Qt::ElideRight, width);
        fit.cut = true;
    };
    if (maxLines_ == 1) {
        QString line = fit.text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        fit.lines << metrics.elidedText(line, Qt::ElideRight, width);
        fit.cut = fit.lines.front() != line;
        return fit;
    }
    const QStringList paragraphs = fit.text.split(QLatin1Char('\n'));
    qsizetype start = 0; // of the paragraph in the whole text
    for (const QString& paragraph : paragraphs) {
        if (metrics.horizontalAdvance(paragraph) <= width
            && (maxLines_ == 0 || fit.lines.size() < maxLines_ - 1 || start + paragraph.size() >= fit.text.size())) {
            fit.lines << paragraph; // the common case, without a text layout
            start += paragraph.size() + 1;
            continue;
        }
        QTextLayout layout(paragraph, font(), this);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = start + line.textStart() + line.textLength();
            if (maxLines_ > 0 && fit.lines.size() == maxLines_ - 1 && end < fit.text.size()) {
                layout.endLayout();
                last(fit.text.mid(start + line.textStart()));
                return fit;
            }
            QString shown = paragraph.mid(line.textStart(), line.textLength());
            chopTrailingSpace(shown);
            if (line.naturalTextWidth() > width) { // one word wider than the room
                shown = metrics.elidedText(shown, Qt::ElideRight, width);
                fit.cut = true;
            }
            fit.lines << shown;
        }
        layout.endLayout();
        start += paragraph.size() + 1;
    }
    return fit;
}

void ElidedLabel::_showTip()
{
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const QString tip = _fit(area.width()).cut ? text() : QString();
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
