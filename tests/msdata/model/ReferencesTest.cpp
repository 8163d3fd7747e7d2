/*
 * Tests References::resolve, which replaces id-only stub objects in a document's reference fields
 * with the declared objects that have the same id. stub makes such an object, and Document
 * declares two of each referent kind, with only pg2 holding ms level 2, so a resolved
 * parameter-group link shows up through cvParam. The cases cover the failure message, provenance
 * references that stay stubs when undeclared, each reference field of a spectrum, the
 * whole-document walk with group-to-group links and cycle detection, and lists other than the
 * simple ones. Several tests insert into the declared lists, which shifts the positions that
 * group(i) and the index checks refer to.
 */
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/model/References.hpp"
#include "msdata/model/SpectrumListSimple.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::msdata;
using namespace kavro::cv;
using kavro::testsupport::runtimeErrorOf;

namespace {

// A default-constructed T with only its id set, the form a reference takes before resolving.
template <typename T>
std::shared_ptr<T> stub(const std::string& id) {
    auto p = std::make_shared<T>();
    p->id = id;
    return p;
}

// A document with two of everything that can be referred to.
struct Document {
    MSData msd;
    Document() {
        // The ids end in 1 and 2 and sit at positions 0 and 1 of each list.
        for (const char* id : {"pg1", "pg2"}) msd.paramGroupPtrs.push_back(stub<ParamGroup>(id));
        for (const char* id : {"sample1", "sample2"}) msd.samplePtrs.push_back(stub<Sample>(id));
        for (const char* id : {"sw1", "sw2"}) msd.softwarePtrs.push_back(stub<Software>(id));
        for (const char* id : {"ic1", "ic2"})
            msd.instrumentConfigurationPtrs.push_back(stub<InstrumentConfiguration>(id));
        for (const char* id : {"dp1", "dp2"}) msd.dataProcessingPtrs.push_back(stub<DataProcessing>(id));
        for (const char* id : {"sf1", "sf2"}) msd.fileDescription.sourceFilePtrs.push_back(stub<SourceFile>(id));
        // Only pg2 carries a parameter, so reading ms level shows whether a link reached pg2.
        msd.paramGroupPtrs[1]->cvParams.emplace_back(MS_ms_level, "2");
    }
    // Looks a group up by position, which changes when a test inserts groups at the front.
    ParamGroupPtr group(int i) const { return msd.paramGroupPtrs[i]; }
};

}  // namespace

TEST(References, FailureMessage) {
    Document d;
    Scan scan;
    scan.instrumentConfigurationPtr = stub<InstrumentConfiguration>("ic9");
    auto original = scan.instrumentConfigurationPtr;
    // The message names the C++ type, the missing id, how many referents of that type exist and
    // each of their ids, one per line.
    EXPECT_EQ(runtimeErrorOf([&] { References::resolve(scan, d.msd); }),
              "[References::resolve()] Failed to resolve reference.\n"
              "  object type: kavro::msdata::InstrumentConfiguration\n"
              "  reference id: ic9\n"
              "  referent list: 2\n"
              "    ic1\n"
              "    ic2\n");
    // The failing field is not replaced, so it still holds the same stub object.
    EXPECT_EQ(scan.instrumentConfigurationPtr, original);  // the failing reference keeps its stub

    MSData emptyDocument;
    Spectrum s;
    s.sourceFilePtr = stub<SourceFile>("sf1");
    // An empty list prints a count of 0 and no ids.
    EXPECT_EQ(runtimeErrorOf([&] { References::resolve(s, emptyDocument); }),
              "[References::resolve()] Failed to resolve reference.\n"
              "  object type: kavro::msdata::SourceFile\n"
              "  reference id: sf1\n"
              "  referent list: 0\n");
}

