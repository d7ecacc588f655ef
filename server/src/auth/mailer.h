#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace pws {

struct Email {
    std::string to;
    std::string subject;
    std::string text;
};

// Delivers the e-mails of the auth service. Throws when a message could not be handed on.
class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const Email& email) = 0;

    // A folder that receives one .eml file per message, or an SMTP server (smtp:// or smtps:// URL).
    static std::unique_ptr<Mailer> toDirectory(std::filesystem::path directory, std::string from);
    static std::unique_ptr<Mailer> toSmtp(std::string url, std::string from);
};

} // namespace pws
