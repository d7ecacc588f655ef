/*
 * Declares the pw::Clipboard backend that sets and reads plain text.
 */
#pragma once

#include "platform/clipboard.h"

// The desktop's clipboard.
class SystemClipboard final : public pw::Clipboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};
