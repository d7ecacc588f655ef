#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace pw::test {

// The texts of the QR codes a reader (zbar) finds in the picture, byte for byte.
std::vector<std::string> readQrCodes(const QImage& picture);

} // namespace pw::test
