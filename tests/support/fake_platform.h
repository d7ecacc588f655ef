/*
 * Test doubles for the platform services: each records what the app asked of it in public fields
 * and answers with values a test sets beforehand.
 */
#pragma once

#include "platform/clipboard.h"
#include "platform/file_save_chooser.h"
#include "platform/link_launcher.h"
#include "platform/user_verification.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace pw::test {

// The platform's services, recording what the app asked of them and answering as a test sets them.
class FakeVerification final : public UserVerification {
public:
    enum class Outcome { pass, cancel, unavailable };
    bool supported = false;
    Outcome outcome = Outcome::pass;
    int requests = 0;

    QCoro::Task<bool> isSupported() override { co_return supported; }
    // Every request is counted, refused ones too. unavailable throws instead of answering, pass
    // answers true and cancel answers false.
    QCoro::Task<bool> verify(QString, QWidget*) override
    {
        ++requests;
        if (outcome == Outcome::unavailable)
            throw UserVerificationError("not_enrolled");
        co_return outcome == Outcome::pass;
    }
};

class FakeLinks final : public LinkLauncher {
public:
    std::vector<QUrl> opened;
    // Always reports the link as opened.
    bool open(const QUrl& address) override
    {
        opened.push_back(address);
        return true;
    }
};

class FakeClipboard final : public Clipboard {
public:
    QString value;
    void setText(const QString& text) override { value = text; }
    QString text() const override { return value; }
};

class FakeFileChooser final : public FileSaveChooser {
public:
    std::optional<QString> answer;
    // An empty answer is handed back as it is.
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget*, QString, QString) override { co_return answer; }
};

} // namespace pw::test
