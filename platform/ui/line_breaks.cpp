/*
 * Replaces CR LF pairs before lone CRs, so each pair becomes one LF rather than two.
 */
#include "platform/ui/line_breaks.h"

QString NormalizeLineBreaks(const QString& text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normalized;
}
