// The converter's main window as a real widget against the real server: its layout, the
// import run with every stop, closing during and after a run, a failed group load at
// creation and a connection lost in the middle of a run. Dialogs are answered through the
// real message dialog. Pictures of the window go to <build>/screenshots.

#include "converter/DM0.h"
#include "converter/SData.h"
#include "converter/converter_state.h"
#include "converter/main_form.h"
#include "login/IBDB.h"
#include "platform/app/application.h"
#include "platform/app/timer.h"
#include "platform/db/ib_database.h"
#include "platform/text/cp1251.h"
#include "platform/ui/directory_edit.h"
#include "platform/ui/line_breaks.h"
#include "platform/ui/screen.h"
#include "tests/kit/test_kit.h"
#include "tests/kit_ui/key_typing.h"
#include "tests/kit_ui/modal_answer.h"
#include "tests/kit_ui/widget_grab.h"
#include "tools/ownergen/owner_file_writer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives the converter window TSCForm against a real database. A Scene seeds two groups and one
// old holder, connects through the settings, and builds the data module and the window as the
// program does. PressRun clicks the run button while a ModalAnswerer answers each dialog in turn
// and records it. A stop is checked by its message and by the OWNER, CARDS and CARDSDEF tables
// staying unchanged; a full run is checked by the rows it wrote. WhenReady reaches into a running
// import from a timer, which works because the import keeps the event loop going while it works.
const QString NoGroups =
    QStringLiteral("В базе данных СКУД \"Сирмента\" нет ни однойгруппы доступа! Невозможно указать "
                   "группудоступа пропускам пользователей!");
const QString GroupIdFailed = QStringLiteral("Ошибка определения ID группы доступа!");
const QString NoDataFolder = QStringLiteral("Не указан каталог данных программы \"Омелта\"!");
// Its lines are split by carriage returns, as are Confirmation's, and Shown converts them before
// they are compared with what a dialog displayed.
const QString NoOwnerFile =
    QStringLiteral("Не найден файл описания пользователей\rпрограммы \"Омелта\" (owner.dat)!");
const QString ReadFailed = QStringLiteral("Ошибка чтения файла данных программы \"Омелта\"!");
const QString Confirmation =
    QStringLiteral("Из базы данных будут удалены все пользователи,\rзатем будут добавлены все "
                   "пользователи из базы\rданных программы \"Омелта\".\rПродолжать?");
const QString DatabaseFailed = QStringLiteral("Ошибка работы с БД \"Сирмента\"!");
const QString InsertFailed =
    QStringLiteral("Ошибка добавления пользователя/карты в БД \"Сирмента\"!");
const QString Succeeded = QStringLiteral("Успешная операция!");
const QString Shutdown = QStringLiteral("Завершить работу?");
const QString GroupsLoadFailed = QStringLiteral("Ошибка загрузки групп доступа \"Сирмента\"!");

// Names in owner records and in the seed SQL are passed as CP1251 bytes, so a UTF-8 literal is
// converted first.
std::string Cp1251(const char* utf8) {
    return QStringToCp1251(QString::fromUtf8(utf8));
}

// The holders of the sample file: Cyrillic names, a negative card, a card above 2^32, and
// ids 1, 2, 10, which the import writes in the order of their texts: 1, 10, 2.
std::vector<TStaffRecord> SampleStaff() {
    // The last card is 2^32 + 7.
    return {
        {1, Cp1251("Иванов"), Cp1251("Иван"), Cp1251("Иванович"), 1000001},
        {2, Cp1251("Петрова"), Cp1251("Анна"), Cp1251("Сергеевна"), -5},
        {10, Cp1251("Сидоров"), Cp1251("Пётр"), "", 4294967303},
    };
}

