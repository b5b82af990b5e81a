// Message exchange round trip: PING probes from a peer in this process to a participant
// running the message connection in another process (ibnpeer serve), through the server,
// beside the raw event latency of the same server (commit of a posted event until the
// notification reaches the main thread).
#include "exchange/IBNEvents.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tests/kit/ibnpeer_process.h"
#include "tests/kit/test_kit.h"
#include "tools/ibnpeer/exchange_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <vector>

namespace {

// Each measuring loop runs Probes + WarmUp times and drops the first WarmUp results, so a series
// holds at most Probes times.
constexpr int Probes = 200;
constexpr int WarmUp = 5;
// Participant is the --address given to ibnpeer serve and the target of every Probe; Prober is the
// address the in-process peer joins with.
const char* const Participant = "0:0:BENCH-PARTICIPANT";
const char* const Prober = "0:99:BENCH-PROBER";

// values is taken by copy so sorting leaves the caller's vector in order; the index is truncated,
// not interpolated: with 200 values, 0.5 picks index 99 and 0.95 picks index 189.
double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void Print(const char* what, const std::vector<double>& times) {
    std::printf("%-44s n=%3zu  median %8.3f ms  p95 %8.3f ms\n", what, times.size(),
                Percentile(times, 0.5), Percentile(times, 0.95));
}

// Waits on the main thread until the event pump would see WM_IBN_EVENTS.
class EventWatch : public QObject {
public:
    // A filter on the application object sees events for every receiver, so the application must
    // exist before an EventWatch is built.
    EventWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(WM_IBN_EVENTS)) {
            arrived = true;
            // Returning true consumes the event, so no other handler acts on it while the
            // benchmark waits.
            return true;
        }
        return false;
    }
    // Pumps events in slices of at most 5 ms until the filter sets arrived or 5 s pass; clearing
    // arrived afterwards makes each call count one notification, and false means a timeout.
    bool Wait() {
        QElapsedTimer clock;
        clock.start();
        while (!arrived && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        const bool got = arrived;
        arrived = false;
        return got;
    }
    bool arrived = false;
};

std::vector<double> RawEventLatency(const TestDatabase& database) {
    auto listener = database.Connect();
    // A second connection posts the event, so the commit comes from a connection other than the
    // one registered for it.
    auto poster = database.Connect();
    TIBTransaction transaction(poster.get());
    TIBSQL statement(poster.get(), &transaction);
    statement.SQL().Add("EXECUTE BLOCK AS BEGIN POST_EVENT 'BENCH'; END");
    EventWatch watch;
    RegisterEvents({"BENCH"}, listener->Handle());
    watch.Wait(); // the first queueing fires at once
    std::vector<double> times;
    for (int i = 0; i < Probes + WarmUp; ++i) {
        // The mask is cleared and the events queued again before each post, so this iteration's
        // commit is the one whose notification Wait sees.
        PendingEventMask = 0;
        QueueEvents();
        transaction.StartTransaction();
        statement.ExecQuery();
        // The clock starts after ExecQuery and before Commit, so only the commit and the delivery
        // to the main thread are timed, not the execution of POST_EVENT.
        QElapsedTimer clock;
        clock.start();
        transaction.Commit();
        // A timed-out wait adds no time, so raw can hold fewer than Probes values.
        if (watch.Wait() && i >= WarmUp) {
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    CancelEvents();
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TestDatabase database;
    // The operator created here is the login used both by ibnpeer serve and by the prober below.
    database.Execute("EXECUTE PROCEDURE XSET_OPERATOR('PEER', 'peer', 'Peer', 0, 0)");

    const std::vector<double> raw = RawEventLatency(database);

    QProcess participant;
    StartIbnpeer(participant, database, "serve", "peer", "peer", {"--address", Participant});
    // Reads output chunks until one contains "registered " or no output arrives within 15 s; the
    // probes start in either case.
    while (participant.waitForReadyRead(15000) && !participant.readAll().contains("registered ")) {
    }

    std::vector<double> roundTrips;
    int lost = 0;
    {
        // The prober lives in this block, so it is destroyed before the participant process is
        // terminated.
        TExchangePeer prober({database.ConnectionName(), database.Server().User,
                              database.Server().Password, "PEER", "peer", Prober});
        if (!prober.Join()) {
            std::cerr << "exchange_bench: " << prober.Error() << std::endl;
            return 1;
        }
        for (int i = 0; i < Probes + WarmUp; ++i) {
            // Probe waits up to 5000 ms; an empty result counts as lost even during warm-up, so
            // lost covers all Probes + WarmUp probes.
            const auto time = prober.Probe(Participant, 5000);
            if (!time) {
                ++lost;
            } else if (i >= WarmUp) {
                roundTrips.push_back(*time);
            }
        }
    }
    participant.terminate();
    participant.waitForFinished(5000);

    std::printf("Message exchange through the server (%d probes after %d warm-up)\n", Probes,
                WarmUp);
    Print("raw event: commit -> notification", raw);
    if (roundTrips.empty()) {
        std::printf("no probe came back (%d lost)\n", lost);
        return 1;
    }
    Print("PING round trip via ibnpeer serve", roundTrips);
    std::printf("lost probes: %d\n", lost);
    // Both medians come from Percentile at 0.5, e.g. 2.4 ms over 0.3 ms prints 8.0.
    std::printf("ratio round trip / raw event (median): %.1f\n",
                Percentile(roundTrips, 0.5) / Percentile(raw, 0.5));
    return 0;
}
