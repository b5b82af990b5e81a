// The converter's data operations against the real server: access groups, emptying the
// tables, the staff import with its failures, exact card values and a lost connection.

#include "converter/DM0.h"
#include "converter/converter_state.h"
#include "login/IBDB.h"
#include "login/statement_lock.h"
#include "platform/app/application.h"
#include "platform/app/timer.h"
#include "platform/db/ib_transaction.h"
#include "platform/text/cp1251.h"
#include "tests/kit/test_kit.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

// The extremes of int64_t and 2^53+1 are values that lose precision if a conversion goes through
// double or a plain literal.
constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t TwoPow53Plus1 = (int64_t{1} << 53) + 1;

// Test texts are written in UTF-8 and turned into the single-byte CP1251 text that the converter
// and the database compare.
std::string Cp1251(const char* utf8) {
    return QStringToCp1251(QString::fromUtf8(utf8));
}

TStaffRecord Staff(int32_t id, const std::string& last, const std::string& first,
                   const std::string& middle, int64_t card) {
    return TStaffRecord{id, last, first, middle, card};
}

class DataOperations : public testing::Test {
protected:
    // GroupList, GroupId, ProgressCount and StaffList are the converter's shared state, rebuilt
    // for each test; GroupId 7 is the group that InsertStaff writes into each card.
    void SetUp() override {
        ASSERT_TRUE(master.ConnectDatabase());
        GroupList = std::make_unique<TIntStrList>();
        GroupId = 7;
        ProgressCount = 0;
        StaffList = std::make_unique<TStaffList>();
    }
    void TearDown() override {
        // Each operation, whether it succeeds or fails, must release the statement lock; this
        // check runs after every test.
        EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
        StaffList.reset();
        GroupList.reset();
    }

    // Reads go through the test database's own connection, so they see only what the converter has
    // committed.
    Rows Select(const std::string& sql) const { return db.Select(sql); }
    std::string Count(const std::string& table) const {
        return Select("SELECT COUNT(*) FROM " + table)[0][0];
    }
    void AddStaff(const std::vector<TStaffRecord>& records) {
        for (const TStaffRecord& record : records) {
            // A failed AddRec ends only this helper, but gtest still marks the test as failed.
            ASSERT_TRUE(StaffList->AddRec(record));
        }
    }

    // Members are built in this order: settings use folder and db, and the converter objects come
    // after the settings.
    TestDatabase db;
    TempFolder folder;
    TestSettings settings{folder, db};
    TApplication application;
    TdmMaster master;
    TDM dm;
};

TEST_F(DataOperations, LoadGroupsWithoutRowsIsTrueAndEmpty) {
    EXPECT_TRUE(dm.LoadGroups());
    EXPECT_EQ(GroupList->Count(), 0);
    // The exact statement text is checked; it is left in ibsMain after the call.
    EXPECT_EQ(dm.ibsMain.SQL().Text(), "SELECT AG_ID, AG_NAME\nFROM  AGROUPS");
}

TEST_F(DataOperations, LoadGroupsTrimsNamesMergesEqualNamesAndReadsNullsAsZeroAndEmpty) {
    db.Execute(Cp1251("INSERT INTO AGROUPS VALUES (1, '  Охрана ')"));
    db.Execute(Cp1251("INSERT INTO AGROUPS VALUES (2, 'оХРАНА')"));
    db.Execute(Cp1251("INSERT INTO AGROUPS VALUES (NULL, 'Гости')"));
    db.Execute("INSERT INTO AGROUPS VALUES (3, NULL)");
    ASSERT_TRUE(dm.LoadGroups());
    ASSERT_EQ(GroupList->Count(), 3);
    // The NULL name reads as empty text, which sorts first in the list.
    EXPECT_EQ(GroupList->IndexOf(""), 0);
    EXPECT_EQ(GroupList->Items(0)->Value, 3);
    const int guests = GroupList->IndexOf(Cp1251("Гости"));
    ASSERT_GE(guests, 0);
    // A NULL id reads as 0.
    EXPECT_EQ(GroupList->Items(guests)->Value, 0);
    // Lookup ignores case, so the rows "  Охрана " and "оХРАНА" were merged into one entry.
    const int guards = GroupList->IndexOf(Cp1251("ОХРАНА"));
    ASSERT_GE(guards, 0);
    EXPECT_EQ(GroupList->Strings(guards), Cp1251("Охрана")); // the first text, trimmed
    EXPECT_EQ(GroupList->Items(guards)->Value, 2);           // the id of the row read last
}

