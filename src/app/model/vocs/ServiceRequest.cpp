#include "model/vocs/ServiceRequest.h"

#include "model/vocs/MyURLService.h"

void ServiceRequest::send(QObject *parent, const QString &url, const QString &query,
                          const QString &method, AnswerHandler onComplete, FaultHandler onError)
{
    MyURLService *service = MyURLService::getInstance();
    auto *owner = new QObject(parent);
    auto detach = [service, owner] {
        service->removeEventListener(QLatin1String(MyURLService::EVENT_COMPLETE), owner);
        service->removeEventListener(QLatin1String(MyURLService::EVENT_ERROR), owner);
        owner->deleteLater();
    };
    service->addEventListener(QLatin1String(MyURLService::EVENT_COMPLETE), owner,
                              [service, detach, onComplete] {
                                  detach();
                                  if (onComplete)
                                      onComplete(service->resultCol);
                              });
    service->addEventListener(QLatin1String(MyURLService::EVENT_ERROR), owner,
                              [service, detach, onError] {
                                  detach();
                                  if (onError)
                                      onError(service->fault);
                              });
    service->send(url, query, method, owner);
}
