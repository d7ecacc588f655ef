#pragma once

#include "main/router.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace pw {

class AuthClient;
class ListRepository;

// The main screen of an open account, for one route. For now a plain overview: how many lists the account holds,
// the preferences the shell follows (auto-lock, theme, language), "Lock now" and "Sign out". The sections, lists
// and settings come with the full screen.
class Workspace : public QWidget {
    Q_OBJECT
public:
    Workspace(ListRepository& repository, Route route, std::function<void()> onLock, AuthClient* auth,
              QWidget* parent = nullptr);

    void setRoute(const Route& route);

private:
    void _refresh();
    QWidget* _preference(const char* key, const QString& label, const QList<QPair<QString, QVariant>>& choices);

    ListRepository& repository_;
    Route route_;
    QLabel* summary_;
};

} // namespace pw
