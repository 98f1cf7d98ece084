/*
 * Wraps one exchange with the shared web client in a pair of listeners keyed by a fresh owner
 * object; the first outcome removes both, then goes to the caller's matching handler, if there is
 * one.
 */
#include "model/vocs/ServiceRequest.h"

#include "model/vocs/MyURLService.h"

void ServiceRequest::send(QObject *parent, const QString &url, const QString &query,
                          const QString &method, AnswerHandler onComplete, FaultHandler onError,
                          HttpErrors httpErrors)
{
    MyURLService *service = MyURLService::getInstance();
    auto *owner = new QObject(parent);
    // deleteLater() puts the deletion off until control is back in the event loop, so the owner
    // outlives the listener that is running for it.
    auto detach = [service, owner] {
        service->removeEventListener(QLatin1String(MyURLService::EVENT_COMPLETE), owner);
        service->removeEventListener(QLatin1String(MyURLService::EVENT_ERROR), owner);
        owner->deleteLater();
    };
    // Both listeners are attached before send(), so an outcome reported during that call is still
    // heard.
    service->addEventListener(QLatin1String(MyURLService::EVENT_COMPLETE), owner,
                              [service, detach, onComplete, onError, httpErrors] {
                                  detach();
                                  const int status = service->resultStatus;
                                  // A 404 reaches onError as "HTTP_ERROR : 404" with AreFailures,
                                  // while with AreAnswers its body goes to onComplete.
                                  if (httpErrors == HttpErrors::AreFailures && status >= 400) {
                                      if (onError)
                                          onError(httpFault(status));
                                      return;
                                  }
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

QString ServiceRequest::httpFault(int status)
{
    return QStringLiteral("HTTP_ERROR : %1").arg(status);
}
