// The time index, the precursor links and the ion chromatograms of MsFileReader, each
// checked against a brute-force reading of every spectrum's summary and peaks, on a file
// with unsorted times, MS3, missing and forward precursor references, spectra without a
// time or an MS level, unsorted m/z arrays; plain and gzip, from one thread and from two.
#include <algorithm>
#include <functional>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "summary/reader/MsFileReader.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "msdata/index/SavedScan.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/input_source.hpp"

using kavro::summary::Cancelled;
using kavro::summary::MsFileReader;
using kavro::summary::Progress;
using kavro::summary::SpectrumGroup;
using kavro::summary::SpectrumSummary;
using kavro::summary::TimeEntry;
using kavro::summary::TimeIndex;
using kavro::summary::Tolerance;
using kavro::summary::XicExtractor;
using kavro::summary::XicMode;
using kavro::summary::XicResult;
using kavro::testsupport::ScratchDir;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Planned {
    std::string id;
    int level;           // 0: no ms level term
    double rt;           // NaN: no start time
    std::string ref;     // precursor spectrumRef; empty: none
    double precursorMz;  // NaN: no precursor element
    std::vector<double> mz, intensity;
};

std::string element(std::size_t k, const Planned& s) {
    using kavro::mzmltest::binaryDataArray;
    std::string out = "<spectrum index=\"" + std::to_string(k) + "\" id=\"" + s.id + "\" defaultArrayLength=\"" +
                      std::to_string(s.mz.size()) + "\">\n";
    if (s.level)
        out += "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" + std::to_string(s.level) +
               "\"/>\n";
    out += "<scanList count=\"1\">\n<scan>\n";
    if (!std::isnan(s.rt))
        out += "<cvParam cvRef=\"MS\" accession=\"MS:1000016\" name=\"scan start time\" value=\"" +
               std::to_string(s.rt) + "\" unitAccession=\"UO:0000010\" unitName=\"second\"/>\n";
    out += "</scan>\n</scanList>\n";
    if (!std::isnan(s.precursorMz))
        out += "<precursorList count=\"1\">\n<precursor" + (s.ref.empty() ? std::string() : " spectrumRef=\"" + s.ref + "\"") +
               ">\n<selectedIonList count=\"1\">\n<selectedIon>\n<cvParam cvRef=\"MS\" accession=\"MS:1000744\" "
               "name=\"selected ion m/z\" value=\"" +
               std::to_string(s.precursorMz) +
               "\" unitAccession=\"MS:1000040\" unitName=\"m/z\"/>\n</selectedIon>\n</selectedIonList>\n"
               "<activation>\n<cvParam cvRef=\"MS\" accession=\"MS:1000133\" name=\"collision-induced dissociation\"/>\n"
               "</activation>\n</precursor>\n</precursorList>\n";
    out += "<binaryDataArrayList count=\"2\">\n" + binaryDataArray(s.mz, "MS:1000514", true, true) +
           binaryDataArray(s.intensity, "MS:1000515", true, false) + "</binaryDataArrayList>\n</spectrum>\n";
    return out;
}

