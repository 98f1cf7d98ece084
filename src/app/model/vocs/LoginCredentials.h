#pragma once

#include <QMetaType>
#include <QString>

// Body of "tryHostLogin". The password is the secret the user typed (without a leading
// base-URL selector); it is never logged, shown or stored.
struct LoginCredentials
{
    QString userName;
    QString password;
};

Q_DECLARE_METATYPE(LoginCredentials)
