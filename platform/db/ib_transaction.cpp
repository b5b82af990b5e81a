/*
 * Turns the Params lines into the client library's transaction parameter block, then starts,
 * commits, rolls back or abandons the transaction with it. The transaction is listed in its
 * database and holds the statements bound to it, so each end of the transaction closes their open
 * cursors first and the destructor unbinds them.
 */
#include "platform/db/ib_transaction.h"

#include "platform/db/ib_database.h"
#include "platform/db/ib_error.h"
#include "platform/db/ib_sql.h"

#include <algorithm>
#include <cctype>

namespace {

// Blanks are dropped and case is folded, so " Read_Committed " matches; a blank line gives 0,
// which the caller skips, and any other text raises with the line as written.
char TransactionItem(const std::string& line) {
    std::string name;
    for (char c : line) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (name == "read") {
        return isc_tpb_read;
    }
    if (name == "write") {
        return isc_tpb_write;
    }
    if (name == "read_committed") {
        return isc_tpb_read_committed;
    }
    if (name == "rec_version") {
        return isc_tpb_rec_version;
    }
    if (name == "no_rec_version") {
        return isc_tpb_no_rec_version;
    }
    if (name == "nowait") {
        return isc_tpb_nowait;
    }
    if (name == "wait") {
        return isc_tpb_wait;
    }
    if (name == "concurrency") {
        return isc_tpb_concurrency;
    }
    if (name == "consistency") {
        return isc_tpb_consistency;
    }
    if (name.empty()) {
        return 0;
    }
    throw EIBClientError("unknown transaction parameter: " + line);
}

} // namespace

TIBTransaction::TIBTransaction(TIBDatabase* defaultDatabase) {
    SetDefaultDatabase(defaultDatabase);
}

TIBTransaction::~TIBTransaction() {
    if (Active()) {
        // A failed rollback falls back to Abandon, which cannot raise.
        try {
            Rollback();
        } catch (...) {
            Abandon();
        }
    }
    // Each bound statement's pointer to this transaction is cleared.
    for (TIBSQL* statement : statements_) {
        statement->transaction_ = nullptr;
    }
    if (database_ != nullptr) {
        database_->RemoveTransaction(this);
    }
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
    if (database == database_) {
        return;
    }
    // The running handle was started on the current attachment, so the database changes only while
    // no transaction is active.
    if (Active()) {
        throw EIBClientError("cannot change the database of an active transaction");
    }
    if (database_ != nullptr) {
        database_->RemoveTransaction(this);
    }
    database_ = database;
    if (database_ != nullptr) {
        database_->AddTransaction(this);
    }
}

void TIBTransaction::BuildParameterBlock() {
    // The block is rebuilt only when Params differ from those it came from, or when it is empty
    // although Params are not.
    if (tpbParams_ == Params && (!tpb_.empty() || Params.empty())) {
        return;
    }
    tpb_.clear();
    for (const std::string& line : Params) {
        if (const char item = TransactionItem(line); item != 0) {
            // The version byte leads only once an item exists: {"read", "nowait"} give three
            // bytes; no items give an empty block, sent as a null pointer.
            if (tpb_.empty()) {
                tpb_ += static_cast<char>(isc_tpb_version3);
            }
            tpb_ += item;
        }
    }
    tpbParams_ = Params;
}

void TIBTransaction::StartTransaction() {
    if (Active()) {
        throw EIBClientError("transaction is already active");
    }
    if (database_ == nullptr || !database_->Connected()) {
        throw EIBClientError("database is not connected");
    }
    BuildParameterBlock();
    ISC_STATUS_ARRAY status = {};
    isc_start_transaction(status, &handle_, 1, &database_->Handle(),
                          static_cast<unsigned short>(tpb_.size()),
                          tpb_.empty() ? nullptr : tpb_.data());
    // On error handle_ is cleared, so Active stays false.
    if (status[0] == 1 && status[1] != 0) {
        handle_ = 0;
        throw EIBInterBaseError::FromStatus(status);
    }
}

void TIBTransaction::Commit() {
    if (!Active()) {
        throw EIBClientError("transaction is not active");
    }
    // When CheckStatus raises, handle_ is kept and the transaction stays Active.
    CloseCursors();
    ISC_STATUS_ARRAY status = {};
    isc_commit_transaction(status, &handle_);
    CheckStatus(status);
    handle_ = 0;
}

void TIBTransaction::Rollback() {
    if (!Active()) {
        throw EIBClientError("transaction is not active");
    }
    CloseCursors();
    ISC_STATUS_ARRAY status = {};
    isc_rollback_transaction(status, &handle_);
    CheckStatus(status);
    handle_ = 0;
}

void TIBTransaction::Abandon() noexcept {
    CloseCursors();
    ISC_STATUS_ARRAY status = {};
    // The status is ignored; handle_ is cleared in any case.
    fb_disconnect_transaction(status, &handle_);
    handle_ = 0;
}

void TIBTransaction::CloseCursors() noexcept {
    for (TIBSQL* statement : statements_) {
        if (statement->Open()) {
            statement->Close();
        }
    }
}

void TIBTransaction::AddStatement(TIBSQL* statement) {
    statements_.push_back(statement);
}

void TIBTransaction::RemoveStatement(TIBSQL* statement) {
    statements_.erase(std::remove(statements_.begin(), statements_.end(), statement),
                      statements_.end());
}
