// Skipping to the end tag of an element without parsing what lies between, in small
// blocks and whole.
#include <istream>
#include <string>

#include <gtest/gtest.h>

#include "TestStreams.hpp"
#include "minimxml/EndTag.hpp"

using namespace kavro::minimxml;

TEST(EndTag, SkipsPastTheFirstEndTagOrReportsTheEnd) {
    const struct {
        std::string text;
        bool found;
        std::string after;  // what the stream holds past the end tag
    } cases[] = {
        {"AAAA</binary></spectrum><spectrum>", true, "<spectrum>"},
        {"</spectrum  \n>rest", true, "rest"},                       // blanks before '>'
        {"<</spectrum>x", true, "x"},                                // '<' twice
        {"</spectrumList></spectrum>y", true, "y"},                  // a longer name is another tag
        {"</</spectrum>z", true, "z"},
        {"base64text", false, ""},                                  // cut inside the element
        {"</spectrum", false, ""},                                  // cut before the '>'
        {"</spectrum ", false, ""},
        {"</spectru", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(4096)}) {
            test::ChunkedBuf buf(c.text, chunk);
            std::istream is(&buf);
            EXPECT_EQ(c.found, skipPastEndTag(is, "spectrum")) << c.text << " in blocks of " << chunk;
            EXPECT_EQ(!c.found, is.fail()) << c.text;
            if (!c.found) continue;
            std::string rest((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
            EXPECT_EQ(c.after, rest) << c.text << " in blocks of " << chunk;
        }
    }
}
