#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pw::ui {

// The frame of the app's small dialogs: the title as a headline, a body, and "Cancel" beside an emphasised
// accepting button that is the default. Parented to `position`, so it takes the theme, font and language in force
// there. An empty `acceptText` gives no accepting button (`accept` is null) and "Close" in place of "Cancel".
// Object names: `name`, `name` + "Cancel", `name` + "Accept" unless given.
struct DialogFrame {
    QDialog* dialog;
    QVBoxLayout* body; // add the content here
    QPushButton* cancel;
    QPushButton* accept; // null without an accepting action
};

DialogFrame dialogFrame(QWidget* position, const QString& name, const QString& title, const QString& acceptText);

} // namespace pw::ui
