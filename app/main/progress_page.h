#pragma once

#include <QWidget>

class QVariantAnimation;

namespace pw {

// Nothing but a centred, spinning progress ring in the theme's primary colour.
class ProgressPage : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPage(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* spin_;
};

} // namespace pw