// Concatenates one encoded record per entry, each keyed by its own Id, then drops cutBytes from
// the end to make the last record short. An empty list gives an empty file.
void WriteOwnerFile(const std::string& path, const std::vector<TStaffRecord>& records,
                    std::size_t cutBytes = 0) {
    std::string bytes;
    for (const TStaffRecord& record : records) {
        bytes += EncodeOwnerRecord(record, static_cast<uint32_t>(record.Id));
    }
    bytes.resize(bytes.size() - cutBytes);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Holder and card rows as the import writes them, in the order of OW_ID.
Rows ExpectedHolders(const std::vector<TStaffRecord>& inListOrder, int32_t groupId) {
    Rows rows;
    for (const TStaffRecord& r : inListOrder) {
        // Columns match Holders(): first, middle and last name, then the group id and the card,
        // all as text. The caller passes the records already in written order.
        rows.push_back({r.FirstName, r.MiddleName, r.LastName, std::to_string(groupId),
                        std::to_string(r.Card)});
    }
    return rows;
}

// Dialog texts are compared after this call, so the constants' carriage returns match the line
// breaks a dialog shows.
QString Shown(const QString& text) {
    return NormalizeLineBreaks(text);
}

// Press and release go to the focused widget, as a keyboard would deliver them. With nothing
// focused, the window gets them.
void SendKey(QWidget* window, Qt::Key key) {
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Closing the native window sends the same close event as the title bar's button, so the form's
// close handling runs.
void CloseFromTitleBar(QWidget* window) {
    window->windowHandle()->close();
}

// Runs action from the event loop whenever ready() holds, once, while something else (the
// import) lets messages run.
class WhenReady {
public:
    // Polls every 5 ms. The timer fires only while some event loop runs, which during an import is
    // the import's own message processing.
    WhenReady(std::function<bool()> ready, std::function<void()> action)
        : ready_(std::move(ready)), action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // done_ is set before the action runs, so an action that itself pumps events cannot be
            // entered a second time.
            if (!done_ && ready_()) {
                done_ = true;
                action_();
            }
        });
        timer_.start(5);
    }
    bool Done() const { return done_; }

private:
    // Owned by the object, so polling stops when a WhenReady goes out of scope.
    QTimer timer_;
    std::function<bool()> ready_;
    std::function<void()> action_;
    bool done_ = false;
};

// A fresh database with two access groups and one old holder, card and card definition; the
// connection module connected through IBN.ini; the data module; a data folder.
class Scene {
public:
    // Seeded on the administrator attachment before anything else connects. A full run must remove
    // these old rows, and the CARDSDEF row shows whether a run cleared that table.
    Scene() {
        Execute(Cp1251("INSERT INTO AGROUPS VALUES (7, 'Охрана')"));
        Execute(Cp1251("INSERT INTO AGROUPS VALUES (3, 'Бухгалтерия')"));
        Execute(Cp1251("INSERT INTO OWNER (OW_FIRSTNAME, OW_MIDDLENAME, OW_LASTNAME) "
                       "VALUES ('Старый', 'Старович', 'Старов')"));
        Execute("INSERT INTO CARDS (CA_OW_ID, CA_AG_ID, CA_VALUE) VALUES (1, 3, 555)");
        Execute("INSERT INTO CARDSDEF (CD_ID, CD_VALUE, CD_NAME) VALUES (1, 555, 'x')");
    }
    ~Scene() {
        // StaffList and GroupList are globals that a run fills. Resetting them means the next
        // Scene starts with neither.
        StaffList.reset();
        GroupList.reset();
    }

    // Connects and creates the data module and the window as the program does, and shows
    // the window.
    TSCForm& Open() {
        // The module is created before the window, whose creation loads the access groups, so any
        // group changes must be made before Open.
        EXPECT_TRUE(master.ConnectDatabase());
        app.CreateForm<TDM>();
        TSCForm* form = app.CreateForm<TSCForm>();
        form->Show();
        // Lets the show take effect before the test works on the window.
        QApplication::processEvents();
        return *form;
    }

    std::string OwnerFile() const { return data.File("owner.dat"); }
    void WriteSample() const { WriteOwnerFile(OwnerFile(), SampleStaff()); }

