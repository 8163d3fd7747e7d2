// MGF spectrum list and reader: indexing, header keys, peak lines, summaries, errors,
// and the real MGF files in plain and gzip form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>


#include "msdata/MSDataFile.hpp"
#include "msdata/mgf/Parser_MGF.hpp"
#include "msdata/mgf/Reader_MGF.hpp"
#include "msdata/mgf/Serializer_MGF.hpp"
#include "msdata/mgf/SpectrumList_MGF.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::messageOf;

namespace {

// A source over text held in memory.
std::shared_ptr<kavro::util::InputSource> sourceOf(const std::string& text) {
    return kavro::util::InputSource::over(std::make_shared<std::istringstream>(text));
}

// A list over text held in memory, with the stream kept so a test can change it.
struct MemoryList {
    std::shared_ptr<std::istringstream> stream;
    MSData msd;
    SpectrumListPtr list;

    explicit MemoryList(const std::string& text) : stream(std::make_shared<std::istringstream>(text)) {
        list = SpectrumList_MGF::create(kavro::util::InputSource::over(stream), msd);
    }
};

SpectrumPtr onlySpectrum(const std::string& text, bool getBinaryData = true) {
    MemoryList m(text);
    EXPECT_EQ(1u, m.list->size());
    return m.list->spectrum(0, getBinaryData);
}

double value(const ParamContainer& pc, cv::CVID cvid) { return pc.cvParam(cvid).valueAs<double>(); }

const SelectedIon& selectedIon(const Spectrum& s) { return s.precursors.at(0).selectedIons.at(0); }

std::vector<double> mzs(const Spectrum& s) { return s.getMZArray()->data; }

// The message of the malformed_data_error f throws; another outcome is named instead.
template <typename F>
std::string malformedOf(F f) {
    try {
        f();
    } catch (const util::malformed_data_error& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(another exception) ") + e.what();
    }
    return "(no exception)";
}

// The message of a line among a block's lines that is refused.
std::string badLine(std::size_t line, std::size_t offset, const std::string& quoted) {
    return "[SpectrumList_MGF::parseSpectrum] Error parsing line " + std::to_string(line) + ", offset " +
           std::to_string(offset) + ": " + quoted + "\n";
}
std::vector<double> intensities(const Spectrum& s) { return s.getIntensityArray()->data; }

}  // namespace

TEST(SpectrumListMGF, IndexesEveryBlockWithIdAndOffsetIgnoringGlobalLines) {
    const std::string text =
        "COM=globals\nCHARGE=2+ and 3+\n\n"
        "BEGIN IONS\nTITLE=a\n100 1\nEND IONS\n\n"
        "BEGIN IONS\r\nTITLE=b\r\nEND IONS\r\n"
        "junk between blocks\n"
        "BEGIN IONS trailing text\n200 2\nEND IONS\n";
    MemoryList m(text);
    ASSERT_EQ(3u, m.list->size());
    std::size_t expectedOffsets[] = {text.find("BEGIN IONS\nTITLE=a"), text.find("BEGIN IONS\r"),
                                     text.find("BEGIN IONS trailing")};
    for (std::size_t i = 0; i < 3; ++i) {
        const SpectrumIdentity& id = m.list->spectrumIdentity(i);
        EXPECT_EQ(i, id.index);
        EXPECT_EQ("index=" + std::to_string(i), id.id);
        EXPECT_EQ("", id.spotID);
        EXPECT_EQ(static_cast<std::int64_t>(expectedOffsets[i]), id.sourceFilePosition);

        SpectrumPtr s = m.list->spectrum(i, false);
        EXPECT_EQ(i, s->index);
        EXPECT_EQ(id.id, s->id);
        EXPECT_EQ(id.sourceFilePosition, s->sourceFilePosition);
    }
    // The global CHARGE line belongs to no spectrum.
    EXPECT_TRUE(selectedIon(*m.list->spectrum(0)).cvParam(cv::MS_charge_state).empty());
    EXPECT_EQ("b", m.list->spectrum(1)->cvParam(cv::MS_spectrum_title).value);
}

TEST(SpectrumListMGF, FindsIdsOfEntriesOnly) {
    MemoryList m("BEGIN IONS\nEND IONS\nBEGIN IONS\nEND IONS\n");
    struct Case {
        const char* id;
        std::size_t position;
    } cases[] = {{"index=0", 0},  {"index=1", 1},  {"index=2", 2}, {"index=01", 2},
                 {"index=", 2},   {"index=1 ", 2}, {"scan=1", 2},  {"", 2},
                 {"index=-1", 2}, {"index=+1", 2}, {"Index=1", 2}, {"index=99999999999999999999999", 2}};
    for (const Case& c : cases) EXPECT_EQ(c.position, m.list->find(c.id)) << c.id;

    MemoryList none("COM=no blocks\n100 200\n");
    EXPECT_EQ(0u, none.list->size());
    EXPECT_EQ(0u, none.list->find("index=0"));
}

TEST(SpectrumListMGF, SpectrumCarriesHeaderValuesPeaksAndSummaries) {
    SpectrumPtr s = onlySpectrum(
        "BEGIN IONS\nTITLE= Spectrum 7 \nPEPMASS=445.12 12345\nCHARGE=3+\nRTINSECONDS=25.5\nSCANS=3\n"
        "300.5 10\n100.25 40\n200 40\n150 5\nEND IONS\n");

    const std::vector<CVParam> expectedParams = {
        CVParam(cv::MS_MSn_spectrum),
        CVParam(cv::MS_ms_level, "2"),
        CVParam(cv::MS_centroid_spectrum),
        CVParam(cv::MS_spectrum_title, "Spectrum 7"),
        CVParam(cv::MS_peak_list_scans, "3"),
        CVParam(cv::MS_lowest_observed_m_z, 100.25),
        CVParam(cv::MS_highest_observed_m_z, 300.5),
        CVParam(cv::MS_total_ion_current, 95.0),
        CVParam(cv::MS_base_peak_m_z, 100.25),  // first of the two maxima
        CVParam(cv::MS_base_peak_intensity, 40.0),
    };
    EXPECT_EQ(expectedParams, s->cvParams);

    ASSERT_EQ(1u, s->scanList.scans.size());
    EXPECT_EQ(std::vector<CVParam>{CVParam(cv::MS_no_combination)}, s->scanList.cvParams);
    EXPECT_EQ(std::vector<CVParam>{CVParam(cv::MS_scan_start_time, 25.5, cv::UO_second)},
              s->scanList.scans[0].cvParams);

    ASSERT_EQ(1u, s->precursors.size());
    ASSERT_EQ(1u, s->precursors[0].selectedIons.size());
    const std::vector<CVParam> expectedIon = {
        CVParam(cv::MS_selected_ion_m_z, 445.12, cv::MS_m_z),
        CVParam(cv::MS_peak_intensity, 12345.0, cv::MS_number_of_counts),
        CVParam(cv::MS_charge_state, "3"),
    };
    EXPECT_EQ(expectedIon, selectedIon(*s).cvParams);

    EXPECT_EQ(4u, s->defaultArrayLength);
    ASSERT_EQ(2u, s->binaryDataArrayPtrs.size());
    EXPECT_EQ(std::vector<double>({300.5, 100.25, 200, 150}), mzs(*s));
    EXPECT_EQ(std::vector<double>({10, 40, 40, 5}), intensities(*s));
    EXPECT_EQ(cv::MS_m_z, s->getMZArray()->cvParam(cv::MS_m_z_array).units);
    EXPECT_EQ(cv::MS_number_of_counts, s->getIntensityArray()->cvParam(cv::MS_intensity_array).units);
}

