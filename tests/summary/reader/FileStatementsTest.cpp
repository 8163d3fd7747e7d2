// What a file states as MsFileReader serves it, told apart from what the library adds or
// infers: the header terms the reader adds, ids several spectra share, "scan=N" ids under
// another declared format, precursors without a precursor scan, every precursor with its
// selected ions, the format read beside the source file's, and pre-release mzML.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "cv/CVTermInfo.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/reader/Version.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "summary/adapter/ScanHeader.hpp"
#include "summary/values/ScanNumber.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/errors.hpp"

using namespace kavro::summary;
using kavro::testsupport::gzipCopyOfTestdata;
using kavro::testsupport::messageOf;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

// The plain file and its gzip copy are read by the same tests, which expect identical answers from
// both.
const std::vector<std::string> kSharedIds = {testdataPath("ids/shared-ids.mzML"), testdataPath("ids/shared-ids.mzML.gz")};

// The terms at where with this accession.
std::vector<TermSummary> at(const std::vector<TermSummary>& terms, const std::string& where, const std::string& accession) {
    // Keeps the matching terms in their original order. The result is empty when none match.
    std::vector<TermSummary> out;
    for (const TermSummary& t : terms)
        if (t.where == where && t.accession == accession) out.push_back(t);
    return out;
}

}  // namespace

TEST(RunTerms, WhatTheReaderAddsIsToldFromWhatTheFileStates) {
    // In this table an empty string means none. The loop tests for that with *c.statedSoftware,
    // which is the first character being nonzero.
    const struct {
        const char* file;
        const char* addedSourceTerm;  // a term the reader puts on the entry of the file it read; "" none
        const char* statedSoftware;   // a software term the file states; "" none
    } cases[] = {
        {"terms/terms.mzML", "", "MS:1000799"},
        {"terms/terms.mzML.gz", "", "MS:1000799"},
        {"ids/shared-ids.mzML", "", "MS:1000799"},
        {"MzXMLFile_1.mzXML", "MS:1000566", ""},  // ISB mzXML format
        {"pyteomics-test.mgf", "MS:1001062", ""},  // Mascot MGF format
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<TermSummary> run = MsFileReader(testdataPath(c.file)).runTerms();
        // The reader's own software term MS:1000615 must never appear as stated by the file, and
        // must appear exactly once under the added place.
        EXPECT_TRUE(at(run, "software", "MS:1000615").empty());
        EXPECT_EQ(1u, at(run, "software, added by kavro", "MS:1000615").size());
        if (*c.statedSoftware) {
            EXPECT_EQ(1u, at(run, "software", c.statedSoftware).size());
        }
        // For mzXML and MGF input, the source-file format term is one the reader supplies, so it
        // must appear only as added.
        if (*c.addedSourceTerm) {
            EXPECT_EQ(1u, at(run, "source file, added by kavro", c.addedSourceTerm).size());
            EXPECT_TRUE(at(run, "source file", c.addedSourceTerm).empty());
        }
    }
}

// When a file itself lists the library's software entry with its current version, that term counts
// as the file's and is not reported again as added.
TEST(RunTerms, TheLibrarysSoftwareStatedByTheFileIsTheFiles) {
    std::string text = kavro::testsupport::readBytes(testdataPath("ids/shared-ids.mzML"));
    // Swaps the one-entry software list for a two-entry list that starts with the library's entry.
    // The file's original software entry then follows unchanged.
    const std::string list = "<softwareList count=\"1\">";
    const std::string stated = "<softwareList count=\"2\">\n    <software id=\"kavro\" version=\"" +
                               kavro::msdata::softwareVersion() +
                               "\">\n      <cvParam cvRef=\"MS\" accession=\"MS:1000615\" name=\"kavro\"/>\n    </software>";
    text.replace(text.find(list), list.size(), stated);
    const ScratchDir dir("file-statements");
    const std::vector<TermSummary> run = MsFileReader(dir.write("written-by-kavro.mzML", text)).runTerms();
    EXPECT_EQ(1u, at(run, "software", "MS:1000615").size());
    EXPECT_TRUE(at(run, "software, added by kavro", "MS:1000615").empty());
}

