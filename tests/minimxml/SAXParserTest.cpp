/*
 * Tests SAXParser::parse by running documents through a Recorder handler, which writes each event
 * as a tagged line with its offset and can return a chosen Status for given names or texts, then
 * comparing whole logs. Tables of documents give the expected events and error messages, and
 * forEachStream repeats a check behind string, chunked, unbuffered and file streams. Further tests
 * cover stopping with Done and where the stream then stands, handing elements to other handlers
 * with Status::Delegate and the errors for misusing it, reusing ParseBuffers, character views, and
 * memory and time bounds for long blank runs and many attributes.
 */
#include "minimxml/SAXParser.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestStreams.hpp"

using namespace kavro::minimxml;
using SAXParser::Handler;
using SAXParser::Status;
using kavro::minimxml::test::BlankRunBuf;
using kavro::minimxml::test::ChunkedBuf;
using kavro::minimxml::test::UnbufferedBuf;

namespace {

// Writes every event it receives into a shared log, each line prefixed with its tag.
// `done*` names events after which it returns Done.
struct Recorder : Handler {
    // The log is held by reference, so the root handler and its delegates write into one ordered
    // log, and the prefix tells which handler saw each line. The log must outlive the recorder.
    Recorder(std::vector<std::string>& log, std::string prefix = "")
        : log(log), prefix(std::move(prefix)) {}

    Status processingInstruction(const std::string& name, const std::string& value,
                                 stream_offset position) override {
        log.push_back(prefix + "pi " + name + " [" + value + "] @" + std::to_string(position));
        return Status();
    }
    Status startElement(const std::string& name, const Attributes& attributes,
                        stream_offset position) override {
        std::string line = prefix + "start " + name + " {";
        bool first = true;
        for (const auto& a : attributes) {
            line += (first ? "" : ",") + std::string(a.name) + "=" + std::string(a.value);
            first = false;
        }
        log.push_back(line + "} @" + std::to_string(position));
        // An element named in onStart gets the chosen Status. Any other element gets a default
        // Status.
        auto it = onStart.find(name);
        return it == onStart.end() ? Status() : it->second;
    }
    Status endElement(const std::string& name, stream_offset position) override {
        log.push_back(prefix + "end " + name + " @" + std::to_string(position));
        auto it = onEnd.find(name);
        return it == onEnd.end() ? Status() : it->second;
    }
    Status characters(const std::string& text, stream_offset position) override {
        log.push_back(prefix + "text " + text + " @" + std::to_string(position));
        // onText is keyed by the text exactly as delivered, after trimming and decoding.
        auto it = onText.find(text);
        return it == onText.end() ? Status() : it->second;
    }

