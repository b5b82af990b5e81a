// The converter from end to end against the real server: its entry function driven through
// its windows in this process (login from the command line, an import, the main window closed
// with Yes), and the built program as a process of its own, probed through the exchange.

#include "converter/main_form.h"
#include "converter/program_entry.h"
#include "exchange/IBNEvents.h"
#include "login/IBDB.h"
#include "login/IBSplash.h"
#include "login/participant_address.h"
#include "platform/app/application.h"
#include "platform/text/cp1251.h"
#include "platform/ui/directory_edit.h"
#include "tests/kit/ibnpeer_process.h"
#include "tests/kit/test_kit.h"
#include "tests/kit_ui/modal_answer.h"
#include "tools/ownergen/owner_file_writer.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The exchange address the converter registers under, built from the upper-cased local computer
// name. The ping targets it, and the journal rows are matched by it.
const std::string Address = "0:0:" + Cp1251Upper(LocalComputerName());
// The number of records written to owner.dat; after an import, OWNER and CARDS must hold this many
// rows.
constexpr int Holders = 100;

// The replacement arguments handed to the program's entry, a login and a password.
std::vector<std::string> CommandLine() {
    return {"demo", "demo"};
}
// The same login with a password that the server refuses.
std::vector<std::string> RefusedCommandLine() {
    return {"DEMO", "wrong"};
}

// Counts calls to the EndProcess hook. The tests expect 0, meaning the program returned from
// RunProgram rather than ending the process.
int ProcessEnds = 0;
void RecordProcessEnd(int) {
    ++ProcessEnds;
}

// ibnpeer pinging the converter's participant three times.
class ProbingPeer {
public:
    // Runs ibnpeer as DEMO to send three pings to Address, each waiting up to 5 s.
    void Start(const TestDatabase& db, const QString& password = "demo") {
        StartIbnpeer(
            process, db, "ping", "DEMO", password,
            {"--to", QString::fromStdString(Address), "--count", "3", "--timeout-ms", "5000"});
    }
    bool Running() const { return process.state() != QProcess::NotRunning; }
    // Polls in 20 ms event slices for up to 30 s, so a peer that hangs does not block the test.
    void Wait() {
        QElapsedTimer clock;
        clock.start();
        while (Running() && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    QString Output() { return QString::fromUtf8(process.readAllStandardOutput()); }

    QProcess process;
};

class Program : public testing::Test {
protected:
    // Redirects the program's argument and process-end hooks to the test versions and writes an
    // owner file with Holders records into the data folder.
    Program() {
        EventsEnabled = 1;
        ProcessEnds = 0;
        ProgramArguments = CommandLine;
        EndProcess = RecordProcessEnd;
        OwnerFileOptions options;
        options.count = Holders;
        std::string error;
        EXPECT_TRUE(WriteOwnerFile(data.File("owner.dat"), options, error)) << error;
    }
    // Restores the arguments captured before the constructor ran and the normal process end.
    ~Program() override {
        ProgramArguments = processArguments_;
        EndProcess = EndProcessCleanly;
    }
    // Returns the first row of the query's first column as an integer, so it suits COUNT queries.
    int Count(const std::string& sql) const { return std::stoi(db.Column(sql).at(0)); }

    // Default member initializers run before the constructor body, so this captures the hook
    // before it is replaced.
    decltype(ProgramArguments) processArguments_ = ProgramArguments;
    TestDatabase db{true};
    TempFolder folder;
    TestSettings settings{folder, db};
    TempFolder data;
};

// Runs the program's entry while a timer works its windows, as an operator would.
TEST_F(Program, LogsInImportsThroughItsWindowsAnswersProbesAndRegistersTheStop) {
    bool loginWindowGone = false;
    bool isMainWindow = false;
    std::vector<ModalRecord> runDialogs;
    ModalRecord closeDialog;
    ProbingPeer peer;
    QTimer operatorTimer;
    int stage = 0;
    QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
        if (SCForm == nullptr || !SCForm->isVisible()) {
            return;
        }
        if (stage == 0) {
            stage = 1;
            loginWindowGone = fmSplash == nullptr;
            isMainWindow = Application->MainForm() == SCForm;
            peer.Start(db);
        } else if (stage == 1 && !peer.Running()) {
            stage = 2;
            SCForm->OmeltaDataDE->setText(QFile::decodeName(data.Path().c_str()));
            SCForm->AGCB->setCurrentIndex(SCForm->AGCB->findText(QStringLiteral("Охрана")));
            // Answers the import's first dialog with Yes and its second with OK, waiting up to 10
            // s.
            ModalAnswerer answers({ModalAction::Press("Yes"), ModalAction::Press("OK")}, 10000);
            SCForm->OkBitBtn->click();
            for (std::size_t i = 0; i < answers.AnsweredCount(); ++i) {
                runDialogs.push_back(answers.Record(i));
            }
            const auto answer = AnswerNextModal(ModalAction::Press("Yes"));
            SCForm->Close();
            closeDialog = answer->Record(0);
        }
    });
    operatorTimer.start(50);
    // The guard timer is owned by operatorTimer, so it is destroyed along with it when the test
    // ends.
    QTimer::singleShot(60000, &operatorTimer,
                       [] { // a guard: a program that never ends fails the test
                           if (Application != nullptr) {
                               Application->Terminate();
                           }
                       });

    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(loginWindowGone);
    EXPECT_TRUE(isMainWindow);
    EXPECT_EQ(ProcessEnds, 0);
    // RunProgram must clear both globals on the way out.
    EXPECT_EQ(dmMaster, nullptr);
    EXPECT_EQ(SCForm, nullptr);

