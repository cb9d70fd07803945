#include <gtest/gtest.h>

#include "UI/WebRemote/OfflinePage.h"

namespace quavel {
namespace {

// Both values come from the network: neither may become markup.
TEST(OfflinePage, EscapesTheErrorAndTheAddress) {
    const std::string page = OfflinePage::html("fallo <b>&", "http://h/\"><script>x</script>");
    EXPECT_NE(page.find("fallo &lt;b&gt;&amp;"), std::string::npos) << page;
    EXPECT_NE(page.find("http://h/&quot;&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
}

}  // namespace
}  // namespace quavel
