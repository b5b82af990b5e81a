#pragma once

#include <QLineEdit>
#include <QString>

class QToolButton;

// A one-line edit with a button at its right end. The button opens the folder browser with
// the DialogText prompt, starting at the folder written in the edit (with an empty edit,
// the folder chosen last) when it exists and at the root otherwise; a chosen folder
// replaces the text. The operator may also type the path.
class TDirectoryEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);

    QString DialogText() const { return dialogText_; }
    void SetDialogText(const QString& prompt) { dialogText_ = prompt; }
    QString ButtonHint() const;
    void SetButtonHint(const QString& hint);
    QToolButton* Button() const { return button_; }

    // The folder the browser opens at.
    QString InitialFolder() const;
    // What the button does.
    void BrowseFolder();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceButton();

    QToolButton* button_;
    QString dialogText_;
    QString lastChosen_;
};
