// mzXML header reader and reader: parent files and document ids, instruments, software,
// data processing, the fallback to scanning, and the real mzXML files plain and gzip.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "data/CVTranslator.hpp"
#include "msdata/model/LegacyAdapter_Instrument.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/model/NativeId.hpp"
#include "msdata/mzxml/Reader_mzXML.hpp"
#include "msdata/mzxml/Serializer_mzXML.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"
#include "tests/msdata/mzxml/MzXMLFixtures.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::mzxmltest;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::gzipCopyOfTestdata;

namespace {

// Reads a document's header (and builds its list by scanning) into msd. The list refers
// to msd: copies of msd may look at the list's entries but must not read spectra.
void readHeaderInto(MSData& msd, const std::string& header,
                    const std::vector<std::string>& scans = {scanElement("num=\"1\" peaksCount=\"0\"")}) {
    // The configuration turns indexed off, and the document is built without an <index>, so the
    // serializer builds the spectrum list by scanning. The default single scan, num 1 with no
    // peaks, gives the list exactly one entry, which is why callers can ask for
    // spectrumIdentity(0) or spectrum(0).
    Serializer_mzXML::Config config;
    config.indexed = false;
    Serializer_mzXML(config).read(std::make_shared<std::istringstream>(mzXMLDocument(header, scans, false)), msd);
}

// Returns msd by value. Per the rule on readHeaderInto, callers of this copy only look at list
// entries, such as ids and size. Tests that read a spectrum call readHeaderInto with an MSData of
// their own instead.
MSData readHeader(const std::string& header) {
    MSData msd;
    readHeaderInto(msd, header);
    return msd;
}

// A self-closing parentFile element with a fixed fileSha1 of "abc". Passing an empty fileType
// keeps the attribute with an empty value; that is a different case from leaving it out, and
// EmptyFileTypeIsRead tests both.
std::string parentFile(const std::string& fileName, const std::string& fileType = "RAWData") {
    return "<parentFile fileName=\"" + fileName + "\" fileType=\"" + fileType + "\" fileSha1=\"abc\"/>";
}

// EXPECT_EQ rather than ASSERT_EQ, because ASSERT cannot return a reference. A wrong count is
// reported, and an empty list then makes at(0) throw std::out_of_range, which gtest records as a
// failure.
const InstrumentConfiguration& onlyConfiguration(const MSData& msd) {
    EXPECT_EQ(1u, msd.instrumentConfigurationPtrs.size());
    return *msd.instrumentConfigurationPtrs.at(0);
}

// Casts each component's type to cv::CVID so the result compares directly with a vector built with
// the same casts, as in MsInstrumentTextsAndIgnoredChildren.
std::vector<cv::CVID> componentTypes(const InstrumentConfiguration& ic) {
    std::vector<cv::CVID> types;
    for (const Component& c : ic.componentList) types.push_back(static_cast<cv::CVID>(c.type));
    return types;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Parent files

TEST(SerializerMzXML, ParentFileWithWindowsPath) {
    // The backslash path is split at its last separator: location "C:\data" and name "run1.RAW".
    // The name is also the source file's id, and the document id is the name without its
    // extension.
    const MSData msd = readHeader(
        "<parentFile fileName=\"C:\\data\\run1.RAW\" fileType=\"RAWData\" "
        "fileSha1=\"71be39fb2700ab2f3c8b2234b91274968b6899b1\"/>");
    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    const SourceFile& sf = *msd.fileDescription.sourceFilePtrs[0];
    EXPECT_EQ("run1.RAW", sf.id);
    EXPECT_EQ("run1.RAW", sf.name);
    EXPECT_EQ("C:\\data", sf.location);
    EXPECT_TRUE(sf.hasCVParam(cv::MS_Thermo_RAW_file));
    EXPECT_TRUE(sf.hasCVParam(cv::MS_Thermo_nativeID_format));
    EXPECT_EQ("71be39fb2700ab2f3c8b2234b91274968b6899b1", sf.cvParam(cv::MS_SHA_1).value);
    EXPECT_EQ("run1", msd.id);
    // The spectra are named in that file's native-id format.
    EXPECT_EQ("controllerType=0 controllerNumber=1 scan=1", msd.run.spectrumListPtr->spectrumIdentity(0).id);
}

// File name -> location, name, file type, native-id format and the id part it gives.
TEST(SerializerMzXML, FileTypesNativeIdFormatsAndDocumentIds) {
    // One row per parent fileName: the expected split into location and name, the file-format and
    // native-id-format terms, and the document id. An empty documentId means the path gives no id.
    struct Case {
        const char* fileName;
        const char* location;
        const char* name;
        cv::CVID fileType;
        cv::CVID nativeIdFormat;
        const char* documentId;
    };
    // The rows pin down rules by their expectations. For Waters, Bruker and Agilent files the id
    // comes from an enclosing directory: "run.raw" gives "run" and "s.d" gives "s", while a plain
    // directory such as "x" or "s" gives "". For fid and t2d files the id comes from a directory
    // higher up the path.
    const Case cases[] = {
        {"C:\\data\\run.raw\\_FUNC001.DAT", "C:\\data\\run.raw", "_FUNC001.DAT", cv::MS_Waters_raw_file,
         cv::MS_scan_number_only_nativeID_format, "run"},
        {"D:/x/_FUNC001.DAT", "D:/x", "_FUNC001.DAT", cv::MS_Waters_raw_file, cv::MS_scan_number_only_nativeID_format, ""},
        {"D:/x/sample.wiff", "D:/x", "sample.wiff", cv::MS_ABI_WIFF_file, cv::MS_scan_number_only_nativeID_format,
         "sample"},
        {"/data/run2.raw", "/data", "run2.raw", cv::MS_Thermo_RAW_file, cv::MS_Thermo_nativeID_format, "run2"},
        {"file://HOST/share/x.RAW", "file://HOST/share", "x.RAW", cv::MS_Thermo_RAW_file, cv::MS_Thermo_nativeID_format,
         "x"},
        {"s.mzData", "", "s.mzData", cv::MS_PSI_mzData_file, cv::MS_spectrum_identifier_nativeID_format, "s"},
        {"a/b/c.mzXML", "a/b", "c.mzXML", cv::MS_ISB_mzXML_file, cv::MS_scan_number_only_nativeID_format, "c"},
        {"c.MZ.XML", "", "c.MZ.XML", cv::MS_ISB_mzXML_file, cv::MS_scan_number_only_nativeID_format, "c"},
        {"run.d", "", "run.d", cv::MS_ISB_mzXML_file, cv::MS_scan_number_only_nativeID_format, "run"},
        {"D:/s.d/analysis.yep", "D:/s.d", "analysis.yep", cv::MS_Bruker_Agilent_YEP_file,
         cv::MS_Bruker_Agilent_YEP_nativeID_format, "s"},
        {"D:/s.d/analysis.baf", "D:/s.d", "analysis.baf", cv::MS_Bruker_BAF_file, cv::MS_Bruker_BAF_nativeID_format, "s"},
        {"D:/s/analysis.baf", "D:/s", "analysis.baf", cv::MS_Bruker_BAF_file, cv::MS_Bruker_BAF_nativeID_format, ""},
        {"D:/s.d/AcqData/MSScan.bin", "D:/s.d/AcqData", "MSScan.bin", cv::MS_Agilent_MassHunter_file,
         cv::MS_Agilent_MassHunter_nativeID_format, "s"},
        {"D:/s.d/Other/mspeak.bin", "D:/s.d/Other", "mspeak.bin", cv::MS_Agilent_MassHunter_file,
         cv::MS_Agilent_MassHunter_nativeID_format, ""},
        {"peaks.MGF", "", "peaks.MGF", cv::MS_Mascot_MGF_file, cv::MS_multiple_peak_list_nativeID_format, "peaks"},
        {"D:/data/sample/0_A1/1/1SRef/fid", "D:/data/sample/0_A1/1/1SRef", "fid", cv::MS_Bruker_FID_file,
         cv::MS_scan_number_only_nativeID_format, "sample"},
        {"D:/runs/plate1/MS/A1.t2d", "D:/runs/plate1/MS", "A1.t2d", cv::MS_AB_SCIEX_TOF_TOF_T2D_file,
         cv::MS_scan_number_only_nativeID_format, "plate1"},
        // Parents of types without a native-id rule of their own: the scans' numbers.
        {"D:/x/run.mzML", "D:/x", "run.mzML", cv::MS_mzML_file, cv::MS_scan_number_only_nativeID_format, ""},
        {"notes.txt", "", "notes.txt", cv::CVID_Unknown, cv::MS_no_nativeID_format, ""},
        {"dir/", "", "dir/", cv::CVID_Unknown, cv::MS_no_nativeID_format, ""},
    };
    // Each row is read from a fresh one-parent document. Streaming c.fileName into every
    // expectation shows which row failed.
    for (const Case& c : cases) {
        const MSData msd = readHeader(parentFile(c.fileName));
        ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size()) << c.fileName;
        const SourceFile& sf = *msd.fileDescription.sourceFilePtrs[0];
        EXPECT_EQ(c.location, sf.location) << c.fileName;
        EXPECT_EQ(c.name, sf.name) << c.fileName;
        EXPECT_EQ(c.name, sf.id) << c.fileName;
        // cvParamChild looks up the child term of the given parent term. CVID_Unknown is expected
        // where the file type has no format term, as with "notes.txt" or "dir/".
        EXPECT_EQ(c.fileType, sf.cvParamChild(cv::MS_mass_spectrometer_file_format).cvid) << c.fileName;
        EXPECT_EQ(c.nativeIdFormat, sf.cvParamChild(cv::MS_native_spectrum_identifier_format).cvid) << c.fileName;
        EXPECT_EQ(c.documentId, msd.id) << c.fileName;
    }
}

TEST(SerializerMzXML, DocumentIdFromSeveralFidFilesIsTheirCommonDirectory) {
    // The two fid paths share the text prefix "D:/data/sample/0_A". That prefix does not end on a
    // separator, so the id is taken from the last whole directory before it, "sample".
    const MSData both = readHeader(parentFile("D:/data/sample/0_A1/1/1SRef/fid") +
                                   parentFile("D:/data/sample/0_A2/1/1SRef/fid"));
    EXPECT_EQ(2u, both.fileDescription.sourceFilePtrs.size());
    EXPECT_EQ("sample", both.id);  // common prefix D:/data/sample/0_A
    // Here the common prefix "D:/data/run7/" ends on a slash, so the directory just before the
    // slash, "run7", gives the id.
    const MSData slash = readHeader(parentFile("D:/data/run7/A/x/y/fid") + parentFile("D:/data/run7/B/x/y/fid"));
    EXPECT_EQ("run7", slash.id);  // common prefix D:/data/run7/
    // A raw file names the document first; the fid files keep their own rule.
    const MSData first = readHeader(parentFile("a.raw") + parentFile("b.raw"));
    EXPECT_EQ("a", first.id);
}

TEST(SerializerMzXML, DuplicateParentFilesLeaveTheFirstEntry) {
    // Three parents where the third repeats the first. The expectation is a list holding only the
    // first entry, a.raw, so b.raw is not kept either.
    const MSData msd = readHeader(parentFile("C:/d/a.raw") + parentFile("C:/d/b.raw") + parentFile("C:/d/a.raw"));
    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    EXPECT_EQ("a.raw", msd.fileDescription.sourceFilePtrs[0]->name);
    // The same name in another directory is another file.
    EXPECT_EQ(2u, readHeader(parentFile("C:/d/a.raw") + parentFile("C:/e/a.raw")).fileDescription.sourceFilePtrs.size());
}

// Each row's header must make the read throw exactly this message. messageOrBadCast returns
// what(), so a different exception text, or no exception at all, fails the comparison.
TEST(SerializerMzXML, HeaderErrors) {
    struct Case {
        const char* what;
        std::string header;
        std::string message;
    };
    const Case cases[] = {
        {"fileType other", parentFile("x.raw", "raw"),
         "[Serializer_mzXML::process_parentFile] invalid value for fileType attribute"},
        {"unknown header element", "<bogus/>", "[Serializer_mzXML::Handler_mzXML] Unexpected element name: bogus"},
        {"unknown instrument element", "<msInstrument><msSomething value=\"x\"/></msInstrument>",
         "[Serializer_mzXML::Handler_msInstrument] Unexpected element name: msSomething"},
        {"unknown data processing element", "<dataProcessing><step/></dataProcessing>",
         "[Serializer_mzXML::Handler_dataProcessing] Unexpected element name: step"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, messageOrBadCast([&] { readHeader(c.header); })) << c.what;

    // msd is only a target for the two calls below. Both must fail before anything is read.
    MSData msd;
    // A null shared_ptr stream is rejected with the same message as a stream in a failed state.
    EXPECT_EQ("[Serializer_mzXML::read()] Bad istream.",
              messageOrBadCast([&] { Serializer_mzXML().read(std::shared_ptr<std::istream>(), msd); }));
    // The content is well-formed, and badbit is set by hand, so only the stream state can cause
    // the error.
    auto failed = std::make_shared<std::istringstream>("<mzXML/>");
    failed->setstate(std::ios::badbit);
    EXPECT_EQ("[Serializer_mzXML::read()] Bad istream.", messageOrBadCast([&] { Serializer_mzXML().read(failed, msd); }));
}

// An empty or absent fileType says nothing; the file reads with its parent's native ids.
TEST(SerializerMzXML, EmptyFileTypeIsRead) {
    // The fileType attribute empty and then left out. Both must read without the "invalid value"
    // error, and both must take the Thermo native-id format from the .raw extension.
    for (const std::string& header : {parentFile("x.raw", ""), std::string("<parentFile fileName=\"x.raw\"/>")}) {
        SCOPED_TRACE(header);
        const MSData msd = readHeader(header);
        ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
        EXPECT_EQ(cv::MS_Thermo_nativeID_format,
                  msd.fileDescription.sourceFilePtrs[0]->cvParamChild(cv::MS_native_spectrum_identifier_format).cvid);
    }
}

// A fileType of "other" throws std::runtime_error. The source file appended before the check must
// still be in msd afterwards. The scan list is empty because the read stops in the header.
TEST(SerializerMzXML, InvalidFileTypeKeepsTheAppendedSourceFile) {
    MSData msd;
    Serializer_mzXML::Config config;
    config.indexed = false;
    EXPECT_THROW(Serializer_mzXML(config).read(std::make_shared<std::istringstream>(
                                                   mzXMLDocument(parentFile("x.raw", "other"), {}, false)),
                                               msd),
                 std::runtime_error);
    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    EXPECT_EQ("x.raw", msd.fileDescription.sourceFilePtrs[0]->name);
}

// ---------------------------------------------------------------------------------
// Instruments, software, data processing

TEST(SerializerMzXML, MsInstrumentTextsAndIgnoredChildren) {
    // Besides the five ms* elements, the header carries software, msResolution, operator,
    // nameValue and a comment with nested markup. None of these may throw; compare the unknown
    // msSomething row in HeaderErrors.
    const MSData msd = readHeader(
        "<msInstrument msInstrumentID=\"7\">"
        "<msManufacturer category=\"msManufacturer\" value=\"Acme\"/>"
        "<msModel category=\"msModel\" value=\"XYZ-1\"/>"
        "<msIonisation category=\"msIonisation\" value=\"ESI\"/>"
        "<msMassAnalyzer category=\"msMassAnalyzer\" value=\"Quadrupole Ion Trap\"/>"
        "<msDetector category=\"msDetector\" value=\"Faraday Cup\"/>"
        "<software type=\"acquisition\" name=\"Xcalibur\" version=\"2.0\"/>"
        "<msResolution category=\"msResolution\" value=\"FWHM\"/>"
        "<operator first=\"A\" last=\"B\"/>"
        "<nameValue name=\"URL\" value=\"u\"/>"
        "<comment>Instrument <b>Comment</b></comment>"
        "</msInstrument>");
    const InstrumentConfiguration& ic = onlyConfiguration(msd);
    EXPECT_EQ("7", ic.id);
    // One component each of source, analyzer and detector, in that order, and every one with order
    // 1.
    EXPECT_EQ(std::vector<cv::CVID>({static_cast<cv::CVID>(ComponentType_Source), static_cast<cv::CVID>(ComponentType_Analyzer),
                                     static_cast<cv::CVID>(ComponentType_Detector)}),
              componentTypes(ic));
    for (const Component& c : ic.componentList) EXPECT_EQ(1, c.order);
    data::CVTranslator translator;
    // The adapter is built on a copy; the reads below go through the adapter. Its answers are
    // controlled-vocabulary term names, so "ESI" comes back as "electrospray ionization" and the
    // analyzer and detector texts in lower case.
    InstrumentConfiguration copy = ic;
    LegacyAdapter_Instrument adapter(copy, translator);
    EXPECT_EQ("Acme", adapter.manufacturer());
    EXPECT_EQ("XYZ-1", adapter.model());
    EXPECT_EQ("electrospray ionization", adapter.ionisation());
    EXPECT_EQ("quadrupole ion trap", adapter.analyzer());
    EXPECT_EQ("faraday cup", adapter.detector());
    ASSERT_TRUE(ic.softwarePtr);
    // A software entry's id is its name followed by " software". The name Xcalibur is also
    // recognised as the MS_Xcalibur term.
    EXPECT_EQ("Xcalibur software", ic.softwarePtr->id);
    EXPECT_EQ("2.0", ic.softwarePtr->version);
    EXPECT_TRUE(ic.softwarePtr->hasCVParam(cv::MS_Xcalibur));
}

TEST(SerializerMzXML, InstrumentIds) {
    struct Case {
        const char* attributes;
        const char* id;
    };
    // Attribute precedence is msInstrumentID, then id, then ID. With none of them the id is "IC1".
    const Case cases[] = {{"", "IC1"}, {" msInstrumentID=\"A\" id=\"B\"", "A"}, {" id=\"B\" ID=\"C\"", "B"}, {" ID=\"C\"", "C"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.id, onlyConfiguration(readHeader(std::string("<msInstrument") + c.attributes + "></msInstrument>")).id)
            << c.attributes;
    // An msInstrument followed by an old-style instrument gives two configurations. The second,
    // with no id attribute, is also expected to be "IC1".
    const MSData two = readHeader("<msInstrument/><instrument/>");
    ASSERT_EQ(2u, two.instrumentConfigurationPtrs.size());
    EXPECT_EQ("IC1", two.instrumentConfigurationPtrs[1]->id);
}

TEST(SerializerMzXML, OldInstrumentElementAndTheOrbitrapRule) {
    // The old <instrument> element takes manufacturer, model, ionisation and msType as attributes
    // and may still hold an msDetector child. The three components come from ionisation, msType
    // and the detector.
    const MSData msd = readHeader(
        "<instrument manufacturer=\"Thermo Scientific\" model=\"LTQ Orbitrap XL\" ionisation=\"ESI\" msType=\"FTMS\">"
        "<msDetector value=\"electron multiplier\"/></instrument>");
    InstrumentConfiguration ic = onlyConfiguration(msd);
    EXPECT_EQ(3u, ic.componentList.size());
    // The model text "LTQ Orbitrap XL" is matched to its term. With that model, msType "FTMS"
    // turns into the orbitrap analyzer term.
    EXPECT_TRUE(ic.hasCVParam(cv::MS_LTQ_Orbitrap_XL));
    EXPECT_TRUE(ic.componentList.source(0).hasCVParam(cv::MS_electrospray_ionization));
    EXPECT_TRUE(ic.componentList.analyzer(0).hasCVParam(cv::MS_orbitrap));
    EXPECT_TRUE(ic.componentList.detector(0).hasCVParam(cv::MS_electron_multiplier));

    // Another model keeps the FTMS text.
    InstrumentConfiguration other = onlyConfiguration(
        readHeader("<instrument manufacturer=\"Thermo\" model=\"LTQ FT\" ionisation=\"ESI\" msType=\"FTMS\"/>"));
    // For any other model, such as "LTQ FT", FTMS is not turned into orbitrap.
    EXPECT_FALSE(other.componentList.analyzer(0).hasCVParam(cv::MS_orbitrap));
}

TEST(SerializerMzXML, SoftwareEntriesAreReusedByNameAndVersion) {
    // Entries are keyed by name and version only. Xcalibur 2.0 appears twice but is stored once,
    // 2.1 is new, and ToolA 1 is stored once though its type differs. Entries keep the order in
    // which they were first seen.
    const MSData msd = readHeader(
        "<msInstrument><software type=\"acquisition\" name=\"Xcalibur\" version=\"2.0\"/></msInstrument>"
        "<dataProcessing><software type=\"conversion\" name=\"Xcalibur\" version=\"2.0\"/></dataProcessing>"
        "<dataProcessing><software type=\"conversion\" name=\"Xcalibur\" version=\"2.1\"/></dataProcessing>"
        "<dataProcessing><software type=\"conversion\" name=\"ToolA\" version=\"1\"/></dataProcessing>"
        "<dataProcessing><software type=\"processing\" name=\"ToolB\" version=\"1\"/></dataProcessing>"
        "<dataProcessing><software type=\"processing\" name=\"ToolA\" version=\"1\"/></dataProcessing>");
    std::vector<std::string> ids;
    for (const SoftwarePtr& sw : msd.softwarePtrs) ids.push_back(sw->id + " " + sw->version);
    EXPECT_EQ(std::vector<std::string>({"Xcalibur software 2.0", "Xcalibur software 2.1", "ToolA software 1",
                                        "ToolB software 1"}),
              ids);
    // The instrument's software and the first data processing's software share one pointer, not
    // two equal entries.
    EXPECT_EQ(msd.softwarePtrs[0], onlyConfiguration(msd).softwarePtr);
    // A name without a term is kept with the software's processing method, and the type
    // with it.
    bool foundToolB = false;
    // ToolB's entry is the fourth (index 3). Its processing method keeps the software's name and
    // type as user params because no term is found for the name.
    for (const DataProcessingPtr& dp : msd.dataProcessingPtrs)
        for (const ProcessingMethod& pm : dp->processingMethods)
            if (pm.softwarePtr == msd.softwarePtrs[3]) {
                foundToolB = true;
                EXPECT_EQ("ToolB", pm.userParam("name").value);
                EXPECT_EQ("processing", pm.userParam("type").value);
            }
    EXPECT_TRUE(foundToolB);
}

TEST(SerializerMzXML, DataProcessingSetsCentroidOrProfile) {
    struct Case {
        const char* attributes;
        bool centroid;
    };
    // Only the exact text "1" counts as centroided. An absent attribute, "0" and "true" all give
    // profile, and each case yields exactly one of the two terms.
    const Case cases[] = {{" centroided=\"1\" deisotoped=\"1\"", true}, {"", false}, {" centroided=\"0\"", false},
                          {" centroided=\"true\"", false}};
    for (const Case& c : cases) {
        const MSData msd = readHeader(std::string("<dataProcessing") + c.attributes +
                                      "><processingOperation name=\"p\"/><comment>text</comment></dataProcessing>");
        EXPECT_EQ(c.centroid, msd.fileDescription.fileContent.hasCVParam(cv::MS_centroid_spectrum)) << c.attributes;
        EXPECT_EQ(!c.centroid, msd.fileDescription.fileContent.hasCVParam(cv::MS_profile_spectrum)) << c.attributes;
    }
    // With centroided="1" every spectrum is centroided, whatever the scan says.
    MSData msd;
    // The header's centroided="1" outranks the scan's own centroided="0". Reading spectrum(0)
    // needs msd itself, hence readHeaderInto.
    readHeaderInto(msd, "<dataProcessing centroided=\"1\"/>", {scanElement("num=\"1\" peaksCount=\"0\" centroided=\"0\"")});
    EXPECT_TRUE(msd.run.spectrumListPtr->spectrum(0)->hasCVParam(cv::MS_centroid_spectrum));
}

TEST(SerializerMzXML, HeaderEndsAtTheFirstScanIndexOrSha1) {
    // Elements after the header end are not looked at by the header handlers.
    for (const char* end : {"<scan num=\"1\" peaksCount=\"0\"/><bogus/>", "<index name=\"scan\"/><bogus/>",
                            "<sha1>x</sha1><bogus/>", "<indexOffset>0</indexOffset><bogus/>"}) {
        MSData msd;
        Serializer_mzXML::Config config;
        config.indexed = false;
        // Built directly from kDocumentStart, so msRun and mzXML are never closed and a bogus
        // element follows the marker. The read must still succeed with the parent file recorded,
        // which holds only if the header stops at the marker.
        const std::string doc = std::string(kDocumentStart) + parentFile("a.raw") + end;
        EXPECT_EQ("(no exception)",
                  messageOrBadCast([&] { Serializer_mzXML(config).read(std::make_shared<std::istringstream>(doc), msd); }))
            << end;
        ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
        EXPECT_TRUE(msd.fileDescription.sourceFilePtrs[0]->hasCVParam(cv::MS_Thermo_RAW_file)) << end;
    }
    // Separation and spotting descriptions are passed over with their content.
    const MSData msd = readHeader("<separation><separationTechnique type=\"x\"/></separation>"
                                  "<spotting><plate plateID=\"1\"><spot spotID=\"A1\"/></plate></spotting>");
    EXPECT_EQ(1u, msd.run.spectrumListPtr->size());
}

// ---------------------------------------------------------------------------------
// Reader

TEST(ReaderMzXML, RecognisesItsRoots) {
    Reader_mzXML reader;
    // FileHead carries a name, the first text of the file and a flag. A root of mzXML or msRun
    // after the XML declaration is accepted, mzML is not.
    EXPECT_TRUE(reader.accepts(FileHead("x", "<?xml version=\"1.0\"?>\n<mzXML xmlns=\"a\">", false)));
    EXPECT_TRUE(reader.accepts(FileHead("x", "<?xml version=\"1.0\"?><msRun>", false)));
    EXPECT_FALSE(reader.accepts(FileHead("x", "<?xml version=\"1.0\"?><mzML>", false)));
}

TEST(ReaderMzXML, UnusableStoredIndexIsReplacedByAScanWithoutDoublingTheHeader) {
    // MzXMLFile_1.mzXML stores <indexOffset>0</indexOffset>.
    MSDataFile msd(testdataPath("MzXMLFile_1.mzXML"));
    ASSERT_EQ(3u, msd.fileDescription.sourceFilePtrs.size());
    EXPECT_EQ("File_test_1.raw", msd.fileDescription.sourceFilePtrs[0]->name);
    EXPECT_EQ("File_test_2.raw", msd.fileDescription.sourceFilePtrs[1]->name);
    // Besides the two parent files, the file being read is itself listed last, typed as mzXML with
    // scan-number-only native ids.
    EXPECT_EQ("MzXMLFile_1.mzXML", msd.fileDescription.sourceFilePtrs[2]->name);
    EXPECT_TRUE(msd.fileDescription.sourceFilePtrs[2]->hasCVParam(cv::MS_ISB_mzXML_file));
    EXPECT_TRUE(msd.fileDescription.sourceFilePtrs[2]->hasCVParam(cv::MS_scan_number_only_nativeID_format));
    EXPECT_EQ(1u, msd.instrumentConfigurationPtrs.size());
    std::vector<std::string> software;
    for (const SoftwarePtr& sw : msd.softwarePtrs) software.push_back(sw->id);
    ASSERT_EQ(4u, software.size());
    EXPECT_EQ("MS-Z software", software[0]);
    EXPECT_EQ("MS-X software", software[1]);
    EXPECT_EQ("MS-Y software", software[2]);
    // The fourth software entry's id starts with "kavro_"; find returning 0 checks the prefix
    // only.
    EXPECT_EQ(0u, software[3].find("kavro_"));
    EXPECT_EQ(3u, msd.dataProcessingPtrs.size());  // one per software named only by text
    EXPECT_EQ(4u, msd.run.spectrumListPtr->size());
    EXPECT_EQ("MzXMLFile_1", msd.run.id);
}

TEST(ReaderMzXML, StoredIndexOfAFileIsUsedAndAStaleOneFallsBackToScanning) {
    ScratchDir dir;
    std::vector<std::int64_t> offsets;
    // The 600-dash comment pushes the scans further into the document. The index ids "3" and "4"
    // match the scans' num attributes.
    const std::string header = parentFile("run.mzXML", "processedData") + "<!--" + std::string(600, '-') + "-->";
    const std::vector<std::string> scans = {scanElement("num=\"3\" peaksCount=\"1\" retentionTime=\"PT1S\"", peaksElement({1, 2})),
                                            scanElement("num=\"4\" peaksCount=\"1\" retentionTime=\"PT2S\"", peaksElement({3, 4}))};
    // offsets receives the byte position where each <scan> starts. These are the values written
    // into <offset>, and the positions the list must report.
    const std::string doc = mzXMLDocument(header, scans, true, {"3", "4"}, &offsets);
    // The same document is read plain and gzip-compressed. Positions refer to the uncompressed
    // text in both cases.
    for (const std::string& path : {dir.write("indexed.mzXML", doc), dir.writeGz("indexed.mzXML.gz", doc)}) {
        MSDataFile msd(path);
        const SpectrumList& sl = *msd.run.spectrumListPtr;
        ASSERT_EQ(2u, sl.size()) << path;
        EXPECT_EQ("scan=4", sl.spectrumIdentity(1).id);
        EXPECT_EQ(offsets[1], sl.spectrumIdentity(1).sourceFilePosition);
        // spectrum(1, true) decodes the peaks: the m/z array of scan 4 is {3}, the first value of
        // its pair {3, 4}.
        EXPECT_EQ(std::vector<double>({3}), sl.spectrum(1, true)->getMZArray()->data);
        EXPECT_EQ(2u, msd.fileDescription.sourceFilePtrs.size());
    }
    // An index offset past the end of the file: read by scanning, the header once.
    std::string stale = doc;
    // 13 is the length of "<indexOffset>". The number up to the next '<' is replaced by 99999999,
    // far beyond the document's size.
    const std::size_t at = stale.find("<indexOffset>") + 13;
    stale.replace(at, stale.find('<', at) - at, "99999999");
    for (const std::string& path : {dir.write("stale.mzXML", stale), dir.writeGz("stale.mzXML.gz", stale)}) {
        MSDataFile msd(path);
        ASSERT_EQ(2u, msd.run.spectrumListPtr->size()) << path;
        // Scanning finds the same scan starts that the index would have given, and the header is
        // still read only once.
        EXPECT_EQ(offsets[0], msd.run.spectrumListPtr->spectrumIdentity(0).sourceFilePosition);
        EXPECT_EQ(2u, msd.fileDescription.sourceFilePtrs.size()) << path;
    }
}

// ---------------------------------------------------------------------------------
// Real files

namespace {

// The values checkScans compares for one spectrum, where offset is the expected
// sourceFilePosition.
struct ExpectedScan {
    std::string scanNumber;
    int msLevel;
    double retentionTime;  // seconds
    std::int64_t offset;
    std::vector<double> mz;
    std::vector<double> intensity;
    std::vector<double> precursorMz;  // one per precursor
};

// Values decoded by hand from the files' base64 texts (network-order floats or
// doubles, zlib where marked).
const std::vector<double> kMz5 = {100, 110, 120, 130, 140};
const std::vector<double> kIntensity5 = {100, 200, 300, 200, 100};

// The compressed file shares the first scan's position, 1851. Later positions grow because its
// zlib peak texts are longer. Scan 13 is the MS2 scan, with three precursors.
std::vector<ExpectedScan> mzXMLFile1(bool compressed) {
    const std::int64_t o[] = {1851, 2172, 2371, 2585};
    const std::int64_t c[] = {1851, 2208, 2434, 2659};
    const std::int64_t* p = compressed ? c : o;
    return {{"10", 1, 60, p[0], {120}, {100}, {}},
            {"11", 1, 120, p[1], {110, 120, 130}, {100, 200, 100}, {}},
            {"12", 1, 180, p[2], kMz5, kIntensity5, {}},
            {"13", 2, 5, p[3], kMz5, kIntensity5, {101, 201, 301}}};
}

// Each spectrum is read twice, without and with binary data. The metadata must agree both times;
// arrays are compared only when binary is read, while defaultArrayLength must match the peak count
// either way.
void checkScans(const std::string& path, const std::vector<ExpectedScan>& expected) {
    MSDataFile msd(path);
    const SpectrumList& sl = *msd.run.spectrumListPtr;
    const cv::CVID format = nativeIdFormat(msd);
    ASSERT_EQ(expected.size(), sl.size()) << path;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedScan& e = expected[i];
        for (bool binary : {false, true}) {
            SpectrumPtr s = sl.spectrum(i, binary);
            // The id is turned back into a scan number through the file's native-id format, and
            // find must map the same id back to index i.
            EXPECT_EQ(e.scanNumber, nativeIdToScanNumber(format, s->id)) << path << " " << i;
            EXPECT_EQ(i, sl.find(s->id));
            EXPECT_EQ(e.msLevel, s->cvParam(cv::MS_ms_level).valueAs<int>()) << path << " " << i;
            EXPECT_EQ(e.retentionTime, s->scanList.scans.at(0).cvParam(cv::MS_scan_start_time).timeInSeconds())
                << path << " " << i;
            EXPECT_EQ(e.offset, s->sourceFilePosition) << path << " " << i;
            EXPECT_EQ(e.offset, sl.spectrumIdentity(i).sourceFilePosition) << path << " " << i;
            EXPECT_EQ(e.mz.size(), s->defaultArrayLength) << path << " " << i;
            if (binary) {
                EXPECT_EQ(e.mz, s->getMZArray()->data) << path << " " << i;
                EXPECT_EQ(e.intensity, s->getIntensityArray()->data) << path << " " << i;
            }
            std::vector<double> precursors;
            // One m/z per precursor, taken from its first selected ion, in file order.
            for (const Precursor& p : s->precursors)
                precursors.push_back(p.selectedIons.at(0).cvParam(cv::MS_selected_ion_m_z).valueAs<double>());
            EXPECT_EQ(e.precursorMz, precursors) << path << " " << i;
        }
    }
}

// Everything a list gives for each spectrum, as text, for comparing plain and gzip.
std::string listSummary(const std::string& path) {
    // The spectrum id, position, peak count, the cvParams of the spectrum, its first scan and each
    // precursor's first ion, then both arrays. Any difference between two reads shows up as
    // different text.
    MSDataFile msd(path);
    std::ostringstream out;
    const SpectrumList& sl = *msd.run.spectrumListPtr;
    out << sl.size() << "\n";
    for (std::size_t i = 0; i < sl.size(); ++i) {
        SpectrumPtr s = sl.spectrum(i, true);
        out << s->id << " " << s->sourceFilePosition << " " << s->defaultArrayLength;
        for (const CVParam& p : s->cvParams) out << " " << p.cvid << "=" << p.value;
        for (const CVParam& p : s->scanList.scans.at(0).cvParams) out << " " << p.cvid << "=" << p.value;
        for (const Precursor& p : s->precursors)
            for (const CVParam& c : p.selectedIons.at(0).cvParams) out << " " << c.cvid << "=" << c.value;
        for (double v : s->getMZArray()->data) out << " " << v;
        for (double v : s->getIntensityArray()->data) out << " " << v;
        out << "\n";
    }
    return out.str();
}

}  // namespace

TEST(ReaderMzXML, RealFileMzXMLFile1) {
    // The compressed variant must decode to the same peaks; only the offsets differ.
    checkScans(testdataPath("MzXMLFile_1.mzXML"), mzXMLFile1(false));
    checkScans(testdataPath("MzXMLFile_1_compressed.mzXML"), mzXMLFile1(true));

    MSDataFile msd(testdataPath("MzXMLFile_1.mzXML"));
    // Two data processings, the second centroided: both terms in the file content, and
    // every spectrum centroided.
    EXPECT_TRUE(msd.fileDescription.fileContent.hasCVParam(cv::MS_profile_spectrum));
    EXPECT_TRUE(msd.fileDescription.fileContent.hasCVParam(cv::MS_centroid_spectrum));
    EXPECT_TRUE(msd.run.spectrumListPtr->spectrum(0)->hasCVParam(cv::MS_centroid_spectrum));
    const InstrumentConfiguration& ic = *msd.instrumentConfigurationPtrs.at(0);
    // No instrument id in the file gives "IC1". Each scan points at the configuration in msd
    // itself, the same pointer and not a copy.
    EXPECT_EQ("IC1", ic.id);
    EXPECT_EQ(ic.id, msd.run.spectrumListPtr->spectrum(0)->scanList.scans[0].instrumentConfigurationPtr->id);
    EXPECT_EQ(msd.instrumentConfigurationPtrs[0],
              msd.run.spectrumListPtr->spectrum(0)->scanList.scans[0].instrumentConfigurationPtr);
    EXPECT_EQ("MS-Z software", ic.softwarePtr->id);
    // The nested MS2 scan's precursors.
    SpectrumPtr ms2 = msd.run.spectrumListPtr->spectrum(3);
    ASSERT_EQ(3u, ms2->precursors.size());
    // Precursor values keep the file's text, such as "200.0", rather than a reformatted number.
    EXPECT_EQ("200.0", ms2->precursors[1].selectedIons[0].cvParam(cv::MS_peak_intensity).value);
    EXPECT_EQ("2", ms2->precursors[1].selectedIons[0].cvParam(cv::MS_charge_state).value);
    EXPECT_TRUE(ms2->precursors[0].activation.hasCVParam(cv::MS_collision_induced_dissociation));
}

TEST(ReaderMzXML, RealFileMzXMLFile3With64BitPeaksAndDurations) {
    // Scan 1's text QvAAAELIAA1= ends in a group with a non-zero bit after the last
    // byte: 42F00000 42C8000D.
    checkScans(testdataPath("MzXMLFile_3_64bit.mzXML"),
               {{"1", 1, 1, 1300, {120}, {100.0000991821289}, {}},
                {"2", 1, 121, 1492, {110, 120, 130}, {100, 200, 100}, {}},
                {"3", 1, 3661, 1762, kMz5, kIntensity5, {}}});
    MSDataFile msd(testdataPath("MzXMLFile_3_64bit.mzXML"));
    const SpectrumList& sl = *msd.run.spectrumListPtr;
    // Polarity is set on the spectrum, while zoom scan is set on its scan entry.
    EXPECT_TRUE(sl.spectrum(1)->hasCVParam(cv::MS_positive_scan));
    EXPECT_TRUE(sl.spectrum(2)->hasCVParam(cv::MS_negative_scan));
    EXPECT_TRUE(sl.spectrum(2)->scanList.scans[0].hasCVParam(cv::MS_zoom_scan));
    const SpectrumPtr s = sl.spectrum(1);
    // The first scan window's lower and upper limits, read from the second spectrum.
    const ScanWindow& w = s->scanList.scans[0].scanWindows.at(0);
    EXPECT_EQ(110.0, w.cvParam(cv::MS_scan_window_lower_limit).valueAs<double>());
    EXPECT_EQ(130.0, w.cvParam(cv::MS_scan_window_upper_limit).valueAs<double>());
}

TEST(ReaderMzXML, RealFilePyteomics) {
    const std::string path = testdataPath("pyteomics-test.mzXML");
    MSDataFile msd(path);
    const SpectrumList& sl = *msd.run.spectrumListPtr;
    // The stored index points past the end of the file: the scans come from scanning,
    // the MS2 scan nested in the MS1 scan.
    ASSERT_EQ(2u, sl.size());
    // The parent is a .RAW file, so ids use the Thermo format. Scan 20 is the MS2 scan nested
    // inside scan 19.
    EXPECT_EQ("controllerType=0 controllerNumber=1 scan=19", sl.spectrumIdentity(0).id);
    EXPECT_EQ("controllerType=0 controllerNumber=1 scan=20", sl.spectrumIdentity(1).id);
    EXPECT_EQ(1211, sl.spectrumIdentity(0).sourceFilePosition);
    EXPECT_EQ(15570, sl.spectrumIdentity(1).sourceFilePosition);
    EXPECT_EQ("ICAT_test3.RAW", msd.fileDescription.sourceFilePtrs.at(0)->name);
    EXPECT_EQ("file://PROTEOMICSDEV01/Inetpub/wwwroot/ISB/data/class/day1/runsearch",
              msd.fileDescription.sourceFilePtrs.at(0)->location);

    SpectrumPtr ms1 = sl.spectrum(0, true);
    EXPECT_EQ(1313u, ms1->defaultArrayLength);
    const std::vector<double>& mz = ms1->getMZArray()->data;
    const std::vector<double>& intensity = ms1->getIntensityArray()->data;
    ASSERT_EQ(1313u, mz.size());
    // 32-bit floats widen to doubles exactly, so exact EXPECT_EQ comparisons are used. The sums
    // are accumulated in index order, so they are exact as well.
    EXPECT_EQ(400.38958740234375, mz[0]);
    EXPECT_EQ(11411.0, intensity[0]);
    EXPECT_EQ(1019.911865234375, mz[656]);
    EXPECT_EQ(7733.0, intensity[656]);
    EXPECT_EQ(1795.557373046875, mz[1312]);
    EXPECT_EQ(3686.0, intensity[1312]);
    double mzSum = 0, intensitySum = 0;
    for (std::size_t k = 0; k < mz.size(); ++k) {
        mzSum += mz[k];
        intensitySum += intensity[k];
    }
    EXPECT_EQ(1360456.5668945312, mzSum);
    EXPECT_EQ(16675526.0, intensitySum);
    EXPECT_EQ(353.43, ms1->scanList.scans[0].cvParam(cv::MS_scan_start_time).timeInSeconds());
    EXPECT_TRUE(ms1->hasCVParam(cv::MS_positive_scan));
    EXPECT_TRUE(ms1->hasCVParam(cv::MS_centroid_spectrum));  // <dataProcessing centroided="1">
    // The total ion current keeps the file's text, while valueAs parses it to 1.66755e7.
    EXPECT_EQ("1.66755e+007", ms1->cvParam(cv::MS_total_ion_current).value);
    EXPECT_EQ(1.66755e7, ms1->cvParam(cv::MS_total_ion_current).valueAs<double>());

    SpectrumPtr ms2 = sl.spectrum(1, true);
    EXPECT_EQ("2", ms2->cvParam(cv::MS_ms_level).value);
    EXPECT_EQ(43u, ms2->defaultArrayLength);
    EXPECT_EQ(223.08883666992188, ms2->getMZArray()->data.at(0));
    EXPECT_EQ(3071.0, ms2->getIntensityArray()->data.at(0));
    EXPECT_EQ(370.48370361328125, ms2->getMZArray()->data.at(21));
    EXPECT_EQ(531.078369140625, ms2->getMZArray()->data.at(42));
    EXPECT_EQ(1880.0, ms2->getIntensityArray()->data.at(42));
    EXPECT_EQ(356.68, ms2->scanList.scans[0].cvParam(cv::MS_scan_start_time).timeInSeconds());
    ASSERT_EQ(1u, ms2->precursors.size());
    const SelectedIon& ion = ms2->precursors[0].selectedIons.at(0);
    EXPECT_EQ("445.35", ion.cvParam(cv::MS_selected_ion_m_z).value);
    EXPECT_EQ("120053", ion.cvParam(cv::MS_peak_intensity).value);
    EXPECT_EQ("35", ms2->precursors[0].activation.cvParam(cv::MS_collision_energy).value);

    // Instrument and software of the header.
    data::CVTranslator translator;
    // A copy, because the adapter works on the configuration it is given.
    InstrumentConfiguration ic = *msd.instrumentConfigurationPtrs.at(0);
    LegacyAdapter_Instrument adapter(ic, translator);
    EXPECT_EQ("LCQ Deca", adapter.model());
    EXPECT_EQ("electrospray ionization", adapter.ionisation());
    EXPECT_TRUE(ic.softwarePtr->hasCVParam(cv::MS_Xcalibur));
    EXPECT_EQ("1.3 alpha 8", ic.softwarePtr->version);
}

TEST(ReaderMzXML, GzipFilesReadLikeThePlainOnes) {
    ScratchDir dir;
    for (const char* name : {"MzXMLFile_1.mzXML", "MzXMLFile_1_compressed.mzXML", "MzXMLFile_3_64bit.mzXML",
                             "pyteomics-test.mzXML"}) {
        const std::string plain = testdataPath(name);
        // gzipCopyOfTestdata writes a gzip copy of the test file into the scratch directory. Equal
        // summaries mean every field read from the spectra matches the plain read.
        const std::string gz = gzipCopyOfTestdata(dir, name);
        EXPECT_EQ(listSummary(plain), listSummary(gz)) << name;
    }
}
