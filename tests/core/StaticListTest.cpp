// The per-class registry of live instances: list order, count, id table.
#include "core/StaticList.h"

#include <gtest/gtest.h>

#include <optional>

namespace tumo {
namespace {

// The class passes itself as the template argument, so its registry is separate from that of other
// classes but shared by the tests here. Each test must therefore leave it empty.
class Enrolled final : public StaticList<Enrolled> {
public:
    explicit Enrolled(int id)
        : StaticList<Enrolled>(id)
    {
    }
};

using Registry = StaticList<Enrolled>;

TEST(StaticListTest, InstancesEnrolInConstructionOrder)
{
    ASSERT_EQ(Registry::count(), 0);
    EXPECT_EQ(Registry::first(), nullptr);
    EXPECT_EQ(Registry::last(), nullptr);

    // The ids 7, 0, 99 are deliberately out of order: the links must follow construction, while
    // at() goes by id.
    Enrolled a(7);
    Enrolled b(0);
    Enrolled c(99);
    EXPECT_EQ(Registry::count(), 3);
    EXPECT_EQ(Registry::first(), &a);
    EXPECT_EQ(Registry::last(), &c);
    EXPECT_EQ(a.next(), &b);
    EXPECT_EQ(b.next(), &c);
    EXPECT_EQ(c.next(), nullptr);
    EXPECT_EQ(c.previous(), &b);
    EXPECT_EQ(b.previous(), &a);
    EXPECT_EQ(a.previous(), nullptr);
    EXPECT_EQ(Registry::at(7), &a);
    EXPECT_EQ(Registry::at(0), &b);
    EXPECT_EQ(Registry::at(99), &c);
    EXPECT_EQ(c.id(), 99);
    // Lookups without an instance give null: 1 lies between used ids, -1 is below the range and
    // 100 is just past the highest id.
    EXPECT_EQ(Registry::at(1), nullptr);
    EXPECT_EQ(Registry::at(-1), nullptr);
    EXPECT_EQ(Registry::at(100), nullptr);
}

TEST(StaticListTest, DestructionUnlinksFromTheMiddleAndTheEnds)
{
    // Plain locals are destroyed only in reverse order; optional lets the test pick which one goes
    // first.
    std::optional<Enrolled> a(std::in_place, 1);
    std::optional<Enrolled> b(std::in_place, 2);
    std::optional<Enrolled> c(std::in_place, 3);
    std::optional<Enrolled> d(std::in_place, 4);

    // Removing 2 from 1, 2, 3, 4 must join 1 and 3 in both directions.
    b.reset();
    EXPECT_EQ(Registry::count(), 3);
    EXPECT_EQ(a->next(), &*c);
    EXPECT_EQ(c->previous(), &*a);
    EXPECT_EQ(Registry::at(2), nullptr);
    EXPECT_EQ(Registry::at(3), &*c);

    // The head goes, so 3 moves up to first.
    a.reset();
    EXPECT_EQ(Registry::first(), &*c);
    EXPECT_EQ(c->previous(), nullptr);
    EXPECT_EQ(Registry::at(1), nullptr);

    // The tail goes, leaving 3 as both ends.
    d.reset();
    EXPECT_EQ(Registry::last(), &*c);
    EXPECT_EQ(c->next(), nullptr);
    EXPECT_EQ(Registry::count(), 1);

    c.reset();
    EXPECT_EQ(Registry::count(), 0);
    EXPECT_EQ(Registry::first(), nullptr);
    EXPECT_EQ(Registry::last(), nullptr);
    EXPECT_EQ(Registry::at(3), nullptr);

    // The registry starts over cleanly once it has emptied.
    Enrolled e(5);
    EXPECT_EQ(Registry::first(), &e);
    EXPECT_EQ(Registry::last(), &e);
    EXPECT_EQ(e.previous(), nullptr);
    EXPECT_EQ(e.next(), nullptr);
    EXPECT_EQ(Registry::count(), 1);
}

} // namespace
} // namespace tumo
