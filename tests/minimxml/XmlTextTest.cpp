/*
 * Tests the text helpers and attribute map of SAXParser. unescapeXML is checked against a table
 * and against the five replace-all passes of fivePasses on random strings. decodeXmlId is checked
 * for both its return value and the string it rewrites in place. Attributes is checked for
 * iteration in byte order of names, replacement on a repeated set, lookup, copying and clearing.
 * getAttribute is checked for keeping its result when the name is absent or the text cannot be
 * converted.
 */
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <gtest/gtest.h>

#include "minimxml/SAXParser.hpp"
#include "tests/minimxml/UnescapeOracle.hpp"

using namespace kavro::minimxml;
using SAXParser::Attributes;
using SAXParser::Handler;
using kavro::minimxml::test::fivePasses;

namespace {

// ---------------------------------------------------------------------------------
// unescapeXML

std::string unescaped(std::string s) { return SAXParser::unescapeXML(s); }

// Each pair is an input and its expected decoding; the streamed input names the failing case.
TEST(UnescapeXML, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain", "plain"},
        {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
        {"a &lt; b &amp;&amp; c &gt; d", "a < b && c > d"},
        {"&amp;lt;", "&lt;"},            // &amp; is decoded last and not rescanned
        {"&amp;amp;", "&amp;"},
        {"&#60;&#x3C;", "&#60;&#x3C;"},  // numeric references stay
        {"&lt", "&lt"},                  // no semicolon: left alone
        {"&&lt;;", "&<;"},
        {"&unknown; &", "&unknown; &"},
        {"x&", "x&"},
    };
    for (const auto& c : cases) EXPECT_EQ(unescaped(c.first), c.second) << c.first;
}

TEST(UnescapeXML, AgreesWithTheFiveReplacePasses) {
    // The alphabet holds the letters of all five entity names plus '&', ';', '<' and 'x', so
    // random strings often form partial, broken or nested entities.
    const std::string alphabet = "&;ltgqoupasm<x";
    // A fixed seed makes the same 20000 strings come up on every run.
    std::mt19937 rng(7);
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 0 to 23, so the empty string is covered too.
        std::string s(rng() % 24, ' ');
        for (char& c : s) c = alphabet[rng() % alphabet.size()];
        // Seed whole entities so that matches are common.
        if (rng() % 2) s.insert(rng() % (s.size() + 1), (rng() % 2) ? "&amp;" : "&lt;");
        // ASSERT stops at the first disagreement, so one bad case does not flood the log.
        ASSERT_EQ(unescaped(s), fivePasses(s)) << s;
    }
}

// ---------------------------------------------------------------------------------
// decodeXmlId

TEST(DecodeXmlId, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a_x0020_b", "a b"},
        {"_x005F_x0041_", "A"},              // the decoded underscore starts a new escape
        {"_x0041__x0042_", "AB"},
        {"_x00zz__x0020_", "_x00zz__x0020_"},  // a malformed escape first stops everything
        {"_x0020_ _x00zz_ _x0041_", "  _x00zz_ _x0041_"},
        {"_x0020", "_x0020"},                // too short
        {"x_x0041_", "xA"},
        {"_x00ff_", std::string(1, '\xff')},
        {"_X0041_", "_X0041_"},
        {"scan=1", "scan=1"},
        {"", ""},
    };
    // The copy is needed because decodeXmlId rewrites its argument, and the check on the next
    // lines compares both the result and that argument.
    for (const auto& c : cases) {
        std::string s = c.first;
        EXPECT_EQ(SAXParser::decodeXmlId(s), c.second) << c.first;
        EXPECT_EQ(s, c.second) << "in place: " << c.first;
    }
}

// ---------------------------------------------------------------------------------
// Attributes and getAttribute