// The file has 4 spectra, so a first index of 4, one past the end, is what findById returns for an
// id not found. Spectra 1 and 2 share "spectrum=11".
TEST(Lookups, SharedIdsGiveTheFirstAndAllOnRequest) {
    const struct {
        const char* id;
        std::size_t first;  // 4: none
        std::vector<std::size_t> all;
    } cases[] = {
        {"spectrum=11", 1, {1, 2}},
        {"scan=80", 3, {3}},
        {"scan=79", 0, {0}},
        {"spectrum=12", 4, {}},
        {"", 4, {}},
    };
    for (const std::string& path : kSharedIds) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            // findById gives the lowest matching index, while findAllById gives every matching
            // index in ascending order, or none.
            EXPECT_EQ(c.first, file.findById(c.id));
            EXPECT_EQ(c.all, file.findAllById(c.id));
        }
    }
}

TEST(ScanNumbers, ScanIdsNumberTheirScanWhateverTheDeclaredFormat) {
    for (const std::string& path : kSharedIds) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        // The file declares the spectrum identifier format: "spectrum=11" is 11 by it,
        // "scan=79" is 79 by its own term.
        const int numbers[] = {79, 11, 11, 80};
        // Indices 0 to 3 carry "scan=79", "spectrum=11", "spectrum=11" and "scan=80", which gives
        // 79, 11, 11 and 80.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(numbers[i], file.spectrum(i).scanNumber) << i;
        EXPECT_EQ((std::vector<std::size_t>{0}), file.findAllByScanNumber(79));
        EXPECT_EQ(0u, file.findByScanNumber(79));
        EXPECT_EQ(3u, file.findByScanNumber(80));
        EXPECT_EQ((std::vector<std::size_t>{1, 2}), file.findAllByScanNumber(11));
        // Positions no longer stand in for the numbers the ids carry.
        EXPECT_TRUE(file.findAllByScanNumber(1).empty());
        EXPECT_TRUE(file.findAllByScanNumber(4).empty());
    }
}

// Traced from the table: an id with no usable number falls back to index+1, so "17" and "rescan=9"
// at index 5 give 6. Under the multiple peak list format, "index=4 scan=79" gives 4, not 79. A
// bare "index=4" takes the peak list's scan, 1200. A Thermo id from controller 2 gives position
// 0+1 = 1.
TEST(ScanNumbers, NumberOfAnIdUnderEachFormat) {
    using namespace kavro::cv;
    const struct {
        CVID format;
        const char* id;
        std::size_t index;
        const char* peakListScans;
        int expected;
    } cases[] = {
        {MS_spectrum_identifier_nativeID_format, "scan=79", 0, "", 79},
        {MS_spectrum_identifier_nativeID_format, "spectrum=11", 0, "", 11},
        {CVID_Unknown, "scan=79", 4, "", 79},
        {MS_Waters_nativeID_format, "function=2 process=0 scan=7", 9, "", 7},
        {MS_multiple_peak_list_nativeID_format, "index=4 scan=79", 4, "", 4},
        {MS_multiple_peak_list_nativeID_format, "index=4", 4, "1200", 1200},
        {MS_Thermo_nativeID_format, "scan=79", 0, "", 79},
        {MS_Thermo_nativeID_format, "controllerType=0 controllerNumber=1 scan=5", 0, "", 5},
        // another controller's scans are not this run's: the position stays
        {MS_Thermo_nativeID_format, "controllerType=0 controllerNumber=2 scan=5", 0, "", 1},
        {MS_spectrum_identifier_nativeID_format, "sample=1 period=1 cycle=3", 2, "", 3},
        {MS_spectrum_identifier_nativeID_format, "scan=x", 2, "", 3},
        {CVID_Unknown, "17", 5, "", 6},
        {CVID_Unknown, "rescan=9", 5, "", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.expected, scanNumberOrFirstPeakListScan(c.format, c.id, c.index, c.peakListScans));
    }
}