    std::vector<std::string>& log;
    std::string prefix;
    // Tests fill these maps before parsing to make the handler stop or delegate at a chosen event.
    std::map<std::string, Status> onStart, onEnd, onText;
};

// Events of `doc` parsed from a string stream, with "error: <message>" appended when
// the parse throws.
std::vector<std::string> eventsOf(std::istream& is) {
    // Appending the error as the last line lets a test compare events and failure in one vector.
    std::vector<std::string> log;
    Recorder recorder(log);
    try {
        SAXParser::parse(is, recorder);
    } catch (const std::runtime_error& e) {
        log.push_back(std::string("error: ") + e.what());
    }
    return log;
}

std::vector<std::string> eventsOf(const std::string& doc) {
    std::istringstream is(doc);
    return eventsOf(is);
}

// Returns the last log line, which is the "error: " line when the parse threw, or an empty string
// when there were no events.
std::string errorOf(const std::string& doc) {
    std::vector<std::string> log = eventsOf(doc);
    return log.empty() ? std::string() : log.back();
}

// Runs `check` with `doc` behind each kind of stream buffer the parser must handle.
void forEachStream(const std::string& doc,
                   const std::function<void(std::istream&, const std::string& kind)>& check) {
    {
        std::istringstream is(doc);
        check(is, "istringstream");
    }
    // Block sizes of 1, 2, 3, 7 and 64 bytes put boundaries inside names, quoted values and texts.
    for (std::size_t chunk : {1, 2, 3, 7, 64}) {
        ChunkedBuf buf(doc, chunk);
        std::istream is(&buf);
        check(is, "chunks of " + std::to_string(chunk));
    }
    {
        UnbufferedBuf buf(doc);
        std::istream is(&buf);
        check(is, "unbuffered");
    }
    {
        // The process id in the file name keeps test processes running at the same time from
        // sharing a file.
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("kavro_sax_" + std::to_string(::getpid()) + ".xml");
        {
            // The inner scope closes the output stream, so the whole document is written before it
            // is read back.
            std::ofstream out(path, std::ios::binary);
            out << doc;
        }
        {
            std::ifstream is(path, std::ios::binary);
            check(is, "ifstream");
        }
        std::filesystem::remove(path);
    }
}

struct EventCase {
    const char* what;
    std::string doc;
    std::vector<std::string> events;
};

const std::vector<EventCase>& eventCases() {
    // Each offset is the index of the '<' that opens a tag, or of the first non-blank byte of
    // text. In "<r><b x=\"1\" /></r>", "<r>" takes 3 bytes and the b tag 11 more, so "</r>" stands
    // at 14.
    static const std::vector<EventCase> cases = {
        {"empty-element tag gives start and end at the same offset",
         "<a/>",
         {"start a {} @0", "end a @0"}},
        {"empty-element tag with a blank before the slash and attributes",
         "<r><b x=\"1\" /></r>",
         {"start r {} @0", "start b {x=1} @3", "end b @3", "end r @14"}},
        {"> inside a double-quoted value stays in the value",
         "<a x=\"1>2\" y=\"3\"/>",
         {"start a {x=1>2,y=3} @0", "end a @0"}},
        {"blanks around = and single quotes",
         "<a x = \"1\"\ty\n=\n'2'></a>",
         {"start a {x=1,y=2} @0", "end a @19"}},
        {"single quotes may hold double quotes",
         "<a x='say \"hi\"'/>",
         {"start a {x=say \"hi\"} @0", "end a @0"}},
        {"a repeated attribute keeps the later value; attributes come in name order",
         "<a z=\"0\" x=\"1\" x=\"2\"/>",
         {"start a {x=2,z=0} @0", "end a @0"}},
        {"attributes without blanks between them",
         "<a x=\"1\"y=\"2\"/>",
         {"start a {x=1,y=2} @0", "end a @0"}},
        {"declaration, trimmed text at its first non-blank byte",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n  hi there \t\n</a>",
         {"pi xml [version=\"1.0\" encoding=\"UTF-8\"] @0", "start a {} @39",
          "text hi there @45", "end a @56"}},
        {"processing instruction without a value, and one with blanks before the name",
         "<? go  ?><?stop?><a/>",
         {"pi go [] @0", "pi stop? [] @9", "start a {} @17", "end a @17"}},
        {"blank-only text gives no event",
         "<a> \r\n\t </a>",
         {"start a {} @0", "end a @8"}},
        {"entities: &amp;lt; gives &lt;, numeric references stay",
         "<a t=\"&amp;lt;&#60;&quot;\">&lt;b&gt; &amp;amp; &#x3C;</a>",
         {"start a {t=&lt;&#60;\"} @0", "text <b> &amp; &#x3C; @27", "end a @53"}},
        {"decoded values keep apart from the plain ones they stand among; of a name given twice the last "
         "value stays",
         "<a z=\"&lt;1&gt;\" b=\"2\" y=\"x&amp;y\" b=\"&quot;3&quot;\"/>",
         {"start a {b=\"3\",y=x&y,z=<1>} @0", "end a @0"}},
        {"decoded values beyond the room first kept for them",
         "<a p=\"" + std::string(200, 'p') + "&gt;\" q=\"&lt;" + std::string(300, 'q') + "\"/>",
         {"start a {p=" + std::string(200, 'p') + ">,q=<" + std::string(300, 'q') + "} @0", "end a @0"}},
        {"CDATA comes untrimmed inside and undecoded, at the offset of its <",
         "<a><![CDATA[ 1 &amp; 2 ]]></a>",
         {"start a {} @0", "text  1 &amp; 2  @3", "end a @26"}},
        {"empty CDATA still reports",
         "<a><![CDATA[]]></a>",
         {"start a {} @0", "text  @3", "end a @15"}},
        {"comments are skipped, also the shortest one",
         "<a><!-- note --><!----><b/></a>",
         {"start a {} @0", "start b {} @23", "end b @23", "end a @27"}},
        {"a comment ends at -->: > and odd quotes inside it are its text",
         "<a><!-- x > y \" -> --><!----><b/></a>",
         {"start a {} @0", "start b {} @29", "end b @29", "end a @33"}},
        {"a CDATA section ends at ]]>: > and quotes inside it are its text",
         "<a><![CDATA[x>\"y]>]]></a>",
         {"start a {} @0", "text x>\"y]> @3", "end a @21"}},
        {"the parse returns at the root's end tag and reads nothing after it",
         "<a></a><b>junk<",
         {"start a {} @0", "end a @3"}},
        {"nested elements and text between them",
         "<run><scan num=\"1\"><peaks>QUJD</peaks></scan>\n<scan num=\"2\"/></run>",
         {"start run {} @0", "start scan {num=1} @5", "start peaks {} @19", "text QUJD @26",
          "end peaks @30", "end scan @38", "start scan {num=2} @46", "end scan @46",
          "end run @61"}},
        {"a tag cut off by the end of input is processed with what was read",
         "<a><b x=\"1\"",
         {"start a {} @0", "start b {x=1} @3"}},
        {"input that ends right after a > ends the parse without error",
         "<a><b/>",
         {"start a {} @0", "start b {} @3", "end b @3"}},
        {"empty input",
         "",
         {}},
        {"a tag name ends at a slash",
         "<a/b=\"1\"></a/b>",
         {"start a {b=1} @0", "error: [SAXParser::ParserWrangler::elementEnd()] Illegal end tag: a/b"}},
    };
    return cases;
}

TEST(SAXParser, EventsAndOffsets) {
    // EXPECT rather than ASSERT, so every failing case is reported with its description.
    for (const EventCase& c : eventCases()) EXPECT_EQ(eventsOf(c.doc), c.events) << c.what;
}

struct ErrorCase {
    const char* what;
    std::string doc;
    std::string error;
};

TEST(SAXParser, ErrorMessages) {
    // The index in a parseAttribute message counts from the first byte after '<'. In "<a x/>" the
    // body is "a x/" and the failing attribute begins at index 2.
    const std::vector<ErrorCase> cases = {
        {"nothing between < and >", "<a><></a>", "[SAXParser::parse()] Empty tag."},
        {"blanks between < and >", "<a>< \n></a>", "[SAXParser::parse()] Empty tag."},
        {"end of input right after <", "<a><", "[SAXParser::parse()] Empty tag."},
        {"end of input after trailing text", "<a>text", "[SAXParser::parse()] Empty tag."},
        {"end of input after trailing blanks", "<a>\n", "[SAXParser::parse()] Empty tag."},
        {"document type declaration", "<!DOCTYPE a><a/>",
         "[SAXParser::parse()] Illegal comment: !DOCTYPE a"},
        {"too short to be a comment: it runs to the end", "<a><!--></a>",
         "[SAXParser::parse()] Illegal comment: !--></a>"},
        {"a comment never closed", "<a><!-- x > y -></a>",
         "[SAXParser::parse()] Illegal comment: !-- x > y -></a>"},
        {"a CDATA section never closed", "<a><![CDATA[x]>]</a>",
         "[SAXParser::parse()] Illegal comment: ![CDATA[x]>]</a>"},
        {"end tag of another element", "<a><b></a></b>",
         "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: a"},
        {"end tag with nothing open", "</a>",
         "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: a"},
        {"blank after </", "<a></ a>",
         "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag:  a"},
        {"> inside a single-quoted value ends the tag early", "<a x='1>2'/>",
         "[SAXParser::parseAttribute()] Error at index 2:\na x='1"},
        {"attribute without a value", "<a x/>", "[SAXParser::parseAttribute()] Error at index 2:\na x/"},
        {"unterminated value", "<a x=\"1\" y=\"2/>",
         "[SAXParser::parseAttribute()] Error at index 8:\na x=\"1\" y=\"2/>"},
        {"unquoted value", "<a x=1/>", "[SAXParser::parseAttribute()] Error at index 2:\na x=1/"},
        {"trailing word", "<a x=\"1\" junk>",
         "[SAXParser::parseAttribute()] Error at index 8:\na x=\"1\" junk"},
        {"a backslash-escaped quote does not close the value",
         "<a x=\"\\\">\"/>", "[SAXParser::parseAttribute()] Error at index 7:\na x=\"\\\">\"/"},
    };
    // Only the log's last line is compared, so the events before an error are not checked here.
    for (const ErrorCase& c : cases) EXPECT_EQ(errorOf(c.doc), "error: " + c.error) << c.what;
}

// Every stream buffer shape gives the same events, offsets and errors as a string
// stream: blocks end in the middle of texts, tags and quoted values.
TEST(SAXParser, SameEventsWhateverTheBufferBlocks) {
    std::vector<std::string> docs;
    for (const EventCase& c : eventCases()) docs.push_back(c.doc);
    docs.push_back("<a x='1>2'/>");
    docs.push_back("<a x=\"\\\">\"/>");
    docs.push_back("<a>text");
    docs.push_back("<a><b x=\">");
    docs.push_back("<a><b x=\">\">");
    // Three hundred scans with a '>' in one value and texts of 0 to 40 bytes move every tag and
    // quote across block boundaries.
    std::string big = "<run>\n";
    for (int i = 1; i <= 300; ++i)
        big += "  <scan num=\"" + std::to_string(i) + "\" note=\"a>b\">&amp;" +
               std::string(static_cast<std::size_t>(i % 41), 'Q') + "</scan>\n";
    big += "</run>";
    docs.push_back(big);

    for (const std::string& doc : docs) {
        // The string-stream parse is the reference for every other buffer shape.
        std::vector<std::string> expected = eventsOf(doc);
        forEachStream(doc, [&](std::istream& is, const std::string& kind) {
            EXPECT_EQ(eventsOf(is), expected) << kind << " for " << doc.substr(0, 40);
        });
    }
}

// Readers seek to an indexed offset, parse one element and then seek again: after Done
// the stream must stand right after the construct that returned it.
TEST(SAXParser, DoneLeavesTheStreamAfterTheConstruct) {
    // A file-like document of 400 scans. Each test case seeks to scan 350 and parses it as if it
    // were the root.
    std::string doc = "<?xml version=\"1.0\"?>\n<run>\n";
    for (int i = 1; i <= 400; ++i)
        doc += "  <scan num=\"" + std::to_string(i) + "\" x=\"a>b\"><peaks>" +
               std::string(static_cast<std::size_t>(20 + i % 13), 'A') + "</peaks></scan>\n";
    doc += "</run>\n";
    const std::string startTag = "<scan num=\"350\" x=\"a>b\">";
    const std::size_t startAt = doc.find(startTag);
    // The 7 bytes of "<peaks>" are skipped, so this is the offset of the first text byte.
    const std::size_t peaksText = doc.find("<peaks>", startAt) + 7;

    struct Case {
        const char* what;
        std::function<void(Recorder&)> arm;
        std::size_t expectedPosition;
        std::string lastEvent;
    };
    // After Done from startElement, the stream stands just past the start tag's '>'. After Done
    // from characters, it stands just past the '<' that ended the text. After Done from
    // endElement, it stands past the 8 bytes of "</peaks>". At the root's end, it stands past the
    // 7 bytes of "</scan>". Scan 350 has 20 + 350 % 13 = 32 bytes of 'A'.
    const std::vector<Case> cases = {
        {"Done from startElement", [](Recorder& r) { r.onStart["scan"] = Status::Done; },
         startAt + startTag.size(), "start scan {num=350,x=a>b} @" + std::to_string(startAt)},
        {"Done from characters",
         [](Recorder& r) { r.onText[std::string(20 + 350 % 13, 'A')] = Status::Done; },
         doc.find('<', peaksText) + 1,
         "text " + std::string(20 + 350 % 13, 'A') + " @" + std::to_string(peaksText)},
        {"Done from endElement", [](Recorder& r) { r.onEnd["peaks"] = Status::Done; },
         doc.find("</peaks>", startAt) + 8,
         "end peaks @" + std::to_string(doc.find("</peaks>", startAt))},
        {"root element ends", [](Recorder&) {}, doc.find("</scan>", startAt) + 7,
         "end scan @" + std::to_string(doc.find("</scan>", startAt))},
    };

    forEachStream(doc, [&](std::istream& is, const std::string& kind) {
        for (const Case& c : cases) {
            // Clears the end-of-input or fail state left by the previous parse, so the seek and
            // the new parse can work.
            is.clear();
            is.seekg(static_cast<std::streamoff>(startAt));
            std::vector<std::string> log;
            Recorder recorder(log);
            c.arm(recorder);
            SAXParser::parse(is, recorder);
            ASSERT_FALSE(log.empty()) << kind << ": " << c.what;
            EXPECT_EQ(log.back(), c.lastEvent) << kind << ": " << c.what;
            EXPECT_EQ(static_cast<std::size_t>(is.tellg()), c.expectedPosition)
                << kind << ": " << c.what;
            // Reading the next byte checks the buffered read position as well as the offset that
            // tellg reports.
            EXPECT_EQ(is.get(), doc[c.expectedPosition]) << kind << ": " << c.what;
        }
        // Parsing again from where the last parse stopped goes on seamlessly.
        is.clear();
        is.seekg(static_cast<std::streamoff>(startAt));
        std::vector<std::string> log;
        Recorder first(log);
        first.onStart["scan"] = Status::Done;
        // The first parse stops after the scan start tag. The second takes <peaks> as its root, so
        // it ends at "</peaks>" and its offsets continue the first parse's offsets.
        SAXParser::parse(is, first);
        Recorder second(log, "2:");
        SAXParser::parse(is, second);
        EXPECT_EQ(log.back(), "2:end peaks @" + std::to_string(doc.find("</peaks>", startAt)))
            << kind;
    });
}

TEST(SAXParser, OffsetsAreAbsoluteWhenParsingStartsInsideTheStream) {
    const std::string doc = "<run>\n  <scan num=\"1\">A</scan>\n  <scan num=\"2\">B</scan>\n</run>";
    const std::size_t second = doc.find("<scan num=\"2\"");
    forEachStream(doc, [&](std::istream& is, const std::string& kind) {
        // Parsing starts at the second scan, yet every offset is counted from the start of the
        // stream.
        is.seekg(static_cast<std::streamoff>(second));
        std::vector<std::string> log;
        Recorder recorder(log);
        SAXParser::parse(is, recorder);
        EXPECT_EQ(log, (std::vector<std::string>{
                           "start scan {num=2} @" + std::to_string(second),
                           "text B @" + std::to_string(doc.find('B', second)),
                           "end scan @" + std::to_string(doc.find("</scan>", second))}))
            << kind;
    });
}

TEST(SAXParser, StreamWithoutPositionReportsMinusOne) {
    // A buffer that cannot report its position, so every event is logged at -1 while the parse
    // itself still succeeds.
    struct NoSeek : std::stringbuf {
        using std::stringbuf::stringbuf;
        pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override {
            return pos_type(off_type(-1));
        }
    } buf("<a> x </a>");
    std::istream is(&buf);
    EXPECT_EQ(eventsOf(is), (std::vector<std::string>{"start a {} @-1", "text x @-1", "end a @-1"}));
}

// ---------------------------------------------------------------------------------
// Delegation

TEST(SAXParser, DelegationChainsAndReturns) {
    std::vector<std::string> log;
    Recorder root(log, "root:"), outer(log, "outer:"), inner(log, "inner:");
    // Delegating from startElement hands that element, beginning with the same start tag, to the
    // delegate until the element ends. Control then returns to the handler that delegated.
    root.onStart["spectrum"] = Status(Status::Delegate, &outer);
    outer.onStart["binary"] = Status(Status::Delegate, &inner);
    const std::string doc =
        "<list><spectrum id=\"s\"><binary>QQ==</binary><binary/></spectrum><spectrum/></list>";
    std::istringstream is(doc);
    SAXParser::parse(is, root);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "root:start list {} @0",
                       // the delegate receives the same start tag
                       "root:start spectrum {id=s} @6",
                       "outer:start spectrum {id=s} @6",
                       "outer:start binary {} @23",
                       "inner:start binary {} @23",
                       "inner:text QQ== @31",
                       "inner:end binary @35",
                       // an empty-element tag is delegated as a whole
                       "outer:start binary {} @44",
                       "inner:start binary {} @44",
                       "inner:end binary @44",
                       "outer:end spectrum @53",
                       "root:start spectrum {} @64",
                       "outer:start spectrum {} @64",
                       "outer:end spectrum @64",
                       "root:end list @75",
                   }));
}

