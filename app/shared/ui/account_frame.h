#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace pw {

// The frame of the signed-out, vault, lock and start-up error pages: a card at most 460 wide, centred and
// scrolling when space is short, holding the large brand, the title ("frameTitle") and the children; the legal
// links, when given, stay at the window's bottom edge below the scrolling area. objectName "accountFrame".
class AccountFrame : public QWidget {
    Q_OBJECT
public:
    AccountFrame(const QString& title, const QList<QWidget*>& children, QWidget* legalLinks = nullptr,
                 QWidget* parent = nullptr);
};

} // namespace pw
