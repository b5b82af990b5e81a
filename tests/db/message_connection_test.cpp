#include "exchange/IBNEvents.h"
#include "exchange/frame_writer.h"
#include "exchange/message_connection.h"
#include "login/statement_lock.h"
#include "platform/db/ib_error.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tests/kit/test_kit.h"
#include "tools/ibnpeer/exchange_peer.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string AddressA = "0:5:HOST-A";
const std::string AddressB = "0:6:HOST-B";

struct Seen {
    std::string Sender;
    std::string Command;
    std::string Data;
};

class Exchange : public testing::Test {
protected:
    Exchange() {
        Database.Execute("EXECUTE PROCEDURE XSET_OPERATOR('PEER', 'peer', 'Peer', 0, 0)");
    }

    std::unique_ptr<TExchangePeer> Join(const std::string& address) {
        TPeerSettings settings{Database.ConnectionName(),
                               Database.Server().User,
                               Database.Server().Password,
                               "PEER",
                               "peer",
                               address};
        auto peer = std::make_unique<TExchangePeer>(settings);
        EXPECT_TRUE(peer->Join()) << peer->Error();
        return peer;
    }

    // Runs a select on a fresh attachment and returns its first column as an integer.
    int32_t Scalar(const std::string& sql) {
        auto db = Database.Connect();
        TIBTransaction transaction(db.get());
        TIBSQL statement(db.get(), &transaction);
        transaction.StartTransaction();
        statement.SQL().Add(sql);
        statement.ExecQuery();
        const int32_t value = statement.Fields(0).AsInteger();
        transaction.Commit();
        return value;
    }

    TestDatabase Database;
};

// An attachment of its own that runs one statement per transaction, as another program's
// attachment would.
class Attachment {
public:
    explicit Attachment(const TestDatabase& database) : database_(database.Connect()) {}

    // The first column of the first row, or nothing when there is no row.
    std::optional<int32_t> Run(const std::string& sql) {
        TIBTransaction transaction(database_.get());
        TIBSQL statement(database_.get(), &transaction);
        transaction.StartTransaction();
        statement.SQL().Add(sql);
        statement.ExecQuery();
        std::optional<int32_t> value;
        if (statement.RecordCount() > 0) {
            value = statement.Fields(0).AsInteger();
        }
        statement.Close();
        transaction.Commit();
        return value;
    }
    TIBDatabase& Database() { return *database_; }

private:
    std::unique_ptr<TIBDatabase> database_;
};

std::string StartText(const std::string& address, const std::string& password = "peer") {
    return "SELECT OP_ID FROM XSTART_APP('PEER', '" + password + "', '" + address + "')";
}

std::string StopText(const std::string& address) {
    return "SELECT RVALUE FROM XSTOP_APP('PEER', 'peer', '" + address + "')";
}

// The call of the message connection, with its literal NULL credentials.
std::string RegistrationText(int mode, const std::string& address) {
    return "SELECT RVALUE FROM IBN_REGISTRATION(NULL,NULL," + std::to_string(mode) + ",'" +
           address + "')";
}

std::vector<Seen>* Watch(TExchangePeer& peer) {
    auto* seen = new std::vector<Seen>;
    peer.OnFrame = [seen](const FrameView& view) {
        seen->push_back({std::string(view.Sender), std::string(view.Command),
                         std::string(reinterpret_cast<const char*>(view.Data), view.DataLength())});
    };
    return seen;
}

TEST_F(Exchange, RegistrationGivesANumberAndSubscribesToItsEvent) {
    auto a = Join(AddressA);
    ASSERT_GE(a->RegNo(), 0);
    EXPECT_TRUE(EventsRegistered());
    ASSERT_EQ(EventCount(), 2);
    EXPECT_EQ(EventName(0), "?" + std::to_string(a->RegNo()));
    EXPECT_EQ(EventName(1), "OW");

    const int32_t first = a->RegNo();
    a.reset();
    auto again = Join(AddressA);
    EXPECT_EQ(again->RegNo(), first);
    EXPECT_TRUE(again->Connection().RegisterAbonent(2));
    EXPECT_FALSE(again->Connection().RegisterAbonent(2));
}

// The registration takes no credentials: an attachment registers or removes only an address
// at which it has started a program itself and not stopped it since. Each case runs on a
// fresh attachment while the participant at AddressA stays joined.
TEST_F(Exchange, OnlyTheAttachmentThatStartedAnAddressRegistersIt) {
    const std::string started = "0:7:STARTED";
    const std::string refusedStart = "0:8:REFUSED";
    const std::string neverStarted = "0:9:NEVER";
    struct Case {
        const char* what;
        std::vector<std::string> before;
        int mode;
        std::string address;
        bool granted;
    };
    const Case cases[] = {
        {"another's address", {}, 0, AddressA, false},
        {"another's address removed", {}, 2, AddressA, false},
        {"an address never started", {}, 0, neverStarted, false},
        {"a refused start", {StartText(refusedStart, "wrong")}, 0, refusedStart, false},
        {"a started address", {StartText(started)}, 0, started, true},
        {"a started address, another's removed", {StartText(started)}, 2, AddressA, false},
        {"a stopped address", {StartText(started), StopText(started)}, 0, started, false},
        {"a stopped address removed",
         {StartText(started), RegistrationText(0, started), StopText(started)},
         2,
         started,
         false},
    };
    auto a = Join(AddressA);
    ASSERT_GE(a->RegNo(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attachment other(Database);
        for (const std::string& step : c.before) {
            other.Run(step);
        }
        const std::optional<int32_t> result = other.Run(RegistrationText(c.mode, c.address));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result >= 0, c.granted) << *result;
    }

    EXPECT_EQ(Scalar("SELECT RA_ID FROM IBN_ABONENTS WHERE RA_ADDRESS = '" + AddressA + "'"),
              a->RegNo());
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IBN_ABONENTS WHERE RA_ADDRESS NOT IN ('" + AddressA +
                     "', '" + started + "')"),
              0);
    EXPECT_TRUE(a->Connection().RegisterAbonent(0));
}

