/*
 * Loads the app library from beside the executable, resolves its entry point and runs it on the
 * host, keeping either the loader's message or its own as the error.
 */
#include "engine/app_engine.h"

#include <QCoreApplication>
#include <QDir>

AppEngine::AppEngine(QString libraryPath) : library_(libraryPath) {}

QString AppEngine::defaultLibraryPath()
{
#ifdef Q_OS_WIN
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.dll"));
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
#endif
}

bool AppEngine::start(pw::AppHost& host)
{
    using EntryPoint = int (*)(pw::AppHost&);
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    const auto entry = reinterpret_cast<EntryPoint>(library_.resolve(PEMBERWICK_APP_ENTRY_POINT));
    if (!entry) {
        error_ = library_.errorString();
        return false;
    }
    // Any nonzero return from the entry point counts as a failed start.
    if (entry(host) != 0) {
        error_ = QStringLiteral("the app library could not start");
        return false;
    }
    return true;
}
