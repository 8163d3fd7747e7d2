// The scan-reader adapter over documents built in memory.
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <climits>
#include <functional>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "msdata/model/MSData.hpp"
#include "msdata/model/SpectrumListSimple.hpp"

using namespace kavro::binding;
using namespace kavro::msdata;
using namespace kavro::cv;

namespace {

// A document with an in-memory spectrum list.
struct Doc {
    MSDataPtr msd = std::make_shared<MSData>();
    std::shared_ptr<SpectrumListSimple> list = std::make_shared<SpectrumListSimple>();

    // The adapter finds spectra only through run.spectrumListPtr, so each Doc attaches its list to
    // the run as soon as it is built.
    Doc() { msd->run.spectrumListPtr = list; }
    // Lets a test pass a subclass such as ListWithoutSourceFiles; the given list replaces the
    // default one before it is attached to the run.
    explicit Doc(std::shared_ptr<SpectrumListSimple> l) : list(std::move(l)) { msd->run.spectrumListPtr = list; }

    // The index is the list size before the push, so indices are 0-based positions. An empty id
    // gives "index=N": the third spectrum added gets index 2 and id "index=2".
    SpectrumPtr add(const std::string& id = std::string()) {
        auto s = std::make_shared<Spectrum>();
        s->index = list->spectra.size();
        s->id = id.empty() ? "index=" + std::to_string(s->index) : id;
        list->spectra.push_back(s);
        return s;
    }
    // Declares the native-id format on the run's default source file.
    SourceFilePtr format(CVID f) {
        // Registers the file in the file description and makes it the run's default. It is
        // returned so a test can also attach it to a spectrum explicitly.
        auto sf = std::make_shared<SourceFile>("sf", "run.raw", "file://.");
        sf->set(f);
        msd->fileDescription.sourceFilePtrs.push_back(sf);
        msd->run.defaultSourceFilePtr = sf;
        return sf;
    }
};

void setStartTime(Spectrum& s, const std::string& value, CVID unit) {
    // Resizing to one scan drops any later scans and puts the start time on scan 0, the scan the
    // adapter reads times from in these tests.
    s.scanList.scans.resize(1);
    s.scanList.scans[0].set(MS_scan_start_time, value, unit);
}

// Replaces all binary arrays with an m/z array followed by an intensity array. defaultArrayLength
// is left alone, so callers set the declared length themselves.
void setArrays(Spectrum& s, const std::vector<double>& mz, const std::vector<double>& intensity) {
    auto m = std::make_shared<BinaryDataArray>();
    m->set(MS_m_z_array);
    m->data = mz;
    auto i = std::make_shared<BinaryDataArray>();
    i->set(MS_intensity_array);
    i->data = intensity;
    s.binaryDataArrayPtrs = {m, i};
}

template <typename E>
std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

ScanHeaderStruct filledHeader() {  // every byte 0xAB, so untouched bytes show
    ScanHeaderStruct h;
    // Because every byte starts as 0xAB, a field compared against 0 in a test proves that the
    // adapter wrote it.
    std::memset(&h, 0xAB, sizeof h);
    return h;
}

}  // namespace

