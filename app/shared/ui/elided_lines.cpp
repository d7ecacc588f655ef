/*
 * Breaks a text into lines of at most `width` pixels, honouring a line limit and recording whether
 * anything was dropped. Paragraphs split at '\n' that fit are taken whole; any others are
 * word-wrapped with QTextLayout. When the last allowed line is reached and text remains,
 * everything left in the whole text, not just the current paragraph, is squeezed into that line
 * with an ellipsis. `start` follows each paragraph's offset in the full text to tell whether more
 * text remains.
 */
#include "shared/ui/elided_lines.h"

#include <QFontMetrics>
#include <QTextLayout>

namespace pw::ui {

namespace {

void chopTrailingSpace(QString& text)
{
    // Trailing spaces are dropped so that a line, or an ellipsis added after it, ends at a word.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
}

} // namespace

ElidedLines elidedLines(const QString& text, const QFont& font, int width, int maxLines, const QPaintDevice* device)
{
    ElidedLines fit;
    const QFontMetrics metrics(font);
    // The rest of the text on the last line there is room for.
    const auto last = [&](QString rest) {
        rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
        chopTrailingSpace(rest);
        fit.lines << metrics.elidedText(rest, Qt::ElideRight, width);
        fit.cut = true;
    };
    // On a single line, newlines become spaces. The result is cut exactly when eliding changed it.
    if (maxLines == 1) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        fit.lines << metrics.elidedText(line, Qt::ElideRight, width);
        fit.cut = fit.lines.front() != line;
        return fit;
    }
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    qsizetype start = 0; // of the paragraph in the whole text
    for (const QString& paragraph : paragraphs) {
        if (metrics.horizontalAdvance(paragraph) <= width
            && (maxLines == 0 || fit.lines.size() < maxLines - 1 || start + paragraph.size() >= text.size())) {
            fit.lines << paragraph; // the common case, without a text layout
            // The +1 counts the '\n' that the split removed.
            start += paragraph.size() + 1;
            continue;
        }
        QTextLayout layout(paragraph, font, const_cast<QPaintDevice*>(device));
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = start + line.textStart() + line.textLength();
            // This is the last allowed line and text remains after it. The rest, from this line's
            // start onward, becomes the final elided line.
            if (maxLines > 0 && fit.lines.size() == maxLines - 1 && end < text.size()) {
                layout.endLayout();
                last(text.mid(start + line.textStart()));
                return fit;
            }
            QString shown = paragraph.mid(line.textStart(), line.textLength());
            chopTrailingSpace(shown);
            // Word wrap breaks only at spaces, so a line can be wider than the room only when it
            // holds one word that cannot be broken.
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

} // namespace pw::ui
