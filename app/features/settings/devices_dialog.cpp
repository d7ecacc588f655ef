/*
 * Shows the account's devices in a modal dialog, one row each with name, platform and status.
 * Devices that are not revoked get one button: rename for this device, revoke for the others. Each
 * button runs its own coroutine through runAction and closes the dialog once the change succeeds.
 * The device list is fetched once, before the dialog opens.
 */
#include "features/settings/devices_dialog.h"

#include "core/account/account.h"
#include "core/common/lifetime_guard.h"
#include "core/model/models.h"
#include "shared/screen/screen_context.h"
#include "shared/ui/ask_text.h"
#include "shared/ui/confirm.h"
#include "shared/ui/dialog_frame.h"
#include "shared/ui/icon_button.h"
#include "shared/ui/modal.h"
#include "shared/ui/run_action.h"
#include "shared/ui/tr.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace pw {

namespace {

QString textOf(const Json& row, const char* key)
{
    return QString::fromUtf8(textMember(row, key));
}

// "<platform> · <status>": revoked, this device, or the day it was last seen.
QString statusOf(const QWidget* position, const Json& device, const std::string& thisDevice)
{
    QString status;
    // Revoked takes precedence over this device, which takes precedence over the last-seen date;
    // if none applies the status stays empty, e.g. "linux · ".
    if (!textOf(device, "revoked_at").isEmpty())
        status = ui::tr(position, "Widerrufen", "Revoked");
    else if (textOf(device, "id").toStdString() == thisDevice)
        status = ui::tr(position, "Dieses Gerät", "This device");
    else if (const auto seen = lenientTime(device, "last_seen"))
        status = position->locale().toString(seen->toLocalTime().date(), QLocale::ShortFormat);
    return textOf(device, "platform") + QStringLiteral(" · ") + status;
}

} // namespace

QCoro::Task<> manageDevices(QWidget* position)
{
    const LifetimeGuard screen(position);
    const std::shared_ptr<Account> account = ScreenContext::of(position).services().account;
    if (!account)
        co_return;
    const Json answer = co_await account->vault("devices");
    if (!screen.alive())
        co_return;
    const ui::DialogFrame frame = ui::dialogFrame(position, QStringLiteral("devicesDialog"),
        ui::tr(position, "Autorisierte Geräte", "Authorized devices"), QString());
    frame.cancel->setText(ui::tr(position, "Schließen", "Close"));
    frame.dialog->setFixedWidth(430);
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QDialog* dialog = frame.dialog;
    for (const Json& device : jsonRows(answer)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("device"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(textOf(device, "name"));
        name->setTextFormat(Qt::PlainText);
        auto* status = new QLabel(statusOf(position, device, account->device()));
        status->setProperty("role", "muted");
        texts->addWidget(name);
        texts->addWidget(status);
        line->addLayout(texts, 1);
        // Revoked devices keep their row but get no action button.
        const bool revoked = !textOf(device, "revoked_at").isEmpty();
        const bool mine = textOf(device, "id").toStdString() == account->device();
        if (!revoked) {
            const QString id = textOf(device, "id");
            const QString current = textOf(device, "name");
            QToolButton* act = mine
                ? ui::iconButton(QStringLiteral("edit"), ui::tr(position, "Gerät umbenennen", "Rename device"),
                    QStringLiteral("renameDevice"))
                : ui::iconButton(QStringLiteral("do_not_disturb_on"),
                    ui::tr(position, "Gerät widerrufen", "Revoke device"), QStringLiteral("revokeDevice"));
            // The lambda captures copies, and frame.dialog as the connection's context drops the
            // connection when the dialog is destroyed.
            QObject::connect(act, &QToolButton::clicked, frame.dialog, [dialog, account, mine, id, current] {
                std::function<QCoro::Task<>()> change = [dialog, account, mine, id, current]() -> QCoro::Task<> {
                    // The dialog may close while a prompt is open, so each later step checks this
                    // guard.
                    const LifetimeGuard open(dialog);
                    if (mine) {
                        ui::AskTextOptions options;
                        options.initial = current;
                        const QString title = ui::tr(dialog, "Gerät umbenennen", "Rename device");
                        const QString label = ui::tr(dialog, "Gerätename", "Device name");
                        const std::optional<QString> renamed = co_await ui::askText(dialog, title, label, options);
                        // Cancelling or an empty name leaves the device as it was.
                        if (!renamed || renamed->isEmpty() || !open.alive())
                            co_return;
                        Json data = Json::object();
                        data["name"] = renamed->toStdString();
                        co_await account->vault("rename", std::move(data));
                    } else {
                        const QString title = ui::tr(dialog, "Gerät widerrufen?", "Revoke device?");
                        const QString question
                            = ui::tr(dialog, "Künftige Synchronisierungen auf diesem Gerät werden gesperrt.",
                                "This device will be blocked from future syncs.");
                        const QString accepting = ui::tr(dialog, "Widerrufen", "Revoke");
                        const bool sure
                            = co_await ui::confirm(dialog, title, question, accepting, ui::ConfirmTone::destructive);
                        if (!sure || !open.alive())
                            co_return;
                        Json data = Json::object();
                        data["id"] = id.toStdString();
                        co_await account->vault("revoke", std::move(data));
                    }
                    // On success the dialog closes rather than redrawing its rows.
                    if (open.alive())
                        dialog->accept();
                };
                // runAction runs the change, and its failures reach the user through it rather
                // than through this handler.
                ui::runAction(dialog, change);
            });
            line->addWidget(act);
        }
        column->addWidget(row);
    }
    column->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(rows);
    // The height fits the rows plus 8 pixels but is capped at 360: rows of 200 give 208, rows of
    // 500 give 360 and scroll.
    scroll->setMinimumHeight(std::min(360, rows->sizeHint().height() + 8));
    frame.body->addWidget(scroll);
    // Awaits until the dialog closes, by Close or by a finished change.
    co_await ui::showModal(frame.dialog);
}

} // namespace pw