TEST(SpectrumListMGF, WithoutBinaryDataPeaksStillCountAndSummarise) {
    SpectrumPtr s = onlySpectrum("BEGIN IONS\n100 1\n200 3\nEND IONS\n", false);
    EXPECT_EQ(2u, s->defaultArrayLength);
    EXPECT_EQ(4.0, value(*s, cv::MS_total_ion_current));
    EXPECT_EQ(200.0, value(*s, cv::MS_base_peak_m_z));
    ASSERT_EQ(2u, s->binaryDataArrayPtrs.size());
    EXPECT_TRUE(mzs(*s).empty());
    EXPECT_TRUE(intensities(*s).empty());
}

TEST(SpectrumListMGF, SpectrumWithoutPeaks) {
    SpectrumPtr s = onlySpectrum("BEGIN IONS\nTITLE=empty\nEND IONS\n");
    EXPECT_EQ(0u, s->defaultArrayLength);
    EXPECT_TRUE(mzs(*s).empty());
    EXPECT_TRUE(intensities(*s).empty());
    EXPECT_EQ(DBL_MAX, value(*s, cv::MS_lowest_observed_m_z));
    EXPECT_EQ("1.7976931348623157e+308", s->cvParam(cv::MS_lowest_observed_m_z).value);
    EXPECT_EQ(0.0, value(*s, cv::MS_highest_observed_m_z));
    EXPECT_EQ(0.0, value(*s, cv::MS_total_ion_current));
    EXPECT_EQ(0.0, value(*s, cv::MS_base_peak_m_z));
    EXPECT_EQ(0.0, value(*s, cv::MS_base_peak_intensity));
}

TEST(SpectrumListMGF, HeaderKeys) {
    const int none = -1000;
    struct Case {
        const char* lines;  // header lines of one block
        const char* title;  // "" when the spectrum has no title parameter
        double mz;          // 0 when there is no selected ion m/z
        double intensity;   // 0 when there is no peak intensity
        int charge;         // none when there is no charge state
        double rt;          // 0 when there is no scan start time
        const char* userParams = "";  // the other keys, "name=value" joined by "|"
    } cases[] = {
        {"PEPMASS=445.12\n", "", 445.12, 0, none, 0},
        {"PEPMASS=445.12 12345\n", "", 445.12, 12345, none, 0},
        {"PEPMASS= 445.12  12345 \r\n", "", 445.12, 12345, none, 0},
        {"PEPMASS=445.12\t12345\n", "", 445.12, 0, none, 0},  // only a blank separates the intensity
        // A third field is the charge; a CHARGE line states it instead, before or after.
        {"PEPMASS=983.6 1234 2+\n", "", 983.6, 1234, 2, 0},
        {"PEPMASS=983.6  1234  3-\r\n", "", 983.6, 1234, 3, 0},
        {"PEPMASS=983.6 1234 2+\nCHARGE=3+\n", "", 983.6, 1234, 3, 0},
        {"CHARGE=3+\nPEPMASS=983.6 1234 2+\n", "", 983.6, 1234, 3, 0},
        {"PEPMASS=983.6 1234 +\n", "", 983.6, 1234, none, 0},
        {"CHARGE=3+\n", "", 0, 0, 3, 0},
        {"CHARGE=2+ and 3+\n", "", 0, 0, 2, 0},
        {"CHARGE=2-\r\n", "", 0, 0, 2, 0},
        {"CHARGE=+1\n", "", 0, 0, 1, 0},
        {"CHARGE= 2 \n", "", 0, 0, 2, 0},
        {"RTINSECONDS= 25.5\r\n", "", 0, 0, none, 25.5},
        {"RTINSECONDS=-1.0\n", "", 0, 0, none, -1.0},
        {"TITLE=  a b \r\n", "a b", 0, 0, none, 0},
        {"TITLE=a=b\n", "a=b", 0, 0, none, 0},
        {"TITLE=first\nTITLE=second\n", "second", 0, 0, none, 0},
        // Keys compare exactly; the others are user parameters, named as written.
        {"title=lower\nTITLE =blank\n PEPMASS=1\n", "", 0, 0, none, 0, "title=lower|TITLE =blank| PEPMASS=1"},
        {"SCANS=3\nMSLEVEL=1\n", "", 0, 0, none, 0, "MSLEVEL=1"},
        {"FEATURE_ID=e_2271573247273184149\r\nFILE_INDEX= 379 \r\nOUTPUT=most_intense\r\n", "", 0, 0, none, 0,
         "FEATURE_ID=e_2271573247273184149|FILE_INDEX=379|OUTPUT=most_intense"},
        {"A=1\nA=2=3\n#B=4\nC=\n=5\n", "", 0, 0, none, 0, "A=1|A=2=3|C=|=5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        SpectrumPtr s = onlySpectrum(std::string("BEGIN IONS\n") + c.lines + "END IONS\n");
        const SelectedIon& ion = selectedIon(*s);
        EXPECT_EQ(c.title, s->cvParam(cv::MS_spectrum_title).value);
        EXPECT_EQ(c.mz != 0, ion.hasCVParam(cv::MS_selected_ion_m_z));
        EXPECT_EQ(c.mz, value(ion, cv::MS_selected_ion_m_z));
        EXPECT_EQ(c.intensity != 0, ion.hasCVParam(cv::MS_peak_intensity));
        EXPECT_EQ(c.intensity, value(ion, cv::MS_peak_intensity));
        if (c.charge == none)
            EXPECT_FALSE(ion.hasCVParam(cv::MS_charge_state));
        else
            EXPECT_EQ(c.charge, ion.cvParam(cv::MS_charge_state).valueAs<int>());
        EXPECT_EQ(c.rt, value(s->scanList.scans.at(0), cv::MS_scan_start_time));
        std::string userParams;
        for (const UserParam& u : s->userParams)
            userParams += (userParams.empty() ? "" : "|") + u.name + "=" + u.value;
        EXPECT_EQ(c.userParams, userParams);
        EXPECT_EQ(0u, s->defaultArrayLength);
    }
}

// SCANS as the block's parse reads it and as the index notes it while it passes: the two
// must agree, whatever the header's shape.
TEST(SpectrumListMGF, PeakListScansFromTheBlockAndFromTheIndex) {
    struct Case {
        const char* lines;  // header (and peak) lines of one block
        const char* scans;  // "" when the spectrum has no SCANS value
        std::string error;  // how reading the block fails; "" when it reads
    } cases[] = {
        {"SCANS=1200\n", "1200", ""},
        {"TITLE=t\nSCANS= 1200-1205 \r\nPEPMASS=400\n100 1\n", "1200-1205", ""},
        {"SCANS=1200,1210,1300-1302\n", "1200,1210,1300-1302", ""},
        {"SCANS=1\nSCANS=2\n", "2", ""},  // the last line counts
        {"SCANS=\n", "", ""},
        {"TITLE=t\n100 1\n", "", ""},
        {"#SCANS\nSCANS=7\n", "7", ""},  // a comment does not end the header
        // After the empty line, or after the peaks began: no peak line.
        {"\nSCANS=7\n", "", badLine(3, 12, "SCANS=7")},
        {"TITLE=t\n100 1\nSCANS=7\n", "", badLine(4, 25, "SCANS=7")},
        {"scans=7\nSCANS =7\n SCANS=7\n", "", ""},  // keys compare exactly
        {"100 200 a=b\nSCANS=7\n", "7", ""},     // a line with "=" is a header line
        {"SCANS=7", "7", ""},                     // the file's last line, without END IONS
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string text = std::string("BEGIN IONS\n") + c.lines;
        if (text.back() == '\n') text += "END IONS\n";
        MemoryList m(text);
        ASSERT_EQ(1u, m.list->size());
        EXPECT_EQ(c.scans, m.list->indexedValue(0, cv::MS_peak_list_scans));
        EXPECT_EQ("", m.list->indexedValue(0, cv::MS_spectrum_title));  // the index holds SCANS only
        if (!c.error.empty()) {
            EXPECT_EQ(c.error, malformedOf([&] { m.list->spectrum(0, false); }));
        } else if (text.back() == '\n') {
            EXPECT_EQ(c.scans, m.list->spectrum(0, false)->cvParam(cv::MS_peak_list_scans).value);
        }
    }

    // Each block's own value, blocks without one in between, before and after.
    MemoryList m("BEGIN IONS\nEND IONS\nBEGIN IONS\nSCANS=5\nEND IONS\nBEGIN IONS\nEND IONS\n"
                 "BEGIN IONS\nSCANS=\nEND IONS\nBEGIN IONS\nSCANS=x\nSCANS=10-12\nEND IONS\nBEGIN IONS\nEND IONS\n");
    const std::vector<std::string> expected = {"", "5", "", "", "10-12", ""};
    ASSERT_EQ(expected.size(), m.list->size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i], m.list->indexedValue(i, cv::MS_peak_list_scans)) << i;
        EXPECT_EQ(expected[i], m.list->spectrum(i)->cvParam(cv::MS_peak_list_scans).value) << i;
    }
    EXPECT_EQ("", m.list->indexedValue(expected.size(), cv::MS_peak_list_scans));
}

