// The connection data module against the real server: connecting through IBN.ini, the
// statement lock, a lost attachment, and the operator start and stop procedures.

#include "login/Crypt.h"
#include "login/IBDB.h"
#include "login/statement_lock.h"
#include "platform/system/profile.h"
#include "tests/kit/test_kit.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Members are constructed in declaration order and destroyed in reverse, so module is torn down
// before folder and db.
class Connection : public testing::Test {
protected:
    TestDatabase db{true};
    TempFolder folder;
    // Constructing it makes dmMaster point at it, as the first test checks.
    TdmMaster module;
};

// TestSettings writes the settings file with the user name scrambled by ScrambleText. A connect
// must give DatabaseName as host, colon and path, and exactly three parameters: user first,
// password second and the WIN1251 character set last.
TEST_F(Connection, ConnectsThroughIBNIniWithScrambledCredentials) {
    TestSettings settings(folder, db);
    EXPECT_EQ(ReadProfileString(settings.IniPath(), "LN", "L", ""),
              ScrambleText(db.Server().User, true));
    EXPECT_EQ(dmMaster, &module);
    ASSERT_TRUE(module.ConnectDatabase());
    EXPECT_TRUE(module.IBD.Connected());
    EXPECT_EQ(module.IBD.DatabaseName, db.Server().Host + ":" + db.Path());
    ASSERT_EQ(module.IBD.Params.size(), 3u);
    EXPECT_EQ(module.IBD.Params[0], "user_name=" + db.Server().User);
    EXPECT_EQ(module.IBD.Params[2], "lc_ctype=WIN1251");
    EXPECT_TRUE(module.CheckConnected());
}

TEST_F(Connection, SecondConnectWhileConnectedDoesNotReadTheFile) {
    TestSettings settings(folder, db);
    ASSERT_TRUE(module.ConnectDatabase());
    std::filesystem::remove(settings.IniPath());
    std::ofstream(settings.IniPath()) << "[IBN]\nPath=/nowhere.fdb\nLocation=elsewhere\n";
    // Already connected, ConnectDatabase returns true without rereading the file: the rewritten
    // file names another path, yet DatabaseName is unchanged.
    EXPECT_TRUE(module.ConnectDatabase());
    EXPECT_EQ(module.IBD.DatabaseName, db.Server().Host + ":" + db.Path());
}

TEST_F(Connection, LocalLocationOpensTheFileDirectly) {
    TestSettings windir(folder);
    // Only the L key is written under LN, with Location set to local; the connect must still
    // succeed.
    std::ofstream(windir.IniPath()) << "[IBN]\nPath=" << db.Path() << "\nLocation=local\n"
                                    << "[LN]\nL=" << ScrambleText("SYSDBA", true) << "\n";
    // With a local location DatabaseName is the bare path, without a host prefix or colon.
    ASSERT_TRUE(module.ConnectDatabase());
    EXPECT_EQ(module.IBD.DatabaseName, db.Path());
    EXPECT_TRUE(module.CheckConnected());
}

TEST_F(Connection, WrongPasswordReturnsFalse) {
    TestSettings settings(folder, db, db.Server().User, db.Server().Password + "x");
    EXPECT_FALSE(module.ConnectDatabase());
    EXPECT_FALSE(module.IBD.Connected());
    // After a refused connect the parameters stay as built, with the password in plain text rather
    // than scrambled.
    EXPECT_EQ(module.IBD.Params[1], "password=" + db.Server().Password + "x");
}

