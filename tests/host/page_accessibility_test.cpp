#include "host/page_accessibility.hpp"

#include <gtest/gtest.h>

namespace velvinor::shell {
namespace {

TEST(PageAccessibility, ThePagesTreeJoinsOnlyWhereBuiltAndRunningToolkitsHaveTheSocket) {
    struct Case {
        ToolkitVersion built;
        ToolkitVersion running;
        bool joins;
        const char* why;
    };
    const Case cases[] = {
        {{4, 8}, {4, 8}, false, "Debian 12"},
        {{4, 14}, {4, 14}, true, "the first toolkit with the socket"},
        {{4, 13}, {4, 14}, false, "built against a toolkit without it"},
        {{4, 14}, {4, 12}, false, "running on an older toolkit than it was built for"},
        {{4, 18}, {4, 20}, true, "later minors"},
        {{5, 0}, {5, 2}, true, "a later major"},
        {{3, 24}, {3, 99}, false, "an earlier major, whatever its minor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_tree_joins(c.built, c.running), c.joins) << c.why;
    }
}

}  // namespace
}  // namespace velvinor::shell
