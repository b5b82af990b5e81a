// The startup gate and its login window as real widgets on the offscreen platform, logging in
// against the real server: the command-line login, the attempts counted down in the window,
// the messages, the fallback check, Escape, and the check for a running copy.

#include "exchange/IBNEvents.h"
#include "login/IBDB.h"
#include "login/IBSplash.h"
#include "platform/app/application.h"
#include "platform/app/running_instance.h"
#include "tests/kit/test_kit.h"
#include "tests/kit_ui/modal_answer.h"
#include "tests/kit_ui/widget_grab.h"
#include "tools/ibnini/ibn_ini_file.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives LoginGate, the startup gate, on real widgets against a real server, with its command line
// and its process end replaced by test hooks so each outcome can be seen without leaving the test.
// The fixture points ProgramArguments at TestArguments and EndProcess at RecordProcessEnd, and
// puts both back afterwards. A Steps queue feeds keys and typed credentials into the login window
// from the event loop that LoginGate runs while it waits, so steps must be started before
// LoginGate is called. Each test then checks the window's counter, the messages caught by a
// ModalAnswerer, and what Ended recorded.
const QString Title = QStringLiteral("Омелта->Сирмента");
const QString ClosingCaption = QStringLiteral("Завершение работы программы");

// Handed to the gate in place of the real command line. Each test sets it before calling
// LoginGate, and the fixture clears it, so a test that sets nothing gives the gate no arguments.
std::vector<std::string> TestArguments;
// Has the shape ProgramArguments expects, so it can be installed in its place. It returns a copy,
// so a later change to TestArguments reaches only later calls.
std::vector<std::string> ReadTestArguments() {
    return TestArguments;
}

// What the gate's end of the process saw.
struct ProcessEnd {
    // calls stays 0 unless the gate ends the process. The other fields are snapshots taken at that
    // moment, and exitCode's -1 means no end was recorded.
    int calls = 0;
    int exitCode = -1;
    bool connected = false;
    bool eventsRegistered = false;
};
// Reset by the fixture for every test, so counts never carry over between tests.
ProcessEnd Ended;
// Stands in for EndProcess and does not exit. It records the code, and whether the connection and
// the event registration were still alive at the end, which shows what the gate tore down first.
// dmMaster may already be null here, hence the check.
void RecordProcessEnd(int exitCode) {
    ++Ended.calls;
    Ended.exitCode = exitCode;
    Ended.connected = dmMaster != nullptr && dmMaster->IBD.Connected();
    Ended.eventsRegistered = EventsRegistered();
}

// Steps run one after another from the event loop that the gate runs while it waits.
class Steps : public QObject {
public:
    // Replaces any pending steps and schedules the first one 50 ms later. The timers fire only
    // inside a running event loop, so the steps run from whatever loop is active then, normally
    // the gate's.
    void Start(std::vector<std::function<void()>> steps) {
        queue_.assign(steps.begin(), steps.end());
        QTimer::singleShot(50, this, &Steps::Next);
    }
    // True once every step has been taken, or when none were given.
    bool Done() const { return queue_.empty(); }

private:
    // Takes one step and then re-arms a 20 ms timer instead of looping, so the gate can handle
    // each step's effect (a refusal, a counter change) before the next one arrives. The tick after
    // the last step finds the queue empty and stops.
    void Next() {
        if (queue_.empty()) {
            return;
        }
        // The step is copied before it is popped, so the callable stays alive while it runs.
        const std::function<void()> step = queue_.front();
        queue_.pop_front();
        step();
        QTimer::singleShot(20, this, &Steps::Next);
    }
    std::deque<std::function<void()>> queue_;
};

// Sends only a key press, with no release, straight to the login edit. The window has KeyPreview
// on, so Return and Escape reach its own key handling from there.
void Press(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(fmSplash->edLogin, &press);
}

// Builds one window attempt: fill both edits, then press Return. The strings are captured by value
// because the step runs after the caller has returned.
std::function<void()> Attempt(const QString& login, const QString& password) {
    return [login, password] {
        fmSplash->edLogin->setText(login);
        fmSplash->medPassword->setText(password);
        Press(Qt::Key_Return);
    };
}

