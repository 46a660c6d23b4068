/*
 * Checks delegates, which wrap a function, an object with a method, or a lambda, and the chains
 * built from them. Equality matters most, because a chain finds the entry to remove by comparing
 * delegates. Chains behave as values: Add and Remove return a new chain and leave the old one as
 * it was.
 */
#include "foundation/Delegate.h"

#include <gtest/gtest.h>

using clientcore::Delegate;
using clientcore::DelegateChain;

namespace {

int g_calls = 0;
void FreeA(int v) {
    g_calls += v;
}
void FreeB(int v) {
    g_calls -= v;
}

struct Target {
    int sum = 0;
    void Add(int v) { sum += v; }
    void Twice(int v) { sum += 2 * v; }
};

using D = Delegate<void(int)>;

TEST(DelegateTest, EqualityFollowsWhatIsCalled) {
    Target t1;
    Target t2;
    auto lambda = [](int) {};
    // Copies of one delegate are equal, but wrapping the same lambda twice gives two unequal ones,
    // so whoever wants to remove a lambda must keep its delegate.
    const D fromLambda(lambda);
    const struct {
        D a, b;
        bool equal;
    } cases[] = {
        {D(&FreeA), D(&FreeA), true},
        {D(&FreeA), D(&FreeB), false},
        {D(&t1, &Target::Add), D(&t1, &Target::Add), true},
        {D(&t1, &Target::Add), D(&t2, &Target::Add), false},
        {D(&t1, &Target::Add), D(&t1, &Target::Twice), false},
        {fromLambda, fromLambda, true},
        {D(lambda), D(lambda), false},
        {D(), D(), true},
        {D(&FreeA), D(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(DelegateTest, CallsItsTarget) {
    Target t;
    D(&t, &Target::Twice)(4);
    EXPECT_EQ(t.sum, 8);
    int seen = 0;
    D([&seen](int v) { seen = v; })(3);
    EXPECT_EQ(seen, 3);
    g_calls = 0;
    D{&FreeA}(5);
    EXPECT_EQ(g_calls, 5);
}

TEST(DelegateChainTest, RemovesTheLastOccurrenceAndNeverChangesAHeldChain) {
    Target t;
    const D add(&t, &Target::Add);
    const D twice(&t, &Target::Twice);
    const DelegateChain<void(int)> chain = DelegateChain<void(int)>().Add(add).Add(twice).Add(add);
    // A newly built equal delegate is enough to remove. Taking the last match leaves add, twice;
    // taking the first would leave twice, add.
    const auto removed = chain.Remove(D(&t, &Target::Add));
    ASSERT_EQ(removed.Count(), 2u);
    EXPECT_TRUE(*removed.begin() == add);
    EXPECT_TRUE(*(removed.begin() + 1) == twice);
    EXPECT_EQ(chain.Count(), 3u) << "the chain held is unchanged";
    EXPECT_EQ(removed.Remove(D(&FreeA)).Count(), 2u);
    EXPECT_TRUE(removed.Remove(add).Remove(twice).Empty());
    EXPECT_TRUE(DelegateChain<void(int)>().Remove(add).Empty());

    for (const auto& d : chain) {
        d(1);
    }
    // add, twice, add called with 1 gives 1 + 2 + 1 = 4.
    EXPECT_EQ(t.sum, 4);
}

}  // namespace
