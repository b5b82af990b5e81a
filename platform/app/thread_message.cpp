#include "platform/app/thread_message.h"

#include <QCoreApplication>

namespace {
constexpr unsigned FirstProgramMessage = QEvent::User;
constexpr unsigned LastProgramMessage = QEvent::MaxUser;
} // namespace

TThreadMessage::TThreadMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
    : QEvent(static_cast<QEvent::Type>(message)), wParam_(wParam), lParam_(lParam) {}

// The message goes to the application instance, which lives on the main thread; the
// application's event filter (the message hook) sees it before anything else.
bool PostThreadMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (message < FirstProgramMessage || message > LastProgramMessage) {
        return false;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return false;
    }
    QCoreApplication::postEvent(application, new TThreadMessage(message, wParam, lParam));
    return true;
}