// Hand-made spectra first (see the comments), then generated cycles of one MS1 and two
// MS2, some out of time order, some MS1 arrays unsorted.
std::vector<Planned> fixture() {
    std::vector<Planned> s = {
        {"scan=0", 2, 8.0, "", 500.0, {150, 250}, {1, 2}},                   // orphan MS2: heads a group
        {"scan=1", 1, 10.0, "", kNaN, {100, 200, 300}, {10, 20, 30}},
        {"scan=2", 2, 10.5, "scan=1", 200.0, {50, 60}, {1, 1}},              // reference
        {"scan=3", 3, 10.7, "scan=2", 150.0, {40}, {1}},                     // MS3 under scan=2
        {"scan=4", 2, 10.6, "", 300.0, {70}, {2}},                           // no reference: scan=1
        {"scan=5", 1, 9.0, "", kNaN, {300.001, 100, 200.0005}, {5, 6, 7}},   // earlier time, unsorted m/z
        {"scan=6", 2, kNaN, "scan=99", 100.0, {80}, {3}},                    // no time, missing reference
        {"scan=7", 0, 12.0, "", kNaN, {100.0002, 200}, {4, 4}},              // no MS level
        {"scan=8", 1, 12.0, "", kNaN, {100.0001, 100.0003, 200}, {1, 2, 3}}, // same time as scan=7
        {"scan=9", 2, 12.1, "scan=10", 200.0, {90}, {1}},                    // forward reference: scan=8
        {"scan=10", 1, 11.0, "", kNaN, {}, {}},                              // no peaks
        {"scan=11", 3, 12.2, "", 90.0, {30}, {1}},                           // no reference: scan=9
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> mz(100, 1000), intensity(0, 1000), jitter(-0.4, 0.4);
    for (int cycle = 0; cycle < 40; ++cycle) {
        const double t = 20 + cycle + (cycle % 7 == 3 ? -5 : 0) + jitter(rng);
        Planned ms1{"scan=" + std::to_string(s.size()), 1, t, "", kNaN, {}, {}};
        for (int k = 0; k < 60; ++k) {
            ms1.mz.push_back(mz(rng));
            ms1.intensity.push_back(intensity(rng));
        }
        // Two of every three MS1 arrays sorted, as files usually have them.
        if (cycle % 3) std::sort(ms1.mz.begin(), ms1.mz.end());
        const std::string survey = ms1.id;
        s.push_back(ms1);
        for (int f = 0; f < 2; ++f)
            s.push_back({"scan=" + std::to_string(s.size()), 2, t + 0.1 * (f + 1), f ? "" : survey, 400.0 + f, {1}, {1}});
    }
    return s;
}

std::string document(const std::vector<Planned>& specs) {
    kavro::mzmltest::Document d;
    for (std::size_t k = 0; k < specs.size(); ++k) {
        d.spectra.push_back(element(k, specs[k]));
        d.spectrumIds.push_back(specs[k].id);
    }
    return d.indexed();
}

// ---- the brute-force reading ----

struct Brute {
    std::vector<SpectrumSummary> s;
    std::vector<std::vector<double>> mz, intensity;

    explicit Brute(const MsFileReader& r) {
        for (std::size_t i = 0; i < r.spectrumCount(); ++i) {
            s.push_back(r.spectrum(i));
            mz.emplace_back();
            intensity.emplace_back();
            r.peaks(i, mz.back(), intensity.back());
        }
    }

    std::optional<std::size_t> nearest(double t, int level) const {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (std::isnan(s[i].retentionTime) || (level && s[i].msLevel != level)) continue;
            if (!best) { best = i; continue; }
            const double d = std::fabs(s[i].retentionTime - t), bd = std::fabs(s[*best].retentionTime - t);
            if (d < bd || (d == bd && s[i].retentionTime < s[*best].retentionTime)) best = i;
        }
        return best;
    }
    std::vector<std::size_t> between(double from, double to, int level) const {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].retentionTime >= from && s[i].retentionTime <= to && (!level || s[i].msLevel == level))
                out.push_back(i);
        return out;
    }
    std::optional<std::size_t> precursorOf(std::size_t i) const {
        for (std::size_t j = 0; j < i; ++j)
            if (!s[i].precursorId.empty() && s[j].id == s[i].precursorId) return j;
        if (s[i].msLevel < 2) return std::nullopt;
        for (std::size_t j = i; j-- > 0;)
            if (s[j].msLevel == s[i].msLevel - 1) return j;
        return std::nullopt;
    }
    std::vector<double> xic(double target, Tolerance tol, XicMode mode, const std::vector<std::size_t>& spectra) const {
        const double w = tol.unit == Tolerance::Unit::Ppm ? target * tol.value * 1e-6 : tol.value;
        std::vector<double> out;
        for (std::size_t i : spectra) {
            double v = 0;
            bool any = false;
            for (std::size_t k = 0; k < mz[i].size(); ++k)
                if (mz[i][k] >= target - w && mz[i][k] <= target + w) {
                    v = mode == XicMode::Sum ? v + intensity[i][k] : (any ? std::max(v, intensity[i][k]) : intensity[i][k]);
                    any = true;
                }
            out.push_back(v);
        }
        return out;
    }
};

