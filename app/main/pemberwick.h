#pragma once

#include "main/shell_services.h"
#include "main/visible_state.h"
#include "shared/ui/theme.h"

#include <QCoroTask>
#include <QLocale>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTranslator;

namespace pw {

class PemberwickState;

// The root of the window: shows the page that the app state's visible state asks for, in the theme and language of
// the open account's preferences, and rebuilds it whenever the state or the route changes.
class Pemberwick : public QWidget {
    Q_OBJECT
public:
    // Starts the app at once; `onReady` releases the window's first frame when the first boot has ended.
    Pemberwick(ShellServices services, std::function<void()> onReady, QWidget* parent = nullptr);
    ~Pemberwick() override;

    PemberwickState& state() { return *state_; }
    // The end of the program: removes the page and closes the open account; completes when it is closed.
    QCoro::Task<> shutdown();
    QWidget* page() const { return page_; }
    // A link the program was started with or handed by a later start. A sign-up confirmation link signs the user
    // in on this device; any other says in a message why nothing happens.
    void openLink(const QString& link);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct PageKey {
        VisibleState visible = VisibleState::loading;
        const void* account = nullptr;
        const void* repository = nullptr;
        bool vaultMissing = false;
        QString language;
        bool operator==(const PageKey&) const = default;
    };

    // A sign-up link confirmed the address but did not sign in here.
    void _askForPassword();
    void _build();
    void _applyAppearance();
    QWidget* _screen();

    PemberwickState* state_;
    QWidget* page_ = nullptr;
    PageKey pageKey_;
    std::optional<ui::Brightness> appliedBrightness_; // none until the theme is first applied
    QTranslator* qtTranslations_;
    QString translatedLanguage_;
    std::shared_ptr<QString> handledQuickAdd_ = std::make_shared<QString>();
};

} // namespace pw
