// Spectra chosen by position, time, MS level, id, scan number and a predicate: the
// written file holds exactly those that pass every filter, each as the input has it,
// names each filter in its data processing, and keeps a precursor or scan reference only
// to a spectrum it holds (earlier or later), so that it validates.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/Convert.hpp"
#include "tests/convert/ConvertFixtures.hpp"

using namespace kavro;
using namespace kavro::converttest;
using kavro::testsupport::readBytes;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

// The values of the data processing's `filter` terms, in file order, so a test can check both the
// steps and the order they are named in.
std::vector<std::string> filterSteps(const std::string& file) {
    std::vector<std::string> out;
    for (const summary::TermSummary& t : summary::MsFileReader(file).runTerms())
        if (t.where == "data processing" && t.name == "filter") out.push_back(t.value);
    return out;
}

}  // namespace

TEST(Filters, EachKeepsExactlyTheSpectraThatPass) {
    const std::string input = testdataPath("FileConverter_29_output.mzML");
    const summary::MsFileReader in(input);
    const std::size_t n = in.spectrumCount();
    // The cases below name positions up to 95 and take the middle as `n / 2`, so they hold only
    // for a file of exactly 100 spectra.
    ASSERT_EQ(n, 100u);
    std::vector<summary::SpectrumSummary> s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(in.spectrum(i));
    // The time case keeps both ends, so at least the spectra at positions 20 and 40 pass.
    const double t0 = s[20].retentionTime, t1 = s[40].retentionTime;

    struct Case {
        const char* label;
        std::function<void(convert::SpectrumFilter&)> set;
        std::function<bool(std::size_t)> keeps;  // by input position
        std::vector<std::string> steps;          // named in the data processing
    };
    // An empty `steps` leaves the step names unchecked; only their count is compared, against
    // `describe()`. A `last` past the end keeps positions 95 to 99 and is still named as given. An
    // id no spectrum has matches nothing but is counted among the ids. Setting only `last` leaves
    // `first` at 0, and position steps are named before level steps.
    const std::vector<Case> cases = {
        {"no filter", [](convert::SpectrumFilter&) {}, [](std::size_t) { return true; }, {}},
        {"positions 10 to 19", [](convert::SpectrumFilter& f) { f.first = 10, f.last = 19; },
         [](std::size_t i) { return i >= 10 && i <= 19; }, {"spectrum positions 10 to 19"}},
        {"positions from 95 past the end", [](convert::SpectrumFilter& f) { f.first = 95, f.last = 500; },
         [](std::size_t i) { return i >= 95; }, {"spectrum positions 95 to 500"}},
        {"MS level 2", [](convert::SpectrumFilter& f) { f.msLevels = {2}; },
         [&s](std::size_t i) { return s[i].msLevel == 2; }, {"MS levels 2"}},
        {"time range", [&](convert::SpectrumFilter& f) { f.fromSeconds = t0, f.toSeconds = t1; },
         [&](std::size_t i) { return s[i].retentionTime >= t0 && s[i].retentionTime <= t1; }, {}},
        {"ids", [&s](convert::SpectrumFilter& f) { f.ids = {s[3].id, s[77].id, "no such id"}; },
         [](std::size_t i) { return i == 3 || i == 77; }, {"3 native ids"}},
        {"scan numbers", [&s](convert::SpectrumFilter& f) { f.scanNumbers = {s[5].scanNumber, s[6].scanNumber}; },
         [](std::size_t i) { return i == 5 || i == 6; }, {}},
        {"predicate over the peaks",
         [&s, n](convert::SpectrumFilter& f) {
             // The threshold is the peak count of position 50, and the comparison is strict, so
             // spectrum 50 itself never passes.
             const std::size_t median = s[n / 2].peakCount;
             // The threshold is captured by value, so the predicate stays valid after this lambda
             // returns.
             f.predicate = [median](const msdata::Spectrum& sp, std::size_t) { return sp.defaultArrayLength > median; };
         },
         [&s, n](std::size_t i) { return s[i].peakCount > s[n / 2].peakCount; }, {"a predicate of the caller"}},
        {"nothing passes: plain mzML without an index", [](convert::SpectrumFilter& f) { f.msLevels = {7}; },
         [](std::size_t) { return false; }, {"MS levels 7"}},
        {"MS level 2 among positions 0 to 49",
         [](convert::SpectrumFilter& f) { f.msLevels = {2}, f.last = 49; },
         [&s](std::size_t i) { return i <= 49 && s[i].msLevel == 2; }, {"spectrum positions 0 to 49", "MS levels 2"}},
    };
    ScratchDir dir("convert-filters");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        convert::ConvertOptions options;
        // Each case starts from fresh options with only its own filter fields set.
        c.set(options.filter);
        const std::string output = dir.file("out.mzML");
        const convert::ConvertResult r = convert::convertFile(input, output, options);
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < n; ++i)
            if (c.keeps(i)) kept.push_back(i);
        // The count `convertFile` reports must match the positions the case keeps.
        EXPECT_EQ(r.spectraWritten, kept.size());
        expectValid(output);
        // With nothing kept, the file must be plain mzML with no `indexedmzML` wrapper and no
        // spectra.
        if (kept.empty()) {
            EXPECT_EQ(summary::MsFileReader(output).spectrumCount(), 0u);
            EXPECT_EQ(readBytes(output).find("indexedmzML"), std::string::npos);
        } else {
            expectCheckClean(output);
            // `kept` maps each output position to its input position, so the ids and content are
            // compared spectrum by spectrum.
            expectSameContent(input, output, Values::Exact, kept);
        }
        if (!c.steps.empty()) {
            EXPECT_EQ(filterSteps(output), c.steps);
        }
        // This holds for every case, including those whose step names are not checked.
        EXPECT_EQ(filterSteps(output).size(), options.filter.describe().size());
        // Every case writes the same file name, so the old output is removed first.
        std::filesystem::remove(output);
    }
}

