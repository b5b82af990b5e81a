/*
 * Checks the message dialog built by CreateMessageForm and shown by ShowMessageForm and
 * ShowMessageFormAt: which keys and buttons close it and with what result, which buttons are
 * default and cancel, the caption and icon for each kind, and the pixel layout of icon, text and
 * buttons. The helpers rebuild the expected geometry from the dialog's own font, so the tests hold
 * at any font size or screen. Dialogs that are shown modally are answered by AnswerNextModal or a
 * Run callback, which must be armed before the show call. Each test starts from the application
 * font, an empty button width cache and a fixed application title.
 */
#include "platform/app/application.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"
#include "support/dialogs/_Dialogs.h"
#include "tests/kit_ui/modal_answer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <gtest/gtest.h>

namespace {
// The dialog's sizes from the font, as the layout rules give them.
struct Layout {
    // Average letter width and the line height; the other fields are derived from these in
    // LayoutFor.
    int w, h; // average character size
    int horzMargin, vertMargin, horzSpacing, vertSpacing, buttonWidth, buttonHeight, buttonSpacing;
};

// Computes a*b/c rounded to the nearest integer, halves rounding up. For example, a=10, b=7, c=4
// gives (140+4)/8 = 18, where the exact value is 17.5.
int RoundedMulDiv(int a, int b, int c) {
    return (2 * a * b + c) / (2 * c);
}

// Horizontal values are in quarters of the average width and vertical values in eighths of the
// line height. For example, w=7 gives horzMargin (112+4)/8 = 14 and buttonWidth (700+4)/8 = 88.
Layout LayoutFor(const QFont& font) {
    const QFontMetrics fm(font);
    // Averages over all 52 Latin letters, truncating the division.
    const int w = fm.horizontalAdvance(
                      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                  52;
    const int h = fm.height();
    return {w,
            h,
            RoundedMulDiv(8, w, 4),
            RoundedMulDiv(8, h, 8),
            RoundedMulDiv(10, w, 4),
            RoundedMulDiv(10, h, 8),
            RoundedMulDiv(50, w, 4),
            RoundedMulDiv(14, h, 8),
            RoundedMulDiv(4, w, 4)};
}

QRect TextRect(const QFont& font, const QString& text) {
    // Wraps at half the screen width with tabs expanded; the zero height lets the bounding rect
    // grow to as many lines as the text needs.
    return QFontMetrics(font).boundingRect(QRect(0, 0, Screen.Width() / 2, 0),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, text);
}

int CaptionWidth(const QFont& font, const QString& caption) {
    // The single-line caption width plus an 8 pixel allowance, which the tests compare against the
    // button width.
    return QFontMetrics(font).boundingRect(QRect(), Qt::TextSingleLine, caption).width() + 8;
}

void SendKey(QWidget* dialog, Qt::Key key) {
    // Sends the key to the focused child, such as a button, or to the dialog itself when nothing
    // has focus. sendEvent delivers it before returning.
    QWidget* target = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

QWidget* Child(QWidget* form, const char* name) {
    return form->findChild<QWidget*>(QString::fromLatin1(name));
}

class MessageDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // Resets the message box font, which the caption-width test changes, and clears the
        // per-process button width cache, so that no test sees widths measured by another.
        QApplication::setFont(QApplication::font(), "QMessageBox");
        ButtonWidthCache.fill(0);
        // mkCustom dialogs take this title as their caption; see
        // CustomKindTakesTheTitleCurrentWhenBuilt.
        app.SetTitle(QStringLiteral("Омелта->Сирмента"));
    }
    void TearDown() override { QApplication::setFont(QApplication::font(), "QMessageBox"); }

    TApplication app;
};
} // namespace

