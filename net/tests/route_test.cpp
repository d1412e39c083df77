#include "net/route.hpp"

#include <gtest/gtest.h>

namespace wemb_net::route {
namespace {

TEST(Way, FromNameTakesExactNamesAroundWhiteSpace) {
    EXPECT_EQ(from_name("direct"), Way::Direct);
    EXPECT_EQ(from_name("  cloudflare "), Way::Cloudflare);
    EXPECT_EQ(from_name("cloudflare\n"), Way::Cloudflare);
    EXPECT_EQ(from_name("\u00a0direct\u2003"), Way::Direct);
    for (const char *bad : {"Direct", "cloudflare.", "", "dir ect", "CLOUDFLARE"})
        EXPECT_FALSE(from_name(bad).has_value()) << bad;
    EXPECT_EQ(to_string(Way::Cloudflare), "cloudflare");
    EXPECT_EQ(static_cast<int>(Way::Cloudflare), 1);
}

TEST(Way, ReadersStartDirectAndWakeOnEveryPublication) {
    auto reader = shared().changes.subscribe();
    EXPECT_EQ(reader.get(), Way::Direct);
    EXPECT_FALSE(reader.select_take().has_value());
    shared().changes.publish(Way::Direct);
    EXPECT_EQ(reader.select_take(), std::optional<bool>(true));
    EXPECT_EQ(&shared(), &shared());
}

} // namespace
} // namespace wemb_net::route
