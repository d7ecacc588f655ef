#pragma once

// A workspace over a real local-mode repository in a window of its own, with helpers to reach its widgets.
#include "features/lists/overview.h"
#include "main/router.h"
#include "main/workspace.h"
#include "shared/ui/theme.h"
#include "shell/overview_tiles.h"
#include "shell/shell_fixture.h"
#include "support/repository_fixture.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace pw::test {


// Runs `step` on the dialog once it is open; a missing dialog fails the test instead of hanging it.
inline void whenOpen(QWidget& window, const char* name, std::function<void(QDialog&)> step)
{
    QTimer::singleShot(0, &window, [&window, name, step] {
        // A dialog closed just before may not be deleted yet: look for the open one.
        QDialog* dialog = nullptr;
        for (auto* candidate : window.findChildren<QDialog*>(name))
            dialog = candidate->isVisible() ? candidate : dialog;
        if (!dialog) {
            ADD_FAILURE() << name << " is not open";
            qDeleteAll(window.findChildren<QDialog*>());
            return;
        }
        step(*dialog);
    });
}

class WorkspaceFixture : public ::testing::Test {
protected:
    RepositoryFixture f;
    FakeLinks links;
    FakeClipboard clipboard;
    FakeVerification verification;
    FakeFileChooser files;
    Router router;
    QWidget window;
    Workspace* workspace = nullptr;

    void SetUp() override
    {
        ui::applyTheme(&window, ui::Brightness::light);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        ScreenServices services{links, clipboard, verification, files, nullptr, nullptr,
                                [this](const QString& location) { router.go(location); }, [] {}};
        workspace = new Workspace(*f.repository, router.route(), std::move(services), &window);
        layout->addWidget(workspace);
        QObject::connect(&router, &Router::changed, workspace, [this] { workspace->setRoute(router.route()); });
        window.resize(1200, 800);
        window.show();
        QTest::qWait(1);
    }

    std::string create(const std::string& name, Json extra = Json::object(), std::vector<Json> items = {})
    {
        Json list = {{"name", name}};
        if (extra.is_object())
            list.update(extra);
        runTask(f.repository->create(list, std::move(items)));
        return f.list(name).id();
    }

    // The titles of the tiles the overview shows, top to bottom.
    std::vector<std::string> shownTitles() const { return tileTitles(workspace); }

    Tile tileOf(const std::string& title) const { return tileIn(workspace, title); }

    // The text of the group title `id` the overview shows, empty when none.
    QString groupTitle(const std::string& id) const { return groupTitleIn(workspace, id); }

    // Picks `entry` of the tile's menu, opened by its "more" button.
    void choose(const Tile& tile, const char* entry)
    {
        ASSERT_NE(tile, nullptr);
        QMenu* menu = openTileMenu(tile);
        ASSERT_NE(menu, nullptr);
        QAction* action = menu->findChild<QAction*>(entry);
        ASSERT_NE(action, nullptr) << entry;
        menu->close();
        action->trigger();
    }

    template <typename T>
    T* named(const char* name) const
    {
        return workspace->findChild<T*>(name);
    }

    QString message() const
    {
        auto* bar = window.findChild<QLabel*>(QStringLiteral("transientMessage"));
        return bar && bar->isVisible() ? bar->text() : QString();
    }
};


} // namespace pw::test
