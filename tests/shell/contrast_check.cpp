/*
 * Finds text and icons whose colour contrast falls below what they need, by grabbing a window as
 * an image and measuring each visible, uncovered widget in it. The ratio is the WCAG one: relative
 * luminance of sRGB colours, compared with 0.05 added to each side. Plain labels, buttons, combo
 * boxes and line edits are measured as whole areas. The two views that paint their own rows are
 * measured part by part for each row. List marks are judged as a coloured square against its
 * surroundings and its icon against the square. Every visible dialog is checked too, and each
 * fault becomes one line naming the widget and the ratio it has.
 */
#include "contrast_check.h"
#include "features/lists/item_row_delegate.h"
#include "features/lists/item_rows_model.h"
#include "features/lists/item_rows_view.h"
#include "features/lists/list_mark.h"
#include "features/lists/overview_row_delegate.h"
#include "features/lists/overview_rows_model.h"
#include "features/lists/overview_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cmath>
#include <optional>

namespace pw::test {

namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance: white gives 1.0 and black gives 0.0; green weighs most.
double luminance(QRgb color)
{
    return 0.2126 * channel(qRed(color)) + 0.7152 * channel(qGreen(color)) + 0.0722 * channel(qBlue(color));
}

// The order of the two colours does not matter. Black on white gives (1.0 + 0.05) / (0.0 + 0.05) =
// 21, and two equal colours give 1.
double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background is the colour most of the area has; the ink the pixel that stands out most from it (the core
// of a glyph's stroke, where antialiasing leaves the full colour).
double contrastIn(const QImage& picture, QRect area)
{
    // Only the part inside the image is measured.
    area &= picture.rect();
    // An area thinner than 2 pixels counts as passing, with the highest possible ratio of 21.
    if (area.width() < 2 || area.height() < 2)
        return 21.0;
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    }
    QRgb background = 0;
    int most = -1;
    // When two colours have the same count, the one met first in the hash's order becomes the
    // background.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    // An area of a single colour stays at 1.0 and so fails any requirement.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ratio(it.key(), background));
    return best;
}

// A font given in points is turned into pixels at 72 points per inch: 12 pt at 96 dpi is 16 px,
// which is not large. Large means at least 24 px, or 18.66 px when bold.
bool isLarge(const QWidget* widget)
{
    const QFont font = widget->font();
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * widget->logicalDpiY() / 72.0;
    return pixels >= 24 || (pixels >= 18.66 && font.bold());
}

// What to measure in a widget, and the minimum ratio it must reach.
struct Checked {
    QRect area; // in the widget's own coordinates
    double needed = 0;
};

// What of `widget` carries text or an icon, and the contrast it needs; none for anything else.
std::optional<Checked> checkedPart(QWidget* widget)
{
    if (!widget->isEnabled())
        return std::nullopt; // inactive controls need no contrast
    // Large text needs 3:1 and other text 4.5:1. Icons need 3:1 whatever the font.
    const double text = isLarge(widget) ? 3.0 : 4.5;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().trimmed().isEmpty())
            return std::nullopt;
        return Checked { label->contentsRect(), text };
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // A text button is measured 4 pixels inside its edges, an icon-only button 2 pixels
        // inside. A button with neither text nor icon is skipped.
        if (!button->text().trimmed().isEmpty())
            return Checked { button->rect().adjusted(4, 4, -4, -4), text };
        if (!button->icon().isNull())
            return Checked { button->rect().adjusted(2, 2, -2, -2), 3.0 };
        return std::nullopt;
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Only the combo box's edit field, taken from the style, is measured, so the arrow and the
        // frame are left out.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        return Checked {
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo), text
        };
    }
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        // Empty fields are skipped, so placeholder text is not checked, and so are fields that
        // hide their text.
        if (field->text().isEmpty() || field->echoMode() != QLineEdit::Normal)
            return std::nullopt;
        return Checked { field->rect().adjusted(8, 4, -8, -4), text };
    }
    return std::nullopt;
}

// The colour most pixels of `area` have.
QRgb dominant(const QImage& picture, const QRegion& area)
{
    QHash<QRgb, int> counts;
    for (const QRect& rect : area) {
        const QRect inside = rect & picture.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[picture.pixel(x, y) | 0xFF000000u];
    }
    // Gives 0 when the region covers no pixel of the image.
    QRgb most = 0;
    int highest = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > highest) {
            highest = it.value();
            most = it.key();
        }
    }
    return most;
}

