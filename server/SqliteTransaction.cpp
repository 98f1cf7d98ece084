/*
 * Begins a transaction on construction and ends it in commit() or, failing that, in the
 * destructor.
 */
#include "SqliteTransaction.h"

#include "SqliteDatabase.h"

SqliteTransaction::SqliteTransaction(SqliteDatabase &db) : db(db)
{
    // IMMEDIATE takes the write lock now, so contention shows here and not halfway through the
    // work.
    db.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (!done) {
        try {
            db.execute("ROLLBACK");
        } catch (const SqliteError &) {
        }
    }
}

void SqliteTransaction::commit()
{
    db.execute("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    done = true;
}
