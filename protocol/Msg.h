#pragma once
// `Msg`: the message categories of the protocol. A message is keyed by its category and a
// 16-bit id; the category travels as one byte of the frame header, and the script id is
// category << 16 | id.
//
// A scoped enumeration over a signed 32-bit integer: `Msg::MC_Auth` is how every caller names a
// category, the enumerator names stay out of the global namespace (no clash with macros or
// other enumerations), and `static_cast<int32_t>(category)` gives the value. The catalog
// generator reads the enumerators below, so keep one `MC_Name = value,` per line.
//
// Values that name nothing: 10, 11, 21 to 49, 55 and 59 to 99. MC_Control, MC_Entity,
// MC_Download, MC_ChkGS and MC_Exchange are categories without messages. MC_Cli_Max is not a
// category; it stands above all of them.

#include <cstdint>

enum class Msg : int32_t {
    MC_Auth = 0,
    MC_Login = 1,
    MC_Control = 2,
    MC_Entity = 3,
    MC_Scene = 4,
    MC_Player = 5,
    MC_Item = 6,
    MC_Quest = 7,
    MC_Download = 8,
    MC_Fight = 9,
    MC_Guild = 12,
    MC_City = 13,
    MC_Hero = 14,
    MC_Shop = 15,
    MC_Trade = 16,
    MC_Team = 17,
    MC_Activity = 18,
    MC_World = 19,
    MC_Relation = 20,
    MC_Test = 50,
    MC_GM = 51,
    MC_Cross = 52,
    MC_ChkGS = 53,
    MC_Exchange = 54,
    MC_OfflineReload = 56,
    MC_PlayerClone = 57,
    MC_Pet = 58,
    MC_Cli_Max = 100,
};
