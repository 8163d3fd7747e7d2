// One MsFileReader read from several threads at once: spectra through cursors of the
// list, chromatograms and the header beside them, each giving what one thread alone gets.
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/model/SpectrumListSimple.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/TestFiles.hpp"

using kavro::summary::ChromatogramData;
using kavro::summary::MsFileReader;
using kavro::summary::PeakView;
using kavro::summary::SpectrumSummary;
using kavro::testsupport::ScratchDir;

namespace {

// Prints every summary field, and the peaks when given, as one string, so a single comparison
// catches any difference. Precision 17 prints each double with enough digits to round-trip, so
// even a last-bit change in a value shows.
std::string text(const SpectrumSummary& s, const PeakView* peaks) {
    std::ostringstream out;
    out.precision(17);
    out << s.index << ' ' << s.id << ' ' << s.scanNumber << ' ' << s.msLevel << ' ' << s.retentionTime << ' '
        << s.peakCount << ' ' << s.totalIonCurrent << ' ' << s.basePeakMz << ' ' << s.filePosition;
    if (peaks && peaks->mz)
        for (std::size_t k = 0; k < peaks->mz->size(); ++k) out << ' ' << (*peaks->mz)[k] << '/' << (*peaks->intensity)[k];
    return out.str();
}

// Chromatogram values are compared at the stream's default precision.
std::string text(const ChromatogramData& c) {
    std::ostringstream out;
    out << c.index << ' ' << c.id;
    for (std::size_t k = 0; k < c.time.size(); ++k) out << ' ' << c.time[k] << '/' << c.intensity[k];
    return out.str();
}

// The parameter picks the form of the file: true writes it gzip-compressed, false writes it plain.
class ConcurrentReadingTest : public ::testing::TestWithParam<bool> {
protected:
    ScratchDir dir{"concurrent"};

    // Writes an indexed mzML file with 80 spectra and 20 chromatograms. The spectrum count is what
    // the test asserts right after.
    std::string writeFile() const {
        kavro::mzmltest::Document d = kavro::mzmltest::Document::withSpectra(80);
        for (int k = 0; k < 20; ++k) d.addChromatogram("chromatogram " + std::to_string(k));
        return GetParam() ? dir.writeGz("run.mzML.gz", d.indexed()) : dir.write("run.mzML", d.indexed());
    }
};

TEST_P(ConcurrentReadingTest, ThreadsReadingAtOnceGetWhatOneThreadGets) {
    const MsFileReader reader(writeFile());
    const std::size_t n = reader.spectrumCount();
    ASSERT_EQ(n, 80u);
    std::vector<std::string> spectra(n), withPeaks(n), chromatograms(reader.chromatogramCount());
    // The expected strings are built on one thread before any worker starts. The workers only read
    // them afterwards, so the vectors are never written concurrently.
    for (std::size_t i = 0; i < n; ++i) {
        spectra[i] = text(reader.spectrum(i), nullptr);
        PeakView v;
        withPeaks[i] = text(reader.spectrum(i, v), &v);
    }
    for (std::size_t i = 0; i < chromatograms.size(); ++i) chromatograms[i] = text(reader.chromatogram(i));
    const std::string run = reader.run().runId;

    // Two threads take turns through the spectra, one reads them backwards with their
    // peaks, one reads the chromatograms, the header and the lookups.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    // Threads 0 and 1 split the spectra by index parity, t = 0 taking 0, 2, 4 and so on, and each
    // writes only its own slot of wrong.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = static_cast<std::size_t>(t); i < n; i += 2)
                    if (text(reader.spectrum(i), nullptr) != spectra[i]) ++wrong[t];
        });
    threads.emplace_back([&] {
        for (int round = 0; round < 3; ++round)
            for (std::size_t i = n; i-- > 0;) {
                PeakView v;
                if (text(reader.spectrum(i, v), &v) != withPeaks[i]) ++wrong[2];
            }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < 10; ++round) {
            for (std::size_t i = 0; i < chromatograms.size(); ++i)
                if (text(reader.chromatogram(i)) != chromatograms[i]) ++wrong[3];
            // The fixture's ids are "scan=" followed by index+1. So index 7 has id "scan=8", and
            // scan number 9 is at index 8.
            if (reader.run().runId != run || reader.spectrumId(7) != "scan=8" || reader.findByScanNumber(9) != 8)
                ++wrong[3];
        }
    });
    // Every thread is joined before the counts are read, so all increments are visible and
    // complete.
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Names the two instances Plain and Gzip after the parameter.
INSTANTIATE_TEST_SUITE_P(Forms, ConcurrentReadingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gzip" : "Plain"; });

// The reader here wraps an MSData built in memory rather than a file. Two threads read all 50
// spectra with peaks, 20 rounds each.
TEST(ConcurrentReading, ADocumentInMemoryIsReadOneThreadAtATime) {
    auto msd = std::make_shared<kavro::msdata::MSData>();
    auto list = std::make_shared<kavro::msdata::SpectrumListSimple>();
    for (std::size_t k = 0; k < 50; ++k) {
        auto s = std::make_shared<kavro::msdata::Spectrum>();
        s->index = k;
        s->id = "scan=" + std::to_string(k + 1);
        // Spectrum k holds one peak, with m/z 100+k and intensity 1+k, so a peak read for the
        // wrong index shows as a wrong m/z.
        s->setMZIntensityArrays({100.0 + static_cast<double>(k)}, {1.0 + static_cast<double>(k)}, 
                                 kavro::cv::MS_number_of_counts);
        list->spectra.push_back(s);
    }
    msd->run.spectrumListPtr = list;
    const MsFileReader reader(msd);
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
                for (std::size_t i = 0; i < 50; ++i) {
                    PeakView v;
                    const SpectrumSummary s = reader.spectrum(i, v);
                    // The scan number comes from the id "scan=k+1", so spectrum i must report i+1.
                    if (s.scanNumber != static_cast<int>(i) + 1 || !v.mz || (*v.mz)[0] != 100.0 + static_cast<double>(i))
                        ++wrong[t];
                }
        });
    for (std::thread& t : threads) t.join();
    // Checks the sum, since any wrong read from either thread fails the test.
    EXPECT_EQ(wrong[0] + wrong[1], 0);
}

}  // namespace
