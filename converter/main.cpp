// omelta2sirmenta: transfers the card holders of "Омелта" into the access-control database.
// Usage: omelta2sirmenta [LOGIN PASSWORD]; without them the login window asks.
#include "converter/program_entry.h"
#include "platform/ui/message_boxes.h"

#include <QApplication>
#include <exception>

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    try {
        return RunProgram();
    } catch (const std::exception& failure) {
        ShowException(failure);
        return 1;
    }
}
