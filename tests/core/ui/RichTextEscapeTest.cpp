/*
 * Checks that escaped text shows tag characters literally and that all other text passes
 * unchanged.
 */
#include "core/ui/RichTextEscape.h"

#include <gtest/gtest.h>

TEST(RichTextEscape, OutsideTextCannotOpenTags) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Each "<" is wrapped on its own, so a "</noparse>" inside the text is broken up too and
    // cannot end the protection.
    const Case cases[] = {
        {"Bob", "Bob"},
        {"", ""},
        {"<color=red>Bob</color>", "<noparse><</noparse>color=red>Bob<noparse><</noparse>/color>"},
        {"a</noparse><b>x", "a<noparse><</noparse>/noparse><noparse><</noparse>b>x"},
        {"\xC2\xA7ok\xC2\xA7", "<noparse>\xC2\xA7</noparse>ok<noparse>\xC2\xA7</noparse>"},
        {"3 > 2 & \xC3\xA4", "3 > 2 & \xC3\xA4"},  // other characters, also multi-byte ones, stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RichTextEscape::escape(c.text), c.escaped);
    }
}
