#pragma once

#include "core/model/section.h"

#include <QObject>
#include <QString>

namespace pw {

// Where the workspace is: one of "/", "/archive", "/trash", "/settings" or "/list/<id>?quickAdd=<token>".
struct Route {
    Section section = Section::lists;
    QString listId;        // only on the list route
    QString quickAddToken; // only on the list route, when given

    bool operator==(const Route&) const = default;
};

// Parses a location; anything that is not one of the routes is the start location "/".
Route routeOf(const QString& location);
QString locationOf(const Route& route);

// The one location of the window. Navigation replaces it; there is no history.
class Router : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& location() const { return location_; }
    const Route& route() const { return route_; }
    void go(const QString& location);

signals:
    void changed();

private:
    QString location_ = QStringLiteral("/");
    Route route_;
};

} // namespace pw