// Header lines longer than the index's carry, cut at the end of its first 1 MiB read
// at every distance around the carry: the index must still see a SCANS value whole, and
// whether a cut line ends the header (it has no "=" anywhere).
TEST(SpectrumListMGF, PeakListScansAcrossTheIndexReads) {
    const std::size_t chunk = std::size_t(1) << 20;
    const std::string longScans = "1200," + std::string(300, '9') + ",1300-1305";
    const std::string hugeScans = [] {
        std::string text = "7";
        while (text.size() < (std::size_t(5) << 19)) text += ",1234567";
        return text;
    }();  // longer than two reads
    struct Case {
        std::string cutLine;  // the line that the first read's end cuts
        std::string after;    // lines after it, in the same header
        std::string scans;
    } cases[] = {
        {"SCANS=" + longScans, "", longScans},
        {"SCANS= " + longScans + " \r", "", longScans},
        {"SCANS=" + hugeScans, "", hugeScans},
        {"COMMENT" + std::string(200, 'c') + "=v", "SCANS=42\n", "42"},  // its "=" after the cut
        {"COMMENT" + std::string(200, 'c'), "SCANS=42\n", ""},           // no "=": peaks from here on, refused
        {"TITLE=" + std::string(200, 't'), "SCANS=42\n", "42"},
    };
    for (const Case& c : cases) {
        for (std::size_t before : {1, 20, 63, 64, 65, 66, 100, 150, 199, 250}) {
            if (before > c.cutLine.size()) continue;
            SCOPED_TRACE(c.cutLine.substr(0, 20) + " cut after " + std::to_string(before) + " bytes");
            std::string text = "BEGIN IONS\nEND IONS\nCOM=";
            const std::string block = "BEGIN IONS\nTITLE=x\n";
            // The cut line starts `before` bytes short of the first read's end.
            text += std::string(chunk - before - block.size() - text.size() - 1, 'f') + "\n";
            text += block + c.cutLine + "\n" + c.after + "100 1\nEND IONS\nBEGIN IONS\nSCANS=9\nEND IONS\n";
            ASSERT_EQ(chunk - before, text.find(c.cutLine));
            MemoryList m(text);
            ASSERT_EQ(3u, m.list->size());
            EXPECT_EQ("", m.list->indexedValue(0, cv::MS_peak_list_scans));
            EXPECT_EQ(c.scans, m.list->indexedValue(1, cv::MS_peak_list_scans));
            if (c.cutLine.find('=') == std::string::npos) {
                EXPECT_EQ(badLine(6, chunk - before, "COMMENT" + std::string(73, 'c') + "..."),
                          malformedOf([&] { m.list->spectrum(1, false); }));
            } else {
                EXPECT_EQ(c.scans, m.list->spectrum(1, false)->cvParam(cv::MS_peak_list_scans).value);
            }
            EXPECT_EQ("9", m.list->indexedValue(2, cv::MS_peak_list_scans));
        }
    }
}

TEST(SpectrumListMGF, HeaderValuesThatDoNotConvertNameTheLineAndOffset) {
    struct Case {
        const char* line;
        const char* quoted;  // as the message shows it
    } cases[] = {
        {"CHARGE=+", "CHARGE=+"}, {"CHARGE=", "CHARGE="}, {"CHARGE=99999999999", "CHARGE=99999999999"},
        {"PEPMASS=abc", "PEPMASS=abc"}, {"PEPMASS=445.1 x", "PEPMASS=445.1 x"}, {"PEPMASS=1e999", "PEPMASS=1e999"},
        {"RTINSECONDS=", "RTINSECONDS="}, {"RTINSECONDS=soon\r", "RTINSECONDS=soon\\x0D"},
    };
    for (const Case& c : cases) {
        // The failing line sits after "BEGIN IONS\nTITLE=t\n": line 3, offset 19.
        MemoryList m(std::string("BEGIN IONS\nTITLE=t\n") + c.line + "\n100 1\nEND IONS\n");
        EXPECT_EQ(badLine(3, 19, c.quoted), malformedOf([&] { m.list->spectrum(0, true); }));
    }
}

TEST(SpectrumListMGF, LineWithoutEqualsSignSwitchesToPeaks) {
    SpectrumPtr s = onlySpectrum("BEGIN IONS\nTITLE=t\n\n100 5\n\n200 6\nEND IONS\n");
    EXPECT_EQ("t", s->cvParam(cv::MS_spectrum_title).value);
    EXPECT_EQ(std::vector<double>({100, 200}), mzs(*s));

    // After the empty line, or once peaks began, a header line is no peak line: refused
    // instead of losing its value.
    MemoryList late("BEGIN IONS\nTITLE=t\n\nPEPMASS=400\n100 5\nEND IONS\n");
    EXPECT_EQ(badLine(4, 20, "PEPMASS=400"), malformedOf([&] { late.list->spectrum(0, true); }));
    MemoryList m("BEGIN IONS\n100 5\nTITLE=x y\nEND IONS\n");
    EXPECT_EQ(badLine(3, 17, "TITLE=x y"), malformedOf([&] { m.list->spectrum(0, false); }));
}

// The array a spectrum's third fields make: none, charges or annotations.
enum ThirdField { Third_None, Third_Charge, Third_Text };