    // Statements of the test itself run on one administrator attachment of their own.
    void Execute(const std::string& sql) const { ExecuteStatement(Admin(), sql); }
    // Rows come back as text cells, so numbers are compared as strings.
    Rows Select(const std::string& sql) const { return SelectRows(Admin(), sql); }
    // Every row of the three rewritten tables.
    Rows Tables() const {
        // One flat list tagged by table name, so a single comparison tells whether anything in the
        // three tables changed.
        Rows rows = Select("SELECT 'OWNER', OW_ID, OW_FIRSTNAME, OW_MIDDLENAME, OW_LASTNAME "
                           "FROM OWNER ORDER BY OW_ID");
        for (auto& row : Select("SELECT 'CARDS', CA_OW_ID, CA_AG_ID, CA_VALUE FROM CARDS "
                                "ORDER BY CA_OW_ID")) {
            rows.push_back(row);
        }
        for (auto& row : Select("SELECT 'CARDSDEF', CD_ID FROM CARDSDEF")) {
            rows.push_back(row);
        }
        return rows;
    }
    // Each holder with its card, in the order written.
    Rows Holders() const {
        return Select("SELECT O.OW_FIRSTNAME, O.OW_MIDDLENAME, O.OW_LASTNAME, C.CA_AG_ID, "
                      "C.CA_VALUE FROM OWNER O JOIN CARDS C ON C.CA_OW_ID = O.OW_ID "
                      "ORDER BY O.OW_ID");
    }
    int Count(const std::string& table) const {
        // COUNT returns one row with one cell, read as text and turned into an int.
        return std::stoi(Select("SELECT COUNT(*) FROM " + table)[0][0]);
    }

    // Declared first, so it is destroyed after the connections and the application that use it.
    TestDatabase db;
    TempFolder settingsFolder;
    TestSettings settings{settingsFolder, db};
    TempFolder data;
    TdmMaster master; // outlives the application, which frees the window and DM first
    TApplication app;

private:
    TIBDatabase& Admin() const {
        if (!admin_) {
            // Opened lazily on first use and then reused, so the seeding and the checks share one
            // attachment, separate from the window's.
            admin_ = db.Connect();
        }
        return *admin_;
    }
    // mutable so that the const query helpers can open it.
    mutable std::unique_ptr<TIBDatabase> admin_;
};

// Presses "Выполнить" with the dialogs answered in order, and returns what they showed. One
// more answer than expected stands ready, so an unexpected dialog is seen, not waited for.
std::vector<ModalRecord> PressRun(TSCForm& form, std::vector<ModalAction> answers) {
    const std::size_t expected = answers.size();
    answers.push_back(ModalAction::PressEnter());
    // A long run may keep the next dialog away for a while: the answerer waits that long.
    ModalAnswerer answerer(std::move(answers), 60000);
    // The run and every dialog happen within click(), so all the answers are recorded by the time
    // it returns.
    form.OkBitBtn->click();
    std::vector<ModalRecord> shown;
    for (std::size_t i = 0; i < answerer.AnsweredCount(); ++i) {
        shown.push_back(answerer.Record(i));
    }
    // A dialog beyond those expected is answered by the spare Enter and shows up here as one
    // record too many.
    EXPECT_LE(shown.size(), expected)
        << "an unexpected dialog: " << shown.back().text.toStdString();
    return shown;
}

// The state after any finished or stopped run: busy flag cleared, run button enabled, bar hidden,
// Timer1 stopped, and both cursor settings restored.
void ExpectIdle(const TSCForm& form) {
    EXPECT_FALSE(form.Busy);
    EXPECT_TRUE(form.OkBitBtn->isEnabled());
    EXPECT_FALSE(form.ProgressBar1->isVisible());
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form.isVisible());
}

void SetFolder(TSCForm& form, const QString& text) {
    // Sets the text directly, without typing it.
    form.OmeltaDataDE->setText(text);
}

QString Folder(const TempFolder& folder) {
    // Turns the path's bytes into text with the local file-name encoding, so a Cyrillic folder
    // name keeps its letters.
    return QFile::decodeName(QByteArray::fromStdString(folder.Path()));
}

} // namespace

