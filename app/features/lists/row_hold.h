#pragma once

#include <QObject>

class QAbstractScrollArea;
class QTimer;
class QWidget;

namespace pw {

// Keeps the rows of a scrolling view where they are while the user is at them. While the pointer is over the
// rows or the view holds the keyboard focus, a change made elsewhere that would move a shown row waits; it may be
// shown once the pointer leaves, or after a short pause without input.
class RowHold : public QObject {
    Q_OBJECT
public:
    explicit RowHold(QAbstractScrollArea* rows);

    // Whether the user is at the rows now.
    bool holding() const;
    // A change waits: `released` follows when the pointer leaves or input pauses.
    void wait();
    // Nothing waits any more.
    void clear();
    bool waiting() const;

signals:
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* viewport_;
    QWidget* rows_;
    QTimer* pause_;
};

} // namespace pw