// The spectrum's arrays after m/z and intensity.
std::vector<BinaryDataArrayPtr> extraArrays(const Spectrum& s) {
    return std::vector<BinaryDataArrayPtr>(s.binaryDataArrayPtrs.begin() + 2, s.binaryDataArrayPtrs.end());
}

// Checks that s has no third-field array (Third_None), a charge array of charges, or an
// annotation array of texts.
void expectThirdFields(const Spectrum& s, ThirdField kind, const std::vector<std::int64_t>& charges,
                       const std::vector<std::string>& texts) {
    const std::vector<BinaryDataArrayPtr> extra = extraArrays(s);
    if (kind == Third_None) {
        EXPECT_TRUE(extra.empty());
        return;
    }
    ASSERT_EQ(1u, extra.size());
    const BinaryDataArray& a = *extra[0];
    if (kind == Third_Charge) {
        EXPECT_TRUE(a.hasCVParam(cv::MS_charge_array));
        EXPECT_TRUE(a.hasCVParam(cv::MS_32_bit_integer));
        EXPECT_EQ(charges, a.integers);
        EXPECT_EQ(std::vector<double>(charges.begin(), charges.end()), a.data);
        EXPECT_TRUE(a.strings.empty());
    } else {
        EXPECT_EQ("peak annotation", a.cvParam(cv::MS_non_standard_data_array).value);
        EXPECT_TRUE(a.hasCVParam(cv::MS_null_terminated_ASCII_string));
        EXPECT_EQ(texts, a.strings);
        EXPECT_TRUE(a.data.empty());
    }
}

