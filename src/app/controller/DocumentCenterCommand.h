#pragma once

#include "mvc/Command.h"

// "getUploadedDocuments" and "deleteSelectedFiles" (body: QStringList of file names).
class DocumentCenterCommand : public mvc::Command
{
public:
    void execute(const mvc::Notification &n) override;
};
