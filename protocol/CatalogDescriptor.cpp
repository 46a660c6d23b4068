/*
 * Answers questions about the constant catalog table by walking its spans from the start and
 * returning the first match. The pointers returned lead into that table, so the caller frees
 * nothing, but must test for null. TypeWord builds its text from a field's kinds and takes record
 * names through the field's index.
 */
#include "protocol/CatalogDescriptor.h"

// Look-ups scan the table: it is small, and they serve tools and diagnostics, not the per-frame
// path.

const CatalogMessage* Catalog::FindMessage(Msg category, int16_t id) {
    for (const CatalogMessage& m : Messages()) {
        if (m.category == category && m.id == id) {
            return &m;
        }
    }
    return nullptr;
}

const CatalogMessage* Catalog::FindMessage(std::string_view name) {
    for (const CatalogMessage& m : Messages()) {
        if (name == m.Name()) {
            return &m;
        }
    }
    return nullptr;
}

const CatalogRecord* Catalog::FindRecord(std::string_view name) {
    for (const CatalogRecord& r : Records()) {
        if (name == r.Name()) {
            return &r;
        }
    }
    return nullptr;
}

// MC_Cli_Max gives nullptr, as does a number cast to Msg that Categories() does not list.
const char* Catalog::CategoryName(Msg category) {
    for (const CatalogCategory& c : Categories()) {
        if (c.value == category) {
            return c.Name();
        }
    }
    return nullptr;
}

const char* Catalog::KindWord(CatalogKind kind) {
    switch (kind) {
        case CatalogKind::Int16:
            return "int16";
        case CatalogKind::UInt16:
            return "uint16";
        case CatalogKind::Int32:
            return "int32";
        case CatalogKind::Int64:
            return "int64";
        case CatalogKind::UInt32:
            return "uint32";
        case CatalogKind::Char16:
            return "char16";
        case CatalogKind::String:
            return "string";
        case CatalogKind::MsgBuffer:
            return "MsgBuffer";
        case CatalogKind::Record:
        case CatalogKind::List:
            break;
    }
    return nullptr;
}

// A List of Record whose index leads to Foo gives list:record:Foo. Testing the element covers
// plain fields too, since their element equals their kind.
std::string Catalog::TypeWord(const CatalogField& field) {
    std::string word = field.kind == CatalogKind::List ? "list:" : "";
    if (field.element == CatalogKind::Record) {
        word += "record:";
        word += Records()[static_cast<size_t>(field.record)].Name();
    } else {
        // The element must be a kind with a word of its own: appending the nullptr that KindWord
        // gives for List would be undefined.
        word += KindWord(field.element);
    }
    return word;
}