TEST(MainWindow, LayoutNamesCaptionsAndSettings) {
    TApplication app;
    const TOwned<TSCForm> form(new TSCForm); // no create handler: no database needed
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Омелта->Сирмента"));
    EXPECT_EQ(form->size(), QSize(480, 187));
    // Equal minimum and maximum sizes make the window a fixed size.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->font().pointSize(), 8);

    struct Control {
        const char* name;
        QRect place; // empty size: a label sized by its text
    };
    const Control controls[] = {
        {"Label1", QRect(8, 16, 0, 0)},          {"OmeltaDataDE", QRect(8, 32, 465, 21)},
        {"Label2", QRect(8, 72, 0, 0)},          {"AGCB", QRect(8, 88, 465, 21)},
        {"OkBitBtn", QRect(284, 152, 90, 27)},   {"CancelBitBtn", QRect(379, 152, 90, 27)},
        {"ProgressBar1", QRect(8, 120, 465, 16)}};
    for (const Control& control : controls) {
        auto* widget = form->findChild<QWidget*>(QLatin1String(control.name));
        ASSERT_NE(widget, nullptr) << control.name;
        // For labels only the position is fixed, and the text must end inside the 480-wide window.
        if (control.place.width() == 0) {
            EXPECT_EQ(widget->pos(), control.place.topLeft()) << control.name;
            EXPECT_LE(widget->geometry().right(), 480) << control.name;
        } else {
            EXPECT_EQ(widget->geometry(), control.place) << control.name;
        }
    }
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Каталог данных программы \"Омелта\":"));
    EXPECT_EQ(form->Label2->text(),
              QStringLiteral("Группа доступа, к которой будут принадлежать карты пользователей:"));
    EXPECT_EQ(form->OmeltaDataDE->DialogText(),
              QStringLiteral("Укажите каталог данных программы \"Омелта\":"));
    EXPECT_EQ(form->OmeltaDataDE->ButtonHint(),
              QStringLiteral("Нажмите на данную кнопку\nдля выбора каталога"));
    EXPECT_FALSE(form->AGCB->isEditable());
    EXPECT_EQ(form->OkBitBtn->text(), QStringLiteral("Выполнить"));
    EXPECT_TRUE(form->OkBitBtn->Default());
    EXPECT_FALSE(form->OkBitBtn->icon().isNull());
    EXPECT_EQ(form->CancelBitBtn->text(), QStringLiteral("Выход"));
    EXPECT_TRUE(form->CancelBitBtn->Cancel());
    EXPECT_FALSE(form->CancelBitBtn->icon().isNull());
    EXPECT_FALSE(form->ProgressBar1->isVisibleTo(form.get()));
    EXPECT_EQ(form->ProgressBar1->maximum(), 100);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 1000);

    // Tab order: folder, group, run, exit, bar (their own inner parts aside).
    const QList<QWidget*> tabbed = {form->OmeltaDataDE, form->AGCB, form->OkBitBtn,
                                    form->CancelBitBtn, form->ProgressBar1};
    QList<QWidget*> chain;
    QWidget* next = form->OmeltaDataDE;
    // Walks the focus chain once round from the folder edit and keeps only the five listed
    // widgets, so inner parts such as the edit's button are ignored.
    do {
        if (tabbed.contains(next)) {
            chain.push_back(next);
        }
        next = next->nextInFocusChain();
    } while (next != form->OmeltaDataDE);
    EXPECT_EQ(chain, tabbed);
}

TEST(MainWindow, FullRunWritesEveryHolderWithTheChosenGroup) {
    Scene scene;
    // The data folder has a Cyrillic name, typed one key at a time.
    const std::string folder = scene.data.File("Омелта данные");
    std::filesystem::create_directory(folder);
    WriteOwnerFile(folder + "/owner.dat", SampleStaff());
    TSCForm& form = scene.Open();
    // Both seeded groups are listed by name, so the group with id 3 comes first and is
    // preselected.
    ASSERT_EQ(form.AGCB->count(), 2);
    EXPECT_EQ(form.AGCB->itemText(0), QStringLiteral("Бухгалтерия")); // sorted by name
    EXPECT_EQ(form.AGCB->currentIndex(), 0);
    form.AGCB->setCurrentIndex(1); // "Охрана", id 7
    form.OmeltaDataDE->setFocus();
    TypeText(form.OmeltaDataDE, QFile::decodeName(QByteArray::fromStdString(folder)));
    GrabToPng(&form, QStringLiteral("main_window_idle"));

    // Yes to the confirmation, then OK to the success message.
    const auto shown = PressRun(form, {ModalAction::Press("Yes"), ModalAction::Press("OK")});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Предупреждение"));
    EXPECT_EQ(shown[0].text, Shown(Confirmation));
    EXPECT_EQ(shown[1].caption, QStringLiteral("Информация"));
    EXPECT_EQ(shown[1].text, Succeeded);

    const std::vector<TStaffRecord> staff = SampleStaff();
    // Ids 1, 10 and 2 are written in that order, so the expected rows take staff 0, 2 and 1, each
    // with the chosen group 7. The old holder and its card are gone.
    EXPECT_EQ(scene.Holders(), ExpectedHolders({staff[0], staff[2], staff[1]}, 7));
    EXPECT_EQ(scene.Count("OWNER"), 3);
    EXPECT_EQ(scene.Count("CARDS"), 3);
    // The old CARDSDEF row is removed, and the run writes none.
    EXPECT_EQ(scene.Count("CARDSDEF"), 0);
    EXPECT_EQ(GroupId, 7);
    EXPECT_EQ(ProgressCount, 3);
    ExpectIdle(form);
}