// Software and data processing only record provenance: an undeclared id (a writer's
// "so_in_0") stays an id-only stub instead of refusing the file.
TEST(References, UndeclaredProvenanceStaysAStub) {
    Document d;
    ProcessingMethod m;
    m.softwarePtr = stub<Software>("so_in_0");
    InstrumentConfiguration ic;
    ic.softwarePtr = stub<Software>("sw9");
    Spectrum s;
    s.dataProcessingPtr = stub<DataProcessing>("dp9");
    auto array = std::make_shared<BinaryDataArray>();
    array->dataProcessingPtr = stub<DataProcessing>("dp8");
    s.binaryDataArrayPtrs.push_back(array);
    Chromatogram c;
    c.dataProcessingPtr = stub<DataProcessing>("DP2");  // matching is byte for byte
    // None of these four calls throws, although no declared software or data processing matches
    // any of the ids.
    References::resolve(m, d.msd);
    References::resolve(ic, d.msd);
    References::resolve(s, d.msd);
    References::resolve(c, d.msd);
    EXPECT_EQ("so_in_0", m.softwarePtr->id);
    EXPECT_EQ("sw9", ic.softwarePtr->id);
    EXPECT_EQ("dp9", s.dataProcessingPtr->id);
    EXPECT_EQ("dp8", array->dataProcessingPtr->id);
    EXPECT_EQ("DP2", c.dataProcessingPtr->id);
    // "DP2" is not matched to the declared "dp2".
    EXPECT_NE(d.msd.dataProcessingPtrs[1], c.dataProcessingPtr);
}

TEST(References, StubsAreReplacedOrLeftAlone) {
    Document d;
    Spectrum s;
    s.dataProcessingPtr = stub<DataProcessing>("dp1");
    // A stub with an empty id is not looked up, and a null entry in a reference list stays null.
    s.sourceFilePtr = stub<SourceFile>("");  // empty id: left unchanged
    auto emptyStub = s.sourceFilePtr;
    s.paramGroupPtrs = {nullptr, stub<ParamGroup>("pg2")};
    References::resolve(s, d.msd);
    // dp1 is replaced by the declared object itself, not by a copy.
    EXPECT_EQ(s.dataProcessingPtr, d.msd.dataProcessingPtrs[0]);
    EXPECT_EQ(s.sourceFilePtr, emptyStub);
    EXPECT_EQ(s.paramGroupPtrs[0], nullptr);
    EXPECT_EQ(s.paramGroupPtrs[1], d.group(1));
    // After resolving, cvParam reaches ms level through the declared pg2.
    EXPECT_EQ(s.cvParam(MS_ms_level).value, "2");

    // Null referents are skipped and matching is byte for byte.
    d.msd.dataProcessingPtrs.insert(d.msd.dataProcessingPtrs.begin(), nullptr);
    Chromatogram c;
    c.dataProcessingPtr = stub<DataProcessing>("dp2");
    References::resolve(c, d.msd);
    EXPECT_EQ(c.dataProcessingPtr, d.msd.dataProcessingPtrs[2]);
    Scan scan;
    scan.instrumentConfigurationPtr = stub<InstrumentConfiguration>("IC2");
    // "IC2" does not match "ic2", so the reference fails and throws.
    EXPECT_THROW(References::resolve(scan, d.msd), std::runtime_error);
}

TEST(References, EveryReferenceOfASpectrum) {
    Document d;
    Spectrum s;
    s.scanList.paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));
    s.scanList.scans.resize(2);
    s.scanList.scans[0].instrumentConfigurationPtr = stub<InstrumentConfiguration>("ic2");
    s.scanList.scans[0].scanWindows.resize(1);
    s.scanList.scans[0].scanWindows[0].paramGroupPtrs.push_back(stub<ParamGroup>("pg2"));
    Precursor p;
    p.sourceFilePtr = stub<SourceFile>("sf2");
    p.isolationWindow.paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));
    p.selectedIons.resize(1);
    p.selectedIons[0].paramGroupPtrs.push_back(stub<ParamGroup>("pg2"));
    p.activation.paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));
    s.precursors.push_back(p);
    s.products.resize(1);
    s.products[0].isolationWindow.paramGroupPtrs.push_back(stub<ParamGroup>("pg2"));
    auto bda = std::make_shared<BinaryDataArray>();
    bda->paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));
    bda->dataProcessingPtr = stub<DataProcessing>("dp2");
    s.binaryDataArrayPtrs.push_back(bda);

    // A scan without configuration takes the run's default.
    d.msd.run.defaultInstrumentConfigurationPtr = d.msd.instrumentConfigurationPtrs[0];

    // One call reaches the scan list, each scan and its windows, precursors with their isolation
    // window, selected ions and activation, products, and binary data arrays.
    References::resolve(s, d.msd);
    EXPECT_EQ(s.scanList.paramGroupPtrs[0], d.group(0));
    EXPECT_EQ(s.scanList.scans[0].instrumentConfigurationPtr, d.msd.instrumentConfigurationPtrs[1]);
    // The second scan had no configuration and takes the run's default, ic1.
    EXPECT_EQ(s.scanList.scans[1].instrumentConfigurationPtr, d.msd.instrumentConfigurationPtrs[0]);
    EXPECT_EQ(s.scanList.scans[0].scanWindows[0].paramGroupPtrs[0], d.group(1));
    const Precursor& rp = s.precursors[0];
    EXPECT_EQ(rp.sourceFilePtr, d.msd.fileDescription.sourceFilePtrs[1]);
    EXPECT_EQ(rp.isolationWindow.paramGroupPtrs[0], d.group(0));
    EXPECT_EQ(rp.selectedIons[0].paramGroupPtrs[0], d.group(1));
    EXPECT_EQ(rp.activation.paramGroupPtrs[0], d.group(0));
    EXPECT_EQ(s.products[0].isolationWindow.paramGroupPtrs[0], d.group(1));
    EXPECT_EQ(bda->paramGroupPtrs[0], d.group(0));
    EXPECT_EQ(bda->dataProcessingPtr, d.msd.dataProcessingPtrs[1]);

    // The run's default is itself a stub to be resolved.
    Scan scan;
    // A scan without configuration takes the run default, which is resolved by its id, so an
    // undeclared "ic9" fails with that id in the message.
    d.msd.run.defaultInstrumentConfigurationPtr = stub<InstrumentConfiguration>("ic9");
    EXPECT_NE(runtimeErrorOf([&] { References::resolve(scan, d.msd); }).find("  reference id: ic9\n"), std::string::npos);
}

