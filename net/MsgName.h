#pragma once
// `MsgName`: a printable name for a message key, used in the packet readers' error lines. The
// registry fills itself: the first request for a key stores a text made from the category and
// the id, and later requests return it. Main thread only.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "protocol/Msg.h"

class MsgName {
public:
    // The one registry, made on first use.
    static MsgName& Instance();

    // "Msg(<category>:<id>" for a key seen for the first time; the stored text afterwards. The
    // key is category << 16 | id with the id sign-extended, so an id from 0x8000 up gives the
    // same key in every category.
    std::string getName(Msg category, int16_t id);

protected:
    static inline MsgName* ms_instance = nullptr;

private:
    MsgName() = default;
    static int32_t Key(Msg category, int16_t id);
    void registerMsg(Msg category, int16_t id, const std::string& name);

    std::unordered_map<int32_t, std::string> m_dicAllObserver;
};