struct Case {
    bool gzip;
    bool threads;  // asked from two threads at once
};

class TimeAndXicTest : public ::testing::TestWithParam<Case> {
protected:
    ScratchDir dir{"timexic"};
    std::vector<Planned> specs = fixture();

    std::string file() const {
        const std::string text = document(specs);
        return GetParam().gzip ? dir.writeGz("run.mzML.gz", text) : dir.write("run.mzML", text);
    }

    // Runs f on one thread, or on two at once (each must see the same).
    template <typename F>
    void run(F f) const {
        if (!GetParam().threads) return f();
        std::thread other(f);
        f();
        other.join();
    }
};

TEST_P(TimeAndXicTest, TimesAndLinksAgreeWithEveryHeader) {
    const std::string path = file();
    const MsFileReader reader(path);
    const Brute brute{MsFileReader(path)};
    const std::vector<double> times = {-1, 0, 8.0, 9.4, 9.5, 10.0, 10.55, 11.5, 12.0, 12.05, 21.3, 33.0, 1e9, kNaN};
    run([&] {
        const TimeIndex& index = reader.timeIndex();
        ASSERT_EQ(index.size(), brute.s.size());
        for (double t : times)
            for (int level : {0, 1, 2, 3, 4}) {
                SCOPED_TRACE("t " + std::to_string(t) + " level " + std::to_string(level));
                EXPECT_EQ(index.nearest(t, level), std::isnan(t) ? std::nullopt : brute.nearest(t, level));
                EXPECT_EQ(index.between(t, t + 2.5, level), brute.between(t, t + 2.5, level));
            }
        EXPECT_TRUE(index.between(12, 11).empty());
        std::vector<std::vector<std::size_t>> fragments(brute.s.size());
        for (std::size_t i = 0; i < brute.s.size(); ++i) {
            SCOPED_TRACE("spectrum " + std::to_string(i));
            EXPECT_EQ(index.precursorOf(i), brute.precursorOf(i));
            if (brute.precursorOf(i)) fragments[*brute.precursorOf(i)].push_back(i);
        }
        for (std::size_t i = 0; i < brute.s.size(); ++i) EXPECT_EQ(index.fragmentsOf(i), fragments[i]) << i;
        // Groups: every spectrum once, below the head its precursors lead to.
        std::vector<int> seen(brute.s.size(), 0);
        for (const SpectrumGroup& g : index.groups()) {
            ++seen[g.head];
            EXPECT_FALSE(brute.precursorOf(g.head));
            for (std::size_t m : g.members) {
                ++seen[m];
                std::size_t top = m;
                while (brute.precursorOf(top)) top = *brute.precursorOf(top);
                EXPECT_EQ(top, g.head) << m;
            }
            EXPECT_TRUE(std::is_sorted(g.members.begin(), g.members.end()));
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(seen.size()));
        EXPECT_THROW(index.precursorOf(brute.s.size()), std::out_of_range);
    });
    // The hand-made cases, as their comments say.
    const TimeIndex& index = reader.timeIndex();
    EXPECT_EQ(index.precursorOf(3), 2u);
    EXPECT_EQ(index.precursorOf(4), 1u);
    EXPECT_EQ(index.precursorOf(6), 5u);
    EXPECT_EQ(index.precursorOf(9), 8u);
    EXPECT_EQ(index.precursorOf(11), 9u);
    EXPECT_FALSE(index.precursorOf(0));
    EXPECT_FALSE(index.precursorOf(7));
    EXPECT_EQ(index.nearest(12.0), 7u);  // equal times: the lower index
    EXPECT_EQ(index.nearest(12.0, 1), 8u);
}

