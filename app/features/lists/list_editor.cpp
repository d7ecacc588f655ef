/*
 * Builds the list editor dialog and completes, through a coroutine, with the edited list content,
 * or with no value when the dialog is not accepted. A shared State holds the JSON being built plus
 * the chosen icon and colour. The icon buttons and colour swatches write into State when clicked.
 * The save lambda copies the name, description, icon and colour into the JSON, checks it, and only
 * then accepts the dialog. The content starts as a copy of the edited list's JSON, so fields the
 * editor does not know pass through unchanged.
 */
#include "features/lists/list_editor.h"

#include "core/model/list_icons.h"
#include "core/model/models.h"
#include "features/lists/editor_dialog.h"
#include "features/lists/list_mark.h"
#include "shared/ui/icons.h"
#include "shared/ui/modal.h"
#include "shared/ui/theme.h"
#include "shared/ui/tr.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace pw {

namespace {

// Caps the name line edit and also feeds the counter text under it.
constexpr int nameLimit = 100;
constexpr int descriptionLimit = 600;
// Both the width of each icon button and the scroll step used to bring the current icon into view.
constexpr int iconWidth = 48;

// A round swatch of a list colour as the theme draws list marks; the chosen one carries a check mark.
class ColorSwatch : public QAbstractButton {
public:
    // Checkable so the QButtonGroup in listEditor can keep one swatch checked; 34 pixels square
    // leaves a 4-pixel margin around the 26-pixel circle for the focus ring.
    explicit ColorSwatch(std::uint32_t argb) : argb_(argb)
    {
        setCheckable(true);
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(QPointF(4, 4), QSizeF(26, 26));
        // The focus ring is drawn 1 pixel inside the widget edge with a 2-pixel pen, outside the
        // 26-pixel circle, in the theme's primary colour.
        if (hasFocus()) {
            painter.setPen(QPen(ui::themeColors(ui::brightnessAt(this)).primary, 2));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        // Uses markColors so a swatch shows the shade the list mark will have at the current theme
        // brightness, not the raw stored ARGB.
        const MarkColors colors = markColors(argb_, ui::brightnessAt(this));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.square);
        painter.drawEllipse(circle);
        if (isChecked()) {
            // A 17-pixel square centred on the circle: the centre (17, 17) puts the rectangle at
            // (8, 8).
            const QRect mark(static_cast<int>(circle.center().x()) - 9, static_cast<int>(circle.center().y()) - 9, 17, 17);
            ui::icon(QStringLiteral("check"), colors.icon).paint(&painter, mark);
        }
    }

private:
    std::uint32_t argb_;
};

} // namespace

// Function-local static, built once on the first call; its order gives the swatch object names
// "color_0" onwards and their left-to-right order in the editor.
const std::vector<ListColor>& listColors()
{
    static const std::vector<ListColor> colors{
        {0xFF276451, "Green", "Grün"},   {0xFF27569B, "Blue", "Blau"},  {0xFF784D93, "Purple", "Violett"},
        {0xFFA25827, "Orange", "Orange"}, {0xFFA44260, "Rose", "Rosé"}, {0xFF53636E, "Gray", "Grau"},
    };
    return colors;
}