TEST(MainWindow, EachStopShowsItsMessageAndLeavesTheDatabaseUntouched) {
    struct Case {
        const char* what;
        std::vector<std::string> groups;              // replaces the access groups
        std::function<QString(const Scene&)> prepare; // writes files, gives the folder text
        QString message;
    };
    const auto sampleFolder = [](const Scene& scene) {
        scene.WriteSample();
        return Folder(scene.data);
    };
    const Case cases[] = {
        {"no access groups", {}, sampleFolder, NoGroups},
        {"a group whose id is 0",
         {"INSERT INTO AGROUPS VALUES (0, 'Zero')"},
         sampleFolder,
         GroupIdFailed},
        {"a group whose id is null",
         {"INSERT INTO AGROUPS VALUES (NULL, 'Null')"},
         sampleFolder,
         GroupIdFailed},
        {"a folder text of blanks",
         {"INSERT INTO AGROUPS VALUES (7, 'G')"},
         [](const Scene& scene) {
             scene.WriteSample();
             return QStringLiteral("  \t ");
         },
         NoDataFolder},
        {"a folder without owner.dat",
         {"INSERT INTO AGROUPS VALUES (7, 'G')"},
         [](const Scene& scene) { return Folder(scene.data); },
         NoOwnerFile},
        {"a folder that does not exist",
         {"INSERT INTO AGROUPS VALUES (7, 'G')"},
         [](const Scene& scene) { return Folder(scene.data) + QStringLiteral("/none"); },
         NoOwnerFile},
        {"owner.dat that is a folder",
         {"INSERT INTO AGROUPS VALUES (7, 'G')"},
         [](const Scene& scene) {
             std::filesystem::create_directory(scene.OwnerFile());
             return Folder(scene.data);
         },
         NoOwnerFile},
        {"a repeated id",
         {"INSERT INTO AGROUPS VALUES (7, 'G')"},
         [](const Scene& scene) {
             std::vector<TStaffRecord> staff = SampleStaff();
             staff.push_back(staff[0]);
             WriteOwnerFile(scene.OwnerFile(), staff);
             return Folder(scene.data);
         },
         ReadFailed},
        {"a truncated last record",
         {"INSERT INTO AGROUPS VALUES (7, 'G')"},
         [](const Scene& scene) {
             WriteOwnerFile(scene.OwnerFile(), SampleStaff(), 1);
             return Folder(scene.data);
         },
         ReadFailed},
    };
    // Each case gets a fresh Scene whose groups are replaced before the window opens, because the
    // window reads the groups when it is created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.Execute("DELETE FROM AGROUPS");
        for (const std::string& sql : c.groups) {
            scene.Execute(sql);
        }
        // Taken before Open, so a change made by opening or by the stopped run would show.
        const Rows before = scene.Tables();
        TSCForm& form = scene.Open();
        SetFolder(form, c.prepare(scene));

        // One OK for the error message. If the stop comes too late, the spare answer catches the
        // confirmation and the size check fails.
        const auto shown = PressRun(form, {ModalAction::Press("OK")});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(shown[0].text, Shown(c.message));
        EXPECT_EQ(scene.Tables(), before);
        ExpectIdle(form);
    }
}

// Blanks around an existing folder are dropped: the file is read and the question comes.
TEST(MainWindow, FolderWithBlanksIsReadAndNoToTheQuestionChangesNothing) {
    Scene scene;
    scene.WriteSample();
    const Rows before = scene.Tables();
    TSCForm& form = scene.Open();
    // Two spaces before a real folder, and a space and a tab after it.
    SetFolder(form, QStringLiteral("  ") + Folder(scene.data) + QStringLiteral(" \t"));

    const auto shown = PressRun(form, {ModalAction::Press("No")});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Shown(Confirmation));
    // The file was read into StaffList, all 3 records, before the question. No then leaves the
    // tables as they were.
    ASSERT_NE(StaffList, nullptr);
    EXPECT_EQ(StaffList->Count(), 3);
    EXPECT_EQ(scene.Tables(), before);
    ExpectIdle(form);
}

