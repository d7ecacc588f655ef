/*
 * Serves the method channel between the app and the desktop panels. Incoming calls store
 * configurations and published content keyed by panel kind, and forward them to that kind's panel
 * when one exists. A panel's writes go out over the same channel, and each reply comes back to the
 * panel as a single yes or no. Panels are made on the first "show" and owned in a map, so later
 * "configure" and "publish" calls reach them directly. The stored maps let a panel made later
 * start from the latest data.
 */
#include "widgets/widget_host.h"

#include "widgets/panel.h"

namespace DesktopWidgets {

namespace {

using pw::channel::MethodResult;

// Guards the "configure" and "publish" branches: any argument that is not a map falls through to
// notImplemented.
bool isMap(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

} // namespace

WidgetHost::WidgetHost(pw::channel::Messenger& messenger)
    : channel_(messenger, QStringLiteral("app.pemberwick/home_widgets"))
{
    // Every incoming call on this channel is routed to _handle, whose task result becomes the
    // reply.
    channel_.setMethodCallHandler([this](pw::channel::MethodCall call) { return _handle(std::move(call)); });
}

WidgetHost::~WidgetHost()
{
    // Clears the handler so the channel no longer routes calls into this host while it is being
    // destroyed.
    channel_.setMethodCallHandler({});
}

Panel* WidgetHost::panel(const QString& kind) const
{
    const auto found = panels_.find(kind);
    return found == panels_.end() ? nullptr : found->second.get();
}

QCoro::Task<MethodResult> WidgetHost::_handle(pw::channel::MethodCall call)
{
    const QString& method = call.method;
    if (method == QStringLiteral("selections"))
        co_return MethodResult::success(configurations_);
    if (method == QStringLiteral("configure") && isMap(call.arguments)) {
        const QVariantMap configuration = call.arguments.toMap();
        // A missing or non-text "kind" gives the empty kind, so such a configuration is stored
        // under the empty key.
        const QString kind = configuration.value(QStringLiteral("kind")).typeId() == QMetaType::QString
            ? configuration.value(QStringLiteral("kind")).toString()
            : QString();
        configurations_.insert(kind, configuration);
        if (Panel* existing = panel(kind))
            existing->applyConfiguration(configuration);
        co_return MethodResult::success();
    }
    if (method == QStringLiteral("publish") && isMap(call.arguments)) {
        published_ = call.arguments.toMap();
        // Each existing panel gets its own entry of the new map; a kind missing from the map gets
        // an empty map.
        for (const auto& [kind, existing] : panels_)
            existing->applyContent(published_.value(kind).toMap());
        co_return MethodResult::success();
    }
    if (method == QStringLiteral("show") && call.arguments.typeId() == QMetaType::QString) {
        const QString kind = call.arguments.toString();
        // operator[] inserts a null pointer for a new kind, which is filled next; a repeated
        // "show" reuses the same panel.
        auto& made = panels_[kind];
        if (!made)
            made = std::make_unique<Panel>(kind, *this);
        // Reapplied on every show, with an empty map when no configuration has arrived for this
        // kind.
        made->applyConfiguration(configurations_.value(kind).toMap());
        co_return MethodResult::success(made->showPanel(published_.value(kind).toMap()));
    }
    co_return MethodResult::notImplemented();
}

void WidgetHost::write(Panel& panel, QVariantMap request, std::function<void(bool)> done)
{
    const QString method = QStringLiteral("write");
    _written(QPointer<Panel>(&panel), channel_.invokeMethod(method, std::move(request)), std::move(done));
}

QCoro::Task<> WidgetHost::_written(
    QPointer<Panel> panel, QCoro::Task<MethodResult> reply, std::function<void(bool)> done)
{
    bool accepted = false;
    try {
        const MethodResult answer = co_await std::move(reply);
        // Only a success whose value is the boolean true counts; an error, a non-boolean value or
        // false all mean refused.
        accepted = answer.kind() == MethodResult::Kind::success && answer.value().typeId() == QMetaType::Bool
            && answer.value().toBool();
    } catch (const std::exception&) {
        accepted = false; // a reply that cannot be read counts as refused
    }
    // The QPointer turns null if the panel was destroyed during the wait, and then done is
    // skipped.
    if (panel)
        done(accepted);
}

} // namespace DesktopWidgets
