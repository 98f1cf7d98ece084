/*
 * Gives SQLite failures an exception type that callers can catch apart.
 */
#pragma once

#include <stdexcept>

class SqliteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
