/*
 * Manages one database attachment. BuildParameterBlock turns the Params lines into the connect
 * parameter block, and Open attaches with it and then runs AfterConnect. Close runs
 * BeforeDisconnect, releases every registered statement handle, rolls back active transactions and
 * detaches. Transactions and statements register through the friend Add and Remove methods, and
 * the destructor clears their back-pointers to this database after closing. closing_ keeps Close
 * from running twice when its own handler calls back into it.
 */
#include "platform/db/ib_database.h"

#include "platform/db/ib_error.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "platform/text/ascii_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// Appends one item as the item byte, one length byte, then the value; the single length byte is
// why values over 255 bytes are refused.
void AddString(std::string& block, char item, std::string_view value) {
    if (value.size() > 255) {
        throw EIBClientError("database parameter value too long");
    }
    block += item;
    block += static_cast<char>(value.size());
    block.append(value);
}

// Appends an item with length 4 and the value least significant byte first: 300 becomes the bytes
// 2C 01 00 00.
void AddInteger(std::string& block, char item, uint32_t value) {
    block += item;
    block += static_cast<char>(4);
    for (int shift = 0; shift < 32; shift += 8) {
        block += static_cast<char>((value >> shift) & 0xFF);
    }
}

} // namespace

TIBDatabase::TIBDatabase() = default;

TIBDatabase::~TIBDatabase() {
    Close();
    // Transaction slots may already be null after RemoveTransaction, while statements are erased
    // on removal, so only the transaction loop tests for null.
    for (TIBTransaction* transaction : transactions_) {
        if (transaction != nullptr) {
            transaction->database_ = nullptr;
        }
    }
    for (TIBSQL* statement : statements_) {
        statement->database_ = nullptr;
    }
}

std::string TIBDatabase::BuildParameterBlock() const {
    // The block starts with the version byte. Each line is split at its first '=', and only the
    // name is trimmed and lowercased: " Lc_Ctype =UTF8" gives name lc_ctype and value "UTF8".
    std::string block(1, static_cast<char>(isc_dpb_version1));
    for (const std::string& line : Params) {
        const size_t equals = line.find('=');
        const std::string name =
            AsciiLowerCase(TrimAsciiSpace(std::string_view(line).substr(0, equals)));
        const std::string_view value = equals == std::string::npos
                                           ? std::string_view()
                                           : std::string_view(line).substr(equals + 1);
        // A line with no name, such as an empty one, is skipped; a named line without '=' gets an
        // empty value.
        if (name.empty()) {
            continue;
        }
        if (name == "user_name") {
            AddString(block, isc_dpb_user_name, value);
        } else if (name == "password") {
            AddString(block, isc_dpb_password, value);
        } else if (name == "lc_ctype") {
            AddString(block, isc_dpb_lc_ctype, value);
        } else if (name == "sql_role_name") {
            AddString(block, isc_dpb_sql_role_name, value);
        } else if (name == "connect_timeout") {
            // std::stoul raises std::invalid_argument or std::out_of_range for a non-numeric or
            // too large value, not EIBClientError.
            AddInteger(block, isc_dpb_connect_timeout,
                       static_cast<uint32_t>(std::stoul(std::string(value))));
        } else {
            throw EIBClientError("unknown database parameter: " + name);
        }
    }
    // The dialect is appended after all the lines, whatever Params holds.
    AddInteger(block, isc_dpb_sql_dialect, static_cast<uint32_t>(SQLDialect));
    return block;
}

void TIBDatabase::SetConnected(bool value) {
    if (value) {
        Open();
    } else {
        Close();
    }
}

void TIBDatabase::Open() {
    if (Connected()) {
        return;
    }
    const std::string block = BuildParameterBlock();
    ISC_STATUS_ARRAY status = {};
    isc_attach_database(status, 0, DatabaseName.c_str(), &handle_, static_cast<short>(block.size()),
                        block.data());
    // On failure handle_ is reset so Connected stays false, and AfterConnect does not run.
    if (status[0] == 1 && status[1] != 0) {
        handle_ = 0;
        throw EIBInterBaseError::FromStatus(status);
    }
    if (AfterConnect) {
        AfterConnect();
    }
}

void TIBDatabase::ReleaseDependents() noexcept {
    for (TIBSQL* statement : statements_) {
        statement->ReleaseHandle();
    }
    for (TIBTransaction* transaction : transactions_) {
        if (transaction != nullptr && transaction->Active()) {
            try {
                transaction->Rollback();
            } catch (...) {
                transaction->Abandon();
            }
        }
    }
}

void TIBDatabase::Close() {
    // closing_ makes a Close reached from inside BeforeDisconnect return at once.
    if (!Connected() || closing_) {
        return;
    }
    closing_ = true;
    if (BeforeDisconnect) {
        try {
            BeforeDisconnect();
        } catch (...) {
            // A disconnect goes on whatever its handler met.
        }
    }
    // Statement handles are freed and transactions rolled back before the detach; a transaction
    // whose rollback raises is abandoned, so the loop still reaches every one.
    ReleaseDependents();
    ISC_STATUS_ARRAY status = {};
    isc_detach_database(status, &handle_);
    handle_ = 0; // a detach that failed leaves nothing we could still use
    closing_ = false;
}

// Asks for one info item only to see whether the server still answers; the reply itself is never
// read.
bool TIBDatabase::Probe() noexcept {
    static const char items[] = {isc_info_ods_version, isc_info_end};
    char result[32];
    ISC_STATUS_ARRAY status = {};
    isc_database_info(status, &handle_, sizeof items, items, sizeof result, result);
    return !(status[0] == 1 && status[1] != 0);
}

bool TIBDatabase::TestConnected() {
    if (!Connected()) {
        return false;
    }
    if (Probe()) {
        return true;
    }
    Close();
    return false;
}

TIBTransaction* TIBDatabase::Transactions(int index) const {
    if (index < 0 || index >= TransactionCount()) {
        throw EIBClientError("transaction index out of range");
    }
    return transactions_[static_cast<size_t>(index)];
}

long long TIBDatabase::AttachmentId() {
    if (!Connected()) {
        throw EIBClientError("database is not connected");
    }
    static const char items[] = {isc_info_attachment_id, isc_info_end};
    char result[32] = {};
    ISC_STATUS_ARRAY status = {};
    isc_database_info(status, &handle_, sizeof items, items, sizeof result, result);
    CheckStatus(status);
    if (result[0] != isc_info_attachment_id) {
        throw EIBClientError("the server did not give the attachment id");
    }
    const short length = static_cast<short>(isc_vax_integer(result + 1, 2));
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(result + 3), length);
}

// A slot left null by RemoveTransaction is reused before the vector grows, so the indices of the
// other transactions stay the same.
void TIBDatabase::AddTransaction(TIBTransaction* transaction) {
    auto empty = std::find(transactions_.begin(), transactions_.end(), nullptr);
    if (empty != transactions_.end()) {
        *empty = transaction;
    } else {
        transactions_.push_back(transaction);
    }
}

void TIBDatabase::RemoveTransaction(TIBTransaction* transaction) {
    std::replace(transactions_.begin(), transactions_.end(), transaction,
                 static_cast<TIBTransaction*>(nullptr));
}

void TIBDatabase::AddStatement(TIBSQL* statement) {
    statements_.push_back(statement);
}

// Statements are erased rather than nulled, so ReleaseDependents walks only registered statements.
void TIBDatabase::RemoveStatement(TIBSQL* statement) {
    statements_.erase(std::remove(statements_.begin(), statements_.end(), statement),
                      statements_.end());
}
