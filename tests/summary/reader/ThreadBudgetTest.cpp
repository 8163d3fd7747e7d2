// Many threads reading many gzip files at once: kavro's helper threads never exceed the
// cores the process may use, and its busy threads never exceed those cores plus the
// threads that call it, while every reader gets what a reader alone gets. On one or two
// cores of the process's affinity, an ion chromatogram, a file check and four threads
// reading one file run no thread beyond the helpers the budget gives.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "summary/check/FileCheck.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/prefetch_budget.hpp"

using kavro::summary::MsFileReader;
using kavro::summary::PeakView;
using kavro::summary::Tolerance;
using kavro::summary::XicMode;
using kavro::testsupport::ScratchDir;
using kavro::util::PrefetchBudget;

namespace {

// Threads of this process now: all of them, and those running or ready to run (state R
// in /proc/self/task/*/stat) other than `self`.
struct ThreadCount {
    int all = 0;
    int busy = 0;
};

ThreadCount countThreads(const std::string& self) {
    ThreadCount n;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream stat(it->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;  // the thread has ended meanwhile
        ++n.all;
        const std::size_t close = line.rfind(')');  // the name, in parentheses, may hold anything
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R' &&
            it->path().filename() != self)
            ++n.busy;
    }
    return n;
}

// What reading every spectrum with its peaks, in order, gives: a line per spectrum.
std::string readAll(const MsFileReader& reader) {
    std::string out;
    for (std::size_t i = 0; i < reader.spectrumCount(); ++i) {
        PeakView v;
        const auto s = reader.spectrum(i, v);
        double mz = 0, intensity = 0;
        if (v.mz)
            for (std::size_t k = 0; k < v.mz->size(); ++k) {
                mz += (*v.mz)[k];
                intensity += (*v.intensity)[k];
            }
        out += s.id + ' ' + std::to_string(mz) + ' ' + std::to_string(intensity) + '\n';
    }
    return out;
}

TEST(ThreadBudget, FourReadersOnEachOfEightGzipFiles) {
    constexpr int kFiles = 8, kReadersPerFile = 4, kCallers = kFiles * kReadersPerFile;
    ScratchDir dir{"budget"};
    const std::string mzML = kavro::mzmltest::Document::withSpectra(450).indexed();
    // Each stream reads far enough in order to ask for a helper (after 512 KiB).
    ASSERT_GT(mzML.size(), 2u * 524288u);
    std::vector<std::string> files;
    for (int f = 0; f < kFiles; ++f) files.push_back(dir.writeGz("run" + std::to_string(f) + ".mzML.gz", mzML));
    const std::string alone = readAll(MsFileReader(files[0]));

    std::vector<std::unique_ptr<MsFileReader>> readers;
    for (const std::string& f : files) readers.push_back(std::make_unique<MsFileReader>(f));
    std::atomic<int> left{kCallers}, wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kCallers; ++t)
        callers.emplace_back([&, t] {
            if (readAll(*readers[static_cast<std::size_t>(t / kReadersPerFile)]) != alone) ++wrong;
            --left;
        });
    // Samples while they read.
    const std::string self = std::to_string(::gettid());
    const PrefetchBudget& budget = PrefetchBudget::process();
    int mostBusy = 0, mostThreads = 0, mostHelpers = 0, samples = 0;
    while (left.load() > 0) {
        const ThreadCount n = countThreads(self);
        mostBusy = std::max(mostBusy, n.busy);
        mostThreads = std::max(mostThreads, n.all);
        mostHelpers = std::max(mostHelpers, budget.helpers());
        ++samples;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : callers) t.join();
    std::printf("%d cores, %d callers: at most %d busy threads, %d helpers, %d threads in all (%d samples)\n",
                budget.cores(), kCallers, mostBusy, mostHelpers, mostThreads, samples);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LT(mostHelpers, budget.cores());  // a core stays a reader's
    EXPECT_LE(mostBusy, budget.cores() + kCallers);
    readers.clear();  // stops what still inflates ahead
    EXPECT_EQ(budget.helpers(), 0);
    EXPECT_EQ(budget.readers(), 0);
}


// What a phase of work showed: the most threads seen beside the test's own, and the most
// helper slots of the process's budget taken, sampled every millisecond.
struct Seen {
    int threads = 0;
    int helpers = 0;
};

