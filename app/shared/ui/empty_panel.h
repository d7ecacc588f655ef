#pragma once

#include <QString>
#include <QWidget>

namespace pw::ui {

// The empty state of a pane: centred (scrolling when space is short) in a column at most 350 wide, a symbol in a
// rounded tile, a bold title, a muted message and the caller's optional action button below them.
// objectNames "emptyPanel", "emptyTitle", "emptyMessage".
class EmptyPanel : public QWidget {
    Q_OBJECT
public:
    EmptyPanel(const QString& iconName, const QString& title, const QString& message, QWidget* action = nullptr,
               QWidget* parent = nullptr);
};

} // namespace pw::ui
