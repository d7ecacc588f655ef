#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// One running program per profile (`name`). A later start hands its arguments (a link, say) to the running one
// over a local socket only this user can reach, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);

    // True when another instance runs and took the arguments: this start should end.
    bool handOver(const QStringList& arguments);
    // Listens for later starts; false when the socket cannot be made (the program still runs, on its own).
    bool listen();

signals:
    void arrived(const QStringList& arguments);

private:
    QString path_;
    QLocalServer server_;
};
