#include "platform/ui/form.h"

#include "platform/app/application.h"
#include "platform/ui/button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    // Only closing the main window ends the program, not closing the last visible one.
    QApplication::setQuitOnLastWindowClosed(false);
}

TForm::~TForm() = default;

void TForm::RunHandler(const std::function<void()>& handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        if (Application == nullptr) {
            throw;
        }
        Application->HandleException(error);
    }
}

void TForm::DoCreate() {
    RunHandler(OnCreate);
}

void TForm::DoDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    if (OnDestroy) {
        OnDestroy();
    }
}

void TForm::SetKeyPreview(bool preview) {
    if (preview == keyPreview_) {
        return;
    }
    keyPreview_ = preview;
    if (preview) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

void TForm::Show() {
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        raise(); // the offscreen platform has no stacking and warns about it
    }
    activateWindow();
}

void TForm::Hide() {
    hide();
}

void TForm::Repaint() {
    repaint();
}

void TForm::Close() {
    close();
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    if (result != mrNone && modalLoop_ != nullptr) {
        modalLoop_->exit();
    }
}

int TForm::ShowModal() {
    modalResult_ = mrNone;
    hide(); // the modality of a window takes effect when it is shown
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    const QMetaObject::Connection terminating =
        Application != nullptr
            ? connect(Application, &TApplication::Terminating, &loop, [&loop] { loop.exit(); })
            : QMetaObject::Connection();
    Show();
    for (;;) {
        const bool terminated = Application != nullptr && Application->Terminated();
        if (terminated) {
            modalResult_ = mrCancel;
        } else if (modalResult_ == mrNone) {
            loop.exec(QEventLoop::DialogExec);
            continue;
        }
        if (CloseModal() || terminated) {
            break;
        }
        modalResult_ = mrNone;
    }
    disconnect(terminating);
    modalLoop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

bool TForm::CloseQueryAllows() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(canClose);
    }
    return canClose;
}

// A modal form closes when its close handlers agree; otherwise it stays with result 0.
bool TForm::CloseModal() {
    if (!CloseQueryAllows()) {
        return false;
    }
    TCloseAction action = caHide;
    if (OnClose) {
        OnClose(action);
    }
    return action != caNone;
}

void TForm::SetActiveControl(QWidget* control) {
    activeControl_ = control;
    if (isVisible()) {
        FocusActiveControl();
    }
}

void TForm::FocusActiveControl() {
    if (!activeControl_.isNull() && activeControl_->isEnabled()) {
        activeControl_->setFocus(Qt::OtherFocusReason);
    } else if (focusWidget() == nullptr) {
        focusNextChild();
    }
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        RunHandler(OnActivate);
    }
    return QWidget::event(event);
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        FocusActiveControl();
        RunHandler(OnShow);
    }
}

// Closing a modal form from its title bar (or by Close) only sets result 2; the modal loop
// then asks the close handlers. Closing the main window ends the program.
void TForm::closeEvent(QCloseEvent* event) {
    if (modalLoop_ != nullptr) {
        event->ignore();
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQueryAllows()) {
        event->ignore();
        return;
    }
    TCloseAction action = caHide;
    if (OnClose) {
        OnClose(action);
    }
    if (action == caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
    }
}

TButton* TForm::MarkedButton(bool wantDefault) const {
    for (TButton* button : findChildren<TButton*>()) {
        const bool marked = wantDefault ? button->Default() : button->Cancel();
        if (marked && button->isVisible() && button->isEnabled()) {
            return button;
        }
    }
    return nullptr;
}

bool TForm::ClickFocusedButton() {
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    if (focused == nullptr || !focused->isEnabled() || focused->window() != this) {
        return false;
    }
    focused->click();
    return true;
}

// Keys the focused control left alone: Enter and Esc answer the form's buttons.
void TForm::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ClickFocusedButton()) {
            return;
        }
        if (TButton* button = MarkedButton(true)) {
            button->click();
            return;
        }
    } else if (key == Qt::Key_Escape) {
        if (TButton* button = MarkedButton(false)) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    return PreviewKey(watched, static_cast<QKeyEvent*>(event));
}

// A key event that a control ignores is passed to its parents, and the application's
// filter sees each step; the form previews it only at the first one. The handler may run
// pending events and change the window meanwhile, so the press is recognised by the event
// and the widget it climbs from, not by what happened in between. Successive presses may
// reuse one address, but a new press starts at the focus widget, never at a parent of the
// widget the previous press reached last.
bool TForm::PreviewKey(QObject* watched, QKeyEvent* event) {
    auto* target = qobject_cast<QWidget*>(watched);
    if (!keyPreview_ || !OnKeyDown || target == nullptr || target->window() != this) {
        return false;
    }
    if (PassingUpFromPreviewed(event, target)) {
        previewedKeyAt_ = target;
        return false;
    }
    int key = event->key();
    OnKeyDown(key, event->modifiers());
    // Set after the handler: a press handled inside it (a nested modal loop) is over now.
    previewedKey_ = event;
    previewedKeyAt_ = target;
    return key == 0;
}

bool TForm::PassingUpFromPreviewed(const QKeyEvent* event, const QWidget* target) const {
    return event == previewedKey_ && !previewedKeyAt_.isNull() && target != previewedKeyAt_ &&
           target->isAncestorOf(previewedKeyAt_);
}
