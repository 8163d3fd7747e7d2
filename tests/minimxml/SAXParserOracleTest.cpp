// The block-scanning parser against a literal line-read parser written from the
// documented algorithm (std::getline up to `<` and `>`, comments and CDATA sections read to
// their closing, stream positions from seeks, string searches for attributes, names
// checked as XML names), on many small random documents and under every stream buffer
// shape. Both must give the same events, offsets and errors.
#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestStreams.hpp"
#include "minimxml/SAXParser.hpp"
#include "minimxml/XmlName.hpp"
#include "tests/minimxml/UnescapeOracle.hpp"

using namespace kavro::minimxml;
using SAXParser::Handler;
using SAXParser::Status;
using kavro::minimxml::test::fivePasses;

namespace {

// The four blank bytes that every trim and blank search below uses. Any other byte, a form feed
// for example, counts as content.
const char* const kBlanks = " \t\n\r";

// Trims blanks from both ends of s in place and returns how many leading bytes were dropped, which
// the caller adds to the run's start offset. For "  hi " s becomes "hi" and 2 is returned. An
// all-blank string is cleared and its full length is returned.
std::size_t trimmed(std::string& s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string::npos) {
        std::size_t n = s.size();
        s.clear();
        return n;
    }
    std::size_t e = s.find_last_not_of(kBlanks);
    s = s.substr(b, e - b + 1);
    return b;
}

