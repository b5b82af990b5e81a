/*
 * Tests forms and dialogs: modal results from buttons, keys and the title bar, close queries, key
 * preview, lifecycle handlers, message boxes, the screen cursor and the directory edit. Modal
 * cases arm a ModalAnswerer before the call that blocks. The action then runs from the answerer's
 * timer inside the modal loop, and the record is read after the call returns. The fixture's
 * TApplication is the application object the forms and message boxes use.
 */
#include "platform/app/application.h"
#include "platform/ui/button.h"
#include "platform/ui/directory_edit.h"
#include "platform/ui/form.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/screen.h"
#include "tests/kit_ui/key_typing.h"
#include "tests/kit_ui/modal_answer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {
// A small dialog: an edit and the buttons OK (default, result 1) and Cancel (cancel,
// result 2), as the system's forms are built.
struct SmallDialog : TForm {
    SmallDialog() {
        edit = new QLineEdit(this);
        edit->setObjectName("edLogin");
        edit->setGeometry(8, 8, 120, 21);
        ok = new TButton(this);
        ok->setObjectName("OkBitBtn");
        ok->SetDefault(true);
        ok->SetModalResult(mrOk);
        ok->setGeometry(8, 40, 60, 25);
        cancel = new TButton(this);
        cancel->setObjectName("CancelBitBtn");
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        cancel->setGeometry(72, 40, 60, 25);
        resize(140, 72);
        // The edit starts focused, so keys reach it first, and Enter or Esc must travel from it to
        // the default or cancel button.
        SetActiveControl(edit);
    }
    QLineEdit* edit;
    TButton* ok;
    TButton* cancel;
};

class FormTest : public testing::Test {
protected:
    TApplication app;
};
} // namespace

TEST_F(FormTest, ModalResultComesFromTheAnsweringButtonOrKey) {
    struct Case {
        const char* what;
        ModalAction action;
        int expected;
    };
    const Case cases[] = {
        {"Enter in the edit presses the default button", ModalAction::PressEnter(), mrOk},
        {"Esc presses the cancel button", ModalAction::PressEscape(), mrCancel},
        {"a click on the cancel button", ModalAction::Press("CancelBitBtn"), mrCancel},
        {"closing from the title bar", ModalAction::CloseWindow(), mrCancel},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh dialog and answerer; the answerer is armed before ShowModal
        // blocks.
        SmallDialog dialog;
        const auto answer = AnswerNextModal(c.action);
        // Closing from the title bar gives mrCancel, the same as Esc or the cancel button.
        EXPECT_EQ(dialog.ShowModal(), c.expected) << c.what;
        EXPECT_TRUE(answer->AllAnswered()) << c.what;
        EXPECT_FALSE(dialog.isVisible()) << c.what;
    }
}

