#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace pw::ui {

// A collapsed section: a full-width header button with a chevron that shows or hides the content below it.
// objectNames: the given name, name + "Header".
class Expander : public QWidget {
    Q_OBJECT
public:
    Expander(const QString& name, const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* content() const { return content_; }
    bool expanded() const;
    void setExpanded(bool expanded);

private:
    QPushButton* header_;
    QWidget* body_;
    QVBoxLayout* content_;
};

} // namespace pw::ui
