/*
 * Copies the view that TrimControls returns into a new string the caller owns.
 */
#include "platform/text/trim.h"

#include "platform/text/ascii_text.h"

std::string Trim(const std::string& text) {
    return std::string(TrimControls(text));
}