TEST(References, WholeDocument) {
    Document d;
    MSData& msd = d.msd;
    // Groups refer to groups (also to one listed later), so cvParam reaches the inner one.
    auto outer = stub<ParamGroup>("outer");
    outer->paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));
    // With outer inserted at the front, group(1) is now pg1 and group(2) is pg2.
    msd.paramGroupPtrs.insert(msd.paramGroupPtrs.begin(), outer);
    // pg1 refers to pg2, which comes after it in the list.
    d.group(1)->paramGroupPtrs.push_back(stub<ParamGroup>("pg2"));

    msd.samplePtrs[0]->paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));
    auto& ic = *msd.instrumentConfigurationPtrs[0];
    ic.softwarePtr = stub<Software>("sw2");
    ic.componentList.emplace_back(ComponentType_Source, 1);
    // The component refers to outer by id and must end up with the declared outer object.
    ic.componentList[0].paramGroupPtrs.push_back(stub<ParamGroup>("outer"));
    msd.dataProcessingPtrs[0]->processingMethods.resize(1);
    msd.dataProcessingPtrs[0]->processingMethods[0].softwarePtr = stub<Software>("sw1");
    auto settings = stub<ScanSettings>("ss");
    settings->sourceFilePtrs.push_back(stub<SourceFile>("sf1"));
    settings->targets.resize(1);
    settings->targets[0].paramGroupPtrs.push_back(stub<ParamGroup>("pg2"));
    msd.scanSettingsPtrs.push_back(settings);
    msd.run.defaultInstrumentConfigurationPtr = stub<InstrumentConfiguration>("ic2");
    msd.run.samplePtr = stub<Sample>("sample2");
    msd.run.defaultSourceFilePtr = stub<SourceFile>("sf2");
    msd.run.paramGroupPtrs.push_back(stub<ParamGroup>("pg1"));

    auto spectra = std::make_shared<SpectrumListSimple>();
    auto spectrum = std::make_shared<Spectrum>();
    spectrum->paramGroupPtrs.push_back(stub<ParamGroup>("outer"));
    spectrum->scanList.scans.resize(1);
    // The null entry in the simple list is skipped while the walk continues.
    spectra->spectra = {spectrum, nullptr};
    msd.run.spectrumListPtr = spectra;
    auto chromatograms = std::make_shared<ChromatogramListSimple>();
    auto chromatogram = std::make_shared<Chromatogram>();
    chromatogram->dataProcessingPtr = stub<DataProcessing>("dp2");
    chromatograms->chromatograms.push_back(chromatogram);
    msd.run.chromatogramListPtr = chromatograms;

    // One call resolves groups, samples, instrument configurations, data processing, scan
    // settings, the run and both simple lists.
    References::resolve(msd);

    EXPECT_EQ(outer->paramGroupPtrs[0], d.group(1));
    EXPECT_EQ(msd.samplePtrs[0]->paramGroupPtrs[0], d.group(1));
    EXPECT_EQ(ic.softwarePtr, msd.softwarePtrs[1]);
    EXPECT_EQ(ic.componentList[0].paramGroupPtrs[0], outer);
    EXPECT_EQ(msd.dataProcessingPtrs[0]->processingMethods[0].softwarePtr, msd.softwarePtrs[0]);
    EXPECT_EQ(settings->sourceFilePtrs[0], msd.fileDescription.sourceFilePtrs[0]);
    // group(2) is pg2 after the earlier insertion.
    EXPECT_EQ(settings->targets[0].paramGroupPtrs[0], d.group(2));
    EXPECT_EQ(msd.run.defaultInstrumentConfigurationPtr, msd.instrumentConfigurationPtrs[1]);
    EXPECT_EQ(msd.run.samplePtr, msd.samplePtrs[1]);
    EXPECT_EQ(msd.run.defaultSourceFilePtr, msd.fileDescription.sourceFilePtrs[1]);
    EXPECT_EQ(msd.run.paramGroupPtrs[0], d.group(1));
    EXPECT_EQ(spectrum->paramGroupPtrs[0], outer);
    // The scan had no configuration and takes the run's default, which was itself resolved to ic2.
    EXPECT_EQ(spectrum->scanList.scans[0].instrumentConfigurationPtr, msd.instrumentConfigurationPtrs[1]);
    EXPECT_EQ(chromatogram->dataProcessingPtr, msd.dataProcessingPtrs[1]);
    // outer -> pg1 -> pg2, which holds ms level.
    EXPECT_EQ(spectrum->cvParam(MS_ms_level).value, "2");
    EXPECT_EQ(ic.componentList[0].cvParam(MS_ms_level).value, "2");

    // Resolving again changes nothing.
    References::resolve(msd);
    EXPECT_EQ(outer->paramGroupPtrs[0], d.group(1));
}

