#pragma once
// The catalog as data: every record and message class with its fields in wire order, for code
// that handles messages generically (the catalog dump, name registries, codec tests). The table
// is generated from protocol/schema/*.catalog together with the classes of protocol/Catalog.h,
// so the two always agree; CatalogMembers.h links each class to its entry here.
//
// The table is constant data without relocations: names are 16-bit offsets into one pool of at
// most 64 KiB, and fields are one flat array that each class indexes by its first field and
// field count. Each field takes 6 bytes, each message 12.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/Msg.h"

// One kind per type word of the schema.
enum class CatalogKind : uint8_t {
    Int16,
    UInt16,
    Int32,
    Int64,
    UInt32,
    Char16,
    String,
    MsgBuffer,
    Record,
    List,
};

// The name at `offset` of the table's name pool.
const char* CatalogName(uint16_t offset);

struct CatalogField {
    uint16_t nameOffset;
    // The field's kind; a List's elements are of kind `element` (for other fields, element ==
    // kind).
    CatalogKind kind;
    CatalogKind element;
    // For a Record field or a List of Record: the index into Catalog::Records(); otherwise -1.
    int16_t record;

    const char* Name() const { return CatalogName(nameOffset); }
};

struct CatalogRecord {
    Msg category;  // the category whose schema defines the record; records have no id
    uint16_t nameOffset;
    uint16_t firstField;
    uint16_t fieldCount;

    const char* Name() const { return CatalogName(nameOffset); }
};

struct CatalogMessage {
    Msg category;
    uint16_t nameOffset;
    int16_t id;
    uint16_t firstField;
    uint16_t fieldCount;

    const char* Name() const { return CatalogName(nameOffset); }
    // category << 16 | id, the key that scripts and the dispatch use.
    int32_t ScriptId() const { return static_cast<int32_t>(category) << 16 | (id & 0xFFFF); }
};

struct CatalogCategory {
    Msg value;
    uint16_t nameOffset;

    const char* Name() const { return CatalogName(nameOffset); }
};

class Catalog {
public:
    // Every enumerator of Msg that names a category (MC_Cli_Max does not), in declaration order,
    // including the categories without messages.
    static std::span<const CatalogCategory> Categories();
    // Records and messages in declaration order: category by category in the order of Msg, and
    // within a category as the schema declares them (some ids stand out of ascending order).
    static std::span<const CatalogRecord> Records();
    static std::span<const CatalogMessage> Messages();
    static std::span<const CatalogField> Fields(const CatalogRecord& record);
    static std::span<const CatalogField> Fields(const CatalogMessage& message);

    // nullptr when nothing matches.
    static const CatalogMessage* FindMessage(Msg category, int16_t id);
    static const CatalogMessage* FindMessage(std::string_view name);
    static const CatalogRecord* FindRecord(std::string_view name);
    static const char* CategoryName(Msg category);

    // The type word of a field: int16, uint16, int32, int64, uint32, char16, string, MsgBuffer,
    // record:<Name> or list:<type word of the element>.
    static std::string TypeWord(const CatalogField& field);
    static const char* KindWord(CatalogKind kind);  // nullptr for Record and List
};
