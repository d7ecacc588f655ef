#pragma once

#include <QLineEdit>

namespace pw {

// The field above a list's items; the list then shows only the items whose name holds its text. Ctrl+F in the list
// opens it; Escape or its close button clears and closes it, and `closed` hands the keyboard back.
class ItemFilter : public QLineEdit {
    Q_OBJECT
public:
    explicit ItemFilter(QWidget* parent = nullptr);

    void open();

signals:
    void closed();

private:
    void _close();
};

} // namespace pw
