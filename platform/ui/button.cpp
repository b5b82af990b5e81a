#include "platform/ui/button.h"

#include "platform/ui/form.h"

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    // Connected first, so the form has its result before any OnClick handler runs.
    connect(this, &QPushButton::clicked, this, &TButton::PassModalResult);
}

void TButton::PassModalResult() {
    if (modalResult_ == mrNone) {
        return;
    }
    if (auto* form = qobject_cast<TForm*>(window())) {
        form->SetModalResult(modalResult_);
    }
}
