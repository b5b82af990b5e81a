#pragma once

#include <QString>

class QWidget;

// Types text into a widget one key event per character (QTest::keyClicks cannot map
// Cyrillic letters to keys and aborts).
void TypeText(QWidget* widget, const QString& text);
