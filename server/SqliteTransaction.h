#pragma once

class SqliteDatabase;

// Rolls back unless commit() was reached, so that an exception leaves the store unchanged.
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDatabase &db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();

private:
    SqliteDatabase &db;
    bool done = false;
};
