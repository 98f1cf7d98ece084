/*
 * Gives the strip the object name "videoComp"; its behaviour comes from ElementList.
 */
#include "Views/components/VideoDisplyComp.h"

VideoDisplyComp::VideoDisplyComp(QObject *parent) : ElementList(parent)
{
    setObjectName(QStringLiteral("videoComp"));
}