// A handler that delegates straight on, in a chain of three, the last taking the element.
// When it is through, what follows goes to the handler that passed the element to it,
// and after that one's next element to the handler holding the parent element.
TEST(SAXParser, DelegateThatDelegatesAgain) {
    std::vector<std::string> log;
    Recorder root(log, "root:"), a(log, "a:"), b(log, "b:");
    root.onStart["x"] = Status(Status::Delegate, &a);
    a.onStart["x"] = Status(Status::Delegate, &b);
    // root hands x to a, which hands it on to b. After </x>, the next sibling z goes to a. After z
    // closes, w goes back to root, which holds the parent r.
    std::istringstream is("<r><x><y/></x><z/><w/></r>");
    SAXParser::parse(is, root);
    EXPECT_EQ(log, (std::vector<std::string>{"root:start r {} @0", "root:start x {} @3",
                                             "a:start x {} @3", "b:start x {} @3",
                                             "b:start y {} @6", "b:end y @6", "b:end x @10",
                                             "a:start z {} @14", "a:end z @14",
                                             "root:start w {} @18", "root:end w @18",
                                             "root:end r @22"}));
}

// A root handler that delegates the root element gets what follows that element; the
// parse ends when the root handler's own element closes.
TEST(SAXParser, DelegatedRootElementLeavesTheRootHandler) {
    std::vector<std::string> log;
    Recorder root(log, "root:"), child(log, "child:");
    root.onStart["a"] = Status(Status::Delegate, &child);
    const std::string doc = "<a><b/></a><c/><d/>";
    std::istringstream is(doc);
    SAXParser::parse(is, root);
    EXPECT_EQ(log, (std::vector<std::string>{"root:start a {} @0", "child:start a {} @0", "child:start b {} @3",
                                             "child:end b @3", "child:end a @7", "root:start c {} @11",
                                             "root:end c @11"}));
    // root delegated its first element, so the parse ends only when root's own element c closes,
    // and the stream is left at "<d/>".
    EXPECT_EQ(is.tellg(), static_cast<std::streamoff>(doc.find("<d/>")));
}

