// The exchange end to end: ibnpeer processes talk through the server.
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tests/kit/ibnpeer_process.h"
#include "tests/kit/test_kit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The serving peer registers under Participant; the ping and send peers use Receiver as their own
// address.
const std::string Participant = "0:0:PARTICIPANT";
const std::string Receiver = "0:7:RECEIVER";

// One ibnpeer process with its output collected.
class Peer {
public:
    Peer(const TestDatabase& database, const std::string& mode, QStringList options) {
        // Merged channels put stdout and stderr into one stream, so WaitFor searches everything
        // the peer prints.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        StartIbnpeer(process_, database, QString::fromStdString(mode), "peer", "peer", options);
    }
    ~Peer() {
        // A peer still running is asked to stop, given 5 s, and then killed, so no process
        // outlives its test.
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }

    // Waits until the output holds text; false after timeoutMs.
    bool WaitFor(const std::string& text, int timeoutMs = 15000) {
        // Polls in steps of up to 100 ms; on timeout or when the process has exited, it reads once
        // more so text printed just before the exit is still found.
        QElapsedTimer clock;
        clock.start();
        while (Output().find(text) == std::string::npos) {
            if (clock.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning) {
                Read();
                return Output().find(text) != std::string::npos;
            }
            process_.waitForReadyRead(100);
            Read();
        }
        return true;
    }
    int Finish() {
        // Waits up to 60 s, reads the last output and returns the exit code.
        process_.waitForFinished(60000);
        Read();
        return process_.exitCode();
    }
    const std::string& Output() {
        Read();
        return output_;
    }
    // The registration number the peer printed.
    int RegNo() {
        // Parses the integer that follows the first " as " in the output; for output "registered
        // as 12", the result is 12. Gives -1 when " as " is absent.
        const auto at = Output().find(" as ");
        return at == std::string::npos ? -1 : std::stoi(output_.substr(at + 4));
    }

private:
    // Appends whatever the process has printed since the last read, so output_ keeps growing.
    void Read() { output_ += process_.readAll().toStdString(); }

    QProcess process_;
    std::string output_;
};

class ExchangeEndToEnd : public testing::Test {
protected:
    ExchangeEndToEnd() {
        // The PEER operator is created before any peer starts; StartIbnpeer uses the matching
        // credentials "peer"/"peer".
        Database.Execute("EXECUTE PROCEDURE XSET_OPERATOR('PEER', 'peer', 'Peer', 0, 0)");
    }

    std::unique_ptr<Peer> Serve(QStringList options = {}) {
        auto peer = std::make_unique<Peer>(
            Database, "serve",
            QStringList{"--address", QString::fromStdString(Participant)} << options);
        // Serve returns only after the participant reports that it is registered, so other peers
        // can reach it.
        EXPECT_TRUE(peer->WaitFor("registered ")) << peer->Output();
        return peer;
    }

    int WaitingRequests() {
        // A separate connection and transaction are used, so only committed requests are counted.
        auto db = Database.Connect();
        TIBTransaction transaction(db.get());
        TIBSQL statement(db.get(), &transaction);
        transaction.StartTransaction();
        statement.SQL().Add("SELECT COUNT(*) FROM IBN_REQUESTS");
        statement.ExecQuery();
        const int count = statement.Fields(0).AsInteger();
        transaction.Commit();
        return count;
    }

    TestDatabase Database;
};

TEST_F(ExchangeEndToEnd, ProbeComesBackFromTheParticipant) {
    auto participant = Serve();
    Peer ping(Database, "ping",
              {"--to", QString::fromStdString(Participant), "--count", "3", "--address",
               QString::fromStdString(Receiver)});
    EXPECT_EQ(ping.Finish(), 0) << ping.Output();
    // All three probes sent by ping came back.
    EXPECT_NE(ping.Output().find("returned=3"), std::string::npos) << ping.Output();
    // The participant logs the probe it answered, along with the receiver's address.
    EXPECT_TRUE(participant->WaitFor("answered probe from " + Receiver));
}

TEST_F(ExchangeEndToEnd, FrameUnderTheParticipantsAddressReachesItsReceiver) {
    auto participant = Serve();
    Peer send(Database, "send",
              {"--to", QString::fromStdString(Participant), "--sender",
               QString::fromStdString(Participant), "--receiver", QString::fromStdString(Receiver),
               "--command", "HELLO", "--data", "abc", "--address", QString::fromStdString(Receiver),
               "--listen-ms", "4000"});
    EXPECT_EQ(send.Finish(), 0) << send.Output();
    // The send peer listens for 4 s and prints the frame it receives under the participant's
    // address, with sender, receiver, command and data intact.
    EXPECT_NE(send.Output().find("frame sender=" + Participant + " receiver=" + Receiver +
                                 " command=HELLO data=abc"),
              std::string::npos)
        << send.Output();
}

// The participant's event callback waits for the statement that holds the lock; the probe is
// answered after it, and not lost.
TEST_F(ExchangeEndToEnd, EventDuringAStatementWaitsForIt) {
    // --busy-ms makes the participant run a 3 s statement that holds the lock; the probe arrives
    // during it.
    auto participant = Serve({"--busy-ms", "3000"});
    ASSERT_TRUE(participant->WaitFor("busy start"));
    Peer ping(Database, "ping",
              {"--to", QString::fromStdString(Participant), "--timeout-ms", "15000", "--address",
               QString::fromStdString(Receiver)});
    EXPECT_EQ(ping.Finish(), 0) << ping.Output();
    ASSERT_TRUE(participant->WaitFor("answered probe"));
    const std::string& output = participant->Output();
    // The answer is logged only after the busy statement has ended.
    EXPECT_LT(output.find("busy end"), output.find("answered probe")) << output;
}

// A request stored without its event is not fetched on "OW"; the "?" event fetches it.
TEST_F(ExchangeEndToEnd, OwEventIsIgnored) {
    auto participant = Serve();
    // The request row is written directly by the test, so no event announces it.
    Database.Execute("INSERT INTO IBN_REQUESTS (RQ_ID, RQ_TARGET, RQ_SENDER_ID, RQ_DATA) "
                     "VALUES (GEN_ID(GEN_IBN_REQUEST, 1), '" +
                     Participant +
                     "', 1, x'48000000000000000000000000000000000000000000000004000000050000000f00"
                     "000000000000303a393a58000000303a303a5041525449434950414e54004e4f5445"
                     "00000000')");
    Database.Execute("EXECUTE BLOCK AS BEGIN POST_EVENT 'OW'; END");
    QElapsedTimer clock;
    clock.start();
    // The event loop is pumped for 1.5 s, giving the peer time to react to OW; the request is
    // still waiting afterwards.
    while (clock.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(WaitingRequests(), 1);

    // The event name is "?" followed by the participant's registration number, which makes it
    // fetch the waiting request.
    Database.Execute("EXECUTE BLOCK AS BEGIN POST_EVENT '?" + std::to_string(participant->RegNo()) +
                     "'; END");
    EXPECT_TRUE(participant->WaitFor("command=NOTE")) << participant->Output();
    EXPECT_EQ(WaitingRequests(), 0);
}

} // namespace
