/*
 * Keeps printable texts in a map keyed by category and id; a miss in getName builds the text and
 * stores it through registerMsg.
 */
#include "net/MsgName.h"

#include "foundation/Format.h"
#include "net/NetWorkUtils.h"

using clientcore::FormatText;

MsgName& MsgName::Instance() {
    // Initialised once and never deleted, so the registry stays usable while other statics are
    // destroyed.
    static MsgName* const instance = ms_instance = new MsgName();
    return *instance;
}

int32_t MsgName::Key(Msg category, int16_t id) {
    return NetWorkUtils::LuaMakeId(static_cast<int32_t>(category), id);
}

std::string MsgName::getName(Msg category, int16_t id) {
    const auto found = m_dicAllObserver.find(Key(category, id));
    if (found != m_dicAllObserver.end()) {
        return found->second;
    }
    std::string text = FormatText("Msg({0}:{1}", {static_cast<int32_t>(category), id});
    registerMsg(category, id, text);
    return text;
}

void MsgName::registerMsg(Msg category, int16_t id, const std::string& name) {
    m_dicAllObserver.try_emplace(Key(category, id), name);
}
