#include "shared/ui/themed_icon.h"

#include "shared/ui/icons.h"

#include <QAbstractButton>
#include <QEvent>

namespace pw::ui {

namespace {

constexpr const char* tintName = "pwIconTint";

// Re-tints when the button is polished, moved under another parent or given the other theme's palette.
class IconTint : public QObject {
public:
    IconTint(QAbstractButton* button, QString name, QColor ThemeColors::*role)
        : QObject(button), button_(button), name_(std::move(name)), role_(role)
    {
        setObjectName(QLatin1String(tintName));
        button->installEventFilter(this);
        tint();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (watched == button_
            && (type == QEvent::Polish || type == QEvent::ParentChange || type == QEvent::PaletteChange))
            tint();
        return QObject::eventFilter(watched, event);
    }

private:
    void tint() { button_->setIcon(icon(name_, themeColors(brightnessAt(button_)).*role_)); }

    QAbstractButton* button_;
    QString name_;
    QColor ThemeColors::*role_;
};

} // namespace

void setThemedIcon(QAbstractButton* button, const QString& name, QColor ThemeColors::*role)
{
    delete button->findChild<QObject*>(QLatin1String(tintName), Qt::FindDirectChildrenOnly);
    new IconTint(button, name, role);
}

} // namespace pw::ui
