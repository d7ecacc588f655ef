#include "shared/ui/code_qr.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace pw::ui {

namespace {

constexpr int side = 232;
constexpr int margin = 16;

} // namespace

CodeQr::CodeQr(const QString& text, const QString& accessibleLabel, QWidget* parent) : QWidget(parent), text_(text)
{
    setObjectName(QStringLiteral("codeQr"));
    setAccessibleName(accessibleLabel);
    setFixedSize(side, side);
    const QByteArray bytes = text.toUtf8();
    // Case-sensitive 8-bit data: the texts carry Base64 and must come back byte for byte.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return; // too long for any version: an empty white square
    width_ = code->width;
    modules_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(width_));
    for (std::size_t i = 0; i < modules_.size(); ++i)
        modules_[i] = (code->data[i] & 1) != 0;
}

QSize CodeQr::sizeHint() const
{
    return { side, side };
}

void CodeQr::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (width_ == 0)
        return;
    // Drawn in device pixels: each module a whole number of them, the code centred in the space inside the margin.
    const qreal scale = painter.device()->devicePixelRatioF();
    painter.scale(1 / scale, 1 / scale);
    const int room = static_cast<int>(std::floor((side - 2 * margin) * scale));
    const int module = std::max(1, room / width_);
    const int origin = (static_cast<int>(std::round(side * scale)) - module * width_) / 2;
    for (int y = 0; y < width_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (modules_[static_cast<std::size_t>(y * width_ + x)])
                painter.fillRect(origin + x * module, origin + y * module, module, module, Qt::black);
        }
    }
}

} // namespace pw::ui
