#include "Views/components/AfterHostLoginView.h"

#include "Views/components/ScreenLogo.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"

#include <QMetaObject>
#include <QUrl>

AfterHostLoginView::AfterHostLoginView(QObject *parent) : QObject(parent)
{
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &AfterHostLoginView::logoSourceChanged);
}

AfterHostLoginView::~AfterHostLoginView()
{
    keepDeviceAwake(false);
}

AfterHostLoginView *AfterHostLoginView::getInstance()
{
    static AfterHostLoginView *shared = new AfterHostLoginView;
    return shared;
}

void AfterHostLoginView::viewActivate()
{
    initialize();
}

void AfterHostLoginView::viewDeactivate()
{
    // However the meeting is left (logout, removal, end of meeting), the device goes back
    // to its normal idle behaviour.
    keepDeviceAwake(false);
}

void AfterHostLoginView::initialize()
{
    if (initDone) {
        return;
    }
    keepDeviceAwake(true);
    ownMediator = std::make_unique<AfterHostLoginMediator>(this);
    host = UtilityClass::getInstance()->isHost();
    if (!host) {
        applyGuestControls();
    }
    initDone = true;
    emit initializedChanged();
}

void AfterHostLoginView::applyGuestControls()
{
    // meetingControls, btn_tools and btn_GuestRights follow the role (see their getters);
    // the microphone, camera and chat recipients wait for the guest's rights.
    handfreeEnabled = false;
    webcamEnabled = false;
    recipientsEnabled = false;
    emit controlsEnabledChanged();
}

void AfterHostLoginView::btn_logout_clickHandler()
{
    UtilityClass::getInstance()->setIsLogoutClick(true);
    if (!ownMediator) {
        ownMediator = std::make_unique<AfterHostLoginMediator>(this);
    }
    ownMediator->logOut();
    if (QObject *presentVideo = findChild<QObject *>(QStringLiteral("presentVideo"))) {
        if (presentVideo->metaObject()->indexOfMethod("onLogoutUser()") >= 0) {
            QMetaObject::invokeMethod(presentVideo, "onLogoutUser", Qt::DirectConnection);
        }
    }
    ScreenNavigator *navigator = ScreenNavigator::instance();
    if (navigator->activeView() == this) {
        navigator->popView();
    }
    keepDeviceAwake(false);
}

void AfterHostLoginView::btn_help_clickHandler()
{
    PlatformServices::browser()->openUrl(QUrl(ServicesUrl::url(ServicesUrl::HELP)));
}

QString AfterHostLoginView::calculateSource() const
{
    return ScreenLogo::forActiveScreenArea();
}

void AfterHostLoginView::setBackgroundBlackVisible(bool visible)
{
    if (visible == backdrop) {
        return;
    }
    backdrop = visible;
    emit backgroundBlackVisibleChanged();
}

void AfterHostLoginView::setBtnHandfreeEnabled(bool enabled)
{
    if (enabled == handfreeEnabled) {
        return;
    }
    handfreeEnabled = enabled;
    emit controlsEnabledChanged();
}

void AfterHostLoginView::setBtnWebcamEnabled(bool enabled)
{
    if (enabled == webcamEnabled) {
        return;
    }
    webcamEnabled = enabled;
    emit controlsEnabledChanged();
}

void AfterHostLoginView::setChatRecipientsEnabled(bool enabled)
{
    if (enabled == recipientsEnabled) {
        return;
    }
    recipientsEnabled = enabled;
    emit controlsEnabledChanged();
}

void AfterHostLoginView::keepDeviceAwake(bool awake)
{
    if (awake == holdsDeviceAwake) {
        return;
    }
    holdsDeviceAwake = awake;
    PlatformServices::device()->setKeepAwake(awake);
}