TEST(MainWindow, EmptyOwnerFileEmptiesTheTablesAndSucceeds) {
    Scene scene;
    // A file of zero bytes: no records.
    WriteOwnerFile(scene.OwnerFile(), {});
    TSCForm& form = scene.Open();
    SetFolder(form, Folder(scene.data));

    const auto shown = PressRun(form, {ModalAction::Press("Yes"), ModalAction::PressEnter()});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, Succeeded);
    // The run still deletes every old row, including CARDSDEF's, and writes none.
    EXPECT_EQ(scene.Tables(), Rows{});
    ExpectIdle(form);
}

// While records are written the bar shows how many; Esc, the close button and the run
// button do nothing. Afterwards closing asks, and only Yes closes.
TEST(MainWindow, DuringARunClosingAndASecondRunAreRefused) {
    Scene scene;
    OwnerFileOptions options;
    // 150 generated records, enough that the run is still writing when WhenReady acts at 75.
    options.count = 150;
    std::string error;
    ASSERT_TRUE(WriteOwnerFile(scene.OwnerFile(), options, error)) << error;
    TSCForm& form = scene.Open();
    SetFolder(form, Folder(scene.data));

    int barMaximum = -1;
    int barValue = -1;
    int writtenThen = -2;
    bool busyAfterKeys = false;
    // Acts once the bar is up and at least half the records are written.
    WhenReady meddle([&] { return form.ProgressBar1->isVisible() && ProgressCount >= 75; },
                     [&] {
                         // No record is written while this runs; Timer1's next tick moves
                         // the bar to the count written so far.
                         QElapsedTimer waiting;
                         waiting.start();
                         // Timer1 ticks every 1000 ms, so this waits up to 5 s for the bar to
                         // catch up with the count.
                         while (form.ProgressBar1->value() != ProgressCount &&
                                waiting.elapsed() < 5000) {
                             QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                         }
                         barMaximum = form.ProgressBar1->maximum();
                         barValue = form.ProgressBar1->value();
                         writtenThen = ProgressCount;
                         GrabToPng(&form, QStringLiteral("main_window_run"));
                         // Escape, the title-bar close, the run button, Return and Close all
                         // arrive while the run is busy. The window must still be busy and visible
                         // afterwards, and only one run's rows may be written.
                         SendKey(&form, Qt::Key_Escape);
                         CloseFromTitleBar(&form);
                         form.OkBitBtn->click();
                         SendKey(&form, Qt::Key_Return);
                         form.Close();
                         busyAfterKeys = form.Busy && form.isVisible();
                     });
    const auto shown = PressRun(form, {ModalAction::Press("Yes"), ModalAction::Press("OK")});
    EXPECT_TRUE(meddle.Done());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text, Succeeded);
    EXPECT_TRUE(busyAfterKeys);
    EXPECT_EQ(barMaximum, 150);
    // The bar shows the number of records written at the moment it was read, after a Timer1 tick.
    EXPECT_EQ(barValue, writtenThen);
    EXPECT_GE(barValue, 75);
    EXPECT_EQ(scene.Count("OWNER"), 150); // one run only
    EXPECT_EQ(scene.Count("CARDS"), 150);
    ExpectIdle(form);

    {
        // Once the run is over, closing asks the shutdown question. No keeps both the window and
        // the application.
        const auto answer = AnswerNextModal(ModalAction::Press("No"));
        CloseFromTitleBar(&form);
        EXPECT_EQ(answer->Record(0).caption, QStringLiteral("Завершение работы"));
        EXPECT_EQ(answer->Record(0).text, Shutdown);
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(scene.app.Terminated());
    }
    {
        const auto answer = AnswerNextModal(ModalAction::Press("Yes"));
        // Escape asks the same question. Yes hides the window and terminates the application.
        SendKey(&form, Qt::Key_Escape);
        EXPECT_EQ(answer->Record(0).text, Shutdown);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(scene.app.Terminated());
    }
}