TEST(SpectrumListMGF, PeakLines) {
    struct Case {
        const char* line;
        bool read;  // false: the line is passed over
        double mz;
        double intensity;
        ThirdField third = Third_None;
        std::int64_t charge = 0;     // of a charge
        const char* text = nullptr;  // of an annotation
    } cases[] = {
        {"100.5 200", true, 100.5, 200},
        {"100.5\t200", true, 100.5, 200},
        {"100.5 \t 200\r", true, 100.5, 200},
        {"100.5\t200\r", true, 100.5, 200},
        {" \t100.5 200 \t", true, 100.5, 200},  // leading and trailing blanks
        {"100.5 200 3", true, 100.5, 200, Third_Charge, 3},  // a third field: a charge
        {"100.5\t200\t3\r", true, 100.5, 200, Third_Charge, 3},
        {"100.5 200 2+", true, 100.5, 200, Third_Charge, 2},
        {"100.5 200 1-\r", true, 100.5, 200, Third_Charge, -1},
        {"100.5 200 +2 ", true, 100.5, 200, Third_Charge, 2},
        {"100.5 200 -3", true, 100.5, 200, Third_Charge, -3},
        {"100.5 200 0", true, 100.5, 200, Third_Charge, 0},
        {"100.5 200 123456789", true, 100.5, 200, Third_Charge, 123456789},
        // or an annotation, the rest of the line as written
        {"138.0 0.013 b1+1", true, 138, 0.013, Third_Text, 0, "b1+1"},
        {"100.5 200 0.25", true, 100.5, 200, Third_Text, 0, "0.25"},
        {"100.5 200 3 4", true, 100.5, 200, Third_Text, 0, "3 4"},
        {"100.5 200 y2-H2O\t2+ \t\r", true, 100.5, 200, Third_Text, 0, "y2-H2O\t2+"},
        {"100.5 200 a", true, 100.5, 200, Third_Text, 0, "a"},
        {"100.5 200 2+3", true, 100.5, 200, Third_Text, 0, "2+3"},
        {"100.5 200 +2+", true, 100.5, 200, Third_Text, 0, "+2+"},
        {"100.5 200 +", true, 100.5, 200, Third_Text, 0, "+"},
        {"100.5 200 1234567890", true, 100.5, 200, Third_Text, 0, "1234567890"},
        {"100 1 #", true, 100, 1, Third_Text, 0, "#"},
        {"100 1 \xc3\xa9\xe2\x80\x94", true, 100, 1, Third_Text, 0, "\xc3\xa9\xe2\x80\x94"},
        {"+5 +3", true, 5, 3},
        {"1e2 0", true, 100, 0},
        {"1E+05 2e-3", true, 100000, 0.002},
        {"-0 0.000", true, 0, 0},
        {"123456789012345678901234567890 1", true, 123456789012345678901234567890.0, 1},
        {"0.1000000000000000055511151231257827 2", true, 0.1, 2},
        {"9007199254740993 1", true, 9007199254740992.0, 1},
        {"1.0000000000000002 1", true, 1.0000000000000002, 1},
        {"-12.5 .25", true, -12.5, 0.25},
        {"5. 3.", true, 5, 3},
        {"", false, 0, 0},
        {"\r", false, 0, 0},
        {" \t \r", false, 0, 0},
        {"#100 200", false, 0, 0},  // comments
        {"# a note", false, 0, 0},
        {";x", false, 0, 0},
        {"!x y", false, 0, 0},
        {"/x", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SpectrumPtr s = onlySpectrum(std::string("BEGIN IONS\n") + c.line + "\nEND IONS\n");
        if (!c.read) {
            EXPECT_EQ(0u, s->defaultArrayLength);
            EXPECT_TRUE(mzs(*s).empty());
            expectThirdFields(*s, Third_None, {}, {});
            continue;
        }
        ASSERT_EQ(1u, s->defaultArrayLength);
        EXPECT_EQ(c.mz, mzs(*s).at(0));
        EXPECT_EQ(c.intensity, intensities(*s).at(0));
        expectThirdFields(*s, c.third, {c.charge}, {c.text ? c.text : ""});
    }
}

// The third fields of a spectrum's peak lines make one array of one value per peak: a
// charge array when every third field is a charge, else an array of annotations that
// keeps every third field's text, charges included. Peaks without one get charge 0 or an
// empty text. Without binary data the lines are checked alike and no array is made.
TEST(SpectrumListMGF, ThirdFieldsOfASpectrum) {
    struct Case {
        const char* name;
        const char* peaks;
        ThirdField third;
        std::vector<std::int64_t> charges;
        std::vector<std::string> texts;
    } cases[] = {
        {"none", "100 1\n200 2\n300 3\n", Third_None, {}, {}},
        {"all charges", "100 1 2+\n200 2 1\n300 3 3-\n", Third_Charge, {2, 1, -3}, {}},
        {"some charges", "100 1\n200 2 2+\n300 3\n", Third_Charge, {0, 2, 0}, {}},
        {"all annotations", "100 1 b1+1\n200 2 y1+1\n300 3 b2+2\n", Third_Text, {}, {"b1+1", "y1+1", "b2+2"}},
        {"some annotations", "100 1\n200 2 y1+1\n300 3\n", Third_Text, {}, {"", "y1+1", ""}},
        {"charges and annotations", "100 1 2+\n200 2 y1+1\n300 3 3\n", Third_Text, {}, {"2+", "y1+1", "3"}},
        {"an annotation last", "100 1 2\n200 2 2\n300 3 ?\n", Third_Text, {}, {"2", "2", "?"}},
        {"among blank and comment lines", "100 1\n\n# note\n200 2 1+\n300 3\n", Third_Charge, {0, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("BEGIN IONS\nTITLE=t\n") + c.peaks + "END IONS\n";
        SpectrumPtr s = onlySpectrum(text);
        ASSERT_EQ(3u, s->defaultArrayLength);
        EXPECT_EQ((std::vector<double>{100, 200, 300}), mzs(*s));
        expectThirdFields(*s, c.third, c.charges, c.texts);
        SpectrumPtr bare = onlySpectrum(text, false);
        EXPECT_EQ(3u, bare->defaultArrayLength);
        expectThirdFields(*bare, Third_None, {}, {});
    }
}

// Lines among the peaks that are no peak line (two decimal numbers, then optionally a
// third field of printable text): damage such as a byte changed or a line break turned
// into another byte, text, or numbers no writer writes. Each is refused with its line
// number, offset and text, whether or not the arrays are asked for.
TEST(SpectrumListMGF, GarbagePeakLinesAreRefusedWithTheirPlace) {
    struct Case {
        std::string line;
        const char* quoted;  // as the message shows it
    } cases[] = {
        {"231.17#8 40", "231.17#8 40"},
        {"100 231.17#8", "100 231.17#8"},
        {"4428.\x19" "326 10", "4428.\\x19326 10"},
        {"83.2001I1593.0970", "83.2001I1593.0970"},   // the blank turned into a letter
        {"100 200\v101 300", "100 200\\x0B101 300"},   // the line break turned into 0x0B
        {"100 200\x1a" "101 300", "100 200\\x1A101 300"},
        {std::string("100\0 200", 8), "100\\x00 200"},
        {"100.5", "100.5"},  // one column
        {"100.5 \t\r", "100.5 \\x09\\x0D"},
        {"100.5 200abc", "100.5 200abc"},
        {"100.5abc 200", "100.5abc 200"},
        {"100 200\r\r", "100 200\\x0D\\x0D"},
        {"100 200 b1\r\r", "100 200 b1\\x0D\\x0D"},  // a control byte in the third field
        {"100 200 b1\x01y2", "100 200 b1\\x01y2"},
        {"100 200 b1\x7f", "100 200 b1\\x7F"},
        {std::string("100 200 b\0", 10), "100 200 b\\x00"},
        // numbers as strtod reads them but no writer writes them
        {"nan inf", "nan inf"},
        {"100 nan", "100 nan"},
        {"inf 5", "inf 5"},
        {"100 -infinity", "100 -infinity"},
        {"0x10 0x1p3", "0x10 0x1p3"},
        {"100 0x1p3", "100 0x1p3"},
        {"0x1A 5", "0x1A 5"},
        {"100 1e", "100 1e"},
        {"100 1e+", "100 1e+"},
        {". 5", ". 5"},
        {"100 -", "100 -"},
        {"--1 5", "--1 5"},
        {"1.2.3 5", "1.2.3 5"},
        {"\v100 200", "\\x0B100 200"},
        {"100 \f200", "100 \\x0C200"},
        {"abc 5", "abc 5"},
        {"1e999 5", "1e999 5"},  // out of range
        {"5 1e-400", "5 1e-400"},
        {"nothing here", "nothing here"},
        {"\xc3\xa9 5", "\xc3\xa9 5"},  // text is quoted as it is
        {"100 200\x7f", "100 200\\x7F"},
        {std::string(100, '7'), "77777777777777777777777777777777777777777777777777777777777777777777777777777777..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quoted);
        // Line 4, after "BEGIN IONS\nTITLE=t\n100 1\n": offset 25.
        MemoryList m("BEGIN IONS\nTITLE=t\n100 1\n" + c.line + "\n200 2\nEND IONS\n");
        for (bool getBinaryData : {true, false})
            EXPECT_EQ(badLine(4, 25, c.quoted), malformedOf([&] { m.list->spectrum(0, getBinaryData); }));
    }
    // Lines are counted from the file's start, and CRLF files count the same.
    MemoryList crlf("COM=x\r\n\r\nBEGIN IONS\r\nEND IONS\r\nBEGIN IONS\r\nTITLE=t\r\n100 1\r\n100 1x\r\nEND IONS\r\n");
    EXPECT_EQ(badLine(8, 59, "100 1x\\x0D"), malformedOf([&] { crlf.list->spectrum(1, true); }));
}

// Numbers of every length and scale, as writers print them, read exactly as strtod
// reads them.
TEST(SpectrumListMGF, PeakNumbersAreReadAsStrtodReadsThem) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto number = [&next] {
        std::string t = next() % 5 == 0 ? "-" : "";
        std::size_t digits = 1 + next() % 24;
        std::size_t point = next() % (digits + 1);
        for (std::size_t d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += '.';
            t += static_cast<char>('0' + next() % 10);
        }
        if (next() % 7 == 0) t += "e" + std::to_string(static_cast<int>(next() % 40) - 20);
        return t;
    };
    std::string text = "BEGIN IONS\n";
    std::vector<double> expectedMz, expectedIntensity;
    for (int i = 0; i < 20000; ++i) {
        std::string mz = number(), intensity = number();
        text += mz + (i % 2 ? "\t" : " ") + intensity + "\n";
        expectedMz.push_back(std::strtod(mz.c_str(), nullptr));
        expectedIntensity.push_back(std::strtod(intensity.c_str(), nullptr));
    }
    text += "END IONS\n";
    SpectrumPtr s = onlySpectrum(text);
    ASSERT_EQ(expectedMz.size(), s->defaultArrayLength);
    for (std::size_t i = 0; i < expectedMz.size(); ++i) {
        ASSERT_EQ(expectedMz[i], mzs(*s)[i]) << i;
        ASSERT_EQ(expectedIntensity[i], intensities(*s)[i]) << i;
    }
}

TEST(SpectrumListMGF, MalformedBlocksAtOpen) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"BEGIN IONS\n100 1\nBEGIN IONS\nEND IONS\n",
         "[SpectrumList_MGF::createIndex] BEGIN IONS tag found without previous BEGIN IONS being closed at line 3, "
         "offset 17\n"},
        {"COM=x\r\nBEGIN IONS\r\nEND IONS\r\nEND IONS\r\n",
         "[SpectrumList_MGF::createIndex] END IONS tag found without opening BEGIN IONS tag at line 4, offset 29\n"},
        {"END IONS",
         "[SpectrumList_MGF::createIndex] END IONS tag found without opening BEGIN IONS tag at line 1, offset 0\n"},
    };
    for (const Case& c : cases) {
        MSData msd;
        EXPECT_EQ(c.message,
                  malformedOf([&] { SpectrumList_MGF::create(sourceOf(c.text), msd); }));
    }
    // An unterminated block at the end (a file cut short) is counted; its own read raises.
    MemoryList open("BEGIN IONS\n100 1\nEND IONS\nBEGIN IONS");
    ASSERT_EQ(2u, open.list->size());
    EXPECT_EQ(26, open.list->spectrumIdentity(1).sourceFilePosition);
    EXPECT_EQ("[SpectrumList_MGF::parseSpectrum] The file ends inside spectrum 1 (BEGIN IONS at line 4, offset 26): it "
              "is cut short.\n",
              malformedOf([&] { open.list->spectrum(1, true); }));
}

