/*
 * Finds the open account's ScreenContext for any widget: the context is a QObject child of the
 * workspace, and `of` walks up the parent chain until it reaches one.
 */
#include "shared/screen/screen_context.h"

#include "core/common/errors.h"
#include "core/sync/list_repository.h"

#include <QWidget>

namespace pw {

ScreenContext::ScreenContext(QWidget* root, ListRepository& repository, ScreenServices services)
    : QObject(root), repository_(repository), services_(std::move(services))
{
    setObjectName(QStringLiteral("screenContext"));
}

ScreenContext& ScreenContext::of(const QWidget* position)
{
    // A context whose repository is closed is skipped, and the search goes on to higher ancestors.
    for (const QWidget* widget = position; widget; widget = widget->parentWidget()) {
        if (auto* context = widget->findChild<ScreenContext*>(QString(), Qt::FindDirectChildrenOnly);
            context && !context->repository_.closed())
            return *context;
    }
    throw StateError("No open vault");
}

ListRepository& ScreenContext::repository() const
{
    if (repository_.closed())
        throw StateError("No open vault");
    return repository_;
}

} // namespace pw