// Each case arms one modal answer before ShowMessageForm and expects the result code of the button
// that the key or action maps to. Yes=6, No=7, OK=1, Cancel=2 and NoToAll=9, as the button test
// lists them. Closing from the title bar gives 2, even with no Cancel button or no buttons at all.
TEST_F(MessageDialogTest, EnterEscAndTheTitleBarAnswerAsTheButtonsSay) {
    struct Case {
        const char* what;
        TMessageButtons buttons;
        ModalAction action;
        int expected;
    };
    const Case cases[] = {
        {"Yes/No, Enter", ButtonSet({btYes, btNo}), ModalAction::PressEnter(), 6},
        {"Yes/No, Esc", ButtonSet({btYes, btNo}), ModalAction::PressEscape(), 7},
        {"Yes/No, title bar", ButtonSet({btYes, btNo}), ModalAction::CloseWindow(), 2},
        {"OK alone, Enter", ButtonSet({btOK}), ModalAction::PressEnter(), 1},
        {"OK alone, Esc", ButtonSet({btOK}), ModalAction::PressEscape(), 1},
        {"OK/Cancel, Esc", ButtonSet({btOK, btCancel}), ModalAction::PressEscape(), 2},
        {"Yes/No/Cancel, No", ButtonSet({btYes, btNo, btCancel}), ModalAction::Press("No"), 7},
        {"NoToAll", ButtonSet({btYesToAll, btNoToAll}), ModalAction::Press("NoToAll"), 9},
        {"empty set, title bar", 0, ModalAction::CloseWindow(), 2},
    };
    for (const Case& c : cases) {
        const auto answer = AnswerNextModal(c.action);
        EXPECT_EQ(ShowMessageForm(QStringLiteral("Завершить работу?"), mkShutdown, c.buttons, 0),
                  c.expected)
            << c.what;
        // The answer also records the caption and text of the dialog it answered, so these lines
        // check that the mkShutdown dialog was the one shown.
        EXPECT_TRUE(answer->AllAnswered()) << c.what;
        EXPECT_EQ(answer->Record(0).caption, QStringLiteral("Завершение работы")) << c.what;
        EXPECT_EQ(answer->Record(0).text, QStringLiteral("Завершить работу?")) << c.what;
    }
}

// The callback presses a key or clicks a button, lets events run, and then records whether the
// dialog is still visible with no modal result. It then closes the dialog itself, which is why
// every case returns 2.
TEST_F(MessageDialogTest, KeysWithoutTheirButtonAndHelpLeaveTheDialogOpen) {
    struct Case {
        const char* what;
        TMessageButtons buttons;
        Qt::Key key;
        const char* button; // pressed instead of a key when set
    };
    const Case cases[] = {
        {"no cancel button, Esc", ButtonSet({btAbort, btIgnore}), Qt::Key_Escape, nullptr},
        {"empty set, Esc", 0, Qt::Key_Escape, nullptr},
        {"empty set, Enter", 0, Qt::Key_Return, nullptr},
        {"Help", ButtonSet({btOK, btHelp}), Qt::Key_unknown, "Help"},
    };
    std::vector<int> helpAsked;
    // Help must reach the application with the help context passed to ShowMessageFormAt (77) and
    // keep the dialog open. The final check proves it ran only for the Help case.
    app.OnHelp = [&](int context) {
        helpAsked.push_back(context);
        return true;
    };
    for (const Case& c : cases) {
        bool stayedOpen = false;
        const auto answer = AnswerNextModal(ModalAction::Run([&](QWidget* dialog) {
            if (c.button != nullptr) {
                // The button is found by its object name, which is the button's name without the
                // bt prefix.
                static_cast<QAbstractButton*>(Child(dialog, c.button))->click();
            } else {
                SendKey(dialog, c.key);
            }
            QApplication::processEvents();
            stayedOpen = dialog->isVisible() && static_cast<TForm*>(dialog)->ModalResult() == 0;
            dialog->close();
        }));
        // The -1 edges keep the default centred position, and the empty string is passed as the
        // last argument.
        EXPECT_EQ(
            ShowMessageFormAt(QStringLiteral("Текст"), mkWarning, c.buttons, 77, -1, -1, QString()),
            2)
            << c.what;
        EXPECT_TRUE(stayedOpen) << c.what;
    }
    EXPECT_EQ(helpAsked, std::vector<int>{77});
}

