// Long names and long German words neither widen the window nor push a row's controls out of sight.
#include "shell/item_rows.h"
#include "shell/workspace_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

using namespace pw;

namespace {

class LongTextTest : public test::WorkspaceFixture, public ::testing::WithParamInterface<QLocale::Language> {
protected:
    // The locale goes on the window before WorkspaceFixture::SetUp runs, so whatever that setup
    // builds from the window's locale starts in the parameter's language.
    void SetUp() override
    {
        window.setLocale(QLocale(GetParam()));
        WorkspaceFixture::SetUp();
        window.resize(1280, 720); // the main window's first size
        // A short wait lets the resize be handled before a test measures widths.
        QTest::qWait(1);
    }

    void open(const QString& list, const QString& item)
    {
        // Makes a list with one item carrying a note, so the row has a note control to check, then
        // shows that list by its id.
        const std::string id = create(list.toStdString(), Json::object(), {{{"name", item.toStdString()}, {"note", "n"}}});
        router.go(QStringLiteral("/list/") + QString::fromStdString(id));
        QTest::qWait(1);
        QApplication::processEvents();
    }

    // The label named `name` that holds `text`.
    QLabel* label(const char* name, const QString& text) const
    {
        // Several labels may share the object name, so only one visible within the window and
        // showing exactly `text` is returned; otherwise nullptr.
        for (auto* candidate : workspace->findChildren<QLabel*>(name)) {
            if (candidate->isVisibleTo(&window) && candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
};

QString accessibleName(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

TEST_P(LongTextTest, LongNamesNeitherWidenTheWindowNorHideARowsControls)
{
    open(QStringLiteral("Weekly"), QStringLiteral("Milk"));
    // Width needed with short names; each long-name case must need no more than this.
    const int normal = window.minimumSizeHint().width();
    ASSERT_LE(normal, 1280);

    const QString compound = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmützenaufbewahrungsschrank");
    // The names are cut to length: 16 × 7 = 112 characters down to 100, 12 × 17 = 204 and 26 × 8 =
    // 208 down to 200. The item made of words can wrap, so it is not expected to be cut.
    const struct {
        const char* what;
        QString list;
        QString item;
        bool listCut; // too long for the room even on two lines
        bool itemCut;
    } cases[] = {
        {"a 100-character list name", QStringLiteral("Wochenendeinkauf").repeated(7).left(100), QStringLiteral("Milk"),
         true, false},
        {"a long German compound", compound, compound, true, false},
        {"a 200-character item name", QStringLiteral("Bakery"), QStringLiteral("Vollkornbrot").repeated(17).left(200),
         false, true},
        {"a 200-character item name of words", QStringLiteral("Dairy"),
         QStringLiteral("Frische Vollmilch vom Hof ").repeated(8).left(200), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.list, c.item);
        EXPECT_LE(window.minimumSizeHint().width(), normal);
        EXPECT_EQ(window.width(), 1280);

        ItemRowsView* view = test::itemRows(workspace);
        const QModelIndex row = test::itemRow(workspace, c.item);
        ASSERT_TRUE(view && row.isValid());
        // The delegate lays the row out inside its visual rect; the note and the drag handle must
        // be non-empty and lie wholly within the viewport.
        const ItemRowParts parts = view->delegate()->parts(view->visualRect(row), view->rows()->row(row.row()));
        const QRect seen = view->viewport()->rect();
        for (const auto& [control, area] : {std::pair{"note", parts.note}, std::pair{"drag handle", parts.handle}}) {
            EXPECT_FALSE(area.isEmpty()) << control;
            EXPECT_TRUE(seen.contains(area)) << control;
        }

        // Cut on screen, whole in the tooltip and for a screen reader.
        QLabel* name = label("detailName", c.list);
        ASSERT_TRUE(name);
        // The label's tooltip holds the full list name only when it is cut and is empty otherwise,
        // while its accessible name is always the full text.
        EXPECT_EQ(name->toolTip().toStdString(), (c.listCut ? c.list : QString()).toStdString());
        EXPECT_EQ(accessibleName(name).toStdString(), c.list.toStdString());
        // A synthetic tooltip request at the centre of the row's text area, its local point in
        // viewport coordinates and its global one mapped from it.
        QHelpEvent help(QEvent::ToolTip, parts.text.center(), view->viewport()->mapToGlobal(parts.text.center()));
        QApplication::sendEvent(view->viewport(), &help);
        EXPECT_EQ((QToolTip::isVisible() ? QToolTip::text() : QString()).toStdString(),
                  (c.itemCut ? c.item : QString()).toStdString());
        // Hidden so a tooltip from this case cannot count as shown in the next.
        QToolTip::hideText();
        // The row's accessible name leads with the whole item name, then a comma and more text.
        const QString spoken = QAccessible::queryAccessibleInterface(view)->child(row.row())->text(QAccessible::Name);
        EXPECT_TRUE(spoken.startsWith(c.item + QStringLiteral(", "))) << spoken.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, LongTextTest, ::testing::Values(QLocale::English, QLocale::German));

} // namespace
