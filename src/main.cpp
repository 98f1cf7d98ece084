/*
 * Runs the client; its setup surrounds the application object's construction, and a failed load
 * exits with 1.
 */
#include "ClientStartup.h"

#include <QGuiApplication>

int main(int argc, char *argv[])
{
    ClientStartup::beforeApplication();
    QGuiApplication app(argc, argv);
    ClientStartup::nameApplication();
    ClientStartup client;
    if (!client.load()) {
        return 1;
    }
    return client.exec();
}
