// The mzML element handlers and read operations: header lists, spectra and
// chromatograms of both schema generations, binary arrays and their checks, and the
// failures of each handler.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "cv/CVTermInfo.hpp"
#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/mzml/ChromatogramList_mzML.hpp"
#include "msdata/mzml/IO_mzML.hpp"
#include "msdata/mzml/Handlers.hpp"
#include "msdata/mzml/Serializer_mzML.hpp"
#include "msdata/model/SpectrumListSimple.hpp"
#include "msdata/mzml/SpectrumList_mzML.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/ZstdEncodings.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using namespace kavro::cv;
using namespace kavro::mzmltest;
using kavro::minimxml::SAXParser::Attributes;
using kavro::testsupport::messageOfClass;
using kavro::testsupport::runtimeErrorOf;

namespace {

// Parses the text as a whole document into a fresh MSData and returns it by value. The flag
// defaults to IgnoreSpectrumList, which stops the parse at the spectrum list, so the run's
// spectrum list stays null (see the end of the first header test). IO::ReadSpectrumList instead
// fills in-memory lists with every spectrum and chromatogram.
MSData readHeader(const std::string& text, IO::SpectrumListFlag flag = IO::IgnoreSpectrumList) {
    std::istringstream is(text);
    MSData msd;
    IO::read(is, msd, flag);
    return msd;
}

// Reads a single spectrum element, not a document. The version selects the schema rules: 0 reads
// by mzML 1.1 names and ignores nativeID, and 1 accepts the 1.0 names and turns nativeID into the
// id. With getBinaryData false the parse ends at the first array. Passing msd lets
// referenceableParamGroupRef resolve to the document's groups; without it they stay id-only stubs.
Spectrum readSpectrum(const std::string& text, bool getBinaryData = true, int version = 0,
                      const MSData* msd = nullptr) {
    std::istringstream is(text);
    Spectrum s;
    IO::read(is, s, getBinaryData, version, msd);
    return s;
}

// A spectrum with one array whose start tag attributes, parameters and text are given.
std::string spectrumWithArray(const std::string& arrayAttributes, const std::string& parameters,
                              const std::string& text, const std::string& defaultArrayLength = "2") {
    // arrayAttributes is pasted directly after the tag name, so it must start with a blank. For
    // example, " encodedLength=\"12\"" gives <binaryDataArray encodedLength="12">. The default
    // defaultArrayLength of "2" matches the two values most decoding cases expect, and the binary
    // text goes in unchanged, so callers control whitespace and invalid characters.
    return "<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"" + defaultArrayLength + "\">\n" +
           "<binaryDataArrayList count=\"1\">\n<binaryDataArray" + arrayAttributes + ">\n" + parameters +
           "<binary>" + text + "</binary>\n</binaryDataArray>\n</binaryDataArrayList>\n</spectrum>\n";
}

// Parameter set shared by the tests that read a 64-bit, zlib-compressed array. The case names that
// use it ("64-bit zlib", "zlib text in indented lines") show this, and MS:1000523 is the term the
// first header test checks as MS_64_bit_float.
const std::string k64Zlib =
    "<cvParam accession=\"MS:1000514\"/><cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000574\"/>\n";

// ---------------------------------------------------------------------------------
// Document header

TEST(MzMLHeader, ReadsEveryHeaderListAndResolvesTheReferences) {
    // One document that declares every header list once and then refers across them. The source
    // file, software, scan settings, instrument configuration, data processing and run all point
    // at entries declared earlier. The outer param group refers to the inner one, so resolution
    // has to follow a chain. Several ids carry the _x0020_ escape, which the reader decodes on
    // referenced objects.
    const std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<mzML accession=\"PXD1\" id=\"doc_x0020_1\" version=\"1.1.0\">\n"
        "<cvList count=\"1\"><cv id=\"MS\" fullName=\"ontology\" version=\"4.1\" URI=\"http://x/ms.obo\"/></cvList>\n"
        "<fileDescription>\n"
        " <fileContent><cvParam accession=\"MS:1000580\"/></fileContent>\n"
        " <sourceFileList count=\"1\">\n"
        "  <sourceFile id=\"sf_x0020_1\" name=\"a.raw\" location=\"file:///data\">\n"
        "   <cvParam accession=\"MS:1000768\"/>\n"
        "  </sourceFile>\n"
        " </sourceFileList>\n"
        " <contact><cvParam accession=\"MS:1000586\" value=\"A. Person\"/></contact>\n"
        "</fileDescription>\n"
        "<referenceableParamGroupList count=\"2\">\n"
        " <referenceableParamGroup id=\"inner\"><cvParam accession=\"MS:1000523\"/></referenceableParamGroup>\n"
        " <referenceableParamGroup id=\"outer\"><referenceableParamGroupRef ref=\"inner\"/>"
        "<userParam name=\"u\" value=\"7\" type=\"xsd:int\" unitAccession=\"UO:0000010\"/></referenceableParamGroup>\n"
        "</referenceableParamGroupList>\n"
        "<sampleList count=\"1\"><sample id=\"sa1\" name=\"blood\"><cvParam accession=\"MS:1000004\" value=\"2\" "
        "unitAccession=\"UO:0000021\"/></sample></sampleList>\n"
        "<softwareList count=\"2\">\n"
        " <software id=\"sw_x0020_1\" version=\"2.1\"><cvParam accession=\"MS:1000799\" value=\"tool\"/></software>\n"
        " <software id=\"sw2\" version=\"3\"/>\n"
        "</softwareList>\n"
        "<scanSettingsList count=\"1\"><scanSettings id=\"ss1\">\n"
        " <sourceFileRefList count=\"1\"><sourceFileRef ref=\"sf_x0020_1\"/></sourceFileRefList>\n"
        " <targetList count=\"1\"><target><cvParam accession=\"MS:1000744\" value=\"445.3\"/></target></targetList>\n"
        "</scanSettings></scanSettingsList>\n"
        "<instrumentConfigurationList count=\"1\">\n"
        " <instrumentConfiguration id=\"ic1\">\n"
        "  <referenceableParamGroupRef ref=\"outer\"/>\n"
        "  <componentList count=\"3\">\n"
        "   <source order=\"0x3\"><cvParam accession=\"MS:1000073\"/></source>\n"
        "   <analyzer order=\"2\"><cvParam accession=\"MS:1000484\"/></analyzer>\n"
        "   <detector><cvParam accession=\"MS:1000624\"/></detector>\n"
        "  </componentList>\n"
        "  <softwareRef ref=\"sw_x0020_1\"/>\n"
        " </instrumentConfiguration>\n"
        "</instrumentConfigurationList>\n"
        "<dataProcessingList count=\"1\"><dataProcessing id=\"dp1\">\n"
        " <processingMethod order=\"5\" softwareRef=\"sw2\"><cvParam accession=\"MS:1000544\"/></processingMethod>\n"
        " <processingMethod order=\"6\"/>\n"
        "</dataProcessing></dataProcessingList>\n"
        "<run id=\"run_x0020_1\" startTimeStamp=\"2024-01-02T03:04:05Z\" defaultInstrumentConfigurationRef=\"ic1\" "
        "sampleRef=\"sa1\" defaultSourceFileRef=\"sf_x0020_1\">\n"
        " <cvParam accession=\"MS:1000857\" value=\"run attribute\"/>\n"
        " <spectrumList count=\"1\"><spectrum index=\"0\" id=\"x\" defaultArrayLength=\"0\"/></spectrumList>\n"
        "</run>\n</mzML>\n";
    // Read with the default flag, so the header lists and run attributes are filled but the single
    // spectrum in the list is not parsed.
    const MSData msd = readHeader(text);

    EXPECT_EQ("PXD1", msd.accession);
    EXPECT_EQ("doc_x0020_1", msd.id);  // the document id is stored as read
    EXPECT_EQ("1.1.0", msd.version());
    ASSERT_EQ(1u, msd.cvs.size());
    EXPECT_EQ("MS", msd.cvs[0].id);
    EXPECT_EQ("ontology", msd.cvs[0].fullName);
    EXPECT_EQ("4.1", msd.cvs[0].version);
    EXPECT_EQ("http://x/ms.obo", msd.cvs[0].URI);

    EXPECT_TRUE(msd.fileDescription.fileContent.hasCVParam(MS_MSn_spectrum));
    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    const SourceFilePtr sf = msd.fileDescription.sourceFilePtrs[0];
    EXPECT_EQ("sf 1", sf->id);
    EXPECT_EQ("a.raw", sf->name);
    EXPECT_EQ("file:///data", sf->location);
    EXPECT_TRUE(sf->hasCVParam(MS_Thermo_nativeID_format));
    ASSERT_EQ(1u, msd.fileDescription.contacts.size());
    EXPECT_EQ("A. Person", msd.fileDescription.contacts[0].cvParam(MS_contact_name).value);

    ASSERT_EQ(2u, msd.paramGroupPtrs.size());
    ASSERT_EQ(1u, msd.paramGroupPtrs[1]->paramGroupPtrs.size());
    // Pointer equality: the group reference inside "outer" resolves to the same shared object as
    // the declared "inner" group, not to a copy or a stub.
    EXPECT_EQ(msd.paramGroupPtrs[0], msd.paramGroupPtrs[1]->paramGroupPtrs[0]);  // resolved
    ASSERT_EQ(1u, msd.paramGroupPtrs[1]->userParams.size());
    // A userParam carries its name, value, type and unit. unitAccession UO:0000010 is looked up
    // and compared as UO_second.
    EXPECT_EQ(data::UserParam("u", "7", "xsd:int", UO_second), msd.paramGroupPtrs[1]->userParams[0]);

    ASSERT_EQ(1u, msd.samplePtrs.size());
    EXPECT_EQ("blood", msd.samplePtrs[0]->name);
    // The sample's cvParam keeps value "2", and its unitAccession UO:0000021 resolves to UO_gram.
    EXPECT_EQ(CVParam(MS_sample_mass, "2", UO_gram), msd.samplePtrs[0]->cvParams.at(0));

    ASSERT_EQ(2u, msd.softwarePtrs.size());
    EXPECT_EQ("sw 1", msd.softwarePtrs[0]->id);
    EXPECT_EQ("2.1", msd.softwarePtrs[0]->version);

    ASSERT_EQ(1u, msd.scanSettingsPtrs.size());
    const ScanSettings& ss = *msd.scanSettingsPtrs[0];
    EXPECT_EQ("ss1", ss.id);
    ASSERT_EQ(1u, ss.sourceFilePtrs.size());
    // The scan settings' sourceFileRef, written with the escaped id, resolves to the very object
    // held in the file description.
    EXPECT_EQ(sf, ss.sourceFilePtrs[0]);
    ASSERT_EQ(1u, ss.targets.size());
    EXPECT_EQ("445.3", ss.targets[0].cvParam(MS_selected_ion_m_z).value);

    ASSERT_EQ(1u, msd.instrumentConfigurationPtrs.size());
    const InstrumentConfiguration& ic = *msd.instrumentConfigurationPtrs[0];
    // The instrument configuration holds no data-type term itself. hasCVParam finds
    // MS_64_bit_float by descending from the configuration into outer and from there into inner,
    // so lookups follow nested group references.
    EXPECT_TRUE(ic.hasCVParam(MS_64_bit_float));  // through outer -> inner
    ASSERT_EQ(3u, ic.componentList.size());
    EXPECT_EQ(ComponentType_Source, ic.componentList[0].type);
    // The order attribute is parsed with base 0, so the 0x prefix is honoured and "0x3" yields 3.
    EXPECT_EQ(3, ic.componentList[0].order);  // "0x3": base 0
    EXPECT_EQ(ComponentType_Analyzer, ic.componentList[1].type);
    EXPECT_EQ(2, ic.componentList[1].order);
    EXPECT_EQ(ComponentType_Detector, ic.componentList[2].type);
    // The detector has no order attribute, and the test expects 1 for it, not its position among
    // the components.
    EXPECT_EQ(1, ic.componentList[2].order);  // no order attribute
    // detector(0) picks the first component of detector type, here the third entry of the list.
    EXPECT_TRUE(ic.componentList.detector(0).hasCVParam(MS_inductive_detector));
    EXPECT_EQ(msd.softwarePtrs[0], ic.softwarePtr);

    ASSERT_EQ(1u, msd.dataProcessingPtrs.size());
    const DataProcessing& dp = *msd.dataProcessingPtrs[0];
    ASSERT_EQ(2u, dp.processingMethods.size());
    EXPECT_EQ(5, dp.processingMethods[0].order);
    EXPECT_EQ(msd.softwarePtrs[1], dp.processingMethods[0].softwarePtr);
    // The second method names no software. In a 1.1 document nothing is inherited from the data
    // processing, so the pointer stays null.
    EXPECT_FALSE(dp.processingMethods[1].softwarePtr);  // 1.1: no default software

    // The run id is decoded like the other ids, so run_x0020_1 reads as "run 1".
    EXPECT_EQ("run 1", msd.run.id);
    EXPECT_EQ("2024-01-02T03:04:05Z", msd.run.startTimeStamp);
    EXPECT_EQ(msd.instrumentConfigurationPtrs[0], msd.run.defaultInstrumentConfigurationPtr);
    EXPECT_EQ(msd.samplePtrs[0], msd.run.samplePtr);
    EXPECT_EQ(sf, msd.run.defaultSourceFilePtr);
    EXPECT_EQ("run attribute", msd.run.cvParam(MS_run_attribute).value);
    // The parse stopped at the spectrum list.
    EXPECT_FALSE(msd.run.spectrumListPtr);
}

TEST(MzMLHeader, SchemaLocationOutranksTheVersionAttribute) {
    // Each case gives the root element's attributes, the version text msd.version() must report,
    // and the id the spectrum must end up with. Under 1.0 rules the numeric nativeID "123"
    // rewrites the id to "scan=123"; under 1.1 rules the id "S1" stays.
    struct Case {
        std::string attributes;
        std::string versionText;
        std::string spectrumId;  // of a spectrum with id "S1" and nativeID "123"
    } cases[] = {
        {" version=\"1.1.0\"", "1.1.0", "S1"},
        {"", "1.1.0", "S1"},  // neither: the document's default
        {" version=\"1.0.0\"", "1.0.0", "scan=123"},
        {" xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.0.0.xsd\""
         " version=\"1.1.0\"",
         "1.0.0", "scan=123"},
        {" xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd\""
         " version=\"1.0.0\"",
         "1.1.0", "S1"},
        {" xsi:schemaLocation=\"mzML1.0.0.xsd\"", "1.0.0", "scan=123"},  // no blank: the whole text
        {" xsi:schemaLocation=\"ns x/abcdefg\"", "efg", "S1"},           // 4 to 7 characters
        {" xsi:schemaLocation=\"ns x/mzML1.0\"", "1.0", "scan=123"},
    };
    // The cases show that xsi:schemaLocation decides the version whenever present, even against a
    // contradicting version attribute. Without either, the document's default "1.1.0" applies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Read with ReadSpectrumList so the spectrum is actually parsed and the nativeID rule of
        // the chosen version shows in its id.
        const MSData msd = readHeader("<mzML" + c.attributes +
                                          "><run id=\"r\"><spectrumList count=\"1\">"
                                          "<spectrum index=\"0\" id=\"S1\" nativeID=\"123\" defaultArrayLength=\"0\"/>"
                                          "</spectrumList></run></mzML>",
                                      IO::ReadSpectrumList);
        EXPECT_EQ(c.versionText, msd.version());
        // schemaVersion is expected to be 1 exactly when the version text begins with "1.0", else
        // 0. For example, "1.0.0" and "1.0" give 1, while "1.1.0" and "efg" give 0.
        EXPECT_EQ(c.versionText.compare(0, 3, "1.0") == 0 ? 1 : 0, IO::schemaVersion(msd));
        ASSERT_TRUE(msd.run.spectrumListPtr);
        EXPECT_EQ(c.spectrumId, msd.run.spectrumListPtr->spectrum(0)->id);
    }
    // A part too short to hold a version is damage in the file, not a position out of range.
    try {
        // The schema location part "x/abc" is too short to yield a version, so the read must throw
        // malformed_data_error. The offset 0 is the position of the root element, which starts the
        // stream.
        readHeader("<mzML xsi:schemaLocation=\"ns x/abc\"/>");
        ADD_FAILURE() << "no exception";
    } catch (const kavro::util::malformed_data_error& e) {
        EXPECT_STREQ("[HandlerMSData] xsi:schemaLocation names no schema version: ns x/abc", e.what());
        EXPECT_EQ(0, e.offset());
    }
}

