#pragma once

#include "core/security/secret_bytes.h"

#include <QCoroTask>

#include <optional>

class QWidget;

namespace pw {

class VaultCrypto;

// New recovery words, shown and confirmed: a warning, the 24 words as numbered chips ("wordsDialog"), then words
// 5, 12 and 22 typed back. Completes with the 24 words joined by blanks, or with none when the user stopped or the
// words typed back do not match ("The words do not match. Start setup again."); a new attempt draws new words.
QCoro::Task<std::optional<SecretBytes>> confirmWords(QWidget* position, const VaultCrypto& crypto);

} // namespace pw
