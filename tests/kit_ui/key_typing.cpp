/*
 * Sends each character as a press then a release, with no modifiers and the character as the
 * event's text.
 */
#include "tests/kit_ui/key_typing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        const QString typed(ch);
        // The key code is the upper-case letter's code point.
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &release);
    }
}
