// Any text as the auth service's session answer and as the stored session from the keyring. A session that is
// taken must survive its stored form unchanged: an expiry that the stored form refuses would sign the user out at
// the next start.
#include "core/backend/auth_session.h"
#include "core/common/errors.h"

#include <QTimeZone>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QDateTime now(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc());
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto survivesStoring = [](const pw::AuthSession& session) {
        const pw::SecretBytes stored = session.toText();
        const std::optional<pw::AuthSession> resumed = pw::AuthSession::fromText(stored.text());
        if (!resumed || resumed->expiresAt != session.expiresAt || resumed->userId() != session.userId())
            std::abort();
    };
    if (const std::optional<pw::AuthSession> stored = pw::AuthSession::fromText(text))
        survivesStoring(*stored);
    pw::Json answer;
    try {
        answer = pw::parseJson(text);
    } catch (const pw::FormatError&) {
        return 0;
    }
    if (const std::optional<pw::AuthSession> session = pw::AuthSession::fromAnswer(std::move(answer), now))
        survivesStoring(*session);
    return 0;
}
