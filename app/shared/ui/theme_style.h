#pragma once

#include "shared/ui/theme.h"

#include <QProxyStyle>

namespace pw::ui {

// The base under the app's style sheet (Fusion, the same on every system) with Material 3 check boxes, radio
// buttons and drop-downs, which a style sheet cannot draw without image files. Serves `root` and the widgets
// below it, and goes with `root` once they are all gone.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle(const ThemeColors& colors, QWidget* root);

    void setColors(const ThemeColors& colors);
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeColors colors_;
    QWidget* root_;
};

} // namespace pw::ui
