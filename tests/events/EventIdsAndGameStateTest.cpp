/*
 * Pins the numeric event ids and follows a game state change from setState to the handlers of the
 * event bus. The id tests walk a name table and compare selected ids with literal numbers. In the
 * state tests the new state is stored first and then sent as the first value of a packet, and the
 * fixture's handler notes both the payload and the stored state. Bus and state are shared by the
 * whole process, so the fixture resets both around each test.
 */
#include <gtest/gtest.h>

#include <set>

#include "events/EventConnLua.h"
#include "events/GameStateMgr.h"
#include "tests/events/EventNameTable.h"

namespace {

TEST(EventNameDefineTest, AllNamedIdsWithDistinctValuesInDeclarationOrder) {
    EXPECT_EQ(kEventNameTable.size(), 544u);
    std::set<int32_t> values;
    std::set<std::string_view> names;
    for (const auto& e : kEventNameTable) {
        values.insert(e.id);
        names.insert(e.name);
    }
    // A set drops repeats, so equal sizes mean that no id, and below no name, occurs twice.
    EXPECT_EQ(values.size(), kEventNameTable.size());
    EXPECT_EQ(names.size(), kEventNameTable.size());

    // Increasing values, except the three ids declared after 51405.
    std::vector<std::string_view> out_of_order;
    int32_t previous = -1;
    for (const auto& e : kEventNameTable) {
        if (e.id < previous) {
            out_of_order.push_back(e.name);
        } else {
            // The highest id so far is kept and is not lowered by an id that falls behind. So
            // 50452 is reported although it is above 50423, because both are below 51405.
            previous = e.id;
        }
    }
    EXPECT_EQ(out_of_order,
              (std::vector<std::string_view>{"EVENT_CLOUD_VOICE", "EVENT_ANTIADDICT_DATA",
                                             "EVENT_ANTIADDICT_ZUB_DATA"}));
    EXPECT_EQ(kEventNameTable.front().name, "EVENT_NAME_DEF_START");
    EXPECT_EQ(kEventNameTable.back().id, EventNameDefine::EVENT_GHOST_SKILL_EVENT);
}

// The numbers are literals so that an enumerator inserted or moved by mistake fails here.
TEST(EventNameDefineTest, IdsTheCoreSends) {
    EXPECT_EQ(EventNameDefine::EVENT_GAME_STATE_CHANGED, 110);
    EXPECT_EQ(EventNameDefine::EVENT_SOCKET_CLOSE, 20006);
    EXPECT_EQ(EventNameDefine::EVENT_UPDATE_MSG, 20012);
    EXPECT_EQ(EventNameDefine::EventNameDefineEnum::EVENT_CONNECT_SOCKET_RESULT, 105006);
    EXPECT_EQ(EventNameDefine::EVENT_CLOUD_VOICE, 50423);
    EXPECT_EQ(EventNameDefine::EVENT_ANTIADDICT_ZUB_DATA, 50452);
}

class GameStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventConnLua::Instance().ClearAllEvent();
        // The reset comes before the registration, so a change back to Idle is not recorded as an
        // announcement.
        GameStateMgr::setState(GameState::Idle);
        EventConnLua::Instance().RegistEvent(
            EventNameDefine::EVENT_GAME_STATE_CHANGED, "Test",
            EventConnLua::EventConnLuaHandler([this](DataPacket* p) {
                // -999 stands for a missing packet and differs from every state used in these
                // tests.
                announced.push_back(p ? p->GetInt(0) : -999);
                seenState.push_back(GameStateMgr::getStateInt());
            }));
    }
    void TearDown() override {
        // Handlers go first: the reset below may announce a change, and a handler could hold a
        // reference to a local of the finished test.
        EventConnLua::Instance().ClearAllEvent();
        GameStateMgr::setState(GameState::Idle);
    }
    std::vector<int32_t> announced;
    std::vector<int32_t> seenState;
};

TEST_F(GameStateTest, StoresThenAnnouncesEachChangeOnce) {
    GameStateMgr::setState(GameState::Loading);
    // Setting the state it already has announces nothing, so a single 3 is recorded.
    GameStateMgr::setState(GameState::Loading);
    EXPECT_EQ(announced, std::vector<int32_t>{3});
    EXPECT_EQ(seenState, std::vector<int32_t>{3}) << "handlers see the new state";
    EXPECT_EQ(GameStateMgr::getState(), GameState::Loading);
}

// Values outside the named states are stored and announced unchanged, up to both ends of the
// 32-bit range. Each value differs from the one before it, so each is announced.
TEST_F(GameStateTest, AnyIntegerIsStored) {
    for (const int32_t v : {7, -1, INT32_MIN, INT32_MAX}) {
        GameStateMgr::SetStateInt(v);
        EXPECT_EQ(GameStateMgr::getStateInt(), v);
    }
    EXPECT_EQ(announced, (std::vector<int32_t>{7, -1, INT32_MIN, INT32_MAX}));
}

TEST_F(GameStateTest, ChangeInsideAHandlerAnnouncesAtOnceAndClearsTheOuterPayload) {
    std::vector<std::string> log;
    EventConnLua::Instance().RegistEvent(
        EventNameDefine::EVENT_GAME_STATE_CHANGED, "Changer",
        EventConnLua::EventConnLuaHandler([&](DataPacket* p) {
            log.push_back("changer saw " + std::to_string(p->GetInt(0)));
            if (GameStateMgr::getState() == GameState::Login) {
                // This sends the same event inside the outer send. "After" first sees 4 from the
                // inner send; the shared event id then leaves the outer packet cleared, so it
                // reads 0 while the stored state is 4. A handler that needs the current state
                // should ask GameStateMgr.
                GameStateMgr::setState(GameState::InGame);
            }
        }));
    EventConnLua::Instance().RegistEvent(
        EventNameDefine::EVENT_GAME_STATE_CHANGED, "After",
        EventConnLua::EventConnLuaHandler([&](DataPacket* p) {
            log.push_back("after saw " + std::to_string(p->GetInt(0)) + " state " +
                          std::to_string(GameStateMgr::getStateInt()));
        }));
    GameStateMgr::setState(GameState::Login);
    EXPECT_EQ(log, (std::vector<std::string>{"changer saw 2", "changer saw 4",
                                             "after saw 4 state 4", "after saw 0 state 4"}));
}

}  // namespace
