#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace pw::ui {

// The empty state of a pane: centred (scrolling when space is short) in a column at most 350 wide, a symbol in a
// rounded tile, a bold title, a muted message and the caller's optional action button below them.
// objectNames "emptyPanel", "emptyTitle", "emptyMessage".
class EmptyPanel : public QWidget {
    Q_OBJECT
public:
    EmptyPanel(const QString& iconName, const QString& title, const QString& message, QWidget* action = nullptr,
               QWidget* parent = nullptr);

    // New words under the same symbol: cheaper than a new panel, as for a search typed letter by letter.
    void setTexts(const QString& title, const QString& message);

private:
    QLabel* title_;
    QLabel* message_;
};

} // namespace pw::ui
