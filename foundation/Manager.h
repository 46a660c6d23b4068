#pragma once
// `Manager<T>`: a singleton service with the IManager operations. Init and Update do nothing
// unless the manager overrides them; every manager supplies its own Dispose.

#include "foundation/IManager.h"
#include "foundation/Singleton.h"

template <class T>
class Manager : public Singleton<T>, public IManager {
public:
    void Dispose() override = 0;
    void Update() override {}
    void Init() override {}

protected:
    Manager() = default;
};
