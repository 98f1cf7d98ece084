/*
 * Limits construction to a single instance: getInstance() raises a flag around its one
 * construction, and the constructor throws whenever the flag is down.
 */
#include "model/vocs/NoticeBoard.h"

#include <stdexcept>

namespace {
bool constructing = false;
}

NoticeBoard *NoticeBoard::getInstance()
{
    static NoticeBoard *instance = [] {
        constructing = true;
        auto *board = new NoticeBoard;
        constructing = false;
        return board;
    }();
    return instance;
}

NoticeBoard::NoticeBoard()
{
    if (!constructing)
        throw std::logic_error("Error: use getInstance instead");
}