    const QString peerOutput = peer.Output();
    EXPECT_TRUE(peerOutput.contains("ping summary sent=3 returned=3")) << peerOutput.toStdString();
    ASSERT_EQ(runDialogs.size(), 2u);
    EXPECT_EQ(runDialogs[1].caption, QStringLiteral("Информация"));
    EXPECT_EQ(closeDialog.text, QStringLiteral("Завершить работу?"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OWNER"), Holders);
    // Every imported holder must get a card with agency id 3.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM CARDS WHERE CA_AG_ID = 3"), Holders);
    // Exactly one START and one STOP entry must be journalled for this address, in that order.
    EXPECT_EQ(db.Column("SELECT J_KIND FROM OPERATOR_JOURNAL WHERE J_ADDRESS = '" + Address +
                        "' ORDER BY J_ID"),
              (std::vector<std::string>{"START", "STOP"}));
}

// Three refused attempts in the login window: the program ends without a main window and
// without touching the access-control tables.
TEST_F(Program, FailedLoginEndsWithoutAMainWindow) {
    // The first login, from the command line, is refused, and the login window opens. The timer
    // then presses Enter three times, only while no modal dialog is up, so the key reaches the
    // login edit and not a message box.
    ProgramArguments = RefusedCommandLine;
    const int owners = Count("SELECT COUNT(*) FROM OWNER");
    bool sawMainWindow = false;
    int enters = 0;
    // Answers the single message box that the failed login shows.
    ModalAnswerer answers({ModalAction::PressEnter()}, 10000);
    QTimer keys;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        sawMainWindow = sawMainWindow || SCForm != nullptr;
        if (fmSplash != nullptr && fmSplash->edLogin->isVisible() &&
            QApplication::activeModalWidget() == nullptr && enters < 3) {
            ++enters;
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(fmSplash->edLogin, &enter);
        }
    });
    keys.start(100);
    // Sets AbortLogin if the login loop has not ended within 30 s.
    QTimer::singleShot(30000, &keys, [] { AbortLogin = true; }); // a guard against a hang

    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(enters, 3);
    EXPECT_FALSE(sawMainWindow);
    EXPECT_EQ(ProcessEnds, 0);
    EXPECT_EQ(fmSplash, nullptr);
    ASSERT_EQ(answers.AnsweredCount(), 1u);
    EXPECT_TRUE(answers.Record(0).text.startsWith(QStringLiteral("Неудалось определить")));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OWNER"), owners);
    // Four refusals are recorded for three Enter presses, and nothing else is journalled.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OPERATOR_JOURNAL WHERE J_KIND = 'REFUSED'"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OPERATOR_JOURNAL WHERE J_KIND <> 'REFUSED'"), 0);
}

// The built program, started with a login on its command line, joins the exchange: ibnpeer's
// probes come back. Its output never shows the password.
TEST_F(Program, BuiltProgramLogsInFromTheCommandLineAndAnswersProbes) {
    // Gives DEMO the lower-case password. The program below is started with the upper-case form,
    // and the START entry shows that the login still succeeded.
    db.Execute("EXECUTE PROCEDURE XSET_OPERATOR('DEMO', 'pa55word', 'Demo', 1, 1)");
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points WINDIR at the temporary settings folder, and uses the offscreen platform so no
    // display is needed.
    environment.insert("WINDIR", QString::fromStdString(folder.Path()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(OMS_PROGRAM, {"demo", "PA55WORD"});
    ASSERT_TRUE(program.waitForStarted());

    QElapsedTimer clock;
    clock.start();
    // Waits up to 20 s for the program's START entry, which shows it has logged in and joined the
    // exchange.
    while (Count("SELECT COUNT(*) FROM OPERATOR_JOURNAL WHERE J_KIND = 'START'") == 0 &&
           clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    }
    ASSERT_EQ(Count("SELECT COUNT(*) FROM OPERATOR_JOURNAL WHERE J_KIND = 'START'"), 1);

    ProbingPeer peer;
    peer.Start(db, "pa55word");
    peer.Wait();
    const QString peerOutput = peer.Output();
    EXPECT_TRUE(peerOutput.contains("ping summary sent=3 returned=3")) << peerOutput.toStdString();

    program.kill();
    program.waitForFinished(5000);
    const QByteArray output = program.readAllStandardOutput() + program.readAllStandardError();
    // The combined output is lower-cased, so the password must not appear in any letter case.
    EXPECT_FALSE(output.toLower().contains("pa55word")) << output.toStdString();
}

} // namespace
