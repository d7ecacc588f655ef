#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <deque>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace DesktopWidgets {

class WidgetHost;

// One small always-on-top window of one kind: "add" (the list's name, a text field and "Add") or any other kind, a
// checklist (the list's name, up to six check boxes and a status line). It shows only what the app last published
// for it and sends the user's actions back as "write" calls, one at a time: texts added while a write waits queue
// in order. No task-bar entry; it remembers where it was put.
class Panel : public QWidget {
    Q_OBJECT
public:
    Panel(QString kind, WidgetHost& host);

    void applyConfiguration(const QVariantMap& configuration);
    void applyContent(const QVariantMap& content);
    // Creates the window on first use, shows the content and brings the panel to the front; true when it exists.
    bool showPanel(const QVariantMap& content);
    void submitText();
    void toggleRow(int index);

    const QString& kind() const { return kind_; }
    bool busy() const { return busy_; }
    // Texts added and not yet written, the one being written first.
    std::size_t queued() const { return queued_.size(); }
    bool created() const { return created_; }
    const QVariantMap& content() const { return content_; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A text as the user added it: for the list shown then.
    struct QueuedText {
        QString user;
        QString list;
        QString text;
    };
    void _sendWrite(QVariantMap request, std::function<void(bool)> done);
    void _sendQueued();
    void _finishText(bool success);
    void _layoutControls();
    void _setHeader(const QString& text);
    bool _quickAdd() const { return kind_ == QStringLiteral("add"); }

    QString kind_;
    WidgetHost& host_;
    QVariantMap configuration_;
    QVariantMap content_;
    bool busy_ = false;
    std::deque<QueuedText> queued_;
    bool paused_ = false; // after a refused text, until the user adds again
    bool created_ = false;
    QString headerText_;
    QLabel* header_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* add_ = nullptr;
    std::array<QCheckBox*, 6> rows_ {};
};

} // namespace DesktopWidgets
