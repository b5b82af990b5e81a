#pragma once

#include <cstdint>
#include <functional>

// The mark of a running program: a local socket of this user, named after the program's tag
// (a number that stands for the program). It takes the place of the tag kept in the user data
// of a program's application window.

// True when a running program of this user carries the tag.
bool FindTaggedInstance(int32_t tag);

// Asks the running program that carries the tag to bring its window to the front.
void ShowTaggedInstance(int32_t tag);

// Marks this program with the tag for as long as the application object lives; showRequest
// runs on the main thread whenever another copy asks this one to come to the front. False
// when the mark could not be made.
bool TagInstance(int32_t tag, std::function<void()> showRequest);