TEST_P(TimeAndXicTest, ChromatogramsAgreeWithEveryPeak) {
    const std::string path = file();
    const MsFileReader reader(path);
    const Brute brute{MsFileReader(path)};
    std::vector<double> targets = {100, 200, 300, 100.0002, 5000};
    // Targets at peaks of the generated MS1 spectra, and beside them.
    for (std::size_t i = 12; i < brute.s.size(); i += 3)
        for (std::size_t k = 0; k < brute.mz[i].size(); k += 7) targets.push_back(brute.mz[i][k] + (k % 2 ? 0.003 : 0));
    struct Query {
        Tolerance tol;
        XicMode mode;
        double from, to;
    };
    const std::vector<Query> queries = {
        {{10, Tolerance::Unit::Ppm}, XicMode::Sum, 0, 1e9},
        {{10, Tolerance::Unit::Ppm}, XicMode::Max, 0, 1e9},
        {{0.01, Tolerance::Unit::Da}, XicMode::Sum, 9, 12},
        {{0, Tolerance::Unit::Da}, XicMode::Max, 25, 40},
        {{5, Tolerance::Unit::Da}, XicMode::Sum, 100, 200},  // no spectrum
    };
    run([&] {
        for (const Query& q : queries) {
            SCOPED_TRACE("from " + std::to_string(q.from) + " to " + std::to_string(q.to));
            const XicResult r = reader.xic(targets, q.tol, q.from, q.to, q.mode);
            const std::vector<std::size_t> ms1 = brute.between(q.from, q.to, 1);
            ASSERT_EQ(r.spectra, ms1);
            ASSERT_EQ(r.intensities.size(), targets.size());
            for (std::size_t k = 0; k < ms1.size(); ++k) EXPECT_EQ(r.times[k], brute.s[ms1[k]].retentionTime);
            for (std::size_t t = 0; t < targets.size(); ++t)
                EXPECT_EQ(r.intensities[t], brute.xic(targets[t], q.tol, q.mode, ms1)) << "target " << targets[t];
        }
    });
    EXPECT_THROW(reader.xic({100}, {-1, Tolerance::Unit::Ppm}, 0, 1, XicMode::Sum), std::invalid_argument);
    EXPECT_THROW(reader.xic({kNaN}, {1, Tolerance::Unit::Ppm}, 0, 1, XicMode::Sum), std::invalid_argument);
}

TEST_P(TimeAndXicTest, ProgressIsToldAndCancelEndsTheWork) {
    const MsFileReader reader(file());
    int told = 0;
    // Cancelled at the third telling: the index is not kept, and is built by the next call.
    Progress stopping([&](std::uint64_t, std::uint64_t) { return ++told < 3; }, std::chrono::milliseconds(0));
    EXPECT_THROW(reader.timeIndex(&stopping), Cancelled);
    EXPECT_EQ(told, 3);
    std::uint64_t lastDone = 0, lastTotal = 0;
    Progress watching([&](std::uint64_t done, std::uint64_t total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        return true;
    }, std::chrono::milliseconds(0));
    const XicResult r = reader.xic({100, 200}, {10, Tolerance::Unit::Ppm}, 0, 1e9, XicMode::Sum, 1, &watching);
    EXPECT_EQ(lastDone, lastTotal);  // told at the end: all done
    EXPECT_EQ(lastDone, specs.size() + r.spectra.size());
    Progress cancelled;
    cancelled.cancel();
    EXPECT_THROW(reader.xic({100}, {10, Tolerance::Unit::Ppm}, 0, 1e9, XicMode::Sum, 1, &cancelled), Cancelled);
}

// Building the time index tells a total from the first call on (a gzip file's count is
// not known yet: the count its list declares), and a last call with every spectrum done.
TEST_P(TimeAndXicTest, TheTimeIndexTellsATotalAndALastCall) {
    const MsFileReader reader(file());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    Progress watching([&](std::uint64_t done, std::uint64_t total) {
        told.emplace_back(done, total);
        return true;
    });
    reader.timeIndex(&watching);
    ASSERT_GE(told.size(), 2u);
    for (const auto& [done, total] : told) EXPECT_EQ(total, specs.size()) << done;
    EXPECT_EQ(told.back().first, specs.size());
    told.clear();
    reader.timeIndex(&watching);  // built: nothing to tell
    EXPECT_TRUE(told.empty());
}

