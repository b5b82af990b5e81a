#pragma once

#include "converter/SData.h"
#include "platform/app/data_module.h"
#include "platform/db/ib_sql.h"

#include <cstdint>
#include <string>

// The converter's statements against the access-control database. Each operation runs one
// statement in a transaction of its own under the statement lock (BeginStatement ...
// EndStatement / AbortStatement) and turns every failure into false (or -1); none shows
// anything. ibsMain works on the connection and the read-write transaction of dmMaster, so
// the module is created after dmMaster and freed before it.
class TDM : public TDataModule {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    TIBSQL ibsMain;

    // Adds every access group to GroupList: the trimmed name (empty when null) with its id
    // (0 when null). True also when there is no group; false on any failure or without a
    // GroupList.
    bool LoadGroups();
    bool DeleteCardsDef();
    bool DeleteOwners();
    bool DeleteCards();
    // One new OWNER row with the record's names; the database assigns its OW_ID.
    bool InsertOwner(const TStaffRecord& record);
    // The largest OW_ID; -1 when OWNER is empty or on any failure.
    int32_t GetLastOwnerId();
    // One new CARDS row; the values are written into the statement as decimal text.
    bool InsertCard(int32_t ownerId, int32_t groupId, int64_t card);

private:
    template <class Fill> bool RunWriting(Fill fill);
    template <class Read> bool RunReading(Read read);

    std::string valuesLine_; // the literal line of InsertCard, kept to reuse its storage
};

// Appends the decimal text of value as a literal of the statement text. The smallest 64-bit
// value is written as an expression: a dialect-1 connection parses its literal as a number
// that overflows and stores 0.
void AppendDecimalLiteral(std::string& line, int64_t value);

// The process's converter data module; null while none exists.
extern TDM* DM;

// Empties CARDSDEF, OWNER and CARDS in this order, each in its own transaction; stops at the
// first failure. True only when all three succeeded.
bool DeleteAll();

// Writes every entry of StaffList, in list order, as one OWNER row and one CARDS row for the
// group GroupId, counting each complete record in ProgressCount and letting pending window
// messages run after it. Stops with false at the first failure, keeping what was committed;
// an empty list gives true without any statement. False without a StaffList or a DM.
bool InsertStaff();