TEST(References, CyclicGroupsAreRefused) {
    const struct {
        const char* name;
        // Each pair gives a group index and the id of a stub added to that group's references.
        std::vector<std::pair<int, const char*>> refs;  // group index -> referenced id
    } cases[] = {
        {"self", {{0, "pg1"}}},
        {"pair", {{0, "pg2"}, {1, "pg1"}}},
        {"triangle", {{0, "pg2"}, {1, "pg3"}, {2, "pg1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        // pg3 is appended so the triangle case has a third group.
        d.msd.paramGroupPtrs.push_back(stub<ParamGroup>("pg3"));
        for (const auto& r : c.refs) d.group(r.first)->paramGroupPtrs.push_back(stub<ParamGroup>(r.second));
        const std::string m = runtimeErrorOf([&] { References::resolve(d.msd); });
        // The message begins with this text at position 0; what follows it is not checked.
        EXPECT_EQ(m.find("[References::resolve()] Cyclic reference between parameter groups.\n"), 0u) << m;
        // No cycle was linked, so lookups still end.
        for (const auto& g : d.msd.paramGroupPtrs) EXPECT_TRUE(g->cvParam(MS_m_z).empty());
    }

    // Two groups sharing a third is not a cycle.
    Document d;
    d.msd.paramGroupPtrs.push_back(stub<ParamGroup>("pg3"));
    // pg1 refers to pg2 and pg3, and pg3 to pg2; two paths reaching one group are accepted.
    d.group(0)->paramGroupPtrs = {stub<ParamGroup>("pg2"), stub<ParamGroup>("pg3")};
    d.group(2)->paramGroupPtrs = {stub<ParamGroup>("pg2")};
    EXPECT_NO_THROW(References::resolve(d.msd));
    // pg1 reaches ms level through pg2.
    EXPECT_EQ(d.group(0)->cvParam(MS_ms_level).value, "2");
}

TEST(References, OtherListsAreLeftAlone) {
    // A reader's list resolves its own spectra; the document walk does not touch it.
    class Lazy : public SpectrumListBase {
    public:
        // Its one spectrum refers to an undeclared "missing" data processing; resolve does not
        // throw, so the walk never reads from this list.
        std::size_t size() const override { return 1; }
        const SpectrumIdentity& spectrumIdentity(std::size_t) const override { return *s; }
        SpectrumPtr spectrum(std::size_t, bool) const override { return s; }
        SpectrumPtr s = std::make_shared<Spectrum>();
    };
    Document d;
    auto lazy = std::make_shared<Lazy>();
    lazy->s->dataProcessingPtr = stub<DataProcessing>("missing");
    d.msd.run.spectrumListPtr = lazy;
    EXPECT_NO_THROW(References::resolve(d.msd));
}