TEST(Precursor, NoReferenceWithoutAPrecursorScan) {
    const ScratchDir dir("file-statements");
    const std::string files[] = {testdataPath("ids/precursor-without-scan.mzXML"),
                                 dir.writeGz("precursor-without-scan.mzXML.gz",
                                             kavro::testsupport::readBytes(testdataPath("ids/precursor-without-scan.mzXML")))};
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        // Spectrum 1 has one precursor with m/z and charge but no precursor scan, so both of its
        // ids stay empty. Spectrum 2 refers to spectrum 0.
        const SpectrumSummary without = file.spectrum(1);
        EXPECT_EQ("", without.precursorId);
        ASSERT_EQ(1u, without.precursors.size());
        EXPECT_EQ("", without.precursors[0].spectrumId);
        EXPECT_DOUBLE_EQ(445.3, without.precursorMz);
        EXPECT_EQ(2, without.precursorCharge);
        EXPECT_EQ(file.spectrum(0).id, file.spectrum(2).precursorId);
        // The scan-reader record names no precursor scan, as before.
        const kavro::msdata::MSDataFile document(path);
        // The scan-header record reports 0 for the missing precursor scan.
        EXPECT_EQ(0, scanHeader(document, *document.run.spectrumListPtr, 1).precursorScanNumber);
    }
}

TEST(Precursor, EveryPrecursorWithItsSelectedIons) {
    const struct {
        std::size_t precursor, ion;
        double mz;
        std::optional<int> charge;
        // Expected charge and intensity: std::nullopt means the ion gives no charge, and then
        // chargeGiven must be false and charge 0.
        double intensity;  // NaN: not given
        const char* termOnIon;
    } ions[] = {
        {0, 0, 445.34, 2, 1200, "MS:1000042"},
        {0, 1, 445.84, std::nullopt, NAN, "MS:1000633"},  // a possible charge state only
        {1, 0, 600.51, 3, 50, "MS:1000041"},
    };
    for (const std::string& path : kSharedIds) {
        SCOPED_TRACE(path);
        const SpectrumSummary s = MsFileReader(path).spectrum(1);
        ASSERT_EQ(2u, s.precursors.size());
        ASSERT_EQ(2u, s.precursors[0].selectedIons.size());
        ASSERT_EQ(1u, s.precursors[1].selectedIons.size());
        for (const auto& c : ions) {
            SCOPED_TRACE(std::to_string(c.precursor) + "." + std::to_string(c.ion));
            const PrecursorIon& ion = s.precursors[c.precursor].selectedIons[c.ion];
            EXPECT_DOUBLE_EQ(c.mz, ion.mz);
            EXPECT_EQ(c.charge.has_value(), ion.chargeGiven);
            EXPECT_EQ(c.charge.value_or(0), ion.charge);
            // NaN never compares equal to itself, so a missing intensity is checked with isnan
            // instead of EXPECT_DOUBLE_EQ.
            if (std::isnan(c.intensity))
                EXPECT_TRUE(std::isnan(ion.intensity));
            else
                EXPECT_DOUBLE_EQ(c.intensity, ion.intensity);
            // Each selected ion keeps its own terms under the place "selected ion".
            EXPECT_EQ(1u, at(ion.terms, "selected ion", c.termOnIon).size());
        }
        const PrecursorSummary& first = s.precursors[0];
        EXPECT_EQ("scan=79", first.spectrumId);
        EXPECT_DOUBLE_EQ(445.3, first.isolationTarget);
        EXPECT_DOUBLE_EQ(35, first.collisionEnergy);
        EXPECT_EQ("collision-induced dissociation", first.activation);
        const PrecursorSummary& second = s.precursors[1];
        EXPECT_EQ("", second.spectrumId);
        EXPECT_DOUBLE_EQ(600.5, second.isolationTarget);
        EXPECT_TRUE(std::isnan(second.collisionEnergy));
        EXPECT_EQ("high-energy collision-induced dissociation", second.activation);  // MS:1000422 by its 2.30 name
        EXPECT_EQ(1u, at(second.terms, "activation", "MS:1000422").size());
        EXPECT_EQ(1u, at(second.terms, "isolation window", "MS:1000827").size());
        // The first precursor's fields are still its first ion's.
        EXPECT_DOUBLE_EQ(445.34, s.precursorMz);
        EXPECT_EQ(2, s.precursorCharge);
        EXPECT_DOUBLE_EQ(1200, s.precursorIntensity);
        EXPECT_EQ("scan=79", s.precursorId);
        // Spectrum 0 is a precursor scan itself and lists no precursors.
        EXPECT_TRUE(MsFileReader(path).spectrum(0).precursors.empty());
    }
}