// A list's mark carries the list's colour in its square: the square needs 3:1 against what lies around it, and the
// icon 3:1 against the square.
void checkMark(const QImage& picture, const QRect& mark, QStringList& faults)
{
    // A quarter of the width is cut from each side, so only the middle half of the mark is
    // sampled, away from its edges. `around` is a ring 3 pixels wide just outside the mark. The
    // mark rectangle is already in image pixels.
    const int inset = mark.width() / 4;
    const double icon = contrastIn(picture, mark.adjusted(inset, inset, -inset, -inset));
    const QRgb square = dominant(picture, QRegion(mark.adjusted(inset, inset, -inset, -inset)));
    const QRgb around = dominant(picture, QRegion(mark.adjusted(-3, -3, 3, 3)) - QRegion(mark));
    const double edge = ratio(square, around);
    if (icon < 3.0 || edge < 3.0)
        faults << QStringLiteral("ListMark: icon %1:1, square %2:1 (#%3 on #%4)")
                      .arg(icon, 0, 'f', 2)
                      .arg(edge, 0, 'f', 2)
                      .arg(square & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                      .arg(around & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// An item view paints its rows itself: each shown row's title and priority need the contrast of text, its check
// box (when it can be used), note button and drag handle that of icons.
void checkItemRows(const QImage& picture, QWidget* window, ItemRowsView* view, QStringList& faults)
{
    // The grab is in device pixels and the view's geometry is in logical ones, so each area is
    // scaled. At a ratio of 2, a 10×10 area at (5,5) becomes 20×20 at (10,10).
    const qreal scale = picture.devicePixelRatio();
    const QRect shown = view->viewport()->rect();
    const ItemRowsModel& rows = *view->rows();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QModelIndex index = rows.index(r);
        const ItemRow& row = rows.row(r);
        const QRect rect = view->visualRect(index);
        // Headings, rows scrolled out of view and disabled rows are not measured.
        if (row.heading() || !rect.intersects(shown) || !(index.flags() & Qt::ItemIsEnabled))
            continue;
        const ItemRowParts parts = view->delegate()->parts(rect, row);
        // Read-only rows get an empty check-box area, which the emptiness test below skips. A
        // usable check box is measured 4 pixels wider on every side, so its surroundings count as
        // background.
        const struct {
            const char* what;
            QRect area;
            double needed;
        } checked[] = {{"text", parts.text, 4.5}, {"check box", row.writable ? parts.check.adjusted(-4, -4, 4, 4) : QRect(), 3.0},
                       {"note", parts.note, 3.0}, {"handle", parts.handle, 3.0}};
        for (const auto& part : checked) {
            const QRect visible = part.area & shown;
            if (visible.isEmpty())
                continue;
            // Maps the visible part into the window's coordinates, then scales it to the image.
            const QRect inWindow(view->viewport()->mapTo(window, visible.topLeft()), visible.size());
            const QRect pixels(QPoint(qRound(inWindow.left() * scale), qRound(inWindow.top() * scale)),
                QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale)));
            const double found = contrastIn(picture, pixels);
            if (found < part.needed)
                faults << QStringLiteral("ItemRow \"%1\" %2: %3:1").arg(row.title.left(40), QLatin1String(part.what)).arg(found, 0, 'f', 2);
        }
    }
}

