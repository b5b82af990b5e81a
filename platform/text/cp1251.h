#pragma once

#include <QString>
#include <string>

// Data text of the system is single-byte code page 1251 held in std::string. These functions
// cross into Qt's Unicode strings where a widget shows or takes the text, and map letter case
// the way Windows does for that code page (Cyrillic letters, ё/Ё and the other 1251 letters).

// Bytes in code page 1251 to Unicode. Every byte has a meaning (0x98 becomes U+FFFD).
QString Cp1251ToQString(const std::string& text);

// Unicode to code page 1251; a character the code page lacks becomes '?'.
std::string QStringToCp1251(const QString& text);

// Upper and lower case of code page 1251 text; bytes that are no letter stay as they are.
std::string Cp1251Upper(std::string text);
std::string Cp1251Lower(std::string text);