// A gzip file's count is a scan to the end of its list: told and cancellable, and a
// cancelled scan goes on at the next call. A plain file's count needs no telling.
TEST_P(TimeAndXicTest, CountingTellsProgressAndCancelStopsTheScan) {
    const MsFileReader reader(file());
    Progress cancelled;
    cancelled.cancel();
    if (GetParam().gzip) {
        EXPECT_THROW(reader.spectrumCount(&cancelled), Cancelled);
    }
    std::uint64_t told = 0, lastDone = 0, lastTotal = 0;
    Progress watching([&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, specs.size());  // the count the list declares, then the one found
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
        ++told;
        return true;
    }, std::chrono::milliseconds(0));
    EXPECT_EQ(reader.spectrumCount(&watching), specs.size());
    if (GetParam().gzip) {
        EXPECT_GE(told, 2u);
        EXPECT_EQ(lastDone, specs.size());  // told at the end: every spectrum found
        EXPECT_EQ(lastTotal, specs.size());
    } else {
        EXPECT_EQ(told, 0u);
    }
    EXPECT_EQ(reader.spectrumCount(&cancelled), specs.size());  // known: nothing to cancel
    EXPECT_EQ(reader.spectrumCount(), specs.size());
}

INSTANTIATE_TEST_SUITE_P(Files, TimeAndXicTest,
                         ::testing::Values(Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.gzip ? "Gzip" : "Plain") +
                                    (info.param.threads ? "TwoThreads" : "OneThread");
                         });

// A gzip file's saved index keeps the time index: the next open takes it instead of
// reading every header.
TEST(TimeIndexSavedTest, AReopenTakesTheSavedTimeIndex) {
    ScratchDir dir("timexic-saved");
    const std::string file = dir.writeGz("run.mzML.gz", document(fixture()));
    kavro::util::gzip_index_options options;
    options.savedIndexDir = dir.file("index");
    std::string first;
    {
        const MsFileReader reader(file, options);
        first = reader.timeIndex().encode();
        reader.chromatogramCount();  // reads on to the end of the file
    }
    const MsFileReader again(file, options);
    Progress progress;
    EXPECT_EQ(again.timeIndex(&progress).encode(), first);
    EXPECT_EQ(progress.done(), 0u);  // no header read for it
}

