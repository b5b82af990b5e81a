#pragma once

#include <memory>

class QObject;

// What forms and data modules do around their life: the create handler runs once the object
// is completely built, the destroy handler before it is torn down (while the derived object
// and its components still exist).
class TComponentLife {
public:
    virtual ~TComponentLife() = default;
    virtual void DoCreate() = 0;
    virtual void DoDestroy() = 0;
};

// Frees a component: its destroy handler first (failures go to the application's error
// report), then the object itself.
void FreeComponent(QObject* component) noexcept;

struct TComponentDeleter {
    void operator()(QObject* component) const noexcept { FreeComponent(component); }
};

// A component owned by something other than the application object.
template <class T> using TOwned = std::unique_ptr<T, TComponentDeleter>;

// Builds a component and runs its create handler, as the application's CreateForm does.
template <class T, class... Args> TOwned<T> CreateComponent(Args&&... args) {
    TOwned<T> component(new T(std::forward<Args>(args)...));
    component->DoCreate();
    return component;
}