QCoro::Task<std::optional<Json>> listEditor(QWidget* position, const ListViewData* list)
{
    // Held in a shared_ptr because the click lambdas copy it and must still reach it after the
    // setup code has run; the coroutine reads the same object once the dialog closes.
    struct State {
        Json result;
        std::string icon;
        std::uint32_t color = defaultListColor;
    };
    auto state = std::make_shared<State>();
    // For a new list the result starts as an empty object, the icon as "checklist" and the colour
    // as defaultListColor.
    state->result = list ? *list->list : Json::object();
    state->icon = list ? list->icon() : std::string("checklist");
    state->color = list ? list->color() : defaultListColor;

    auto* name = new QLineEdit(list ? QString::fromUtf8(textMember(*list->list, "name")) : QString());
    auto* description = limitedTextArea(list ? QString::fromStdString(list->description()) : QString(), 2,
                                        descriptionLimit);
    QLabel* nameError = nullptr;
    QLabel* tooLarge = nullptr;
    QDialog* dialog = nullptr;
    // dialog, nameError and tooLarge are captured by reference because they are assigned only
    // after this lambda exists (dialog from the frame, the labels from addField and tooLargeLine),
    // so save may only run once the setup below has finished.
    const auto save = [&dialog, &nameError, &tooLarge, name, description, state] {
        const QString trimmed = name->text().trimmed();
        // A name of only blanks counts as empty: the error label is shown and the dialog stays
        // open.
        if (trimmed.isEmpty()) {
            nameError->setText(ui::tr(name, "Gib der Liste einen Namen.", "Give the list a name."));
            nameError->show();
            return;
        }
        // Each call rewrites all four fields, so an earlier rejected attempt leaves nothing stale
        // behind.
        state->result["name"] = trimmed.toStdString();
        state->result["description"] = description->toPlainText().trimmed().toStdString();
        state->result["icon"] = state->icon;
        state->result["color"] = state->color;
        // The size is measured on the compact serialization of the whole content, including
        // passed-through fields; above maxSealedContentBytes the warning line shows and the dialog
        // stays open.
        if (compactJson(state->result).size() > maxSealedContentBytes) {
            tooLarge->show();
            return;
        }
        dialog->accept();
    };
    const EditorDialog frame = editorDialog(position, QStringLiteral("listEditor"),
                                            list ? ui::tr(position, "Liste bearbeiten", "Edit list")
                                                 : ui::tr(position, "Neue Liste", "New list"),
                                            430, save);
    dialog = frame.dialog;

    name->setObjectName(QStringLiteral("listEditorName"));
    name->setMaxLength(nameLimit);
    auto* counter = new QLabel;
    counter->setProperty("role", "muted");
    counter->setAlignment(Qt::AlignRight);
    // Shows for example "12/100" for a 12-character name; called once right away so the counter is
    // filled before the first edit.
    const auto count = [counter, name] { counter->setText(QStringLiteral("%1/%2").arg(name->text().size()).arg(nameLimit)); };
    QObject::connect(name, &QLineEdit::textChanged, counter, count);
    count();
    // Return in the name field runs the same save lambda, with the same checks.
    QObject::connect(name, &QLineEdit::returnPressed, frame.dialog, save);
    nameError = addField(frame.body, QStringLiteral("Name"), name);
    nameError->setObjectName(QStringLiteral("listEditorNameError"));
    frame.body->addWidget(counter);
    description->setObjectName(QStringLiteral("listEditorDescription"));
    addField(frame.body, ui::tr(position, "Beschreibung (optional)", "Description (optional)"), description);

    // Icons: one row that scrolls sideways, the current one in view.
    auto* iconRow = new QWidget;
    auto* icons = new QHBoxLayout(iconRow);
    icons->setContentsMargins(0, 0, 0, 0);
    // Zero spacing and margins put button n at exactly iconWidth × n pixels, which the queued
    // scroll at the end relies on.
    icons->setSpacing(0);
    auto* iconGroup = new QButtonGroup(frame.dialog);
    const auto& table = listIcons();
    const ui::ThemeColors colors = ui::themeColors(ui::brightnessAt(position));
    for (const ListIcon& entry : table) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("icon_") + QString::fromLatin1(entry.key));
        button->setProperty("role", "icon");
        button->setCheckable(true);
        button->setFixedSize(iconWidth, 44);
        QIcon drawn;
        drawn.addPixmap(ui::iconPixmap(QString::fromLatin1(entry.symbol), colors.onSurfaceVariant, QSize(24, 24),
                                       position->devicePixelRatioF()),
                        QIcon::Normal, QIcon::Off);
        drawn.addPixmap(ui::iconPixmap(QString::fromLatin1(entry.symbol), colors.primary, QSize(24, 24),
                                       position->devicePixelRatioF()),
                        QIcon::Normal, QIcon::On);
        button->setIcon(drawn);
        const QString label = ui::tr(position, entry.german, entry.english);
        button->setToolTip(label);
        button->setAccessibleName(label);
        // The current icon's button starts checked; an unknown key leaves none checked.
        button->setChecked(state->icon == entry.key);
        iconGroup->addButton(button);
        // Each lambda copies its key into a std::string, so it does not depend on the table's
        // storage.
        QObject::connect(button, &QToolButton::clicked, frame.dialog, [state, key = std::string(entry.key)] { state->icon = key; });
        icons->addWidget(button);
    }
    iconGroup->setExclusive(true);
    auto* iconScroll = new QScrollArea;
    iconScroll->setObjectName(QStringLiteral("iconPicker"));
    iconScroll->setFrameShape(QFrame::NoFrame);
    iconScroll->setWidget(iconRow);
    iconScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    iconScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 44 + 12 + 6 = 62 pixels.
    iconScroll->setFixedHeight(44 + 12 + 6); // the icons, the scroll bar of the theme, a gap between them
    const auto current = std::find_if(table.begin(), table.end(), [&](const ListIcon& i) { return state->icon == i.key; });
    // An icon key not in the table falls back to index 0, the start of the row; index 5 later
    // scrolls the row to 5 × 48 = 240 pixels.
    const int index = current == table.end() ? 0 : static_cast<int>(current - table.begin());
    auto* iconCaption = new QLabel(ui::tr(position, "Symbol", "Icon"));
    frame.body->addSpacing(8);
    frame.body->addWidget(iconCaption);
    frame.body->addWidget(iconScroll);

    // Colours.
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(8);
    auto* colorGroup = new QButtonGroup(frame.dialog);
    for (std::size_t i = 0; i < listColors().size(); ++i) {
        const ListColor& entry = listColors()[i];
        auto* swatch = new ColorSwatch(entry.argb);
        swatch->setObjectName(QStringLiteral("color_%1").arg(i));
        const QString label = ui::tr(position, entry.german, entry.english);
        swatch->setToolTip(label);
        swatch->setAccessibleName(label);
        // A stored colour matching no table entry leaves every swatch unchecked, while State keeps
        // that colour until a swatch is clicked.
        swatch->setChecked(state->color == entry.argb);
        colorGroup->addButton(swatch);
        QObject::connect(swatch, &QAbstractButton::clicked, frame.dialog, [state, argb = entry.argb] { state->color = argb; });
        colorRow->addWidget(swatch);
    }
    colorGroup->setExclusive(true);
    colorRow->addStretch();
    frame.body->addSpacing(8);
    frame.body->addWidget(new QLabel(ui::tr(position, "Farbe", "Color")));
    frame.body->addLayout(colorRow);
    tooLarge = tooLargeLine(frame.body, QStringLiteral("listEditorTooLarge"));
    frame.body->addStretch();
    name->setFocus();

    // Scrolled once laid out, so the row knows its width.
    QMetaObject::invokeMethod(
        iconScroll, [iconScroll, index] { iconScroll->horizontalScrollBar()->setValue(iconWidth * index); },
        Qt::QueuedConnection);
    // Any result other than Accepted completes with no value.
    const int code = co_await ui::showModal(frame.dialog);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    // The JSON is copied out of State, which lives on only as long as something still holds it.
    std::optional<Json> result = state->result;
    co_return result;
}

} // namespace pw
