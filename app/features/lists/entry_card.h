#pragma once

#include <QFrame>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QToolButton;

namespace pw {

namespace ui {
class ElidedLabel;
}

// What one card of the list detail shows; a card is only touched when this changes.
struct CardContent {
    QString title;    // "2 × Milk" or "Milk"
    QString subtitle; // the priority, when not normal
    bool done = false;
    bool hasNote = false;
    bool writable = false;  // check box, editing, moving to the trash
    bool draggable = false; // an open item of a writable list

    bool operator==(const CardContent&) const = default;
};

// What a card asks of its list.
struct CardActions {
    std::function<void(const std::string& id, bool done)> toggle;
    std::function<void(const std::string& id)> open;  // edit
    std::function<void(const std::string& id)> note;
    std::function<void(const std::string& id)> trash;
    std::function<void(const std::string& id, int step)> move; // -1 up, +1 down (Alt+Up/Down)
    std::function<void(const std::string& id)> drag;           // the handle was dragged
};

// One item of the list detail: check box, title (struck through when done), priority, note button and drag
// handle. Clicking or Enter edits, Space toggles, Delete moves it to the trash, Alt+Up/Down moves it.
class EntryCard : public QFrame {
    Q_OBJECT
public:
    EntryCard(std::string id, const CardActions& actions, QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    void setContent(const CardContent& content);
    // The item content the card was last filled from: the same shared record with the same rights needs no work.
    const void* source() const { return source_; }
    void setSource(const void* source) { source_ = source; }
    const CardContent& content() const { return content_; }
    QWidget* handle() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string id_;
    const CardActions& actions_;
    CardContent content_;
    QCheckBox* check_;
    ui::ElidedLabel* title_;
    QLabel* subtitle_;
    QToolButton* note_;
    QLabel* handle_;
    QPoint pressedAt_;
    const void* source_ = nullptr;
};

} // namespace pw
