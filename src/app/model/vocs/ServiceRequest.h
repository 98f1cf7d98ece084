#pragma once

#include <QObject>
#include <QString>

#include <functional>

// One request through the shared web client, heard only by its own handlers.
//
// Each call makes a small owner object (a child of `parent`) under which the handlers are
// attached, so two requests of the same proxy that overlap never take each other's answers.
// Both handlers are detached as soon as either outcome arrives; when `parent` goes away first,
// the request is forgotten.
class ServiceRequest
{
public:
    using AnswerHandler = std::function<void(const QString &answer)>;
    using FaultHandler = std::function<void(const QString &fault)>;

    // Whether an answer with an HTTP error status (400 and above) is still an answer. Requests
    // whose outcome the user is told about must not take a refusal page for a success.
    enum class HttpErrors { AreAnswers, AreFailures };

    // method: MyURLService::SERVICEMETHOD_GET or SERVICEMETHOD_POST. With AreFailures, a
    // refused request reaches onError with "HTTP_ERROR : <status>".
    static void send(QObject *parent, const QString &url, const QString &query,
                     const QString &method, AnswerHandler onComplete, FaultHandler onError = {},
                     HttpErrors httpErrors = HttpErrors::AreAnswers);

    static QString httpFault(int status);
};
