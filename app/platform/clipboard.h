#pragma once

#include <QString>

namespace pw {

// The system clipboard, for texts only.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

} // namespace pw
