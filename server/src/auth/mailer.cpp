/*
 * Turns an Email into a plain-text mail message and hands it on in one of two ways: as a file
 * written into a folder, or as an upload to an SMTP server through libcurl. Both ways build the
 * same text with `message`, which stamps a UTC Date header, replaces line breaks in header values
 * and turns body line ends into CRLF. Both classes sit in an unnamed namespace, so the two factory
 * functions at the end are the only way to reach them from outside this file.
 */
#include "auth/mailer.h"

#include <curl/curl.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace pws {

namespace {

// A CR or LF inside a header value would start a new header line, so each one becomes a space. A
// subject "Hi\r\nBcc: x" therefore stays a single Subject line.
std::string headerSafe(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

std::string message(const std::string& from, const Email& email)
{
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The fixed +0000 matches the UTC time from gmtime_r, and 64 bytes hold this format.
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    std::string text = email.text;
    // Lines of a message end in CRLF.
    std::string body;
    // Each LF becomes CRLF; every other character, CR included, is copied unchanged.
    for (char c : text) {
        if (c == '\n')
            body += "\r\n";
        else
            body += c;
    }
    // The empty line ends the headers. The 8bit transfer encoding lets UTF-8 body text pass
    // without encoding.
    return "From: " + headerSafe(from) + "\r\nTo: " + headerSafe(email.to) + "\r\nSubject: " + headerSafe(email.subject)
        + "\r\nDate: " + date + "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
        + "Content-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
}

class DirectoryMailer : public Mailer {
public:
    // The folder is created in the constructor, so a path that cannot be created fails here rather
    // than at the first send.
    DirectoryMailer(std::filesystem::path directory, std::string from)
        : directory_(std::move(directory)), from_(std::move(from))
    {
        std::filesystem::create_directories(directory_);
    }

    void send(const Email& email) override
    {
        const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        // Microseconds come first, so file names sort by time; the random number keeps two
        // messages from the same microsecond apart.
        const std::string name = std::to_string(stamp) + "-" + std::to_string(randombytes_random()) + ".eml";
        // Written beside, then renamed: a reader never sees half a message.
        const auto partial = directory_ / ("." + name + ".part");
        {
            std::ofstream out(partial, std::ios::binary);
            out << message(from_, email);
            // A failed write throws before the rename, so only the dot-prefixed partial file is
            // left behind.
            if (!out)
                throw std::runtime_error("cannot write an e-mail into " + directory_.string());
        }
        std::filesystem::rename(partial, directory_ / name);
    }

private:
    std::filesystem::path directory_;
    std::string from_;
};

// Read position for the libcurl upload callback. `text` must outlive the transfer.
struct Upload {
    const std::string* text;
    std::size_t offset = 0;
};

// libcurl calls this repeatedly. Each call copies at most size*count bytes from `offset`, and the
// call that returns 0 once all the text is sent ends the upload.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const std::size_t left = upload->text->size() - upload->offset;
    const std::size_t n = std::min(left, size * count);
    std::memcpy(buffer, upload->text->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// Takes the angle-bracketed part, so "Name <a@b>" gives "<a@b>". A bare address is wrapped
// instead, so "a@b" also gives "<a@b>".
std::string address(const std::string& mailbox)
{
    const auto open = mailbox.find('<');
    const auto close = mailbox.find('>', open);
    return open != std::string::npos && close != std::string::npos ? mailbox.substr(open, close - open + 1)
                                                                   : "<" + mailbox + ">";
}

class SmtpMailer : public Mailer {
public:
    SmtpMailer(std::string url, std::string from) : url_(std::move(url)), from_(std::move(from)) {}

    void send(const Email& email) override
    {
        const std::string text = message(from_, email);
        Upload upload{&text};
        CURL* curl = curl_easy_init();
        if (!curl)
            throw std::runtime_error("cannot start libcurl");
        // Each message has exactly one recipient, taken from email.to.
        curl_slist* recipients = curl_slist_append(nullptr, address(email.to).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, address(from_).c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        // CURLUSESSL_TRY upgrades to TLS when the server offers it and otherwise carries on
        // without it.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        // The whole transfer is abandoned after 30 seconds, which bounds how long send blocks its
        // thread.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        const CURLcode result = curl_easy_perform(curl);
        // The list and handle are freed before the result is checked, so the throw below leaves
        // neither behind.
        curl_slist_free_all(recipients);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK)
            throw std::runtime_error(std::string("SMTP delivery failed: ") + curl_easy_strerror(result));
    }

private:
    std::string url_;
    std::string from_;
};

} // namespace

std::unique_ptr<Mailer> Mailer::toDirectory(std::filesystem::path directory, std::string from)
{
    return std::make_unique<DirectoryMailer>(std::move(directory), std::move(from));
}

std::unique_ptr<Mailer> Mailer::toSmtp(std::string url, std::string from)
{
    return std::make_unique<SmtpMailer>(std::move(url), std::move(from));
}

} // namespace pws