// Saved time indexes re-sealed with every checksum right, lying about spectra other than
// the three a reopen samples: each answer is confirmed by the headers it rests on, and
// once one disagrees the index is read from the file, so every answer is the file's (and
// the index is saved again as the file's).
TEST(TimeIndexSavedTest, CraftedTimeIndexesGiveTheFilesAnswers) {
    ScratchDir dir("timexic-crafted");
    const std::string file = dir.writeGz("run.mzML.gz", document(fixture()));
    kavro::util::gzip_index_options options;
    options.savedIndexDir = dir.file("index");
    const char* const key = "summary.times";
    const MsFileReader intact(file);
    const std::size_t n = intact.spectrumCount();
    {
        const MsFileReader first(file, options);
        first.timeIndex();
        first.chromatogramCount();  // reads on to the end of the file: the index is saved
    }
    const std::string good = *kavro::util::openInputSource(file, options)->findReaderData(key);
    const std::optional<TimeIndex> saved = TimeIndex::decode(good, n);
    ASSERT_TRUE(saved);
    std::vector<TimeEntry> entries;
    for (std::size_t i = 0; i < n; ++i) entries.push_back(saved->entry(i));
    const auto sampled = [n](std::size_t i) { return i == 0 || i == n / 2 || i == n - 1; };
    // The MS1 spectra of the generated cycles: the first, and one among them in time order.
    std::vector<std::size_t> ms1;
    for (std::size_t i = 12; i < n; ++i)
        if (entries[i].msLevel == 1 && !sampled(i)) ms1.push_back(i);
    ASSERT_GE(ms1.size(), 30u);
    const std::size_t firstCycle = ms1.front(), midCycle = ms1[13];
    const struct {
        const char* label;
        std::function<void(std::vector<TimeEntry>&)> lie;
    } forms[] = {
        {"every other time 1000 s later",
         [&](auto& e) {
             for (std::size_t i = 1; i < n; i += 2)
                 if (!sampled(i)) e[i].retentionTime += 1000;
         }},
        {"one MS1's time moved away", [&](auto& e) { e[midCycle].retentionTime += 5000; }},
        {"one MS1 without a time", [&](auto& e) { e[midCycle].retentionTime = kNaN; }},
        {"MS levels 1 and 2 swapped",
         [&](auto& e) {
             for (std::size_t i = 0; i < n; ++i)
                 if (!sampled(i) && (e[i].msLevel == 1 || e[i].msLevel == 2)) e[i].msLevel = 3 - e[i].msLevel;
         }},
        {"one MS1 called an MS2", [&](auto& e) { e[midCycle].msLevel = 2; }},
        {"precursor references to the first spectrum",
         [&](auto& e) {
             for (std::size_t i = 1; i < n; ++i)
                 if (!sampled(i)) e[i].precursorRef = 0;
         }},
        {"one reference to another survey",
         [&](auto& e) {
             std::size_t i = midCycle + 1;
             while (e[i].precursorRef < 0) ++i;
             e[i].precursorRef = static_cast<std::int64_t>(firstCycle);
         }},
    };
    const std::vector<double> targets = {150.0, 250.0, 300.0, 500.0};
    const Tolerance tol{300, Tolerance::Unit::Ppm};
    {
        // The file's own index answers as it is: nothing found wrong, nothing read again.
        const MsFileReader reader(file, options);
        const TimeIndex* const taken = &reader.timeIndex();
        for (std::size_t i = 0; i < n; ++i) {
            const double t = intact.spectrum(i).retentionTime;
            EXPECT_EQ(reader.spectrumAt(t, 1), intact.spectrumAt(t, 1));
            EXPECT_EQ(reader.precursorOf(i), intact.precursorOf(i));
        }
        EXPECT_EQ(reader.xic(targets, tol, 0, 1e9, XicMode::Sum).intensities,
                  intact.xic(targets, tol, 0, 1e9, XicMode::Sum).intensities);
        EXPECT_EQ(&reader.timeIndex(), taken);
    }
    for (const auto& form : forms) {
        SCOPED_TRACE(form.label);
        std::vector<TimeEntry> lying = entries;
        form.lie(lying);
        const std::string crafted = TimeIndex(lying).encode();
        kavro::util::openInputSource(file, options)->keepReaderData(key, crafted);
        ASSERT_EQ(*kavro::util::openInputSource(file, options)->findReaderData(key), crafted);
        const MsFileReader reader(file, options);
        // The saved index is taken up: its sampled spectra tell the truth.
        ASSERT_EQ(reader.timeIndex().encode(), crafted);
        for (std::size_t i = 0; i < n; ++i) {
            const double t = intact.spectrum(i).retentionTime;
            for (int level : {0, 1, 2})
                EXPECT_EQ(reader.spectrumAt(t, level), intact.spectrumAt(t, level)) << "t " << t << " level " << level;
        }
        for (double from : {0.0, 15.0, 25.5, 40.0})
            EXPECT_EQ(reader.spectraBetween(from, from + 7, 1), intact.spectraBetween(from, from + 7, 1)) << from;
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(reader.precursorOf(i), intact.precursorOf(i)) << i;
        for (std::size_t i : {std::size_t(1), firstCycle, midCycle})
            EXPECT_EQ(reader.fragmentsOf(i), intact.fragmentsOf(i)) << i;
        const XicResult x = reader.xic(targets, tol, 0, 1e9, XicMode::Sum);
        const XicResult y = intact.xic(targets, tol, 0, 1e9, XicMode::Sum);
        EXPECT_EQ(x.spectra, y.spectra);
        EXPECT_EQ(x.intensities, y.intensities);
        const auto flat = [n](const std::vector<SpectrumGroup>& groups) {
            std::vector<std::size_t> out;
            for (const SpectrumGroup& g : groups) {
                out.push_back(g.head);
                out.insert(out.end(), g.members.begin(), g.members.end());
                out.push_back(n);
            }
            return out;
        };
        EXPECT_EQ(flat(reader.groups()), flat(intact.groups()));
    }
    // A reopen of the last form, a window first: the xic's spectra are the file's.
    {
        std::vector<TimeEntry> lying = entries;
        lying[midCycle].msLevel = 2;
        kavro::util::openInputSource(file, options)->keepReaderData(key, TimeIndex(lying).encode());
        const MsFileReader reader(file, options);
        const double t = intact.spectrum(midCycle).retentionTime;
        const XicResult x = reader.xic(targets, tol, t - 2, t + 2, XicMode::Max),
                        y = intact.xic(targets, tol, t - 2, t + 2, XicMode::Max);
        EXPECT_EQ(x.spectra, y.spectra);
        EXPECT_EQ(x.times, y.times);
        EXPECT_EQ(x.intensities, y.intensities);
    }
    // What the opens saved again is the file's.
    EXPECT_EQ(*kavro::util::openInputSource(file, options)->findReaderData(key), good);

    // A saved scan found wrong gives up the time index saved with it too, before it is
    // taken: here one lying about a spectrum no answer below rests on.
    const char* const scanKey = "mzML spectrum scan 1";
    const std::string goodScan = *kavro::util::openInputSource(file, options)->findReaderData(scanKey);
    std::int64_t from = 0;
    std::memcpy(&from, goodScan.data(), sizeof from);
    std::vector<kavro::msdata::SpectrumIdentity> scan;
    bool flag = false;
    ASSERT_TRUE(kavro::msdata::savedscan::decode(goodScan, from, scan, flag, std::numeric_limits<std::int64_t>::max(),
                                                 11));
    std::swap(scan[3].id, scan[4].id);
    std::vector<TimeEntry> lying = entries;
    lying[ms1.back()].retentionTime += 5000;
    {
        const std::shared_ptr<kavro::util::InputSource> source = kavro::util::openInputSource(file, options);
        source->keepReaderData(scanKey, kavro::msdata::savedscan::encode(scan, flag, from));
        source->keepReaderData(key, TimeIndex(lying).encode());
    }
    const MsFileReader reader(file, options);
    EXPECT_EQ(reader.findById(intact.spectrum(3).id), 3u);
    EXPECT_TRUE(reader.timeIndex().encode() == good) << "the saved time index was taken";
}

