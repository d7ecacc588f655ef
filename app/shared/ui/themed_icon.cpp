/*
 * Keeps a tinted icon on a button or action. A helper object regenerates it from a named symbol
 * whenever the host widget is polished, reparented or given a new palette. The colour comes from
 * the theme matching the brightness at the host. The helper is a child of the button or action, so
 * it goes away with it. Each setThemedIcon call first deletes an earlier helper found by its
 * object name, so an owner keeps at most one.
 */
#include "shared/ui/themed_icon.h"

#include "shared/ui/icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>

#include <functional>

namespace pw::ui {

namespace {

// Object name that lets a later call find and replace the previous helper.
constexpr const char* tintName = "pwIconTint";

// Re-tints when the widget showing the icon is polished, moved under another parent or given the other theme's
// palette.
class IconTint : public QObject {
public:
    IconTint(
        QObject* owner, QWidget* host, std::function<void(const QIcon&)> apply, QString name, QColor ThemeColors::*role)
        : QObject(owner), host_(host), apply_(std::move(apply)), name_(std::move(name)), role_(role)
    {
        setObjectName(QLatin1String(tintName));
        host->installEventFilter(this);
        // Tints right away so the icon exists before any of the watched events arrive.
        tint();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched == host_
            && (type == QEvent::Polish || type == QEvent::ParentChange || type == QEvent::PaletteChange))
            tint();
        return QObject::eventFilter(watched, event);
    }

private:
    // Looks up the theme for the host's brightness and picks the colour through the pointer to
    // member, e.g. &ThemeColors::onPrimary.
    void tint() { apply_(icon(name_, themeColors(brightnessAt(host_)).*role_)); }

    QWidget* host_;
    std::function<void(const QIcon&)> apply_;
    QString name_;
    QColor ThemeColors::*role_;
};

} // namespace

void setThemedIcon(QAbstractButton* button, const QString& name, QColor ThemeColors::*role)
{
    // Deleting a null pointer does nothing, so the first call on a button simply finds no helper.
    delete button->findChild<QObject*>(QLatin1String(tintName), Qt::FindDirectChildrenOnly);
    new IconTint(
        button, button, [button](const QIcon& tinted) { button->setIcon(tinted); }, name, role);
}

void setThemedIcon(QAction* action, QWidget* host, const QString& name, QColor ThemeColors::*role)
{
    delete action->findChild<QObject*>(QLatin1String(tintName), Qt::FindDirectChildrenOnly);
    new IconTint(
        action, host, [action](const QIcon& tinted) { action->setIcon(tinted); }, name, role);
}

} // namespace pw::ui
