#pragma once

#include <ibase.h>

#include <string>
#include <vector>

class TIBDatabase;
class TIBSQL;

// A transaction on one database. Params are the parameter lines of the transaction
// ("read", "write", "read_committed", "rec_version", "no_rec_version", "nowait", "wait",
// "concurrency", "consistency"); none gives the server's default (write, concurrency, wait).
// Ending a transaction first closes the open cursors of the statements bound to it.
// The destructor rolls an active transaction back and never throws.
class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase* defaultDatabase = nullptr);
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    std::vector<std::string> Params;

    TIBDatabase* DefaultDatabase() const { return database_; }
    void SetDefaultDatabase(TIBDatabase* database);

    bool Active() const { return handle_ != 0; }
    // Begins a new transaction; raises when one is active or the database is closed.
    void StartTransaction();
    void Commit();
    void Rollback();
    // Ends the transaction without raising: used when the attachment is gone.
    void Abandon() noexcept;

    isc_tr_handle& Handle() { return handle_; }

private:
    friend class TIBSQL;
    friend class TIBDatabase;
    void AddStatement(TIBSQL* statement);
    void RemoveStatement(TIBSQL* statement);
    void CloseCursors() noexcept;
    void BuildParameterBlock();

    TIBDatabase* database_ = nullptr;
    isc_tr_handle handle_ = 0;
    std::vector<TIBSQL*> statements_;
    std::vector<std::string> tpbParams_; // the Params the block was built from
    std::string tpb_;
};
