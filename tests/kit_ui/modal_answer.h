#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// How a test answers a modal dialog.
struct ModalAction {
    enum Kind { PressButton, Enter, Escape, CloseFromTitleBar, Custom };
    Kind kind = Enter;
    QString buttonName;                   // PressButton: object name of the button
    std::function<void(QWidget*)> custom; // Custom: does what it likes with the dialog

    static ModalAction Press(const QString& objectName);
    static ModalAction PressEnter();
    static ModalAction PressEscape();
    static ModalAction CloseWindow();
    static ModalAction Run(std::function<void(QWidget*)> action);
};

// What the answerer saw of one dialog.
struct ModalRecord {
    bool seen = false;
    QString caption; // window title
    QString text;    // the message: label "Message" or the message box's text
    bool stillOpenAfterAnswer = false;
};

// Answers the modal dialogs that open from now on, one action each, in order, for as long
// as it lives. The dialog is found by polling QApplication::activeModalWidget() from a timer,
// so arm it before the call that shows the dialog; the records fill as dialogs come. A
// dialog that stays open longer than timeoutMs without an action for it (an unexpected
// dialog, or one the action did not close) is closed from its title bar, so that a failing
// test fails instead of hanging; ForcedCloses counts those.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::vector<ModalAction> actions, int timeoutMs = 10000);
    ~ModalAnswerer();

    const ModalRecord& Record(std::size_t index) const;
    std::size_t AnsweredCount() const;
    bool AllAnswered() const;
    int ForcedCloses() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// One dialog: arm, show, then look at the record.
std::unique_ptr<ModalAnswerer> AnswerNextModal(ModalAction action, int timeoutMs = 10000);

// The message a dialog shows: its "Message" label, or a QMessageBox's text.
QString DialogText(QWidget* dialog);
