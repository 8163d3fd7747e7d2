// One count under faults: files whose declared count, trailing index or end disagree
// with the spectra they hold, in their plain and gzip forms. The list's size(), the
// reader's spectrumCount(), the adapter's scanCount() and iteration must all be the
// spectra present from open on, and every scan-number lookup must answer the same for
// both forms, "not found" included. An mzML document cut short inside its spectrum list
// serves the spectra before the cut, and its count (the adapter's open with it) raises.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "binding/VaskAdapter.hpp"
#include "msdata/MSDataFile.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::binding;
using namespace kavro::msdata;
using kavro::summary::MsFileReader;
using kavro::testsupport::readBytes;
using kavro::testsupport::readGzip;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// text with the first `from` replaced by `to`; throws when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("fixture text not found: " + from);
    return text.replace(at, from.size(), to);
}

// text up to `skip` bytes past the n-th (0-based) occurrence of `mark`.
std::string cutAfter(const std::string& text, const std::string& mark, std::size_t n, std::size_t skip) {
    std::size_t at = text.find(mark);
    for (std::size_t k = 0; k < n && at != std::string::npos; ++k) at = text.find(mark, at + 1);
    if (at == std::string::npos) throw std::logic_error("fixture text not found: " + mark);
    return text.substr(0, at + skip);
}

// The value of attribute `name` in the start tag at `at`.
std::string attributeAt(const std::string& text, std::size_t at, const std::string& name) {
    const std::size_t end = text.find('>', at);
    const std::size_t value = text.find(" " + name + "=\"", at) + name.size() + 3;
    if (value > end) throw std::logic_error("fixture attribute not found: " + name);
    return text.substr(value, text.find('"', value) - value);
}

// Plain MzMLFile_6 (4 spectra, ids index=1 .. index=4, no trailing index).
std::string mzML6() { return readGzip(testdataPath("MzMLFile_6_uncompressed.mzML.gz")); }

// MzMLFile_6 whose ids index=1 .. index=4 are native ids of the multiple peak list
// format, so that scan numbers are looked up by id (without a format, by position).
std::string mzML6WithNativeIds() {
    return replaced(mzML6(), "</fileContent>",
                    "</fileContent>\n<sourceFileList count=\"1\"><sourceFile id=\"sf\" name=\"a.mgf\" "
                    "location=\"file:///\"><cvParam cvRef=\"MS\" accession=\"MS:1000774\" "
                    "name=\"multiple peak list nativeID format\"/></sourceFile></sourceFileList>");
}

// The plain mzML document wrapped in indexedmzML with a trailing index of its true
// offsets, whose idRefs `edit` may change.
std::string withTrailingIndex(const std::string& plain,
                              const std::function<void(std::vector<std::string>&)>& edit = nullptr) {
    const std::size_t declarationEnd = plain.find("?>") + 2;
    std::string text = plain.substr(0, declarationEnd) +
                       "\n<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">" + plain.substr(declarationEnd);
    text = text.substr(0, text.rfind("</mzML>") + 7) + "\n";
    std::vector<std::string> ids;
    std::vector<std::size_t> offsets;
    for (std::size_t at = text.find("<spectrum "); at != std::string::npos; at = text.find("<spectrum ", at + 1)) {
        ids.push_back(attributeAt(text, at, "id"));
        offsets.push_back(at);
    }
    if (edit) edit(ids);
    const std::size_t indexList = text.size();
    text += "<indexList count=\"1\">\n<index name=\"spectrum\">\n";
    for (std::size_t k = 0; k < ids.size(); ++k)
        text += "<offset idRef=\"" + ids[k] + "\">" + std::to_string(offsets[k]) + "</offset>\n";
    text += "</index>\n</indexList>\n<indexListOffset>" + std::to_string(indexList) +
            "</indexListOffset>\n</indexedmzML>\n";
    return text;
}

// MzXMLFile_1 (scans 10 to 13, 13 nested in 12) with a stored index of its scans, every
// offset (and the index's own) moved by `shift` bytes.
std::string mzXML1WithIndex(long shift) {
    const std::string plain = readBytes(testdataPath("MzXMLFile_1.mzXML"));
    const std::string closing = "<indexOffset>0</indexOffset>";
    const std::size_t index = plain.find(closing);
    std::string entries;
    for (std::size_t at = plain.find("<scan "); at != std::string::npos; at = plain.find("<scan ", at + 1))
        entries += "<offset id=\"" + attributeAt(plain, at, "num") + "\">" +
                   std::to_string(static_cast<long>(at) + shift) + "</offset>\n";
    return plain.substr(0, index) + "<index name=\"scan\">\n" + entries + "</index>\n<indexOffset>" +
           std::to_string(static_cast<long>(index) + shift) + "</indexOffset>" + plain.substr(index + closing.size());
}