TEST(MzMLHeader, ReadSpectrumListReadsEverySpectrumAndChromatogramIntoMemory) {
    // Fixture document with three spectra and one chromatogram named "TIC". plain() renders it
    // without the index wrapper, which is what IO::read expects at its root.
    Document d = Document::withSpectra(3);
    d.addChromatogram("TIC");
    // ReadSpectrumList makes the header read parse every spectrum and chromatogram into in-memory
    // simple lists. The casts below check those concrete types.
    const MSData msd = readHeader(d.plain(), IO::ReadSpectrumList);

    auto spectra = std::dynamic_pointer_cast<SpectrumListSimple>(msd.run.spectrumListPtr);
    ASSERT_TRUE(spectra);
    ASSERT_EQ(3u, spectra->size());
    ASSERT_TRUE(spectra->dp);
    EXPECT_EQ("dp1", spectra->dp->id);  // a stub: resolution leaves the list's own reference alone
    for (std::size_t k = 0; k < 3; ++k) {
        const Spectrum& s = *spectra->spectrum(k);
        // Spectra keep the order of the file, so the k-th entry has index k.
        EXPECT_EQ(k, s.index);
        // The fixture numbers its scans from 1, so spectrum k has the id scan=k+1.
        EXPECT_EQ("scan=" + std::to_string(k + 1), s.id);
        ASSERT_EQ(2u, s.binaryDataArrayPtrs.size());
        EXPECT_EQ(mzOf(k), s.getMZArray()->data);
        EXPECT_EQ(intensityOf(k), s.getIntensityArray()->data);
        ASSERT_EQ(1u, s.scanList.scans.size());
        // Each spectrum's scan resolves its instrument configuration to the document's single
        // configuration. Resolution reaches into spectra read during the header parse.
        EXPECT_EQ(msd.instrumentConfigurationPtrs.at(0), s.scanList.scans[0].instrumentConfigurationPtr);
    }
    auto chromatograms = std::dynamic_pointer_cast<ChromatogramListSimple>(msd.run.chromatogramListPtr);
    ASSERT_TRUE(chromatograms);
    ASSERT_EQ(1u, chromatograms->size());
    EXPECT_EQ("TIC", chromatograms->chromatogram(0)->id);
    // The chromatogram's first array holds the time values the fixture writes for "TIC".
    EXPECT_EQ((std::vector<double>{0, 0.25, 0.5}), chromatograms->chromatogram(0)->binaryDataArrayPtrs.at(0)->data);
}

// References that reading needs fail the read; software and data processing references
// (provenance) that name nothing declared stay id-only stubs.
TEST(MzMLHeader, UnresolvableReferences) {
    // runtimeErrorOf returns the message of the runtime error thrown. A find result of 0 means the
    // message starts with the resolver's prefix, so the unresolved name that follows is not pinned
    // down.
    EXPECT_EQ(0u, runtimeErrorOf([&] {
                      readHeader("<mzML><run id=\"r\" defaultInstrumentConfigurationRef=\"missing\"></run></mzML>");
                  }).find("[References::resolve()] Failed to resolve"));

    // Both software references name nothing declared. One is on an instrument configuration and
    // one on a processing method. Unlike the run's configuration reference above, the read still
    // succeeds.
    const MSData msd = readHeader(
        "<mzML><instrumentConfigurationList count=\"1\"><instrumentConfiguration id=\"ic1\">"
        "<softwareRef ref=\"missing\"/></instrumentConfiguration></instrumentConfigurationList>"
        "<dataProcessingList count=\"1\"><dataProcessing id=\"dp1\">"
        "<processingMethod order=\"1\" softwareRef=\"so_in_0\"/></dataProcessing></dataProcessingList></mzML>");
    // The unresolved software is kept as a stub whose id is the referenced name.
    EXPECT_EQ("missing", msd.instrumentConfigurationPtrs.at(0)->softwarePtr->id);
    EXPECT_EQ("so_in_0", msd.dataProcessingPtrs.at(0)->processingMethods.at(0).softwarePtr->id);
}

// ---------------------------------------------------------------------------------
// mzML 1.0

