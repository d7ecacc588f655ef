#pragma once

#include <QLabel>

namespace pw {

// One line of text that came from the server or from another person (an address, a list name): always plain
// text, elided in the middle when the space is short, the whole text in its tooltip and accessible name.
class PersonLabel : public QLabel {
    Q_OBJECT
public:
    explicit PersonLabel(const QString& text, QWidget* parent = nullptr);

    QString fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _elide();

    QString full_;
};

} // namespace pw
