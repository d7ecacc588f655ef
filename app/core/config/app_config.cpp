/*
 * Holds the backend base address and the publishable key, checked once at construction. From these
 * it derives the auth, REST and realtime URLs, a session storage key per backend, and recognition
 * of signup callback links. Values come from build macros, and environment variables can override
 * them.
 */
#include "core/config/app_config.h"

#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/config/build_settings.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QUrlQuery>

namespace pw {

namespace {

bool isLoopback(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isPublishableKey(const QString& key)
{
    static const QLatin1String prefix("sb_publishable_");
    // A length of 46 means the 15-character prefix followed by 31 ASCII letters or digits.
    if (key.size() != 46 || !key.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

} // namespace

AppConfig AppConfig::fromBuild()
{
    return AppConfig(QStringLiteral(PEMBERWICK_BACKEND_URL), QStringLiteral(PEMBERWICK_PUBLISHABLE_KEY));
}

AppConfig AppConfig::fromEnvironment(const QProcessEnvironment& environment)
{
    // A variable that is absent falls back to the build value. A variable that is present but
    // empty stays empty.
    return AppConfig(environment.value(QStringLiteral("PEMBERWICK_BACKEND_URL"), QStringLiteral(PEMBERWICK_BACKEND_URL)),
                     environment.value(QStringLiteral("PEMBERWICK_PUBLISHABLE_KEY"),
                                       QStringLiteral(PEMBERWICK_PUBLISHABLE_KEY)));
}

AppConfig::AppConfig(QString baseAddress, QString publishableKey)
    : baseAddress_(std::move(baseAddress)), publishableKey_(std::move(publishableKey))
{
    while (baseAddress_.endsWith(u'/'))
        baseAddress_.chop(1);
    // An empty address returns before any check, so the publishable key is not validated in that
    // case.
    if (baseAddress_.isEmpty())
        return;
    const QUrl url(baseAddress_, QUrl::StrictMode);
    const bool secure = url.scheme() == QLatin1String("https");
    const bool local = url.scheme() == QLatin1String("http") && isLoopback(url.host());
    // The URL paths are appended as plain text, so a query, a fragment or user info would end up
    // in the middle of every derived URL and is refused.
    if (!url.isValid() || url.host().isEmpty() || !(secure || local) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        throw FormatError("backend_address", "the backend address must be https (http only on loopback)");
    if (!isPublishableKey(publishableKey_))
        throw FormatError("publishable_key", "the publishable key is not of the form sb_publishable_…");
}

QUrl AppConfig::authUrl() const { return QUrl(baseAddress_ + QLatin1String("/auth/v1")); }

QUrl AppConfig::restUrl() const { return QUrl(baseAddress_ + QLatin1String("/rest/v1")); }

QUrl AppConfig::realtimeUrl() const
{
    QUrl url(baseAddress_ + QLatin1String("/realtime/v1"));
    // https maps to wss, and every other scheme maps to ws.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

QString AppConfig::sessionStorageKey() const
{
    // The key comes from the SHA-256 of the address, so sessions of different backends use
    // separate storage entries. The 32-byte digest encodes to 44 URL-safe characters with one "=".
    const QByteArray digest = QCryptographicHash::hash(baseAddress_.toUtf8(), QCryptographicHash::Sha256);
    const std::string encoded = base64UrlEncode(asBytes(std::string_view(digest.constData(), digest.size())));
    return QStringLiteral("pemberwick.session.") + QString::fromLatin1(encoded.data(), static_cast<qsizetype>(encoded.size()));
}

bool AppConfig::isSignupCallback(const QUrl& link)
{
    // Browsers and mail programs like to add a slash after the host.
    if (link.scheme() != QLatin1String("app.pemberwick.pemberwick") || link.host() != QLatin1String("auth-callback")
        || (!link.path().isEmpty() && link.path() != QLatin1String("/")))
        return false;
    // Besides the scheme, the host and an empty or "/" path, the link must carry a non-empty
    // "code" query item.
    return !QUrlQuery(link).queryItemValue(QStringLiteral("code")).isEmpty();
}

} // namespace pw