const std::string kMzML10 =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<mzML xmlns=\"http://psi.hupo.org/schema_revision/mzML_1.0.0\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:schemaLocation=\"http://psi.hupo.org/schema_revision/mzML_1.0.0 mzML1.0.0.xsd\" "
    "accession=\"\" id=\"urn:lsid:x\" version=\"1.0\">\n"
    "<cvList count=\"1\"><cv cvLabel=\"MS\" fullName=\"ontology\" version=\"1.0.0\" URI=\"http://x/ms.obo\"/></cvList>\n"
    "<fileDescription>\n"
    " <fileContent><cvParam cvLabel=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\" value=\"\"/></fileContent>\n"
    " <sourceFileList count=\"1\"><sourceFile id=\"sf1\" name=\"tiny.RAW\" location=\"file://F:/data\">\n"
    "  <cvParam cvLabel=\"MS\" accession=\"MS:1000563\" name=\"Xcalibur RAW file\" value=\"\"/>\n"
    " </sourceFile></sourceFileList>\n"
    "</fileDescription>\n"
    "<softwareList count=\"2\">\n"
    " <software id=\"Xcalibur\"><softwareParam cvLabel=\"MS\" accession=\"MS:1000532\" name=\"Xcalibur\" "
    "version=\"2.0.5\"/></software>\n"
    " <software id=\"converter\"><softwareParam cvLabel=\"MS\" accession=\"MS:1000799\" name=\"custom unreleased software tool\" "
    "version=\"1.0\"/></software>\n"
    "</softwareList>\n"
    "<acquisitionSettingsList count=\"1\"><acquisitionSettings id=\"as1\">\n"
    " <sourceFileRefList count=\"1\"><sourceFileRef ref=\"sf1\"/></sourceFileRefList>\n"
    " <targetList count=\"1\"><target><cvParam cvLabel=\"MS\" accession=\"MS:1000744\" value=\"123.4\"/></target>"
    "</targetList>\n"
    "</acquisitionSettings></acquisitionSettingsList>\n"
    "<instrumentConfigurationList count=\"1\"><instrumentConfiguration id=\"LCQ\">\n"
    " <componentList count=\"3\"><source order=\"1\"/><analyzer order=\"2\"/><detector order=\"3\"/></componentList>\n"
    " <softwareRef ref=\"Xcalibur\"/>\n"
    "</instrumentConfiguration></instrumentConfigurationList>\n"
    "<dataProcessingList count=\"2\">\n"
    " <dataProcessing id=\"XcaliburProcessing\" softwareRef=\"Xcalibur\">\n"
    "  <processingMethod order=\"1\"><cvParam cvLabel=\"MS\" accession=\"MS:1000033\" value=\"\"/></processingMethod>\n"
    " </dataProcessing>\n"
    " <dataProcessing id=\"conversion\">\n"
    "  <processingMethod order=\"2\"><cvParam cvLabel=\"MS\" accession=\"MS:1000544\" value=\"\"/></processingMethod>\n"
    "  <processingMethod order=\"3\" softwareRef=\"converter\"/>\n"
    " </dataProcessing>\n"
    "</dataProcessingList>\n"
    "<run id=\"Exp01\" instrumentConfigurationRef=\"LCQ\" sampleRef=\"\">\n"
    " <sourceFileRefList count=\"1\"><sourceFileRef ref=\"sf1\"/></sourceFileRefList>\n"
    " <spectrumList count=\"2\">\n"
    "  <spectrum id=\"S19\" index=\"0\" nativeID=\"19\" defaultArrayLength=\"2\">\n"
    "   <cvParam cvLabel=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\" value=\"\"/>\n"
    "   <cvParam cvLabel=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"1\"/>\n"
    "   <spectrumDescription>\n"
    "    <cvParam cvLabel=\"MS\" accession=\"MS:1000127\" name=\"centroid spectrum\" value=\"\"/>\n"
    "    <acquisitionList count=\"2\">\n"
    "     <cvParam cvLabel=\"MS\" accession=\"MS:1000571\" name=\"sum of spectra\" value=\"\"/>\n"
    "     <acquisition number=\"19\" spectrumRef=\"S18\" sourceFileRef=\"sf1\"/>\n"
    "     <acquisition number=\"20\" externalNativeID=\"20\" externalSpectrumID=\"ignored\"/>\n"
    "    </acquisitionList>\n"
    "    <scan instrumentConfigurationRef=\"LCQ\">\n"
    "     <cvParam cvLabel=\"MS\" accession=\"MS:1000016\" name=\"scan time\" value=\"5.89\" "
    "unitAccession=\"UO:0000031\"/>\n"
    "    </scan>\n"
    "   </spectrumDescription>\n"
    "   <binaryDataArrayList count=\"1\">\n"
    "    <binaryDataArray encodedLength=\"24\" dataProcessingRef=\"XcaliburProcessing\">\n"
    "     <cvParam cvLabel=\"MS\" accession=\"MS:1000523\" value=\"\"/>\n"
    "     <cvParam cvLabel=\"MS\" accession=\"MS:1000576\" value=\"\"/>\n"
    "     <cvParam cvLabel=\"MS\" accession=\"MS:1000514\" value=\"\"/>\n"
    "     <binary>AAAAAAAA8D8AAAAAAAAAQA==</binary>\n"
    "    </binaryDataArray>\n"
    "   </binaryDataArrayList>\n"
    "  </spectrum>\n"
    "  <spectrum id=\"S20\" index=\"1\" nativeID=\"controllerType=0 scan=20\" defaultArrayLength=\"0\">\n"
    "   <spectrumDescription>\n"
    "    <acquisitionList count=\"1\"><acquisition number=\"20\" externalNativeID=\"file.mzML#20\"/></acquisitionList>\n"
    "   </spectrumDescription>\n"
    "  </spectrum>\n"
    " </spectrumList>\n"
    "</run>\n"
    "</mzML>\n";

TEST(MzML10, ReadsTheOlderNames) {
    // The whole 1.0 example document is read with its spectra. The schemaLocation ending in
    // mzML1.0.0.xsd selects the 1.0 rules despite version="1.0".
    const MSData msd = readHeader(kMzML10, IO::ReadSpectrumList);
    EXPECT_EQ("1.0.0", msd.version());

    ASSERT_EQ(2u, msd.softwarePtrs.size());
    // In 1.0 the software term sits in a softwareParam element. Its accession becomes a term of
    // the software, and its version attribute becomes the software's version.
    EXPECT_TRUE(msd.softwarePtrs[0]->hasCVParam(MS_Xcalibur));
    EXPECT_EQ("2.0.5", msd.softwarePtrs[0]->version);
    EXPECT_EQ("1.0", msd.softwarePtrs[1]->version);

    ASSERT_EQ(1u, msd.scanSettingsPtrs.size());
    // The 1.0 acquisitionSettingsList fills the same scanSettings list as the 1.1
    // scanSettingsList, keeping the id and resolving the source file reference.
    EXPECT_EQ("as1", msd.scanSettingsPtrs[0]->id);
    ASSERT_EQ(1u, msd.scanSettingsPtrs[0]->sourceFilePtrs.size());
    EXPECT_EQ(msd.fileDescription.sourceFilePtrs.at(0), msd.scanSettingsPtrs[0]->sourceFilePtrs[0]);
    EXPECT_EQ(1u, msd.scanSettingsPtrs[0]->targets.size());

    // dataProcessing softwareRef gives the software of methods without their own, and
    // stays in force for the later data processings of the document.
    ASSERT_EQ(2u, msd.dataProcessingPtrs.size());
    // The first data processing names its software on the element itself, and its method without a
    // softwareRef takes that software.
    EXPECT_EQ(msd.softwarePtrs[0], msd.dataProcessingPtrs[0]->processingMethods.at(0).softwarePtr);
    // The second data processing names no software, but its first method still gets the software
    // set by the earlier data processing.
    EXPECT_EQ(msd.softwarePtrs[0], msd.dataProcessingPtrs[1]->processingMethods.at(0).softwarePtr);
    // A method's own softwareRef outranks the inherited default.
    EXPECT_EQ(msd.softwarePtrs[1], msd.dataProcessingPtrs[1]->processingMethods.at(1).softwarePtr);

    // sourceFileRef of the run is its default source file.
    EXPECT_EQ(msd.fileDescription.sourceFilePtrs.at(0), msd.run.defaultSourceFilePtr);

    const SpectrumListPtr sl = msd.run.spectrumListPtr;
    ASSERT_TRUE(sl);
    ASSERT_EQ(2u, sl->size());
    const Spectrum& s = *sl->spectrum(0);
    // The 1.0 nativeID "19" parses as a number, so the id becomes "scan=19" instead of "S19".
    EXPECT_EQ("scan=19", s.id);
    EXPECT_TRUE(s.hasCVParam(MS_centroid_spectrum));  // from spectrumDescription
    EXPECT_TRUE(s.scanList.hasCVParam(MS_sum_of_spectra));
    ASSERT_EQ(3u, s.scanList.scans.size());  // two acquisitions, then the scan
    // An acquisition becomes a scan. spectrumRef fills spectrumID, and externalSpectrumID stays
    // empty because the attribute is absent.
    EXPECT_EQ("S18", s.scanList.scans[0].spectrumID);
    EXPECT_EQ("", s.scanList.scans[0].externalSpectrumID);
    EXPECT_EQ("sf1", s.scanList.scans[0].sourceFilePtr->id);  // scans' source files stay stubs
    // The numeric externalNativeID "20" becomes "scan=20". The acquisition's own
    // externalSpectrumID attribute with the value "ignored" does not appear.
    EXPECT_EQ("scan=20", s.scanList.scans[1].externalSpectrumID);
    // The third scan comes from the spectrumDescription's scan element, and its cvParam is found
    // under MS_scan_start_time.
    EXPECT_EQ("5.89", s.scanList.scans[2].cvParam(MS_scan_start_time).value);
    EXPECT_EQ(msd.instrumentConfigurationPtrs.at(0), s.scanList.scans[2].instrumentConfigurationPtr);
    ASSERT_EQ(1u, s.binaryDataArrayPtrs.size());
    EXPECT_EQ((std::vector<double>{1, 2}), s.binaryDataArrayPtrs[0]->data);
    // The array's dataProcessingRef resolves to the first data processing of the document.
    EXPECT_EQ(msd.dataProcessingPtrs[0], s.binaryDataArrayPtrs[0]->dataProcessingPtr);

    const Spectrum& t = *sl->spectrum(1);
    // A nativeID that does not parse as a number is taken whole as the id.
    EXPECT_EQ("controllerType=0 scan=20", t.id);
    // "file.mzML#20" does not parse as a number as a whole, so it is kept unchanged as the
    // external spectrum id.
    EXPECT_EQ("file.mzML#20", t.scanList.scans.at(0).externalSpectrumID);
}

TEST(MzML10, NativeIdForms) {
    // The cases pin down how nativeID is read under 1.0. If the text starts with an integer that
    // fits (base 0, leading blanks and trailing text allowed), the id becomes "scan=" followed by
    // the nativeID text exactly as written, as with "0x1F" or " 5". Otherwise the nativeID is the
    // id itself. Empty text, or version 0, keeps the element's id "S".
    struct Case {
        std::string nativeID;
        int version;
        std::string id;
    } cases[] = {
        {"123", 1, "scan=123"},
        {"-7", 1, "scan=-7"},
        {"0x1F", 1, "scan=0x1F"},            // base 0
        {"12abc", 1, "scan=12abc"},          // trailing text allowed
        {" 5", 1, "scan= 5"},                // leading blanks allowed
        {"controllerType=0 scan=5", 1, "controllerType=0 scan=5"},
        {"99999999999", 1, "99999999999"},   // does not fit: not a number
        {"", 1, "S"},                        // empty: the id stays
        {"123", 0, "S"},                     // 1.1 ignores nativeID
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nativeID + " version " + std::to_string(c.version));
        // The version is the third argument, so each case switches between the 1.0 and 1.1 rules.
        const Spectrum s = readSpectrum(
            "<spectrum index=\"0\" id=\"S\" nativeID=\"" + c.nativeID + "\" defaultArrayLength=\"0\"/>", true,
            c.version);
        EXPECT_EQ(c.id, s.id);
    }
}

TEST(MzML10, ExternalNativeIdForms) {
    // The cases show that an acquisition's externalNativeID is converted like nativeID. An empty
    // one yields to externalSpectrumID, and a spectrumRef suppresses both external forms.
    struct Case {
        std::string attributes;
        std::string spectrumID;
        std::string externalSpectrumID;
    } cases[] = {
        {"externalNativeID=\"42\"", "", "scan=42"},
        {"externalNativeID=\"f.raw 42\"", "", "f.raw 42"},
        {"externalSpectrumID=\"ext\"", "", "ext"},
        {"externalNativeID=\"\" externalSpectrumID=\"ext\"", "", "ext"},
        {"spectrumRef=\"S1\" externalNativeID=\"42\"", "S1", ""},  // a spectrumRef wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Read as version 1, since acquisitionList is a 1.0 element. There is no count attribute
        // and no defaultArrayLength, and neither is required for this.
        const Spectrum s = readSpectrum(
            "<spectrum index=\"0\" id=\"S\" defaultArrayLength=\"0\"><acquisitionList><acquisition " + c.attributes +
                "/></acquisitionList></spectrum>",
            true, 1);
        ASSERT_EQ(1u, s.scanList.scans.size());
        EXPECT_EQ(c.spectrumID, s.scanList.scans[0].spectrumID);
        EXPECT_EQ(c.externalSpectrumID, s.scanList.scans[0].externalSpectrumID);
    }
}

