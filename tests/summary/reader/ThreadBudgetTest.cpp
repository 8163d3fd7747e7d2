// Many threads reading many gzip files at once: kavro's helper threads never exceed the
// cores the process may use, and its busy threads never exceed those cores plus the
// threads that call it, while every reader gets what a reader alone gets.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "summary/reader/MsFileReader.hpp"
#include "tests/msdata/mzml/MzMLFixtures.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/prefetch_budget.hpp"

using kavro::summary::MsFileReader;
using kavro::summary::PeakView;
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

}  // namespace