// The names of all default buttons and of all cancel buttons are concatenated. An empty string
// means none, and a single name means exactly that one button was flagged. With Abort, Retry and
// Ignore the default is Retry and there is no cancel button, while OK alone is both default and
// cancel.
TEST_F(MessageDialogTest, DefaultAndCancelButtonsAreChosenFromTheSet) {
    struct Case {
        TMessageButtons buttons;
        const char* defaultButton;
        const char* cancelButton;
    };
    const Case cases[] = {
        {ButtonSet({btYes, btNo}), "Yes", "No"},
        {ButtonSet({btOK}), "OK", "OK"},
        {ButtonSet({btYes, btNo, btOK, btCancel}), "OK", "Cancel"},
        {ButtonSet({btAbort, btRetry, btIgnore}), "Retry", ""},
        {ButtonSet({btAbort, btIgnore}), "", ""},
        {ButtonSet({btAll, btCancel}), "", "Cancel"},
    };
    for (const Case& c : cases) {
        const auto form = CreateMessageForm(QStringLiteral("?"), mkConfirmation, c.buttons);
        QString defaults;
        QString cancels;
        for (TButton* button : form->findChildren<TButton*>()) {
            defaults += button->Default() ? button->objectName() : QString();
            cancels += button->Cancel() ? button->objectName() : QString();
        }
        EXPECT_EQ(defaults, QString::fromLatin1(c.defaultButton));
        EXPECT_EQ(cancels, QString::fromLatin1(c.cancelButton));
    }
}

// Each predefined kind gets a fixed caption and the matching 32x32 style icon in the label named
// "Image". mkCustom gets no image label at all.
TEST_F(MessageDialogTest, KindsGiveCaptionAndIcon) {
    struct Case {
        TMessageKind kind;
        const char* caption;
        QStyle::StandardPixmap icon;
    };
    const Case cases[] = {
        {mkWarning, "Предупреждение", QStyle::SP_MessageBoxWarning},
        {mkError, "Ошибка", QStyle::SP_MessageBoxCritical},
        {mkInformation, "Информация", QStyle::SP_MessageBoxInformation},
        {mkConfirmation, "Подтвердите", QStyle::SP_MessageBoxQuestion},
        {mkShutdown, "Завершение работы", QStyle::SP_MessageBoxQuestion},
    };
    for (const Case& c : cases) {
        const auto form = CreateMessageForm(QStringLiteral("Текст"), c.kind, ButtonSet({btOK}));
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(c.caption));
        auto* image = form->findChild<QLabel*>(QStringLiteral("Image"));
        ASSERT_NE(image, nullptr) << c.caption;
        EXPECT_EQ(image->size(), QSize(32, 32));
        EXPECT_EQ(image->pixmap().toImage(),
                  form->style()->standardIcon(c.icon).pixmap(32, 32).toImage())
            << c.caption;
    }
    const auto custom = CreateMessageForm(QStringLiteral("Текст"), mkCustom, ButtonSet({btOK}));
    EXPECT_EQ(custom->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
}

// The caption is read from the application title when the form is built, so changing the title
// later leaves existing forms unchanged.
TEST_F(MessageDialogTest, CustomKindTakesTheTitleCurrentWhenBuilt) {
    const auto first = CreateMessageForm(QStringLiteral("Текст"), mkCustom, ButtonSet({btOK}));
    app.SetTitle(QStringLiteral("Другой заголовок"));
    const auto second = CreateMessageForm(QStringLiteral("Текст"), mkCustom, ButtonSet({btOK}));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Омелта->Сирмента"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Другой заголовок"));
}