// The documented parse loop, read literally, for a single handler that always returns
// Ok and records what it receives.
std::vector<std::string> literalEvents(std::istream& is) {
    std::vector<std::string> log;
    // Returns -1 once the stream is no longer good, for example after a read has hit end of input.
    // Otherwise it asks the buffer for its current read offset without moving it, so offsets stay
    // absolute even when parsing starts partway into a stream.
    auto position = [&is]() -> std::int64_t {
        if (!is.good()) return -1;
        return static_cast<std::int64_t>(is.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
    };
    std::vector<std::string> open;  // names open in the one handler
    try {
        // P is the offset where the current text run begins, before it is read up to the next '<'.
        std::int64_t P = position();
        // End of input alone does not stop the loop. Only a failed read does, or a break at the
        // root's end.
        while (!(is.rdstate() & (std::ios_base::failbit | std::ios_base::badbit))) {
            std::string T;
            std::getline(is, T, '<');
            // getline sets failbit only when it extracts nothing, so input that ends after some
            // text still reaches the tag read, and that read fails with an empty body, giving
            // "Empty tag."
            if (is.fail()) break;
            std::size_t L = trimmed(T);
            if (!T.empty()) log.push_back("text " + fivePasses(T) + " @" + std::to_string(P + static_cast<std::int64_t>(L)));
            // Q is the offset of the '<' just consumed: the position after it, minus one. The Q >
            // 0 guard keeps a -1 from an unpositioned stream at -1. For "<a/>" the position after
            // reading is 1, so Q is 0.
            std::int64_t Q = position();
            if (Q > 0) --Q;
            std::string B;
            // A body is read up to '>' repeatedly until the construct is closed, because a '>' may
            // stand inside a comment, a CDATA section or a double-quoted value.
            for (;;) {
                std::string part;
                std::getline(is, part, '>');
                B += part;
                if (is.fail()) break;
                // A comment goes on to "--" and `>`, a CDATA section to "]]" and `>` (blanks
                // between them allowed), a tag past the `>` inside double quotes.
                auto closedBy = [&B](const std::string& opening, const std::string& closing) {
                    // end is the index just past the last non-blank byte. The length check keeps
                    // the opening and the closing from sharing bytes, so "!--" followed by '>' is
                    // not yet a closed comment.
                    const std::size_t end = B.find_last_not_of(kBlanks) + 1;
                    return end >= opening.size() + closing.size() &&
                           B.compare(end - closing.size(), closing.size(), closing) == 0;
                };
                if (B.compare(0, 3, "!--") == 0) {
                    if (closedBy("!--", "--")) break;
                } else if (B.compare(0, 8, "![CDATA[") == 0) {
                    if (closedBy("![CDATA[", "]]")) break;
                } else {
                    // Double quotes not preceded by a backslash are counted, and an odd count
                    // means the '>' lies inside a value. Single quotes are not counted, so a '>'
                    // inside a single-quoted value ends the tag early.
                    int quotes = 0;
                    for (std::size_t i = 0; i < B.size(); ++i)
                        if (B[i] == '"' && (i == 0 || B[i - 1] != '\\')) ++quotes;
                    if (quotes % 2 == 0) break;
                }
                // Puts back the '>' that getline consumed, so the body keeps it before the next
                // part is added.
                B += ">";
            }
            trimmed(B);
            // A body that is blank after trimming is an error. This is also how input that ends
            // after trailing text or after a bare '<' fails.
            if (B.empty()) throw std::runtime_error("[SAXParser::parse()] Empty tag.");
            // An end tag must name the innermost open element. Returning true when the stack
            // empties ends the parse at the root's end tag and leaves the rest of the input
            // unread.
            auto endElement = [&](const std::string& name) {
                if (open.empty() || open.back() != name)
                    throw std::runtime_error("[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: " + name);
                open.pop_back();
                log.push_back("end " + name + " @" + std::to_string(Q));
                return open.empty();  // the root element has ended
            };
            if (B[0] == '!') {
                // CDATA content is logged untrimmed and not passed through fivePasses, at the
                // offset of its '<'. A comment is dropped. Any other '!' construct, such as a
                // document type declaration, throws. The minimum lengths of 10 and 5 keep the
                // opening and the closing apart.
                if (B.size() >= 10 && B.compare(0, 8, "![CDATA[") == 0 && B.compare(B.size() - 2, 2, "]]") == 0)
                    log.push_back("text " + B.substr(8, B.size() - 10) + " @" + std::to_string(Q));
                else if (!(B.size() >= 5 && B.compare(0, 3, "!--") == 0 && B.compare(B.size() - 2, 2, "--") == 0))
                    throw std::runtime_error("[SAXParser::parse()] Illegal comment: " + B);
            } else if (B[0] == '/') {
                // The end tag's name is everything after the slash, blanks included, so "</ a>"
                // fails with the name " a".
                if (endElement(B.substr(1))) break;
            } else if (B[0] == '?') {
                std::istringstream ss(B);
                char c = 0;
                std::string name, value;
                // operator>> skips blanks, reads the '?' and then a name up to the next blank, so
                // "?stop?" gives the name "stop?". The value runs to the next '?' and is trimmed.
                ss >> c >> name;
                if (c != '?') throw std::runtime_error("[SAXParser::ProcessingInstruction] Error.");
                std::getline(ss, value, '?');
                trimmed(value);
                log.push_back("pi " + name + " [" + value + "] @" + std::to_string(Q));
            } else {
                // A final slash makes an empty-element tag, which logs its end at the same offset
                // as its start.
                bool empty = B.back() == '/';
                std::size_t s = B.find_first_not_of(kBlanks);
                // The name ends at the first blank or slash after its first byte, so "a/b=\"1\""
                // is element a with attribute b.
                std::size_t e = B.find_first_of(" \t\n\r/", s + 1);
                std::string name = e == std::string::npos ? B.substr(s) : B.substr(s, e - s);
                const std::string at = " at offset " + std::to_string(Q);
                if (!kavro::minimxml::isXmlName(name))
                    throw std::runtime_error("[SAXParser::parse()] Invalid element name: " + name + at);
                std::vector<std::pair<std::string, std::string>> attributes;
                // Each pass finds a name, blanks, '=', blanks, an opening quote and the next quote
                // of the same kind. If any piece is missing, the whole chain turns to npos and the
                // error reports i, the index in the body where that scan began. For "a x/",
                // scanning from 2 finds no '=' and reports index 2.
                if (e != std::string::npos) {
                    std::size_t i = e + 1;
                    // The bound leaves out the trailing slash of an empty-element tag.
                    while (i < B.size() - (empty ? 1 : 0)) {
                        // name, blanks, `=`, blanks, a quoted value
                        std::size_t a = B.find_first_not_of(kBlanks, i);
                        std::size_t b = a == std::string::npos ? a : B.find_first_of(" \t\n\r=", a + 1);
                        std::size_t eq = b == std::string::npos ? b : B.find_first_not_of(kBlanks, b);
                        if (eq != std::string::npos && B[eq] != '=') eq = std::string::npos;
                        std::size_t q = eq == std::string::npos ? eq : B.find_first_not_of(kBlanks, eq + 1);
                        if (q != std::string::npos && B[q] != '"' && B[q] != '\'') q = std::string::npos;
                        std::size_t r = q == std::string::npos ? q : B.find(B[q], q + 1);
                        if (r == std::string::npos)
                            throw std::runtime_error("[SAXParser::parseAttribute()] Error at index " +
                                                     std::to_string(i) + ":\n" + B);
                        if (!kavro::minimxml::isXmlName(B.substr(a, b - a)))
                            throw std::runtime_error("[SAXParser::parse()] Invalid attribute name: " +
                                                     B.substr(a, b - a) + " in element " + name + at);
                        std::string key = B.substr(a, b - a), value = fivePasses(B.substr(q + 1, r - q - 1));
                        // A repeated name overwrites the earlier value, so the later value wins.
                        bool replaced = false;
                        for (auto& kv : attributes)
                            if (kv.first == key) kv.second = value, replaced = true;
                        if (!replaced) attributes.emplace_back(key, value);
                        // Moves to the next non-blank byte after the closing quote. npos ends the
                        // loop because it is never below the bound.
                        i = B.find_first_not_of(kBlanks, r + 1);
                    }
                }
                // Sorting puts attributes in name order. Since keys are unique, values never
                // decide the order.
                std::sort(attributes.begin(), attributes.end());
                std::string line = "start " + name + " {";
                for (std::size_t k = 0; k < attributes.size(); ++k)
                    line += (k ? "," : "") + attributes[k].first + "=" + attributes[k].second;
                log.push_back(line + "} @" + std::to_string(Q));
                open.push_back(name);
                if (empty && endElement(name)) break;
            }
            // The next text run starts right after the '>' just consumed.
            P = position();
        }
    } catch (const std::runtime_error& e) {
        // Errors become the log's last line, in the same form parserEvents uses, so the two logs
        // compare line by line.
        log.push_back(std::string("error: ") + e.what());
    }
    return log;
}

// Writes each event in the same text form as literalEvents and always returns a default Status.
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
        bool first = true;
        for (const auto& a : attributes) {
            line += (first ? "" : ",") + std::string(a.name) + "=" + std::string(a.value);
            first = false;
        }
        log.push_back(line + "} @" + std::to_string(position));
        return Status();
    }
    Status endElement(const std::string& name, stream_offset position) override {
        log.push_back("end " + name + " @" + std::to_string(position));
        return Status();
    }
    Status characters(const std::string& text, stream_offset position) override {
        log.push_back("text " + text + " @" + std::to_string(position));
        return Status();
    }
};

