#pragma once

#include <QString>
#include <exception>
#include <memory>

class QMessageBox;
class QWidget;

// Flags and the answer of MessageBox.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// The simple message dialog: the application title as caption, the text, one OK button.
void ShowMessage(const QString& text);

// The system message box with one OK button and the icon of flags, modal over owner (or the
// whole program when owner is null). Returns IDOK.
int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// The box that MessageBox shows, built but not shown (ShowMessage's box: flags MB_OK and the
// application title as caption).
std::unique_ptr<QMessageBox> CreateMessageBox(QWidget* owner, const QString& text,
                                              const QString& caption, unsigned flags);

// The application's error report: the error's text in a message box with the error icon.
// Install it with Application->OnException = ShowException.
void ShowException(const std::exception& error);
