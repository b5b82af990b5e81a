#pragma once

#include "platform/app/component.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QEventLoop;

enum TBiDiMode { bdLeftToRight, bdRightToLeft };

// The message hook: sees every event taken from the queue before it is dispatched; setting
// handled stops the dispatch.
using TMessageEvent = std::function<void(QEvent* message, bool& handled)>;
using TExceptionEvent = std::function<void(const std::exception& error)>;
using THelpEvent = std::function<bool(int helpContext)>;

// The application object: title, the components it owns (forms and data modules, freed
// newest first when it goes), the main window and the message loop. One exists at a time,
// on the main thread, after the QCoreApplication; `Application` points to it.
class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }
    TBiDiMode BiDiMode() const { return biDiMode_; }
    void SetBiDiMode(TBiDiMode mode) { biDiMode_ = mode; }

    // Creates a form or data module owned by the application and runs its create handler.
    // The first window created this way becomes the main window.
    template <class T, class... Args> T* CreateForm(Args&&... args);
    QObject* MainForm() const { return mainForm_; }
    // The same for a window that must not become the main window (one shown before it, such
    // as a login window): owned and freed by the application like the others.
    template <class T, class... Args> T* CreateOwned(Args&&... args);

    // Frees one owned component now (destroy handler first).
    void Free(QObject* component);
    // Frees every owned component, newest first. The destructor does this too.
    void DestroyComponents();

    // Shows the main window and handles messages until Terminate; returns at once without a
    // main window or when Terminate was asked already.
    void Run();
    // Ends Run; asked before Run, makes Run return at once. Modal forms end with result 2.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Handles every pending message, then returns.
    void ProcessMessages();
    // Waits for at least one message and handles what has come.
    void HandleMessage();

    TMessageEvent OnMessage;
    // The application's error report; without one the error goes to the debug output.
    TExceptionEvent OnException;
    void HandleException(const std::exception& error) noexcept;
    // The help system: shows the topic of a help context. None is installed by default.
    THelpEvent OnHelp;
    bool HelpContext(int helpContext);

signals:
    void Terminating();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Adopt(QObject* component);

    QString title_;
    TBiDiMode biDiMode_ = bdLeftToRight;
    std::vector<QPointer<QObject>> components_;
    QPointer<QObject> mainForm_;
    QEventLoop* runLoop_ = nullptr;
    bool terminated_ = false;
};

// The application object of the process; null while none exists.
extern TApplication* Application;

template <class T, class... Args> T* TApplication::CreateOwned(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* created = component.get();
    Adopt(component.release());
    created->DoCreate();
    return created;
}

template <class T, class... Args> T* TApplication::CreateForm(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* created = component.get();
    Adopt(component.release());
    created->DoCreate();
    if (mainForm_.isNull() && created->isWidgetType()) {
        mainForm_ = created;
    }
    return created;
}