TEST(MzML10, OlderNamesAreRejectedInA11Document) {
    // Each case is a spectrum that uses a 1.0 element name and is read under 1.1 rules (version
    // 0), where the element must be reported as unknown by the handler named in the message.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"<spectrum index=\"0\" id=\"s\"><acquisitionList/></spectrum>",
         "[IO::HandlerParamContainer] Unknown element acquisitionList"},
        {"<spectrum index=\"0\" id=\"s\"><spectrumDescription/></spectrum>",
         "[IO::HandlerParamContainer] Unknown element spectrumDescription"},
        {"<spectrum index=\"0\" id=\"s\"><scan/></spectrum>", "[IO::HandlerParamContainer] Unknown element scan"},
        // The scan list takes acquisition in any version; the 1.1 scan handler does not.
        {"<spectrum index=\"0\" id=\"s\"><scanList><acquisition/></scanList></spectrum>",
         "[IO::HandlerParamContainer] Unknown element acquisition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Version 0 is passed explicitly so the 1.1 rules apply.
        EXPECT_EQ(c.message, runtimeErrorOf([&] { readSpectrum(c.text, true, 0); }));
    }
    // The scan list accepts acquisitionList in any version.
    const Spectrum s = readSpectrum("<spectrum index=\"0\" id=\"s\"><scanList><acquisitionList>"
                                    "<scan spectrumRef=\"p\"/></acquisitionList></scanList></spectrum>");
    // Inside a scan list, an acquisitionList is accepted even under 1.1, and the scan within it is
    // read as a scan with its spectrumRef.
    ASSERT_EQ(1u, s.scanList.scans.size());
    EXPECT_EQ("p", s.scanList.scans[0].spectrumID);

    // An explicit 1.1 version on the root so the header handlers refuse the 1.0 names that follow.
    const std::string header11 = "<mzML version=\"1.1.0\">";
    // The 1.0 settings list is unknown to the document handler in a 1.1 file.
    EXPECT_EQ("[IO::HandlerMSData] Unexpected element name: acquisitionSettingsList",
              runtimeErrorOf([&] { readHeader(header11 + "<acquisitionSettingsList/></mzML>"); }));
    // softwareParam is only taken as a 1.0 element, so here it falls through to the generic
    // parameter handler.
    EXPECT_EQ("[IO::HandlerParamContainer] Unknown element softwareParam",
              runtimeErrorOf([&] {
                  readHeader(header11 + "<softwareList><software id=\"a\"><softwareParam accession=\"MS:1000532\"/>"
                                        "</software></softwareList></mzML>");
              }));
    // A sourceFileRefList inside the run is only read under 1.0, where it sets the run's default
    // source file.
    EXPECT_EQ("[IO::HandlerParamContainer] Unknown element sourceFileRefList",
              runtimeErrorOf([&] { readHeader(header11 + "<run id=\"r\"><sourceFileRefList/></run></mzML>"); }));
}

// ---------------------------------------------------------------------------------
// Spectra and chromatograms