TEST(SAXParser, OnlyTheRootHandlerDecidesUnescaping) {
    std::vector<std::string> log;
    Recorder root(log, "root:"), child(log, "child:");
    // The delegate's flags are ignored: decoding follows the root handler in both halves of this
    // test.
    child.autoUnescapeAttributes = false;
    child.autoUnescapeCharacters = false;
    root.onStart["c"] = Status(Status::Delegate, &child);
    std::istringstream is("<r><c v=\"&lt;\">&amp;</c></r>");
    SAXParser::parse(is, root);
    EXPECT_EQ(log[2], "child:start c {v=<} @3");
    EXPECT_EQ(log[3], "child:text & @15");

    log.clear();
    root.autoUnescapeAttributes = false;
    root.autoUnescapeCharacters = false;
    std::istringstream raw("<r><c v=\"&lt;\">&amp;</c></r>");
    SAXParser::parse(raw, root);
    EXPECT_EQ(log[2], "child:start c {v=&lt;} @3");
    EXPECT_EQ(log[3], "child:text &amp; @15");
}

// A handler's misuse of Status is the library's fault, never the document's.
TEST(SAXParser, IllegalDelegation) {
    std::vector<std::string> log;
    Recorder other(log);
    // A misused Status throws logic_error rather than runtime_error, which separates it from
    // errors in the document.
    const std::string illegal = "[SAXParser] Illegal return of Status::Delegate.";
    struct Case {
        const char* what;
        std::string doc;
        std::function<void(Recorder&)> arm;
        std::string error;
    };
    // A Delegate Status without a handler is a null delegate. From endElement or characters, even
    // Ok or Done that carries a handler is illegal.
    const std::vector<Case> cases = {
        {"null delegate", "<a/>",
         [](Recorder& r) { r.onStart["a"] = Status(Status::Delegate); },
         "[SAXParser] Null delegate."},
        {"Delegate from endElement", "<a/>",
         [&](Recorder& r) { r.onEnd["a"] = Status(Status::Delegate, &other); }, illegal},
        {"Ok with a delegate from endElement", "<a/>",
         [&](Recorder& r) { r.onEnd["a"] = Status(Status::Ok, &other); }, illegal},
        {"Delegate from characters", "<a>t</a>",
         [&](Recorder& r) { r.onText["t"] = Status(Status::Delegate, &other); }, illegal},
        {"Done with a delegate from CDATA", "<a><![CDATA[t]]></a>",
         [&](Recorder& r) { r.onText["t"] = Status(Status::Done, &other); }, illegal},
    };
    for (const Case& c : cases) {
        Recorder recorder(log);
        c.arm(recorder);
        std::istringstream is(c.doc);
        try {
            SAXParser::parse(is, recorder);
            // The parse must throw, so returning normally counts as a failure.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.what;
        }
    }

    // Only processingInstruction is overridden, and a delegation from it is illegal as well.
    struct PIDelegator : Handler {
        Handler* other = nullptr;
        Status processingInstruction(const std::string&, const std::string&, stream_offset) override {
            return Status(Status::Delegate, other);
        }
    } pi;
    pi.other = &other;
    std::istringstream is("<?xml version=\"1.0\"?><a/>");
    try {
        SAXParser::parse(is, pi);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), illegal);
    }
}

