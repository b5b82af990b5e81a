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
