#pragma once
// `Delegate`: a callable with identity, and `DelegateChain`: an immutable ordered list of them.
//
// Two delegates are equal when they call the same thing: the same free function, the same
// member function on the same target, or copies of one lambda delegate (a lambda's identity is
// the delegate first made from it). Handlers are removed by that equality.
//
// A chain never changes once made: adding or removing gives a new chain, so a dispatch that
// holds a chain keeps calling exactly the handlers it started with.

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace clientcore {

template <class Signature>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;

    // A free function.
    Delegate(R (*function)(A...)) {  // NOLINT: functions convert implicitly
        if (function != nullptr) {
            Make(nullptr, function,
                 [function](A... a) -> R { return function(std::forward<A>(a)...); });
        }
    }

    // A member function bound to its target.
    template <class T>
    Delegate(T* target, R (T::*method)(A...)) {
        Make(target, method,
             [target, method](A... a) -> R { return (target->*method)(std::forward<A>(a)...); });
    }
    template <class T>
    Delegate(const T* target, R (T::*method)(A...) const) {
        Make(target, method,
             [target, method](A... a) -> R { return (target->*method)(std::forward<A>(a)...); });
    }

    // Any other callable: its identity is this delegate and the copies made of it.
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> &&
             !std::is_same_v<std::decay_t<F>, R (*)(A...)> && std::is_invocable_r_v<R, F&, A...>)
        Delegate(F&& callable) {  // NOLINT: lambdas convert implicitly
        impl_ = std::make_shared<const Impl>(
            Impl{std::function<R(A...)>(std::forward<F>(callable)), nullptr, {}, 0});
    }

    R operator()(A... a) const { return impl_->call(std::forward<A>(a)...); }

    explicit operator bool() const { return impl_ != nullptr; }

    friend bool operator==(const Delegate& x, const Delegate& y) {
        if (x.impl_ == y.impl_) {
            return true;
        }
        if (!x.impl_ || !y.impl_ || x.impl_->method_size == 0 || y.impl_->method_size == 0) {
            return false;  // lambdas match only their own copies
        }
        return x.impl_->target == y.impl_->target && x.impl_->method_size == y.impl_->method_size &&
               std::memcmp(x.impl_->method.data(), y.impl_->method.data(), x.impl_->method_size) ==
                   0;
    }

private:
    static constexpr size_t kMaxMethodSize = 4 * sizeof(void*);

    struct Impl {
        std::function<R(A...)> call;
        const void* target;
        std::array<unsigned char, kMaxMethodSize> method;
        size_t method_size;  // 0 for lambdas, which have no comparable identity
    };

    template <class M, class F>
    void Make(const void* target, M method, F&& call) {
        static_assert(sizeof(M) <= kMaxMethodSize);
        Impl impl{std::function<R(A...)>(std::forward<F>(call)), target, {}, sizeof(M)};
        std::memcpy(impl.method.data(), &method, sizeof(M));
        impl_ = std::make_shared<const Impl>(std::move(impl));
    }

    std::shared_ptr<const Impl> impl_;
};

template <class Signature>
class DelegateChain {
public:
    using Item = Delegate<Signature>;
    using List = std::vector<Item>;

    DelegateChain() = default;
    explicit DelegateChain(Item item) {
        if (item) {
            list_ = std::make_shared<const List>(List{std::move(item)});
        }
    }

    bool Empty() const { return !list_ || list_->empty(); }
    size_t Count() const { return list_ ? list_->size() : 0; }
    const Item* begin() const { return list_ ? list_->data() : nullptr; }
    const Item* end() const { return list_ ? list_->data() + list_->size() : nullptr; }

    // A new chain with `item` at the end.
    [[nodiscard]] DelegateChain Add(const Item& item) const {
        if (!item) {
            return *this;
        }
        List next = list_ ? *list_ : List{};
        next.push_back(item);
        return DelegateChain(std::make_shared<const List>(std::move(next)));
    }

    // A new chain without the last occurrence of `item`; this chain when it does not hold it.
    [[nodiscard]] DelegateChain Remove(const Item& item) const {
        if (Empty()) {
            return *this;
        }
        for (size_t i = list_->size(); i-- > 0;) {
            if ((*list_)[i] == item) {
                List next = *list_;
                next.erase(next.begin() + static_cast<std::ptrdiff_t>(i));
                return next.empty() ? DelegateChain()
                                    : DelegateChain(std::make_shared<const List>(std::move(next)));
            }
        }
        return *this;
    }

private:
    explicit DelegateChain(std::shared_ptr<const List> list) : list_(std::move(list)) {}
    std::shared_ptr<const List> list_;
};

// Lets the chains a bus kept during its dispatches go, one at a time, until none is left. Each
// chain leaves the list before it goes: a handler's captures may have destructors that use the
// bus again, even keep more chains, and they find the list whole.
template <class Signature>
void ReleaseOneByOne(std::vector<DelegateChain<Signature>>& kept) {
    while (!kept.empty()) {
        const DelegateChain<Signature> last = std::move(kept.back());
        kept.pop_back();
    }
}

}  // namespace clientcore