TEST(SpectrumListMGF, MalformedBlocksWhileReadingNameTheOffset) {
    MemoryList m("BEGIN IONS\n100 1\nEND IONS\n");
    m.stream->str("BEGIN IONS\n100 1\nBEGIN IONS\nEND IONS\n");
    EXPECT_EQ("[SpectrumList_MGF::parseSpectrum] BEGIN IONS tag found without previous BEGIN IONS being closed at line "
              "3, offset 17\n",
              malformedOf([&] { m.list->spectrum(0, true); }));
    m.stream->str("TITLE=x\nEND IONS\n");
    EXPECT_EQ("[SpectrumList_MGF::parseSpectrum] END IONS tag found without opening BEGIN IONS tag at line 2, offset "
              "8\n",
              malformedOf([&] { m.list->spectrum(0, true); }));
    // The index is unchanged by the failures.
    EXPECT_EQ(1u, m.list->size());
    m.stream->str("BEGIN IONS\n100 1\nEND IONS\n");
    EXPECT_EQ(1u, m.list->spectrum(0, true)->defaultArrayLength);
}

namespace {

// Read-only stream of head, count copies of fill, then tail, made as it is read: a text
// far longer than a test wants to hold.
class RepeatedTextBuf : public std::streambuf {
public:
    RepeatedTextBuf(std::string head, char fill, std::size_t count, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)), fill_(fill), count_(count) {}

protected:
    int_type underflow() override {
        const std::size_t size = head_.size() + count_ + tail_.size();
        if (next_ >= size) return traits_type::eof();
        const std::size_t n = std::min(sizeof buffer_, size - next_);
        for (std::size_t i = 0; i < n;) {
            const std::size_t at = next_ + i;
            std::size_t run;
            if (at < head_.size()) {
                run = std::min(n - i, head_.size() - at);
                std::memcpy(buffer_ + i, head_.data() + at, run);
            } else if (at < head_.size() + count_) {
                run = std::min(n - i, head_.size() + count_ - at);
                std::memset(buffer_ + i, fill_, run);
            } else {
                run = n - i;
                std::memcpy(buffer_ + i, tail_.data() + (at - head_.size() - count_), run);
            }
            i += run;
        }
        next_ += n;
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const std::size_t size = head_.size() + count_ + tail_.size();
        const off_type current = static_cast<off_type>(next_) - (egptr() - gptr());
        const off_type target = dir == std::ios_base::beg ? off : dir == std::ios_base::cur ? current + off
                                                                                            : static_cast<off_type>(size) + off;
        if (target < 0 || target > static_cast<off_type>(size)) return pos_type(off_type(-1));
        next_ = static_cast<std::size_t>(target);
        setg(buffer_, buffer_, buffer_);
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    std::string head_, tail_;
    char fill_;
    std::size_t count_;
    std::size_t next_ = 0;  // offset of the byte after the buffer's
    char buffer_[1 << 16];
};

std::string longLine(const char* where, std::size_t line, std::size_t offset) {
    return std::string(where) + " Line longer than 33554432 bytes at line " + std::to_string(line) + ", offset " +
           std::to_string(offset) + "\n";
}

}  // namespace

// A line one byte over the limit is refused wherever it stands, by the index and by the
// block reader, naming its place; one at the limit reads. No such line is ever held.
TEST(SpectrumListMGF, LinesLongerThanTheLimitAreRefused) {
    const std::size_t limit = Parser_MGF::kMaxLineLength;
    const char* index = "[SpectrumList_MGF::createIndex]";
    struct Case {
        const char* what;
        std::string head;  // the long line's start, after the lines before it
        char fill;         // the rest of it, up to the length
        std::size_t length;
        std::string tail;  // its line end and the lines after it
        std::string error;
    } cases[] = {
        {"a global line", "COM=", 'c', limit + 1, "\nBEGIN IONS\nEND IONS\n", longLine(index, 1, 0)},
        {"a SCANS value", "BEGIN IONS\nSCANS=", '1', limit + 1, "\nEND IONS\n", longLine(index, 2, 11)},
        {"a peak line", "BEGIN IONS\n100 1\n100 ", '1', limit + 1, "\nEND IONS\n", longLine(index, 3, 17)},
        {"the file's last line", "BEGIN IONS\nEND IONS\n#", '#', limit + 1, "", longLine(index, 3, 20)},
        {"a comment at the limit", "BEGIN IONS\n100 1\n#", '#', limit, "\n200 2\nEND IONS\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MSData msd;
        auto is = std::make_shared<std::istream>(nullptr);
        RepeatedTextBuf buf(c.head, c.fill, c.length - (c.head.size() - c.head.rfind('\n') - 1), c.tail);
        is->rdbuf(&buf);
        if (!c.error.empty()) {
            EXPECT_EQ(c.error, malformedOf([&] { SpectrumList_MGF::create(kavro::util::InputSource::over(is), msd); }));
            continue;
        }
        SpectrumListPtr list = SpectrumList_MGF::create(kavro::util::InputSource::over(is), msd);
        ASSERT_EQ(1u, list->size());
        EXPECT_EQ(std::vector<double>({100, 200}), mzs(*list->spectrum(0, true)));
    }

    // The block reader on its own (a file changed since it was indexed).
    for (std::size_t length : {limit + 1, limit}) {
        SCOPED_TRACE(length);
        RepeatedTextBuf buf("BEGIN IONS\n100 1\n", '#', length, "\n200 2\nEND IONS\n");
        std::istream is(&buf);
        Spectrum s;
        s.sourceFilePosition = 1000;
        Parser_MGF parser;
        if (length > limit) {
            EXPECT_EQ(longLine("[SpectrumList_MGF::parseSpectrum]", 8, 1017),
                      malformedOf([&] { parser.parseBlock(is, s, 0, 6, true); }));
        } else {
            parser.parseBlock(is, s, 0, 6, true);
            EXPECT_EQ(std::vector<double>({100, 200}), mzs(s));
        }
    }
}

TEST(SpectrumListMGF, IndexOutOfBounds) {
    MemoryList m("BEGIN IONS\nEND IONS\n");
    EXPECT_EQ("[SpectrumList_MGF::spectrum] Index out of bounds", messageOf([&] { m.list->spectrum(1); }));
    EXPECT_THROW(m.list->spectrumIdentity(1), std::out_of_range);
}

TEST(SpectrumListMGF, UnterminatedLastBlockDoesNotSpoilLaterReads) {
    // Reading the last block, cut inside its peaks, runs into the end of the file and
    // raises instead of serving the peaks before the cut; every later call must still seek
    // and read.
    const std::string text = "BEGIN IONS\n100 1\nEND IONS\nBEGIN IONS\n200 2\n300 3\n";
    const std::string cut =
        "[SpectrumList_MGF::parseSpectrum] The file ends inside spectrum 1 (BEGIN IONS at line 4, offset 26): it is "
        "cut short.\n";
    ScratchDir dir;
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        MemoryList memory(text);
        std::string path = gzip ? dir.writeGz("open.mgf", text) : dir.write("open.mgf", text);
        MSDataFile file(path);
        for (const SpectrumListPtr& list : {memory.list, file.run.spectrumListPtr}) {
            ASSERT_EQ(2u, list->size());
            EXPECT_EQ(cut, messageOf([&] { list->spectrum(1, true); }));
            EXPECT_EQ(std::vector<double>{100}, mzs(*list->spectrum(0, true)));
            EXPECT_EQ(cut, messageOf([&] { list->spectrum(1, false); }));
            EXPECT_EQ(1u, list->spectrum(0, false)->defaultArrayLength);
        }
    }
}

