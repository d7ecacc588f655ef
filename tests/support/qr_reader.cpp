/*
 * Decodes the QR codes in a picture by handing zbar a grey, tightly packed copy of its pixels, and
 * returns their payloads in the order zbar lists them, or nothing when none is found.
 */
#include "support/qr_reader.h"

#include <zbar.h>

namespace pw::test {

std::vector<std::string> readQrCodes(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::string pixels;
    // Copied row by row, width bytes each, because a QImage's lines can carry padding while the
    // Y800 buffer is read as width × height bytes with no gaps.
    for (int y = 0; y < grey.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(grey.constScanLine(y)), static_cast<std::size_t>(grey.width()));
    zbar::ImageScanner scanner;
    // Every symbology is switched off, then QR alone is switched on; binary mode keeps the
    // payload's raw bytes.
    scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    zbar::Image image(static_cast<unsigned>(grey.width()), static_cast<unsigned>(grey.height()), "Y800", pixels.data(),
        pixels.size());
    scanner.scan(image);
    std::vector<std::string> found;
    for (auto symbol = image.symbol_begin(); symbol != image.symbol_end(); ++symbol)
        found.push_back(symbol->get_data());
    return found;
}

} // namespace pw::test