TEST(TimeIndexEncodingTest, DecodeRefusesWhatIsNotAnIndexOfTheFile) {
    const TimeIndex index({{1.0, 1, kNaN, -1}, {2.0, 2, 300.0, 0}});
    const std::string data = index.encode();
    ASSERT_TRUE(TimeIndex::decode(data, 2));
    EXPECT_EQ(TimeIndex::decode(data, 2)->encode(), data);
    std::string badRef = data;
    badRef[badRef.size() - 8] = 5;  // the last entry's reference beyond the file
    const std::vector<std::string> bad = {"", "kvtime", data.substr(0, data.size() - 1), data + "x",
                                          "x" + data.substr(1), badRef};
    for (const std::string& d : bad) EXPECT_FALSE(TimeIndex::decode(d, 2)) << d.size();
    EXPECT_FALSE(TimeIndex::decode(data, 3));
}

// A call from the progress listener that needs the time index being built raises at
// once, and the build goes on; a caller waiting for another thread's build ends its wait
// when its own progress is cancelled. (Either would hang for good when waiting.)
TEST(TimeIndexBuildTest, CallsFromTheListenerAndWaitsForAnotherThreadEnd) {
    ScratchDir dir("timexic-reentry");
    const std::string path = dir.writeGz("run.mzML.gz", document(fixture()));
    const MsFileReader first(path);
    int refused = 0;
    Progress reentering([&](std::uint64_t, std::uint64_t) {
        try {
            first.timeIndex();
        } catch (const kavro::summary::CalledFromProgress&) {
            ++refused;
        }
        EXPECT_EQ(first.spectrum(0).id, "scan=0");  // what needs no index is read
        return true;
    }, std::chrono::milliseconds(0));
    EXPECT_EQ(first.timeIndex(&reentering).size(), fixture().size());
    EXPECT_GE(refused, 1);

    const MsFileReader reader(path);
    // The builder's listener holds the build until the other caller's wait has ended.
    std::mutex lock;
    std::condition_variable changed;
    bool waiting = false, waitEnded = false;
    Progress holding([&](std::uint64_t, std::uint64_t) {
        std::unique_lock<std::mutex> l(lock);
        waiting = true;
        changed.notify_all();
        changed.wait(l, [&] { return waitEnded; });
        return true;
    });
    std::thread builder([&] { reader.timeIndex(&holding); });
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return waiting; });
    }
    Progress cancelled;
    cancelled.cancel();
    EXPECT_THROW(reader.timeIndex(&cancelled), Cancelled);
    {
        std::lock_guard<std::mutex> l(lock);
        waitEnded = true;
    }
    changed.notify_all();
    builder.join();
    EXPECT_EQ(reader.timeIndex().size(), fixture().size());
}

