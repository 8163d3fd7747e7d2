// A gzip mzXML file's spectrum list finds its scans as they are read: every read gives
// what a list over the plain text gives (the spectrum or the failure), nested scans and
// scans hidden in ignored elements included; the count is unknown until the scan reaches
// the end; reading in order inflates each byte once; damage raises what it raised when
// the whole file was scanned at open.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "msdata/mzxml/Serializer_mzXML.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"
#include "tests/msdata/mzxml/MzXMLFixtures.hpp"
#include "tests/support/Files.hpp"
#include "util/input_source.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::mzxmltest;

namespace {

constexpr std::size_t kScans = 300;  // about 600 KiB of text: more than the gzip get area

// Native ids "scan=<number>", or none (ids by position, precursors found by searching back).
MSData document(bool scanNumbers) {
    MSData msd;
    auto sourceFile = std::make_shared<SourceFile>("run.mzXML", "run.mzXML", "file:///data");
    if (scanNumbers) sourceFile->set(cv::MS_scan_number_only_nativeID_format);
    msd.fileDescription.sourceFilePtrs.push_back(sourceFile);
    return msd;
}

// kScans scans (numbers from 1): every 10th an MS1 scan with its next scan nested in it,
// the others MS2 with a precursor; nameValue children here and there.
std::vector<std::string> scans() {
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= kScans; ++n) {
        std::vector<double> pairs;
        for (int k = 0; k < 60; ++k) pairs.insert(pairs.end(), {100.0 + n + k * 0.5, 1000.0 * k + n});
        const std::string number = std::to_string(n);
        const bool ms1 = n % 10 == 1;
        std::string content = ms1 ? "" : "<precursorMz precursorIntensity=\"5\">" + number + ".5</precursorMz>";
        content += peaksElement(pairs, n % 2 == 0, n % 3 == 0);
        if (n % 7 == 0) content += "<nameValue name=\"x\" value=\"" + number + "\"/>";
        const std::string attributes = "num=\"" + number + "\" msLevel=\"" + (ms1 ? "1" : "2") +
                                       "\" peaksCount=\"60\" retentionTime=\"PT" + number + "S\"";
        if (ms1 && n < kScans) {
            // The next scan inside this one.
            ++n;
            std::vector<double> inner = {200.0 + n, 1.0 * n};
            content += scanElement("num=\"" + std::to_string(n) + "\" msLevel=\"2\" peaksCount=\"1\"",
                                   "<precursorMz>" + std::to_string(n) + "</precursorMz>" + peaksElement(inner));
        }
        out.push_back(scanElement(attributes, content));
    }
    return out;
}