TEST(SAXParser, EndTagMustMatchTheCurrentHandlersOpenElement) {
    std::vector<std::string> log;
    Recorder root(log, "root:"), child(log, "child:");
    root.onStart["c"] = Status(Status::Delegate, &child);
    // </r> arrives while the delegate for <c> is still on top.
    std::istringstream is("<r><c></r></c>");
    // The inner try checks the message and then rethrows, so EXPECT_THROW can check the
    // exception's type too.
    EXPECT_THROW(
        {
            try {
                SAXParser::parse(is, root);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: r");
                throw;
            }
        },
        std::runtime_error);
}

TEST(SAXParser, HandlerExceptionsPassThrough) {
    struct Thrower : Handler {
        Status startElement(const std::string&, const Attributes&, stream_offset) override {
            throw std::out_of_range("from handler");
        }
    } thrower;
    std::istringstream is("<a/>");
    // An exception thrown by a handler reaches the caller with its own type.
    EXPECT_THROW(SAXParser::parse(is, thrower), std::out_of_range);
}

TEST(SAXParser, HandlerStateSurvivesBetweenParses) {
    struct Counter : Handler {
        int starts = 0;
        Status startElement(const std::string&, const Attributes&, stream_offset) override {
            ++starts;
            return Status();
        }
    } counter;
    std::istringstream is("<a/><b><c/></b>");
    // The first parse ends with its root <a/>, giving 1 start. The second parses <b><c/></b>,
    // giving 2 more. The handler is not reset between them, so the count is 3.
    SAXParser::parse(is, counter);
    SAXParser::parse(is, counter);
    EXPECT_EQ(counter.starts, 3);
}

