/*
 * Runs the start screen and ties the application's screens to the shell. registerScreens comes
 * first: it names the QML file of each screen, sets the factory for the first one and clears the
 * network flag. That flag belongs to the file, not the object, so it outlives each making of the
 * screen and viewActivate checks once per run. Both sign-in handlers record the choice in the
 * shared session state, then push the same login screen.
 */
#include "Views/components/LoginSelectionView.h"

#include "Views/components/AddressBookPopup.h"
#include "Views/components/BrowseFilePopup.h"
#include "Views/components/GuestRights.h"
#include "Views/components/InviteGuestView.h"
#include "Views/components/PopUpListContainer.h"

#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/ScreenLogo.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "util/Platform.h"

#include <QUrl>

namespace {

// The Wi-Fi tip is a word for the start of a run: a user who comes back to this screen from
// the login screen or a meeting has read it already.
bool networkCheckedThisRun = false;

} // namespace

LoginSelectionView::LoginSelectionView(QObject *parent) : QObject(parent)
{
    sessionState = UtilityClass::getInstance();
    // The logo is picked for the active screen area, so a new size makes QML read logoSource
    // again.
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &LoginSelectionView::logoSourceChanged);
}

void LoginSelectionView::registerScreens()
{
    const QString folder = QStringLiteral("qrc:/app/Views/components/");
    // Each name serves as the registered screen name and as the QML file's base name, so the two
    // must stay equal.
    for (const char *screen : {"LoginSelectionView", "TivoraLoginView", "AfterHostLoginView"}) {
        const QString name = QString::fromLatin1(screen);
        Conference::registerScreenQml(name, QUrl(folder + name + QStringLiteral(".qml")));
    }
    PopUpListContainer::registerQml();
    BrowseFilePopup::registerQml();
    InviteGuestView::registerQml();
    AddressBookPopup::registerQml();
    GuestRightsPopup::registerQml();
    Conference::setFirstScreenFactory([]() -> QObject * { return new LoginSelectionView; });
    applicationStarted();
}

void LoginSelectionView::applicationStarted()
{
    networkCheckedThisRun = false;
}

void LoginSelectionView::viewActivate()
{
    // The screen is made anew on every return; the check runs at the first making of a run.
    if (networkCheckedThisRun) {
        return;
    }
    // Set whatever the check finds: if Wi-Fi is active now and lost later, no tip follows in this
    // run.
    networkCheckedThisRun = true;
    checkNetwork();
}

bool LoginSelectionView::isWifiActive(const QList<NetworkInfo::Interface> &interfaces)
{
    for (const NetworkInfo::Interface &entry : interfaces) {
        // The match is exact and case-sensitive, and an inactive entry does not count.
        if (entry.active && entry.name == QLatin1String(NetworkInfo::WIFI)) {
            return true;
        }
    }
    return false;
}

bool LoginSelectionView::checkNetwork()
{
    NetworkInfo *info = PlatformServices::networkInfo();
    // Stays empty on iOS without the facility, which reads as no Wi-Fi, so the tip still shows
    // unless silenced.
    QList<NetworkInfo::Interface> interfaces;
    // The platform layer answers for both the built-in facility and, off iOS, the native
    // extension that stands in where the facility is missing.
    if (info->isSupported() || !Platform::isIos()) {
        interfaces = info->interfaces();
    }
    if (isWifiActive(interfaces)) {
        return false;
    }
    // Only a value that reads as "true" silences the tip; a stored boolean true does too, since
    // QVariant turns it into that text.
    const QVariant silenced = PlatformServices::localStore()->value(QString::fromLatin1(STORE_NAME),
                                                                    QString::fromLatin1(STORE_KEY));
    if (silenced.toString() == QLatin1String("true")) {
        return false;
    }
    auto *popup = new MyPopupComponent;
    popup->showWithCheckbox(tr(TIP_TITLE), tr(TIP_MESSAGE), tr(TIP_CHECKBOX),
                            QString::fromLatin1(STORE_NAME), tr(TIP_BUTTON));
    return true;
}

void LoginSelectionView::guestLogin_clickHandler()
{
    // Must come before the push: openLoginScreen passes nothing on, so the session state alone
    // carries the choice between guest and host.
    sessionState->setIsHost(false);
    openLoginScreen();
}

void LoginSelectionView::hostLogin_clickHandler()
{
    sessionState->setIsHost(true);
    openLoginScreen();
}

void LoginSelectionView::lblsignUp_clickHandler()
{
    PlatformServices::browser()->openUrl(QUrl(ServicesUrl::url(ServicesUrl::SIGN_UP)));
}

QString LoginSelectionView::version() const
{
    return tr("Version %1").arg(Settings::instance().appVersion());
}

QString LoginSelectionView::logoSource() const
{
    return ScreenLogo::forActiveScreenArea();
}

void LoginSelectionView::openLoginScreen()
{
    ScreenNavigator::instance()->pushView([] { return new TivoraLoginView; });
}