TEST(Attributes, MapInNameOrderWithReplacement) {
    // The second set of "num" replaces the value rather than adding an entry, so the size stays 3.
    Attributes a;
    a.set("num", "7");
    a.set("msLevel", "2");
    a.set("retentionTime", "PT1S");
    a.set("num", "8");
    ASSERT_EQ(a.size(), 3u);
    std::vector<std::string> seen;
    for (const auto& entry : a) seen.push_back(std::string(entry.name) + "=" + std::string(entry.value));
    EXPECT_EQ(seen, (std::vector<std::string>{"msLevel=2", "num=8", "retentionTime=PT1S"}));
    EXPECT_EQ(a.value("num"), "8");
    EXPECT_EQ(a.value("absent"), "");
    EXPECT_TRUE(a.contains("msLevel"));
    EXPECT_FALSE(a.contains("msleve"));
    EXPECT_EQ(a.find("retentionTime")->value, "PT1S");

    // Setting from a view into the same map must not read freed storage.
    for (int i = 0; i < 50; ++i) a.set("copy" + std::to_string(i), a.value("retentionTime"));
    // The last of the 50 copies still reads PT1S, so each set read its value before storage moved.
    EXPECT_EQ(a.value("copy49"), "PT1S");

    // b lists its entries out of name order and lacks the copy entries, so it must differ from a.
    Attributes b{{"retentionTime", "PT1S"}, {"num", "8"}, {"msLevel", "2"}};
    Attributes c = a;
    EXPECT_EQ(c, a);
    EXPECT_NE(b, a);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.find("num"), a.end());
    // c was copied before the clear, so its value must survive emptying a.
    EXPECT_EQ(c.value("num"), "8");  // copies own their text
}

// Names that share prefixes, differ only in length or in bytes above 0x7F keep the byte
// order of std::string_view, and each is found again, in small maps (searched slot by
// slot) and in large ones (searched by halves).
TEST(Attributes, ByteOrderOfNamesInSmallAndLargeMaps) {
    // The names include the empty string, a prefix ("unitNam", "unit"), a byte above 0x7F and
    // "\x7f", so comparisons are tested by length and as unsigned bytes.
    const std::vector<std::string> names = {"unitName", "unitCvRef", "unit", "unitAccession", "a", "",
                                            "\xc3\xa9", "Z", "z", "\x7f", "unitNam"};
    // Counts 4, 8 and 11 take the map through small and large sizes.
    for (std::size_t count : {std::size_t(4), std::size_t(8), names.size()}) {
        Attributes a;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < count; ++i) {
            a.set(names[i], "v" + std::to_string(i));
            expected.push_back(names[i]);
        }
        // std::string compares through char_traits<char>, which orders bytes as unsigned, the same
        // order as std::string_view.
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> seen;
        for (const auto& entry : a) seen.push_back(std::string(entry.name));
        EXPECT_EQ(seen, expected) << count;
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(a.value(names[i]), "v" + std::to_string(i)) << i;
        // Each miss is a prefix, an extension or a lone lead byte of a stored name.
        EXPECT_FALSE(a.contains("uni")) << count;
        EXPECT_FALSE(a.contains("unitNameX")) << count;
        EXPECT_FALSE(a.contains("\xc3")) << count;
    }
}

TEST(GetAttribute, StringKeepsResultWhenAbsent) {
    Attributes a{{"id", "scan=1"}, {"empty", ""}};
    std::string result = "before";
    Handler::getAttribute(a, "missing", result);
    EXPECT_EQ(result, "before");
    Handler::getAttribute(a, "id", result);
    EXPECT_EQ(result, "scan=1");
    Handler::getAttribute(a, "empty", result);
    EXPECT_EQ(result, "");
}

TEST(GetAttribute, UnsignedConvertsLikeStrtoulWithBaseZero) {
    // Base zero reads "0x1A" as hex 26 and "017" as octal 15; leading blanks, a plus sign and
    // trailing letters are accepted.
    const std::vector<std::pair<std::string, unsigned>> good = {
        {"42", 42},      {"0x1A", 26},  {"017", 15},        {"  12", 12},
        {"12abc", 12},   {"0", 0},      {"4294967295", 4294967295u}, {"+5", 5},
    };
    for (const auto& c : good) {
        Attributes a{{"n", c.first}};
        unsigned result = 99;
        Handler::getAttribute(a, "n", result);
        EXPECT_EQ(result, c.second) << c.first;
    }
    // Each text is empty, has no digits, exceeds 4294967295 or is negative; each must throw and
    // leave result at 99.
    const std::vector<std::string> bad = {"", "abc", "  ", "4294967296", "99999999999999999999999", "-1"};
    for (const auto& text : bad) {
        Attributes a{{"n", text}};
        unsigned result = 99;
        EXPECT_THROW(Handler::getAttribute(a, "n", result), boost::bad_lexical_cast) << text;
        EXPECT_EQ(result, 99u) << text;
    }
    // A missing name neither throws nor touches result.
    Attributes none;
    unsigned result = 5;
    Handler::getAttribute(none, "n", result);
    EXPECT_EQ(result, 5u);
}

}  // namespace
