#include "platform/ui/message_boxes.h"

#include "platform/app/application.h"
#include "platform/ui/line_breaks.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QMessageBox::Icon IconOf(unsigned flags) {
    if ((flags & MB_ICONERROR) == MB_ICONERROR) {
        return QMessageBox::Critical;
    }
    if ((flags & MB_ICONINFORMATION) == MB_ICONINFORMATION) {
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    // A message box closed while no other window is visible must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QMessageBox box(icon, caption, NormalizeLineBreaks(text), QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
}
} // namespace

void ShowMessage(const QString& text) {
    const QString title = Application != nullptr ? Application->Title() : QString();
    ShowBox(nullptr, QMessageBox::NoIcon, title, text);
}

int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    ShowBox(owner, IconOf(flags), caption, text);
    return IDOK;
}

void ShowException(const std::exception& error) {
    const QString title = Application != nullptr ? Application->Title() : QString();
    ShowBox(QApplication::activeWindow(), QMessageBox::Critical, title,
            QString::fromLocal8Bit(error.what()));
}
