/*
 * Tests the application object: component creation and newest-first destruction, main-form
 * tracking, how Run ends, thread messages reaching the OnMessage hook, and timers. Each test
 * starts from a fresh TApplication in the fixture. Tests that enter the loop schedule their steps
 * with QTimer single shots, which fire inside Run.
 */
#include "platform/app/application.h"
#include "platform/app/data_module.h"
#include "platform/app/thread_message.h"
#include "platform/app/timer.h"
#include "platform/ui/form.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr unsigned TestMessage = WM_USER + 2000;

// Each test gets a fresh application object; a guard timer ends a loop that would hang.
class ApplicationTest : public testing::Test {
protected:
    // The guard ends the loop from inside after guardMs, so a broken Run cannot hang the suite;
    // the flag turns that rescue into a failure.
    void RunWithGuard(int guardMs = 3000) {
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            app->Terminate();
        });
        guard.start(guardMs);
        app->Run();
        EXPECT_FALSE(guardFired) << "Run did not return by itself";
    }

    std::unique_ptr<TApplication> app = std::make_unique<TApplication>();
};

struct LoggingModule : TDataModule {
    LoggingModule(std::vector<std::string>& log, std::string name) {
        OnCreate = [&log, name] { log.push_back("create " + name); };
        OnDestroy = [&log, name] { log.push_back("destroy " + name); };
    }
};

struct LoggingForm : TForm {
    LoggingForm(std::vector<std::string>& log, std::string name) {
        OnDestroy = [&log, name] { log.push_back("destroy " + name); };
    }
};
} // namespace

TEST_F(ApplicationTest, ComponentsAreDestroyedNewestFirstAndTheFirstFormIsTheMainWindow) {
    std::vector<std::string> log;
    // Data modules log their creation and forms only their destruction, so no form create line is
    // expected.
    app->CreateForm<LoggingModule>(log, "dmMaster");
    auto* splash = app->CreateForm<LoggingForm>(log, "fmSplash");
    app->CreateForm<LoggingModule>(log, "DM");
    auto* scForm = app->CreateForm<LoggingForm>(log, "SCForm");
    // splash is the first form created, so it becomes the main form even though a module was
    // created before it.
    EXPECT_EQ(app->MainForm(), splash);

    // Freeing splash logs its destruction at once and leaves no main form; reset then destroys the
    // rest newest first: SCForm, DM, dmMaster.
    app->Free(splash);
    EXPECT_EQ(app->MainForm(), nullptr);
    app.reset();

    const std::vector<std::string> expected = {"create dmMaster", "create DM",  "destroy fmSplash",
                                               "destroy SCForm",  "destroy DM", "destroy dmMaster"};
    EXPECT_EQ(log, expected);
    (void)scForm;
}

TEST_F(ApplicationTest, AFailingDestroyHandlerIsReportedAndTheOthersStillGo) {
    std::vector<std::string> log;
    std::vector<std::string> reported;
    app->OnException = [&](const std::exception& error) { reported.push_back(error.what()); };
    app->CreateForm<LoggingModule>(log, "first");
    // failing is created after first, so newest-first destruction runs its throwing handler before
    // first's. The report and a last log line of destroy first show that the loop went on.
    auto* failing = app->CreateForm<TDataModule>();
    failing->OnDestroy = [] { throw std::runtime_error("stop failed"); };
    app->DestroyComponents();
    EXPECT_EQ(reported, std::vector<std::string>{"stop failed"});
    EXPECT_EQ(log.back(), "destroy first");
}

TEST_F(ApplicationTest, RunWithoutMainWindowReturnsAtOnce) {
    // A data module alone gives no main form, so Run has no window to wait for.
    app->CreateForm<TDataModule>();
    RunWithGuard();
}

TEST_F(ApplicationTest, TerminateBeforeRunMakesRunReturnAtOnce) {
    app->CreateForm<TForm>();
    app->Terminate();
    RunWithGuard();
    EXPECT_TRUE(app->Terminated());
}

