#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

namespace pw {

// A list's icon in its colour on a rounded square of `side` pixels tinted with that colour (15 % over the
// surface); in a dark theme the icon takes the text colour of surfaces.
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