// Buffers kept from parse to parse give every document the events and errors of a parse
// of its own, also after a parse that threw halfway through an element, a spilled tag or
// a long text.
TEST(SAXParser, KeptBuffersServeParseAfterParse) {
    std::vector<std::string> docs;
    for (const EventCase& c : eventCases()) docs.push_back(c.doc);
    docs.push_back("<a x=\"1\"><b y=\"&lt;2\">text</b></a>");
    docs.push_back("<a><b></a>");
    docs.push_back("<a t=\"" + std::string(300, 'v') + "\">" + std::string(5000, 'T') + "</a>");
    docs.push_back("<a><b x=\">");
    // One ParseBuffers serves every document over two rounds. Some documents throw halfway
    // through, so a later parse must not see their leftovers.
    SAXParser::ParseBuffers buffers;
    for (int round = 0; round < 2; ++round) {
        for (const std::string& doc : docs) {
            // A parse with buffers of its own is the reference.
            const std::vector<std::string> expected = eventsOf(doc);
            ChunkedBuf buf(doc, 7);
            std::istream is(&buf);
            std::vector<std::string> log;
            Recorder recorder(log);
            try {
                SAXParser::parse(is, recorder, buffers);
            } catch (const std::runtime_error& e) {
                log.push_back(std::string("error: ") + e.what());
            }
            EXPECT_EQ(log, expected) << doc.substr(0, 40);
        }
    }
}

