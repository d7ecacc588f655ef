#pragma once

#include "shared/ui/theme.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QPainter;

namespace pw {

// How a theme draws a list's stored colour: the square in the colour's hue at tone 40 (light) or 80 (dark), the icon
// at tone 100 or 20. Whatever colour a list stores, the square stands out from the theme's surfaces and the icon from
// the square.
struct MarkColors {
    QColor square;
    QColor icon;
};
MarkColors markColors(std::uint32_t argb, ui::Brightness brightness);

// Paints a list's icon on a rounded square filling `square` in the list's colour, as the theme draws it.
void paintListMark(QPainter* painter, const QRectF& square, const std::string& iconKey, std::uint32_t color,
                   ui::Brightness brightness);

// A list's icon on a rounded square of `side` pixels in the list's colour, as the theme draws it (markColors).
class ListMark : public QWidget {
    Q_OBJECT
public:
    ListMark(std::string iconKey, std::uint32_t color, int side, QWidget* parent = nullptr);
    void setMark(std::string iconKey, std::uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string iconKey_;
    std::uint32_t color_;
};

} // namespace pw
