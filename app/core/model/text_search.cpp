/*
 * Matches a lowered, trimmed query against UTF-8 texts, comparing bytes directly when both are
 * ASCII and otherwise converting the text to a lowered QString.
 */
#include "core/model/text_search.h"

#include <algorithm>

namespace pw {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

TextSearch::TextSearch(const QString& text) : query_(text.trimmed().toLower())
{
    const QByteArray bytes = query_.toUtf8();
    // A query that keeps non-ASCII characters after lowering leaves ascii_ empty.
    if (isAscii(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        ascii_.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool TextSearch::foundIn(std::string_view text) const
{
    if (query_.isEmpty())
        return true;
    if (isAscii(text)) {
        // A lowered ASCII text is ASCII: a query with anything else is not in it.
        if (ascii_.empty())
            return false;
        // Only the text side is lowered byte by byte, since the query already is; the query "mil"
        // is found in "Milk".
        return std::search(text.begin(), text.end(), ascii_.begin(), ascii_.end(),
                           [](char a, char b) { return lowerAscii(a) == b; })
            != text.end();
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().contains(query_);
}

} // namespace pw
