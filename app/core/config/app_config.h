#pragma once

#include <QString>
#include <QUrl>


class QProcessEnvironment;

namespace pw {

// Where the one backend lives. Both values are public configuration; an empty base address means local mode.
class AppConfig {
public:
    // The values the build was configured with.
    static AppConfig fromBuild();
    // The build's values, replaced by PEMBERWICK_BACKEND_URL and PEMBERWICK_PUBLISHABLE_KEY where set
    // (development and self-hosting).
    static AppConfig fromEnvironment(const QProcessEnvironment& environment);

    // Fails with FormatError "backend_address" unless the address is https, or http on loopback;
    // FormatError "publishable_key" when a backend is set without a well-formed key.
    AppConfig(QString baseAddress, QString publishableKey);

    bool hasBackend() const { return !baseAddress_.isEmpty(); }
    const QString& baseAddress() const { return baseAddress_; }
    const QString& publishableKey() const { return publishableKey_; }

    QUrl authUrl() const;
    QUrl restUrl() const;
    QUrl realtimeUrl() const;

    // "pemberwick.session." + URL-safe Base64 (padded) of SHA-256 of the base address.
    QString sessionStorageKey() const;

    static bool isSignupCallback(const QUrl& link);

private:
    QString baseAddress_;
    QString publishableKey_;
};

} // namespace pw