TEST_F(Connection, BadSettingsReturnFalseWithoutHanging) {
    TestSettings windir(folder);
    const std::string ini = windir.IniPath();
    // Each attempt truncates and rewrites the file, then requires a refused connect that returns
    // within the time bound.
    auto attempt = [&](const std::string& text) {
        std::ofstream(ini, std::ios::trunc) << text;
        const auto start = std::chrono::steady_clock::now();
        const bool connected = module.ConnectDatabase();
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        EXPECT_FALSE(connected) << text;
        EXPECT_LT(seconds.count(), 30.0) << text; // a hang, not a speed figure
    };
    const std::string user = "L=" + ScrambleText(db.Server().User, true) + "\n";
    const std::string password = "P=" + ScrambleText(db.Server().Password, true) + "\n";
    // no file at all: every key takes its default
    EXPECT_FALSE(module.ConnectDatabase());
    EXPECT_EQ(module.IBD.Params[0], "user_name=");
    // With every key empty, DatabaseName is only the colon that joins location and path.
    EXPECT_EQ(module.IBD.DatabaseName, ":");
    attempt("");
    attempt("[IBN]\nPath=" + db.Path() + "\nLocation=127.0.0.1\n");     // no LN keys
    attempt("[IBN]\nPath=" + db.Path() + "\n[LN]\n" + user + password); // no Location
    // Credentials written as plain text instead of through ScrambleText.
    attempt("[IBN]\nPath=" + db.Path() + "\nLocation=127.0.0.1\n[LN]\nL=SYSDBA\nP=key\n");
    // A path that does not exist, with otherwise valid settings.
    attempt("[IBN]\nPath=/no/such.fdb\nLocation=127.0.0.1\n[LN]\n" + user + password);
    attempt("[IBN]\nPath=" + db.Path() + "\nLocation=127.0.0.1/1\n[LN]\n" + user + password);
    // The location, suffix included, is copied verbatim as the prefix of DatabaseName.
    EXPECT_EQ(module.IBD.DatabaseName, "127.0.0.1/1:" + db.Path());
    // non-digit groups read as byte 0 and the like: still just a refused connect
    attempt("[IBN]\nPath=" + db.Path() + "\nLocation=127.0.0.1\n[LN]\nL=abcdefghi\nP=x\n");
    EXPECT_FALSE(module.IBD.Connected());
}

TEST_F(Connection, UnreadableSettingsFileGivesDefaults) {
    TestSettings windir(folder);
    std::filesystem::create_directory(windir.IniPath()); // a name that cannot be read as a file
    // A directory at the settings path yields the same empty defaults as a missing file, password
    // included.
    EXPECT_FALSE(module.ConnectDatabase());
    EXPECT_EQ(module.IBD.DatabaseName, ":");
    EXPECT_EQ(module.IBD.Params[1], "password=");
}

TEST_F(Connection, NestedStatementsLeaveTheLockFree) {
    TestSettings settings(folder, db);
    ASSERT_TRUE(module.ConnectDatabase());
    // BeginStatement takes StatementLock, and the same thread can begin a second statement while
    // holding it. Only the outer EndStatement frees it for another thread.
    BeginStatement(module.IBS);
    EXPECT_FALSE(StatementLockIsFreeForAnotherThread());
    module.IBS.SQL().SetText("SELECT COUNT(*) FROM AGROUPS");
    module.IBS.ExecQuery();
    BeginStatement(module.IBSR);
    module.IBSR.SQL().SetText("SELECT AG_NAME FROM AGROUPS WHERE AG_ID = 2");
    module.IBSR.ExecQuery();
    // IBTR is active while IBSR's query is open.
    EXPECT_TRUE(module.IBTR.Active());
    EXPECT_TRUE(EndStatement(module.IBSR));
    EXPECT_FALSE(StatementLockIsFreeForAnotherThread());
    // The outer query's result is still readable after the inner statement ended. It counts four
    // AGROUPS rows, the same count the abort test sees after its rollback.
    EXPECT_EQ(module.IBS.Fields(0).AsInteger(), 4);
    module.IBS.Close();
    EXPECT_TRUE(EndStatement(module.IBS));
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    // After the outer EndStatement, IBTS is no longer active.
    EXPECT_FALSE(module.IBTS.Active());
    // nothing to commit: true, and the lock is left
    StatementLock.lock();
    // The lock was taken by hand and no statement was started, yet EndStatement must still unlock
    // it.
    EXPECT_TRUE(EndStatement(module.IBS));
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
}

