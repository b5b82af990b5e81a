/*
 * Answers modal dialogs for tests by polling every 10 ms from single-shot timers that re-arm
 * themselves around a shared State. Each poll takes the visible active modal widget. When that
 * dialog is not yet marked answered and actions remain, the next action runs and its record is
 * filled. Otherwise a hang clock runs and closes the dialog from its title bar after the timeout.
 * Destroying the answerer only sets the stopped flag, and the next pending poll then ends the
 * chain.
 */
#include "tests/kit_ui/modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {
constexpr int PollMs = 10;
const char* const AnsweredMark = "omsKitAnswered";

// When the press has already hidden the dialog, as Return on a default button or Escape can, no
// release is sent.
void SendKey(QWidget* dialog, Qt::Key key) {
    // Keys go to the focused child, as a real key would, and fall back to the dialog itself.
    QWidget* target = dialog->focusWidget() != nullptr ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (!dialog->isVisible()) {
        return;
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// As the window manager does when the title bar's close button is pressed.
void CloseFromTitleBar(QWidget* dialog) {
    if (QWindow* window = dialog->windowHandle()) {
        window->close();
    } else {
        dialog->close();
    }
}

void Perform(const ModalAction& action, QWidget* dialog) {
    switch (action.kind) {
    case ModalAction::PressButton:
        if (auto* button = dialog->findChild<QAbstractButton*>(action.buttonName)) {
            button->click();
        }
        break;
    case ModalAction::Enter:
        SendKey(dialog, Qt::Key_Return);
        break;
    case ModalAction::Escape:
        SendKey(dialog, Qt::Key_Escape);
        break;
    case ModalAction::CloseFromTitleBar:
        CloseFromTitleBar(dialog);
        break;
    case ModalAction::Custom:
        action.custom(dialog);
        break;
    }
}
} // namespace

ModalAction ModalAction::Press(const QString& objectName) {
    ModalAction action;
    action.kind = PressButton;
    action.buttonName = objectName;
    return action;
}

ModalAction ModalAction::PressEnter() {
    // A default-built action already has kind Enter.
    return ModalAction{};
}

ModalAction ModalAction::PressEscape() {
    ModalAction action;
    action.kind = Escape;
    return action;
}

ModalAction ModalAction::CloseWindow() {
    ModalAction action;
    action.kind = CloseFromTitleBar;
    return action;
}

ModalAction ModalAction::Run(std::function<void(QWidget*)> custom) {
    ModalAction action;
    action.kind = Custom;
    action.custom = std::move(custom);
    return action;
}

// next indexes both actions and records, and it is also the count answered so far.
struct ModalAnswerer::State {
    std::vector<ModalAction> actions;
    std::vector<ModalRecord> records;
    std::size_t next = 0;
    int timeoutMs = 0;
    QElapsedTimer openUnanswered; // since a dialog without an action for it was seen open
    int forcedCloses = 0;
    bool stopped = false;
};

namespace {
void Poll(const std::shared_ptr<ModalAnswerer::State>& state);

void Schedule(const std::shared_ptr<ModalAnswerer::State>& state) {
    // The lambda holds its own copy of the shared pointer, so State outlives the answerer until
    // the last poll.
    QTimer::singleShot(PollMs, qApp, [state] { Poll(state); });
}

bool Unanswered(QWidget* dialog) {
    return !dialog->property(AnsweredMark).toBool();
}

void Answer(ModalAnswerer::State& state, QWidget* dialog) {
    ModalRecord& record = state.records[state.next];
    record.seen = true;
    record.caption = dialog->windowTitle();
    record.text = DialogText(dialog);
    // The mark is set before the action, so a dialog that stays open is not answered again by the
    // next action; later polls hand it to the hang guard instead.
    dialog->setProperty(AnsweredMark, true);
    // QPointer becomes null if the action deletes the dialog, so visibility is only checked on a
    // live widget.
    QPointer<QWidget> answered = dialog;
    Perform(state.actions[state.next], dialog);
    record.stillOpenAfterAnswer = !answered.isNull() && answered->isVisible();
    ++state.next;
}

// A dialog open with no action left for it is closed once it has stayed so for the timeout.
void GuardAgainstHanging(ModalAnswerer::State& state, QWidget* dialog) {
    if (dialog == nullptr) {
        state.openUnanswered.invalidate();
        return;
    }
    if (!state.openUnanswered.isValid()) {
        state.openUnanswered.start();
    } else if (state.openUnanswered.elapsed() > state.timeoutMs) {
        ++state.forcedCloses;
        state.openUnanswered.invalidate();
        CloseFromTitleBar(dialog);
    }
}

void Poll(const std::shared_ptr<ModalAnswerer::State>& state) {
    if (state->stopped) {
        return;
    }
    QWidget* dialog = QApplication::activeModalWidget();
    // A hidden modal widget counts as no dialog, which also resets the hang clock.
    if (dialog != nullptr && !dialog->isVisible()) {
        dialog = nullptr;
    }
    if (dialog != nullptr && Unanswered(dialog) && state->next < state->actions.size()) {
        Answer(*state, dialog);
        state->openUnanswered.invalidate();
    } else {
        GuardAgainstHanging(*state, dialog);
    }
    Schedule(state);
}
} // namespace

ModalAnswerer::ModalAnswerer(std::vector<ModalAction> actions, int timeoutMs)
    : state_(std::make_shared<State>()) {
    // Records are sized from actions before they are moved, since the moved-from vector's size is
    // no longer usable.
    state_->records.resize(actions.size());
    state_->actions = std::move(actions);
    state_->timeoutMs = timeoutMs;
    Schedule(state_);
}

ModalAnswerer::~ModalAnswerer() {
    state_->stopped = true;
}

const ModalRecord& ModalAnswerer::Record(std::size_t index) const {
    // at throws std::out_of_range for an index past the actions given.
    return state_->records.at(index);
}

std::size_t ModalAnswerer::AnsweredCount() const {
    return state_->next;
}

bool ModalAnswerer::AllAnswered() const {
    return state_->next == state_->actions.size();
}

std::unique_ptr<ModalAnswerer> AnswerNextModal(ModalAction action, int timeoutMs) {
    return std::make_unique<ModalAnswerer>(std::vector<ModalAction>{std::move(action)}, timeoutMs);
}

QString DialogText(QWidget* dialog) {
    // A QMessageBox's own text comes first; other dialogs need a descendant label named Message,
    // and otherwise the result is empty.
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        return box->text();
    }
    if (auto* message = dialog->findChild<QLabel*>(QStringLiteral("Message"))) {
        return message->text();
    }
    return QString();
}