// References to earlier and later spectra, and to none of the file: each kept when the
// output holds the spectrum it names.
TEST(Filters, ReferencesFollowWhatIsWritten) {
    std::string text = readBytes(testdataPath("igzip/tiny3.mzML"));
    auto addPrecursor = [&text](const std::string& spectrumId, const std::string& ref) {
        // The search starts at the spectrum's id, so it finds that spectrum's own `</scanList>`.
        const std::size_t at = text.find("</scanList>", text.find("id=\"" + spectrumId + "\""));
        ASSERT_NE(at, std::string::npos);
        // The precursor list is inserted just after `</scanList>`, 11 characters from where that
        // tag starts.
        text.insert(at + 11, "<precursorList count=\"1\"><precursor spectrumRef=\"" + ref +
                                 "\"><activation/></precursor></precursorList>");
    };
    addPrecursor("scan=1", "scan=3");   // later
    // No spectrum has this id, so in every case the reference is dropped.
    addPrecursor("scan=2", "scan=99");  // none
    addPrecursor("scan=3", "scan=1");   // earlier
    ScratchDir dir("convert-references");
    const std::string input = dir.write("refs.mzML", text);

    struct Case {
        const char* label;
        std::function<void(convert::SpectrumFilter&)> set;
        std::vector<std::pair<std::string, std::string>> refs;  // written spectrum, its precursor reference
    };
    // A reference is kept only when its target passes the filter, whether the target comes before
    // or after the spectrum. Keeping positions 0 and 1 drops the reference of `scan=1` to
    // `scan=3`, while time and predicate filters each drop one side of the pair.
    const std::vector<Case> cases = {
        {"all", [](convert::SpectrumFilter&) {}, {{"scan=1", "scan=3"}, {"scan=2", ""}, {"scan=3", "scan=1"}}},
        {"the first two", [](convert::SpectrumFilter& f) { f.last = 1; }, {{"scan=1", ""}, {"scan=2", ""}}},
        {"by scan number, both kept", [](convert::SpectrumFilter& f) { f.scanNumbers = {1, 3}; },
         {{"scan=1", "scan=3"}, {"scan=3", "scan=1"}}},
        {"by time, the earlier one left out", [](convert::SpectrumFilter& f) { f.fromSeconds = 2.0; },
         {{"scan=2", ""}, {"scan=3", ""}}},
        {"by a predicate, the later one left out",
         [](convert::SpectrumFilter& f) { f.predicate = [](const msdata::Spectrum& s, std::size_t) { return s.id != "scan=3"; }; },
         {{"scan=1", ""}, {"scan=2", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        convert::ConvertOptions options;
        c.set(options.filter);
        const std::string output = dir.file("out.mzML");
        convert::convertFile(input, output, options);
        expectValid(output);
        const summary::MsFileReader out(output);
        ASSERT_EQ(out.spectrumCount(), c.refs.size());
        for (std::size_t i = 0; i < c.refs.size(); ++i) {
            EXPECT_EQ(out.spectrum(i).id, c.refs[i].first);
            // An empty id means the written spectrum has no precursor reference.
            EXPECT_EQ(out.spectrum(i).precursorId, c.refs[i].second);
        }
        std::filesystem::remove(output);
    }
}