// readFormat describes how the reader read the file: format name, version, whether it was indexed,
// and compression. The gzip mzXML copy expects indexed to be unset rather than true or false.
TEST(RunHeader, TheFormatReadBesideTheSourceFiles) {
    const ScratchDir dir("file-statements");
    const struct {
        std::string path;
        const char* name;
        const char* version;
        std::optional<bool> indexed;
        const char* compression;
    } cases[] = {
        {testdataPath("terms/terms.mzML"), "mzML", "1.1.0", false, "none"},
        {testdataPath("terms/terms.mzML.gz"), "mzML", "1.1.0", false, "gzip"},
        {testdataPath("FileConverter_29_output.mzML"), "mzML", "1.1.0", true, "none"},
        {gzipCopyOfTestdata(dir, "FileConverter_29_output.mzML"), "mzML", "1.1.0", true, "gzip"},
        {testdataPath("igzip/tiny3.small.mzML.gz"), "mzML", "1.1.0", false, "self-indexed gzip"},
        {testdataPath("igzip/FileConverter_29_output.small.mzML.gz"), "mzML", "1.1.0", true, "self-indexed gzip"},
        {testdataPath("pyteomics-test.mzXML"), "mzXML", "2.0", true, "none"},
        {testdataPath("MzXMLFile_1.mzXML"), "mzXML", "2.1", false, "none"},  // <indexOffset>0</indexOffset>
        {testdataPath("ids/precursor-without-scan.mzXML"), "mzXML", "3.2", false, "none"},
        {gzipCopyOfTestdata(dir, "pyteomics-test.mzXML"), "mzXML", "2.0", std::nullopt, "gzip"},
        {testdataPath("pyteomics-test.mgf"), "MGF", "", false, "none"},
        {testdataPath("btdx/compounds.xml.gz"), "BTDX", "", false, "gzip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const ReadFormat read = MsFileReader(c.path).run().readFormat;
        EXPECT_EQ(c.name, read.name);
        EXPECT_EQ(c.version, read.version);
        EXPECT_EQ(c.indexed, read.indexed);
        EXPECT_EQ(c.compression, read.compression);
    }
    // The source file's format stays what the file states.
    const RunSummary run = MsFileReader(kSharedIds[0]).run();
    // This file states the mzData format although it is read as mzML. fileFormat keeps the stated
    // name, while readFormat names what was read.
    EXPECT_EQ("PSI mzData file", run.fileFormat);
    EXPECT_EQ("mzML", run.readFormat.name);
}

// Both pre-release files must throw unsupported_format_error with exactly these messages. For the
// unversioned file, the message gives the byte offset of the element that marks it.
TEST(RunHeader, PreReleaseMzMLIsRefusedAsUnsupported) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"ids/mzml-0.99.mzML",
         "[HandlerMSData] mzML 0.99.1, a pre-release form of mzML that kavro does not read (it reads mzML 1.0 and 1.1)."},
        {"ids/mzml-0.99-unversioned.mzML",
         "[HandlerMSData] <instrumentList> at offset 498 belongs to mzML 0.99, a pre-release form of mzML that kavro "
         "does not read (it reads mzML 1.0 and 1.1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = testdataPath(c.file);
        // The braces make MsFileReader{path} a temporary built from path. Written with
        // parentheses, the same statement would declare a new variable named path instead.
        EXPECT_THROW(MsFileReader{path}, kavro::util::unsupported_format_error);
        EXPECT_EQ(c.message, messageOf([&] { MsFileReader{path}; }));
    }
}