class LoginGateTest : public testing::Test {
protected:
    LoginGateTest() {
        EventsEnabled = 1;
        TestArguments.clear();
        Ended = ProcessEnd();
        // The gate reads its arguments and ends the process through these two hooks. The
        // destructor restores both.
        ProgramArguments = ReadTestArguments;
        EndProcess = RecordProcessEnd;
        // The window's lblTitle must show this title, as the first test checks.
        app.SetTitle(Title);
        // A gate that never ends its loop fails the test instead of hanging it.
        QTimer::singleShot(20000, &steps, [] { AbortLogin = true; });
    }
    // The argument source is restored from processArguments_, taken at construction. EndProcess is
    // put back to EndProcessCleanly directly.
    ~LoginGateTest() override {
        ProgramArguments = processArguments_;
        EndProcess = EndProcessCleanly;
        // Keeps an event registration made by the gate from outliving the test.
        CancelEvents();
    }

    // Settings that lead to no database, with the given fallback credentials.
    void UnreachableDatabase(const std::string& fallbackLogin = "",
                             const std::string& fallbackPassword = "") {
        // Uses the real server's host and credentials with a database path that does not exist, so
        // the connection fails on the path alone. The fallback pair is stored with them for the
        // offline check.
        TIBNIniSettings unreachable;
        unreachable.Path = "/nowhere/none.fdb";
        unreachable.Location = db.Server().Host;
        unreachable.User = db.Server().User;
        unreachable.Password = db.Server().Password;
        unreachable.FallbackLogin = fallbackLogin;
        unreachable.FallbackPassword = fallbackPassword;
        WriteIBNIni(settings.IniPath(), unreachable);
    }

    // Member initialisers run before the constructor body replaces ProgramArguments, so this holds
    // the earlier source for the destructor.
    decltype(ProgramArguments) processArguments_ = ProgramArguments;
    TestDatabase db{true};
    TempFolder folder;
    // settings is built from folder and db. Members are constructed in declaration order, so both
    // exist by then.
    TestSettings settings{folder, db};
    TApplication app;
    // Also the context object of the 20 s abort timer, so that timer dies with the fixture.
    Steps steps;
};

// Uses isVisibleTo the window rather than isVisible, so a control counts by its own state even
// when the window itself is hidden.
bool Shown(QWidget* control) {
    return control->isVisibleTo(fmSplash);
}