TEST_F(DataOperations, DeleteAllEmptiesCardDefinitionsOwnersAndCards) {
    db.Execute("INSERT INTO CARDSDEF (CD_ID, CD_VALUE) VALUES (1, 5)");
    db.Execute("INSERT INTO OWNER (OW_LASTNAME) VALUES ('A')");
    db.Execute("INSERT INTO CARDS VALUES (1, 1, 5)");
    EXPECT_TRUE(DeleteAll());
    EXPECT_EQ(Count("CARDSDEF"), "0");
    EXPECT_EQ(Count("OWNER"), "0");
    EXPECT_EQ(Count("CARDS"), "0");
}

TEST_F(DataOperations, DeleteAllStopsWhenTheServerRefusesToDeleteOwners) {
    db.Execute("INSERT INTO CARDSDEF (CD_ID, CD_VALUE) VALUES (1, 5)");
    db.Execute("INSERT INTO OWNER (OW_LASTNAME) VALUES ('A')");
    db.Execute("INSERT INTO OWNER (OW_LASTNAME) VALUES ('B')");
    db.Execute("INSERT INTO CARDS VALUES (1, 1, 5)");
    db.Execute("CREATE EXCEPTION KEEP_OWNERS 'owners are kept'");
    // Each delete from OWNER raises an exception, so that step fails on the server.
    db.Execute("CREATE TRIGGER OWNER_BD FOR OWNER BEFORE DELETE AS "
               "BEGIN EXCEPTION KEEP_OWNERS; END");
    EXPECT_FALSE(DeleteAll());
    // CARDSDEF is emptied and committed first; the run stops at OWNER, so both owners and the card
    // remain.
    EXPECT_EQ(Count("CARDSDEF"), "0");
    EXPECT_EQ(Count("OWNER"), "2");
    EXPECT_EQ(Count("CARDS"), "1");
    EXPECT_EQ(dm.ibsMain.SQL().Text(), "DELETE FROM OWNER"); // DeleteCards never ran
}

TEST_F(DataOperations, InsertStaffWritesOneOwnerAndOneCardPerRecordInListOrder) {
    // List order is that of the id texts: 1, 10, 2, 3.
    AddStaff({Staff(2, Cp1251("Петров"), Cp1251("Пётр"), Cp1251("Петрович"), TwoPow53Plus1),
              Staff(10, Cp1251("Ёлкина"), Cp1251("Юлия"), "", Int64Max),
              Staff(1, Cp1251("Иванов"), Cp1251("Иван"), Cp1251("Иванович"), -1),
              Staff(3, "Smith", "John", "J", Int64Min)});
    ASSERT_TRUE(InsertStaff());
    // ProgressCount goes up once for each record fully written.
    EXPECT_EQ(ProgressCount, 4);
    const Rows owners =
        Select("SELECT OW_ID, OW_LASTNAME, OW_FIRSTNAME, OW_MIDDLENAME FROM OWNER ORDER BY OW_ID");
    const Rows expectedNames = {{Cp1251("Иванов"), Cp1251("Иван"), Cp1251("Иванович")},
                                {Cp1251("Ёлкина"), Cp1251("Юлия"), ""},
                                {Cp1251("Петров"), Cp1251("Пётр"), Cp1251("Петрович")},
                                {"Smith", "John", "J"}};
    ASSERT_EQ(owners.size(), 4u);
    for (size_t i = 0; i < owners.size(); ++i) {
        EXPECT_EQ(Rows({{owners[i][1], owners[i][2], owners[i][3]}}), Rows({expectedNames[i]}));
    }
    const Rows cards = Select("SELECT CA_OW_ID, CA_AG_ID, CA_VALUE FROM CARDS ORDER BY CA_OW_ID");
    const int64_t expectedCards[] = {-1, Int64Max, TwoPow53Plus1, Int64Min};
    ASSERT_EQ(cards.size(), 4u);
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i],
                  std::vector<std::string>({owners[i][0], "7", std::to_string(expectedCards[i])}));
    }
}