TEST_F(FormTest, CloseQueryCanKeepAModalFormOpen) {
    SmallDialog dialog;
    int asked = 0;
    dialog.OnCloseQuery = [&](bool& canClose) { canClose = ++asked > 1; };
    TCloseAction closedWith = caNone;
    dialog.OnClose = [&](TCloseAction& action) { closedWith = action; };
    bool openAfterRefusal = false;
    // At 50 ms the window is closed as if from the title bar; the first query refuses, asked
    // becomes 1 and the form stays open.
    QTimer::singleShot(50, [&] { dialog.windowHandle()->close(); });
    // At 150 ms the form is checked to be still open, then OK is clicked; the second query allows,
    // so ShowModal returns mrOk.
    QTimer::singleShot(150, [&] {
        openAfterRefusal = dialog.isVisible();
        dialog.ok->click();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(openAfterRefusal);
    // The test expects OnClose to receive caHide for a modal form.
    EXPECT_EQ(closedWith, caHide);
}

TEST_F(FormTest, KeyPreviewSeesKeysBeforeTheControlAndCanSwallowThem) {
    SmallDialog dialog;
    dialog.SetKeyPreview(true);
    std::vector<int> previewed;
    dialog.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
        previewed.push_back(key);
        // The key is logged before it is set to 0, so the preview list still holds X while the
        // edit never receives it.
        if (key == 'X') {
            key = 0;
        }
    };
    dialog.Show();
    // Cyrillic letters go through TypeText, which builds the key events directly.
    TypeText(dialog.edit, QStringLiteral("аXб"));
    EXPECT_EQ(dialog.edit->text(), QStringLiteral("аб"));
    ASSERT_EQ(previewed.size(), 3u) << "each key once, though the edit passes none to the form";
    EXPECT_EQ(previewed[1], 'X');
}

// A key handler that changes the window (a label turns red, the focus moves, pending events
// run) while Enter or Esc travels from the edit, which ignores them, up to the form.
TEST_F(FormTest, KeyPreviewSeesEachPressOnceWhileTheHandlerChangesTheWindow) {
    struct Case {
        const char* what;
        int key;
        int presses;
        bool swallow;
        int expectedResult;
    };
    const Case cases[] = {
        {"one Enter, left to the form", Qt::Key_Return, 1, false, mrOk},
        {"two Enters in a row", Qt::Key_Return, 2, false, mrOk},
        {"one Esc, left to the form", Qt::Key_Escape, 1, false, mrCancel},
        {"Enter set to 0 by the handler", Qt::Key_Return, 1, true, mrNone},
        {"two Enters set to 0", Qt::Key_Return, 2, true, mrNone},
    };
    for (const Case& c : cases) {
        SmallDialog dialog;
        auto* status = new QLabel(QStringLiteral("Пароль"), &dialog);
        auto* other = new QLineEdit(&dialog);
        dialog.SetKeyPreview(true);
        int previews = 0;
        dialog.OnKeyDown = [&](int& key, Qt::KeyboardModifiers) {
            ++previews;
            QPalette red = status->palette();
            red.setColor(QPalette::WindowText, Qt::red);
            status->setPalette(red);
            other->setFocus(Qt::OtherFocusReason);
            // Running pending events here re-enters the event loop during the preview, yet each
            // press must still be previewed only once.
            Application->ProcessMessages();
            // A key set to 0 stops the press, so no button sets a modal result and it stays
            // mrNone.
            if (c.swallow) {
                key = 0;
            }
        };
        // The dialog is shown non-modally, so the modal result is read from the form instead of
        // from ShowModal.
        dialog.Show();
        // One event object for every press: successive presses may share an address.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        for (int i = 0; i < c.presses; ++i) {
            // The result is reset before each press, so the second of two presses must set it
            // again by itself.
            dialog.SetModalResult(mrNone);
            QApplication::sendEvent(dialog.edit, &press);
        }
        EXPECT_EQ(previews, c.presses) << c.what;
        EXPECT_EQ(dialog.ModalResult(), c.expectedResult) << c.what;
    }
}

TEST_F(FormTest, HandlersRunWhenCreatedShownAndDestroyed) {
    std::vector<std::string> log;
    struct Logged : TForm {
        explicit Logged(std::vector<std::string>& log) {
            OnCreate = [&log] { log.push_back("create"); };
            OnShow = [&log] { log.push_back("show"); };
            OnDestroy = [&log] { log.push_back("destroy"); };
        }
    };
    {
        // The form lives only inside the braces; leaving them destroys it and logs destroy, while
        // Hide adds nothing.
        auto form = CreateComponent<Logged>(log);
        form->Show();
        form->Hide();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"create", "show", "destroy"}));
}

TEST_F(FormTest, ShowMessageHasTheTitleAsCaptionAndOneOkButton) {
    app.SetTitle(QStringLiteral("Омелта->Сирмента"));
    QList<QAbstractButton*> buttons;
    // The custom action reads the buttons before clicking OK, since the box closes on the click.
    const auto answer = AnswerNextModal(ModalAction::Run([&](QWidget* box) {
        buttons = static_cast<QMessageBox*>(box)->buttons();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    }));
    // The carriage return in the text is expected to appear as a line feed in the box.
    ShowMessage(QStringLiteral("Ошибка\rсервера"));
    EXPECT_EQ(answer->Record(0).caption, QStringLiteral("Омелта->Сирмента"));
    EXPECT_EQ(answer->Record(0).text, QStringLiteral("Ошибка\nсервера"));
    EXPECT_EQ(buttons.size(), 1);
}

