#pragma once

#include "platform/Clipboard.h"

#include <QStringList>

// A clipboard of its own that remembers every text put on it.
class RecordingClipboard : public Clipboard
{
public:
    void setText(const QString &text) override { written.append(text); }
    QString text() const override { return written.isEmpty() ? QString() : written.last(); }

    QStringList written;
};
