#pragma once

#include <QPushButton>

// A push button that Enter (Default) or Esc (Cancel) clicks in its form, and whose click
// sets the form's modal result when it has one.
class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

    bool Default() const { return isDefault(); }
    void SetDefault(bool isDefaultButton) { setDefault(isDefaultButton); }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool isCancelButton) { cancel_ = isCancelButton; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }

private:
    void PassModalResult();

    bool cancel_ = false;
    int modalResult_ = 0;
};

// A button with a picture beside its caption (QPushButton::setIcon).
using TBitBtn = TButton;
