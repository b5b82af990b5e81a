/*
 * Reads the host name, cut at its first dot and to 15 characters; empty on failure.
 */
#include "platform/system/computer_name.h"

#include <unistd.h>

std::string ReadComputerName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) {
        return {};
    }
    std::string name(host);
    name = name.substr(0, name.find('.'));
    if (name.size() > 15) {
        name.resize(15);
    }
    return name;
}
