/*
 * Checks that singletons are built once even when many threads ask first, that a manager's default
 * methods do nothing, and that the user value holder starts with missing texts. The instances live
 * on between tests, so what one test changes stays changed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "foundation/Manager.h"
#include "foundation/Singleton.h"
#include "foundation/UserValueMgr.h"

namespace {

std::atomic<int> g_made{0};

class SlowService : public Singleton<SlowService> {
public:
    SlowService() {
        ++g_made;
        // Keeps the constructor running long enough for other threads to arrive in the middle of
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int value = 0;
};

class OtherService : public Singleton<OtherService> {};

class CountingManager : public Manager<CountingManager> {
public:
    void Dispose() override { ++disposed; }
    int disposed = 0;
};

template <class Get>
std::set<const void*> AddressesFromThreads(Get get) {
    std::vector<std::thread> threads;
    std::vector<const void*> seen(16);
    std::atomic<bool> go{false};
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            // Threads spin until all 16 have been started, so that their first calls fall close
            // together.
            while (!go) {
            }
            seen[i] = get();
        });
    }
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    // Equal addresses collapse in the set, so a size of 1 means that every thread got the same
    // instance.
    return {seen.begin(), seen.end()};
}

TEST(SingletonTest, OneInstancePerTypeEvenWhenThreadsRaceToTheFirstUse) {
    const auto addresses = AddressesFromThreads([] { return &SlowService::Instance(); });
    EXPECT_EQ(addresses.size(), 1u);
    EXPECT_EQ(g_made.load(), 1);
    EXPECT_EQ(&SlowService::Instance(), *addresses.begin());
    EXPECT_NE(static_cast<const void*>(&OtherService::Instance()),
              static_cast<const void*>(&SlowService::Instance()));
}

TEST(SingletonTest, ManagerDefaultsDoNothing) {
    // Calls go through the interface, which shows that the override of Dispose is reached and that
    // Init and Update can be left out.
    IManager& m = CountingManager::Instance();
    m.Init();
    m.Update();
    EXPECT_EQ(CountingManager::Instance().disposed, 0);
    m.Dispose();
    EXPECT_EQ(CountingManager::Instance().disposed, 1);
}

TEST(UserValueMgrTest, OneHolderWithMissingTexts) {
    const auto addresses = AddressesFromThreads([] { return &UserValueMgr::Instance(); });
    EXPECT_EQ(addresses.size(), 1u);
    UserValueMgr& holder = UserValueMgr::Instance();
    EXPECT_FALSE(holder.mSceneReadInfo.has_value());
    EXPECT_FALSE(holder.mSceneHeighLoadInfo.has_value());
    EXPECT_FALSE(holder.mSceneMovlaLoadInfo.has_value());
    EXPECT_FALSE(holder.mSceneDestoryMovlaPath.has_value());
    EXPECT_FALSE(holder.mSceneLoadMap.has_value());
    // This value stays in the shared holder, so the checks for missing texts have to come first.
    holder.mSceneReadInfo = "read";
    EXPECT_EQ(UserValueMgr::Instance().mSceneReadInfo, "read");
}

}  // namespace
