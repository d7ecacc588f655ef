#pragma once

#include <QFont>
#include <QLabel>
#include <QStringList>

namespace pw::ui {

// A plain-text label that never asks for more width than an ellipsis, for the users' own texts: it wraps at spaces
// up to `maxLines` lines (0: as many as the text needs), a word wider than the room ends in an ellipsis, and so does
// the last line when more text follows. Cut text shows whole in the tooltip; text() and the accessible name stay
// whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(int maxLines = 1, QWidget* parent = nullptr);
    ElidedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    // Hides QLabel::setText so that the tooltip follows the text at once.
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Fit {
        QString text;
        QFont font;
        int width = -1;
        QStringList lines;
        bool cut = false;
    };
    // The lines shown in a text area `width` pixels wide.
    const Fit& _fit(int width) const;
    Fit _layOut(int width) const;
    int _linesHeight(qsizetype lines) const;
    QSize _frame() const; // room around the text area
    void _showTip();

    int maxLines_;
    mutable Fit fit_;
};

} // namespace pw::ui
