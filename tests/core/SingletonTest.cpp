// The one process-wide instance of a service class.
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <optional>

namespace tumo {
namespace {

class Unrelated {
public:
    virtual ~Unrelated() = default;
    int filler = 0;
};

// The singleton base is not the first base, so the instance pointer must be
// adjusted on the way out.
class Service final : public Unrelated, public Singleton<Service> {
public:
    explicit Service(int tag)
        : value(tag)
    {
    }
    int value;
};

TEST(SingletonTest, InstanceIsSetByConstructionAndClearedByDestruction)
{
    ASSERT_EQ(Service::instance(), nullptr);
    {
        Service service(7);
        ASSERT_EQ(Service::instance(), &service);
        EXPECT_EQ(Service::instance()->value, 7);
    }
    EXPECT_EQ(Service::instance(), nullptr);
}

TEST(SingletonTest, DestroyingAReplacedInstanceKeepsTheNewOne)
{
    std::optional<Service> old(std::in_place, 1);
    std::optional<Service> replacement(std::in_place, 2);
    EXPECT_EQ(Service::instance(), &*replacement);
    old.reset();
    EXPECT_EQ(Service::instance(), &*replacement);
    replacement.reset();
    EXPECT_EQ(Service::instance(), nullptr);
}

} // namespace
} // namespace tumo
