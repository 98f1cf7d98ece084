/*
 * Makes each new player through one process-wide factory slot, so setFactory() affects later
 * create() calls and leaves existing players as they are.
 */
#include "platform/EmbeddedPlayer.h"

#include "platform/QtEmbeddedPlayer.h"

namespace {

EmbeddedPlayer::Factory &installedFactory()
{
    static EmbeddedPlayer::Factory factory;
    return factory;
}

} // namespace

EmbeddedPlayer *EmbeddedPlayer::create(QObject *parent)
{
    if (const Factory &factory = installedFactory())
        return factory(parent);
    return new QtEmbeddedPlayer(parent);
}

void EmbeddedPlayer::setFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}
