#pragma once

#include <ibase.h>

#include <functional>
#include <string>
#include <vector>

class TIBTransaction;
class TIBSQL;

// One attachment to a database. The database name and the parameter lines ("name=value":
// user_name, password, lc_ctype, sql_role_name, connect_timeout) are taken at connect time.
// Transactions and statements bound to the database register themselves with it; closing the
// database ends their cursors and transactions (rolled back) and releases their handles.
// The destructor closes the attachment and never throws.
class TIBDatabase {
public:
    TIBDatabase();
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    std::string DatabaseName;
    std::vector<std::string> Params;
    int SQLDialect = 3;
    bool LoginPrompt = false; // kept for the module's settings; a prompt is never shown
    int IdleTimer = 0;        // kept for the module's settings; the attachment never idles out
    TIBTransaction* DefaultTransaction = nullptr;

    // Called after a successful connect / before a disconnect (also one started by Close
    // or by a failed TestConnected). An unset handler is skipped.
    std::function<void()> AfterConnect;
    std::function<void()> BeforeDisconnect;

    bool Connected() const { return handle_ != 0; }
    // true connects (raises on failure, then stays disconnected), false closes.
    void SetConnected(bool value);
    void Open();
    // Runs BeforeDisconnect, ends the transactions and statements, detaches. A detach that
    // fails (the server is gone) still leaves the database closed. Never raises.
    void Close();

    // True only when connected and a probe of the server succeeds; a connection that fails
    // the probe is closed.
    bool TestConnected();

    // The transactions bound to this database; an entry may be null (a destroyed one).
    int TransactionCount() const { return static_cast<int>(transactions_.size()); }
    TIBTransaction* Transactions(int index) const;

    isc_db_handle& Handle() { return handle_; }
    // The server's id of this attachment (CURRENT_CONNECTION); raises when not connected.
    long long AttachmentId();

private:
    friend class TIBTransaction;
    friend class TIBSQL;
    void AddTransaction(TIBTransaction* transaction);
    void RemoveTransaction(TIBTransaction* transaction);
    void AddStatement(TIBSQL* statement);
    void RemoveStatement(TIBSQL* statement);
    std::string BuildParameterBlock() const;
    void ReleaseDependents() noexcept;
    bool Probe() noexcept;

    isc_db_handle handle_ = 0;
    bool closing_ = false; // Close is running: its handler may probe, not close again
    std::vector<TIBTransaction*> transactions_;
    std::vector<TIBSQL*> statements_;
};