// As at a program's login: the start's row is read on one transaction, not committed yet,
// and the message connection registers on another transaction of the same attachment.
TEST_F(Exchange, AStartNotYetCommittedLetsItsAttachmentRegister) {
    Attachment own(Database);
    TIBTransaction startTransaction(&own.Database());
    TIBSQL start(&own.Database(), &startTransaction);
    startTransaction.StartTransaction();
    start.SQL().Add(StartText(AddressB));
    start.ExecQuery();
    ASSERT_EQ(start.RecordCount(), 1);

    TIBTransaction exchangeTransaction(&own.Database());
    TIBSQL exchange(&own.Database(), &exchangeTransaction);
    TIBNAbonent participant(AddressB, AddressB, nullptr);
    TIBNConnection connection(exchange);
    connection.Setup(&participant, 3, true);
    EXPECT_GE(connection.RegNo, 0);
    EXPECT_TRUE(EventsRegistered());
    CancelEvents();
    start.Close();
    startTransaction.Commit();

    // Another attachment sees neither the start nor the right to register.
    Attachment other(Database);
    EXPECT_EQ(other.Run(RegistrationText(2, AddressB)), -1);
}

TEST_F(Exchange, ProceduresRefuseStrangers) {
    auto a = Join(AddressA);
    EXPECT_EQ(
        Scalar("SELECT RVALUE FROM IBN_POSTREQUEST('PEER', 'wrong', '" + AddressA + "', 'x')"), -2);
    EXPECT_EQ(Scalar("SELECT RVALUE FROM IBN_POSTREQUEST('PEER', 'peer', '0:0:NOBODY', 'x')"), -1);
    EXPECT_EQ(Scalar("SELECT RVALUE FROM IBN_ACCEPTREQUEST('PEER', 'wrong', '" + AddressA + "')"),
              -2);
    // The operator has started no program at AddressB: its requests stay unread.
    Database.Execute("EXECUTE PROCEDURE XSET_OPERATOR('OTHER', 'other', 'Other', 0, 0)");
    EXPECT_EQ(Scalar("SELECT RVALUE FROM IBN_ACCEPTREQUEST('OTHER', 'other', '" + AddressA + "')"),
              -3);
}

// Frames posted while the receiver does not fetch wait for it, come back to back in posting
// order (a large one intact across many BLOB segments) and are delivered once.
TEST_F(Exchange, RequestsWaitAndAreDeliveredOnceInOrder) {
    auto a = Join(AddressA);
    auto b = Join(AddressB);
    std::unique_ptr<std::vector<Seen>> seen(Watch(*a));
    std::string big(40000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7);
    }
    EXPECT_GT(b->Post(AddressA, BuildFrame(AddressB, AddressA, "FIRST", "1")), 0);
    EXPECT_GT(b->Post(AddressA, BuildFrame(AddressB, AddressA, "BIG", big)), 0);

    a->Connection().FetchRequests();
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_EQ((*seen)[0].Command, "FIRST");
    EXPECT_EQ((*seen)[1].Command, "BIG");
    EXPECT_EQ((*seen)[1].Data, big);

    a->Connection().FetchRequests();
    EXPECT_EQ(seen->size(), 2u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IBN_REQUESTS"), 0);
}

TEST_F(Exchange, OnlyTheQuestionMarkEventFetches) {
    auto a = Join(AddressA);
    auto b = Join(AddressB);
    std::unique_ptr<std::vector<Seen>> seen(Watch(*a));
    b->Post(AddressA, BuildFrame(AddressB, AddressA, "NOTE", "n"));

    a->Connection().DispatchEvents(0b10);
    EXPECT_TRUE(seen->empty());
    a->Connection().DispatchEvents(0b11);
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ((*seen)[0].Command, "NOTE");
}

// The procedures write: on a read-only transaction the post fails with the server's text,
// stores nothing and leaves StatementLock free.
TEST_F(Exchange, PostOnAReadOnlyTransactionFailsCleanly) {
    auto a = Join(AddressA);
    auto db = Database.Connect();
    TIBTransaction readOnly(db.get());
    readOnly.Params = {"read"};
    TIBSQL statement(db.get(), &readOnly);
    TIBNConnection connection(statement);
    TIBNAbonent participant(AddressB, AddressB, nullptr);
    participant.OperatorRecord().Login = "PEER";
    participant.OperatorRecord().Password = "peer";
    connection.Setup(&participant, 3, false);

    const auto frame = BuildFrame(AddressB, AddressA, "NOTE", "n");
    EXPECT_THROW(
        connection.PostRequest(AddressA, frame.data(), static_cast<uint32_t>(frame.size())),
        EIBInterBaseError);
    bool lockFree = false;
    std::thread([&] {
        lockFree = StatementLock.try_lock();
        if (lockFree) {
            StatementLock.unlock();
        }
    }).join();
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM IBN_REQUESTS"), 0);
}

} // namespace
