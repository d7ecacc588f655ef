/*
 * Converts location strings into Route values and back. Router keeps one normalised location with
 * its route, and emits changed only when the normalised location differs from the current one.
 * Parsing accepts only relative URLs without a host; anything else falls back to the default
 * route.
 */
#include "main/router.h"

#include <QUrl>
#include <QUrlQuery>

namespace pw {

Route routeOf(const QString& location)
{
    const QUrl url(location, QUrl::StrictMode);
    // StrictMode rejects malformed input, and an absolute URL or one with a host gives the default
    // route, so only in-app paths are parsed.
    if (!url.isValid() || !url.isRelative() || !url.host().isEmpty())
        return {};
    const QString path = url.path();
    if (path.startsWith(QStringLiteral("/list/"))) {
        // Six is the length of "/list/"; an empty id, or one with a further slash such as
        // "/list/a/b", gives the default route.
        const QString id = path.mid(6);
        if (id.isEmpty() || id.contains(QLatin1Char('/')))
            return {};
        Route route;
        route.listId = id;
        route.quickAddToken = QUrlQuery(url).queryItemValue(QStringLiteral("quickAdd"), QUrl::FullyDecoded);
        return route;
    }
    if (path.size() > 1 && path.startsWith(QLatin1Char('/'))) {
        const auto section = sectionNamed(path.mid(1).toStdString());
        // The lists section is reached only through "/", so a path naming it also falls back to
        // the default.
        if (section && *section != Section::lists)
            return Route{*section, {}, {}};
    }
    return {};
}

QString locationOf(const Route& route)
{
    if (!route.listId.isEmpty()) {
        QUrl url;
        url.setPath(QStringLiteral("/list/") + route.listId);
        if (!route.quickAddToken.isEmpty()) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("quickAdd"), route.quickAddToken);
            url.setQuery(query);
        }
        return url.toString(QUrl::FullyEncoded);
    }
    if (route.section == Section::lists)
        return QStringLiteral("/");
    return QStringLiteral("/") + QString::fromUtf8(sectionName(route.section).data(),
                                                   static_cast<qsizetype>(sectionName(route.section).size()));
}

void Router::go(const QString& location)
{
    const Route next = routeOf(location);
    // Comparing normalised forms makes "/nowhere" and "/" the same place, so an unknown location
    // while at the start emits nothing.
    const QString normal = locationOf(next);
    if (normal == location_)
        return;
    location_ = normal;
    route_ = next;
    emit changed();
}

} // namespace pw