// A handler that takes views gets the text a copying handler gets, from every kind of
// stream buffer: as a view where the text lies whole in the buffer and needs no decoding,
// as a copy otherwise (entities, text spread over blocks).
TEST(SAXParser, CharacterViewsCarryTheCopiedText) {
    struct Viewer : Recorder {
        using Recorder::Recorder;
        // Counts views and passes a copy to Recorder::characters, so the log matches a copying
        // handler's log.
        Status characterView(std::string_view text, stream_offset position) override {
            ++views;
            return Recorder::characters(std::string(text), position);
        }
        int views = 0;
    };
    const std::vector<std::string> docs = {
        "<a>plain text</a>",
        "<a> &lt;b&gt; &amp;amp; </a>",
        "<a>" + std::string(100000, 'B') + "</a><!-- after -->",
        "<a><![CDATA[ kept ]]>tail</a>",
    };
    for (const std::string& doc : docs) {
        const std::vector<std::string> expected = eventsOf(doc);
        forEachStream(doc, [&](std::istream& is, const std::string& kind) {
            std::vector<std::string> log;
            Viewer viewer(log);
            // The handler asks for views. Decoded text, or text spread over blocks, still arrives
            // as a copy.
            viewer.viewCharacters = true;
            try {
                SAXParser::parse(is, viewer);
            } catch (const std::runtime_error& e) {
                log.push_back(std::string("error: ") + e.what());
            }
            EXPECT_EQ(log, expected) << kind << " for " << doc.substr(0, 30);
            // With an istringstream the whole text lies in the buffer, so plain documents without
            // entities or CDATA must give exactly one view.
            if (kind == "istringstream" && doc.find('&') == std::string::npos && doc.find("CDATA") == std::string::npos) {
                EXPECT_EQ(viewer.views, 1) << doc.substr(0, 30);
            }
        });
    }
}

// ---------------------------------------------------------------------------------
// Cost bounded by the input's structure

// Peak resident set size of the process, in KiB.
long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak resident set, the highest value so far, so the later
    // difference measures growth.
    return usage.ru_maxrss;
}

