#pragma once

#include <QObject>
#include <QString>

#include <memory>

class AfterHostLoginMediator;

// The screen of a running meeting, for hosts and guests alike. The sign-in flow opens a fresh
// one on every successful sign-in; getInstance() is the one shared instance that start-up hands
// to the registered meeting mediator, which acts on whichever meeting screen is displayed.
//
// Initialisation runs when a screen is first displayed: the device is kept awake until logout,
// and a guest's role-bound controls are hidden (taking no room) or disabled. The device's back
// key never leaves this screen.
class AfterHostLoginView : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool backgroundBlackVisible READ backgroundBlackVisible WRITE
                   setBackgroundBlackVisible NOTIFY backgroundBlackVisibleChanged)
    Q_PROPERTY(bool swallowsBackKey READ swallowsBackKey CONSTANT)
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY initializedChanged)
    Q_PROPERTY(bool meetingControlsVisible READ meetingControlsVisible NOTIFY initializedChanged)
    Q_PROPERTY(bool btnToolsVisible READ btnToolsVisible NOTIFY initializedChanged)
    Q_PROPERTY(bool btnGuestRightsVisible READ btnGuestRightsVisible NOTIFY initializedChanged)
    Q_PROPERTY(bool btnHandfreeEnabled READ btnHandfreeEnabled WRITE setBtnHandfreeEnabled NOTIFY
                   controlsEnabledChanged)
    Q_PROPERTY(bool btnWebcamEnabled READ btnWebcamEnabled WRITE setBtnWebcamEnabled NOTIFY
                   controlsEnabledChanged)
    Q_PROPERTY(bool chatRecipientsEnabled READ chatRecipientsEnabled WRITE setChatRecipientsEnabled
                   NOTIFY controlsEnabledChanged)
    Q_PROPERTY(QString logoSource READ calculateSource NOTIFY logoSourceChanged)

public:
    explicit AfterHostLoginView(QObject *parent = nullptr);
    ~AfterHostLoginView() override;

    // The shared instance, made on first use; never displayed by the navigator itself.
    static AfterHostLoginView *getInstance();

    // Navigator hooks.
    Q_INVOKABLE void viewActivate();
    Q_INVOKABLE void viewDeactivate();

    // Runs the initialisation once; later calls do nothing.
    void initialize();

    // Leaves the meeting: marks the disconnect as wanted, asks for the logout, stops the
    // online-video playback, returns to the previous screen and lets the device sleep again.
    Q_INVOKABLE void btn_logout_clickHandler();
    Q_INVOKABLE void btn_help_clickHandler();

    // The large logo on screens taller than 800 pixels, else the medium one.
    QString calculateSource() const;

    // The screen's own, unregistered mediator: it only sends the screen's requests.
    AfterHostLoginMediator *mediator() const { return ownMediator.get(); }

    bool backgroundBlackVisible() const { return backdrop; }
    void setBackgroundBlackVisible(bool visible);
    bool swallowsBackKey() const { return true; }
    bool initialized() const { return initDone; }
    bool isHost() const { return host; }
    bool meetingControlsVisible() const { return host; }
    bool btnToolsVisible() const { return host; }
    bool btnGuestRightsVisible() const { return host; }
    bool btnHandfreeEnabled() const { return handfreeEnabled; }
    void setBtnHandfreeEnabled(bool enabled);
    bool btnWebcamEnabled() const { return webcamEnabled; }
    void setBtnWebcamEnabled(bool enabled);
    bool chatRecipientsEnabled() const { return recipientsEnabled; }
    void setChatRecipientsEnabled(bool enabled);

signals:
    void backgroundBlackVisibleChanged();
    void initializedChanged();
    void controlsEnabledChanged();
    void logoSourceChanged();

private:
    void applyGuestControls();
    void keepDeviceAwake(bool awake);

    bool backdrop = false;
    bool initDone = false;
    bool host = true;
    bool handfreeEnabled = true;
    bool webcamEnabled = true;
    bool recipientsEnabled = true;
    bool holdsDeviceAwake = false;
    std::unique_ptr<AfterHostLoginMediator> ownMediator;
};
