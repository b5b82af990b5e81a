#pragma once

#include <string>

// The name of this computer as a network neighbour knows it: the host name up to its first
// dot, at most 15 characters; an empty text when the name cannot be read.
std::string ReadComputerName();
