#pragma once

#include <QEvent>
#include <cstdint>

// The first message number free for programs.
constexpr unsigned WM_USER = 1024;

// A message posted to the main thread from any thread; its event type is the message number.
class TThreadMessage : public QEvent {
public:
    TThreadMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    unsigned Message() const { return static_cast<unsigned>(type()); }
    std::uintptr_t WParam() const { return wParam_; }
    std::intptr_t LParam() const { return lParam_; }

private:
    std::uintptr_t wParam_;
    std::intptr_t lParam_;
};

// Posts a message to the main thread's queue, where the application's message hook sees it.
// Callable from any thread. False when the message number is outside the range of program
// messages (1000 to 65535) or no application exists.
bool PostThreadMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
