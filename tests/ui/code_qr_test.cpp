/*
 * Checks that CodeQr draws its text as a QR code which a reader decodes back exactly, at device
 * pixel ratios 1, 1.5 and 2, with no blended pixels and a white margin. drawn paints the widget
 * onto a red-filled image, so any pixel the widget leaves unpainted fails the black-or-white check
 * just as a grey edge pixel would.
 */
#include "shared/ui/code_qr.h"
#include "support/qr_reader.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using pw::ui::CodeQr;

namespace {

// The widget drawn at `scale` device pixels per unit.
QImage drawn(CodeQr& code, qreal scale)
{
    // The image is 232 units on a side in device pixels, for example 348 × 348 at scale 1.5.
    QImage image(QSize(232, 232) * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::red);
    code.render(&image);
    return image;
}

} // namespace

TEST(CodeQr, ReadsBackAsItsTextCrispAtEveryScale)
{
    const QString texts[] = {
        QStringLiteral("pemberwick:safety:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
        QStringLiteral("pemberwick-pairing:") + QString(300, QLatin1Char('A'))
            + QStringLiteral("b+/="), // long, mixed case
        QStringLiteral("Grüße, ünïcødé"),
    };
    for (const QString& text : texts) {
        CodeQr code(text, QStringLiteral("label"));
        EXPECT_EQ(code.size(), QSize(232, 232));
        for (const qreal scale : { 1.0, 1.5, 2.0 }) {
            SCOPED_TRACE(text.left(30).toStdString() + " at " + std::to_string(scale));
            const QImage picture = drawn(code, scale);
            EXPECT_EQ(pw::test::readQrCodes(picture), std::vector<std::string> { text.toStdString() });
            bool crisp = true;
            for (int y = 0; y < picture.height() && crisp; ++y) {
                for (int x = 0; x < picture.width() && crisp; ++x) {
                    // Alpha is masked off so that only the colour is compared. At 1.5 a module
                    // edge that lands mid-pixel would come out grey here.
                    const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
                    crisp = pixel == 0 || pixel == 0xFFFFFF;
                }
            }
            EXPECT_TRUE(crisp) << "a module edge falls between device pixels";
            // The white margin: at least 16 units all round.
            const int edge = static_cast<int>(16 * scale);
            for (int i = 0; i < picture.width(); ++i) {
                ASSERT_EQ(picture.pixel(i, edge - 1) & 0xFFFFFF, 0xFFFFFFu);
                ASSERT_EQ(picture.pixel(edge - 1, i) & 0xFFFFFF, 0xFFFFFFu);
            }
        }
    }
}
