/*
 * Runs the converter's statements on ibsMain through two wrappers. RunWriting clears the statement
 * text, lets a lambda fill it and executes it, aborting the statement on any exception. RunReading
 * runs a lambda that opens and walks the cursor itself, then closes the cursor and ends the
 * statement whatever happened. The constructor registers the module in DM. InsertStaff drives the
 * per-record sequence InsertOwner, GetLastOwnerId, InsertCard, taking the largest OW_ID as the id
 * of the owner row just written.
 */
#include "converter/DM0.h"

#include "converter/converter_state.h"
#include "login/IBDB.h"
#include "login/statement_lock.h"
#include "platform/app/application.h"
#include "platform/text/trim.h"

#include <charconv>
#include <limits>
#include <string_view>

TDM* DM = nullptr;

void AppendDecimalLiteral(std::string& line, int64_t value) {
    if (value == std::numeric_limits<int64_t>::min()) {
        line += "-9223372036854775807-1";
        return;
    }
    // The longest text is 20 characters ("-9223372036854775808" has a sign and 19 digits), so 24
    // bytes always suffice, to_chars cannot fail here, and result.ptr marks the end of the digits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, result.ptr);
}

// ibsMain is bound to dmMaster's connection and transaction, or to null for both when dmMaster
// does not exist yet.
TDM::TDM(QObject* parent)
    : TDataModule(parent), ibsMain(dmMaster != nullptr ? &dmMaster->IBD : nullptr,
                                   dmMaster != nullptr ? &dmMaster->IBTS : nullptr) {
    // Makes the :FN, :MN and :LN names in InsertOwner's text usable as parameters through
    // Params().ByName.
    ibsMain.ParamCheck = true;
    DM = this;
}

TDM::~TDM() {
    // DM is cleared only while it still points at this module, so a module registered later stays
    // registered.
    if (DM == this) {
        DM = nullptr;
    }
}

// A writing statement: committed by EndStatement after a successful execution, rolled back
// by AbortStatement when filling or executing it fails.
template <class Fill> bool TDM::RunWriting(Fill fill) {
    BeginStatement(ibsMain);
    try {
        // The statement is closed before its text is replaced, because each fill lambda only adds
        // lines to an empty SQL list.
        ibsMain.Close();
        ibsMain.SQL().Clear();
        fill();
        ibsMain.ExecQuery();
    } catch (...) {
        AbortStatement(ibsMain);
        return false;
    }
    // The result is that of EndStatement, so a commit that fails after a successful execution
    // still gives false.
    return EndStatement(ibsMain);
}

// A reading statement: whatever happens, its cursor is closed and the transaction ended.
template <class Read> bool TDM::RunReading(Read read) {
    BeginStatement(ibsMain);
    // done becomes true only when read returns without throwing; an early return inside read
    // counts as success.
    bool done = false;
    try {
        read();
        done = true;
    } catch (...) {
    }
    // A failing Close is swallowed so that EndStatement is still reached and the lock is released.
    try {
        ibsMain.Close();
    } catch (...) {
    }
    EndStatement(ibsMain);
    return done;
}

bool TDM::LoadGroups() {
    if (GroupList == nullptr) {
        return false;
    }
    return RunReading([this] {
        ibsMain.Close();
        ibsMain.SQL().Clear();
        ibsMain.SQL().Add("SELECT AG_ID, AG_NAME");
        ibsMain.SQL().Add("FROM  AGROUPS");
        ibsMain.ExecQuery();
        // No rows ends the read at once, and LoadGroups still returns true with GroupList
        // unchanged.
        if (ibsMain.RecordCount() == 0) {
            return;
        }
        while (!ibsMain.Eof()) {
            const int32_t id = ibsMain.FieldByName("AG_ID").AsInteger();
            // Each group is added with its trimmed name as the text and its id as the value.
            GroupList->AddValue(Trim(ibsMain.FieldByName("AG_NAME").AsString()), id);
            ibsMain.Next();
        }
    });
}

