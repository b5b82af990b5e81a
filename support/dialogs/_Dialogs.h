#pragma once

#include "platform/ui/form.h"

#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

class QFontMetrics;

enum TMessageKind : std::uint8_t {
    mkWarning,
    mkError,
    mkInformation,
    mkConfirmation,
    mkShutdown,
    mkCustom,
};

enum TMessageButton : int {
    btYes,
    btNo,
    btOK,
    btCancel,
    btAbort,
    btRetry,
    btIgnore,
    btAll,
    btNoToAll,
    btYesToAll,
    btHelp,
};

constexpr int MessageButtonCount = 11;

// A set of buttons: bit i stands for button i.
using TMessageButtons = std::uint16_t;

constexpr TMessageButtons ButtonSet(std::initializer_list<TMessageButton> buttons) {
    TMessageButtons set = 0;
    for (TMessageButton button : buttons) {
        set = static_cast<TMessageButtons>(set | (1u << button));
    }
    return set;
}

constexpr bool HasButton(TMessageButtons set, TMessageButton button) {
    return (set & (1u << button)) != 0;
}

// Caption width plus 8 of each button, measured the first time the button takes part in a
// dialog and kept for the rest of the process; 0 until then.
extern std::array<int, MessageButtonCount> ButtonWidthCache;

// The modal message dialog, laid out at run time by CreateMessageForm. Its font is the
// desktop's message font.
class TMessageForm : public TForm {
    Q_OBJECT
public:
    explicit TMessageForm(QWidget* parent = nullptr);

    // The "Help" button: shows the help topic of the form's help context; the dialog stays.
    void HelpClick();
};

struct TCharSize {
    int Width;
    int Height;
};

// Average width of the letters A-Z a-z (remainder dropped) and the line height of a font.
TCharSize AverageCharSize(const QFontMetrics& canvas);

// Multiplies, then divides rounding to the nearest integer (halves away from zero).
int MulDiv(int number, int numerator, int denominator);

// Builds the dialog for the text, kind and buttons; returns it unshown, centred on the
// screen.
std::unique_ptr<TMessageForm> CreateMessageForm(const QString& text, TMessageKind kind,
                                                TMessageButtons buttons);

// Shows the dialog modally, at left/top where they are not negative, and returns the modal
// result of the button that closed it (2 when closed from its title bar).
int ShowMessageFormAt(const QString& text, TMessageKind kind, TMessageButtons buttons,
                      int helpContext, int left, int top, const QString& helpFile);

int ShowMessageForm(const QString& text, TMessageKind kind, TMessageButtons buttons,
                    int helpContext);
