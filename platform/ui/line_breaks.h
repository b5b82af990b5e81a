#pragma once

#include <QString>

// The text with every CR LF pair and every CR alone turned into LF, the line break that
// Qt's text layout knows.
QString NormalizeLineBreaks(const QString& text);
