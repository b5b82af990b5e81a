#pragma once

#include <mutex>

class TIBSQL;

// The one lock under which every statement of the process runs together with its
// transaction; re-entrant for the thread that holds it. Lives for the whole process.
extern std::recursive_mutex StatementLock;

// Enters StatementLock, commits the statement's transaction when active and begins a new
// one. A failure to commit or begin is swallowed; the lock stays held in every case.
void BeginStatement(TIBSQL& statement);
// Commits the statement's transaction when active and leaves StatementLock; false when the
// commit failed. The lock is left in every case.
bool EndStatement(TIBSQL& statement);
// Rolls the statement's transaction back when active and leaves StatementLock; failures
// are swallowed.
void AbortStatement(TIBSQL& statement);