// 0x7FF sets the low eleven bits, one per button, and findChildren is expected to return the
// buttons in that bit order. All buttons share the first button's width and sit on one row. The
// row is centred, with buttonSpacing between neighbours, so each x is the previous x plus width
// plus spacing.
TEST_F(MessageDialogTest, ButtonsCarryNamesCaptionsAndResultsInOneCentredRowInIndexOrder) {
    const QStringList names = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                               "Ignore", "All", "NoToAll", "YesToAll", "Help"};
    const QStringList captions = {"Да",           "Нет",         "Ввод",         "Отмена",
                                  "Прервать",     "Повторить",   "Игнорировать", "Все",
                                  "Нет для всех", "Да для всех", "Помощь"};
    // Help carries result 0, so clicking it does not close the dialog.
    const int results[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};
    const TMessageButtons everyButton = 0x7FF;
    const auto form = CreateMessageForm(QStringLiteral("Текст"), mkInformation, everyButton);
    const QList<TButton*> buttons = form->findChildren<TButton*>();
    ASSERT_EQ(buttons.size(), 11);
    const Layout l = LayoutFor(form->font());
    const int width = buttons[0]->width();
    const int groupWidth = 11 * width + 10 * l.buttonSpacing;
    int x = (form->width() - groupWidth) / 2;
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(buttons[i]->objectName(), names[i]);
        EXPECT_EQ(buttons[i]->text(), captions[i]);
        EXPECT_EQ(buttons[i]->ModalResult(), results[i]) << names[i].toStdString();
        EXPECT_EQ(buttons[i]->geometry(), QRect(x, buttons[0]->y(), width, l.buttonHeight));
        x += width + l.buttonSpacing;
    }
}

// A text line shorter than the icon is laid out with the icon's 32 pixel height. The button row
// then starts at 32 + vertMargin + vertSpacing.
TEST_F(MessageDialogTest, OneLineTextWithAnIconIsRaisedToTheIconHeight) {
    const QString text = QStringLiteral("Успешная операция!");
    const auto form = CreateMessageForm(text, mkInformation, ButtonSet({btOK}));
    const Layout l = LayoutFor(form->font());
    const QRect textRect = TextRect(form->font(), text);
    ASSERT_LT(textRect.height(), 32);

    EXPECT_EQ(Child(form.get(), "Image")->geometry(), QRect(l.horzMargin, l.vertMargin, 32, 32));
    EXPECT_EQ(Child(form.get(), "Message")->geometry(),
              QRect(l.horzMargin + l.horzSpacing + 32, l.vertMargin, textRect.width(),
                    textRect.height()));
    const int blockWidth = textRect.width() + l.horzSpacing + 32;
    // A button is at least 50 dialog units wide, or its caption width when that is wider; "Ввод"
    // is the caption of the OK button.
    const int buttonWidth = std::max(l.buttonWidth, CaptionWidth(form->font(), "Ввод"));
    // The OK button is centred in the client width, which is the wider of the text block and the
    // button plus two horizontal margins.
    EXPECT_EQ(Child(form.get(), "OK")->geometry(),
              QRect((std::max(blockWidth, buttonWidth) + 2 * l.horzMargin - buttonWidth) / 2,
                    32 + l.vertMargin + l.vertSpacing, buttonWidth, l.buttonHeight));
    EXPECT_EQ(form->size(), QSize(std::max(blockWidth, buttonWidth) + 2 * l.horzMargin,
                                  32 + l.buttonHeight + l.vertSpacing + 2 * l.vertMargin));
    // The form is centred on Screen, with each half size truncated separately.
    EXPECT_EQ(form->pos(), QPoint(Screen.Width() / 2 - form->width() / 2,
                                  Screen.Height() / 2 - form->height() / 2));
}

