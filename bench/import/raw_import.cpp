/*
 * Runs the owner import twice on the Firebird client API as yardsticks: once with three
 * transactions per record, once as a single-transaction bulk load. Small wrappers own the
 * attachment, transaction and statement handles and release them in reverse order of declaration;
 * every call's status vector passes through Check, which turns an error into std::runtime_error
 * carrying the server's messages. Descriptor builds XSQLDA blocks whose variables point at the
 * caller's strings and integers, so those must stay alive and in place across each execute. Both
 * imports call clock.Mark after every record.
 */
#include "bench/import/raw_import.h"

#include "converter/DM0.h"

#include <ibase.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Given to every prepare, matching the dialect 1 that the attachment's parameter block requests.
constexpr unsigned short Dialect = 1;

// status[0] == 1 marks an error vector and status[1] holds its code; any other form, or a code of
// 0, means success. fb_interpret advances cursor one message at a time, each appended after ": ".
void Check(const ISC_STATUS* status, const char* what) {
    if (status[0] != 1 || status[1] == 0) {
        return;
    }
    std::string message = what;
    char line[512];
    const ISC_STATUS* cursor = status;
    while (fb_interpret(line, sizeof line, &cursor) > 0) {
        message += ": ";
        message += line;
    }
    throw std::runtime_error(message);
}

// A parameter block item is a tag byte, a one-byte length and the bytes themselves.
void AddDpbString(std::string& dpb, char item, const std::string& value) {
    dpb += item;
    dpb += static_cast<char>(value.size());
    dpb += value;
}

