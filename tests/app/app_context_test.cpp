#include "app/app_context.hpp"

#include <gtest/gtest.h>

#include "build_settings/web_app.hpp"
#include "build_settings.hpp"
#include "test_shell.hpp"

namespace velvinor {
namespace {

TEST(AppContext, HoldsTheBuildsIdentityAndAnEmptyAssetProvider) {
    AppContext context = testing::test_context();
    EXPECT_EQ(context.configuration.product_name, "Velvinor");
    EXPECT_EQ(context.configuration.version, "0.1.12");
    EXPECT_EQ(context.configuration.identifier, build::app_id);
    EXPECT_EQ(context.configuration.package_name, "velvinor");
    EXPECT_TRUE(context.configuration.declared_windows.empty());
    EXPECT_FALSE(context.configuration.security.content_security_policy.has_value());
    EXPECT_FALSE(context.configuration.security.global_page_interface);
    EXPECT_FALSE(context.configuration.security.local_file_protocol);
    EXPECT_EQ(context.configuration.bundle_icons, std::vector<std::string>{"icons/Velvinor.icns"});
    EXPECT_EQ(context.configuration.task_links.desktop_schemes, std::vector<std::string>{"velvinor"});
    EXPECT_EQ(context.package.version.major, 0u);
    EXPECT_EQ(context.package.version.minor, 1u);
    EXPECT_EQ(context.package.version.patch, 12u);
    EXPECT_EQ(context.package.name, "Velvinor");
    EXPECT_EQ(context.package.package_name, "velvinor");
    for (const char* path : {"/", "/index.html", "index.html", "/assets/app.js"}) {
        EXPECT_FALSE(context.assets.get(path).has_value()) << path;
        EXPECT_TRUE(context.assets.csp_hashes(path).empty()) << path;
    }
    EXPECT_EQ(context.access_table.allowed.size(), 3u);
    EXPECT_TRUE(context.access_table.denied.empty());
}

TEST(AppContext, SemanticVersions) {
    const std::pair<const char*, bool> cases[] = {
        {"0.1.12", true},  {"1.0.0-rc.1+build.5", true}, {"10.20.30", true}, {"01.1.1", false}, {"1.1", false},
        {"1.1.1.1", false}, {"1.x.1", false},             {"1.1.1-", false}, {"", false},       {"1.1.1+a..b", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(parse_semantic_version(text).ok(), valid) << text;
    auto version = parse_semantic_version("1.0.0-rc.1+build.5");
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version.value().pre_release, "rc.1");
    EXPECT_EQ(version.value().build, "build.5");
}

TEST(WebAppAddress, FreshEqualValuesAndBothWrittenFormsNameOneOrigin) {
    url::Url first = web_app_base_url();
    url::Url second = web_app_base_url();
    EXPECT_EQ(first, second);
    first.append_query_pair("task", "1");
    EXPECT_NE(first, second);
    EXPECT_EQ(second.href(), build::web_app_base_url);
    EXPECT_EQ(second.pathname(), "/");
    EXPECT_EQ(second.search(), "");
    EXPECT_EQ(second.origin().serialize(), web_app_origin_text());

    auto origin_form = url::Url::parse(web_app_origin_text());
    ASSERT_TRUE(origin_form.has_value());
    EXPECT_EQ(origin_form->origin(), second.origin());
}

}  // namespace
}  // namespace velvinor
