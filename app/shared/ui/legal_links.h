#pragma once

#include <QMargins>
#include <QWidget>

namespace pw {
class LinkLauncher;
}

namespace pw::ui {

// The legal notice and the privacy policy on the product website, opened in the browser; a page that cannot be
// opened becomes a transient message. Tiles: full-width rows stacked, with `padding` inside (see ListRow);
// otherwise two text buttons in a centred row that wraps. objectNames "legalNotice", "privacyPolicy".
// `launcher` must outlive the piece.
class LegalLinks : public QWidget {
    Q_OBJECT
public:
    LegalLinks(LinkLauncher& launcher, bool tiles, QMargins padding = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setTexts();
};

} // namespace pw::ui