bool TDM::DeleteCardsDef() {
    return RunWriting([this] { ibsMain.SQL().Add("DELETE FROM CARDSDEF"); });
}

bool TDM::DeleteOwners() {
    return RunWriting([this] { ibsMain.SQL().Add("DELETE FROM OWNER"); });
}

bool TDM::DeleteCards() {
    return RunWriting([this] { ibsMain.SQL().Add("DELETE FROM CARDS"); });
}

bool TDM::InsertOwner(const TStaffRecord& record) {
    return RunWriting([this, &record] {
        ibsMain.SQL().Add("INSERT INTO OWNER");
        ibsMain.SQL().Add("(OW_FIRSTNAME, OW_MIDDLENAME, OW_LASTNAME)");
        ibsMain.SQL().Add("VALUES (:FN, :MN, :LN)");
        TIBXSQLDA& params = ibsMain.Params();
        params.ByName("FN").SetAsString(record.FirstName);
        params.ByName("MN").SetAsString(record.MiddleName);
        params.ByName("LN").SetAsString(record.LastName);
    });
}

int32_t TDM::GetLastOwnerId() {
    int32_t lastId = -1;
    const bool read = RunReading([this, &lastId] {
        ibsMain.Close();
        ibsMain.SQL().Clear();
        ibsMain.SQL().Add("SELECT OW_ID FROM OWNER");
        ibsMain.SQL().Add("ORDER BY OW_ID DESC");
        ibsMain.ExecQuery();
        // With the descending order the first row is the largest id: for ids 3, 7 and 5 the result
        // is 7.
        if (ibsMain.RecordCount() != 0) {
            lastId = ibsMain.FieldByName("OW_ID").AsInteger();
        }
    });
    // Any failure inside the read gives -1, even if lastId was already set.
    return read ? lastId : -1;
}

bool TDM::InsertCard(int32_t ownerId, int32_t groupId, int64_t card) {
    return RunWriting([this, ownerId, groupId, card] {
        // For ownerId 12, groupId 3 and card 4500 the line becomes "VALUES (12, 3, 4500)".
        valuesLine_.assign("VALUES (");
        AppendDecimalLiteral(valuesLine_, ownerId);
        valuesLine_ += ", ";
        AppendDecimalLiteral(valuesLine_, groupId);
        valuesLine_ += ", ";
        AppendDecimalLiteral(valuesLine_, card);
        valuesLine_ += ')';
        ibsMain.SQL().Add("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE)");
        ibsMain.SQL().Add(valuesLine_);
    });
}

bool DeleteAll() {
    // The && chain stops at the first false, so the tables after a failed deletion are left as
    // they are.
    return DM != nullptr && DM->DeleteCardsDef() && DM->DeleteOwners() && DM->DeleteCards();
}

bool InsertStaff() {
    if (DM == nullptr || StaffList == nullptr) {
        return false;
    }
    try {
        const int count = StaffList->Count();
        for (int i = 0; i < count; ++i) {
            const TStaffItem* item = StaffList->Items(i);
            if (item == nullptr) {
                return false;
            }
            const TStaffRecord& record = item->Record(); // items never change
            if (!DM->InsertOwner(record)) {
                return false;
            }
            const int32_t ownerId = DM->GetLastOwnerId();
            // This test also catches the -1 that GetLastOwnerId returns on failure.
            if (ownerId <= 0) {
                return false;
            }
            if (!DM->InsertCard(ownerId, GroupId, record.Card)) {
                return false;
            }
            // Counted only after both rows of the record were written; the main window's timer
            // reads this value.
            ++ProgressCount;
            if (Application != nullptr) {
                // Lets the timer tick and the window repaint between records of a long list.
                Application->ProcessMessages();
            }
        }
    } catch (...) {
        return false;
    }
    return true;
}
