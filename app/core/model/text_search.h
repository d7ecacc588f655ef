#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace pw {

// What the user typed into a search, matched without regard to case against texts as they are stored (UTF-8).
// Texts and queries that are plain ASCII, most of them, are compared byte by byte without converting them.
class TextSearch {
public:
    // The text is trimmed; an empty one matches everything.
    explicit TextSearch(const QString& text);

    bool empty() const { return query_.isEmpty(); }
    bool foundIn(std::string_view text) const;

private:
    QString query_;     // lower case
    std::string ascii_; // the query's bytes when it is all ASCII, else empty
};

} // namespace pw
