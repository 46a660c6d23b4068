#pragma once
// A form of named text fields for an HTTP POST, kept in the order the fields were added and
// sent URL-encoded as an HTML form (application/x-www-form-urlencoded).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class HttpForm {
public:
    using Field = std::pair<std::string, std::string>;

    void Add(std::string name, std::string value) {
        fields_.emplace_back(std::move(name), std::move(value));
    }
    const std::vector<Field>& fields() const { return fields_; }

    // "name=value&..." with every byte outside [A-Za-z0-9-._~] as %XX (a space as "+").
    std::string Encode() const;
    // One name or value encoded the same way.
    static std::string EncodeComponent(std::string_view text);

private:
    std::vector<Field> fields_;
};

}  // namespace platform
