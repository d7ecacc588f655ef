/*
 * Serves the app's SVG symbols as single-colour icons. icon wraps a SymbolEngine that, for each
 * paint or pixmap request, renders the SVG at the exact device pixel size and paints the colour
 * through the symbol's shape. iconPixmap does the same for one logical size and pixel ratio. All
 * renders share a pixmap cache keyed by path, colour and pixel size.
 */
#include "shared/ui/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace pw::ui {

namespace {

QString resourcePath(const QString& name)
{
    // A bare name comes from the outlined set, while a name containing a slash is used as given:
    // "home" becomes ":/icons/outlined/home.svg".
    const QString entry = name.contains(u'/') ? name : QStringLiteral("outlined/") + name;
    return QStringLiteral(":/icons/%1.svg").arg(entry);
}

QColor colorFor(const QColor& color, QIcon::Mode mode)
{
    if (mode != QIcon::Disabled)
        return color;
    QColor faded = color;
    // Disabled icons keep their colour at 0.38 of its alpha, so an opaque colour ends up about 97
    // of 255.
    faded.setAlphaF(color.alphaF() * 0.38f);
    return faded;
}

// Renders at the exact pixel size, then paints the colour through the symbol's shape.
QPixmap render(const QString& path, const QColor& color, QSize pixels)
{
    // The key includes the colour with its alpha, so enabled and disabled forms are cached
    // separately.
    const QString key = QStringLiteral("pw-icon:%1:%2:%3x%4")
                            .arg(path, color.name(QColor::HexArgb))
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    // An unreadable SVG leaves a transparent image of the asked size, which is cached like any
    // other.
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the alpha the SVG rendered and replaces every colour with `color`.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString path, QColor color) : path_(std::move(path)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Logical size times the device ratio: a 24-pixel rect at ratio 1.5 renders at 36 pixels,
        // keeping edges sharp.
        const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize pixels(static_cast<int>(std::lround(rect.width() * ratio)),
                           static_cast<int>(std::lround(rect.height() * ratio)));
        painter->drawPixmap(rect, render(path_, colorFor(color_, mode), pixels));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        return render(path_, colorFor(color_, mode), size);
    }

    // Any requested size is available, since every size is rendered on demand.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolEngine(path_, color_); }
    QString key() const override { return QStringLiteral("pw-symbol"); }
    QString iconName() override { return path_; }
    // The icon counts as null when its resource file does not exist.
    bool isNull() override { return !QFile::exists(path_); }

private:
    QString path_;
    QColor color_;
};

} // namespace

QIcon icon(const QString& name, const QColor& color)
{
    return QIcon(new SymbolEngine(resourcePath(name), color));
}

QPixmap iconPixmap(const QString& name, const QColor& color, QSize logical, qreal devicePixelRatio)
{
    const QSize pixels(static_cast<int>(std::lround(logical.width() * devicePixelRatio)),
                       static_cast<int>(std::lround(logical.height() * devicePixelRatio)));
    QPixmap pixmap = render(resourcePath(name), color, pixels);
    // With the ratio set, the pixmap draws at its logical size rather than its pixel size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace pw::ui