TEST(MzMLSpectrum, ReadsIdentityScansPrecursorsAndProducts) {
    // The index "0x10" tests base-0 parsing (16). The escaped dataProcessingRef tests id decoding
    // on a reference, and the nested lists cover each part of a spectrum once.
    const std::string text =
        "<spectrum index=\"0x10\" id=\"controllerType=0 controllerNumber=1 scan=7\" spotID=\"A1\" "
        "defaultArrayLength=\"0\" dataProcessingRef=\"dp_x0020_1\" sourceFileRef=\"sf1\">\n"
        "<referenceableParamGroupRef ref=\"g1\"/>\n"
        "<cvParam accession=\"MS:1000511\" value=\"2\"/>\n"
        "<userParam name=\"note\" value=\"n\"/>\n"
        "<scanList count=\"1\"><cvParam accession=\"MS:1000795\"/>\n"
        " <scan spectrumRef=\"ref\" externalSpectrumID=\"ext\" instrumentConfigurationRef=\"ic1\" sourceFileRef=\"sf1\">\n"
        "  <cvParam accession=\"MS:1000016\" value=\"5.5\" unitAccession=\"UO:0000031\"/>\n"
        "  <scanWindowList count=\"2\"><scanWindow><cvParam accession=\"MS:1000501\" value=\"100\"/></scanWindow>"
        "<scanWindow><cvParam accession=\"MS:1000500\" value=\"2000\"/></scanWindow></scanWindowList>\n"
        " </scan>\n"
        "</scanList>\n"
        "<precursorList count=\"1\">\n"
        " <precursor spectrumRef=\"scan=6\" externalSpectrumID=\"e6\" sourceFileRef=\"sf1\">\n"
        "  <isolationWindow><cvParam accession=\"MS:1000827\" value=\"445.3\"/></isolationWindow>\n"
        "  <selectedIonList count=\"2\">\n"
        "   <selectedIon><cvParam accession=\"MS:1000744\" value=\"445.34\"/><cvParam accession=\"MS:1000041\" "
        "value=\"2\"/></selectedIon>\n"
        "   <selectedIon><cvParam accession=\"MS:1000744\" value=\"446\"/></selectedIon>\n"
        "  </selectedIonList>\n"
        "  <activation><cvParam accession=\"MS:1000133\"/><cvParam accession=\"MS:1000045\" value=\"35\"/>"
        "</activation>\n"
        " </precursor>\n"
        "</precursorList>\n"
        "<productList count=\"1\"><product><isolationWindow><cvParam accession=\"MS:1000827\" value=\"300\"/>"
        "</isolationWindow></product></productList>\n"
        "</spectrum>\n";
    // Three blanks are put before the element and the stream is moved past them. The position
    // recorded for the spectrum is then an absolute stream offset, not one counted from where
    // reading began.
    std::istringstream is("   " + text);
    is.seekg(3);
    Spectrum s;
    // No document is passed, so every reference in the spectrum stays an id-only stub and no
    // resolution failure can occur.
    IO::read(is, s, true, 0, nullptr);

    EXPECT_EQ(16u, s.index);
    EXPECT_EQ("controllerType=0 controllerNumber=1 scan=7", s.id);
    EXPECT_EQ("A1", s.spotID);
    EXPECT_EQ(3, s.sourceFilePosition);  // the offset of its `<`
    ASSERT_TRUE(s.dataProcessingPtr);
    // The stub's id is decoded like declared ids, so dp_x0020_1 becomes "dp 1".
    EXPECT_EQ("dp 1", s.dataProcessingPtr->id);  // references are decoded stubs
    ASSERT_TRUE(s.sourceFilePtr);
    EXPECT_EQ("sf1", s.sourceFilePtr->id);
    ASSERT_EQ(1u, s.paramGroupPtrs.size());
    EXPECT_EQ("g1", s.paramGroupPtrs[0]->id);
    EXPECT_EQ("2", s.cvParam(MS_ms_level).value);
    EXPECT_EQ("n", s.userParam("note").value);

    EXPECT_TRUE(s.scanList.hasCVParam(MS_no_combination));
    ASSERT_EQ(1u, s.scanList.scans.size());
    const Scan& scan = s.scanList.scans[0];
    EXPECT_EQ("ref", scan.spectrumID);
    EXPECT_EQ("ext", scan.externalSpectrumID);
    EXPECT_EQ("ic1", scan.instrumentConfigurationPtr->id);
    EXPECT_EQ("sf1", scan.sourceFilePtr->id);
    // CVParam equality covers the term, value and unit, so the unit accession must resolve to
    // UO_minute.
    EXPECT_EQ(CVParam(MS_scan_start_time, "5.5", UO_minute), scan.cvParam(MS_scan_start_time));
    ASSERT_EQ(2u, scan.scanWindows.size());
    EXPECT_EQ("2000", scan.scanWindows[1].cvParam(MS_scan_window_upper_limit).value);

    ASSERT_EQ(1u, s.precursors.size());
    const Precursor& p = s.precursors[0];
    EXPECT_EQ("scan=6", p.spectrumID);
    EXPECT_EQ("e6", p.externalSpectrumID);
    EXPECT_EQ("sf1", p.sourceFilePtr->id);
    EXPECT_EQ("445.3", p.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
    ASSERT_EQ(2u, p.selectedIons.size());
    EXPECT_EQ("2", p.selectedIons[0].cvParam(MS_charge_state).value);
    EXPECT_EQ("446", p.selectedIons[1].cvParam(MS_selected_ion_m_z).value);
    EXPECT_TRUE(p.activation.hasCVParam(MS_collision_induced_dissociation));
    EXPECT_EQ("35", p.activation.cvParam(MS_collision_energy).value);
    ASSERT_EQ(1u, s.products.size());
    EXPECT_EQ("300", s.products[0].isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
}

TEST(MzMLSpectrum, WithoutBinaryDataTheParseEndsAtTheFirstArray) {
    // Anything after the first array start tag would fail: it is never read.
    const std::string text = "<spectrum index=\"2\" id=\"s\" defaultArrayLength=\"2\">\n"
                             "<cvParam accession=\"MS:1000511\" value=\"1\"/>\n"
                             "<binaryDataArrayList count=\"1\">\n"
                             "<binaryDataArray encodedLength=\"1\"><bogus/></binaryDataArray>\n"
                             "</binaryDataArrayList>\n<bogus/>\n</spectrum>\n";
    // Without binary data the parse stops at the first binaryDataArray start tag. The bogus
    // elements inside and after the list are never seen, while the earlier cvParam is still read.
    const Spectrum s = readSpectrum(text, false);
    EXPECT_EQ(2u, s.index);
    EXPECT_EQ("1", s.cvParam(MS_ms_level).value);
    EXPECT_TRUE(s.binaryDataArrayPtrs.empty());
    // The same text read with binary data walks into the array and fails on its bogus child.
    EXPECT_EQ("[IO::HandlerParamContainer] Unknown element bogus", runtimeErrorOf([&] { readSpectrum(text, true); }));
}

TEST(MzMLSpectrum, ReadsChromatograms) {
    // A chromatogram has a single precursor and product rather than lists. The binaryDataArray
    // fixture builds two arrays, the first with two flags set and the second with both cleared,
    // which both must decode.
    const std::string text =
        "<chromatogram index=\"3\" id=\"SRM SIC 1\" defaultArrayLength=\"3\" dataProcessingRef=\"dp1\">\n"
        "<cvParam accession=\"MS:1000235\"/>\n"
        "<precursor><isolationWindow><cvParam accession=\"MS:1000827\" value=\"456.7\"/></isolationWindow>"
        "<activation><cvParam accession=\"MS:1000133\"/></activation></precursor>\n"
        "<product><isolationWindow><cvParam accession=\"MS:1000827\" value=\"234.5\"/></isolationWindow></product>\n"
        "<binaryDataArrayList count=\"2\">\n" +
        binaryDataArray({1, 2, 3}, "MS:1000595", true, true) +
        binaryDataArray({10, 20, 30}, "MS:1000515", false, false) + "</binaryDataArrayList>\n</chromatogram>\n";
    std::istringstream is(text);
    Chromatogram c;
    // The third argument asks for binary data, as with spectra.
    IO::read(is, c, true);
    EXPECT_EQ(3u, c.index);
    EXPECT_EQ("SRM SIC 1", c.id);
    EXPECT_EQ(3u, c.defaultArrayLength);
    // The stream starts at the chromatogram's `<`, so its recorded position is 0.
    EXPECT_EQ(0, c.sourceFilePosition);
    EXPECT_EQ("dp1", c.dataProcessingPtr->id);
    EXPECT_TRUE(c.hasCVParam(MS_total_ion_current_chromatogram));
    EXPECT_EQ("456.7", c.precursor.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
    EXPECT_TRUE(c.precursor.activation.hasCVParam(MS_collision_induced_dissociation));
    EXPECT_EQ("234.5", c.product.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
    ASSERT_EQ(2u, c.binaryDataArrayPtrs.size());
    EXPECT_EQ((std::vector<double>{1, 2, 3}), c.binaryDataArrayPtrs[0]->data);
    EXPECT_EQ((std::vector<double>{10, 20, 30}), c.binaryDataArrayPtrs[1]->data);

    std::istringstream again(text);
    Chromatogram headerOnly;
    // A second read of the same text without binary data still fills the identity but leaves the
    // array list empty.
    IO::read(again, headerOnly, false);
    EXPECT_EQ("SRM SIC 1", headerOnly.id);
    EXPECT_TRUE(headerOnly.binaryDataArrayPtrs.empty());
}

// ---------------------------------------------------------------------------------
// Binary data arrays

TEST(MzMLBinaryDataArray, DecodesAndChecksLengths) {
    // binaryText(values, 64-bit, zlib) from the fixtures. These three texts give the plain, zlib
    // and 32-bit zlib forms of the default expected values {1.5, 2.5}.
    const std::string two64 = binaryText({1.5, 2.5}, true, false);
    const std::string two64z = binaryText({1.5, 2.5}, true, true);
    const std::string two32z = binaryText({1.5, 2.5}, false, true);
    // The plain text's length as a decimal string, pasted into encodedLength attributes. It must
    // equal the number of characters between the binary tags.
    const std::string len = [](const std::string& t) { return std::to_string(t.size()); }(two64);
    // Integer, string and MS-Numpress arrays, with their text's length as a string.
    struct Text : std::string {
        Text(const std::string& bytes) : std::string(bytes) {}
        std::string size() const { return std::to_string(std::string::size()); }
    };
    using namespace kavro::testsupport;
    // Raw 64-bit integer bytes, base64-encoded without compression. The values they must decode to
    // are given in their case.
    const Text int64 = base64(std::string("\xfd\xff\xff\xff\xff\xff\xff\xff", 8) + littleEndian(5000000000000, 8));
    const Text int32z = base64(zlibCompress(littleEndian(static_cast<std::uint32_t>(-7), 4) + littleEndian(9, 4)));
    // Two NUL-terminated texts. A string array's texts do not go into the numeric data, so that
    // case expects an empty data vector.
    const Text strings = base64(std::string("ab\0cd\0", 6));
    const Text linearZ = base64(zlibCompress(numpressLinear({1.5, 2.5}, 1000)));
    const Text pic = base64(numpressPic({3, 4000}));
    // MS-Numpress SLOF keeps round(log(1 + x) * 10000). For x = 1 that is round(6931.47) = 6931,
    // decoded as exp(0.6931) - 1 ≈ 0.99994, so the expected value is computed the same way rather
    // than written as 1. For x = 0 it is exactly 0.
    const Text slof = base64(numpressSlof({0, 1}, 10000));
    // A single byte inflates without error but is too short for MS-Numpress, so the failure comes
    // from the Numpress step, not from zlib.
    const Text corruptZ = base64(zlibCompress(std::string("\x01", 1)));
    // Sixteen raw little-endian bytes, two 8-byte words, that the zstd cases compress and expect
    // to read back as the default values.
    const std::string two64bytes = littleEndian(0x3FF8000000000000, 8) + littleEndian(0x4004000000000000, 8);
    const Text zstd64 = base64(zstdCompress(two64bytes));
    // The first 12 bytes of a valid zstd frame. The frame header is intact but the data end early,
    // which the decoder must report as truncated.
    const Text zstdCut = base64(zstdCompress(two64bytes).substr(0, 12));
    // shuffleBytes with width 4 groups the k-th byte of every 4-byte value together. The decoder
    // must undo this before reading 32-bit floats.
    const Text shuffled32 = base64(zstdCompress(shuffleBytes(littleEndian(0x3FC00000, 4) + littleEndian(0x40200000, 4), 4)));
    // Dictionary {1.5, 2.5} (2.5 first: its bit pattern is larger, yet order is free), indices 0 1 0.
    const Text dict64 = base64(zstdCompress(littleEndian(32, 8) + littleEndian(2, 8) +
                                            shuffleBytes(littleEndian(0x4004000000000000, 8) + littleEndian(0x3FF8000000000000, 8), 8) +
                                            std::string("\x00\x01\x00", 3)));
    // MS-Numpress PIC output compressed with zstd. The case with the combined term must apply zstd
    // first and then PIC.
    const Text picZstd = base64(zstdCompress(numpressPic({3, 4000})));
    // CRLF and indentation every eight characters; the encoded length leaves out the 12
    // blanks at both ends.
    std::string wrappedZ = "\r\n";
    // Each piece of eight characters gets eight blanks before it and CRLF after. The encoded
    // length the case declares is the total minus the leading CRLF, the first indent and the
    // trailing CRLF (2 + 8 + 2 = 12), so the blanks and line ends inside the text count.
    for (std::size_t i = 0; i < two64z.size(); i += 8) wrappedZ += "        " + two64z.substr(i, 8) + "\r\n";
    // Each case is one array: its attributes, parameters, binary text and the spectrum's
    // defaultArrayLength. Then comes either the exact error message or the values expected from a
    // successful decode.
    struct Case {
        std::string name;
        std::string arrayAttributes;
        std::string parameters;
        std::string text;
        std::string defaultArrayLength;
        std::string message;  // empty: decodes to `values`
        // The default expectation, so most success cases need not repeat the values.
        std::vector<double> values = {1.5, 2.5};
    } cases[] = {
        {"64-bit plain", " arrayLength=\"2\" encodedLength=\"" + len + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>", two64, "2", ""},
        {"64-bit zlib", " encodedLength=\"" + std::to_string(two64z.size()) + "\"", k64Zlib, two64z, "2", ""},
        {"32-bit zlib", " encodedLength=\"" + std::to_string(two32z.size()) + "\"",
         "<cvParam accession=\"MS:1000521\"/><cvParam accession=\"MS:1000574\"/>", two32z, "2", ""},
        {"arrayLength overrides defaultArrayLength", " arrayLength=\"2\" encodedLength=\"" + len + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>", two64, "9", ""},
        {"no arrayLength: defaultArrayLength counts", " encodedLength=\"" + len + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>", two64, "3",
         "[IO::HandlerBinaryDataArray] Array lengths differ."},
        {"wrong arrayLength", " arrayLength=\"3\" encodedLength=\"" + len + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>", two64, "2",
         "[IO::HandlerBinaryDataArray] Array lengths differ."},
        {"no encodedLength", "", "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>", two64,
         "2", "[IO::HandlerBinaryDataArray] Encoded lengths differ."},
        {"wrong encodedLength", " encodedLength=\"1\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>", two64, "2",
         "[IO::HandlerBinaryDataArray] Encoded lengths differ."},
        {"no data type", " encodedLength=\"" + len + "\"", "<cvParam accession=\"MS:1000576\"/>", two64, "2",
         "[IO::HandlerBinaryDataArray] Missing binary data type."},
        {"64-bit integers", " encodedLength=\"" + int64.size() + "\"",
         "<cvParam accession=\"MS:1000522\"/><cvParam accession=\"MS:1000576\"/>", int64, "2", "", {-3, 5e12}},
        {"32-bit integers, zlib", " encodedLength=\"" + int32z.size() + "\"",
         "<cvParam accession=\"MS:1000519\"/><cvParam accession=\"MS:1000574\"/>", int32z, "2", "", {-7, 9}},
        {"strings stay undecoded", " encodedLength=\"" + strings.size() + "\"",
         "<cvParam accession=\"MS:1001479\"/><cvParam accession=\"MS:1000576\"/>", strings, "2", "", {}},
        {"16-bit float data type", " encodedLength=\"" + len + "\"",
         "<cvParam accession=\"MS:1000520\"/><cvParam accession=\"MS:1000576\"/>", two64, "2",
         "[IO::HandlerBinaryDataArray] Unknown binary data type."},
        {"numpress linear then zlib, one term", " encodedLength=\"" + linearZ.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002746\"/>", linearZ, "2", ""},
        {"numpress linear then zlib, two terms", " encodedLength=\"" + linearZ.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002312\"/>"
         "<cvParam accession=\"MS:1000574\"/>", linearZ, "2", ""},
        {"numpress pic", " encodedLength=\"" + pic.size() + "\"",
         "<cvParam accession=\"MS:1000521\"/><cvParam accession=\"MS:1002313\"/>", pic, "2", "", {3, 4000}},
        {"numpress slof with the no-compression term", " encodedLength=\"" + slof.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002314\"/>"
         "<cvParam accession=\"MS:1000576\"/>", slof, "2", "", {0, std::exp(6931 / 10000.0) - 1}},
        {"numpress pic then zlib, corrupt", " encodedLength=\"" + corruptZ.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002747\"/>", corruptZ, "2",
         "[BinaryDataEncoder::decode()] Corrupt MS-Numpress data."},
        {"no compression term", " encodedLength=\"" + len + "\"", "<cvParam accession=\"MS:1000523\"/>", two64, "2",
         "[IO::HandlerBinaryDataArray] Missing compression type."},
        {"the compression parent term itself", " encodedLength=\"" + len + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000572\"/>", two64, "2",
         "[IO::HandlerBinaryDataArray] Unknown compression."},
        {"zstd", " encodedLength=\"" + zstd64.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003780\"/>", zstd64, "2", ""},
        {"byte-shuffled zstd under another writer's name", " encodedLength=\"" + shuffled32.size() + "\"",
         "<cvParam accession=\"MS:1000521\"/><cvParam accession=\"MS:1003781\" name=\"byte-shuffle-zstd compression\"/>",
         shuffled32, "2", ""},
        {"dictionary-encoded zstd", " encodedLength=\"" + dict64.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003782\"/>", dict64, "3", "",
         {2.5, 1.5, 2.5}},
        {"numpress pic then zstd", " encodedLength=\"" + picZstd.size() + "\"",
         "<cvParam accession=\"MS:1000521\"/><cvParam accession=\"MS:1003784\"/>", picZstd, "2", "", {3, 4000}},
        {"zstd, more values than announced", " encodedLength=\"" + zstd64.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003780\"/>", zstd64, "1",
         "[IO::HandlerBinaryDataArray] Array lengths differ."},
        {"zstd, truncated frame", " encodedLength=\"" + zstdCut.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003780\"/>", zstdCut, "2",
         "[BinaryDataEncoder::decode()] Truncated zstd frame."},
        {"zstd with a term outside the vocabulary", " encodedLength=\"" + zstd64.size() + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:9999999\"/>", zstd64, "2",
         "[IO::HandlerBinaryDataArray] Missing compression type."},
        {"zlib flag on plain bytes", " encodedLength=\"" + len + "\"", k64Zlib, two64, "2", "(zlib error)"},
        {"line break inside the text", " encodedLength=\"" + std::to_string(two64.size() + 1) + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>",
         two64.substr(0, 8) + "\n" + two64.substr(8), "2", ""},
        {"zlib text in indented lines", " encodedLength=\"" + std::to_string(wrappedZ.size() - 12) + "\"", k64Zlib,
         wrappedZ, "2", ""},
        {"a character outside the alphabet", " encodedLength=\"" + std::to_string(two64.size() + 1) + "\"",
         "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>",
         two64.substr(0, 8) + "-" + two64.substr(8), "2", "[base64::decode()] Invalid character 0x2D at position 8."},
        {"empty binary, values announced", " encodedLength=\"0\"", k64Zlib, "", "2",
         "[IO::HandlerBinaryDataArray] Array lengths differ."},
    };
    // The cases show several rules. arrayLength outranks defaultArrayLength, and the decoded count
    // must match the governing length. encodedLength is required and compared with the text length
    // including any line breaks. Missing data types and unknown data types give different
    // messages. A term outside the vocabulary counts as no compression term, while the compression
    // parent term counts as unknown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document is built per case, so every case goes through the full spectrum and array
        // handlers.
        const std::string text = spectrumWithArray(c.arrayAttributes, c.parameters, c.text, c.defaultArrayLength);
        if (c.message.empty()) {
            const Spectrum s = readSpectrum(text);
            ASSERT_EQ(1u, s.binaryDataArrayPtrs.size());
            EXPECT_EQ(c.values, s.binaryDataArrayPtrs[0]->data);
        } else if (c.message == "(zlib error)") {
            EXPECT_ANY_THROW(readSpectrum(text));
        } else {
            // The base64 error reports the offending character and its 0-based index. In that case
            // 8 plain characters come before the inserted '-', so the index is 8.
            EXPECT_EQ(c.message, runtimeErrorOf([&] { readSpectrum(text); }));
        }
    }
}

TEST(MzMLBinaryDataArray, ZstdIntegersAndStringsKeptExactly) {
    // 64-bit integers past 2^53 are read again from the bytes, through the same transform.
    using namespace kavro::testsupport;
    // 2^53 + 1 = 9007199254740993, the smallest positive integer a double cannot hold. Checking
    // the integers field proves the value is taken from the bytes rather than from the double
    // data.
    const std::int64_t big = (std::int64_t(1) << 53) + 1;
    // Two little-endian 64-bit words, big followed by -3 in two's complement. The dictionary below
    // reuses the same words in reverse order.
    const std::string ints = littleEndian(static_cast<std::uint64_t>(big), 8) + littleEndian(static_cast<std::uint64_t>(-3), 8);
    // Byte-shuffled with width 8 before zstd, so the integers must come back through the same
    // unshuffle the floats use.
    const std::string shuffled = base64(zstdCompress(shuffleBytes(ints, 8)));
    // Dictionary {-3, big} in that order, indices 1 0 1.
    const std::string dict = base64(zstdCompress(littleEndian(32, 8) + littleEndian(2, 8) +
                                                 shuffleBytes(ints.substr(8) + ints.substr(0, 8), 8) +
                                                 std::string("\x01\x00\x01", 3)));
    // Two NUL-terminated texts under plain zstd. They must come back as separate strings without
    // their terminators.
    const std::string strings = base64(zstdCompress(std::string("ab\0cd\0", 6)));
    // Each case has its parameters, text and defaultArrayLength, and the exact integers or strings
    // expected. Both vectors are compared, so the unused kind must stay empty.
    const struct {
        const char* name;
        std::string parameters, text, length;
        std::vector<std::int64_t> integers;
        std::vector<std::string> strings;
    } cases[] = {
        {"byte-shuffled", "<cvParam accession=\"MS:1000522\"/><cvParam accession=\"MS:1003781\"/>", shuffled, "2",
         {big, -3}, {}},
        {"dictionary", "<cvParam accession=\"MS:1000522\"/><cvParam accession=\"MS:1003782\"/>", dict, "3",
         {big, -3, big}, {}},
        {"strings", "<cvParam accession=\"MS:1001479\"/><cvParam accession=\"MS:1003780\"/>", strings, "2",
         {}, {"ab", "cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Spectrum s = readSpectrum(
            spectrumWithArray(" encodedLength=\"" + std::to_string(c.text.size()) + "\"", c.parameters, c.text, c.length));
        ASSERT_EQ(1u, s.binaryDataArrayPtrs.size());
        // Compared as int64 values, so an off-by-one past 2^53 would show.
        EXPECT_EQ(c.integers, s.binaryDataArrayPtrs[0]->integers);
        EXPECT_EQ(c.strings, s.binaryDataArrayPtrs[0]->strings);
    }
}

// String and integer arrays hold no more than their declared length (arrayLength, else
// defaultArrayLength) however far their compressed bytes would inflate. A string array
// may hold more texts than declared only up to the bytes it is stored in, as uncompressed
// texts do; beyond both it is refused before a text is made.
TEST(MzMLBinaryDataArray, StringAndIntegerArraysBoundedByTheDeclaredLength) {
    using namespace kavro::testsupport;
    // 4096 NULs compress to a few dozen bytes but split into 4096 empty texts. Each one is a text
    // only the declared length or the stored size can bound.
    const std::string nuls(4096, '\0');
    const std::string nulsZlib = zlibCompress(nuls);
    const std::string nulsZstd = zstdCompress(nuls);
    const std::string kStringsPlain = "<cvParam accession=\"MS:1001479\"/><cvParam accession=\"MS:1000576\"/>";
    const std::string kStringsZlib = "<cvParam accession=\"MS:1001479\"/><cvParam accession=\"MS:1000574\"/>";
    const std::string kStringsZstd = "<cvParam accession=\"MS:1001479\"/><cvParam accession=\"MS:1003780\"/>";
    // Builds the refusal message. It names the governing declared length, the 4096 texts found and
    // the compressed byte count, which the text count exceeds. For example, declared "2" with a
    // zlib stream of n bytes reads "declared 2, found 4096 texts, more than the n bytes...".
    const auto tooMany = [](const std::string& declared, std::size_t stored) {
        return "[IO::HandlerBinaryDataArray] Array lengths differ: declared " + declared +
               ", found 4096 texts, more than the " + std::to_string(stored) + " bytes the string array is stored in.";
    };
    // Each case has array attributes, parameters, raw bytes (base64-encoded in the loop) and
    // defaultArrayLength. Then comes either the text count expected on success or the start of the
    // refusal message.
    const struct {
        const char* name;
        std::string arrayAttributes, parameters, bytes, defaultArrayLength;
        std::size_t texts;    // when read
        std::string message;  // when refused: the message, or its start for integers
    } cases[] = {
        {"uncompressed texts beyond the declared length", "", kStringsPlain, std::string("ab\0cd\0ef", 8), "1", 3, ""},
        {"compressed texts beyond the declared length, within their bytes", "", kStringsZlib,
         zlibCompress(std::string("ab\0cd\0ef", 8)), "1", 3, ""},
        {"fewer texts than declared", "", kStringsZlib, zlibCompress(std::string("ab", 2)), "5", 1, ""},
        {"NULs as declared", " arrayLength=\"4096\"", kStringsZlib, nulsZlib, "2", 4096, ""},
        {"NULs beyond the declared length, zlib", "", kStringsZlib, nulsZlib, "2", 0, tooMany("2", nulsZlib.size())},
        {"NULs beyond arrayLength, zlib", " arrayLength=\"7\"", kStringsZlib, nulsZlib, "5000", 0,
         tooMany("7", nulsZlib.size())},
        {"NULs beyond the declared length, zstd", "", kStringsZstd, nulsZstd, "2", 0, tooMany("2", nulsZstd.size())},
        {"64-bit integer zeros beyond the declared length", "",
         "<cvParam accession=\"MS:1000522\"/><cvParam accession=\"MS:1000574\"/>", zlibCompress(nuls), "2", 0,
         "[IO::HandlerBinaryDataArray] Array lengths differ"},
        {"32-bit integer zeros beyond the declared length", " arrayLength=\"3\"",
         "<cvParam accession=\"MS:1000519\"/><cvParam accession=\"MS:1000574\"/>", zlibCompress(nuls), "1000", 0,
         "[IO::HandlerBinaryDataArray] Array lengths differ"},
    };
    // Uncompressed and compressed texts over the declared count are read while they stay within
    // their stored byte count, as with "ab\0cd\0ef" giving three texts against a declared 1. Fewer
    // texts than declared are accepted. The NUL cases are refused, and arrayLength 7 governs over
    // defaultArrayLength 5000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = base64(c.bytes);
        const std::string document = spectrumWithArray(
            c.arrayAttributes + " encodedLength=\"" + std::to_string(text.size()) + "\"", c.parameters, text,
            c.defaultArrayLength);
        if (c.message.empty()) {
            const Spectrum s = readSpectrum(document);
            ASSERT_EQ(1u, s.binaryDataArrayPtrs.size());
            EXPECT_EQ(c.texts, s.binaryDataArrayPtrs[0]->strings.size());
        } else {
            // Only the start of the message is compared. For integers the expected text stops at
            // "Array lengths differ", and the full message of the string cases is matched because
            // it is the whole expected text.
            EXPECT_EQ(c.message, runtimeErrorOf([&] { readSpectrum(document); }).substr(0, c.message.size()));
        }
    }
}

TEST(MzMLBinaryDataArray, EmptyArrays) {
    // A zlib stream of nothing, as writers encode an empty array.
    const std::string emptyZlib = "eJwDAAAAAAE=";
    // A zstd frame holding 0 bytes (one writer's empty array; another writes no text).
    const std::string emptyZstd = "KLUv/SAAAQAA";
    const std::string k64Zstd = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003780\"/>";
    const std::string k32Shuffled = "<cvParam accession=\"MS:1000521\"/><cvParam accession=\"MS:1003781\"/>";
    const std::string k64Dictionary = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003782\"/>";
    // Each case has array attributes, binary text and defaultArrayLength. The parameters default
    // to 64-bit zlib, so the zstd cases name their own.
    struct Case {
        std::string arrayAttributes;
        std::string text;
        std::string defaultArrayLength;
        std::string parameters = k64Zlib;
    } cases[] = {
        {" encodedLength=\"12\"", emptyZlib, "0"},
        {" arrayLength=\"0\" encodedLength=\"12\"", emptyZlib, "5"},
        {" encodedLength=\"0\"", "", "0"},
        {" encodedLength=\"12\"", emptyZstd, "0", k64Zstd},
        {" encodedLength=\"12\"", emptyZstd, "0", k32Shuffled},
        {" encodedLength=\"12\"", emptyZstd, "0", k64Dictionary},
        {" encodedLength=\"0\"", "", "0", k32Shuffled},
        {" encodedLength=\"0\"", "", "0", k64Dictionary},
    };
    // Every form of an empty array must read as one array with no values: an empty zlib stream, an
    // empty zstd frame under each zstd variant, or no text at all. A declared arrayLength of 0
    // overrides defaultArrayLength 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrayAttributes + " " + c.text + " " + c.parameters);
        const Spectrum s = readSpectrum(spectrumWithArray(c.arrayAttributes, c.parameters, c.text, c.defaultArrayLength));
        ASSERT_EQ(1u, s.binaryDataArrayPtrs.size());
        EXPECT_TRUE(s.binaryDataArrayPtrs[0]->data.empty());
    }
    // The encoded length still has to match.
    EXPECT_EQ("[IO::HandlerBinaryDataArray] Encoded lengths differ.",
              runtimeErrorOf([&] { readSpectrum(spectrumWithArray(" encodedLength=\"11\"", k64Zlib, emptyZlib, "0")); }));

    // Values in an array declared empty are reported, not dropped.
    const std::string plain = binaryText({1.5, 2.5}, true, false);
    // The same two values compressed with zlib, for the third case below.
    const std::string zlib = binaryText({1.5, 2.5}, true, true);
    const std::string k64Plain = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>";
    const struct {
        std::string arrayAttributes, parameters, text, defaultArrayLength;
    } withData[] = {
        {" encodedLength=\"" + std::to_string(plain.size()) + "\"", k64Plain, plain, "0"},
        {" arrayLength=\"0\" encodedLength=\"" + std::to_string(plain.size()) + "\"", k64Plain, plain, "2"},
        {" encodedLength=\"" + std::to_string(zlib.size()) + "\"", k64Zlib, zlib, "0"},
    };
    // Two values arriving where 0 are declared, either by defaultArrayLength or by arrayLength
    // over a default of 2, raise the length mismatch. The reader does not truncate to the
    // declaration.
    for (const auto& c : withData) {
        SCOPED_TRACE(c.arrayAttributes + " " + c.text);
        EXPECT_EQ("[IO::HandlerBinaryDataArray] Array lengths differ.", runtimeErrorOf([&] {
                      readSpectrum(spectrumWithArray(c.arrayAttributes, c.parameters, c.text, c.defaultArrayLength));
                  }));
    }
}

// Data that do not decode fail the same way whether the array is declared empty or not.
TEST(MzMLBinaryDataArray, UndecodableDataFailAtEveryLength) {
    using namespace kavro::testsupport;
    const std::string k64Plain = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1000576\"/>";
    const std::string kLinear = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002312\"/>";
    const std::string kSlofZlib = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1002748\"/>";
    // The message expected from every zlib failure below, whatever is wrong with the stream.
    const std::string zlibError = "zlib error: iostream error";
    const std::string numpressError = "[BinaryDataEncoder::decode()] Corrupt MS-Numpress data.";
    // A complete zlib stream of no bytes, cut or altered by the cases. Its last four bytes are the
    // check value that zlib appends to every stream.
    const std::string emptyStream = zlibCompress(std::string());
    const std::string kZstd = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003780\"/>";
    const std::string kDictionary = "<cvParam accession=\"MS:1000523\"/><cvParam accession=\"MS:1003782\"/>";
    // A complete zstd frame of no bytes. The cases cut it or append to it.
    const std::string emptyFrame = zstdCompress(std::string());
    struct Case {
        const char* what;
        std::string parameters;
        std::string text;
        std::string message;
    };
    // Each case gives parameters, a broken text and the one message expected from it.
    const std::vector<Case> cases = {
        {"zlib header only", k64Zlib, base64(emptyStream.substr(0, 2)), zlibError},
        {"zlib stream of nothing without its check value", k64Zlib,
         base64(emptyStream.substr(0, emptyStream.size() - 4)), zlibError},
        {"not a zlib header", k64Zlib, base64(std::string("\x01\x02\x03\x04\x05\x06", 6)), zlibError},
        {"zlib stream of nothing with a wrong check value", k64Zlib,
         base64(emptyStream.substr(0, emptyStream.size() - 1) + "\x07"), zlibError},
        {"numpress linear head cut short", kLinear, base64(numpressLinear({1.5, 2.5}, 1000).substr(0, 10)),
         numpressError},
        {"numpress slof then zlib, odd byte count", kSlofZlib, base64(zlibCompress(std::string(9, '\x01'))),
         numpressError},
        {"12 bytes as doubles", k64Plain, base64(std::string(12, '\0')), "[BinaryDataEncoder::copyBuffer()] Bad byteCount."},
        {"a foreign character", k64Zlib, "eJwDAAAAAAE!", "[base64::decode()] Invalid character 0x21 at position 11."},
        {"zstd frame of nothing cut short", kZstd, base64(emptyFrame.substr(0, 7)),
         "[BinaryDataEncoder::decode()] Truncated zstd frame."},
        {"junk after a zstd frame of nothing", kZstd, base64(emptyFrame + "junk"),
         "[BinaryDataEncoder::decode()] Corrupt zstd data: no zstd frame at byte 9."},
        {"dictionary header cut short", kDictionary, base64(zstdCompress(std::string(10, '\0'))),
         "[BinaryDataEncoder::decode()] Dictionary-encoded array: payload of 10 bytes is shorter than its 16-byte header."},
    };
    // Each broken text is read three times: with 2 values declared, with defaultArrayLength 0, and
    // with arrayLength 0 over a default of 5. All three messages must equal the first, so a length
    // of zero does not skip decoding.
    for (const Case& c : cases) {
        const std::string encodedLength = " encodedLength=\"" + std::to_string(c.text.size()) + "\"";
        const std::string lengthN = runtimeErrorOf([&] { readSpectrum(spectrumWithArray(encodedLength, c.parameters, c.text, "2")); });
        EXPECT_EQ(c.message, lengthN) << c.what;
        EXPECT_EQ(lengthN, runtimeErrorOf([&] { readSpectrum(spectrumWithArray(encodedLength, c.parameters, c.text, "0")); }))
            << c.what << ", defaultArrayLength 0";
        EXPECT_EQ(lengthN, runtimeErrorOf([&] {
                      readSpectrum(spectrumWithArray(" arrayLength=\"0\"" + encodedLength, c.parameters, c.text, "5"));
                  }))
            << c.what << ", arrayLength 0";
    }
}

TEST(MzMLBinaryDataArray, DataTypeInAReferencedGroupNeedsTheDocument) {
    const std::string text64 = binaryText({1, 2}, true, false);
    MSData msd;
    // A group holding both the data type and the compression, so the array below has no terms of
    // its own and depends entirely on the group.
    auto group = std::make_shared<ParamGroup>("g");
    group->set(MS_64_bit_float);
    group->set(MS_no_compression);
    msd.paramGroupPtrs.push_back(group);
    // The array carries only a group reference before its binary text. The data type is only known
    // if that reference is resolved against a document's groups.
    const std::string arrays = "<binaryDataArrayList count=\"1\"><binaryDataArray encodedLength=\"" +
                               std::to_string(text64.size()) +
                               "\"><referenceableParamGroupRef ref=\"g\"/><binary>" + text64 +
                               "</binary></binaryDataArray></binaryDataArrayList>";

    // A spectrum read with the document resolves the group at the binary tag.
    const Spectrum s = readSpectrum("<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"2\">" + arrays + "</spectrum>",
                                    true, 0, &msd);
    // With the document passed, the group resolves before the binary text is decoded and the
    // values come out.
    EXPECT_EQ((std::vector<double>{1, 2}), s.binaryDataArrayPtrs.at(0)->data);
    // The array's reference is the document's own group object, not a copy.
    EXPECT_EQ(group, s.binaryDataArrayPtrs.at(0)->paramGroupPtrs.at(0));

    // Without it the group is a stub without parameters; chromatograms are always read so.
    EXPECT_EQ("[IO::HandlerBinaryDataArray] Missing binary data type.", runtimeErrorOf([&] {
                  // Without a document the reference is a stub with no parameters, so the data
                  // type is missing.
                  readSpectrum("<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"2\">" + arrays + "</spectrum>");
              }));
    EXPECT_EQ("[IO::HandlerBinaryDataArray] Missing binary data type.", runtimeErrorOf([&] {
                  std::istringstream is("<chromatogram index=\"0\" id=\"c\" defaultArrayLength=\"2\">" + arrays +
                                        "</chromatogram>");
                  Chromatogram c;
                  // IO::read for a chromatogram takes no document, so the same array fails here
                  // too.
                  IO::read(is, c, true);
              }));
}

// ---------------------------------------------------------------------------------
// Handler failures

TEST(MzMLHandlers, NullTargets) {
    using namespace IO;
    // Each case calls startElement on a default-constructed handler that has no object to fill,
    // and expects its message.
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    const Attributes none;
    // Element names and attributes do not matter here. The missing target is checked first, and
    // messageOfClass also requires the error to be a logic_error, not a runtime_error.
    std::vector<Case> cases = {
        {[&] { HandlerMSData h; h.startElement("mzML", none, 0); }, "[IO::HandlerMSData] Null msd."},
        {[&] { HandlerRun h; h.startElement("run", none, 0); }, "[IO::HandlerRun] Null run."},
        {[&] { HandlerSpectrum h; h.startElement("spectrum", none, 0); }, "[IO::HandlerSpectrum] Null spectrum."},
        {[&] { HandlerChromatogram h; h.startElement("chromatogram", none, 0); },
         "[IO::HandlerChromatogram] Null chromatogram."},
        {[&] { HandlerScanList h; h.startElement("scanList", none, 0); }, "[IO::HandlerScanList] Null scanList."},
        {[&] { HandlerScan h; h.startElement("scan", none, 0); }, "[IO::HandlerScan] Null scan."},
        {[&] { HandlerPrecursor h; h.startElement("precursor", none, 0); }, "[IO::HandlerPrecursor] Null precursor."},
        {[&] { HandlerProduct h; h.startElement("product", none, 0); }, "[IO::HandlerProduct] Null product."},
        {[&] { HandlerBinaryDataArray h; h.startElement("binaryDataArray", none, 0); },
         "[IO::HandlerBinaryDataArray] Null binaryDataArray."},
        {[&] { HandlerParamContainer h; h.startElement("cvParam", none, 0); },
         "[IO::HandlerParamContainer] Null paramContainer."},
        {[&] { HandlerCVParam h; h.startElement("cvParam", none, 0); }, "[IO::HandlerCVParam] Null cvParam."},
        {[&] { HandlerUserParam h; h.startElement("userParam", none, 0); }, "[IO::HandlerUserParam] Null userParam."},
        {[&] { HandlerParamGroup h; h.startElement("referenceableParamGroup", none, 0); },
         "[IO::HandlerParamGroup] Null paramGroup."},
        {[&] { HandlerSourceFile h; h.startElement("sourceFile", none, 0); },
         "[IO::HandlerSourceFile] Null sourceFile."},
        {[&] { HandlerSample h; h.startElement("sample", none, 0); }, "[IO::HandlerSample] Null sample."},
        {[&] { HandlerComponent h; h.startElement("source", none, 0); }, "[IO::HandlerComponent] Null component."},
        {[&] { HandlerComponentList h; h.startElement("componentList", none, 0); },
         "[IO::HandlerComponentList] Null componentList."},
        {[&] { HandlerSoftware h; h.startElement("software", none, 0); }, "[IO::HandlerSoftware] Null software."},
        {[&] { HandlerInstrumentConfiguration h; h.startElement("instrumentConfiguration", none, 0); },
         "[IO::HandlerInstrumentConfiguration] Null instrumentConfiguration."},
        {[&] { HandlerProcessingMethod h; h.startElement("processingMethod", none, 0); },
         "[IO::HandlerProcessingMethod] Null processingMethod."},
        {[&] { HandlerDataProcessing h; h.startElement("dataProcessing", none, 0); },
         "[IO::HandlerDataProcessing] Null dataProcessing."},
        {[&] { HandlerFileDescription h; h.startElement("fileDescription", none, 0); },
         "[IO::HandlerFileDescription] Null fileDescription."},
        {[&] { HandlerScanSettings h; h.startElement("scanSettings", none, 0); },
         "[IO::HandlerScanSettings] Null scanSettings."},
        {[&] { HandlerSpectrumListSimple h; h.startElement("spectrumList", none, 0); },
         "[IO::HandlerSpectrumListSimple] Null spectrumListSimple."},
        {[&] { HandlerChromatogramListSimple h; h.startElement("chromatogramList", none, 0); },
         "[IO::HandlerChromatogramListSimple] Null chromatogramListSimple."},
    };
    // A handler without its target is the library's fault, never the file's.
    for (const Case& c : cases) EXPECT_EQ(c.message, messageOfClass<std::logic_error>(c.call));
}

TEST(MzMLHandlers, UnexpectedElements) {
    struct Case {
        std::string text;  // a document, or a spectrum or chromatogram element (read as such)
        std::string message;
    } cases[] = {
        {"<indexedmzML><mzML/></indexedmzML>", "[IO::HandlerMSData] Unexpected element name: indexedmzML"},
        {"<mzML><bogus/></mzML>", "[IO::HandlerMSData] Unexpected element name: bogus"},
        {"<mzML><cvList><cv id=\"MS\"><bogus/></cv></cvList></mzML>", "[IO::HandlerCV] Unexpected element name: bogus"},
        {"<mzML><fileDescription><fileContent><cvParam accession=\"MS:1000580\"><userParam/></cvParam>"
         "</fileContent></fileDescription></mzML>",
         "[IO::HandlerCVParam] Unexpected element name: userParam"},
        {"<mzML><run id=\"r\"><userParam name=\"a\"><cvParam/></userParam></run></mzML>",
         "[IO::HandlerUserParam] Unexpected element name: cvParam"},
        {"<mzML><fileDescription><bogus/></fileDescription></mzML>", "[IO::HandlerFileDescription] Unknown element bogus"},
        {"<mzML><instrumentConfigurationList><instrumentConfiguration id=\"i\"><componentList><bogus/>"
         "</componentList></instrumentConfiguration></instrumentConfigurationList></mzML>",
         "[IO::HandlerComponentList] Unexpected element name: bogus"},
        {"<mzML><dataProcessingList><dataProcessing id=\"d\"><cvParam/></dataProcessing></dataProcessingList></mzML>",
         "[IO::HandlerDataProcessing] Unexpected element name: cvParam"},
        {"<mzML><scanSettingsList><scanSettings id=\"s\"><cvParam accession=\"MS:1000580\"/></scanSettings>"
         "</scanSettingsList></mzML>",
         "[IO::HandlerScanSettings] Unexpected element name: cvParam"},
        {"<mzML><run id=\"r\"><spectrumList><bogus/></spectrumList></run></mzML>",
         "[IO::HandlerSpectrumListSimple] Unexpected element name: bogus"},
        {"<mzML><run id=\"r\"><chromatogramList><bogus/></chromatogramList></run></mzML>",
         "[IO::HandlerChromatogramListSimple] Unexpected element name: bogus"},
        {"<mzML><run id=\"r\"><bogus/></run></mzML>", "[IO::HandlerParamContainer] Unknown element bogus"},
        {"<spectrum index=\"0\" id=\"s\"><productList><product><activation/></product></productList></spectrum>",
         "[IO::HandlerProduct] Unknown element activation"},
        {"<spectrum index=\"0\" id=\"s\"><precursorList><precursor><bogus/></precursor></precursorList></spectrum>",
         "[IO::HandlerParamContainer] Unknown element bogus"},
    };
    // The expected messages come in two forms: "Unexpected element name: X" from handlers with
    // fixed children, and "Unknown element X" from those that fall back to generic parameter
    // handling. Which handler reports is part of what each case checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.message, runtimeErrorOf([&] {
                      // The first nine characters decide how to read. Texts starting with
                      // "<spectrum" go through the single-spectrum read, and everything else is
                      // read as a document with its spectrum list.
                      if (c.text.compare(0, 9, "<spectrum") == 0)
                          readSpectrum(c.text);
                      else
                          readHeader(c.text, IO::ReadSpectrumList);
                  }));
    }
}

