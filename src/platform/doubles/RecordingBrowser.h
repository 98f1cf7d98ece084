#pragma once

#include "platform/Browser.h"

#include <QList>

// Opens nothing; keeps every address it was asked to open, accepted or refused.
class RecordingBrowser : public Browser
{
public:
    bool openUrl(const QUrl &url) override;

    QList<QUrl> opened;
    QList<QUrl> refused;
};