class Attachment {
public:
    explicit Attachment(const RawTarget& target) {
        // The block opens with its version byte; the dialect item below carries a 4-byte
        // little-endian integer, here 1.
        std::string dpb(1, static_cast<char>(isc_dpb_version1));
        AddDpbString(dpb, isc_dpb_user_name, target.user);
        AddDpbString(dpb, isc_dpb_password, target.password);
        AddDpbString(dpb, isc_dpb_lc_ctype, "WIN1251");
        dpb += static_cast<char>(isc_dpb_sql_dialect);
        dpb += static_cast<char>(4);
        dpb.append("\1\0\0\0", 4);
        ISC_STATUS_ARRAY status = {};
        isc_attach_database(status, 0, target.databaseName.c_str(), &handle,
                            static_cast<short>(dpb.size()), dpb.data());
        Check(status, "attach");
    }
    ~Attachment() {
        // Detach errors are dropped so the destructor cannot throw during unwinding.
        ISC_STATUS_ARRAY status = {};
        isc_detach_database(status, &handle);
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    isc_db_handle handle = 0;
};

class Transaction {
public:
    explicit Transaction(Attachment& attachment) : attachment_(attachment) {}
    ~Transaction() {
        // A successful commit zeroes the handle, so only a transaction left open by an exception
        // is rolled back, and Start can be called again after Commit.
        if (handle != 0) {
            ISC_STATUS_ARRAY status = {};
            isc_rollback_transaction(status, &handle);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Start() {
        ISC_STATUS_ARRAY status = {};
        // One database and no transaction parameter block, so the transaction gets the server's
        // default parameters.
        isc_start_transaction(status, &handle, 1, &attachment_.handle, 0, nullptr);
        Check(status, "start transaction");
    }
    void Commit() {
        ISC_STATUS_ARRAY status = {};
        isc_commit_transaction(status, &handle);
        Check(status, "commit");
    }

    isc_tr_handle handle = 0;

private:
    Attachment& attachment_;
};

class Statement {
public:
    explicit Statement(Attachment& attachment) {
        ISC_STATUS_ARRAY status = {};
        isc_dsql_allocate_statement(status, &attachment.handle, &handle);
        Check(status, "allocate statement");
    }
    ~Statement() {
        ISC_STATUS_ARRAY status = {};
        // DSQL_drop releases the handle itself, not only an open cursor.
        isc_dsql_free_statement(status, &handle, DSQL_drop);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // When columns is given, the prepare writes the description of the output columns into it,
    // overwriting earlier types and lengths.
    void Prepare(Transaction& transaction, const char* text, XSQLDA* columns = nullptr) {
        ISC_STATUS_ARRAY status = {};
        isc_dsql_prepare(status, &transaction.handle, &handle, 0, text, Dialect, columns);
        Check(status, "prepare");
    }
    void Execute(Transaction& transaction, XSQLDA* params = nullptr) {
        ISC_STATUS_ARRAY status = {};
        isc_dsql_execute(status, &transaction.handle, &handle, SQLDA_VERSION1, params);
        Check(status, "execute");
    }
    // For a statement returning one row, such as INSERT ... RETURNING, the output lands in columns
    // within this call, with no fetch.
    void Execute2(Transaction& transaction, XSQLDA* params, XSQLDA* columns) {
        ISC_STATUS_ARRAY status = {};
        isc_dsql_execute2(status, &transaction.handle, &handle, SQLDA_VERSION1, params, columns);
        Check(status, "execute");
    }
    bool Fetch(XSQLDA* columns) {
        ISC_STATUS_ARRAY status = {};
        // 100 is the fetch status for no more rows; any other status goes through Check.
        if (isc_dsql_fetch(status, &handle, SQLDA_VERSION1, columns) == 100) {
            return false;
        }
        Check(status, "fetch");
        return true;
    }
    void CloseCursor() {
        ISC_STATUS_ARRAY status = {};
        // DSQL_close only closes the cursor, leaving the handle allocated for the next prepare.
        isc_dsql_free_statement(status, &handle, DSQL_close);
        Check(status, "close cursor");
    }

    isc_stmt_handle handle = 0;
};

// An XSQLDA of n variables, each with a null indicator of 0.
class Descriptor {
public:
    // Storage is counted in max_align_t units rounded up, so the XSQLDA is aligned: if
    // XSQLDA_LENGTH(3) were 500 bytes with a 16-byte max_align_t, (500 + 15) / 16 = 32 units hold
    // 512 bytes.
    explicit Descriptor(int count)
        : storage_((XSQLDA_LENGTH(count) + sizeof(std::max_align_t) - 1) /
                   sizeof(std::max_align_t)),
          nulls_(static_cast<size_t>(count), 0) {
        XSQLDA* sqlda = Get();
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = static_cast<ISC_SHORT>(count);
        sqlda->sqld = static_cast<ISC_SHORT>(count);
        for (int i = 0; i < count; ++i) {
            // Each variable gets its own indicator; 0 means not null, and the server reads it
            // because every type set below has its low bit set.
            sqlda->sqlvar[i].sqlind = &nulls_[static_cast<size_t>(i)];
        }
    }
    XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
    XSQLVAR& operator[](int index) { return Get()->sqlvar[index]; }

    void SetText(int index, const std::string& text) {
        XSQLVAR& var = (*this)[index];
        // SQL_TEXT + 1 is fixed-length text flagged nullable; sqldata points into text, so the
        // string must not change or go away before the execute that uses it.
        var.sqltype = SQL_TEXT + 1;
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        var.sqllen = static_cast<ISC_SHORT>(text.size());
        var.sqldata = const_cast<char*>(text.data());
    }
    template <class T> void SetNumber(int index, short type, T& value) {
        XSQLVAR& var = (*this)[index];
        var.sqltype = static_cast<ISC_SHORT>(type + 1);
        var.sqlsubtype = 0;
        var.sqlscale = 0;
        var.sqllen = sizeof value;
        var.sqldata = reinterpret_cast<char*>(&value);
    }

private:
    std::vector<std::max_align_t> storage_;
    std::vector<short> nulls_;
};

} // namespace

void RawPatternImport(const RawTarget& target, const TStaffList& staff, int32_t groupId,
                      TenthClock& clock) {
    static const char* const insertOwner =
        "INSERT INTO OWNER\n(OW_FIRSTNAME, OW_MIDDLENAME, OW_LASTNAME)\nVALUES (?, ?, ?)";
    static const char* const selectLastId = "SELECT OW_ID FROM OWNER\nORDER BY OW_ID DESC";

    Attachment attachment(target);
    Transaction transaction(attachment);
    Statement statement(attachment);
    Descriptor names(3);
    Descriptor lastId(1);
    // Once bound at the SetNumber below, each fetch writes the selected OW_ID straight into
    // ownerId.
    int32_t ownerId = 0;
    std::string insertCard;
    for (int i = 0; i < staff.Count(); ++i) {
        const TStaffRecord& record = staff.Items(i)->Record();

        transaction.Start();
        // The single handle is prepared again for every statement, which is the cost this pattern
        // measures.
        statement.Prepare(transaction, insertOwner);
        names.SetText(0, record.FirstName);
        names.SetText(1, record.MiddleName);
        names.SetText(2, record.LastName);
        statement.Execute(transaction, names.Get());
        transaction.Commit();

        transaction.Start();
        statement.Prepare(transaction, selectLastId, lastId.Get());
        // Bound after the prepare, which rewrites lastId's description, so the column is read as a
        // 32-bit integer into ownerId.
        lastId.SetNumber(0, SQL_LONG, ownerId);
        statement.Execute(transaction);
        // Only the first row of the descending select is read and taken as the id just inserted; a
        // missing row or an id not above 0 stops the import.
        if (!statement.Fetch(lastId.Get()) || ownerId <= 0) {
            throw std::runtime_error("no owner id after an insert");
        }
        statement.CloseCursor();
        transaction.Commit();

        transaction.Start();
        // The card values are spliced in as literal text, so every card insert is a new statement
        // text that must be prepared.
        insertCard.assign("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE)\nVALUES (");
        AppendDecimalLiteral(insertCard, ownerId);
        insertCard += ", ";
        AppendDecimalLiteral(insertCard, groupId);
        insertCard += ", ";
        AppendDecimalLiteral(insertCard, record.Card);
        insertCard += ')';
        statement.Prepare(transaction, insertCard.c_str());
        statement.Execute(transaction);
        transaction.Commit();

        clock.Mark(i + 1);
    }
}

void RawBulkImport(const RawTarget& target, const TStaffList& staff, int32_t groupId,
                   TenthClock& clock) {
    Attachment attachment(target);
    Transaction transaction(attachment);
    Statement insertOwner(attachment);
    Statement insertCard(attachment);
    Descriptor names(3);
    Descriptor returned(1);
    Descriptor card(3);
    int32_t ownerId = 0;
    // A local copy gives SetNumber an lvalue whose address stays valid for every execute.
    int32_t group = groupId;
    int64_t value = 0;

    transaction.Start();
    insertOwner.Prepare(transaction,
                        "INSERT INTO OWNER (OW_FIRSTNAME, OW_MIDDLENAME, OW_LASTNAME) "
                        "VALUES (?, ?, ?) RETURNING OW_ID",
                        returned.Get());
    // Bound after the prepare overwrites returned's description; each Execute2 then writes the new
    // OW_ID into ownerId, the same variable the card insert's first parameter points at, so no
    // copy is needed between the two inserts.
    returned.SetNumber(0, SQL_LONG, ownerId);
    insertCard.Prepare(transaction,
                       "INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (?, ?, ?)");
    card.SetNumber(0, SQL_LONG, ownerId);
    card.SetNumber(1, SQL_LONG, group);
    card.SetNumber(2, SQL_INT64, value);
    for (int i = 0; i < staff.Count(); ++i) {
        const TStaffRecord& record = staff.Items(i)->Record();
        names.SetText(0, record.FirstName);
        names.SetText(1, record.MiddleName);
        names.SetText(2, record.LastName);
        insertOwner.Execute2(transaction, names.Get(), returned.Get());
        // value must be set before the execute because the third card parameter reads it through
        // its pointer.
        value = record.Card;
        insertCard.Execute(transaction, card.Get());
        clock.Mark(i + 1);
    }
    // One commit covers all rows; if any record throws first, the Transaction destructor rolls
    // back everything.
    transaction.Commit();
    // Marking again after the commit moves the end time past it, so Seconds and Rate include the
    // commit.
    clock.Mark(staff.Count());
}