// What a read gives, as text: identity, level, precursor, arrays, or the failure.
std::string readingOf(const SpectrumList& list, std::size_t index, bool binary) {
    try {
        const SpectrumPtr s = list.spectrum(index, binary);
        std::ostringstream out;
        out.precision(17);
        out << s->index << ' ' << s->id << ' ' << s->sourceFilePosition << ' ' << s->cvParams.size() << ' '
            << s->cvParam(cv::MS_ms_level).value << ' ' << s->defaultArrayLength;
        for (const Precursor& p : s->precursors) out << " precursor " << p.spectrumID;
        for (const auto& a : s->binaryDataArrayPtrs)
            for (double v : a->data) out << ' ' << v;
        return out.str();
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

template <class F>
std::string outcomeOf(F f) {
    try {
        std::ostringstream out;
        out << f();
        return out.str();
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

struct Opened {
    std::shared_ptr<std::istream> stream;
    std::unique_ptr<MSData> msd;
    SpectrumListPtr list;
};

// The list over the plain text, which scans the whole document as it is made.
Opened openText(const std::string& text, bool scanNumbers) {
    Opened o;
    o.stream = std::make_shared<std::istringstream>(text);
    o.msd = std::make_unique<MSData>(document(scanNumbers));
    o.list = SpectrumList_mzXML::create(util::InputSource::over(o.stream), *o.msd, false);
    return o;
}

// The list a gzip file gets: its scans found as they are read.
Opened openGzip(const std::string& file, bool scanNumbers) {
    Opened o;
    const std::shared_ptr<util::InputSource> source = util::openInputSource(file, {});
    o.stream = source->stream();
    o.msd = std::make_unique<MSData>(document(scanNumbers));
    o.list = SpectrumList_mzXML::createScanned(source, *o.msd);
    return o;
}

std::int64_t inflated(const Opened& o) {
    return dynamic_cast<util::random_access_compressed_streambuf&>(*o.stream->rdbuf()).inflatedBytes();
}

struct Read {
    std::size_t index;
    bool binary;
};

std::vector<Read> inOrder(std::size_t n, bool binary) {
    std::vector<Read> reads;
    for (std::size_t i = 0; i < n; ++i) reads.push_back({i, binary});
    return reads;
}

class ScansFoundAsRead : public ::testing::TestWithParam<bool> {
protected:
    testsupport::ScratchDir dir{"scans-found-as-read"};
};

TEST_P(ScansFoundAsRead, EveryReadGivesWhatThePlainListGives) {
    const bool scanNumbers = GetParam();
    std::vector<std::string> elements = scans();
    // Peaks that do not decode, and a scan hidden inside an ignored element.
    elements[14].replace(elements[14].find("</peaks>") - 4, 4, "!!!!");
    elements[40].replace(elements[40].find("</scan>"), 0,
                         "<nameValue name=\"y\">" + scanElement("num=\"9999\" peaksCount=\"0\"") + "</nameValue>");
    const std::string text = mzXMLDocument("", elements, true);
    const std::string cut = text.substr(0, text.find("</peaks>", text.find("<scan num=\"250\"")));

    std::vector<Read> mixed = {{3, false}, {3, true}, {1, true}, {12, true}, {13, false}, {20, true}, {14, true}};
    for (std::size_t i = 15; i < 60; ++i) mixed.push_back({i, i % 3 == 0});
    mixed.push_back({kScans - 1, false});
    mixed.push_back({kScans + 1, false});
    const struct {
        const char* name;
        const std::string& text;
        std::vector<Read> reads;
    } cases[] = {
        {"in order with arrays", text, inOrder(kScans + 2, true)},
        {"in order without arrays", text, inOrder(kScans + 2, false)},
        {"jumps, back and forth, past the end", text, mixed},
        {"cut inside scan 250, in order", cut, inOrder(252, true)},
        {"cut inside scan 250, headers", cut, inOrder(252, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.writeGz("run.mzXML.gz", c.text);
        const Opened plain = openText(c.text, scanNumbers);
        const Opened gzip = openGzip(file, scanNumbers);
        EXPECT_FALSE(gzip.list->knownSize());
        for (const Read& r : c.reads) {
            SCOPED_TRACE(std::to_string(r.index) + (r.binary ? " with arrays" : " without"));
            EXPECT_EQ(outcomeOf([&] { return gzip.list->has(r.index); }),
                      outcomeOf([&] { return plain.list->has(r.index); }));
            EXPECT_EQ(readingOf(*gzip.list, r.index, r.binary), readingOf(*plain.list, r.index, r.binary));
        }
        EXPECT_EQ(gzip.list->size(), plain.list->size());
        EXPECT_EQ(gzip.list->knownSize(), plain.list->knownSize());
        EXPECT_EQ(gzip.list->find("scan=5"), plain.list->find("scan=5"));
        for (std::size_t i = 0; i < plain.list->size(); ++i)
            ASSERT_EQ(gzip.list->spectrumIdentity(i).sourceFilePosition,
                      plain.list->spectrumIdentity(i).sourceFilePosition);
    }
}

TEST_P(ScansFoundAsRead, ReadingInOrderInflatesOnce) {
    const std::string text = mzXMLDocument("", scans(), true);
    const std::string file = dir.writeGz("run.mzXML.gz", text);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "with arrays" : "without");
        const Opened gzip = openGzip(file, GetParam());
        // Until the scan reaches the end, only this list's stream knows where the scans are.
        EXPECT_FALSE(gzip.list->cursor());
        std::size_t n = 0;
        for (; gzip.list->has(n); ++n) gzip.list->spectrum(n, binary);
        EXPECT_EQ(n, kScans);
        EXPECT_EQ(gzip.list->size(), kScans);
        EXPECT_LE(inflated(gzip), static_cast<std::int64_t>(text.size()));
        const SpectrumListPtr cursor = gzip.list->cursor();
        ASSERT_TRUE(cursor);
        EXPECT_EQ(readingOf(*cursor, 123, true), readingOf(*gzip.list, 123, true));
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, ScansFoundAsRead, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ScanNumbers" : "ByPosition";
                         });

// A document that breaks after scan 200, in gzip data that are whole or damaged: what the
// whole-file scan of the plain text raised (or the gzip damage) is what the count raises,
// and the reads before the break give the plain list's spectra.
TEST(ScansFoundAsReadFailures, TheCountRaisesWhatAScanOfTheWholeFileRaises) {
    testsupport::ScratchDir dir("scans-found-as-read");
    const std::vector<std::string> elements = scans();
    const std::string text = mzXMLDocument("", elements, false);
    std::string broken = text;
    broken.insert(broken.find("<scan num=\"201\""), "</peaks>");
    std::string badCrc = testsupport::readBytes(dir.writeGz("whole.mzXML.gz", text));
    badCrc[badCrc.size() - 8] = static_cast<char>(badCrc[badCrc.size() - 8] ^ 0x5a);
    const std::string plainFailure = outcomeOf([&] { return openText(broken, true).list->size(); });
    ASSERT_NE(plainFailure.find("Illegal end tag"), std::string::npos) << plainFailure;

    const struct {
        const char* name;
        std::string file;
        std::string failure;   // what size() raises
        std::size_t readable;  // scans that read, in order, before the failure at least
    } cases[] = {
        {"malformed after scan 200", dir.writeGz("broken.mzXML.gz", broken), plainFailure, 200},
        {"bad CRC", dir.write("badcrc.mzXML.gz", badCrc),
         "failure: [random_access_compressed_streambuf] gzip data are damaged (CRC mismatch, member 1): " +
             dir.file("badcrc.mzXML.gz"),
         0},
    };
    const Opened plain = openText(text, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const Opened gzip = openGzip(c.file, true);
            EXPECT_EQ(outcomeOf([&] { return gzip.list->size(); }), c.failure);
            // Asked again, the scan meets it again.
            EXPECT_EQ(outcomeOf([&] { return gzip.list->has(kScans); }), c.failure);
        }
        // In order, each scan reads as in the plain text until the failure.
        const Opened gzip = openGzip(c.file, true);
        std::size_t i = 0;
        std::string reading;
        for (; i <= kScans; ++i) {
            reading = outcomeOf([&] { return gzip.list->has(i) ? readingOf(*gzip.list, i, true) : "end"; });
            if (reading.rfind("failure: ", 0) == 0) break;
            ASSERT_EQ(reading, readingOf(*plain.list, i, true)) << i;
        }
        EXPECT_EQ(reading, c.failure);
        EXPECT_GE(i, c.readable);
    }
}

// The count msRun declares is the list's declared size while the scans are found (a total
// for progress); anything but a number of scans declares none.
TEST(ScansFoundAsReadDeclared, TheRunsScanCountIsTheDeclaredSize) {
    testsupport::ScratchDir dir("scans-found-as-read");
    const std::string text = mzXMLDocument("", {scanElement("num=\"1\" peaksCount=\"0\"")}, false);
    const std::string declaration = "scanCount=\"0\"";
    const struct {
        const char* attribute;
        std::optional<std::size_t> declared;
    } cases[] = {
        {"scanCount=\"300\"", 300},          {"scanCount=\"0\"", 0},
        {"", std::nullopt},                  {"scanCount=\"-1\"", std::nullopt},
        {"scanCount=\"12x\"", std::nullopt}, {"scanCount=\"\"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        std::string doc = text;
        doc.replace(doc.find(declaration), declaration.size(), c.attribute);
        MSData msd;
        Serializer_mzXML::Config config;
        config.indexed = false;
        config.scanAsRead = true;
        Serializer_mzXML(config).read(util::openInputSource(dir.writeGz("run.mzXML.gz", doc), {}), msd);
        EXPECT_EQ(msd.run.spectrumListPtr->declaredSize(), c.declared);
        EXPECT_EQ(msd.run.spectrumListPtr->size(), 1u);
    }
}

}  // namespace