TEST_F(ApplicationTest, ClosingTheMainWindowEndsRunButAnotherWindowDoesNot) {
    auto* mainForm = app->CreateForm<TForm>();
    auto* other = app->CreateForm<TForm>();
    bool otherClosedWhileRunning = false;
    // Fires inside Run's loop at 20 ms. Closing the other form must leave the application running;
    // only closing the main form ends Run.
    QTimer::singleShot(20, [&] {
        other->Show();
        other->Close();
        otherClosedWhileRunning = !app->Terminated();
        mainForm->Close();
    });
    RunWithGuard();
    EXPECT_TRUE(otherClosedWhileRunning);
    EXPECT_FALSE(mainForm->isVisible());
}

TEST_F(ApplicationTest, MainWindowRefusingToCloseKeepsRunning) {
    auto* mainForm = app->CreateForm<TForm>();
    int asked = 0;
    // The first query refuses (asked becomes 1) and the second allows (asked becomes 2), so the
    // second Close ends Run.
    mainForm->OnCloseQuery = [&](bool& canClose) { canClose = ++asked > 1; };
    QTimer::singleShot(20, [&] {
        mainForm->Close();
        EXPECT_FALSE(app->Terminated());
        EXPECT_TRUE(mainForm->isVisible());
        mainForm->Close();
    });
    RunWithGuard();
    EXPECT_EQ(asked, 2);
}

TEST_F(ApplicationTest, ThreadMessageReachesTheHookOnTheMainThreadAndStopsWhenHandled) {
    // A receiver's own filter runs after the application's hook: it sees what passes on.
    struct PassedOn : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == static_cast<QEvent::Type>(TestMessage) ? 1 : 0;
            return false;
        }
    } passedOn;
    QCoreApplication::instance()->installEventFilter(&passedOn);
    // Qt calls the most recently installed filter first, so recreating the application after
    // passedOn puts its hook ahead.
    app.reset(); // the hook must be the filter installed last, so it runs first
    app = std::make_unique<TApplication>();

    std::vector<std::intptr_t> seen;
    bool onMainThread = true;
    bool markHandled = true;
    app->OnMessage = [&](QEvent* message, bool& handled) {
        if (message->type() != static_cast<QEvent::Type>(TestMessage)) {
            return;
        }
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        seen.push_back(static_cast<TThreadMessage*>(message)->LParam());
        handled = markHandled;
    };

    std::atomic<bool> posted{false};
    // Posting from another thread lets the test check delivery on the main thread; join ensures
    // the post is done before the wait loop.
    std::thread poster([&] { posted = PostThreadMessage(TestMessage, 0, 0x5); });
    poster.join();
    EXPECT_TRUE(posted);
    QElapsedTimer waited;
    waited.start();
    // Calls HandleMessage for up to 2 s, stopping as soon as the hook has seen the message.
    while (seen.empty() && waited.elapsed() < 2000) {
        app->HandleMessage();
    }
    EXPECT_EQ(seen, std::vector<std::intptr_t>{0x5});
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(passedOn.count, 0);

    // Now the hook leaves the message unhandled, so it passes on to passedOn's filter, whose count
    // becomes 1.
    markHandled = false;
    ASSERT_TRUE(PostThreadMessage(TestMessage, 0, 0x6));
    app->ProcessMessages();
    EXPECT_EQ(seen.back(), 0x6);
    EXPECT_EQ(passedOn.count, 1);
    QCoreApplication::instance()->removeEventFilter(&passedOn);
}

TEST_F(ApplicationTest, PostThreadMessageRefusesNumbersOutsideTheProgramRange) {
    // Both numbers are expected to be refused, while WM_USER + 2000 above is accepted.
    EXPECT_FALSE(PostThreadMessage(999, 0, 0));
    EXPECT_FALSE(PostThreadMessage(70000, 0, 0));
}

TEST_F(ApplicationTest, TimerFiresWhileEnabledAndStopsWhenDisabled) {
    TTimer timer;
    int fired = 0;
    timer.SetInterval(10);
    timer.OnTimer = [&] {
        // Disables the timer on the third firing. At 10 ms intervals, 300 ms would give far more
        // than 3 firings if disabling did not stop it.
        if (++fired == 3) {
            timer.SetEnabled(false);
        }
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300) {
        app->ProcessMessages();
        QThread::msleep(5);
    }
    EXPECT_EQ(fired, 3);
}
