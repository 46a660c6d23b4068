/*
 * A value outside the two kinds leaves the switch and becomes its number, as 7 to "7".
 */
#include "net/NetServerType.h"

std::string ToText(NetServerType type) {
    switch (type) {
        case NetServerType::Local:
            return "Local";
        case NetServerType::Fight:
            return "Fight";
    }
    return std::to_string(static_cast<int32_t>(type));
}