TEST_F(FormTest, MessageBoxShowsCaptionIconAndAnswersOk) {
    SmallDialog owner;
    owner.Show();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    const auto answer = AnswerNextModal(ModalAction::Run([&](QWidget* box) {
        icon = static_cast<QMessageBox*>(box)->icon();
        parent = box->parentWidget();
        static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    }));
    // MB_OK with MB_ICONERROR is expected to give a critical icon, the owner as parent, and an OK
    // answer reported as IDOK.
    EXPECT_EQ(MessageBox(&owner, QStringLiteral("Ошибка при запуске программы."),
                         QStringLiteral("Завершение работы программы"), MB_OK | MB_ICONERROR),
              IDOK);
    EXPECT_EQ(answer->Record(0).caption, QStringLiteral("Завершение работы программы"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(parent, &owner);
}

TEST_F(FormTest, ScreenCursorHourglassAndBack) {
    Screen.SetCursor(crHourGlass);
    // Two hourglass calls followed by one default call are expected to remove the override cursor
    // entirely, so the calls do not nest.
    Screen.SetCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen.SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_GT(Screen.Width(), 0);
    EXPECT_GT(Screen.Height(), 0);
}

TEST_F(FormTest, DirectoryEditStartsAtTheWrittenFolderOrTheLastChosenOrTheRoot) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TDirectoryEdit edit;
    // An empty edit starts at the root. Written text is trimmed before use, and a folder that does
    // not exist falls back to the root.
    EXPECT_EQ(edit.InitialFolder(), QDir::rootPath());
    edit.setText(QStringLiteral("  ") + folder.path() + QStringLiteral(" "));
    EXPECT_EQ(edit.InitialFolder(), folder.path());
    edit.setText(folder.path() + QStringLiteral("/missing"));
    EXPECT_EQ(edit.InitialFolder(), QDir::rootPath());
}

TEST_F(FormTest, DirectoryEditButtonBrowsesAndPutsTheChosenFolderIntoTheEdit) {
    QTemporaryDir start;
    QTemporaryDir chosen;
    TDirectoryEdit edit;
    edit.SetDialogText(QStringLiteral("Укажите каталог данных программы \"Омелта\":"));
    edit.SetButtonHint(QStringLiteral("Нажмите на данную кнопку\r\nдля выбора каталога"));
    // The hint's CRLF is expected to appear as a single line feed in the tooltip.
    EXPECT_EQ(edit.Button()->toolTip(),
              QStringLiteral("Нажмите на данную кнопку\nдля выбора каталога"));
    edit.setText(start.path());

    QString openedAt;
    const auto pick = [&](const QString& folder) {
        // The action records where the browser opened, switches it to the target folder and
        // accepts it. accept is virtual, so the QDialog call reaches QFileDialog::accept.
        return ModalAction::Run([&openedAt, folder](QWidget* dialog) {
            auto* browser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(browser, nullptr);
            openedAt = browser->directory().absolutePath();
            browser->setDirectory(folder);
            static_cast<QDialog*>(browser)->accept(); // QFileDialog::accept, as "Choose" does
        });
    };
    auto answer = AnswerNextModal(pick(chosen.path()));
    edit.Button()->click();
    EXPECT_EQ(answer->Record(0).caption, edit.DialogText());
    EXPECT_EQ(openedAt, start.path());
    // The chosen folder is written with the platform's native separators.
    EXPECT_EQ(edit.text(), QDir::toNativeSeparators(chosen.path()));

    // With the edit emptied, the browser opens at the folder chosen last.
    edit.clear();
    // Escape cancels the browser; the edit must stay empty, and the initial folder falls back to
    // the folder chosen before.
    answer = AnswerNextModal(ModalAction::PressEscape());
    edit.Button()->click();
    EXPECT_TRUE(answer->AllAnswered());
    EXPECT_EQ(edit.text(), QString()) << "a cancelled browser leaves the edit alone";
    EXPECT_EQ(edit.InitialFolder(), chosen.path());
}