struct Case {
    std::string name;
    std::string file;  // file name; its extension names the format
    std::string text;  // the plain form
    std::size_t count;
    std::size_t cut;   // position of the spectrum the file ends inside; kNone when none
    std::vector<std::pair<int, std::size_t>> lookups;  // scan number -> position (count: not found)
    // The reader's, where they differ from the adapter's (MGF SCANS numbers the spectra).
    std::vector<std::pair<int, std::size_t>> readerLookups = {};
    bool countRaises = false;  // a document cut short inside its list: `count` spectra found
};

std::vector<Case> cases() {
    const std::string m6 = mzML6();
    const std::string ids6 = mzML6WithNativeIds();
    const std::vector<std::pair<int, std::size_t>> m6Lookups = {{1, 0}, {2, 1}, {4, 3}, {5, 4}, {7, 4}, {8, 4}};
    const std::string xml = readBytes(testdataPath("MzXMLFile_1.mzXML"));
    const std::vector<std::pair<int, std::size_t>> xmlLookups = {{10, 0}, {12, 2}, {13, 3}, {14, 4}, {1, 4}};
    const std::string mgf = readBytes(testdataPath("pyteomics-test.mgf"));
    const std::string btdx = readBytes(testdataPath("btdx/compounds.xml"));
    return {
        {"mzML as written", "a.mzML", m6, 4, kNone, m6Lookups},
        {"mzML declaring 9", "a.mzML", replaced(m6, "spectrumList count=\"4\"", "spectrumList count=\"9\""), 4,
         kNone, m6Lookups},
        {"mzML declaring 2", "a.mzML", replaced(m6, "spectrumList count=\"4\"", "spectrumList count=\"2\""), 4,
         kNone, m6Lookups},
        {"mzML declaring nothing", "a.mzML", replaced(m6, "spectrumList count=\"4\"", "spectrumList"), 4, kNone,
         m6Lookups},
        {"mzML cut inside its fourth spectrum", "a.mzML", cutAfter(m6, "<binary>", 15, 20), 4, 3, m6Lookups, {}, true},
        {"mzML cut after its third spectrum", "a.mzML", cutAfter(m6, "</spectrum>", 2, 12), 3, kNone, m6Lookups, {},
         true},
        {"small mzML declaring -1", "a.mzML",
         "<?xml version=\"1.0\"?><mzML><run id=\"r\"><spectrumList count=\"-1\"/></run></mzML>", 0, kNone,
         {{1, 0}, {0, 0}}},
        {"mzML with native ids declaring 9", "a.mzML",
         replaced(ids6, "spectrumList count=\"4\"", "spectrumList count=\"9\""), 4, kNone, m6Lookups},
        {"indexed mzML", "a.mzML", withTrailingIndex(ids6), 4, kNone, m6Lookups},
        {"indexed mzML declaring 9", "a.mzML",
         withTrailingIndex(replaced(ids6, "spectrumList count=\"4\"", "spectrumList count=\"9\"")), 4, kNone,
         m6Lookups},
        {"indexed mzML with two idRefs swapped", "a.mzML",
         withTrailingIndex(ids6, [](std::vector<std::string>& ids) { std::swap(ids[1], ids[2]); }), 4, kNone,
         m6Lookups},
        {"mzXML", "a.mzXML", xml, 4, kNone, xmlLookups},
        {"mzXML with its stored index", "a.mzXML", mzXML1WithIndex(0), 4, kNone, xmlLookups},
        {"mzXML whose stored index is 10 bytes off", "a.mzXML", mzXML1WithIndex(10), 4, kNone, xmlLookups},
        {"mzXML cut inside its nested scan", "a.mzXML", cutAfter(xml, "<peaks", 3, 30), 4, 3, xmlLookups},
        {"mzXML cut inside its second scan", "a.mzXML", cutAfter(xml, "<peaks", 1, 80), 2, 1,
         {{10, 0}, {11, 1}, {12, 2}}},
        // The second spectrum has SCANS=3.
        {"MGF", "a.mgf", mgf, 2, kNone, {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 2}, {2, 2}, {3, 1}}},
        {"MGF cut inside its last block", "a.mgf", cutAfter(mgf, "\n", 28, 0), 2, 1, {{0, 0}, {1, 1}, {2, 2}},
         {{0, 0}, {1, 2}, {2, 2}, {3, 1}}},
        {"BTDX", "a.xml", btdx, 6, kNone, {}},
        {"BTDX cut inside its third compound", "a.xml", cutAfter(btdx, "<pk ", 5, 6), 3, 2, {}},
    };
}

