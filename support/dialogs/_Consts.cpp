/*
 * Holds the Russian source texts of the dialog's window captions and button captions. Each one is
 * passed through Qt translation in the context "_Consts", chosen by its kind or button number.
 */
#include "support/dialogs/_Consts.h"

#include <QCoreApplication>
#include <array>

namespace {
constexpr std::array<const char*, 5> KindCaptions = {
    "Предупреждение", "Ошибка", "Информация", "Подтвердите", "Завершение работы",
};

constexpr std::array<const char*, 11> ButtonCaptions = {
    "Да",           "Нет", "Ввод",         "Отмена",      "Прервать", "Повторить",
    "Игнорировать", "Все", "Нет для всех", "Да для всех", "Помощь",
};

template <std::size_t N> QString Translated(const std::array<const char*, N>& texts, int index) {
    // An index outside the array, such as -1 or 5 for kinds, yields an empty string instead of
    // reading past the array.
    if (index < 0 || index >= static_cast<int>(N)) {
        return QString();
    }
    return QCoreApplication::translate("_Consts", texts[static_cast<std::size_t>(index)]);
}
} // namespace

QString MessageKindCaption(int kind) {
    return Translated(KindCaptions, kind);
}

QString MessageButtonCaption(int button) {
    return Translated(ButtonCaptions, button);
}
