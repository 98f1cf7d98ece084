#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, sqlite3_stmt *stmt) : db(db), stmt(stmt) {}
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&) = delete;
    SqliteStatement(const SqliteStatement &) = delete;
    ~SqliteStatement();

    // Placeholders are numbered from 1, as SQLite counts them.
    SqliteStatement &bind(int index, std::string_view value);
    SqliteStatement &bind(int index, std::int64_t value);
    SqliteStatement &bind(int index, int value) { return bind(index, std::int64_t{value}); }
    SqliteStatement &bind(int index, const char *value)
    {
        return bind(index, std::string_view(value));
    }
    SqliteStatement &bind(int index, const std::string &value)
    {
        return bind(index, std::string_view(value));
    }
    SqliteStatement &bindNull(int index);
    SqliteStatement &bindBlob(int index, std::span<const std::uint8_t> bytes);

    // Advances to the next row; false when there is none.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again with new values.
    void reset();

    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::vector<std::uint8_t> blob(int column) const;

private:
    void check(int rc) const;

    sqlite3 *db;
    sqlite3_stmt *stmt;
};
