#pragma once

#include "Clipboard.h"

// The application's clipboard; without a GUI application there is none, and text is lost.
class QtClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
    QString text() const override;
};
