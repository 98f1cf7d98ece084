#pragma once

#include "Views/components/ElementList.h"

// The webcam strip: a column of camera tiles that travels with the shown pod (first in its
// content) while the live-video pod is not shown.
class VideoDisplyComp : public ElementList
{
    Q_OBJECT

public:
    explicit VideoDisplyComp(QObject *parent = nullptr);
};
