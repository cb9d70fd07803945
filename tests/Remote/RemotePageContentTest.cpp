#include <gtest/gtest.h>

#include <regex>

#include "Remote/RemotePage.h"

using namespace quavel;

TEST(RemotePage, PageIsSelfContainedAndBuildsNoMarkupFromData) {
    const std::string html(RemotePage::html());
    EXPECT_TRUE(html.starts_with("<!doctype html>"));
    // Nothing is loaded from elsewhere: no outside scripts, styles, fonts or images.
    EXPECT_FALSE(std::regex_search(html, std::regex(R"((src|href)\s*=\s*["']?(https?:)?//)", std::regex::icase)));
    EXPECT_FALSE(std::regex_search(html, std::regex(R"(url\(\s*["']?(https?:)?//)", std::regex::icase)));
    EXPECT_EQ(html.find("<script src"), std::string::npos);
    // Texts from the player and the library go in as text: the one innerHTML sets a fixed icon.
    size_t inner = 0;
    for (size_t at = html.find("innerHTML ="); at != std::string::npos; at = html.find("innerHTML =", at + 1)) ++inner;
    EXPECT_EQ(inner, 1u);
    EXPECT_EQ(html.find("insertAdjacentHTML"), std::string::npos);
    EXPECT_EQ(html.find("document.write"), std::string::npos);
    EXPECT_NE(html.find(R"(<link rel="manifest" href="/manifest.webmanifest">)"), std::string::npos);
}
