#pragma once
// The entry a map lookup found last, kept for the next lookup of the same key: buses that
// deliver runs of one id look their entry up once per run. The map must keep its entries in
// place between lookups (node-based maps do while nothing is erased); Forget whenever an entry
// may be added or erased.

#include <optional>

namespace clientcore {

template <class Map>
class LastLookup {
public:
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;

    // The key's entry, or nullptr when the map has none.
    const Value* Find(const Map& map, const Key& key) {
        if (key_ != key) {
            const auto it = map.find(key);
            found_ = it == map.end() ? nullptr : &it->second;
            key_ = key;
        }
        return found_;
    }
    void Forget() { key_.reset(); }

private:
    std::optional<Key> key_;
    const Value* found_ = nullptr;
};

}  // namespace clientcore