TEST_F(LoginGateTest, WindowControlsPlacesAndPicture) {
    TestArguments = {"DEMO", "demo"};
    // A command-line login makes the gate return with the window built, so its geometry can be
    // checked against fixed numbers.
    ASSERT_TRUE(LoginGate(false, true, false, 0));
    EXPECT_EQ(fmSplash->size(), QSize(459, 300));
    EXPECT_TRUE(fmSplash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(fmSplash->KeyPreview());
    EXPECT_EQ(fmSplash->Image1->geometry(), QRect(0, 0, 459, 300));
    EXPECT_EQ(fmSplash->Image1->pixmap().size(), QSize(459, 300));
    EXPECT_EQ(fmSplash->edLogin->geometry(), QRect(152, 275, 97, 17));
    EXPECT_EQ(fmSplash->edLogin->maxLength(), 10);
    EXPECT_EQ(fmSplash->medPassword->geometry(), QRect(328, 277, 57, 10));
    EXPECT_EQ(fmSplash->medPassword->maxLength(), 12);
    EXPECT_EQ(fmSplash->medPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(fmSplash->medPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                        nullptr, fmSplash->medPassword),
              '*');
    EXPECT_EQ(fmSplash->Label6->pos(), QPoint(13, 270));
    EXPECT_EQ(fmSplash->Label7->pos(), QPoint(250, 271));
    EXPECT_EQ(fmSplash->lblCount->pos(), QPoint(426, 264));
    EXPECT_EQ(fmSplash->lblCount->text(), "3");
    EXPECT_EQ(fmSplash->lblTitle->text(), Title);
    EXPECT_EQ(fmSplash->lblTitle->geometry(), QRect(7, 8, 444, 253));
    EXPECT_EQ(fmSplash->pnWarning->geometry(), QRect(7, 8, 438, 37));
    EXPECT_TRUE(fmSplash->lbWarning->text().startsWith(
        QStringLiteral("ВНИМАНИЕ! Соединенние с базой не установлено.\nДля продолжения")));

    // A command-line login leaves the login controls and the warning hidden, so they are forced on
    // for the picture.
    fmSplash->VisibleControls(true);
    fmSplash->pnWarning->show();
    fmSplash->edLogin->setText(QStringLiteral("DEMO"));
    fmSplash->medPassword->setText(QStringLiteral("demo"));
    EXPECT_FALSE(GrabToPng(fmSplash, QStringLiteral("login_window")).isEmpty());
}

TEST_F(LoginGateTest, CommandLineLoginDoesNotShowTheLoginControlsNorTagTheProgram) {
    // The login is given in lower case and the password in upper case. The login still succeeds,
    // and Operator.Login reads DEMO.
    TestArguments = {"demo", "DEMO"};
    EXPECT_TRUE(LoginGate(false, true, false, 0));
    ASSERT_NE(dmMaster, nullptr);
    ASSERT_NE(fmSplash, nullptr);
    EXPECT_TRUE(fmSplash->isVisible());
    for (QWidget* control :
         {static_cast<QWidget*>(fmSplash->edLogin), static_cast<QWidget*>(fmSplash->medPassword),
          static_cast<QWidget*>(fmSplash->lblCount), static_cast<QWidget*>(fmSplash->Label6),
          static_cast<QWidget*>(fmSplash->Label7)}) {
        EXPECT_FALSE(Shown(control)) << control->objectName().toStdString();
    }
    EXPECT_FALSE(Shown(fmSplash->pnWarning));
    EXPECT_EQ(dmMaster->Operator.Login, "DEMO");
    EXPECT_EQ(app.MainForm(), nullptr); // the login window never becomes the main window
    EXPECT_EQ(Ended.calls, 0);
    // With these arguments the gate leaves no window tag behind, unlike the last call in the
    // running-copy test.
    EXPECT_FALSE(FindTaggedInstance(WindowTag()));
}

TEST_F(LoginGateTest, RefusedCommandLineLoginLeavesThreeAttemptsInTheWindow) {
    TestArguments = {"DEMO", "wrong"};
    bool controlsShown = false;
    QString countBefore;
    // The first step runs while the window waits after the refused command-line login. At that
    // point the controls are visible, the counter still reads 3 and Attempts is 0, so the
    // command-line try used none of the three.
    steps.Start({[&] {
                     controlsShown = Shown(fmSplash->edLogin) && Shown(fmSplash->medPassword);
                     countBefore = fmSplash->lblCount->text();
                     EXPECT_EQ(Attempts, 0);
                 },
                 Attempt("demo", "demo")});
    EXPECT_TRUE(LoginGate(false, true, false, 0));
    EXPECT_TRUE(controlsShown);
    EXPECT_EQ(countBefore, "3");
    // Only the successful try made in the window is counted.
    EXPECT_EQ(Attempts, 1);
    EXPECT_FALSE(Shown(fmSplash->edLogin));
    EXPECT_EQ(dmMaster->Operator.Login, "DEMO");
}

TEST_F(LoginGateTest, AttemptsCountDownAndTheThirdFailureEndsTheGate) {
    QString afterFirst;
    QString afterSecond;
    QColor secondColour;
    QString typedAfterSecond;
    // Two Enter answers stand ready although only one message is expected, so a second message
    // would be answered and counted instead of blocking the gate.
    ModalAnswerer answers({ModalAction::PressEnter(), ModalAction::PressEnter()}, 8000);
    // Three failed attempts, with snapshots after the first and the second. The third failure ends
    // the gate inside its loop, so no step comes after it.
    steps.Start({[] { Press(Qt::Key_Return); }, // both edits empty: it counts
                 [&] { afterFirst = fmSplash->lblCount->text(); }, Attempt("DEMO", "wrong"),
                 [&] {
                     afterSecond = fmSplash->lblCount->text();
                     secondColour = fmSplash->lblCount->palette().color(QPalette::WindowText);
                     // After a refusal the typed login stays in its edit.
                     typedAfterSecond = fmSplash->edLogin->text();
                 },
                 Attempt("NOBODY", "demo")});
    EXPECT_FALSE(LoginGate(false, true, false, 0));
    EXPECT_EQ(afterFirst, "2");
    EXPECT_EQ(afterSecond, "1");
    EXPECT_EQ(secondColour, QColor(Qt::red));
    EXPECT_EQ(typedAfterSecond, "DEMO");
    EXPECT_EQ(Attempts, 3);
    ASSERT_EQ(answers.AnsweredCount(), 1u); // no connection-error message follows
    EXPECT_EQ(answers.Record(0).text,
              QStringLiteral("Неудалось определить пользователя.\nОбратитесь за разъяснениями к "
                             "системному администратору."));
    EXPECT_EQ(answers.Record(0).caption, ClosingCaption);
    // The gate ends by terminating the application, not through EndProcess, and it leaves no
    // participant.
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(Ended.calls, 0);
    EXPECT_EQ(dmMaster->Participant, nullptr);
}

TEST_F(LoginGateTest, SuccessOnTheThirdAttemptHidesTheControls) {
    // Two refusals and then the right password: the last allowed attempt still succeeds, and the
    // count ends at 3.
    steps.Start({Attempt("DEMO", "wrong"), Attempt("DEMO", "wrong"), Attempt("DEMO", "demo")});
    EXPECT_TRUE(LoginGate(false, true, false, 0));
    EXPECT_EQ(Attempts, 3);
    EXPECT_FALSE(Shown(fmSplash->edLogin));
    EXPECT_FALSE(Shown(fmSplash->lblCount));
    EXPECT_FALSE(app.Terminated());
    EXPECT_NE(dmMaster->Participant, nullptr);
}

TEST_F(LoginGateTest, UnreachableDatabaseEndsAfterOneAttemptWithTheConnectionError) {
    UnreachableDatabase();
    ModalAnswerer answers({ModalAction::PressEnter(), ModalAction::PressEnter()}, 8000);
    // Without the offline allowance (first argument false), a failed connection ends the gate at
    // the first attempt. It shows the connection error, not the unknown-user message.
    steps.Start({Attempt("DEMO", "demo")});
    EXPECT_FALSE(LoginGate(false, true, false, 0));
    EXPECT_EQ(Attempts, 1);
    EXPECT_FALSE(ConnectionOk);
    ASSERT_EQ(answers.AnsweredCount(), 1u);
    EXPECT_EQ(answers.Record(0).text, QStringLiteral("Ошибка соединения с базой данных."));
    EXPECT_EQ(answers.Record(0).caption, ClosingCaption);
    EXPECT_EQ(Ended.calls, 0);
}

TEST_F(LoginGateTest, EscapeEndsTheProcessAfterClosingTheConnection) {
    TestArguments = {"DEMO", "wrong"}; // connects, then the window waits
    steps.Start({[] { Press(Qt::Key_Escape); }});
    EXPECT_FALSE(LoginGate(false, true, false, 0));
    EXPECT_TRUE(AbortLogin);
    // Escape goes through EndProcess exactly once, with code 0. By then the connection is closed
    // and the events are no longer registered.
    EXPECT_EQ(Ended.calls, 1);
    EXPECT_EQ(Ended.exitCode, 0);
    EXPECT_FALSE(Ended.connected);
    EXPECT_FALSE(Ended.eventsRegistered);
}

// The real end of the process, in a child process of the test: the application's components
// are freed and the process exits with code 0.
TEST_F(LoginGateTest, EscapeEndsTheRealProcessWithExitCodeZero) {
    // The threadsafe style runs the test binary again in the child. The child therefore builds its
    // own application and connection instead of forking a process that already has threads
    // running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestArguments = {"DEMO", "wrong"};
    // The real end replaces RecordProcessEnd here, so the child really exits. EXPECT_EXIT checks
    // for code 0 and accepts any output.
    EndProcess = EndProcessCleanly;
    steps.Start({[] { Press(Qt::Key_Escape); }});
    EXPECT_EXIT(LoginGate(false, true, false, 0), testing::ExitedWithCode(0), "");
}

TEST_F(LoginGateTest, OfflineFallbackComparesExactlyAndSkipsTheDatabaseLater) {
    // Fallback pair ADMIN / Secret, with a database that cannot be reached.
    UnreachableDatabase("ADMIN", "Secret");
    ModalAnswerer answers({ModalAction::PressEnter()}, 3000);
    bool warningAfterFirst = false;
    steps.Start({Attempt("admin", "Secret"), // differs in letter case
                 [&] { warningAfterFirst = Shown(fmSplash->pnWarning); },
                 Attempt("ADMIN", "Secret")});
    // The first argument true allows the offline fallback check.
    EXPECT_TRUE(LoginGate(true, true, false, 0));
    // After the refusal that differed only in letter case, the no-connection warning panel is
    // shown.
    EXPECT_TRUE(warningAfterFirst);
    EXPECT_EQ(Attempts, 2);
    EXPECT_FALSE(ConnectionOk);
    EXPECT_EQ(answers.AnsweredCount(), 0u); // no connection-error message with AllowOffline
    // An offline login creates no participant.
    EXPECT_EQ(dmMaster->Participant, nullptr);
}

TEST_F(LoginGateTest, OfflineFallbackWithNothingStoredRefusesEveryAttempt) {
    UnreachableDatabase();
    ModalAnswerer answers({ModalAction::PressEnter(), ModalAction::PressEnter()}, 8000);
    // With nothing stored, even an empty login and password are refused. The gate ends after three
    // tries with the unknown-user message.
    steps.Start({Attempt("", ""), Attempt("ADMIN", ""), Attempt("", "x")});
    EXPECT_FALSE(LoginGate(true, true, false, 0));
    EXPECT_EQ(Attempts, 3);
    ASSERT_EQ(answers.AnsweredCount(), 1u);
    EXPECT_TRUE(answers.Record(0).text.startsWith(QStringLiteral("Неудалось определить")));
}

TEST_F(LoginGateTest, NoConnectArgumentIsIgnoredInThisBuild) {
    // Both spellings are tried. DestroyComponents clears the window and the module between rounds,
    // so the second round starts from a fresh gate.
    for (const char* first : {"NOCONNECT", "noConnect"}) {
        TestArguments = {first, "x"};
        steps.Start({[] { Press(Qt::Key_Escape); }});
        EXPECT_FALSE(LoginGate(false, true, false, 0));
        EXPECT_TRUE(ConnectAllowed) << first;
        EXPECT_TRUE(ConnectionOk) << first; // the command-line attempt reached the database
        EXPECT_FALSE(Shown(fmSplash->pnWarning)) << first;
        app.DestroyComponents();
    }
}

TEST_F(LoginGateTest, RunningCopyWithTheSameCodeEndsTheGateAndComesForward) {
    // Matches the code passed to LoginGate below, so WindowTag gives the tag the running copy
    // sets.
    AppCode = 7;
    int showRequests = 0;
    ASSERT_TRUE(TagInstance(WindowTag(), [&] { ++showRequests; })); // the running copy
    // The gate's message is modal, so the answer is armed before the call.
    const auto answer = AnswerNextModal(ModalAction::PressEnter());
    EXPECT_FALSE(LoginGate(false, false, true, 7));
    EXPECT_EQ(Ended.calls, 1);
    // The gate frees the module and the window before it ends the process.
    EXPECT_EQ(dmMaster, nullptr);
    EXPECT_EQ(fmSplash, nullptr);
    ASSERT_TRUE(answer->Record(0).seen);
    EXPECT_EQ(answer->Record(0).text,
              QStringLiteral("Одновременно может быть запущена только одна копия программы"));
    EXPECT_EQ(answer->Record(0).caption, QStringLiteral("Программа уже запущена"));
    // The show request to the running copy arrives through the event loop. The loop is pumped for
    // up to 50 rounds of 20 ms until it does.
    for (int i = 0; i < 50 && showRequests == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(showRequests, 1);

    // A program with another code runs, and marks itself.
    TestArguments = {"DEMO", "demo"};
    // With code 8 no running copy is found, so the gate logs in and tags itself. Ended.calls stays
    // at 1 from the first half.
    EXPECT_TRUE(LoginGate(false, false, false, 8));
    EXPECT_EQ(Ended.calls, 1);
    EXPECT_TRUE(FindTaggedInstance(WindowTag()));
    EXPECT_NE(WindowTag(), static_cast<int32_t>(WindowTagBase + 7 * WindowTagStep + 65534u));
}

TEST(WindowTagValue, FollowsTheApplicationCode) {
    AppCode = 0;
    // Code 0 gives the base value, and each step of the code adds 65535.
    EXPECT_EQ(WindowTag(), 1597065534);
    AppCode = 1;
    EXPECT_EQ(WindowTag(), 1597065534 + 65535);
    AppCode = 60000; // wraps around in 32 bits
    // 60000 × 65535 = 3,932,100,000. Added to 1,597,065,534 that makes 5,529,165,534, and
    // subtracting 2^32 (4,294,967,296) leaves 1,234,198,238.
    EXPECT_EQ(WindowTag(), 1234198238);
    // AppCode is global, so it is put back for later tests.
    AppCode = 0;
}

} // namespace
