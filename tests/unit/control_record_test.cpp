/*
 * Checks that a control record starts with the range 0 to 1, copies its name and numbers on
 * assignment, and cuts a name that does not fit or empties one that is null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/control_record.h"

TEST(ControlSpec, DefaultsAndAssignment)
{
    ControlSpec d;
    EXPECT_EQ(d.minimum, 0.0f);
    EXPECT_EQ(d.maximum, 1.0f);
    EXPECT_EQ(d.step, 0.1f);
    EXPECT_EQ(d.value, 0.0f);

    ControlSpec s("Scale", 0.25f, 2, 0.25f, 1);
    d = s;
    EXPECT_STREQ(d.name, "Scale");
    EXPECT_EQ(d.maximum, 2.0f);
    ControlSpec& same = d;
    d = same;  // self-assignment leaves it alone
    EXPECT_STREQ(d.name, "Scale");
}

TEST(ControlSpec, LongNamesAreCutToTheBuffer)
{
    // 127 characters is the longest name kept: 127 stays whole, while 128 and 500 both come back
    // as 127.
    for (std::size_t length : {127u, 128u, 500u}) {
        std::string name(length, 'n');
        ControlSpec s(name.c_str(), 0, 1, 1, 0);
        EXPECT_EQ(std::strlen(s.name), std::min<std::size_t>(length, 127)) << length;
    }
    ControlSpec none(nullptr, 0, 1, 1, 0);
    EXPECT_STREQ(none.name, "");
}
