// The coded texts of tnpeer_game's scripts (coded:"...") as the client shows them: decoded with the sample
// wording's string files into exactly the script's text, tag characters included.
#include "engine/text/text.h"
#include "tests/game/ui/uitexttest.h"
#include "tools/peers/game/peerscript.h"

#include <gtest/gtest.h>

namespace scripttext_peer_test {

TEST(ScriptCodedText, DecodesToTheScriptsText) {
    uitest::UiTextFixture fixture;
    const char16_t *const texts[] = {u"a fine day", u"Healing Draught", u"a[b",
                                     u"[sep] \\ ]", u"50%num1% %%",     u""};
    for (const char16_t *text : texts) {
        const std::u16string coded = tnpeer::GameCodedLiteral(text);
        PropContextSet(fixture.Context());
        EXPECT_TRUE(TextValidateCoded(coded.c_str())) << std::string(text, text + StrLen(text));
        PropContextSet(nullptr);
        EXPECT_EQ(uitest::UiTextFixture::Decode(coded.c_str()), std::string(text, text + StrLen(text)));
    }
}

} // namespace scripttext_peer_test
