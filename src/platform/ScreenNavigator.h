#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <functional>

// The stack of screens. Only the top screen exists: a screen that another one covers is
// destroyed, and coming back to it makes it anew from its factory, so its fields start empty
// and its creation steps run again.
//
// A screen is any QObject. Optional hooks, looked up by name on the screen object:
// - slot or invokable `viewActivate()`: called each time the screen becomes the active screen;
// - slot or invokable `viewDeactivate()`: called just before it stops being active;
// - property `swallowsBackKey` (bool): when true the device's back key does not leave it.
// Screens being replaced are deleted with deleteLater(), so a screen may push or pop from
// inside one of its own handlers.
class ScreenNavigator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *activeView READ activeView NOTIFY activeViewChanged)
    Q_PROPERTY(int depth READ depth NOTIFY activeViewChanged)
    Q_PROPERTY(QSizeF viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)

public:
    using Factory = std::function<QObject *()>;

    static ScreenNavigator *instance();

    // Covers the active screen (which is destroyed) with the screen made by `factory`.
    void pushView(Factory factory);
    // Leaves the active screen; the one below is made anew. The bottom screen is never popped.
    void popView();
    // Returns to the bottom screen, made anew.
    void popToFirstView();
    // Replaces the whole stack by the one screen made by `factory`.
    void resetTo(Factory factory);
    // Drops every screen; the stack is empty afterwards (shut-down and tests).
    void clear();

    QObject *activeView() const;
    int depth() const;

    // Size of the area in which screens are drawn; popups are placed against it.
    QSizeF viewSize() const;
    void setViewSize(const QSizeF &size);

    // Back key policy: leaves the active screen unless it swallows the key or is the bottom
    // screen. Returns whether the key was used.
    bool handleBackKey();

signals:
    void activeViewChanged();
    void viewSizeChanged();

private:
    explicit ScreenNavigator(QObject *parent = nullptr);
    void activate(QObject *previous);
    void retire(QObject *view);

    QList<Factory> factories;
    QPointer<QObject> active;
    QSizeF size{360, 640};
};
