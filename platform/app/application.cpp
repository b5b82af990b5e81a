/*
 * Implements the application object. It registers itself in the global Application and watches
 * every event of the QCoreApplication through its event filter. It owns components in creation
 * order and frees them newest first. It runs the main loop, which Terminate ends, or skips through
 * the terminated_ flag when asked early.
 */
#include "platform/app/application.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <algorithm>

TApplication* Application = nullptr;

TApplication::TApplication() {
    Application = this;
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

TApplication::~TApplication() {
    DestroyComponents();
    // A TApplication built later takes over the global, so only the object it still names clears
    // it.
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Adopt(QObject* component) {
    components_.emplace_back(component);
}

void TApplication::Free(QObject* component) {
    const auto owned = std::find(components_.begin(), components_.end(), component);
    if (owned != components_.end()) {
        components_.erase(owned);
    }
    FreeComponent(component);
}

void TApplication::DestroyComponents() {
    while (!components_.empty()) {
        // The pointer leaves the list before the component is freed, so a Free called from a
        // destroy handler does not find it again; a component already deleted elsewhere shows up
        // as null, which FreeComponent skips.
        QPointer<QObject> newest = components_.back();
        components_.pop_back();
        FreeComponent(newest.data());
    }
}

void TApplication::Run() {
    if (mainForm_.isNull()) {
        return;
    }
    // The main window is a widget; this library stays free of the widget module.
    QMetaObject::invokeMethod(mainForm_.data(), "show");
    if (terminated_) {
        return;
    }
    QEventLoop loop;
    runLoop_ = &loop;
    loop.exec();
    runLoop_ = nullptr;
}

// Qt ignores a quit asked before its loop runs, so the request is kept as a flag that Run
// and the modal loops look at.
void TApplication::Terminate() {
    terminated_ = true;
    if (runLoop_ != nullptr) {
        runLoop_->exit();
    }
    emit Terminating();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents();
}

void TApplication::HandleMessage() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TApplication::HandleException(const std::exception& error) noexcept {
    try {
        if (OnException) {
            OnException(error);
        } else {
            qWarning("%s", error.what());
        }
    } catch (...) {
    }
}

bool TApplication::HelpContext(int helpContext) {
    return OnHelp && OnHelp(helpContext);
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    if (!OnMessage) {
        return QObject::eventFilter(watched, event);
    }
    // Once a hook is set, its handled flag alone decides whether the event is dispatched.
    bool handled = false;
    OnMessage(event, handled);
    return handled;
}
