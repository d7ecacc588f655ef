#include "main/app_host.h"

#include "core/common/errors.h"
#include "core/config/app_config.h"
#include "main/start_page.h"

#include <QProcessEnvironment>
#include <QVBoxLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int pemberwick_app_main(pw::AppHost& host)
{
    if (!host.view)
        return 1;
    QString backend;
    try {
        backend = pw::AppConfig::fromEnvironment(QProcessEnvironment::systemEnvironment()).baseAddress();
    } catch (const pw::Error&) {
        return 1;
    }
    auto* layout = new QVBoxLayout(host.view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new pw::StartPage(backend, host.view));
    if (host.releaseFirstFrame)
        host.releaseFirstFrame();
    return 0;
}
