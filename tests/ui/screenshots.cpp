// Pictures of the program's windows for review, written to <build>/screenshots: every
// message the converter shows, and the toolkit's message boxes with texts of the login.
// Windows of later parts add their own test here.
#include "platform/app/application.h"
#include "platform/ui/message_boxes.h"
#include "support/dialogs/_Dialogs.h"
#include "tests/kit_ui/widget_grab.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace {
struct ConverterMessage {
    const char* file;
    const char* text;
    TMessageKind kind;
    TMessageButtons buttons;
};

const ConverterMessage ConverterMessages[] = {
    {"dialog_groups_load_error", "Ошибка загрузки групп доступа \"Сирмента\"!", mkError,
     ButtonSet({btOK})},
    {"dialog_no_groups",
     "В базе данных СКУД \"Сирмента\" нет ни однойгруппы доступа! Невозможно указать "
     "группудоступа пропускам пользователей!",
     mkError, ButtonSet({btOK})},
    {"dialog_group_id_error", "Ошибка определения ID группы доступа!", mkError, ButtonSet({btOK})},
    {"dialog_no_folder", "Не указан каталог данных программы \"Омелта\"!", mkError,
     ButtonSet({btOK})},
    {"dialog_no_owner_file",
     "Не найден файл описания пользователей\rпрограммы \"Омелта\" (owner.dat)!", mkError,
     ButtonSet({btOK})},
    {"dialog_owner_file_read_error", "Ошибка чтения файла данных программы \"Омелта\"!", mkError,
     ButtonSet({btOK})},
    {"dialog_confirm_import",
     "Из базы данных будут удалены все пользователи,\rзатем будут добавлены все пользователи "
     "из базы\rданных программы \"Омелта\".\rПродолжать?",
     mkWarning, ButtonSet({btYes, btNo})},
    {"dialog_database_error", "Ошибка работы с БД \"Сирмента\"!", mkError, ButtonSet({btOK})},
    {"dialog_insert_error", "Ошибка добавления пользователя/карты в БД \"Сирмента\"!", mkError,
     ButtonSet({btOK})},
    {"dialog_success", "Успешная операция!", mkInformation, ButtonSet({btOK})},
    {"dialog_shutdown", "Завершить работу?", mkShutdown, ButtonSet({btYes, btNo})},
    {"dialog_custom_all_buttons", "Все кнопки диалога, заголовок - название программы.", mkCustom,
     0x7FF},
};

void ExpectPicture(QWidget* window, const QString& name) {
    window->show();
    QApplication::processEvents();
    const QString path = GrabToPng(window, name);
    window->hide();
    EXPECT_FALSE(path.isEmpty()) << name.toStdString();
    EXPECT_GT(QFileInfo(path).size(), 0) << name.toStdString();
}
} // namespace

TEST(Screenshots, ConverterMessageDialogs) {
    TApplication app;
    app.SetTitle(QStringLiteral("Омелта->Сирмента"));
    for (const ConverterMessage& message : ConverterMessages) {
        const auto form =
            CreateMessageForm(QString::fromUtf8(message.text), message.kind, message.buttons);
        ExpectPicture(form.get(), QString::fromLatin1(message.file));
    }
}

TEST(Screenshots, ToolkitMessageBoxes) {
    TApplication app;
    app.SetTitle(QStringLiteral("Омелта->Сирмента"));
    const auto simple =
        CreateMessageBox(nullptr, QStringLiteral("Текст ошибки сервера"), app.Title(), MB_OK);
    ExpectPicture(simple.get(), QStringLiteral("box_show_message"));
    const auto error = CreateMessageBox(
        nullptr,
        QStringLiteral("Неудалось определить пользователя.\rОбратитесь за разъяснениями к "
                       "системному администратору."),
        QStringLiteral("Завершение работы программы"), MB_OK | MB_ICONERROR);
    ExpectPicture(error.get(), QStringLiteral("box_error"));
    const auto information = CreateMessageBox(
        nullptr, QStringLiteral("Одновременно может быть запущена только одна копия программы"),
        QStringLiteral("Программа уже запущена"), MB_OK | MB_ICONINFORMATION);
    ExpectPicture(information.get(), QStringLiteral("box_information"));
}