// Scan-number-only ids give acquisitionNum 8 from "scan=8". seqNum is the 0-based index plus one
// (1 + 1 = 2). A start time of 2.5 minutes becomes 150 seconds. The precursor "scan=7" resolves to
// scan number 7.
TEST(VaskAdapter, ScanHeaderFromEveryParameter) {
    Doc d;
    d.format(MS_scan_number_only_nativeID_format);
    d.add("scan=7");
    SpectrumPtr s = d.add("scan=8");
    s->defaultArrayLength = 3;
    s->sourceFilePosition = 1234;
    s->set(MS_ms_level, 2);
    s->set(MS_total_ion_current, "5000.5");
    s->set(MS_base_peak_m_z, "445.12");
    s->set(MS_base_peak_intensity, "120");
    s->set(MS_ionization_energy, "70");
    s->set(MS_lowest_observed_m_z, "100.25");
    s->set(MS_highest_observed_m_z, "1999.75");
    setStartTime(*s, "2.5", UO_minute);
    Precursor p;
    p.spectrumID = "scan=7";
    p.activation.set(MS_collision_energy, "35");
    // Selected ion with m/z 600.5, intensity 1e4 and charge 2; these fill the precursor fields
    // checked below.
    p.selectedIons.emplace_back(600.5, 1e4, 2, CVID_Unknown);
    s->precursors.push_back(p);

    VaskAdapter a(d.msd);
    ScanHeaderStruct h = filledHeader();
    a.getScanHeader(1, h);
    EXPECT_EQ(2, h.seqNum);
    EXPECT_EQ(8, h.acquisitionNum);
    EXPECT_EQ(2, h.msLevel);
    EXPECT_EQ(3, h.peaksCount);
    EXPECT_EQ(5000.5, h.totIonCurrent);
    EXPECT_EQ(150, h.retentionTime);
    EXPECT_EQ(445.12, h.basePeakMZ);
    EXPECT_EQ(120, h.basePeakIntensity);
    EXPECT_EQ(35, h.collisionEnergy);
    EXPECT_EQ(70, h.ionisationEnergy);
    EXPECT_EQ(100.25, h.lowMZ);
    EXPECT_EQ(1999.75, h.highMZ);
    EXPECT_EQ(7, h.precursorScanNum);
    EXPECT_EQ(600.5, h.precursorMZ);
    EXPECT_EQ(2, h.precursorCharge);
    EXPECT_EQ(1e4, h.precursorIntensity);
    // With no scan-type term set, the type is "Full" and the rest of the 32-byte field is zeroed,
    // so memcmp checks all 32 bytes.
    EXPECT_EQ(0, std::memcmp(h.scanType, "Full\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32));
    EXPECT_EQ(0, h.mergedScan);
    EXPECT_EQ(0, h.mergedResultScanNum);
    EXPECT_EQ(0, h.mergedResultStartScanNum);
    EXPECT_EQ(0, h.mergedResultEndScanNum);
    EXPECT_EQ(1234, h.filePosition);
    for (unsigned char c : h.reserved)  // nothing writes the reserved area
        ASSERT_EQ(0xAB, c);
}

// No format is declared and there is no scan, precursor or ms level, so the absent values come
// back as zeros. The zoom term gives "Zoom", and an unset source file position gives -1.
TEST(VaskAdapter, ScanHeaderWithoutScansOrPrecursors) {
    Doc d;
    SpectrumPtr s = d.add();
    s->set(MS_zoom_scan);
    VaskAdapter a(d.msd);
    ScanHeaderStruct h = filledHeader();
    a.getScanHeader(0, h);
    EXPECT_EQ(1, h.acquisitionNum);  // no scan number in an unknown format: index + 1
    EXPECT_EQ(0, h.msLevel);
    EXPECT_EQ(0, h.retentionTime);
    EXPECT_EQ(0, h.collisionEnergy);
    EXPECT_EQ(0, h.precursorMZ);
    EXPECT_EQ(0, h.precursorIntensity);
    EXPECT_EQ(0, h.precursorScanNum);
    EXPECT_EQ(0, h.precursorCharge);
    EXPECT_STREQ("Zoom", h.scanType);
    EXPECT_EQ(-1, h.filePosition);
}

TEST(VaskAdapter, RetentionTimeUnits) {
    const struct {
        CVID unit;
        double seconds;
    } cases[] = {{UO_second, 2.5}, {MS_second, 2.5}, {UO_minute, 150}, {MS_minute, 150}, {UO_hour, 9000},
                 {CVID_Unknown, 0}};
    for (const auto& c : cases) {
        Doc d;
        setStartTime(*d.add(), "2.5", c.unit);
        // Zero-initialised here because only retentionTime is checked.
        ScanHeaderStruct h{};
        VaskAdapter(d.msd).getScanHeader(0, h);
        EXPECT_EQ(c.seconds, h.retentionTime) << "unit " << c.unit;
    }
}

// The precursor scan number comes from looking up the precursor's spectrumID in the list. An id
// that is absent gives 0. An id that exists but holds no scan number gives its position plus one
// (2). The selected-ion m/z is preferred unless it is 0 or absent, in which case the plain m/z
// term is used.
TEST(VaskAdapter, PrecursorDetails) {
    Doc d;
    d.format(MS_scan_number_only_nativeID_format);
    d.add("scan=100");
    d.add("index=1");  // no scan number in this format: position + 1 stands in
    SpectrumPtr s = d.add("scan=102");

    struct Case {
        const char* name;
        const char* spectrumID;
        const char* selectedIonMZ;  // null: absent
        const char* mz;
        int scanNum;
        double precursorMZ;
    } cases[] = {
        {"selected ion m/z wins", "scan=100", "445.3", "600.5", 100, 445.3},
        {"zero selected ion m/z falls back to m/z", "scan=100", "0", "600.5", 100, 600.5},
        {"absent selected ion m/z falls back to m/z", "scan=100", nullptr, "600.5", 100, 600.5},
        {"precursor not in the list", "scan=999", "445.3", nullptr, 0, 445.3},
        {"precursor without scan number", "index=1", "445.3", nullptr, 2, 445.3},
    };
    for (const Case& c : cases) {
        Precursor p;
        p.spectrumID = c.spectrumID;
        SelectedIon ion;
        if (c.selectedIonMZ)
            ion.set(MS_selected_ion_m_z, c.selectedIonMZ);
        if (c.mz)
            ion.set(MS_m_z, c.mz);
        ion.set(MS_charge_state, "3");
        p.selectedIons = {ion};
        // Replacing the precursors on each pass keeps the cases from piling up. A fresh adapter
        // then reads the changed spectrum.
        s->precursors = {p};
        ScanHeaderStruct h{};
        VaskAdapter(d.msd).getScanHeader(2, h);
        EXPECT_EQ(c.scanNum, h.precursorScanNum) << c.name;
        EXPECT_EQ(c.precursorMZ, h.precursorMZ) << c.name;
        EXPECT_EQ(3, h.precursorCharge) << c.name;
        EXPECT_EQ(0, h.collisionEnergy) << c.name;
    }

    // A precursor without selected ions still gives its collision energy.
    Precursor p;
    p.activation.set(MS_collision_energy, "27.5");
    s->precursors = {p};
    // Filled bytes make the zero checks meaningful: the precursor fields are written even when
    // there is no selected ion.
    ScanHeaderStruct h = filledHeader();
    VaskAdapter(d.msd).getScanHeader(2, h);
    EXPECT_EQ(27.5, h.collisionEnergy);
    EXPECT_EQ(0, h.precursorMZ);
    EXPECT_EQ(0, h.precursorCharge);
    EXPECT_EQ(0, h.precursorScanNum);  // empty spectrumID: not found
}

// Number parsing uses boost::lexical_cast, and its bad_lexical_cast escapes getScanHeader
// unchanged. The same adapter sees the id edited after it was built, so each call reads the
// spectrum again.
TEST(VaskAdapter, BadNumbersPropagate) {
    Doc d;
    d.format(MS_scan_number_only_nativeID_format);
    SpectrumPtr s = d.add("scan=abc");
    VaskAdapter a(d.msd);
    ScanHeaderStruct h{};
    EXPECT_THROW(a.getScanHeader(0, h), boost::bad_lexical_cast);
    s->id = "scan=5";
    s->set(MS_ms_level, "two");
    EXPECT_THROW(a.getScanHeader(0, h), boost::bad_lexical_cast);
}

// An index past the list reaches SpectrumListSimple, and its out_of_range message comes through
// untouched for both headers and peaks.
TEST(VaskAdapter, SpectrumIndexBeyondTheList) {
    Doc d;
    d.add();
    VaskAdapter a(d.msd);
    ScanHeaderStruct h{};
    std::vector<double> peaks;
    const std::string invalid = "[MSData::SpectrumListSimple::spectrum()] Invalid index.";
    EXPECT_EQ(invalid, messageOf<std::out_of_range>([&] { a.getScanHeader(1, h); }));
    EXPECT_EQ(invalid, messageOf<std::out_of_range>([&] { a.getScanPeaks(1, peaks); }));
}

// With a native-id format, index() finds the spectrum whose id carries the scan number: scan=17
// sits at position 1. A scan number that matches nothing, including 0, gives the list size (2)
// rather than throwing.
TEST(VaskAdapter, IndexThroughNativeIds) {
    Doc d;
    d.msd->setVersion("1.1.0");
    d.format(MS_Thermo_nativeID_format);
    d.add("controllerType=0 controllerNumber=1 scan=16");
    d.add("controllerType=0 controllerNumber=1 scan=17");
    VaskAdapter a(d.msd);
    EXPECT_EQ(1u, a.index(17));
    EXPECT_EQ(2u, a.index(18));  // no such scan: the list size
    EXPECT_EQ(2u, a.index(0));

    // A 1.0 document without a declared format uses scan=N ids.
    Doc old;
    // Version 1.0.0 with no declared format falls back to scan=N ids, so scan 5 is found at
    // position 1.
    old.msd->setVersion("1.0.0");
    old.add("scan=3");
    old.add("scan=5");
    EXPECT_EQ(1u, VaskAdapter(old.msd).index(5));
}

// Without a format, "index=N" ids hold no scan number, so the scan number is taken as a 1-based
// position: 1 gives 0 and 10 gives 9. Zero, negative and too-large numbers, including the int
// extremes, throw out_of_range with the number in the message.
TEST(VaskAdapter, IndexAsOneBasedPosition) {
    Doc d;
    for (int i = 0; i < 10; ++i)
        d.add();
    VaskAdapter a(d.msd);
    EXPECT_EQ(0u, a.index(1));
    EXPECT_EQ(9u, a.index(10));
    for (int n : {11, 0, -1, INT_MIN, INT_MAX}) {
        const std::string expected =
            "[VaskAdapter] scanNumber " + std::to_string(n) + " (treated as 1-based index) is out of range";
        EXPECT_EQ(expected, messageOf<std::out_of_range>([&] { a.index(n); }));
    }
}

// Spectra naming a different source file are not counted as scans. Spectrum 1 (no file) and
// spectrum 2 (the default file) remain, giving a count of 2. Run times come from the first and
// last counted spectra: 2 min is 120 s and 3 min is 180 s.
TEST(VaskAdapter, SpectraOfOtherFilesAreNotScans) {
    Doc d;
    SourceFilePtr own = d.format(MS_multiple_peak_list_nativeID_format);
    auto other = std::make_shared<SourceFile>("other", "other.raw", "file://.");
    const double minutes[] = {1, 2, 3, 4};
    for (double m : minutes)
        setStartTime(*d.add(), std::to_string(m), UO_minute);
    d.list->spectra[0]->sourceFilePtr = other;
    d.list->spectra[2]->sourceFilePtr = own;  // the default file counts
    d.list->spectra[3]->sourceFilePtr = other;
    VaskAdapter a(d.msd);
    EXPECT_EQ(2u, a.scanCount());
    RunHeaderStruct r{};
    a.getRunHeader(r);
    EXPECT_EQ(2, r.scanCount);
    EXPECT_EQ(120, r.dStartTime);  // spectrum 1
    EXPECT_EQ(180, r.dEndTime);    // spectrum 2
}

// A merged run names a source file per spectrum and no default one: every spectrum is a
// scan.
TEST(VaskAdapter, MergedRunWithoutDefaultSourceFile) {
    // With no default source file, per-spectrum files exclude nothing. All three spectra count,
    // and the times run from 1 s to 3 s.
    Doc d;
    auto first = std::make_shared<SourceFile>("a", "a.raw", "file://.");
    auto second = std::make_shared<SourceFile>("b", "b.raw", "file://.");
    for (const SourceFilePtr& sf : {first, second, first}) {
        SpectrumPtr s = d.add();
        s->sourceFilePtr = sf;
        setStartTime(*s, std::to_string(s->index + 1), UO_second);
    }
    VaskAdapter a(d.msd);
    EXPECT_EQ(3u, a.scanCount());
    RunHeaderStruct r{};
    a.getRunHeader(r);
    EXPECT_EQ(1, r.dStartTime);
    EXPECT_EQ(3, r.dEndTime);
}

// A list whose spectra never name a source file of their own, counting its reads.
class ListWithoutSourceFiles : public SpectrumListSimple {
public:
    mutable std::size_t reads = 0;
    bool mayNameSourceFiles() const override { return false; }
    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        ++reads;
        return SpectrumListSimple::spectrum(index, getBinaryData);
    }
};

// A spectrum that cannot be read is still a scan of the run: only its own requests fail.
// When none can be read, opening fails with the first error. A list whose spectra cannot
// name other files gives the same records from reading only the first and last readable
// spectra at open.
TEST(VaskAdapter, UnreadableSpectraFailAlone) {
    const std::string nullEntry = "[MSData::SpectrumListSimple::spectrum()] Null SpectrumPtr.";
    // Both list kinds must give the same count, errors and run times. Null entries at 0, 2, 5 and
    // 6 leave 1, 3 and 4 readable.
    for (const bool walk : {true, false}) {
        SCOPED_TRACE(walk ? "every spectrum read at open" : "first and last read at open");
        const auto newList = [walk]() -> std::shared_ptr<SpectrumListSimple> {
            if (walk) return std::make_shared<SpectrumListSimple>();
            return std::make_shared<ListWithoutSourceFiles>();
        };
        Doc d(newList());
        for (int k = 0; k < 7; ++k) setStartTime(*d.add(), std::to_string(k + 1), UO_second);
        for (const int k : {0, 2, 5, 6}) d.list->spectra[k] = nullptr;
        VaskAdapter a(d.msd);
        // Unreadable spectra still count, so all 7 positions remain scans.
        EXPECT_EQ(7u, a.scanCount());
        if (!walk) {
            // No other call has run yet, so these are the reads made at open: from the front until
            // one succeeds, then from the back.
            EXPECT_EQ(5u, static_cast<const ListWithoutSourceFiles&>(*d.list).reads);  // 0 and 1, then 6, 5 and 4
        }
        ScanHeaderStruct h{};
        std::vector<double> peaks;
        // Each failing request rethrows the list's null-entry error as a logic_error, while
        // spectrum 1 still answers normally.
        EXPECT_EQ(nullEntry, messageOf<std::logic_error>([&] { a.getScanHeader(0, h); }));
        EXPECT_EQ(nullEntry, messageOf<std::logic_error>([&] { a.getScanPeaks(2, peaks); }));
        a.getScanHeader(1, h);
        EXPECT_EQ(2, h.seqNum);
        EXPECT_EQ(2, h.retentionTime);
        RunHeaderStruct r{};
        a.getRunHeader(r);  // from the first and last spectra that could be read
        EXPECT_EQ(7, r.scanCount);
        EXPECT_EQ(2, r.dStartTime);
        // The start comes from spectrum 1 (2 s) and the end from spectrum 4 (5 s), the first and
        // last readable entries.
        EXPECT_EQ(5, r.dEndTime);

        Doc none(newList());
        none.add();
        none.add();
        none.list->spectra = {nullptr, nullptr};
        // When no spectrum can be read, construction fails with the first error seen.
        EXPECT_EQ(nullEntry, messageOf<std::logic_error>([&] { VaskAdapter a(none.msd); }));

        Doc one(newList());  // first and last are the same spectrum
        setStartTime(*one.add(), "9", UO_second);
        VaskAdapter single(one.msd);
        EXPECT_EQ(1u, single.scanCount());
        single.getRunHeader(r);
        EXPECT_EQ(9, r.dStartTime);
        EXPECT_EQ(9, r.dEndTime);
    }
}

// The run header converts only UO_second and UO_minute, giving 0 for hours and the MS unit terms,
// unlike the scan header. The m/z fields start at 9, so a sum of 0 shows they were zeroed.
TEST(VaskAdapter, RunHeaderTimes) {
    const struct {
        CVID unit;
        double seconds;  // the run header knows seconds and minutes only
    } cases[] = {{UO_second, 2.5}, {UO_minute, 150}, {UO_hour, 0}, {MS_second, 0}, {MS_minute, 0}};
    for (const auto& c : cases) {
        Doc d;
        setStartTime(*d.add(), "2.5", c.unit);
        setStartTime(*d.add(), "3", UO_second);
        RunHeaderStruct r{};
        r.lowMZ = r.highMZ = r.startMZ = r.endMZ = 9;
        VaskAdapter(d.msd).getRunHeader(r);
        EXPECT_EQ(2, r.scanCount);
        EXPECT_EQ(c.seconds, r.dStartTime) << "unit " << c.unit;
        EXPECT_EQ(3, r.dEndTime);
        EXPECT_EQ(0, r.lowMZ + r.highMZ + r.startMZ + r.endMZ);
    }

    // When the first counted spectrum has no scans, the start time is overwritten with 0 rather
    // than kept at 42.
    Doc noScans;  // first counted spectrum without scans
    noScans.add();
    RunHeaderStruct r{};
    r.dStartTime = 42;
    VaskAdapter(noScans.msd).getRunHeader(r);
    EXPECT_EQ(0, r.dStartTime);
}

// With no spectra, scanCount and the m/z fields are written, but the preset times are left as they
// were.
TEST(VaskAdapter, RunHeaderWithoutSpectraLeavesTimes) {
    Doc d;
    VaskAdapter a(d.msd);
    EXPECT_EQ(0u, a.scanCount());
    RunHeaderStruct r;
    r.scanCount = 5;
    r.lowMZ = r.highMZ = r.startMZ = r.endMZ = 9;
    r.dStartTime = 42;
    r.dEndTime = 43;
    a.getRunHeader(r);
    EXPECT_EQ(0, r.scanCount);
    EXPECT_EQ(0, r.lowMZ + r.highMZ + r.startMZ + r.endMZ);
    EXPECT_EQ(42, r.dStartTime);
    EXPECT_EQ(43, r.dEndTime);
}

// Peaks come back interleaved as m/z, intensity pairs, and the vector is resized, replacing the
// nine 7s. A declared length without both arrays gives that many zero pairs, and length 0 gives
// none.
TEST(VaskAdapter, Peaks) {
    Doc d;
    SpectrumPtr s = d.add();
    s->defaultArrayLength = 3;
    setArrays(*s, {100, 200, 300}, {1, 2, 3});
    SpectrumPtr noArrays = d.add();
    noArrays->defaultArrayLength = 2;
    SpectrumPtr mzOnly = d.add();
    setArrays(*mzOnly, {100, 200}, {1, 2});
    mzOnly->binaryDataArrayPtrs.pop_back();
    mzOnly->defaultArrayLength = 2;
    d.add();  // no points at all

    VaskAdapter a(d.msd);
    std::vector<double> peaks = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    a.getScanPeaks(0, peaks);
    EXPECT_EQ((std::vector<double>{100, 1, 200, 2, 300, 3}), peaks);
    a.getScanPeaks(1, peaks);
    EXPECT_EQ(std::vector<double>(4, 0.0), peaks);
    a.getScanPeaks(2, peaks);
    EXPECT_EQ(std::vector<double>(4, 0.0), peaks);
    a.getScanPeaks(3, peaks);
    EXPECT_TRUE(peaks.empty());
}

// An array whose size does not match the declared length of 3 throws the spectrum's own message.
// By then peaks has already been resized to 3 pairs of zeros.
TEST(VaskAdapter, PeakArraysOfTheWrongSize) {
    const struct {
        std::size_t mz, intensity;
        const char* message;
    } cases[] = {
        {4, 3, "[MSData::Spectrum::getMZIntensityPairs()] m/z array invalid size."},
        {3, 4, "[MSData::Spectrum::getMZIntensityPairs()] Intensity array invalid size."},
    };
    for (const auto& c : cases) {
        Doc d;
        SpectrumPtr s = d.add();
        setArrays(*s, std::vector<double>(c.mz, 1.0), std::vector<double>(c.intensity, 2.0));
        s->defaultArrayLength = 3;
        std::vector<double> peaks = {7};
        EXPECT_EQ(c.message, messageOf<std::runtime_error>([&] { VaskAdapter(d.msd).getScanPeaks(0, peaks); }));
        EXPECT_EQ(std::vector<double>(6, 0.0), peaks);  // the declared length in zeros
    }

    // A declared length of 0 gives no peaks, whatever the arrays hold.
    {
        Doc d;
        SpectrumPtr s = d.add();
        setArrays(*s, {100, 200}, {1, 2});
        s->defaultArrayLength = 0;
        std::vector<double> peaks = {7};
        VaskAdapter(d.msd).getScanPeaks(0, peaks);
        EXPECT_TRUE(peaks.empty());
    }

    // A damaged length fails on the arrays instead of sizing a buffer by it.
    Doc d;
    SpectrumPtr s = d.add();
    setArrays(*s, {1}, {2});
    // A declared length of 2^62 pairs, against one-element arrays.
    s->defaultArrayLength = std::size_t(1) << 62;
    std::vector<double> peaks;
    EXPECT_THROW(VaskAdapter(d.msd).getScanPeaks(0, peaks), std::runtime_error);
}

// Manufacturer and model come from the configuration's user params, ionisation and detector from
// component user params, and the analyzer from the name of its CV term. Filling with 'z' exposes
// any byte left unwritten.
TEST(VaskAdapter, InstrumentTexts) {
    Doc d;
    auto ic = std::make_shared<InstrumentConfiguration>("ic");
    ic->userParams.emplace_back("msManufacturer", "Acme");
    ic->userParams.emplace_back("msModel", "XYZ-1");
    ic->componentList.emplace_back(ComponentType_Source, 1);
    ic->componentList.back().userParams.emplace_back("msIonisation", "nanospray of sorts");
    ic->componentList.emplace_back(ComponentType_Analyzer, 2);
    ic->componentList.back().set(MS_orbitrap);
    ic->componentList.emplace_back(ComponentType_Detector, 3);
    ic->componentList.back().userParams.emplace_back("msDetector", std::string(2500, 'd'));
    d.msd->instrumentConfigurationPtrs.push_back(ic);
    d.add();

    InstrumentStruct r;
    std::memset(&r, 'z', sizeof r);
    VaskAdapter(d.msd).getInstrument(r);
    EXPECT_STREQ("Acme", r.manufacturer);
    EXPECT_STREQ("XYZ-1", r.model);
    EXPECT_STREQ("nanospray of sorts", r.ionisation);
    EXPECT_STREQ("orbitrap", r.analyzer);
    // The 2500-character detector text is cut to 1999 characters and terminated.
    EXPECT_EQ(std::string(1999, 'd'), std::string(r.detector));
    // Index 4 holds the terminator after "Acme", so checking from 5 covers only the padding.
    for (std::size_t i = 5; i < sizeof r.manufacturer; ++i)  // NUL-padded to the end
        ASSERT_EQ('\0', r.manufacturer[i]);
}

// With no configuration, or only a null one, manufacturer and model are set to "Unknown" first.
// The source lookup then throws out_of_range, so ionisation keeps its 'z' fill.
TEST(VaskAdapter, InstrumentWithoutConfiguration) {
    Doc d;
    d.add();
    for (bool nullEntry : {false, true}) {
        if (nullEntry)
            d.msd->instrumentConfigurationPtrs.push_back(nullptr);
        InstrumentStruct r;
        std::memset(&r, 'z', sizeof r);
        const std::string message = messageOf<std::out_of_range>([&] { VaskAdapter(d.msd).getInstrument(r); });
        EXPECT_EQ("[ComponentList::source] Source 0 is out of range; only found 0 sources", message);
        EXPECT_STREQ("Unknown", r.manufacturer);
        EXPECT_STREQ("Unknown", r.model);
        EXPECT_EQ('z', r.ionisation[0]);  // not reached
    }
}

// Both a document without a list and a null document pointer fail at construction with the same
// runtime_error.
TEST(VaskAdapter, DocumentWithoutSpectrumList) {
    Doc d;
    d.msd->run.spectrumListPtr.reset();
    EXPECT_EQ("[VaskAdapter] Null spectrumListPtr.",
              messageOf<std::runtime_error>([&] { VaskAdapter a(d.msd); }));
    EXPECT_EQ("[VaskAdapter] Null spectrumListPtr.",
              messageOf<std::runtime_error>([&] { VaskAdapter a{MSDataPtr()}; }));
}

// The copy keeps the count taken at construction (1) but shares the list, so the spectrum added
// later is still readable, with seqNum 1 + 1 = 2.
TEST(VaskAdapter, CopiesShareTheDocument) {
    Doc d;
    d.add();
    VaskAdapter a(d.msd);
    VaskAdapter b = a;
    d.add();  // the list grows after counting: the count stays, both copies read the list
    EXPECT_EQ(1u, b.scanCount());
    ScanHeaderStruct h{};
    b.getScanHeader(1, h);
    EXPECT_EQ(2, h.seqNum);
}

// A path constructor reads the file through the readers. For this MGF, 78 peaks give 156
// interleaved values, and the first pair is checked exactly.
TEST(VaskAdapter, OpensFilesThroughTheReaders) {
    VaskAdapter a(KAVRO_TESTDATA_DIR "/GNPSExport_1_out.mgf");
    EXPECT_EQ(199u, a.scanCount());
    ScanHeaderStruct h{};
    a.getScanHeader(0, h);
    EXPECT_EQ(321.25758095338216, h.precursorMZ);
    EXPECT_EQ(290.841696000000013, h.retentionTime);
    EXPECT_EQ(78, h.peaksCount);
    std::vector<double> peaks;
    a.getScanPeaks(0, peaks);
    ASSERT_EQ(156u, peaks.size());
    EXPECT_EQ(55.0540, peaks[0]);
    EXPECT_EQ(24816.7852, peaks[1]);

    const std::string missing = KAVRO_BINARY_DIR "/no such file.mzML";
    // A missing file surfaces as the reader's runtime_error, which names the full path.
    EXPECT_EQ("[processFile()] Unable to open file " + missing,
              messageOf<std::runtime_error>([&] { VaskAdapter b(missing); }));
}
