/*
 * Tests the database event registration against a live server: RegisterEvents binds up to 15 names
 * to a listener attachment; the library callback ORs a bit for each fired name (bit i for name i)
 * into PendingEventMask and posts WM_IBN_EVENTS with that mask to the main thread. TakeFiredEvents
 * returns the bits and queues the events again; QueueEvents only queues them, and EventsQueued is
 * true from queueing until the next callback. EventsEnabled set to 0 makes the callback only clear
 * the queued flag. The callback also takes StatementLock, so it waits for a statement in progress,
 * and CancelEvents ends the registration.
 */
#include "exchange/IBNEvents.h"
#include "login/statement_lock.h"
#include "platform/db/ib_database.h"
#include "platform/db/ib_sql.h"
#include "platform/db/ib_transaction.h"
#include "tests/kit/test_kit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Counts the WM_IBN_EVENTS messages that reach the main thread, keeping the last lParam.
class MessageCounter : public QObject {
public:
    // The filter sits on the application object, so it sees the posted message before delivery;
    // returning true consumes it.
    MessageCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~MessageCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(WM_IBN_EVENTS)) {
            ++Count;
            // The message's LParam carries the mask that the callback computed.
            LastMask = static_cast<uint32_t>(static_cast<TThreadMessage*>(event)->LParam());
            return true;
        }
        return false;
    }
    int Count = 0;
    uint32_t LastMask = 0;
};

// Posts database events from an attachment of its own, each in its own transaction.
class EventPoster {
public:
    // The poster has its own attachment, separate from the listener; its transaction and statement
    // are initialised after db_ because they are declared after it.
    explicit EventPoster(const TestDatabase& database) : db_(database.Connect()) {}
    void Post(const std::string& name) {
        // Each post is committed at once, since the server delivers a posted event only when its
        // transaction commits.
        transaction_.StartTransaction();
        statement_.SQL().Clear();
        statement_.SQL().Add("EXECUTE BLOCK AS BEGIN POST_EVENT '" + name + "'; END");
        statement_.ExecQuery();
        transaction_.Commit();
    }

private:
    std::unique_ptr<TIBDatabase> db_;
    TIBTransaction transaction_{db_.get()};
    TIBSQL statement_{db_.get(), &transaction_};
};

class Events : public testing::Test {
protected:
    void SetUp() override {
        // The enable flag and the mask are shared module state, reset around each test so no test
        // sees bits left by another.
        EventsEnabled = 1;
        PendingEventMask = 0;
    }
    void TearDown() override {
        // Cancelling in TearDown ensures the next test starts with no registration.
        CancelEvents();
        EventsEnabled = 1;
        PendingEventMask = 0;
    }

    // Runs the message loop until `done` holds or 10 s have passed.
    template <typename Done> bool WaitFor(Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 10000) {
                return false;
            }
            // Processes events for up to 5 ms, then sleeps 1 ms, so callbacks from the library
            // thread get time to post.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Registers names and takes the mask of the library's first callback, which fires at once
    // with every count 1; the events are queued again afterwards.
    void RegisterAndSettle(const std::vector<std::string>& names) {
        ASSERT_TRUE(RegisterEvents(names, Listener->Handle()));
        ASSERT_TRUE(WaitFor([&] { return Messages.Count > 0; }));
        TakeFiredEvents();
        Messages.Count = 0;
    }

    // Listener and Poster connect to Database, so it is declared before them.
    TestDatabase Database;
    std::unique_ptr<TIBDatabase> Listener = Database.Connect();
    EventPoster Poster{Database};
    MessageCounter Messages;
};

TEST_F(Events, FirstQueueingFiresOnceWithEveryEvent) {
    ASSERT_TRUE(RegisterEvents({"?5", "OW"}, Listener->Handle()));
    EXPECT_TRUE(EventsRegistered());
    EXPECT_EQ(EventCount(), 2);
    EXPECT_EQ(EventName(0), "?5");
    EXPECT_EQ(EventName(1), "OW");
    ASSERT_TRUE(WaitFor([&] { return Messages.Count > 0; }));
    // The first callback after registering sets both bits and leaves nothing queued, since the
    // mask has not been taken yet.
    EXPECT_EQ(PendingEventMask.load(), 0b11u);
    EXPECT_FALSE(EventsQueued());
}

TEST_F(Events, CallbackSetsTheBitsOfTheFiredEventsOnly) {
    RegisterAndSettle({"?5", "OW"});
    Poster.Post("OW");
    ASSERT_TRUE(WaitFor([&] { return Messages.Count > 0; }));
    // OW is the second name, so only bit 1 is set, giving 0b10.
    EXPECT_EQ(Messages.LastMask, 0b10u);
    EXPECT_EQ(TakeFiredEvents(), 0b10u);
    Poster.Post("?5");
    ASSERT_TRUE(WaitFor([&] { return Messages.Count > 1; }));
    // Taking the mask cleared it, so the second post sets only bit 0 for "?5".
    EXPECT_EQ(TakeFiredEvents(), 0b01u);
}