// Runs work on this thread while a sampler counts the threads of the process beyond this
// one, the sampler and `own` threads of the test alive throughout.
Seen sampleWhile(int own, const std::function<void()>& work) {
    const PrefetchBudget& budget = PrefetchBudget::process();
    // Helpers of the phase before end within kIdle of having nothing to do.
    for (int i = 0; i < 3000 && budget.helpers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> done{false};
    Seen seen;
    std::thread sampler([&] {
        while (!done.load()) {
            seen.threads = std::max(seen.threads, countThreads("").all - 2 - own);
            seen.helpers = std::max(seen.helpers, budget.helpers());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    sampler.join();
    return seen;
}

// Four threads reading every spectrum with its peaks through one reader, all there while
// sampled.
Seen fourReaders(const std::string& file, const std::string& alone, int& wrong) {
    constexpr int kReaders = 4;
    const MsFileReader reader(file);
    std::atomic<bool> go{false}, release{false};
    std::atomic<int> working{kReaders}, bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kReaders; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            if (readAll(reader) != alone) ++bad;
            --working;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    const Seen seen = sampleWhile(kReaders, [&] {
        go = true;
        while (working.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    release = true;
    for (std::thread& t : threads) t.join();
    wrong += bad.load();
    return seen;
}

// The process on `cores` cores of its affinity (the first ones). Each test runs in a
// process of its own under ctest; a budget made before the affinity was set skips it.
class HelpersOnFewCores : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_EQ(sched_getaffinity(0, sizeof before_, &before_), 0);
        if (CPU_COUNT(&before_) < GetParam()) GTEST_SKIP() << "fewer cores than " << GetParam();
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < GetParam(); ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        restore_ = true;
        if (PrefetchBudget::process().cores() != GetParam())
            GTEST_SKIP() << "the process's budget was made on " << PrefetchBudget::process().cores()
                         << " cores before this test: run it alone (as ctest does)";
    }
    void TearDown() override {
        if (restore_) sched_setaffinity(0, sizeof before_, &before_);
    }

    cpu_set_t before_{};
    bool restore_ = false;
};

TEST_P(HelpersOnFewCores, XicCheckAndFourReadersRunNoThreadBeyondTheBudget) {
    const int cores = GetParam();
    ScratchDir dir{"fewcores"};
    const std::string mzML = kavro::mzmltest::Document::withSpectra(2000).indexed();
    const std::string plain = dir.write("run.mzML", mzML), gz = dir.writeGz("run.mzML.gz", mzML);
    const std::string alone = readAll(MsFileReader(plain));
    const PrefetchBudget& budget = PrefetchBudget::process();
    int wrong = 0;

    std::vector<std::pair<std::string, Seen>> phases;
    phases.emplace_back("xic", sampleWhile(0, [&] {
                            const MsFileReader reader(plain);
                            if (reader.xic({100.5, 250.25}, {10, Tolerance::Unit::Ppm}, 0, 1e9, XicMode::Sum)
                                    .spectra.empty())
                                ++wrong;
                        }));
    // The chromatogram shares its spectra with the helpers the cores leave it.
    EXPECT_EQ(budget.mostHelpers(), std::min(cores, PrefetchBudget::kMostSharing) - 1);
    for (const std::string& file : {gz, plain})
        phases.emplace_back("check of " + file.substr(file.rfind('.')), sampleWhile(0, [&] {
                                if (kavro::summary::checkFile(file).hasErrors()) ++wrong;
                            }));
    for (const std::string& file : {plain, gz})
        phases.emplace_back("four readers of " + file.substr(file.rfind('.')), fourReaders(file, alone, wrong));

    std::printf("%d cores:", cores);
    for (const auto& [name, seen] : phases) {
        std::printf(" %s: %d threads beyond the test's, %d helpers;", name.c_str(), seen.threads, seen.helpers);
        EXPECT_LE(seen.threads, cores - 1) << name;
        EXPECT_LE(seen.helpers, cores - 1) << name;
    }
    std::printf(" at most %d helpers at once in all\n", budget.mostHelpers());
    EXPECT_LE(budget.mostHelpers(), cores - 1);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cores, HelpersOnFewCores, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
