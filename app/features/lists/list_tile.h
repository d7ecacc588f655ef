#pragma once

#include <QPushButton>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QMenu;
class QToolButton;

namespace pw {

class ListMark;

// What one tile of the overview shows; a tile is only touched when this changes.
struct TileContent {
    std::string id;
    QString title;
    QString subtitle; // empty: none
    std::string icon;
    std::uint32_t color = 0;
    bool selected = false;
    // The trailing menu: a deleted list offers restore and purge when the user may; others may offer invite, up
    // and down.
    bool deleted = false;
    bool restore = false;
    bool invite = false;
    bool move = false;

    bool operator==(const TileContent&) const = default;
};

// One row of the overview: the list's mark, its name on one line, a subtitle and the trailing menu. Activating it
// (click, Enter) calls `onOpen`; a menu entry calls `onAction` with "list_restore", "list_purge", "invite", "up"
// or "down". Also the trash's rows of deleted items ("item_restore", "item_purge"), with a trash symbol instead of
// the mark.
class ListTile : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { list, trashedItem };
    ListTile(Kind kind, std::function<void(const std::string& id)> onOpen,
             std::function<void(const std::string& id, const std::string& action)> onAction,
             QWidget* parent = nullptr);

    void setContent(const TileContent& content);
    const TileContent& content() const { return content_; }
    QToolButton* menuButton() const { return menuButton_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _fillMenu();
    void _elide();

    Kind kind_;
    std::function<void(const std::string&, const std::string&)> onAction_;
    TileContent content_;
    ListMark* mark_ = nullptr;
    QLabel* title_;
    QLabel* subtitle_;
    QToolButton* menuButton_;
    QMenu* menu_;
};

} // namespace pw