TEST_F(Connection, FailedCommitMakesEndStatementFalseAndReleasesTheLock) {
    // The exception and trigger make the server refuse to commit any transaction whose
    // USER_TRANSACTION context has REFUSE set to '1'. Other transactions commit normally.
    db.Execute("CREATE EXCEPTION E_NO_COMMIT 'commit refused'");
    db.Execute("CREATE TRIGGER REFUSE_COMMIT ACTIVE ON TRANSACTION COMMIT AS BEGIN "
               "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'REFUSE') = '1') THEN "
               "EXCEPTION E_NO_COMMIT; END");
    TestSettings settings(folder, db);
    ASSERT_TRUE(module.ConnectDatabase());
    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("INSERT INTO AGROUPS (AG_ID, AG_NAME) VALUES (99, 'lost')");
    module.IBS.ExecQuery();
    // This marks only the current transaction, after the insert, so the commit made by
    // EndStatement is refused.
    module.IBS.SQL().SetText(
        "SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'REFUSE', '1') FROM RDB$DATABASE");
    module.IBS.ExecQuery();
    EXPECT_FALSE(EndStatement(module.IBS));
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    // the refused work is rolled back, not committed by the next statement
    EXPECT_FALSE(module.IBTS.Active());
    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("SELECT COUNT(*) FROM AGROUPS WHERE AG_ID = 99");
    module.IBS.ExecQuery();
    // No row with AG_ID 99 exists, so the insert did not survive the refused commit.
    EXPECT_EQ(module.IBS.Fields(0).AsInteger(), 0);
    EXPECT_TRUE(EndStatement(module.IBS));
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
}

TEST_F(Connection, AbortStatementRollsBackAndReleasesTheLock) {
    TestSettings settings(folder, db);
    ASSERT_TRUE(module.ConnectDatabase());
    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("DELETE FROM AGROUPS");
    module.IBS.ExecQuery();
    // The DELETE is undone: the next statement again counts four AGROUPS rows.
    AbortStatement(module.IBS);
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("SELECT COUNT(*) FROM AGROUPS");
    module.IBS.ExecQuery();
    EXPECT_EQ(module.IBS.Fields(0).AsInteger(), 4);
    EXPECT_TRUE(EndStatement(module.IBS));
}

TEST_F(Connection, CheckConnectedIsFalseAndClosesAfterTheServerDroppedTheAttachment) {
    TestSettings settings(folder, db);
    ASSERT_TRUE(module.ConnectDatabase());
    int beforeDisconnect = 0;
    // The handler counts how often the close runs. The count must end at 1 even though the handler
    // itself probes the connection during the close.
    module.IBD.BeforeDisconnect = [&] {
        ++beforeDisconnect;
        module.IBD.TestConnected(); // the handler may probe while the close runs
    };
    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("SELECT AG_ID FROM AGROUPS");
    module.IBS.ExecQuery();
    EXPECT_TRUE(EndStatement(module.IBS));
    // The server drops the module's attachment behind its back, after the statement has ended and
    // the lock is free.
    DropAttachment(db, module.IBD.AttachmentId());
    // CheckConnected notices the lost attachment and closes the database, firing BeforeDisconnect
    // once.
    EXPECT_FALSE(module.CheckConnected());
    EXPECT_FALSE(module.IBD.Connected());
    EXPECT_EQ(beforeDisconnect, 1);
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    // the next login attempt connects again, reading the file
    EXPECT_TRUE(module.ConnectDatabase());
    EXPECT_TRUE(module.CheckConnected());
}

TEST_F(Connection, StatementOnALostAttachmentFailsAndEndStatementReleasesTheLock) {
    TestSettings settings(folder, db);
    ASSERT_TRUE(module.ConnectDatabase());
    BeginStatement(module.IBS);
    // The attachment is dropped while IBS holds the lock, so the next ExecQuery throws EIBError.
    DropAttachment(db, module.IBD.AttachmentId());
    module.IBS.SQL().SetText("SELECT AG_ID FROM AGROUPS");
    EXPECT_THROW(module.IBS.ExecQuery(), EIBError);
    // EndStatement reports false here, yet it still frees the lock and leaves IBTS inactive.
    EXPECT_FALSE(EndStatement(module.IBS));
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    EXPECT_FALSE(module.IBTS.Active());
    EXPECT_FALSE(module.CheckConnected());
}

