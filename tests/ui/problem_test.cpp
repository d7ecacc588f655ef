/*
 * Checks that pw::ui::problem turns a caught exception into a sentence for the user, in the
 * language of the given widget, and that tr picks German only for German locales. BackendError
 * messages and runtime_error texts are searched for a known code, so surrounding text is
 * tolerated, while case must match exactly. AuthError and BackendError status codes 502 and 503,
 * network errors and timeouts all give the "cannot be reached" sentence. Status 500 and anything
 * unknown give the fallback sentence.
 */
#include "core/common/errors.h"
#include "shared/ui/problem.h"
#include "shared/ui/tr.h"

#include <QLocale>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using pw::BackendError;

struct Case {
    const char* name;
    std::function<void()> raise;
    QString english;
    QString german;
};

// A fixed code and status 400, so that only the message and the details vary between cases.
BackendError backend(const std::string& message, const std::string& details = {})
{
    return BackendError("P0001", message, details, {}, 400);
}

const QString fallbackEnglish = "Something went wrong. Check your input and try again.";
const QString fallbackGerman = "Das hat nicht geklappt. Prüfe deine Eingaben und versuche es erneut.";
const QString unreachableEnglish = "The service cannot be reached. Check your connection and try again.";
const QString unreachableGerman = "Der Dienst ist nicht erreichbar. Prüfe deine Verbindung und versuche es erneut.";

const std::vector<Case>& cases()
{
    // Built once as a function-local static; the returned reference stays valid for every test
    // that reads it.
    static const std::vector<Case> all{
        {"other account", [] { throw backend("pairing_other_account"); },
         "Sign in with the same Pemberwick account on both devices.",
         "Melde dich auf beiden Geräten mit demselben Pemberwick-Konto an."},
        {"code invalid", [] { throw pw::FormatError("pairing_code_invalid"); },
         "The pairing code is invalid. Copy or scan the full code from the new device.",
         "Der Kopplungscode ist ungültig. Kopiere oder scanne den vollständigen Code vom neuen Gerät."},
        {"earlier row wins", [] { throw backend("rate_limit then pairing_session"); },
         "Pairing cannot start in this session. Sign out and sign back in on this device.",
         "Die Kopplung kann in dieser Sitzung nicht gestartet werden. Melde dich auf diesem Gerät ab und erneut an."},
        {"invalid device", [] { throw backend("error: invalid_device (42)"); },
         "The server does not accept this device for approval.",
         "Dieses Gerät wird vom Server für die Freigabe nicht akzeptiert."},
        {"url", [] { throw pw::StateError("url_unavailable"); }, "The link could not be opened on this device.",
         "Der Link konnte auf diesem Gerät nicht geöffnet werden."},
        {"version", [] { throw std::runtime_error("row version_conflict"); }, "The data changed in the meantime.",
         "Die Daten wurden zwischenzeitlich geändert."},
        {"permission", [] { throw pw::StateError("permission_changed"); },
         "This list or item can no longer be changed.", "Diese Liste oder dieser Eintrag lässt sich nicht mehr ändern."},
        {"credentials", [] { throw pw::AuthError(400, "invalid_credentials", "Invalid login"); },
         "Incorrect email or password.", "E-Mail oder Passwort ist falsch."},
        {"expired", [] { throw backend("approval_expired"); }, "The pairing code expired.",
         "Der Kopplungscode ist abgelaufen."},
        {"device", [] { throw backend("device_required"); }, "This device is no longer authorized.",
         "Dieses Gerät ist nicht mehr autorisiert."},
        {"rate", [] { throw backend("rate_limit"); }, "Too many requests. Try again later.",
         "Zu viele Anfragen. Versuche es später erneut."},
        {"pending", [] { throw pw::StateError("sync_pending"); }, "Sync pending changes first.",
         "Synchronisiere zuerst die offenen Änderungen."},
        {"lost connection", [] { throw pw::NetworkError("connection refused"); }, unreachableEnglish,
         unreachableGerman},
        {"no answer in time", [] { throw pw::TimeoutError("the backend did not answer in time"); },
         unreachableEnglish, unreachableGerman},
        {"auth service unavailable", [] { throw pw::AuthError(503, "unavailable", "The service is unavailable."); },
         unreachableEnglish, unreachableGerman},
        {"procedures unavailable", [] { throw BackendError("unavailable", "The service is unavailable.", {}, {}, 503); },
         unreachableEnglish, unreachableGerman},
        {"gateway", [] { throw pw::AuthError(502, "unexpected_failure", ""); }, unreachableEnglish, unreachableGerman},
        // A service that answers with a fault of its own is reachable.
        {"service fault", [] { throw pw::AuthError(500, "unexpected_failure", "Unexpected failure."); },
         fallbackEnglish, fallbackGerman},
        {"case-sensitive", [] { throw std::runtime_error("RATE_LIMIT"); }, fallbackEnglish, fallbackGerman},
        // Only the message field of a backend answer counts, not its details.
        {"backend details", [] { throw backend("failed", "rate_limit"); }, fallbackEnglish, fallbackGerman},
    };
    return all;
}

TEST(Problem, EachCodeGivesItsSentenceInTheLanguageInForce)
{
    QWidget english;
    // A French locale is used for the English expectations, since any language other than German
    // must give English.
    english.setLocale(QLocale(QLocale::French, QLocale::France));
    QWidget german;
    german.setLocale(QLocale(QLocale::German, QLocale::Germany));
    // The child sets no locale of its own.
    QWidget child(&german);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // FAIL() returns from the whole test, so a case that raises nothing also skips the
            // cases after it.
            FAIL() << "nothing raised";
        } catch (const std::exception& failure) {
            EXPECT_EQ(pw::ui::problem(&english, failure), c.english);
            EXPECT_EQ(pw::ui::problem(&german, failure), c.german);
            EXPECT_EQ(pw::ui::problem(&child, failure), c.german) << "a child takes its window's locale";
        }
    }
}

TEST(Tr, GermanOnlyForTheGermanLanguage)
{
    QWidget widget;
    // Austria still gives German, because the choice follows the language and not the country.
    widget.setLocale(QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(pw::ui::tr(&widget, "Weiter", "Continue"), "Weiter");
    widget.setLocale(QLocale(QLocale::French));
    EXPECT_EQ(pw::ui::tr(&widget, "Weiter", "Continue"), "Continue");
    widget.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(pw::ui::tr(&widget, "Weiter", "Continue"), "Continue");
}

} // namespace