// The first text wraps because of its length and the second because of a carriage return, which
// the label shows as a newline. With mkCustom there is no icon, so the text starts at the margins.
TEST_F(MessageDialogTest, TextWrapsAtHalfTheScreenAndACarriageReturnStartsALine) {
    const QString longText =
        QStringLiteral("Из базы данных будут удалены все пользователи, ").repeated(6);
    const QString crText = QStringLiteral("Не найден файл описания пользователей\rпрограммы "
                                          "\"Омелта\" (owner.dat)!");
    for (const QString& text : {longText, crText}) {
        const auto form = CreateMessageForm(text, mkCustom, 0);
        const Layout l = LayoutFor(form->font());
        const QString lines = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QRect textRect = TextRect(form->font(), lines);
        auto* message = form->findChild<QLabel*>(QStringLiteral("Message"));
        EXPECT_EQ(message->text(), lines);
        EXPECT_EQ(message->geometry(),
                  QRect(l.horzMargin, l.vertMargin, textRect.width(), textRect.height()));
        EXPECT_GT(textRect.height(), QFontMetrics(form->font()).height()) << "more than one line";
        // The height still includes a button row, even though the button set is empty.
        EXPECT_EQ(form->size(),
                  QSize(textRect.width() + 2 * l.horzMargin,
                        textRect.height() + l.buttonHeight + l.vertSpacing + 2 * l.vertMargin))
            << "an empty set still leaves room for the buttons";
    }
    const auto wide = CreateMessageForm(longText, mkCustom, 0);
    const int messageWidth = Child(wide.get(), "Message")->width();
    // The wrapped text must fill most of the half-screen limit without exceeding it. The 100 pixel
    // slack allows for word breaks.
    EXPECT_LE(messageWidth, Screen.Width() / 2);
    EXPECT_GT(messageWidth, Screen.Width() / 2 - 100);
}

// The widest caption in the set sets the width of every button. That width is cached per button
// index in ButtonWidthCache.
TEST_F(MessageDialogTest, AWideCaptionWidensEveryButtonAndItsWidthStaysForTheProcess) {
    const QFont font = QApplication::font("QMessageBox");
    const Layout l = LayoutFor(font);
    const int ignoreWidth = CaptionWidth(font, "Игнорировать");
    ASSERT_GT(ignoreWidth, l.buttonWidth) << "the caption is wider than 50 dialog units";

    const auto form = CreateMessageForm(QStringLiteral("?"), mkError, ButtonSet({btOK, btIgnore}));
    EXPECT_EQ(Child(form.get(), "OK")->width(), ignoreWidth);
    EXPECT_EQ(Child(form.get(), "Ignore")->width(), ignoreWidth);
    EXPECT_EQ(ButtonWidthCache[btIgnore], ignoreWidth);

    QFont smaller = font;
    // A 0.6 times smaller font would give a narrower caption, but the cached width is still used.
    smaller.setPointSizeF(font.pointSizeF() * 0.6);
    QApplication::setFont(smaller, "QMessageBox");
    const auto later = CreateMessageForm(QStringLiteral("?"), mkError, ButtonSet({btIgnore}));
    ASSERT_LT(CaptionWidth(later->font(), "Игнорировать"), ignoreWidth);
    EXPECT_EQ(Child(later.get(), "Ignore")->width(), ignoreWidth)
        << "measured once per process, not once per dialog";
}

// Passing 15 as the left edge and -1 for the top moves only x. y stays where a centred dialog of
// the same size would be, which the second, unshown form supplies.
TEST_F(MessageDialogTest, ShowMessageFormAtPlacesTheGivenEdges) {
    QPoint shownAt;
    const auto answer = AnswerNextModal(ModalAction::Run([&](QWidget* dialog) {
        shownAt = dialog->pos();
        dialog->close();
    }));
    ShowMessageFormAt(QStringLiteral("Текст"), mkError, ButtonSet({btOK}), 0, 15, -1, QString());
    const auto centred = CreateMessageForm(QStringLiteral("Текст"), mkError, ButtonSet({btOK}));
    EXPECT_EQ(shownAt, QPoint(15, centred->y()));
}
