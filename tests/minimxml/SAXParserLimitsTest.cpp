// Names that are not XML names, and texts beyond the text limit: refused with
// malformed_data_error naming the element and offset, alike under every buffer shape
// (the parser keeps spilled markup in a bounded form, and must reach the same verdict as
// on markup it reads in place).
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "TestStreams.hpp"
#include "minimxml/SAXParser.hpp"
#include "minimxml/XmlName.hpp"
#include "util/errors.hpp"

using namespace kavro::minimxml;
using SAXParser::Handler;
using SAXParser::Status;
using kavro::minimxml::test::BlankRunBuf;
using kavro::minimxml::test::ChunkedBuf;
using kavro::minimxml::test::UnbufferedBuf;

namespace {

struct Recorder : Handler {
    std::vector<std::string> log;
    Status processingInstruction(const std::string& name, const std::string& value,
                                 stream_offset position) override {
        log.push_back("pi " + name + " [" + value + "] @" + std::to_string(position));
        return Status();
    }
    Status startElement(const std::string& name, const Attributes& attributes,
                        stream_offset position) override {
        std::string line = "start " + name + " {";
        for (const auto& a : attributes) line += " " + std::string(a.name) + "=" + std::string(a.value);
        log.push_back(line + " } @" + std::to_string(position));
        return Status();
    }
    Status characters(const std::string& text, stream_offset position) override {
        log.push_back("text " + std::to_string(text.size()) + " bytes @" + std::to_string(position));
        return Status();
    }
};

// Events, then "malformed: <message>" for malformed_data_error or "error: <message>" for
// any other runtime_error.
std::vector<std::string> eventsOf(std::istream& is, std::size_t limit, bool unlimited = false) {
    Recorder recorder;
    recorder.unlimitedCharacters = unlimited;
    try {
        SAXParser::parse(is, recorder, limit);
    } catch (const kavro::util::malformed_data_error& e) {
        recorder.log.push_back(std::string("malformed: ") + e.what());
    } catch (const std::runtime_error& e) {
        recorder.log.push_back(std::string("error: ") + e.what());
    }
    return recorder.log;
}

// The events of `doc` under a string stream, checked to be the same in small blocks and
// without a get area.
std::vector<std::string> eventsEverywhere(const std::string& doc, std::size_t limit, bool unlimited = false) {
    std::istringstream whole(doc);
    const std::vector<std::string> events = eventsOf(whole, limit, unlimited);
    for (std::size_t chunk : {1, 3, 64}) {
        ChunkedBuf buf(doc, chunk);
        std::istream is(&buf);
        EXPECT_EQ(eventsOf(is, limit, unlimited), events) << "chunks of " << chunk;
    }
    UnbufferedBuf buf(doc);
    std::istream is(&buf);
    EXPECT_EQ(eventsOf(is, limit, unlimited), events) << "unbuffered";
    return events;
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(XmlName, Table) {
    struct Case {
        std::string name;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"cvParam", true},       {"xsi:schemaLocation", true}, {"_a-1.b", true},
        {":", true},             {"", false},                  {"1a", false},
        {"-a", false},           {".a", false},                {"a b", false},
        {"a\"", false},          {"a&b", false},               {"a<b", false},
        {"\xC3\xA9t\xC3\xA9", true},       // été: U+00E9 may begin a name
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},  // two CJK characters
        {"a\xC2\xB7", true},                 // U+00B7 may follow...
        {"\xC2\xB7" "a", false},             // ...but not begin one
        {"a\xCC\x80", true},                 // combining grave accent after a letter
        {"\xC3\x97", false},                 // U+00D7 multiplication sign
        {"acc\xE3ssion", false},             // a lead byte without its continuation bytes
        {"a\xE3", false},                    // cut short at the end
        {"a\x80", false},                    // a continuation byte alone
        {"\xC0\x80", false},                 // overlong form of U+0000
        {"\xE0\x80\xC1", false},             // overlong three-byte form
        {"a\xED\xA0\x80", false},            // a surrogate
        {"\xF0\x90\x80\x80", true},          // U+10000
        {"\xF3\xB0\x80\x80", false},         // U+F0000, past the name ranges
        {"\xF4\x90\x80\x80", false},         // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(isXmlName(c.name), c.valid) << c.name;
}

// Element and attribute names are checked; a malformed one names the element and the
// offset of its tag instead of being dropped.
TEST(SAXParserLimits, NamesAndAttributeSyntax) {
    struct Case {
        const char* what;
        std::string doc;
        std::vector<std::string> events;
    };
    const std::string cv = "<a><cvParam cvRef=\"MS\" ";
    const std::vector<Case> cases = {
        {"one foreign byte in an attribute name", cv + "acc\xE3ssion=\"MS:1000511\" value=\"2\"/></a>",
         {"start a { } @0",
          "malformed: [SAXParser::parse()] Invalid attribute name: acc\\xE3ssion in element cvParam at offset 3"}},
        {"a quote in an element name", "<a><b\"c x=\"1\"/></a>",
         {"start a { } @0", "malformed: [SAXParser::parse()] Invalid element name: b\"c at offset 3"}},
        {"an element name starting with a digit", "<1a/>",
         {"malformed: [SAXParser::parse()] Invalid element name: 1a at offset 0"}},
        {"names in UTF-8", "<\xC3\xA9t\xC3\xA9 \xE6\x97\xA5=\"1\"/>",
         {"start \xC3\xA9t\xC3\xA9 { \xE6\x97\xA5=1 } @0"}},
        {"blanks around =, no blank between attributes", "<a x \n= '1'y=\"2\"/>", {"start a { x=1 y=2 } @0"}},
        {"a word between a name and =", "<a b x=\"1\"/>",
         {"malformed: [SAXParser::parseAttribute()] Error at index 2:\na b x=\"1\"/"}},
        {"a word between = and the quote", "<a b= x\"1\"/>",
         {"malformed: [SAXParser::parseAttribute()] Error at index 2:\na b= x\"1\"/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eventsEverywhere(c.doc, SAXParser::kTextLimit), c.events);
    }
}

// With a text limit of 16 bytes: what reaches it and what does not, in every form of
// markup and text.
TEST(SAXParserLimits, TextLimit) {
    struct Case {
        const char* what;
        std::string doc;
        bool unlimited;
        std::vector<std::string> events;
    };
    const std::string big(1 << 20, ' ');
    const std::string tooLong = "malformed: [SAXParser::parse()] ";
    const std::vector<Case> cases = {
        {"a value of 9 bytes in a tag of 16", "<r><e v=\"012345678\"/></r>", false,
         {"start r { } @0", "start e { v=012345678 } @3"}},
        {"a value of 10 bytes in a tag of 17", "<r><e v=\"0123456789\"/></r>", false,
         {"start r { } @0", tooLong + "Start tag longer than 16 bytes: element e at offset 3"}},
        {"many short attributes", "<r><e a=\"1\" b=\"2\" c=\"3\"/></r>", false,
         {"start r { } @0", tooLong + "Start tag longer than 16 bytes: element e at offset 3"}},
        {"padding between attributes counts 1 KiB", "<e a=\"1\"" + big + "b=\"2\"/>", false,
         {tooLong + "Start tag longer than 16 bytes: element e at offset 0"}},
        {"padding before the end of a tag", "<e a=\"1\"" + big + "></e>", false, {"start e { a=1 } @0"}},
        {"text of 16 bytes with padding around it", "<r>" + big + "0123456789ABCDEF" + big + "</r>", false,
         {"start r { } @0", "text 16 bytes @" + std::to_string(3 + big.size())}},
        {"text of 17 bytes", "<r>\n 0123456789ABCDEFG\n</r>", false,
         {"start r { } @0", tooLong + "Character data longer than 16 bytes in element r at offset 5"}},
        {"text of 17 bytes for a handler of peak text", "<r>0123456789ABCDEFG</r>", true,
         {"start r { } @0", "text 17 bytes @3"}},
        {"a blank run of 1 MiB inside text", "<r>a" + big + "b</r>", true,
         {"start r { } @0", "text 1048578 bytes @3"}},
        {"a blank run of 1 MiB and 1 byte inside text", "<r>a " + big + "b</r>", true,
         {"start r { } @0",
          tooLong + "Character data with a blank run longer than 1048576 bytes in element r at offset 3"}},
        {"a CDATA section of 17 bytes", "<r><![CDATA[0123456789ABCDEFG]]></r>", false,
         {"start r { } @0", tooLong + "Character data longer than 16 bytes in element r at offset 3"}},
        {"a CDATA section with padding after it", "<r><![CDATA[ x ]]" + big + "></r>", false,
         {"start r { } @0", "text 3 bytes @3"}},
        {"a processing instruction of 17 bytes", "<?pi 0123456789AB?><r/>", false,
         {tooLong + "Processing instruction longer than 16 bytes: pi at offset 0"}},
        {"a processing instruction with padding counts 1 KiB", "<?pi" + big + "x?><r/>", false,
         {tooLong + "Processing instruction longer than 16 bytes: pi at offset 0"}},
        {"a processing instruction with padding at its end", "<?pi 0123456789?" + big + "><r/>", false,
         {"pi pi [0123456789] @0", "start r { } @" + std::to_string(17 + big.size())}},
        {"a comment with padding", "<r><!--" + big + "x" + big + "--></r>", false, {"start r { } @0"}},
        {"a long comment", "<r><!--" + std::string(5000, 'x') + "--></r>", false, {"start r { } @0"}},
        {"a long declaration is shown cut", "<!DOCTYPE " + std::string(2000, 'x') + "><r/>", false,
         {"malformed: [SAXParser::parse()] Illegal comment: !DOCTYPE " + std::string(1015, 'x') + "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eventsEverywhere(c.doc, 16, c.unlimited), c.events);
    }
}

// The real limit: 256 MiB of blanks inside an attribute value are refused after the
// first 32 MiB, without keeping more.
TEST(SAXParserLimits, PaddedAttributeValueIsRefusedInBoundedMemory) {
    const long before = peakRssKiB();
    BlankRunBuf buf("<root><cvParam accession=\"MS:1000511\" value=\"", std::uint64_t(256) << 20, "2\"/></root>");
    std::istream is(&buf);
    EXPECT_EQ(eventsOf(is, SAXParser::kTextLimit),
              (std::vector<std::string>{"start root { } @0",
                                        "malformed: [SAXParser::parse()] Start tag longer than 33554432 bytes: "
                                        "element cvParam at offset 6"}));
    EXPECT_LT(peakRssKiB() - before, 80 * 1024) << "KiB of peak RSS growth";
}

}  // namespace
