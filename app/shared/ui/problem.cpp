/*
 * Turns any exception into one sentence for the user, in the language in force at a widget. A
 * backend error is matched on its message field, any other failure on what(). Known codes are
 * searched for as substrings in a fixed order, and the first one found wins. When none matches, a
 * failure that outOfReach reports gives a connection sentence, and anything else gives a general
 * sentence.
 */
#include "shared/ui/problem.h"

#include "core/common/errors.h"
#include "shared/ui/tr.h"

#include <array>
#include <string>
#include <string_view>

namespace pw::ui {

namespace {

// code is searched for as a substring, and german and english are passed to tr to pick the
// language.
struct Sentence {
    std::string_view code;
    const char* german;
    const char* english;
};

// Order matters: a text holding several codes gets the sentence of the first one listed here.
constexpr std::array sentences{
    Sentence{"pairing_other_account", "Melde dich auf beiden Geräten mit demselben Pemberwick-Konto an.",
             "Sign in with the same Pemberwick account on both devices."},
    Sentence{"pairing_code_invalid",
             "Der Kopplungscode ist ungültig. Kopiere oder scanne den vollständigen Code vom neuen Gerät.",
             "The pairing code is invalid. Copy or scan the full code from the new device."},
    Sentence{"pairing_session",
             "Die Kopplung kann in dieser Sitzung nicht gestartet werden. Melde dich auf diesem Gerät ab und "
             "erneut an.",
             "Pairing cannot start in this session. Sign out and sign back in on this device."},
    Sentence{"invalid_device", "Dieses Gerät wird vom Server für die Freigabe nicht akzeptiert.",
             "The server does not accept this device for approval."},
    Sentence{"url_unavailable", "Der Link konnte auf diesem Gerät nicht geöffnet werden.",
             "The link could not be opened on this device."},
    Sentence{"version_conflict", "Die Daten wurden zwischenzeitlich geändert.", "The data changed in the meantime."},
    Sentence{"permission_changed", "Diese Liste oder dieser Eintrag lässt sich nicht mehr ändern.",
             "This list or item can no longer be changed."},
    Sentence{"invalid_credentials", "E-Mail oder Passwort ist falsch.", "Incorrect email or password."},
    Sentence{"approval_expired", "Der Kopplungscode ist abgelaufen.", "The pairing code expired."},
    Sentence{"device_required", "Dieses Gerät ist nicht mehr autorisiert.", "This device is no longer authorized."},
    Sentence{"rate_limit", "Zu viele Anfragen. Versuche es später erneut.", "Too many requests. Try again later."},
    Sentence{"export_failed", "Die Datei konnte nicht gespeichert werden.", "The file could not be saved."},
    Sentence{"too_large", "Diese Änderung ist zu groß zum Synchronisieren. Kürze den Text.",
             "This change is too large to sync. Shorten the text."},
    Sentence{"sync_pending", "Synchronisiere zuerst die offenen Änderungen.", "Sync pending changes first."},
};

} // namespace

QString problem(const QWidget* position, const std::exception& failure)
{
    // The backend's message field carries the code; its text form adds the SQL state, which must not match.
    const auto* backend = dynamic_cast<const BackendError*>(&failure);
    // what() is called only when the cast fails, so other exceptions are matched on their full
    // text.
    const std::string_view text = backend != nullptr ? std::string_view(backend->message()) : failure.what();
    // For example, a text holding both "rate_limit" and "version_conflict" gets the version
    // sentence, because it is listed earlier.
    for (const Sentence& sentence : sentences) {
        if (text.find(sentence.code) != std::string_view::npos)
            return tr(position, sentence.german, sentence.english);
    }
    // Nothing the user typed can help here, so the general sentence would mislead.
    if (outOfReach(failure))
        return tr(position, "Der Dienst ist nicht erreichbar. Prüfe deine Verbindung und versuche es erneut.",
                  "The service cannot be reached. Check your connection and try again.");
    // The fallback sentence covers empty texts and codes not listed.
    return tr(position, "Das hat nicht geklappt. Prüfe deine Eingaben und versuche es erneut.",
              "Something went wrong. Check your input and try again.");
}

} // namespace pw::ui