TEST(MzMLHandlers, BadNumbersAndAccessions) {
    // A numeric attribute that does not parse raises boost::bad_lexical_cast unchanged, not a
    // runtime_error with a handler prefix.
    EXPECT_THROW(readSpectrum("<spectrum index=\"x\" id=\"s\"/>"), boost::bad_lexical_cast);
    // defaultArrayLength is read as a number too, and "-" alone is not one.
    EXPECT_THROW(readSpectrum("<spectrum index=\"0\" id=\"s\" defaultArrayLength=\"-\"/>"), boost::bad_lexical_cast);
    // A component's order attribute is parsed like the numbers above, so text fails the same way.
    EXPECT_THROW(readHeader("<mzML><instrumentConfigurationList><instrumentConfiguration id=\"i\"><componentList>"
                            "<source order=\"first\"/></componentList></instrumentConfiguration>"
                            "</instrumentConfigurationList></mzML>"),
                 boost::bad_lexical_cast);
    // An accession that does not split at one colon.
    EXPECT_THROW(readSpectrum("<spectrum index=\"0\" id=\"s\"><cvParam accession=\"MS1000511\"/></spectrum>"),
                 std::runtime_error);
    // Terms come out as the accession lookup gives them, whatever the form of the text.
    for (const std::string accession : {"MS:1000511", "UO:0000010", "MS:0001000511", "MS:999999999", "UO:1",
                                        "MS:+1000511", "MS: 1000511", "UNIMOD:35", "BTO:0000142", "XX:1", "MS:1000511x"}) {
        // Each accession is used both as the term and as the unit, in forms that include leading
        // zeros, signs, blanks, trailing text, other prefixes and out-of-range numbers.
        SCOPED_TRACE(accession);
        const Spectrum t = readSpectrum("<spectrum index=\"0\" id=\"s\"><cvParam accession=\"" + accession +
                                        "\" unitAccession=\"" + accession + "\"/></spectrum>");
        // Reader and lookup must agree for every form, whatever termRecord gives. The test fixes
        // that both go through the same lookup, not what the lookup returns.
        EXPECT_EQ(termRecord(accession).cvid, t.cvParams.at(0).cvid);
        // The unit goes through the same lookup as the term.
        EXPECT_EQ(termRecord(accession).cvid, t.cvParams.at(0).units);
    }
    // Leading zeros do not change the number, so MS:0001000511 names the same term as MS:1000511.
    EXPECT_EQ(MS_ms_level, termRecord("MS:0001000511").cvid);
    // An accession unknown to the tables gives an empty term; the MS-Numpress compressions
    // and the terms of the newer vocabulary keep their number, the latter with a name.
    const Spectrum s = readSpectrum("<spectrum index=\"0\" id=\"s\"><cvParam accession=\"MS:1009999\"/>"
                                    "<cvParam accession=\"MS:1002746\"/><cvParam accession=\"MS:1002749\"/></spectrum>");
    // All three are kept as parameters, including the unknown one.
    ASSERT_EQ(3u, s.cvParams.size());
    EXPECT_EQ(CVID_Unknown, termRecord("MS:1009999").cvid);
    EXPECT_EQ(CVID_Unknown, s.cvParams[0].cvid);
    // An MS-Numpress compression term keeps its number as its cvid even though the term tables do
    // not list it.
    EXPECT_EQ(1002746, s.cvParams[1].cvid);
    EXPECT_EQ(1002749, s.cvParams[2].cvid);
    EXPECT_EQ("Mascot:IntegratedSpectralLibrarySearch", s.cvParams[2].name());
}

