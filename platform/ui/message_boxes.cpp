/*
 * Puts a Windows-style MessageBox call on top of QMessageBox. The flags pick the icon, the text's
 * line breaks are normalized, and the box is modal to its owner window or to the whole
 * application. The answer is always IDOK because the box has only the OK button. ShowMessage and
 * ShowException fill in the application title as the caption.
 */
#include "platform/ui/message_boxes.h"

#include "platform/app/application.h"
#include "platform/ui/line_breaks.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QMessageBox::Icon IconOf(unsigned flags) {
    // Each icon mask is tested whole, and the error mask is tested first. MB_OK alone is 0, so it
    // gives no icon.
    if ((flags & MB_ICONERROR) == MB_ICONERROR) {
        return QMessageBox::Critical;
    }
    if ((flags & MB_ICONINFORMATION) == MB_ICONINFORMATION) {
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

QString ApplicationTitle() {
    return Application != nullptr ? Application->Title() : QString();
}

} // namespace

std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const QString& text,
                                              const QString& caption, unsigned flags) {
    auto box = std::make_unique<QMessageBox>(IconOf(flags), caption, NormalizeLineBreaks(text),
                                             QMessageBox::Ok, owner);
    // Plain text keeps markup-like characters in a message from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    // A message box closed while no other window is visible must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    CreateMessageBox(owner, text, caption, flags)->exec();
    return IDOK;
}

void ShowMessage(const QString& text) {
    MessageBox(nullptr, text, ApplicationTitle(), MB_OK);
}

void ShowException(const std::exception& error) {
    // The exception text is decoded as local 8-bit text. The box is modal over whichever window is
    // active, or over the whole application when none is active.
    MessageBox(QApplication::activeWindow(), QString::fromLocal8Bit(error.what()),
               ApplicationTitle(), MB_OK | MB_ICONERROR);
}