// A file of several MiB whose lines, some of them very long, fall across the chunks the
// index scan and the block reader use.
TEST(SpectrumListMGF, LargeFileAcrossReadChunks) {
    std::string text = "COM=" + std::string(2500000, 'c') + "\n";  // longer than one index chunk
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> peakCounts;
    for (std::size_t b = 0; b < 400; ++b) {
        offsets.push_back(text.size());
        text += b % 50 == 7 ? "BEGIN IONS" + std::string(100000, 'x') + "\n" : "BEGIN IONS\n";
        text += "TITLE=block " + std::to_string(b) + std::string(b % 97, ' ') + "\n";
        std::size_t peaks = b == 123 ? 450000 : (b * 37) % 211;  // block 123: about 6 MiB
        for (std::size_t p = 0; p < peaks; ++p) text += std::to_string(100 + p) + "." + std::to_string(b % 10) + " 1\n";
        peakCounts.push_back(peaks);
        text += b % 3 ? "END IONS\n" : "END IONS\r\n\n";
    }
    offsets.push_back(text.size());  // last block: large, its END IONS without a line end
    text += "BEGIN IONS\n";
    for (std::size_t p = 0; p < 200000; ++p) text += "5 2\n";
    text += "END IONS";
    peakCounts.push_back(200000);

    MemoryList m(text);
    ASSERT_EQ(offsets.size(), m.list->size());
    for (std::size_t i = 0; i < offsets.size(); ++i)
        ASSERT_EQ(static_cast<std::int64_t>(offsets[i]), m.list->spectrumIdentity(i).sourceFilePosition) << i;
    for (std::size_t i : {std::size_t(0), std::size_t(7), std::size_t(122), std::size_t(123), std::size_t(124),
                          std::size_t(399), std::size_t(400), std::size_t(57), std::size_t(1)}) {
        SpectrumPtr s = m.list->spectrum(i, true);
        EXPECT_EQ(peakCounts[i], s->defaultArrayLength) << i;
        EXPECT_EQ(peakCounts[i], mzs(*s).size()) << i;
        EXPECT_EQ(peakCounts[i] * (i == 400 ? 2.0 : 1.0), value(*s, cv::MS_total_ion_current)) << i;
        if (i < 400) {
            EXPECT_EQ("block " + std::to_string(i), s->cvParam(cv::MS_spectrum_title).value);
        }
    }

    // A second BEGIN IONS deep in the file reports its line number.
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    MSData msd;
    EXPECT_EQ("[SpectrumList_MGF::createIndex] BEGIN IONS tag found without previous BEGIN IONS being closed at line " +
                  std::to_string(lines + 3) + ", offset " + std::to_string(text.size() + 12) + "\n",
              messageOf([&] {
                  SpectrumList_MGF::create(sourceOf(text + "\nBEGIN IONS\nBEGIN IONS\n"), msd);
              }));
}

TEST(SerializerMGF, FillsFileContentAndLists) {
    MSData msd;
    auto is = std::make_shared<std::istringstream>("BEGIN IONS\n1 2\nEND IONS\n");
    is->seekg(5);
    Serializer_MGF().read(is, msd);
    EXPECT_TRUE(msd.fileDescription.fileContent.hasCVParam(cv::MS_MSn_spectrum));
    EXPECT_TRUE(msd.fileDescription.fileContent.hasCVParam(cv::MS_centroid_spectrum));
    ASSERT_TRUE(msd.run.spectrumListPtr);
    EXPECT_EQ(1u, msd.run.spectrumListPtr->size());  // indexed from offset 0
    EXPECT_EQ(0, msd.run.spectrumListPtr->spectrumIdentity(0).sourceFilePosition);
    ASSERT_TRUE(msd.run.chromatogramListPtr);
    EXPECT_EQ(0u, msd.run.chromatogramListPtr->size());

    MSData other;
    EXPECT_EQ("[Serializer_MGF::read()] Bad istream.",
              messageOf([&] { Serializer_MGF().read(std::shared_ptr<std::istream>(), other); }));
    auto failed = std::make_shared<std::istringstream>("");
    failed->setstate(std::ios::failbit);
    EXPECT_EQ("[Serializer_MGF::read()] Bad istream.", messageOf([&] { Serializer_MGF().read(failed, other); }));
}

namespace {

struct ExpectedSpectrum {
    std::size_t index;
    const char* title;  // "" for none
    double precursorMz;
    int charge;
    double rt;
    std::size_t peaks;
    double totalIonCurrent;
    double mzSum;
    double basePeakMz;
    double basePeakIntensity;
    double lowestMz;
    double highestMz;
};

struct RealFile {
    const char* name;
    std::size_t spectra;
    std::size_t peaks;
    std::vector<ExpectedSpectrum> samples;
};

// Values read off the files by hand (awk/python over the text).
const std::vector<RealFile>& realFiles() {
    static const std::vector<RealFile> files = {
        {"GNPSExport_1_out.mgf", 199, 17176,
         {{0, "", 321.25758095338216, 1, 290.841696000000013, 78, 24146873.3717, 13405.577699999998, 321.2577,
           9913719.0, 55.054, 321.2577},
          {1, "", 369.242736446134757, 1, 221.766041999999999, 112, 2562447.0364, 22280.148200000003, 351.2318,
           467244.0625, 50.566, 369.2044},
          {198, "", 431.31642956537911, 1, 258.788544000000002, 108, 1234231.4753999999, 23210.412900000007, 413.3055,
           323626.5625, 50.6248, 447.3462}}},
        {"IDFileConverter_32_output.mgf", 149, 2103,
         {{0, "678.845030878920966_-1.0_spectrum=0_IDFileConverter32output", 678.845030878920966, 2, -1.0, 23, 23.0,
           16160.232979610235, 147.112804913371, 1.0, 147.112804913371, 1225.6423002739712},
          {1, "88.063114690071004_-1.0_spectrum=1_IDFileConverter32output", 88.063114690071004, 2, -1.0, 0, 0.0, 0.0,
           0, 0, DBL_MAX, 0},
          {148, "501.279317678970983_-1.0_spectrum=148_IDFileConverter32output", 501.279317678970983, 2, -1.0, 15,
           15.0, 7906.377742045865, 118.086255817671, 1.0, 118.086255817671, 888.4672945402708}}},
        {"pyteomics-test.mgf", 2, 12,
         {{0, "Spectrum 1", 983.6, 2, 0, 6, 578.0, 7717.200000000001, 1640.1, 291.0, 846.6, 1895.5},
          {1, "Spectrum 2", 1084.9, 0, 25, 6, 2533.0, 6198.1, 1673.3, 1007.0, 345.1, 1675.3}}},
        {"annotated.mgf", 2, 19,
         {{0, "Annotated spectrum 1", 438.7252, 2, 612.4, 8, 2.689, 2345.2850000000003, 359.24, 1.0, 138.0, 472.32},
          {1, "Annotated spectrum 2", 571.2988, 2, 845.1, 11, 3.202, 3685.4630000000006, 543.3, 1.0, 120.08,
           672.34}}},
    };
    return files;
}

void expectSameSpectrum(const Spectrum& a, const Spectrum& b) {
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.sourceFilePosition, b.sourceFilePosition);
    EXPECT_EQ(a.defaultArrayLength, b.defaultArrayLength);
    EXPECT_EQ(a.cvParams, b.cvParams);
    EXPECT_EQ(a.scanList.cvParams, b.scanList.cvParams);
    EXPECT_EQ(a.scanList.scans.at(0).cvParams, b.scanList.scans.at(0).cvParams);
    EXPECT_EQ(selectedIon(a).cvParams, selectedIon(b).cvParams);
    EXPECT_EQ(mzs(a), mzs(b));
    EXPECT_EQ(intensities(a), intensities(b));
    EXPECT_EQ(a.userParams, b.userParams);
    ASSERT_EQ(a.binaryDataArrayPtrs.size(), b.binaryDataArrayPtrs.size());
    for (std::size_t k = 2; k < a.binaryDataArrayPtrs.size(); ++k) {
        EXPECT_EQ(a.binaryDataArrayPtrs[k]->cvParams, b.binaryDataArrayPtrs[k]->cvParams);
        EXPECT_EQ(a.binaryDataArrayPtrs[k]->integers, b.binaryDataArrayPtrs[k]->integers);
        EXPECT_EQ(a.binaryDataArrayPtrs[k]->strings, b.binaryDataArrayPtrs[k]->strings);
    }
}

}  // namespace