// Connects in SetUp and wraps the two server calls shared by the operator tests. settings is a
// member, so its file lasts for the whole test.
class OperatorStart : public Connection {
protected:
    void SetUp() override {
        settings = std::make_unique<TestSettings>(folder, db);
        ASSERT_TRUE(module.ConnectDatabase());
    }
    // Runs XSTART_APP with the login, password and a fixed address, and returns the number of
    // rows. On a row it records the nickname and operator id.
    int Start(const std::string& login, const std::string& password) {
        BeginStatement(module.IBS);
        module.IBS.SQL().Clear();
        module.IBS.SQL().Add("Select ROP_NICKNAME, RRIGHT, RGRADE, OP_ID   ");
        module.IBS.SQL().Add("from XSTART_APP(:LGN,:PSW,:ADDRESS)          ");
        module.IBS.Params()[0].SetAsString(login);
        module.IBS.Params()[1].SetAsString(password);
        module.IBS.Params()[2].SetAsString("0:0:TEST");
        // On an exception the query is closed and the statement ended before rethrowing, so the
        // lock is never left held.
        try {
            module.IBS.ExecQuery();
        } catch (...) {
            module.IBS.Close();
            EndStatement(module.IBS);
            throw;
        }
        // A refused start yields zero rows rather than an error; RecordCount is read before Close.
        const int rows = module.IBS.RecordCount();
        if (rows > 0) {
            nickname = module.IBS.Fields(0).AsString();
            opId = module.IBS.Fields(3).AsInteger();
        }
        module.IBS.Close();
        EndStatement(module.IBS);
        return rows;
    }
    // Counts OPERATOR_JOURNAL rows of the given kind through its own TIBSQL on IBD and IBTS. IBS's
    // text, parameters and fields are left as they were.
    int Journal(const std::string& kind) {
        TIBSQL count(&module.IBD, &module.IBTS);
        BeginStatement(count);
        count.SQL().SetText("SELECT COUNT(*) FROM OPERATOR_JOURNAL WHERE J_KIND = :K");
        count.Params()[0].SetAsString(kind);
        count.ExecQuery();
        const int result = count.Fields(0).AsInteger();
        count.Close();
        EndStatement(count);
        return result;
    }
    std::unique_ptr<TestSettings> settings;
    std::string nickname;
    int opId = 0;
};

TEST_F(OperatorStart, KnownOperatorWithMatchingPasswordGetsOneRow) {
    EXPECT_EQ(Start("DEMO", "demo"), 1);
    EXPECT_EQ(nickname, "\xC4\xE5\xEC\xEE\xED\xF1\xF2\xF0\xE0\xF6\xE8\xEE\xED\xED\xFB\xE9 "
                        "\xEE\xEF\xE5\xF0\xE0\xF2\xEE\xF0");
    EXPECT_GT(opId, 0);
    // A wrong password, an unknown login and a password differing only in case are each refused
    // with no row.
    EXPECT_EQ(Start("DEMO", "wrong"), 0);
    EXPECT_EQ(Start("NOBODY", "demo"), 0);
    EXPECT_EQ(Start("DEMO", "DEMO"), 0);
    // One START entry for the accepted call and three REFUSED entries, one for each refused call.
    EXPECT_EQ(Journal("START"), 1);
    EXPECT_EQ(Journal("REFUSED"), 3);

    // XSTOP_APP with the same credentials and address returns one row and writes one STOP journal
    // entry.
    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("SELECT RVALUE FROM XSTOP_APP(:LGN,:PSW,:ADDRESS)");
    module.IBS.Params()[0].SetAsString("DEMO");
    module.IBS.Params()[1].SetAsString("demo");
    module.IBS.Params()[2].SetAsString("0:0:TEST");
    module.IBS.ExecQuery();
    EXPECT_EQ(module.IBS.RecordCount(), 1);
    module.IBS.Close();
    EXPECT_TRUE(EndStatement(module.IBS));
    EXPECT_EQ(Journal("STOP"), 1);
}

