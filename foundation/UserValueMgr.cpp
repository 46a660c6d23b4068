/*
 * Creates the holder once through a local static, whose initialisation is thread-safe.
 */
#include "foundation/UserValueMgr.h"

UserValueMgr& UserValueMgr::Instance() {
    static UserValueMgr* const holder = s_instance = new UserValueMgr();
    return *holder;
}
