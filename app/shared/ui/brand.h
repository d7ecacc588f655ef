#pragma once

#include <QWidget>

namespace pw::ui {

// The product's mark: a rounded square with a lock and the name beside it, which shrinks and then elides when
// space is short. objectNames "brand", "brandMark" (the square), "brandName".
class Brand : public QWidget {
    Q_OBJECT
public:
    // Compact: the sidebar's small variant; otherwise the large one of the signed-out frame.
    explicit Brand(bool compact, QWidget* parent = nullptr);
};

} // namespace pw::ui
