/*
 * Publishes changes of the game state; the value is stored before the announcement, so a listener
 * already reads the new state.
 */
#include "events/GameStateMgr.h"

#include "events/EventConnLua.h"
#include "events/EventNameDefine.h"

void GameStateMgr::setState(GameState state) {
    if (state == getState()) {
        return;
    }
    gs.store(state, std::memory_order_relaxed);
    EventConnLua& bus = EventConnLua::Instance();
    bus.PopDataPacket()->SetInt(static_cast<int32_t>(state));
    bus.SendEvent(EventNameDefine::EVENT_GAME_STATE_CHANGED);
}