// The overview paints its rows itself: each shown row's title and subtitle (a group's title too) need the contrast
// of text, a list's mark that of a mark, the trash symbol and the "more" button that of icons.
void checkOverviewRows(const QImage& picture, QWidget* window, OverviewView* view, QStringList& faults)
{
    const qreal scale = picture.devicePixelRatio();
    const QRect shown = view->viewport()->rect();
    // The same mapping as in checkItemRows, from the viewport into the window and then into image
    // pixels.
    const auto pixelsOf = [&](const QRect& visible) {
        const QRect inWindow(view->viewport()->mapTo(window, visible.topLeft()), visible.size());
        return QRect(QPoint(qRound(inWindow.left() * scale), qRound(inWindow.top() * scale)),
            QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale)));
    };
    const OverviewRowsModel& rows = *view->rows();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const OverviewRow& row = rows.row(r);
        const QRect rect = view->visualRect(rows.index(r));
        if (!rect.intersects(shown))
            continue;
        const OverviewRowParts parts = view->delegate()->parts(rect, row, view->font());
        // A list's mark is checked only when all of it lies inside the viewport, so the ring
        // around it is never sampled from outside the view. A trashed item's mark is measured
        // below as an icon.
        if (row.kind == OverviewRow::Kind::list && shown.contains(parts.mark))
            checkMark(picture, pixelsOf(parts.mark), faults);
        const struct {
            const char* what;
            QRect area;
            double needed;
        } checked[] = {{"title", parts.title, 4.5}, {"subtitle", parts.subtitle, 4.5},
                       {"symbol", row.kind == OverviewRow::Kind::trashedItem ? parts.mark : QRect(), 3.0},
                       {"menu", parts.menu, 3.0}};
        for (const auto& part : checked) {
            const QRect visible = part.area & shown;
            if (visible.isEmpty())
                continue;
            const double found = contrastIn(picture, pixelsOf(visible));
            if (found < part.needed)
                faults << QStringLiteral("OverviewRow \"%1\" %2: %3:1").arg(row.title.left(40), QLatin1String(part.what)).arg(found, 0, 'f', 2);
        }
    }
}

// Whether something else lies over the widget's middle, as a scrim over the page behind a drawer.
bool coveredIn(QWidget* window, QWidget* widget)
{
    // Looks at what the window shows at the widget's centre. Anything other than the widget, one
    // of its children or one of its parents covers it.
    const QWidget* top = window->childAt(widget->mapTo(window, widget->rect().center()));
    return top != nullptr && top != widget && !widget->isAncestorOf(top) && !top->isAncestorOf(widget);
}

void checkWindow(QWidget* window, QStringList& faults)
{
    // The window is grabbed once, and every widget is measured in that one picture.
    const QImage picture = window->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Skips widgets that are hidden, fully obscured, or in another top-level window. Dialogs
        // are their own windows and are measured by their own call.
        if (!widget->isVisibleTo(window) || widget->visibleRegion().isEmpty() || widget->window() != window)
            continue;
        // A list mark is judged only as a mark, never as an ordinary widget.
        if (qobject_cast<ListMark*>(widget) && !coveredIn(window, widget)) {
            const QRect inWindow(widget->mapTo(window, QPoint()), widget->size());
            checkMark(picture,
                      QRect(QPoint(qRound(inWindow.left() * scale), qRound(inWindow.top() * scale)),
                            QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale))),
                      faults);
            continue;
        }
        // The view is measured through its rows only. Its viewport decides whether it is covered.
        if (auto* rows = qobject_cast<ItemRowsView*>(widget)) {
            if (!coveredIn(window, rows->viewport()))
                checkItemRows(picture, window, rows, faults);
            continue;
        }
        if (auto* tiles = qobject_cast<OverviewView*>(widget)) {
            if (!coveredIn(window, tiles->viewport()))
                checkOverviewRows(picture, window, tiles, faults);
            continue;
        }
        const auto part = checkedPart(widget);
        if (!part || coveredIn(window, widget))
            continue;
        // Only the part of the area the widget actually shows is measured.
        const QRect visible = part->area & widget->visibleRegion().boundingRect();
        const QRect inWindow(widget->mapTo(window, visible.topLeft()), visible.size());
        const QRect pixels(QPoint(qRound(inWindow.left() * scale), qRound(inWindow.top() * scale)),
            QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale)));
        const double found = contrastIn(picture, pixels);
        if (found < part->needed) {
            // The fault names the class, then the object name after '#', then up to 40 characters
            // of a label's or button's text.
            QString name = QString::fromLatin1(widget->metaObject()->className());
            if (!widget->objectName().isEmpty())
                name += QLatin1Char('#') + widget->objectName();
            if (auto* label = qobject_cast<QLabel*>(widget))
                name += QStringLiteral(" \"") + label->text().left(40) + QLatin1Char('"');
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                name += QStringLiteral(" \"") + button->text().left(40) + QLatin1Char('"');
            faults << QStringLiteral("%1: %2:1").arg(name).arg(found, 0, 'f', 2);
        }
    }
}

} // namespace

// The window and every visible top-level dialog are measured. An empty list means nothing fell
// short.
QStringList lowContrast(QWidget* window)
{
    QStringList faults;
    checkWindow(window, faults);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && qobject_cast<QDialog*>(top))
            checkWindow(top, faults);
    }
    return faults;
}

} // namespace pw::test