TEST_F(OperatorStart, CyrillicCredentialsAndNoPasswordInTheClear) {
    const std::string login = "\xC8\xC2\xC0\xCD\xCE\xC2"; // upper-case Cyrillic, CP1251
    const std::string password = "\xef\xe0\xf0\xee\xeb\xfc";
    BeginStatement(module.IBS);
    // After this call Start accepts the login with this password. The name is Ivanov, and the last
    // two arguments are passed as 2 and 3.
    module.IBS.SQL().SetText("EXECUTE PROCEDURE XSET_OPERATOR(:L, :P, :N, 2, 3)");
    module.IBS.Params()[0].SetAsString(login);
    module.IBS.Params()[1].SetAsString(password);
    module.IBS.Params()[2].SetAsString("Ivanov");
    module.IBS.ExecQuery();
    ASSERT_TRUE(EndStatement(module.IBS));
    EXPECT_EQ(Start(login, password), 1);
    // The same password without its last byte is refused.
    EXPECT_EQ(Start(login, "\xef\xe0\xf0\xee\xeb"), 0);

    BeginStatement(module.IBS);
    module.IBS.SQL().SetText("SELECT OP_HASH, OP_SALT FROM OPERATORS WHERE OP_LOGIN = :L");
    module.IBS.Params()[0].SetAsString(login);
    module.IBS.ExecQuery();
    const std::string hash = module.IBS.Fields(0).AsString();
    // Sixty-four characters is the length of a hex SHA-256 digest, as PASSWORD_HASH produces in
    // the test below.
    EXPECT_EQ(hash.size(), 64u);
    // The password bytes must not appear in the stored hash.
    EXPECT_EQ(hash.find(password), std::string::npos);
    module.IBS.Close();
    EndStatement(module.IBS);
}

TEST_F(OperatorStart, DisabledOperatorRaisesAReadableServerError) {
    // The operator is disabled directly in the table through db, bypassing the module.
    db.Execute("UPDATE OPERATORS SET OP_DISABLED = 1 WHERE OP_LOGIN = 'DEMO'");
    try {
        // Start rethrows the server exception after ending its statement, which is why the lock is
        // found free afterwards.
        Start("DEMO", "demo");
        FAIL() << "no error";
    } catch (const EIBInterBaseError& error) {
        // the message of the exception, in CP1251 like every text of the connection
        const std::string disabled = "\xEE\xF2\xEA\xEB\xFE\xF7\xE5\xED\xE0";
        EXPECT_NE(std::string(error.what()).find(disabled), std::string::npos) << error.what();
    }
    EXPECT_TRUE(StatementLockIsFreeForAnotherThread());
    // A disabled login is journalled as DISABLED and never as START.
    EXPECT_EQ(Journal("DISABLED"), 1);
    EXPECT_EQ(Journal("START"), 0);
}

// Uses its own connection and transaction, with no data module or settings file.
TEST(PasswordHash, IsSha256OfSaltAndPasswordIterated) {
    TestDatabase db;
    std::unique_ptr<TIBDatabase> database = db.Connect();
    TIBTransaction transaction(database.get());
    TIBSQL sql(database.get(), &transaction);
    transaction.StartTransaction();
    sql.SQL().SetText("SELECT SHA256_HEX('abc'), SHA256_HEX(''), PASSWORD_HASH('s', 'p', 1) "
                      "FROM RDB$DATABASE");
    sql.ExecQuery();
    // The first two expected values are the well-known SHA-256 digests of abc and of empty input.
    // They confirm SHA256_HEX before PASSWORD_HASH is checked against it.
    EXPECT_EQ(sql.Fields(0).AsString(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sql.Fields(1).AsString(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // sha256("sp")
    EXPECT_EQ(sql.Fields(2).AsString(),
              "be18b85f77fc024db379acf19e8a1ce62307ab7bb1bca395389ecfc2dafaf741");
}

} // namespace
