/*
 * Runs a participant of the exchange from the command line. Join opens the database, registers the
 * operator through XSTART_APP, sets up the connection and starts pumping; Post and Probe are meant
 * for after a successful Join, and the destructor calls XSTOP_APP when XSTART_APP accepted the
 * operator. Fired database events reach Pump both from a 250 ms timer and from WM_IBN_EVENTS
 * messages caught by the event filter. The connection then delivers each frame to SeeFrame, which
 * marks an awaited probe as returned and passes the frame on to OnFrame. Probe and RunFor run the
 * Qt event loop themselves, so frames arrive while they wait.
 */
#include "tools/ibnpeer/exchange_peer.h"

#include "exchange/IBNEvents.h"
#include "exchange/frame_writer.h"
#include "login/statement_lock.h"
#include "platform/db/close_blob_entry.h"
#include "platform/db/ib_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

namespace {

constexpr int PumpIntervalMs = 250;
constexpr std::string_view ProbeCommand = "PING";

} // namespace

TExchangePeer::TExchangePeer(TPeerSettings settings)
    : settings_(std::move(settings)), participant_(settings_.Address, settings_.Address, nullptr) {
    database_.SQLDialect = 1;
    // The filter catches WM_IBN_EVENTS anywhere in the application and runs Pump for it.
    QCoreApplication::instance()->installEventFilter(this);
    connect(&pumpTimer_, &QTimer::timeout, this, [this] { Pump(); });
    // Connection errors go to OnError, and are dropped while it is unset.
    connection_.ShowError = [this](const std::string& text) {
        if (OnError) {
            OnError(text);
        }
    };
}

TExchangePeer::~TExchangePeer() {
    // The filter goes first and events are disabled, so nothing calls Pump while the peer is being
    // torn down.
    QCoreApplication::instance()->removeEventFilter(this);
    EventsEnabled = 0;
    CancelEvents();
    // Failures are swallowed because a destructor must not throw; EndStatement runs on both paths.
    if (started_) {
        try {
            BeginStatement(statement_);
            statement_.SQL().Clear();
            statement_.SQL().Add("SELECT RVALUE FROM XSTOP_APP(:LGN,:PSW,:ADDRESS)");
            statement_.Params()[0].SetAsString(settings_.Login);
            statement_.Params()[1].SetAsString(settings_.Password);
            statement_.Params()[2].SetAsString(settings_.Address);
            statement_.ExecQuery();
            EndStatement(statement_);
        } catch (...) {
            EndStatement(statement_);
        }
    }
}

bool TExchangePeer::Join() {
    try {
        database_.DatabaseName = settings_.Database;
        database_.Params = {"user_name=" + settings_.DatabaseUser,
                            "password=" + settings_.DatabasePassword, "lc_ctype=WIN1251"};
        database_.Open();
        CloseBlobEntry = LookUpCloseBlobEntry();

        BeginStatement(statement_);
        // The statement is ended before the rethrow, and the outer catch turns the failure into
        // error_.
        try {
            statement_.SQL().Clear();
            statement_.SQL().Add("SELECT OP_ID FROM XSTART_APP(:LGN,:PSW,:ADDRESS)");
            statement_.Params()[0].SetAsString(settings_.Login);
            statement_.Params()[1].SetAsString(settings_.Password);
            statement_.Params()[2].SetAsString(settings_.Address);
            statement_.ExecQuery();
            // The operator counts as accepted when XSTART_APP returns at least one row.
            started_ = statement_.RecordCount() > 0;
        } catch (...) {
            EndStatement(statement_);
            throw;
        }
        EndStatement(statement_);
        if (!started_) {
            error_ = "the operator's login or password was refused";
            return false;
        }

        participant_.OperatorRecord().Login = settings_.Login;
        participant_.OperatorRecord().Password = settings_.Password;
        connection_.Setup(&participant_, 3, true);
        // Every frame the dispatcher hands over goes through SeeFrame, so probe returns are seen.
        connection_.Dispatcher->OnFrame = [this](const FrameView& view) { SeeFrame(view); };
        if (connection_.RegNo < 0) {
            error_ = "the address was not registered";
            return false;
        }
        // Events and the pump timer start only after every step above has succeeded.
        EventsEnabled = 1;
        pumpTimer_.start(PumpIntervalMs);
        return true;
    } catch (const std::exception& failure) {
        error_ = failure.what();
        return false;
    }
}

int32_t TExchangePeer::Post(const std::string& target, const std::vector<uint8_t>& frame) {
    return connection_.PostRequest(target, frame.data(), static_cast<uint32_t>(frame.size()));
}

std::optional<double> TExchangePeer::Probe(const std::string& target, int timeoutMs) {
    // Each probe carries a new sequence number, so a late return of an earlier probe does not
    // match.
    awaitedProbe_ = std::to_string(++probeSequence_);
    probeReturned_ = false;
    QElapsedTimer clock;
    clock.start();
    const auto frame = BuildFrame(settings_.Address, target, ProbeCommand, awaitedProbe_);
    // A negative result from the post counts as a failed probe.
    if (Post(target, frame) < 0) {
        return std::nullopt;
    }
    // Events are processed in slices of up to 10 ms, so Pump and SeeFrame run while the timeout is
    // checked on each pass.
    while (!probeReturned_ && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    if (!probeReturned_) {
        return std::nullopt;
    }
    // Nanoseconds over 1e6 give milliseconds with a fraction: 1,500,000 ns gives 1.5.
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void TExchangePeer::RunFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    stopped_ = false;
    // A negative ms runs until stopped_ is set; stopped_ is cleared on entry.
    while (!stopped_ && (ms < 0 || clock.elapsed() < ms)) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

void TExchangePeer::RunLongStatement(int ms) {
    // StatementLock is held for the whole sleep, so anything that takes it waits that long.
    std::lock_guard statement(StatementLock);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool TExchangePeer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(WM_IBN_EVENTS)) {
        Pump();
        // Returning true consumes the event, so no other handler sees it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Takes the fired events, queues them again and lets the connection fetch.
void TExchangePeer::Pump() {
    const uint32_t mask = TakeFiredEvents();
    // A zero mask means no event fired since the last call.
    if (mask == 0) {
        return;
    }
    try {
        connection_.DispatchEvents(mask);
    } catch (const std::exception& failure) {
        if (OnError) {
            OnError(failure.what());
        }
    }
}

void TExchangePeer::SeeFrame(const FrameView& view) {
    // A probe counts as returned only with the PING command, our own address as sender and data
    // equal to the awaited number.
    if (view.Command == ProbeCommand && view.Sender == settings_.Address &&
        std::string_view(reinterpret_cast<const char*>(view.Data), view.DataLength()) ==
            awaitedProbe_) {
        probeReturned_ = true;
    }
    // Every frame, probe returns included, is then passed to OnFrame.
    if (OnFrame) {
        OnFrame(view);
    }
}
