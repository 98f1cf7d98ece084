/*
 * Redirects the creation of connections and shared objects to recording doubles while a factory
 * object exists. The installed lambdas note what they make in lists of weak pointers, and the
 * lookups walk those lists, passing over objects deleted since.
 */
#include "RecordingRtmpFactory.h"

#include "RtmpServices.h"

RecordingRtmpFactory::RecordingRtmpFactory()
{
    RtmpServices::Factory factory;
    factory.netConnection = [this](QObject *parent) -> NetConnection * {
        auto *connection = new RecordingNetConnection(parent);
        connections.append(connection);
        return connection;
    };
    factory.sharedObject = [this](const QString &name, const QString &uri, bool persistent,
                                  QObject *parent) -> SharedObject * {
        auto *object = new RecordingSharedObject(name, uri, persistent, parent);
        sharedObjects.append(object);
        return object;
    };
    // Both lambdas capture this, so they must not stay installed longer than the factory lives;
    // the destructor takes them out.
    RtmpServices::setFactory(std::move(factory));
}

RecordingRtmpFactory::~RecordingRtmpFactory()
{
    RtmpServices::resetFactory();
}

RecordingNetConnection *RecordingRtmpFactory::lastConnection() const
{
    // Newest first: with A then B made and B deleted since, the result is A.
    for (auto it = connections.crbegin(); it != connections.crend(); ++it) {
        if (*it)
            return *it;
    }
    return nullptr;
}

RecordingSharedObject *RecordingRtmpFactory::sharedObject(const QString &name) const
{
    for (auto it = sharedObjects.crbegin(); it != sharedObjects.crend(); ++it) {
        if (*it && (*it)->name() == name)
            return *it;
    }
    return nullptr;
}

QList<RecordingSharedObject *> RecordingRtmpFactory::sharedObjectsNamed(const QString &name) const
{
    QList<RecordingSharedObject *> result;
    for (const auto &object : sharedObjects) {
        if (object && object->name() == name)
            result.append(object);
    }
    return result;
}
