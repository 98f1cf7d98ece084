/*
 * Keeps a stack of factories and one live object, built by the top factory. Each change to the
 * stack remembers the active object, edits the factories and hands the old object to activate(),
 * which retires it and builds the new top.
 */
#include "ScreenNavigator.h"

#include <QMetaObject>
#include <QVariant>

namespace {

bool hasMethod(const QObject *object, const char *signature)
{
    return object->metaObject()->indexOfMethod(signature) >= 0;
}

void callHook(QObject *object, const char *name, const char *signature)
{
    if (object && hasMethod(object, signature)) {
        QMetaObject::invokeMethod(object, name, Qt::DirectConnection);
    }
}

} // namespace

ScreenNavigator *ScreenNavigator::instance()
{
    // Never deleted, so it stays valid while other statics are destroyed.
    static ScreenNavigator *navigator = new ScreenNavigator;
    return navigator;
}

ScreenNavigator::ScreenNavigator(QObject *parent) : QObject(parent) {}

void ScreenNavigator::pushView(Factory factory)
{
    if (!factory) {
        return;
    }
    QObject *previous = active;
    factories.append(std::move(factory));
    activate(previous);
}

void ScreenNavigator::popView()
{
    if (factories.size() <= 1) {
        return;
    }
    QObject *previous = active;
    factories.removeLast();
    activate(previous);
}

void ScreenNavigator::popToFirstView()
{
    // A single entry whose screen is gone still goes on, so that the screen is rebuilt.
    if (factories.isEmpty() || (factories.size() == 1 && active)) {
        return;
    }
    QObject *previous = active;
    factories.resize(1);
    activate(previous);
}

void ScreenNavigator::resetTo(Factory factory)
{
    if (!factory) {
        return;
    }
    QObject *previous = active;
    factories.clear();
    factories.append(std::move(factory));
    activate(previous);
}

void ScreenNavigator::clear()
{
    QObject *previous = active;
    factories.clear();
    activate(previous);
}

QObject *ScreenNavigator::activeView() const
{
    return active;
}

int ScreenNavigator::depth() const
{
    return int(factories.size());
}

QSizeF ScreenNavigator::viewSize() const
{
    return size;
}

void ScreenNavigator::setViewSize(const QSizeF &newSize)
{
    // A size with a zero or negative side is ignored and the last usable one kept.
    if (newSize == size || newSize.isEmpty()) {
        return;
    }
    size = newSize;
    emit viewSizeChanged();
}

bool ScreenNavigator::handleBackKey()
{
    if (!active || active->property("swallowsBackKey").toBool()) {
        // A swallowed key counts as used although nothing is popped; with no screen the key is
        // left to the caller.
        return active != nullptr;
    }
    if (factories.size() <= 1) {
        return false;
    }
    popView();
    return true;
}

void ScreenNavigator::activate(QObject *previous)
{
    // The factories have already changed here, so depth() read inside this hook gives the new
    // depth.
    callHook(previous, "viewDeactivate", "viewDeactivate()");
    retire(previous);
    // deleteLater() leaves the old object alive for now, so the pointer must be cleared by hand or
    // the loop below would not run.
    active = nullptr;
    // A factory that makes nothing leaves no entry behind.
    while (!factories.isEmpty() && !active) {
        // Pushing a factory that returns null over A drops that factory and calls A's again, so A
        // comes back as a new object.
        active = factories.last()();
        if (!active) {
            factories.removeLast();
        }
    }
    emit activeViewChanged();
    callHook(active, "viewActivate", "viewActivate()");
}

void ScreenNavigator::retire(QObject *view)
{
    if (view) {
        view->deleteLater();
    }
}
