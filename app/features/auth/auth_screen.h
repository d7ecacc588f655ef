#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace pw {

class Backend;
class LinkLauncher;

// The page shown while nobody is signed in: e-mail and password. `onAuthenticated` runs once a session exists.
// For now it offers sign-in only; account creation and password recovery come with the full screen.
class AuthScreen : public QWidget {
    Q_OBJECT
public:
    AuthScreen(Backend& client, std::function<void()> onAuthenticated, LinkLauncher& links,
               QWidget* parent = nullptr);

private:
    void _signIn();

    Backend& client_;
    std::function<void()> onAuthenticated_;
    QLineEdit* email_;
    QLineEdit* password_;
};

} // namespace pw