TEST_F(Events, TwoCallbacksBeforeThePumpGiveTheUnion) {
    RegisterAndSettle({"?5", "OW"});
    Poster.Post("?5");
    ASSERT_TRUE(WaitFor([&] { return !EventsQueued(); }));
    // QueueEvents arms the next callback, but bit 0 stays in PendingEventMask.
    QueueEvents(); // queued again, but the mask is not taken
    Poster.Post("OW");
    ASSERT_TRUE(WaitFor([&] { return Messages.Count >= 2; }));
    // The second callback adds bit 1 to the bit 0 that was never taken, so the message and the
    // mask both show 0b11.
    EXPECT_EQ(Messages.LastMask, 0b11u);
    EXPECT_EQ(PendingEventMask.load(), 0b11u);
}

TEST_F(Events, DisabledCallbackOnlyClearsQueued) {
    RegisterAndSettle({"?5", "OW"});
    ASSERT_TRUE(EventsQueued());
    EventsEnabled = 0;
    Poster.Post("OW");
    ASSERT_TRUE(WaitFor([&] { return !EventsQueued(); }));
    // Any message that was posted would be delivered here; none was posted, and the mask stayed 0.
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages.Count, 0);
    EXPECT_EQ(PendingEventMask.load(), 0u);
}

TEST_F(Events, RegisteringAgainReplacesTheRegistration) {
    RegisterAndSettle({"OLD"});
    RegisterAndSettle({"?7", "NEW"});
    EXPECT_EQ(EventCount(), 2);
    Poster.Post("OLD");
    Poster.Post("NEW");
    ASSERT_TRUE(WaitFor([&] { return Messages.Count > 0; }));
    // OLD is no longer registered; NEW is the second name of the new list, giving 0b10.
    EXPECT_EQ(TakeFiredEvents(), 0b10u);
}

TEST_F(Events, EmptyListAndCancelWhileUnregistered) {
    // Cancelling with nothing registered succeeds, and QueueEvents does nothing.
    EXPECT_TRUE(CancelEvents());
    QueueEvents();
    EXPECT_FALSE(EventsRegistered());
    RegisterAndSettle({"OW"});
    // An empty list succeeds and leaves nothing registered.
    EXPECT_TRUE(RegisterEvents({}, Listener->Handle()));
    EXPECT_FALSE(EventsRegistered());
    EXPECT_EQ(EventCount(), 0);
    EXPECT_TRUE(CancelEvents());
}

TEST_F(Events, OnlyFifteenNamesAreRegisteredAndLongNamesAreRefused) {
    std::vector<std::string> names;
    for (int i = 0; i < 17; ++i) {
        names.push_back("E" + std::to_string(i));
    }
    RegisterAndSettle(names);
    // Only the first 15 names are registered, yet EventName still returns a name past that count.
    EXPECT_EQ(EventCount(), 15);
    EXPECT_EQ(EventName(16), "E16");
    Poster.Post("E14");
    Poster.Post("E16");
    ASSERT_TRUE(WaitFor([&] { return Messages.Count > 0; }));
    // E14 sets bit 14; E16 was not registered, so it sets nothing.
    EXPECT_EQ(TakeFiredEvents(), 1u << 14);

    // A 64-character name makes the whole registration fail, with nothing left registered.
    EXPECT_FALSE(RegisterEvents({std::string(64, 'X')}, Listener->Handle()));
    EXPECT_FALSE(EventsRegistered());
}

// A callback waits for the statement in progress: it takes StatementLock too.
TEST_F(Events, CallbackWaitsForTheStatementLock) {
    RegisterAndSettle({"OW"});
    {
        std::lock_guard statement(StatementLock);
        Poster.Post("OW");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QCoreApplication::processEvents();
        EXPECT_EQ(Messages.Count, 0);
        // While the main thread holds StatementLock, the callback cannot finish: no message is
        // posted and the events stay queued until the lock is released.
        EXPECT_TRUE(EventsQueued());
    }
    ASSERT_TRUE(WaitFor([&] { return Messages.Count > 0; }));
}

// Cancelling while another attachment posts as fast as it can, once without the lock (the
// logout) and once with StatementLock held (the before-disconnect hook), many times over:
// no deadlock, no use of a released block.
TEST_F(Events, CancelDuringABurstOfPosts) {
    std::atomic<bool> stop{false};
    std::thread burst([&] {
        EventPoster poster(Database);
        while (!stop.load()) {
            poster.Post("OW");
        }
    });
    // Forty rounds of registering, taking a few callbacks and cancelling; even rounds cancel
    // without the lock and odd rounds cancel while holding it.
    for (int round = 0; round < 40; ++round) {
        ASSERT_TRUE(RegisterEvents({"?1", "OW"}, Listener->Handle()));
        for (int pumps = 0; pumps < 5; ++pumps) {
            // The result is not checked, since a round may end before the burst fires; each pass
            // clears the counter and takes the mask so the events are queued again.
            WaitFor([&] { return Messages.Count > 0; });
            Messages.Count = 0;
            TakeFiredEvents();
        }
        if (round % 2 == 0) {
            EXPECT_TRUE(CancelEvents());
        } else {
            std::lock_guard hook(StatementLock);
            EXPECT_TRUE(CancelEvents());
        }
    }
    stop = true;
    burst.join();
}

} // namespace
