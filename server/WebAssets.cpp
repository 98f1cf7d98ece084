#include "WebAssets.h"

#include <QFile>

#include <stdexcept>

std::string WebAssets::text(const std::string &name)
{
    QFile file(QStringLiteral(":/web/") + QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("compiled page missing: " + name);
    }
    return file.readAll().toStdString();
}