// ---------------------------------------------------------------------------------
// Serializer

TEST(MzMLSerializer, RootElementMustMatchTheKind) {
    // The same two-spectrum fixture rendered both with and without the index wrapper.
    const Document d = Document::withSpectra(2);
    // The default configuration, which here reads the indexed form, as the first block shows.
    Serializer_mzML::Config indexed;
    Serializer_mzML::Config plain;
    plain.indexed = false;
    {
        MSData msd;
        // An indexed configuration expects an indexedmzML root and rejects a bare mzML one.
        EXPECT_EQ("[SpectrumList_mzML::HandlerIndexedMZML] Unexpected element name: mzML",
                  runtimeErrorOf([&] { Serializer_mzML(indexed).read(streamOf(d.plain()), msd); }));
    }
    {
        MSData msd;
        // A plain configuration reads the mzML root directly and rejects the index wrapper.
        EXPECT_EQ("[IO::HandlerMSData] Unexpected element name: indexedmzML",
                  runtimeErrorOf([&] { Serializer_mzML(plain).read(streamOf(d.indexed()), msd); }));
    }
    // Each configuration paired with the form it accepts.
    const std::pair<Serializer_mzML::Config, std::string> kinds[] = {{indexed, d.indexed()}, {plain, d.plain()}};
    for (const auto& [config, text] : kinds) {
        MSData msd;
        Serializer_mzML(config).read(streamOf(text), msd);
        // Both forms give a spectrum list derived from SpectrumListBase that returns spectra on
        // request. The second spectrum's id confirms it reads from the right position.
        ASSERT_TRUE(std::dynamic_pointer_cast<SpectrumListBase>(msd.run.spectrumListPtr));
        EXPECT_EQ(2u, msd.run.spectrumListPtr->size());
        EXPECT_EQ("scan=2", msd.run.spectrumListPtr->spectrum(1)->id);
        ASSERT_TRUE(std::dynamic_pointer_cast<ChromatogramListBase>(msd.run.chromatogramListPtr));
        // The fixture has no chromatograms, yet the chromatogram list exists and is empty, not
        // null.
        EXPECT_EQ(0u, msd.run.chromatogramListPtr->size());
    }
}