TEST(MainWindow, FailedGroupLoadEndsTheProgramWhenTheLoopStarts) {
    Scene scene;
    // With AGROUPS gone, loading the groups fails when the window is created.
    scene.Execute("DROP TABLE AGROUPS");
    ASSERT_TRUE(scene.master.ConnectDatabase());
    scene.app.CreateForm<TDM>();
    // The error message appears during CreateForm, so the answer is armed before it.
    const auto answer = AnswerNextModal(ModalAction::Press("OK"));
    TSCForm* form = scene.app.CreateForm<TSCForm>();
    ASSERT_TRUE(answer->Record(0).seen);
    EXPECT_EQ(answer->Record(0).caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(answer->Record(0).text, GroupsLoadFailed);
    EXPECT_EQ(form->AGCB->count(), 0);
    // The application is marked terminated before its loop ever runs.
    EXPECT_TRUE(scene.app.Terminated());

    bool hung = false;
    // If Run ignored the earlier termination it would not return. The guard ends it after 3 s and
    // records that it had to.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        hung = true;
        scene.app.Terminate();
    });
    guard.start(3000);
    scene.app.Run();
    EXPECT_FALSE(hung);
}

// The server drops the window's attachment: before the tables are emptied, or after some
// records were written. The run stops with the message of its step, keeps what was
// committed, and the window works again once the connection is back.
TEST(MainWindow, LostConnectionStopsTheRunWithItsMessageAndKeepsWhatWasCommitted) {
    for (const bool duringInsert : {false, true}) {
        SCOPED_TRACE(duringInsert ? "while writing records" : "at the question");
        Scene scene;
        OwnerFileOptions options;
        options.count = 40;
        std::string error;
        ASSERT_TRUE(WriteOwnerFile(scene.OwnerFile(), options, error)) << error;
        const Rows before = scene.Tables();
        TSCForm& form = scene.Open();
        SetFolder(form, Folder(scene.data));
        // Index 1 is the group with id 7, since the list is sorted by name.
        form.AGCB->setCurrentIndex(1);
        // The id of the window's own attachment. Only that attachment is dropped, so the
        // administrator attachment keeps working.
        const long long attachment = scene.master.IBD.AttachmentId();
        const auto drop = [&] { DropAttachment(scene.db, attachment); };

        int written = -1;
        // Second round only: drops the attachment once three records are written.
        WhenReady dropMidway([&] { return duringInsert && ProgressCount >= 3; },
                             [&] {
                                 drop();
                                 // No record is written while this action runs, so the count read
                                 // here is what the run managed before the drop.
                                 written = ProgressCount;
                             });
        // In the first round the drop happens inside the confirmation dialog, before Yes is
        // clicked, so the loss hits the step that empties the tables.
        const auto answerQuestion = ModalAction::Run([&](QWidget* dialog) {
            if (!duringInsert) {
                drop();
            }
            dialog->findChild<QAbstractButton*>(QStringLiteral("Yes"))->click();
        });
        const auto shown = PressRun(form, {answerQuestion, ModalAction::Press("OK")});
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].caption, QStringLiteral("Ошибка"));
        ExpectIdle(form);
        if (duringInsert) {
            // Insert error. The rows written before the drop remain, in list order and with group
            // 7, and CARDSDEF had already been emptied.
            EXPECT_EQ(shown[1].text, InsertFailed);
            ASSERT_GE(written, 3);
            std::vector<TStaffRecord> inListOrder;
            for (int i = 0; i < written; ++i) {
                inListOrder.push_back(StaffList->Items(i)->Record());
            }
            EXPECT_EQ(scene.Holders(), ExpectedHolders(inListOrder, 7));
            EXPECT_EQ(scene.Count("OWNER"), written);
            EXPECT_EQ(scene.Count("CARDSDEF"), 0);
        } else {
            // The emptying step fails, so nothing in the three tables changed.
            EXPECT_EQ(shown[1].text, DatabaseFailed);
            EXPECT_EQ(scene.Tables(), before);
        }

        // The module reports itself disconnected. After reconnecting, the same window runs again
        // and writes all 40 records.
        EXPECT_FALSE(scene.master.CheckConnected());
        ASSERT_TRUE(scene.master.ConnectDatabase());
        const auto again = PressRun(form, {ModalAction::Press("Yes"), ModalAction::Press("OK")});
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[1].text, Succeeded);
        EXPECT_EQ(scene.Count("OWNER"), 40);
        EXPECT_EQ(scene.Count("CARDS"), 40);
        ExpectIdle(form);
    }
}
