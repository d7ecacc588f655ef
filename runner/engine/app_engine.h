#pragma once

#include "main/app_host.h"

#include <QLibrary>
#include <QString>

// Loads data/app.so (data/app.dll on Windows) from beside the executable and starts it through its exported entry
// point.
class AppEngine {
public:
    explicit AppEngine(QString libraryPath);

    // False with `error()` set when the library or its entry point cannot be loaded, or the app fails to start.
    bool start(pw::AppHost& host);
    const QString& error() const { return error_; }

    static QString defaultLibraryPath();

private:
    QLibrary library_;
    QString error_;
};
