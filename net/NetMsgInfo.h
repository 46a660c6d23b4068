#pragma once
// `NetMsgInfo`: one entry of a connection's per-message timing table (seconds in the script
// route and in the category-handler route, and the messages counted).

#include <cstdint>

class NetMsgInfo {
public:
    NetMsgInfo(float luatotal, float cstotal, int32_t cnt)
        : luatotal(luatotal), cstotal(cstotal), cnt(cnt) {}

    float luatotal;
    float cstotal;
    int32_t cnt;
};
