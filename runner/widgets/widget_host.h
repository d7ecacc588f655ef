#pragma once

#include "channel/method_channel.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

namespace DesktopWidgets {

class Panel;

// The runner's end of "app.pemberwick/home_widgets": the configurations and the content the app sent, and one panel
// per kind, created on its first "show" and kept until the host goes.
class WidgetHost : public QObject {
    Q_OBJECT
public:
    explicit WidgetHost(pw::channel::Messenger& messenger);
    ~WidgetHost() override;

    // Sends a panel's "write"; `done` gets true only for the reply true, and is not called once the panel is gone.
    void write(Panel& panel, QVariantMap request, std::function<void(bool)> done);
    Panel* panel(const QString& kind) const;

private:
    QCoro::Task<pw::channel::MethodResult> _handle(pw::channel::MethodCall call);
    static QCoro::Task<> _written(
        QPointer<Panel> panel, QCoro::Task<pw::channel::MethodResult> reply, std::function<void(bool)> done);

    pw::channel::MethodChannel channel_;
    QVariantMap configurations_;
    QVariantMap published_;
    std::map<QString, std::unique_ptr<Panel>> panels_;
};

} // namespace DesktopWidgets
