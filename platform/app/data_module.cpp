/*
 * Runs a data module's handlers; a create failure goes to the application's error report, or is
 * rethrown when no application exists.
 */
#include "platform/app/data_module.h"

#include "platform/app/application.h"

TDataModule::TDataModule(QObject* parent) : QObject(parent) {}

void TDataModule::DoCreate() {
    try {
        if (OnCreate) {
            OnCreate();
        }
    } catch (const std::exception& error) {
        if (Application == nullptr) {
            throw;
        }
        Application->HandleException(error);
    }
}

void TDataModule::DoDestroy() {
    // The flag keeps the destroy handler to one run even when DoDestroy is called twice.
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    if (OnDestroy) {
        OnDestroy();
    }
}
