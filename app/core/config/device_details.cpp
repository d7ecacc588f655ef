/*
 * Builds the device description sent to the server: the platform fixed at compile time, and the
 * host name cut to the server's limit without splitting a grapheme cluster.
 */
#include "core/config/device_details.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include <nlohmann/json.hpp>

namespace pw {

const char* devicePlatform()
{
#ifdef Q_OS_WIN
    return "windows";
#else
    return "linux";
#endif
}

QString deviceName(const QString& hostName)
{
    const QString name = hostName.trimmed();
    // The longest run of whole grapheme clusters within the server's limit, which counts code points.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype cut = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        // Low surrogates are skipped, so a surrogate pair counts once; a flag emoji (two pairs,
        // four UTF-16 units) counts two.
        const auto codePoints = std::count_if(name.begin(), name.begin() + next, [](QChar c) { return !c.isLowSurrogate(); });
        if (codePoints > maxDeviceNameLength)
            break;
        cut = next;
    }
    const QString kept = name.left(cut).trimmed();
    // A name that trims to nothing, or whose first cluster is already too long, falls back to the
    // platform name.
    return kept.isEmpty() ? QString::fromLatin1(devicePlatform()) : kept;
}

Json deviceDetails(const QString& hostName)
{
    Json details = Json::object();
    details["name"] = deviceName(hostName).toStdString();
    details["platform"] = devicePlatform();
    return details;
}

} // namespace pw
