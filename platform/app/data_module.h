#pragma once

#include "platform/app/component.h"

#include <QObject>
#include <functional>

// A non-visual container of components. Its handlers run when it is built (through
// Application->CreateForm or CreateComponent) and before it is freed.
class TDataModule : public QObject, public TComponentLife {
    Q_OBJECT
public:
    explicit TDataModule(QObject* parent = nullptr);

    std::function<void()> OnCreate;
    std::function<void()> OnDestroy;

    void DoCreate() override;
    void DoDestroy() override;

private:
    bool destroyed_ = false;
};
