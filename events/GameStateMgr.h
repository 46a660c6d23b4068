#pragma once
// The client's current game state, announced on the script event bus (id 110) at every change.

#include <atomic>
#include <cstdint>

enum class GameState : int32_t {
    Idle = 0,
    Reconnect = 1,
    Login = 2,
    Loading = 3,
    InGame = 4,
    GameStory = 5,
};

class GameStateMgr {
public:
    GameStateMgr() = default;

    // Stores the state, then announces it with one int; nothing happens when it is unchanged.
    static void setState(GameState state);
    static GameState getState() { return gs.load(std::memory_order_relaxed); }
    static int32_t getStateInt() { return static_cast<int32_t>(getState()); }
    // setState with any 32-bit value, named or not.
    static void SetStateInt(int32_t gs) { setState(static_cast<GameState>(gs)); }

private:
    // Set and read on the main thread; atomic so that a read from elsewhere is still sound.
    static inline std::atomic<GameState> gs{GameState::Idle};
};
