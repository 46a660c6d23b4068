#pragma once
// `NetServerType`: the kind of a connection, the game server or the battle server.

#include <cstdint>
#include <string>

enum class NetServerType : int32_t {
    Local = 0,  // the game server
    Fight = 1,  // the battle server
};

// The kind's name ("Local", "Fight"); any other value as its decimal number. Found by
// argument-dependent lookup, so Object(NetServerType::Fight).ToString() is "Fight".
std::string ToText(NetServerType type);