// A null stream is the caller's fault; a failed one is what a header read leaves when
// the file ends before its spectrum list.
TEST(MzMLSerializer, BadStreams) {
    MSData msd;
    using Invalid = std::invalid_argument;
    using Malformed = kavro::util::malformed_data_error;
    // A null stream pointer is the caller's error and raises invalid_argument.
    EXPECT_EQ("[Serializer_mzML::read()] Bad istream.",
              messageOfClass<Invalid>([&] { Serializer_mzML().read(std::shared_ptr<std::istream>(), msd); }));
    auto failed = streamOf(Document::withSpectra(1).indexed());
    // A stream already in a failed state carries the same message but as malformed_data_error.
    failed->setstate(std::ios_base::failbit);
    EXPECT_EQ("[Serializer_mzML::read()] Bad istream.",
              messageOfClass<Malformed>([&] { Serializer_mzML().read(failed, msd); }));
    // The failed stream wrapped as an input source, for the list factories below.
    const std::shared_ptr<kavro::util::InputSource> failedSource = kavro::util::InputSource::over(failed);
    // Each list factory follows the same split as read(): a null source raises invalid_argument
    // and a failed source raises malformed_data_error, with the factory's own prefix.
    EXPECT_EQ("[SpectrumList_mzML::create()] Bad istream.",
              messageOfClass<Invalid>([&] { SpectrumList_mzML::create(nullptr, msd, true); }));
    EXPECT_EQ("[SpectrumList_mzML::create()] Bad istream.",
              messageOfClass<Malformed>([&] { SpectrumList_mzML::create(failedSource, msd, true); }));
    EXPECT_EQ("[ChromatogramList_mzML::create()] Bad istream.",
              messageOfClass<Invalid>([&] { ChromatogramList_mzML::create(nullptr, msd, true); }));
    // The last argument does not change the failed-stream result.
    EXPECT_EQ("[ChromatogramList_mzML::create()] Bad istream.",
              messageOfClass<Malformed>([&] { ChromatogramList_mzML::create(failedSource, msd, false); }));
}

TEST(MzMLSerializer, ChromatogramOnlyDocumentsGetTheIndexedList) {
    Document d;
    // The fixture writes no spectrumList element, only chromatograms.
    d.spectrumList = false;
    d.addChromatogram("TIC");
    d.addChromatogram("SRM 1");
    // The plain and indexed forms must give the same result.
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        Serializer_mzML::Config config;
        config.indexed = indexed;
        MSData msd;
        Serializer_mzML(config).read(streamOf(indexed ? d.indexed() : d.plain()), msd);
        // Even without a spectrumList element the run gets a spectrum list, which is empty, not
        // null; this line dereferences it without a check.
        EXPECT_EQ(0u, msd.run.spectrumListPtr->size());
        // The header read filled an in-memory list; it is replaced by the indexed one.
        const ChromatogramListPtr cl = msd.run.chromatogramListPtr;
        // The header read had filled an in-memory list. After read() returns, the list is a
        // different, indexed kind.
        EXPECT_FALSE(std::dynamic_pointer_cast<ChromatogramListSimple>(cl));
        ASSERT_EQ(2u, cl->size());
        // find looks chromatograms up by id and returns the position, 1 for the second one added.
        EXPECT_EQ(1u, cl->find("SRM 1"));
        // The second argument requests binary data, so the arrays are decoded.
        const ChromatogramPtr c = cl->chromatogram(1, true);
        EXPECT_EQ("SRM 1", c->id);
        // The fixture's time values for the second chromatogram, following the 0, 0.25, 0.5
        // pattern of the first, shifted by one.
        EXPECT_EQ((std::vector<double>{1, 1.25, 1.5}), c->binaryDataArrayPtrs.at(0)->data);
        // The second array holds the intensities the fixture writes for that chromatogram.
        EXPECT_EQ((std::vector<double>{2000, 2001, 2002}), c->binaryDataArrayPtrs.at(1)->data);
    }
}

}  // namespace
