#include <QFile>
#include <gtest/gtest.h>

#include "ui/assets.hpp"

namespace wemb::assets {
namespace {

TEST(Assets, TheClientsOwnIconsComeFirstAndAsTheyAre) {
    auto bell = Assets::load(QStringLiteral("icons/bell.svg"));
    ASSERT_TRUE(bell && *bell);
    EXPECT_TRUE((*bell)->borrowed);
    QFile own(QStringLiteral(":/wemb/icons/bell.svg"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ((*bell)->bytes, own.readAll());

    auto logo = Assets::load(QStringLiteral("wemb/bird.svg"));
    ASSERT_TRUE(logo && *logo);
    EXPECT_TRUE((*logo)->bytes.contains("viewBox=\"0 0 321 321\""));
    EXPECT_GE(own_icons().size(), 121);
    for (const char *name :
         {"notes", "wemb-apps", "wemb-groups", "quote", "puzzle", "refresh-cw", "smile-plus"})
        EXPECT_TRUE(own_icons().contains(QString::fromLatin1(name))) << name;
}

TEST(Assets, OtherPathsGoToTheKitThinned) {
    // Names outside the list, whatever their likeness to one in it.
    for (const char *path : {"icons/Bell.svg", "icons/.svg", "wemb/bird.svgx", "icons/bell.svg "}) {
        auto loaded = Assets::load(QString::fromLatin1(path));
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error().path, QString::fromLatin1(path));
        EXPECT_TRUE(loaded.error().message().contains(QString::fromLatin1(path)));
    }
    auto anchor = Assets::load(QStringLiteral("icons/anchor.svg"));
    ASSERT_TRUE(anchor && *anchor);
    EXPECT_FALSE((*anchor)->borrowed);
    EXPECT_TRUE((*anchor)->bytes.contains("stroke-width=\"1.5\""));
    EXPECT_FALSE((*anchor)->bytes.contains("stroke-width=\"2\""));

    auto empty = Assets::load(QString());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(*empty);

    const QStringList icons = Assets::list(QStringLiteral("icons/"));
    EXPECT_GT(icons.size(), 1000);
    EXPECT_TRUE(icons.contains(QStringLiteral("icons/anchor.svg")));
}

TEST(Assets, TheStrokeRewriteTouchesOnlyWidthsOfExactlyTwo) {
    const QByteArray svg =
        R"(<svg><path stroke-width="2"/><circle stroke-width="2.5"/><rect stroke-width="2"/></svg>)";
    EXPECT_EQ(
        thinned(svg),
        QByteArray(
            R"(<svg><path stroke-width="1.5"/><circle stroke-width="2.5"/><rect stroke-width="1.5"/></svg>)"));
    EXPECT_EQ(thinned(QByteArray("a\xFF"
                                 "b")),
              QByteArray("a\xEF\xBF\xBD"
                         "b"));
}

} // namespace
} // namespace wemb::assets
