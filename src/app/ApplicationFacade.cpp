/*
 * Builds the single facade of the client and fills its table from request names to commands. The
 * table is filled in the constructor, so it is complete before getInstance() first returns. One
 * command class may serve several names, and startApplication() then sends the first request
 * through the same table.
 */
#include "ApplicationFacade.h"

#include "controller/DocumentCenterCommand.h"
#include "controller/GetServerURLCommand.h"
#include "controller/LoginCommand.h"
#include "controller/PresentSlideCommand.h"
#include "controller/PresentVideoCommand.h"
#include "controller/SendInvitaionAndAddressBookCommand.h"
#include "controller/StartupCommand.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

ApplicationFacade &ApplicationFacade::getInstance()
{
    // The static is set up once, on the first call, and the facade is never deleted, so it stays
    // valid while other statics are destroyed. Code reached from the constructor must not call
    // getInstance(), as the static is still being initialised then.
    static ApplicationFacade *instance = [] {
        auto *facade = new ApplicationFacade;
        mvc::Facade::setDefaultInstance(facade);
        return facade;
    }();
    return *instance;
}

ApplicationFacade::ApplicationFacade()
{
    initializeController();
}

void ApplicationFacade::initializeController()
{
    registerCommand<StartupCommand>(START_UP);

    registerCommand<LoginCommand>(TRY_USER_LOGIN);
    registerCommand<LoginCommand>(SET_LOGIN_FLAG);
    registerCommand<LoginCommand>(LOGOUT_USER_STATUS);
    registerCommand<GetServerURLCommand>(GET_SERVER_PATH);

    registerCommand<SendInvitaionAndAddressBookCommand>(SEND_INVITATIONS);
    registerCommand<SendInvitaionAndAddressBookCommand>(GET_ADDRESS_BOOK_DATA);
    registerCommand<SendInvitaionAndAddressBookCommand>(DELETE_GUEST_INVITATION);
    registerCommand<SendInvitaionAndAddressBookCommand>(SEND_GUEST_EMAIL);

    registerNetConnectionCommands();

    registerCommand<DocumentCenterCommand>(GET_UPLOADED_DOCUMENTS);
    registerCommand<DocumentCenterCommand>(DELETE_SELECTED_FILES);

    registerCommand<PresentSlideCommand>(GET_PRESENTER_SLIDES);
    registerCommand<PresentSlideCommand>(DELETE_PRESENTETION);

    registerCommand<PresentVideoCommand>(GET_PRESENT_VIDEO_DATA);
    registerCommand<PresentVideoCommand>(ADD_ONLINE_VIDEO);
    registerCommand<PresentVideoCommand>(REMOVE_ONLINE_VIDEO);
}

void ApplicationFacade::startApplication(QObject *loginView)
{
    sendNotification(START_UP, loginView);
}

void ApplicationFacade::retire(std::shared_ptr<void> object)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to wait for, so the base class takes
    // the object at once.
    if (!app) {
        mvc::Facade::retire(std::move(object));
        return;
    }
    // Released on the next turn of the event loop: a replaced proxy may be the very object
    // whose report led to its replacement, and its code resumes after the report returns.
    QTimer::singleShot(0, app, [held = std::move(object)] {});
}
