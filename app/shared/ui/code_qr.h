#pragma once

#include <QWidget>

#include <vector>

namespace pw::ui {

// A text as a QR code: 232 units square, black modules on white inside a 16-unit white margin, version chosen for
// the text, error correction L. Modules land on whole device pixels at any scale, so the code stays crisp.
class CodeQr : public QWidget {
    Q_OBJECT
public:
    CodeQr(const QString& text, const QString& accessibleLabel, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    int width_ = 0;             // modules per side
    std::vector<bool> modules_; // row by row, true for black
};

} // namespace pw::ui
