#pragma once
// `UserValueMgr`: five texts about scene loading, shared by the downloaded logic and the
// path-finding component. The holder never reads, clears or checks them.

#include "foundation/Text.h"

class UserValueMgr {
public:
    UserValueMgr() = default;

    // The holder, made at the first use from whichever thread comes first.
    static UserValueMgr& Instance();

    clientcore::Text mSceneHeighLoadInfo;
    clientcore::Text mSceneReadInfo;
    clientcore::Text mSceneMovlaLoadInfo;
    // "\nDestoryMovlaPath:{0}, {1}, {2}": tear-down timings of the path-finding component.
    clientcore::Text mSceneDestoryMovlaPath;
    clientcore::Text mSceneLoadMap;

protected:
    static inline UserValueMgr* s_instance = nullptr;
};