TEST_F(DataOperations, CardValuesAreWrittenAsDecimalTextAndStoredExactly) {
    const struct {
        int64_t card;
        const char* line;
    } cases[] = {
        {1234567, "VALUES (15, 3, 1234567)"},
        {-1, "VALUES (15, 3, -1)"},
        {TwoPow53Plus1, "VALUES (15, 3, 9007199254740993)"},
        {Int64Max, "VALUES (15, 3, 9223372036854775807)"},
        // The plain literal of the smallest value is stored as 0 by a dialect-1 connection.
        {Int64Min, "VALUES (15, 3, -9223372036854775807-1)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dm.InsertCard(15, 3, c.card)) << c.line;
        // InsertCard leaves a two-line statement: the column list, then a VALUES line with the
        // card written as decimal text.
        ASSERT_EQ(dm.ibsMain.SQL().Count(), 2);
        EXPECT_EQ(dm.ibsMain.SQL()[0], "INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE)");
        EXPECT_EQ(dm.ibsMain.SQL()[1], c.line);
        const Rows stored = Select("SELECT CA_VALUE FROM CARDS");
        EXPECT_EQ(stored, Rows({{std::to_string(c.card)}})) << c.line;
        // Cards are cleared after each case, so the next SELECT sees only the new row.
        db.Execute("DELETE FROM CARDS");
    }
}

TEST_F(DataOperations, InsertStaffOfAnEmptyListIsTrueAndRunsNoStatement) {
    EXPECT_TRUE(InsertStaff());
    EXPECT_EQ(ProgressCount, 0);
    EXPECT_EQ(dm.ibsMain.SQL().Count(), 0);
    // An empty list never starts the transaction.
    EXPECT_FALSE(master.IBTS.Active());
}

TEST_F(DataOperations, AFailingCardStopsTheRunAndKeepsWhatWasCommitted) {
    db.Execute("CREATE EXCEPTION BAD_CARD 'card refused'");
    // The trigger rejects only the value 666, which is the second record's card.
    db.Execute("CREATE TRIGGER CARDS_BI FOR CARDS BEFORE INSERT AS "
               "BEGIN IF (NEW.CA_VALUE = 666) THEN EXCEPTION BAD_CARD; END");
    AddStaff(
        {Staff(1, "A", "a", "", 100), Staff(2, "B", "b", "", 666), Staff(3, "C", "c", "", 300)});
    EXPECT_FALSE(InsertStaff());
    // Only the first record finished; owner B was written and committed before its card was
    // refused, and C was never reached.
    EXPECT_EQ(ProgressCount, 1);
    EXPECT_EQ(Select("SELECT OW_LASTNAME FROM OWNER ORDER BY OW_ID"), Rows({{"A"}, {"B"}}));
    EXPECT_EQ(Select("SELECT O.OW_LASTNAME, C.CA_VALUE FROM CARDS C "
                     "JOIN OWNER O ON O.OW_ID = C.CA_OW_ID"),
              Rows({{"A", "100"}}));
    // After the failure no transaction is left active.
    EXPECT_FALSE(master.IBTS.Active());
}

TEST_F(DataOperations, AnOwnerIdOfZeroOrBelowFailsAtTheFirstRecord) {
    for (const char* generator : {"-1", "-10"}) {
        db.Execute("DELETE FROM OWNER");
        // Both settings put the generator below one, so the first owner id drawn is zero or below.
        db.Execute(std::string("SET GENERATOR GEN_OWNER_ID TO ") + generator);
        ProgressCount = 0;
        AddStaff({Staff(1, "A", "a", "", 1)});
        EXPECT_FALSE(InsertStaff()) << generator;
        EXPECT_EQ(ProgressCount, 0) << generator;
        EXPECT_EQ(Count("OWNER"), "1") << generator; // the owner insert itself is committed
        EXPECT_EQ(Count("CARDS"), "0") << generator;
        // The list is emptied so the next round starts again with a single record.
        StaffList->Clear();
    }
}

TEST_F(DataOperations, ALostConnectionEndsTheRunPromptlyAndFreesTheLock) {
    std::vector<TStaffRecord> records;
    for (int32_t id = 1; id <= 200; ++id) {
        records.push_back(Staff(id, "L" + std::to_string(id), "F", "M", id));
    }
    AddStaff(records);
    // The attachment id is taken before the run, so the timer can drop exactly this connection on
    // the server.
    const long long attachment = master.IBD.AttachmentId();
    bool dropped = false;
    TTimer killer;
    killer.SetInterval(5);
    // Every 5 ms while InsertStaff runs, the timer checks whether three records are done and then
    // drops the connection once; dropped keeps it from happening again.
    killer.OnTimer = [&] {
        if (!dropped && ProgressCount >= 3) {
            dropped = true;
            DropAttachment(db, attachment);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    // The run must fail rather than hang; fewer than 200 records shows it stopped early.
    EXPECT_FALSE(InsertStaff());
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(dropped);
    EXPECT_LT(ProgressCount, 200);
    EXPECT_LT(seconds.count(), 30.0); // a hang, not a speed figure
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    // Every operation on the dead attachment fails the same way and frees the lock.
    EXPECT_FALSE(dm.LoadGroups());
    // GetLastOwnerId reports failure as -1.
    EXPECT_EQ(dm.GetLastOwnerId(), -1);
    EXPECT_FALSE(DeleteAll());
    EXPECT_FALSE(dm.InsertCard(1, 1, 1));
}

} // namespace
