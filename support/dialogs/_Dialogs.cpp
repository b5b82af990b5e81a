/*
 * Builds the system's message dialog as a TMessageForm laid out by hand. The average character
 * size of the form's font becomes margins and button sizes in dialog units. The text is measured
 * wrapped at half the screen width. The icon, the message label and a centred row of equal-width
 * buttons are then placed from those numbers. Each button carries a modal result, so ShowModal
 * returns the result of the one clicked.
 */
#include "support/dialogs/_Dialogs.h"

#include "platform/app/application.h"
#include "platform/ui/button.h"
#include "platform/ui/line_breaks.h"
#include "platform/ui/screen.h"
#include "support/dialogs/_Consts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cstdlib>

// Zero marks a caption not yet measured; this file fills each entry at most once and never clears
// it.
std::array<int, MessageButtonCount> ButtonWidthCache{};

namespace {
constexpr int IconSize = 32;

constexpr std::array<const char*, MessageButtonCount> ButtonNames = {
    "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll", "Help",
};

// Help maps to mrNone, so its button leaves the form's result unset and the modal loop keeps
// running.
constexpr std::array<int, MessageButtonCount> ButtonResults = {
    mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,
};

// Sizes of the dialog in pixels, from dialog units of the average character size.
struct TDialogMetrics {
    int HorzMargin;
    int VertMargin;
    int HorzSpacing;
    int VertSpacing;
    int ButtonWidth;
    int ButtonHeight;
    int ButtonSpacing;
};

TDialogMetrics DialogMetrics(TCharSize ch) {
    // Horizontal units are quarters of the average width and vertical units are eighths of the
    // height. For example, a 7 by 16 character gives margins of 14 and 16, spacings of 18 and 20,
    // a button of 88 by 28, and a button gap of 7.
    return {MulDiv(8, ch.Width, 4),   MulDiv(8, ch.Height, 8), MulDiv(10, ch.Width, 4),
            MulDiv(10, ch.Height, 8), MulDiv(50, ch.Width, 4), MulDiv(14, ch.Height, 8),
            MulDiv(4, ch.Width, 4)};
}

bool HasIcon(TMessageKind kind) {
    return kind != mkCustom;
}

QStyle::StandardPixmap IconOf(TMessageKind kind) {
    switch (kind) {
    case mkWarning:
        return QStyle::SP_MessageBoxWarning;
    case mkError:
        return QStyle::SP_MessageBoxCritical;
    case mkInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        // Every kind not listed above, apart from mkCustom which HasIcon excludes, gets the
        // question icon.
        return QStyle::SP_MessageBoxQuestion;
    }
}

QString CaptionOf(TMessageKind kind) {
    if (kind == mkCustom) {
        return Application != nullptr ? Application->Title() : QString();
    }
    // The kind's numeric value is used as the caption index, so a value outside 0 to 4 gives an
    // empty caption.
    return MessageKindCaption(kind);
}

int TextFlags(bool rightToLeft) {
    return rightToLeft ? Qt::TextForceRightToLeft : 0;
}

// One width for every button of the dialog: the starting width, widened by the cached
// caption widths of the buttons in the set (each measured once per process).
int ButtonWidthFor(TMessageButtons buttons, int startWidth, const QFontMetrics& metrics,
                   bool rightToLeft) {
    int width = startWidth;
    for (int i = 0; i < MessageButtonCount; ++i) {
        if (!HasButton(buttons, static_cast<TMessageButton>(i))) {
            continue;
        }
        // A caption is measured with the text direction of the first dialog that uses it. For
        // example, a 75-pixel caption caches 83, which loses to a starting width of 88.
        if (ButtonWidthCache[i] == 0) {
            const QRect caption = metrics.boundingRect(
                QRect(), Qt::TextSingleLine | TextFlags(rightToLeft), MessageButtonCaption(i));
            ButtonWidthCache[i] = caption.width() + 8;
        }
        width = std::max(width, ButtonWidthCache[i]);
    }
    return width;
}

// The text wrapped at half the screen width, tabs expanded.
QRect MeasureText(const QString& text, const QFontMetrics& metrics, bool rightToLeft) {
    const QRect limit(0, 0, Screen.Width() / 2, 0);
    // A zero-height limit with word wrap lets boundingRect break lines at the given width and
    // report the height the text needs.
    const QRect measured = metrics.boundingRect(
        limit, Qt::TextWordWrap | Qt::TextExpandTabs | TextFlags(rightToLeft), text);
    return QRect(0, 0, measured.width(), measured.height());
}

int ButtonCount(TMessageButtons buttons) {
    int count = 0;
    for (int i = 0; i < MessageButtonCount; ++i) {
        count += HasButton(buttons, static_cast<TMessageButton>(i)) ? 1 : 0;
    }
    return count;
}

int DefaultButton(TMessageButtons buttons) {
    if (HasButton(buttons, btOK)) {
        return btOK;
    }
    if (HasButton(buttons, btYes)) {
        return btYes;
    }
    // When OK, Yes and Retry are all absent, no button gets the Default mark, because AddButtons
    // compares indices.
    return btRetry;
}

int CancelButton(TMessageButtons buttons) {
    if (HasButton(buttons, btCancel)) {
        return btCancel;
    }
    if (HasButton(buttons, btNo)) {
        return btNo;
    }
    // With neither Cancel nor No in the set, Esc clicks OK, which may also be the default button.
    return btOK;
}

void AddIcon(TMessageForm& form, TMessageKind kind, const TDialogMetrics& m) {
    auto* image = new QLabel(&form);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(form.style()->standardIcon(IconOf(kind)).pixmap(IconSize, IconSize));
    image->setGeometry(m.HorzMargin, m.VertMargin, IconSize, IconSize);
}

void AddMessage(TMessageForm& form, const QString& text, QRect bounds, int left, int clientWidth,
                bool rightToLeft, int vertMargin) {
    auto* message = new QLabel(&form);
    message->setObjectName(QStringLiteral("Message"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setText(text);
    if (rightToLeft) {
        // Mirrors the label inside the client area. For example, a client width of 278, a left of
        // 64 and a text width of 200 give a left of 14.
        left = clientWidth - left - bounds.width();
    }
    message->setGeometry(left, vertMargin, bounds.width(), bounds.height());
}

void AddButtons(TMessageForm& form, TMessageButtons buttons, int x, int y, int width,
                const TDialogMetrics& m) {
    const int defaultButton = DefaultButton(buttons);
    const int cancelButton = CancelButton(buttons);
    for (int i = 0; i < MessageButtonCount; ++i) {
        if (!HasButton(buttons, static_cast<TMessageButton>(i))) {
            continue;
        }
        // Each button is a Qt child of the form, so the form deletes it.
        auto* button = new TButton(&form);
        button->setObjectName(QString::fromLatin1(ButtonNames[i]));
        button->setText(MessageButtonCaption(i));
        button->SetModalResult(ButtonResults[i]);
        button->SetDefault(i == defaultButton);
        button->SetCancel(i == cancelButton);
        button->setGeometry(x, y, width, m.ButtonHeight);
        if (i == btHelp) {
            QObject::connect(button, &TButton::clicked, &form, &TMessageForm::HelpClick);
        }
        if (i == defaultButton) {
            // Enter then answers the default button, as the dialog's keyboard promises.
            form.SetActiveControl(button);
        }
        // Buttons are laid out in index order, which is the order of the TMessageButton values.
        x += width + m.ButtonSpacing;
    }
}
} // namespace

TMessageForm::TMessageForm(QWidget* parent) : TForm(parent) {
    // Takes the font that the application assigns to QMessageBox, so this dialog matches standard
    // message boxes.
    setFont(QApplication::font("QMessageBox"));
}

void TMessageForm::HelpClick() {
    if (Application != nullptr) {
        Application->HelpContext(HelpContext());
    }
}

TCharSize AverageCharSize(const QFontMetrics& canvas) {
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Integer division truncates, so 52 letters measuring 370 pixels give an average width of 7.
    return {canvas.horizontalAdvance(letters) / 52, canvas.height()};
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    // Computes number times numerator over denominator in 64 bits, rounded half away from zero.
    // For example, MulDiv(50, 7, 4) is (350 + 2) / 4 = 88, and MulDiv(-5, 1, 2) is -3.
    const long long product = static_cast<long long>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const long long divisor = std::llabs(denominator);
    const long long quotient = (std::llabs(product) + divisor / 2) / divisor;
    return static_cast<int>(negative ? -quotient : quotient);
}

std::unique_ptr<TMessageForm> CreateMessageForm(const QString& text, TMessageKind kind,
                                                TMessageButtons buttons) {
    auto form = std::make_unique<TMessageForm>();
    const bool rightToLeft = Application != nullptr && Application->BiDiMode() == bdRightToLeft;
    form->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // The title bar shows only a close button. TForm turns a close during ShowModal into mrCancel.
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);

    const QFontMetrics metrics(form->font());
    const TDialogMetrics m = DialogMetrics(AverageCharSize(metrics));
    const int buttonWidth = ButtonWidthFor(buttons, m.ButtonWidth, metrics, rightToLeft);
    const QString shownText = NormalizeLineBreaks(text);
    const QRect textRect = MeasureText(shownText, metrics, rightToLeft);

    int blockWidth = textRect.width();
    int blockHeight = textRect.height();
    // For example, a 200 by 40 text with an icon gives a block 250 pixels wide (200 + 18 + 32) and
    // 40 pixels high.
    if (HasIcon(kind)) {
        blockWidth += m.HorzSpacing + IconSize;
        blockHeight = std::max(blockHeight, IconSize);
    }
    const int count = ButtonCount(buttons);
    const int groupWidth = count == 0 ? 0 : count * buttonWidth + (count - 1) * m.ButtonSpacing;
    // With two 88-pixel buttons the group width is 183, so the client width is max(250, 183) + 28
    // = 278. The client height is 40 + 28 + 20 + 32 = 120.
    const int clientWidth = std::max(blockWidth, groupWidth) + 2 * m.HorzMargin;
    const int clientHeight = blockHeight + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin;
    form->setFixedSize(clientWidth, clientHeight);
    form->move(Screen.Width() / 2 - form->frameGeometry().width() / 2,
               Screen.Height() / 2 - form->frameGeometry().height() / 2);
    form->setWindowTitle(CaptionOf(kind));

    if (HasIcon(kind)) {
        AddIcon(*form, kind, m);
    }
    // With an icon, the text starts after the margin, the icon and the spacing, which gives 14 +
    // 250 - 200 = 64. Without an icon it starts at the margin.
    const int textLeft = m.HorzMargin + blockWidth - textRect.width();
    AddMessage(*form, shownText, textRect, textLeft, clientWidth, rightToLeft, m.VertMargin);
    // Centres the button row, giving (278 - 183) / 2 = 47, and puts it a spacing below the taller
    // of the text and the icon, giving y = 76.
    AddButtons(*form, buttons, (clientWidth - groupWidth) / 2,
               blockHeight + m.VertMargin + m.VertSpacing, buttonWidth, m);
    return form;
}

int ShowMessageFormAt(const QString& text, TMessageKind kind, TMessageButtons buttons,
                      int helpContext, int left, int top, const QString& helpFile) {
    const std::unique_ptr<TMessageForm> form = CreateMessageForm(text, kind, buttons);
    form->SetHelpContext(helpContext);
    form->SetHelpFile(helpFile);
    // A negative left or top keeps the centred coordinate on that axis, and each axis is set on
    // its own.
    if (left >= 0) {
        form->move(left, form->y());
    }
    if (top >= 0) {
        form->move(form->x(), top);
    }
    // The form is deleted when the unique_ptr leaves scope, right after the modal loop ends.
    return form->ShowModal();
}

int ShowMessageForm(const QString& text, TMessageKind kind, TMessageButtons buttons,
                    int helpContext) {
    return ShowMessageFormAt(text, kind, buttons, helpContext, -1, -1, QString());
}
