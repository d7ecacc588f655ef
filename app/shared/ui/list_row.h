#pragma once

#include <QMargins>
#include <QPushButton>

class QVBoxLayout;

namespace pw::ui {

class ElidedLabel;

// A full-width row of a list: a symbol and a label inside `padding` (when null: 16 before and 24 after, the
// Material default). A push button with the style sheet's role "listRow"; its accessible name is the label. A long
// label ends in an ellipsis, a long supporting text wraps.
class ListRow : public QPushButton {
    Q_OBJECT
public:
    ListRow(const QString& iconName, const QString& text, QMargins padding = {}, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    // A second, muted line under the label, plain text.
    void setSupportingText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    ElidedLabel* label_;
    ElidedLabel* supporting_ = nullptr;
    QVBoxLayout* texts_;
};

} // namespace pw::ui
