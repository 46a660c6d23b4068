/*
 * Streams the descriptor table as one JSON object piece by piece, with no tree built in memory.
 * WriteCatalogJson walks categories, records and messages in turn, passing names to WriteString
 * and field lists to WriteFields. Write errors are neither checked nor reported here; they show
 * only in the state of the stream, which the caller has to test.
 */
#include "tools/catalog/CatalogJson.h"

#include <span>
#include <string_view>

#include "protocol/CatalogDescriptor.h"

namespace {

// The catalog's names are identifiers, but the writer escapes anyway so that its output stays
// valid JSON whatever the schema holds.
void WriteString(std::ostream& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out << '"';
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative and be taken for
        // control characters; unsigned, they pass through and UTF-8 text stays whole.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (byte < 0x20) {
            out << "\\u00" << kHex[byte >> 4] << kHex[byte & 0xF];
        } else {
            out << c;
        }
    }
    out << '"';
}

void WriteFields(std::ostream& out, std::span<const CatalogField> fields) {
    out << "\"fields\": [";
    // Empty until one element is out, so no comma trails and an empty list gives [].
    const char* separator = "";
    for (const CatalogField& field : fields) {
        out << separator << "{\"name\": ";
        WriteString(out, field.Name());
        out << ", \"type\": ";
        WriteString(out, Catalog::TypeWord(field));
        out << '}';
        separator = ", ";
    }
    out << ']';
}

}  // namespace

void WriteCatalogJson(std::ostream& out) {
    out << "{\n  \"categories\": {";
    const char* separator = "";
    for (const CatalogCategory& category : Catalog::Categories()) {
        out << separator;
        WriteString(out, category.Name());
        out << ": " << static_cast<int32_t>(category.value);
        separator = ", ";
    }
    out << "},\n  \"records\": [";
    separator = "\n";
    for (const CatalogRecord& record : Catalog::Records()) {
        out << separator << "    {\"name\": ";
        WriteString(out, record.Name());
        out << ", ";
        WriteFields(out, Catalog::Fields(record));
        out << '}';
        separator = ",\n";
    }
    out << "\n  ],\n  \"messages\": [";
    separator = "\n";
    for (const CatalogMessage& message : Catalog::Messages()) {
        out << separator << "    {\"name\": ";
        WriteString(out, message.Name());
        out << ", \"category\": ";
        WriteString(out, Catalog::CategoryName(message.category));
        out << ", \"id\": " << message.id << ", ";
        WriteFields(out, Catalog::Fields(message));
        out << '}';
        separator = ",\n";
    }
    out << "\n  ]\n}\n";
}
