#pragma once

#include "platform/app/component.h"
#include "platform/ui/modal_result.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QEventLoop;
class TButton;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// A top-level window with the handlers of the system's forms. Child widgets carry their
// component names as object names. Build forms through Application->CreateForm (or
// CreateComponent) so that OnCreate runs after the derived constructor, and free them the
// same way so that OnDestroy runs before it.
//
// Enter clicks the focused button, or else the enabled button marked Default; Esc clicks
// the button marked Cancel. Closing the main window terminates the application.
class TForm : public QWidget, public TComponentLife {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void()> OnActivate;
    std::function<void()> OnDestroy;
    // With KeyPreview on, sees every key pressed in the form before the control with the
    // focus; a key set to 0 goes no further. Keys are Qt key codes.
    std::function<void(int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;

    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview);

    void Show();
    void Hide();
    void Repaint();
    // Asks OnCloseQuery, then OnClose; a modal form ends with result 2 instead.
    void Close();
    // Shows the form modally until a non-zero ModalResult is set (a button with a modal
    // result, or 2 when it is closed from its title bar) and returns that result.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);
    bool Modal() const { return modalLoop_ != nullptr; }

    QWidget* ActiveControl() const { return activeControl_; }
    void SetActiveControl(QWidget* control);

    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int helpContext) { helpContext_ = helpContext; }
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& helpFile) { helpFile_ = helpFile; }

    void DoCreate() override;
    void DoDestroy() override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CloseQueryAllows();
    bool CloseModal();
    void FocusActiveControl();
    bool PreviewKey(QObject* watched, QKeyEvent* event);
    bool PassingUpFromPreviewed(const QKeyEvent* event, const QWidget* target) const;
    TButton* MarkedButton(bool wantDefault) const;
    bool ClickFocusedButton();
    void RunHandler(const std::function<void()>& handler);

    bool keyPreview_ = false;
    // The key event previewed last (only compared, never dereferenced) and the widget it
    // reached last.
    const QEvent* previewedKey_ = nullptr;
    QPointer<QWidget> previewedKeyAt_;
    int modalResult_ = mrNone;
    QEventLoop* modalLoop_ = nullptr;
    QPointer<QWidget> activeControl_;
    int helpContext_ = 0;
    QString helpFile_;
    bool destroyed_ = false;
};
