/*
 * Checks that bundled vector symbols are drawn by pw::ui::icon and pw::ui::iconPixmap in exactly
 * the requested colour, at the requested logical size times the device pixel ratio. The coverage
 * helper sorts pixels into three counts. Pixels with partial alpha, such as antialiased edges,
 * land in none of them. One test walks every SVG under the :/icons resource tree and asks for it
 * by the name the lookup expects. Another reads the peak alpha of the disabled mode.
 */
#include "shared/ui/icons.h"

#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The three counts can sum to less than width times height, because pixels with alpha strictly
// between 0 and 255 are skipped.
struct Coverage {
    int opaque = 0;     // pixels of the exact colour
    int transparent = 0;
    int foreign = 0;    // opaque pixels of another colour
};

Coverage coverage(const QPixmap& pixmap, QColor color)
{
    Coverage c;
    // Converting first means every pixel is read in one known layout, whatever format the pixmap
    // happens to store.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0)
                ++c.transparent;
            else if (qAlpha(pixel) == 255)
                ++(pixel == color.rgba() ? c.opaque : c.foreign);
        }
    return c;
}

TEST(Icons, ASymbolIsDrawnInItsColourAtTheScreensPixelSize)
{
    const QColor color(0x1E, 0x6B, 0x4F);
    // At ratio 2 the same 24 by 24 logical request must yield 48 by 48 physical pixels.
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QIcon symbol = pw::ui::icon(QStringLiteral("lock_open"), color);
        const QPixmap fromIcon = symbol.pixmap(QSize(24, 24), ratio);
        const QPixmap direct = pw::ui::iconPixmap(QStringLiteral("lock_open"), color, QSize(24, 24), ratio);
        for (const QPixmap& pixmap : {fromIcon, direct}) {
            EXPECT_EQ(pixmap.size(), QSize(24, 24) * ratio);
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
            const Coverage c = coverage(pixmap, color);
            // The floor grows with the pixel area: more than 20 opaque pixels at ratio 1, more
            // than 80 at ratio 2.
            EXPECT_GT(c.opaque, 20 * ratio * ratio);
            // Fewer opaque than transparent pixels shows a drawn outline rather than a filled
            // square.
            EXPECT_GT(c.transparent, c.opaque);
            EXPECT_EQ(c.foreign, 0);
        }
    }
}

TEST(Icons, EveryBundledSymbolRenders)
{
    int count = 0;
    QDirIterator files(QStringLiteral(":/icons"), {QStringLiteral("*.svg")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        SCOPED_TRACE(path.toStdString());
        // ":/icons/outlined/x.svg" is asked for as "x", other styles by style and name.
        QString name = path.mid(8).chopped(4);
        if (name.startsWith(QStringLiteral("outlined/")))
            name = name.mid(9);
        EXPECT_GT(coverage(pw::ui::iconPixmap(name, Qt::black, QSize(48, 48), 1.0), Qt::black).opaque, 0);
        ++count;
    }
    // A minimum count keeps an empty or unmounted resource tree from passing with no symbol
    // checked.
    EXPECT_GE(count, 20);
    EXPECT_TRUE(pw::ui::icon(QStringLiteral("no_such_symbol"), Qt::black).isNull());
}

TEST(Icons, TheDisabledModeIsFaded)
{
    const QImage image =
        pw::ui::icon(QStringLiteral("check"), Qt::black).pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage();
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    // The image is read as the pixmap stores it, without conversion; 0.38 × 255 ≈ 96.9, and the
    // tolerance of 2 allows for rounding.
    EXPECT_NEAR(strongest, 97, 2) << "38 % of full opacity";
}

} // namespace
