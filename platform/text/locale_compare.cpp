#include "platform/text/locale_compare.h"

#include "platform/text/cp1251.h"

#include <QCollator>
#include <QLocale>

namespace {

// Creating a collator is costly: each thread makes its one on first use and keeps it
// (a collator is not meant to be shared between threads).
const QCollator& RussianCollator() {
    thread_local const QCollator collator = [] {
        QCollator made(QLocale(QStringLiteral("ru_RU")));
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        made.setIgnorePunctuation(false);
        return made;
    }();
    return collator;
}

} // namespace

int LocaleCompareText(const std::string& a, const std::string& b) {
    return RussianCollator().compare(Cp1251ToQString(a), Cp1251ToQString(b));
}

TextSortKey::TextSortKey(const std::string& text)
    : key_(RussianCollator().sortKey(Cp1251ToQString(text))) {}