TEST(XicExtractorTest, ExtremeTargetsKeepFiniteWindows) {
    constexpr double kMax = std::numeric_limits<double>::max();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::vector<double> mz = {-kInf, -kMax, 1, kMax, kInf};
    const std::vector<double> in = {1, 2, 4, 8, 16};
    struct Extreme {
        double target;
        Tolerance tolerance;
        double sum;  // of the finite peaks within reach: never an infinite m/z
    };
    const Extreme cases[] = {
        {kMax, {10, Tolerance::Unit::Ppm}, 8},
        {-kMax, {10, Tolerance::Unit::Ppm}, 2},
        {1e300, {1e12, Tolerance::Unit::Ppm}, 4},  // m/z times ppm overflows, the width does not
        {kMax, {kMax, Tolerance::Unit::Da}, 4 + 8},
        {1e10, {kMax, Tolerance::Unit::Ppm}, 2 + 4 + 8},
    };
    std::vector<std::size_t> scratch;
    for (const Extreme& c : cases) {
        const XicExtractor x({c.target}, c.tolerance, XicMode::Sum);
        double out = -1;
        x.extract(mz, in, &out, 1, scratch);
        EXPECT_EQ(out, c.sum) << c.target << " +- " << c.tolerance.value;
    }
}

TEST(XicExtractorTest, UnsortedAndNaNMzArraysGiveTheSortedAnswer) {
    const XicExtractor sum({100, 200, 100.5}, {0.6, Tolerance::Unit::Da}, XicMode::Sum);
    const XicExtractor max({100, 200, 100.5}, {0.6, Tolerance::Unit::Da}, XicMode::Max);
    const std::vector<double> mz = {200.1, 100.2, kNaN, 99.9, 100.9};
    const std::vector<double> in = {1, 2, 100, 4, 8};
    std::vector<double> out(3);
    std::vector<std::size_t> scratch;
    sum.extract(mz, in, out.data(), 1, scratch);
    EXPECT_EQ(out, (std::vector<double>{6, 1, 14}));
    max.extract(mz, in, out.data(), 1, scratch);
    EXPECT_EQ(out, (std::vector<double>{4, 1, 8}));
    const std::vector<double> negative = {-3, -2};
    max.extract({100, 100.1}, negative, out.data(), 1, scratch);
    EXPECT_EQ(out[0], -2);
}

}  // namespace