std::vector<std::string> parserEvents(std::istream& is) {
    Recorder recorder;
    try {
        SAXParser::parse(is, recorder);
    } catch (const std::runtime_error& e) {
        recorder.log.push_back(std::string("error: ") + e.what());
    }
    return recorder.log;
}

// Random documents from short tokens, then the same tokens with long names, values and
// text beside them (so that quotes, `>` and closing quotes lie beyond a 16-byte scan
// step, or inside one at every offset).
TEST(SAXParserOracle, RandomDocumentsMatchTheLiteralAlgorithm) {
    // Short fragments, many of them unbalanced, so that random joins give both well-formed and
    // broken documents.
    const std::vector<std::string> shortTokens = {
        "<a", "<b", "<c x=\"1\"", " y='2'", " z=\"a>b\"", ">", "/>", "</a>", "</b>", "</c>",
        "\"", "'", "\\", "\\\"", " ", "\n", "\t", "text", "&amp;lt;", "&gt;", "<!--", "-->",
        "<?pi", "?>", "<![CDATA[", "]]>", "=", "<", "x", "<a>", "<b/>", "</a>"};
    std::vector<std::string> longTokens = shortTokens;
    for (const char* token : {" unitAccession=\"MS:1000040\" unitName=\"m/z\"", "<scanWindowLowerLimit",
                              " v=\"0123456789abcdefghij>klmnopqrstuvwxyz\"", " w='0123456789abcdef\"ghij'",
                              "0123456789abcdefghijklmnopqrstuvwxyz", "                 "})
        longTokens.push_back(token);
    const std::vector<std::string>& withLongTokens = longTokens;
    for (const std::vector<std::string>* tokens : {&shortTokens, &withLongTokens}) {
        // The generator is seeded afresh for each token set, so every run builds the same
        // documents.
        std::mt19937 rng(20240611);
        for (int n = 0; n < 6000; ++n) {
            // Two documents in three start with "<a>", and each gets up to 13 random tokens.
            std::string doc = rng() % 3 ? "<a>" : "";
            std::size_t count = rng() % 14;
            for (std::size_t k = 0; k < count; ++k) doc += (*tokens)[rng() % tokens->size()];
            std::istringstream literalStream(doc);
            // The oracle reads its own stream because a parse consumes the stream it reads.
            const std::vector<std::string> expected = literalEvents(literalStream);
            {
                std::istringstream is(doc);
                ASSERT_EQ(parserEvents(is), expected) << "istringstream: " << doc;
            }
            // One-byte and three-byte blocks and an unbuffered stream put block boundaries at
            // every offset of the document.
            for (std::size_t chunk : {1, 3}) {
                kavro::minimxml::test::ChunkedBuf buf(doc, chunk);
                std::istream is(&buf);
                ASSERT_EQ(parserEvents(is), expected) << "chunks of " << chunk << ": " << doc;
            }
            kavro::minimxml::test::UnbufferedBuf buf(doc);
            std::istream is(&buf);
            ASSERT_EQ(parserEvents(is), expected) << "unbuffered: " << doc;
        }
    }
}

}  // namespace
