/*
 * Frees components, running the destroy handler first for objects that also derive TComponentLife;
 * handler errors are reported or dropped and never stop the delete.
 */
#include "platform/app/component.h"

#include "platform/app/application.h"

#include <QObject>

void FreeComponent(QObject* component) noexcept {
    if (component == nullptr) {
        return;
    }
    if (auto* life = dynamic_cast<TComponentLife*>(component)) {
        try {
            life->DoDestroy();
        } catch (const std::exception& error) {
            if (Application != nullptr) {
                Application->HandleException(error);
            }
        } catch (...) {
        }
    }
    delete component;
}