bool cutShort(const std::string& message) { return message.find("it is cut short.") != std::string::npos; }

// What the count of a document cut short inside its spectrum list raises.
bool listCut(const std::string& message) {
    return message.rfind("[SpectrumList_mzML] The file ends before its spectrumList is closed: ", 0) == 0 &&
           cutShort(message);
}

// Every reader over the file at path, as the case expects (a failed assertion ends only
// this case).
void check(const Case& c, const std::string& path) {
    // The count: the spectra present, or the failure of a cut list.
    const auto expectCount = [&](const std::function<std::size_t()>& count) {
        if (c.countRaises)
            EXPECT_TRUE(listCut(kavro::testsupport::messageOf(count))) << kavro::testsupport::messageOf(count);
        else
            EXPECT_EQ(c.count, count());
    };
    MSDataFile msd(path);
    const SpectrumList& list = *msd.run.spectrumListPtr;
    expectCount([&] { return list.size(); });
    for (std::size_t i = 0; i < c.count; ++i) {
        if (i == c.cut)
            EXPECT_TRUE(cutShort(kavro::testsupport::messageOf([&] { list.spectrum(i, true); })));
        else
            EXPECT_EQ(i, list.spectrum(i, true)->index);
    }
    expectCount([&] { return list.size(); });

    const MsFileReader reader(path);
    expectCount([&] { return reader.spectrumCount(); });
    std::vector<double> mz, intensity;
    for (std::size_t i = 0; i < c.count; ++i) {
        SCOPED_TRACE(i);
        if (i == c.cut) {
            // Its header is served when the cut lies in its peaks, where an mzML header read stops.
            const std::string header = kavro::testsupport::messageOf([&] { reader.spectrum(i); });
            EXPECT_TRUE(header == "(no exception)" || cutShort(header)) << header;
            EXPECT_TRUE(cutShort(kavro::testsupport::messageOf([&] { reader.peaks(i, mz, intensity); })));
        } else {
            EXPECT_EQ(i, reader.spectrum(i).index);
            reader.peaks(i, mz, intensity);
            EXPECT_EQ(reader.spectrum(i).peakCount, mz.size());
        }
    }
    if (c.countRaises) {
        EXPECT_TRUE(listCut(kavro::testsupport::messageOf([&] { reader.spectrum(c.count); })));
        // A lookup answers from the spectra before the cut, or reaches the cut.
        for (const std::pair<int, std::size_t>& lookup : c.lookups) {
            const std::string got = kavro::testsupport::messageOf([&] {
                const std::size_t at = reader.findByScanNumber(lookup.first);
                if (at != lookup.second || at >= c.count) throw std::logic_error("found at " + std::to_string(at));
            });
            EXPECT_TRUE(got == "(no exception)" || listCut(got)) << "scan number " << lookup.first << ": " << got;
        }
        EXPECT_TRUE(listCut(kavro::testsupport::messageOf([&] { VaskAdapter adapter(path); })));
        return;
    }
    EXPECT_THROW(reader.spectrum(c.count), std::out_of_range);
    for (const auto& [scanNumber, position] : c.readerLookups.empty() ? c.lookups : c.readerLookups)
        EXPECT_EQ(position, reader.findByScanNumber(scanNumber)) << "scan number " << scanNumber;

    const VaskAdapter adapter(path);
    ASSERT_EQ(c.count, adapter.scanCount());
    std::vector<double> peaks;
    for (std::size_t i = 0; i < c.count; ++i) {
        if (i == c.cut)
            EXPECT_TRUE(cutShort(kavro::testsupport::messageOf([&] { adapter.getScanPeaks(i, peaks); })));
        else
            adapter.getScanPeaks(i, peaks);
    }
    for (const auto& [scanNumber, position] : c.lookups) {
        SCOPED_TRACE("scan number " + std::to_string(scanNumber));
        if (position < c.count) {
            EXPECT_EQ(position, adapter.index(scanNumber));
            continue;
        }
        // Not found: the list's size, or (numbers that are positions) out of range.
        try {
            EXPECT_EQ(c.count, adapter.index(scanNumber));
        } catch (const std::out_of_range&) {
        }
    }
}

class SpectrumCount : public ::testing::TestWithParam<bool> {};

TEST_P(SpectrumCount, IsTheSpectraPresentForEveryReader) {
    const bool gzip = GetParam();
    ScratchDir dir;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name + (gzip ? ", gzip" : ", plain"));
        try {
            check(c, gzip ? dir.writeGz(c.file + ".gz", c.text) : dir.write(c.file, c.text));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SpectrumCount, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gzip" : "Plain"; });

}  // namespace
