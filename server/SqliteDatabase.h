#pragma once

#include "SqliteError.h"
#include "SqliteStatement.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

// One SQLite connection. Every query goes through a prepared statement with bound values; there
// is deliberately no way to run a text with values spliced in.
class SqliteDatabase
{
public:
    explicit SqliteDatabase(const std::string &path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    SqliteStatement prepare(std::string_view sql);
    // Runs a fixed statement without values (schema set-up, transactions).
    void execute(std::string_view sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    sqlite3 *handle() const { return db; }

private:
    sqlite3 *db = nullptr;
};