TEST(ReaderMGF, RealFilesMatchWhatTheFilesSay) {
    for (const RealFile& f : realFiles()) {
        SCOPED_TRACE(f.name);
        MSDataFile msd(testdataPath(f.name));
        const SpectrumList& list = *msd.run.spectrumListPtr;
        ASSERT_EQ(f.spectra, list.size());

        std::size_t peaks = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            SpectrumPtr s = list.spectrum(i, true);
            peaks += s->defaultArrayLength;
            ASSERT_EQ(s->defaultArrayLength, mzs(*s).size());
        }
        EXPECT_EQ(f.peaks, peaks);

        for (const ExpectedSpectrum& e : f.samples) {
            SCOPED_TRACE(e.index);
            SpectrumPtr s = list.spectrum(e.index, true);
            const SelectedIon& ion = selectedIon(*s);
            EXPECT_EQ(e.title, s->cvParam(cv::MS_spectrum_title).value);
            EXPECT_EQ(e.precursorMz, value(ion, cv::MS_selected_ion_m_z));
            EXPECT_EQ(e.charge, ion.cvParam(cv::MS_charge_state).valueAs<int>());
            EXPECT_EQ(e.rt, value(s->scanList.scans.at(0), cv::MS_scan_start_time));
            EXPECT_EQ(e.peaks, s->defaultArrayLength);
            EXPECT_EQ(e.totalIonCurrent, value(*s, cv::MS_total_ion_current));
            double mzSum = 0;
            for (double mz : mzs(*s)) mzSum += mz;
            EXPECT_EQ(e.mzSum, mzSum);
            EXPECT_EQ(e.basePeakMz, value(*s, cv::MS_base_peak_m_z));
            EXPECT_EQ(e.basePeakIntensity, value(*s, cv::MS_base_peak_intensity));
            EXPECT_EQ(e.lowestMz, value(*s, cv::MS_lowest_observed_m_z));
            EXPECT_EQ(e.highestMz, value(*s, cv::MS_highest_observed_m_z));
        }
    }
    // The one precursor intensity among the files.
    MSDataFile py(testdataPath("pyteomics-test.mgf"));
    EXPECT_EQ(1234.0, value(selectedIon(*py.run.spectrumListPtr->spectrum(1)), cv::MS_peak_intensity));
}

// The third fields and the other keys of the real files, as the files write them: the
// annotated peaks of a peer's annotated form (8 and 11 peaks, two without annotation),
// the charges of a third column, and the keys of an export that have no term.
TEST(ReaderMGF, RealFilesThirdFieldsAndOtherKeys) {
    struct Expected {
        const char* name;
        std::size_t index;
        ThirdField third;
        std::vector<std::int64_t> charges;
        std::vector<std::string> texts;
        std::vector<UserParam> userParams;
    } cases[] = {
        {"annotated.mgf", 0, Third_Text, {}, {"b1+1", "y1+1", "b2+1", "y2+1", "b3+1", "y3+1", "b4+1", "y4+1"}, {}},
        {"annotated.mgf", 1, Third_Text, {},
         {"y1-NH3+1", "y1+1", "", "b2+1", "y2+1", "b3+1", "", "y6+2", "y4+1", "y5+1", "y6+1"}, {}},
        {"pyteomics-test.mgf", 0, Third_None, {}, {}, {}},
        {"pyteomics-test.mgf", 1, Third_Charge, {3, 2, 1, 1, 1, 1}, {}, {}},
        {"GNPSExport_1_out.mgf", 0, Third_None, {}, {},
         {UserParam("OUTPUT", "most_intense"), UserParam("FEATURE_ID", "e_2271573247273184149"),
          UserParam("MSLEVEL", "2"), UserParam("FILE_INDEX", "379")}},
        {"IDFileConverter_32_output.mgf", 0, Third_None, {}, {}, {}},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(std::string(e.name) + " " + std::to_string(e.index));
        MSDataFile msd(testdataPath(e.name));
        SpectrumPtr s = msd.run.spectrumListPtr->spectrum(e.index, true);
        expectThirdFields(*s, e.third, e.charges, e.texts);
        EXPECT_EQ(e.userParams, s->userParams);
    }
}

// The SCANS values of the real files, from the index, agree with their spectra and with
// the lines of the files.
TEST(ReaderMGF, RealFilesPeakListScans) {
    struct Expected {
        const char* name;
        std::size_t withScans;  // spectra with a SCANS line
        std::size_t index;
        const char* scans;
    } files[] = {
        {"GNPSExport_1_out.mgf", 199, 5, "6"},
        {"IDFileConverter_32_output.mgf", 149, 148, "148"},
        {"pyteomics-test.mgf", 1, 1, "3"},
    };
    for (const Expected& f : files) {
        SCOPED_TRACE(f.name);
        MSDataFile msd(testdataPath(f.name));
        const SpectrumList& list = *msd.run.spectrumListPtr;
        std::size_t withScans = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string scans = list.indexedValue(i, cv::MS_peak_list_scans);
            EXPECT_EQ(scans, list.spectrum(i)->cvParam(cv::MS_peak_list_scans).value) << i;
            withScans += !scans.empty();
        }
        EXPECT_EQ(f.withScans, withScans);
        EXPECT_EQ(f.scans, list.indexedValue(f.index, cv::MS_peak_list_scans));
    }
}

TEST(ReaderMGF, GzipCopiesOfRealFilesGiveIdenticalSpectra) {
    ScratchDir dir;
    for (const RealFile& f : realFiles()) {
        SCOPED_TRACE(f.name);
        MSDataFile plain(testdataPath(f.name));
        MSDataFile gzip(dir.writeGz(f.name, readertest::readBytes(testdataPath(f.name))));
        const SpectrumList& a = *plain.run.spectrumListPtr;
        const SpectrumList& b = *gzip.run.spectrumListPtr;
        ASSERT_EQ(a.size(), b.size());
        // Backwards, so that every read of the compressed file seeks.
        for (std::size_t i = a.size(); i-- > 0;) {
            SCOPED_TRACE(i);
            expectSameSpectrum(*a.spectrum(i, true), *b.spectrum(i, true));
        }
    }
}
