#include "login/statement_lock.h"

#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"

std::recursive_mutex StatementLock;

namespace {

// Ends a transaction whose commit failed, so that its work is not committed later by the
// next statement on the same transaction and that transaction can begin afresh.
void DiscardAfterFailedCommit(TIBTransaction& transaction) noexcept {
    try {
        if (transaction.Active()) {
            transaction.Rollback();
        }
    } catch (...) {
        transaction.Abandon();
    }
}

} // namespace

void BeginStatement(TIBSQL& statement) {
    StatementLock.lock();
    TIBTransaction* transaction = statement.Transaction();
    if (transaction == nullptr) {
        return;
    }
    try {
        if (transaction->Active()) {
            transaction->Commit();
        }
        transaction->StartTransaction();
    } catch (...) {
        // The statement that follows fails on its own.
    }
}

bool EndStatement(TIBSQL& statement) {
    bool committed = true;
    TIBTransaction* transaction = statement.Transaction();
    if (transaction != nullptr && transaction->Active()) {
        try {
            transaction->Commit();
        } catch (...) {
            committed = false;
            DiscardAfterFailedCommit(*transaction);
        }
    }
    StatementLock.unlock();
    return committed;
}

void AbortStatement(TIBSQL& statement) {
    TIBTransaction* transaction = statement.Transaction();
    if (transaction != nullptr && transaction->Active()) {
        try {
            transaction->Rollback();
        } catch (...) {
            transaction->Abandon();
        }
    }
    StatementLock.unlock();
}
