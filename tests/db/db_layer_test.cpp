// The database client layer against the real server: statements, parameters, fields, BLOBs,
// errors and the 64-bit card values through a dialect-1 connection.

#include "platform/db/ib_blob.h"
#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tests/kit/test_kit.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

class Layer : public testing::Test {
protected:
    // The statement is bound to both the connection and the transaction, so it is made after them;
    // the transaction is started last because a statement on a transaction that was never started
    // is refused (see the error test below).
    void SetUp() override {
        database = db.Connect();
        transaction = std::make_unique<TIBTransaction>(database.get());
        sql = std::make_unique<TIBSQL>(database.get(), transaction.get());
        transaction->StartTransaction();
    }
    // Close comes first so a statement whose cursor is still open can take new text; changing the
    // text also drops the prepared statement, as the preparation test shows.
    void Run(const std::string& text) {
        sql->Close();
        sql->SQL().SetText(text);
        sql->ExecQuery();
    }

    TestDatabase db{true};
    // Members are destroyed in reverse order of declaration, so the statement goes first, then the
    // transaction, then the connection they both point to.
    std::unique_ptr<TIBDatabase> database;
    std::unique_ptr<TIBTransaction> transaction;
    std::unique_ptr<TIBSQL> sql;
};

TEST_F(Layer, SelectFetchesTheFirstRowAndCountsTheRows) {
    Run("SELECT AG_ID, AG_NAME FROM AGROUPS ORDER BY AG_ID");
    EXPECT_TRUE(sql->Open());
    // ExecQuery on a SELECT opens the cursor and fetches the first row, so the count is 1 here and
    // grows only as Next fetches more rows.
    EXPECT_EQ(sql->RecordCount(), 1);
    EXPECT_FALSE(sql->Eof());
    EXPECT_EQ(sql->Fields(0).AsInteger(), 1);
    // FieldByName matches the column name regardless of case: "ag_name" finds AG_NAME.
    EXPECT_EQ(sql->FieldByName("ag_name").AsString(), "\xD1\xEE\xF2\xF0\xF3\xE4\xED\xE8\xEA\xE8");
    int rows = 1;
    // Next past the last row sets Eof; starting from the first row, three more fetches succeed, so
    // rows ends at 4, matching RecordCount.
    while (true) {
        sql->Next();
        if (sql->Eof()) {
            break;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(sql->RecordCount(), 4);
    sql->Close();
    EXPECT_FALSE(sql->Open());

    // A query with no rows leaves Eof set at once and the count at 0.
    Run("SELECT AG_ID FROM AGROUPS WHERE AG_ID < 0");
    EXPECT_EQ(sql->RecordCount(), 0);
    EXPECT_TRUE(sql->Eof());
}

TEST_F(Layer, NamedParametersInOrderOfAppearanceAndEveryOneOfAName) {
    // The literal text ':NOT_A_PARAM' is stored as data; the SELECT later checks it comes back
    // unchanged and was not taken for a parameter.
    Run("INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (10, ':NOT_A_PARAM')");
    sql->SQL().Clear();
    sql->SQL().Add("SELECT AG_NAME, ':X' AS Q /* :Y */ FROM AGROUPS");
    sql->SQL().Add("WHERE AG_ID = :ID OR AG_ID = :Other -- :Z");
    sql->SQL().Add("OR AG_ID = :id");
    // Only ID, Other and id count: the parser skips ':X' inside quotes, :Y inside a block comment
    // and :Z after a line comment, and keeps one entry for each place a name appears, names
    // upper-cased.
    ASSERT_EQ(sql->Params().Count(), 3);
    EXPECT_EQ(sql->Params()[0].Name(), "ID");
    EXPECT_EQ(sql->Params()[1].Name(), "OTHER");
    // ByName ignores case and sets every parameter of that name, so the third one (written :id)
    // also reads 10.
    sql->Params().ByName("Id").SetAsInteger(10);
    EXPECT_EQ(sql->Params()[2].AsInteger(), 10);
    // The string "-5" goes into an integer comparison; no row has that id, so only row 10 matches.
    sql->Params()[1].SetAsString("-5");
    sql->ExecQuery();
    EXPECT_EQ(sql->RecordCount(), 1);
    EXPECT_EQ(sql->Fields(0).AsString(), ":NOT_A_PARAM");
    EXPECT_EQ(sql->FieldByName("Q").AsString(), ":X");
}

TEST_F(Layer, NullsReadAsZeroEmptyTextAndCharLosesTrailingBlanks) {
    Run("INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (NULL, NULL)");
    // CAST to CHAR(6) pads 'ab  ' to six characters; AsString returns it with the trailing blanks
    // removed.
    Run("SELECT AG_ID, AG_NAME, CAST('ab  ' AS CHAR(6)) FROM AGROUPS WHERE AG_ID IS NULL");
    ASSERT_EQ(sql->RecordCount(), 1);
    EXPECT_TRUE(sql->Fields(0).IsNull());
    EXPECT_EQ(sql->Fields(0).AsInteger(), 0);
    EXPECT_EQ(sql->Fields(1).AsString(), "");
    EXPECT_EQ(sql->Fields(2).AsString(), "ab");
    // A NULL field read as a quad gives the all-zero value.
    EXPECT_EQ(sql->Fields(1).AsQuad(), TISC_Quad{});

    sql->Close();
    sql->SQL().SetText("INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (:ID, :NAME)");
    sql->Params()[0].SetAsInteger(20);
    sql->Params()[1].SetAsString("x");
    // Setting null after a value wins: the stored name is NULL, not "x".
    sql->Params()[1].SetIsNull(true);
    sql->ExecQuery();
    Run("SELECT AG_NAME FROM AGROUPS WHERE AG_ID = 20");
    EXPECT_TRUE(sql->Fields(0).IsNull());
}

TEST_F(Layer, KeepsTheStatementPreparedWhileItsTextIsUnchanged) {
    auto fill = [this](const char* where) {
        sql->Close();
        sql->SQL().Clear();
        sql->SQL().Add("SELECT COUNT(*) FROM AGROUPS");
        sql->SQL().Add(where);
    };
    fill("WHERE AG_ID > 1");
    sql->ExecQuery();
    EXPECT_EQ(sql->Fields(0).AsInteger(), 3);
    // The server handle is kept so the test can show that running the same text again reuses this
    // statement rather than preparing a new one.
    const isc_stmt_handle handle = sql->Handle();
    fill("WHERE AG_ID > 1");
    // Adding the same lines again leaves the statement prepared, since its text did not change.
    EXPECT_TRUE(sql->Prepared());
    transaction->Commit(); // a prepared statement outlives its transaction
    transaction->StartTransaction();
    sql->ExecQuery();
    EXPECT_EQ(sql->Handle(), handle);
    EXPECT_EQ(sql->Fields(0).AsInteger(), 3);
    // Different text drops the preparation, and the next ExecQuery prepares it again.
    fill("WHERE AG_ID > 2");
    EXPECT_FALSE(sql->Prepared());
    sql->ExecQuery();
    EXPECT_EQ(sql->Fields(0).AsInteger(), 2);
}

TEST_F(Layer, ServerErrorsCarryTheServersText) {
    try {
        Run("SELECT NO_SUCH_COLUMN FROM AGROUPS");
        FAIL() << "no error";
    } catch (const EIBInterBaseError& error) {
        // The message from the server names the unknown column, and the server's SQL code is kept
        // on the exception.
        EXPECT_NE(std::string(error.what()).find("NO_SUCH_COLUMN"), std::string::npos)
            << error.what();
        EXPECT_EQ(error.SQLCode(), -206);
    }
    // An unknown field name is refused by the client layer with EIBClientError, not a server
    // error.
    EXPECT_THROW(sql->FieldByName("NOPE"), EIBClientError);
    // This transaction is never started, so ExecQuery fails on the client side before anything
    // reaches the server.
    TIBTransaction idle(database.get());
    TIBSQL unready(database.get(), &idle);
    unready.SQL().Add("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(unready.ExecQuery(), EIBClientError);
}

TEST_F(Layer, CardValuesOfSixtyFourBitsAreExact) {
    // 2^53+1 is the first integer a double cannot hold, so these values pass only if no step goes
    // through floating point.
    const int64_t values[] = {-1, (int64_t{1} << 53) + 1, std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    sql->SQL().SetText("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (:O, 1, :V)");
    for (int i = 0; i < 4; ++i) {
        sql->Params().ByName("O").SetAsInteger(i);
        sql->Params().ByName("V").SetAsInt64(values[i]);
        sql->ExecQuery();
    }
    // Literal text as a dialect-1 statement writes it: exact except the smallest value,
    // whose literal the dialect-1 parser cannot hold; written as an expression it is exact.
    Run("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (10, 1, -1)");
    // 9007199254740993 is 2^53+1.
    Run("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (11, 1, 9007199254740993)");
    Run("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (12, 1, 9223372036854775807)");
    Run("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (13, 1, "
        "-9223372036854775807-1)");
    // Rows come back as owners 0 to 3 and then 10 to 13, so the list of expected values runs
    // through the four values twice.
    Run("SELECT CA_OW_ID, CA_VALUE FROM CARDS ORDER BY CA_OW_ID");
    EXPECT_EQ(sql->Fields(1).SQLType(), SQL_INT64);
    for (int64_t expected :
         {values[0], values[1], values[2], values[3], values[0], values[1], values[2], values[3]}) {
        ASSERT_FALSE(sql->Eof());
        EXPECT_EQ(sql->Fields(1).AsInt64(), expected);
        // AsString gives the exact decimal text of the 64-bit value.
        EXPECT_EQ(sql->Fields(1).AsString(), std::to_string(expected));
        sql->Next();
    }
    EXPECT_TRUE(sql->Eof());
}

TEST_F(Layer, BlobsAreWrittenInSegmentsAndReadBackWhole) {
    std::string data(40000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        // The pattern includes zero bytes (i = 0 gives 0) and values up to 250, so the read-back
        // checks binary data with embedded NULs; for example, i = 36 gives 252 % 251 = 1.
        data[i] = static_cast<char>(i * 7 % 251);
    }
    Run("CREATE TABLE BLOBS (ID INTEGER, B BLOB SUB_TYPE 0)");
    // The table is committed and a fresh transaction is started before the blob and the row are
    // written into it.
    transaction->Commit();
    transaction->StartTransaction();
    TIBBlob blob;
    ASSERT_TRUE(blob.Create(*database, *transaction)) << blob.ErrorText();
    // 40000 bytes are written in one call; the client splits them into segments.
    blob.Write(data.data(), static_cast<int64_t>(data.size()));
    ASSERT_TRUE(blob.Close());
    sql->Close();
    sql->SQL().SetText("INSERT INTO BLOBS (ID, B) VALUES (1, :B)");
    // The closed blob's id is what gets bound to the BLOB column.
    sql->Params()[0].SetAsQuad(blob.Id());
    sql->ExecQuery();
    Run("SELECT B FROM BLOBS WHERE ID = 1");
    TIBBlob reader;
    ASSERT_TRUE(reader.Open(*database, *transaction, sql->Fields(0).AsQuad()));
    // The length is read from the blob itself, and ReadAll joins every segment back into one
    // string.
    EXPECT_EQ(reader.TotalLength(), 40000);
    EXPECT_EQ(reader.ReadAll(), data);
    EXPECT_TRUE(reader.Close());

    // An id that refers to no blob: Open reports failure through its result and ErrorText rather
    // than by throwing.
    TISC_Quad bogus{};
    bogus.gds_quad_high = 12345;
    bogus.gds_quad_low = 678;
    TIBBlob missing;
    EXPECT_FALSE(missing.Open(*database, *transaction, bogus));
    EXPECT_FALSE(missing.ErrorText().empty());
}

TEST_F(Layer, TransactionsAreListedAndClosingEndsThem) {
    TIBTransaction second(database.get());
    // The connection lists its transactions in order of creation: the fixture's one first, then
    // second.
    ASSERT_EQ(database->TransactionCount(), 2);
    EXPECT_EQ(database->Transactions(0), transaction.get());
    EXPECT_EQ(database->Transactions(1), &second);
    {
        TIBTransaction third(database.get());
        EXPECT_EQ(database->TransactionCount(), 3);
    }
    // Destroying third removes it from the list, and an index past the end gives nullptr.
    EXPECT_EQ(database->Transactions(2), nullptr);

    int before = 0;
    database->BeforeDisconnect = [&] { ++before; };
    Run("SELECT AG_ID FROM AGROUPS");
    // Close calls BeforeDisconnect once, ends the active transaction, closes and unprepares the
    // statement that had an open cursor, and then disconnects.
    database->Close();
    EXPECT_EQ(before, 1);
    EXPECT_FALSE(transaction->Active());
    EXPECT_FALSE(sql->Open());
    EXPECT_FALSE(sql->Prepared());
    EXPECT_FALSE(database->TestConnected());
}

} // namespace