// A long run of white space, between elements or before text, is skipped as it streams
// by: the parse keeps none of it, and offsets after it stay exact.
TEST(SAXParser, LongWhiteSpaceRunsCostNoMemory) {
    // A run of 256 MiB of blanks, 2 to the power 28 bytes, which BlankRunBuf yields between head
    // and tail. Offsets after the run add its length. For example, the head "<root><a/>" is 10
    // bytes, so <b starts at 10 plus the run.
    const std::uint64_t blanks = std::uint64_t(256) << 20;
    const std::string after = std::to_string(blanks);
    struct Case {
        const char* what;
        std::string head, tail;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"between two elements", "<root><a/>", "<b x=\"1\"/></root>",
         {"start root {} @0", "start a {} @6", "end a @6", "start b {x=1} @" + std::to_string(10 + blanks),
          "end b @" + std::to_string(10 + blanks), "end root @" + std::to_string(20 + blanks)}},
        {"before text", "<root><a>", "text </a></root>",
         {"start root {} @0", "start a {} @6", "text text @" + std::to_string(9 + blanks),
          "end a @" + std::to_string(14 + blanks), "end root @" + std::to_string(18 + blanks)}},
        {"after text", "<root><a>text", "</a></root>",
         {"start root {} @0", "start a {} @6", "text text @9", "end a @" + std::to_string(13 + blanks),
          "end root @" + std::to_string(17 + blanks)}},
        {"between attributes", "<root><b x=\"1\"", " y=\"2\"/></root>",
         {"start root {} @0", "start b {x=1,y=2} @6", "end b @6", "end root @" + std::to_string(22 + blanks)}},
        {"before the name of an element", "<root><", "b/></root>",
         {"start root {} @0", "start b {} @6", "end b @6", "end root @" + std::to_string(10 + blanks)}},
        {"in an end tag", "<root><b></b", "></root>",
         {"start root {} @0", "start b {} @6", "end b @9", "end root @" + std::to_string(13 + blanks)}},
        {"in a comment", "<root><!--", "--><b/></root>",
         {"start root {} @0", "start b {} @" + std::to_string(13 + blanks), "end b @" + std::to_string(13 + blanks),
          "end root @" + std::to_string(17 + blanks)}},
        {"in a processing instruction", "<root><?pi", "a?></root>",
         {"start root {} @0", "pi pi [a] @6", "end root @" + std::to_string(13 + blanks)}},
    };
    const long before = peakRssKiB();
    // BlankRunBuf streams the run out, so memory grows only if the parse keeps the blanks.
    for (const Case& c : cases) {
        BlankRunBuf buf(c.head, blanks, c.tail);
        std::istream is(&buf);
        EXPECT_EQ(eventsOf(is), c.events) << c.what;
    }
    // A parse that kept the run would grow by its 256 MiB at least.
    EXPECT_LT(peakRssKiB() - before, 64 * 1024) << "KiB of peak RSS growth";
}

// Attributes cost linear time: an element with 300,000 of them parses at once, with
// lookups, name order and duplicates (the last value stays) as in a small element.
TEST(SAXParser, ManyAttributes) {
    // Keeps its own copy of the attributes, because the test checks them after the parse has
    // returned.
    struct Collector : Handler {
        Status startElement(const std::string&, const Attributes& attributes, stream_offset) override {
            copy = attributes;
            return Status();
        }
        Attributes copy;
    };
    // Each count with names in descending order and the first name again at the end.
    for (std::size_t count : {std::size_t(3), std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(300000)}) {
        SCOPED_TRACE(count);
        std::string doc = "<e";
        // Names go from a(count-1) down to a0, and a(count-1) comes again with "last". The parser
        // must sort them, keep the later value and report count attributes, not count + 1.
        for (std::size_t k = count; k-- > 0;) doc += " a" + std::to_string(k) + "=\"v" + std::to_string(k) + "\"";
        doc += " a" + std::to_string(count - 1) + "=\"last\"/>";
        std::istringstream is(doc);
        Collector collector;
        SAXParser::parse(is, collector);
        const SAXParser::Attributes& a = collector.copy;
        ASSERT_EQ(a.size(), count);
        EXPECT_EQ(a.value("a0"), "v0");
        EXPECT_EQ(a.value("a1"), "v1");
        EXPECT_EQ(a.value("a" + std::to_string(count - 1)), "last");
        EXPECT_FALSE(a.contains("a" + std::to_string(count)));
        // Strict name order: the list is sorted and no two neighbours share a name.
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end(), [](const SAXParser::Attributes::Attribute& x, const SAXParser::Attributes::Attribute& y) {
            return x.name < y.name;
        }));
        EXPECT_EQ(std::adjacent_find(a.begin(), a.end(),
                                     [](const SAXParser::Attributes::Attribute& x, const SAXParser::Attributes::Attribute& y) {
                                         return x.name == y.name;
                                     }),
                  a.end());
    }
}

}  // namespace
