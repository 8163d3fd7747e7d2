// Spectra written through a writer with a second thread: the caller hands over each
// spectrum it has read and goes on reading, while a helper encodes the arrays and writes
// the text; when the helper falls behind, the caller encodes the newest spectra waiting
// too. The helper runs only when the process's thread budget gives a slot
// (util/prefetch_budget.hpp); without one every spectrum is encoded and written in the
// calling thread. The file is the same either way.
//
// At most 16 MiB of spectra (their arrays' values) and 64 spectra wait at a time.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>

#include "msdata/model/Spectrum.hpp"
#include "msdata/writer/MzmlWriter.hpp"
#include "util/prefetch_budget.hpp"

namespace kavro {
namespace msdata {

class WritePipeline {
public:
    // Writes into `writer` (begun before the first push), which the pipeline alone uses
    // until finish(). The helper's slot is taken from `budget`. `first`, when given, is
    // the helper's first work (a checksum of the input the writer's header waits for):
    // while it runs, the caller writes each spectrum itself; without a helper it runs in
    // this constructor. What it throws is rethrown as a writing failure is.
    // `encode`, when given, encodes a spectrum's arrays in place of MzmlWriter::encode with
    // the writer's options (from any thread, several at once).
    using Encode = std::function<void(const Spectrum&, EncodedArrays&, EncodeScratch&)>;
    explicit WritePipeline(MzmlWriter& writer, util::PrefetchBudget& budget = util::PrefetchBudget::process(),
                           std::function<void()> first = std::function<void()>(), Encode encode = Encode());
    // Stops the helper; spectra still waiting are dropped.
    ~WritePipeline();
    WritePipeline(const WritePipeline&) = delete;
    WritePipeline& operator=(const WritePipeline&) = delete;

    // Hands over the next spectrum. Rethrows, in the caller, what writing an earlier one
    // threw (a full disk, say); after that every call rethrows it.
    void push(SpectrumPtr spectrum);
    // Waits until every spectrum handed over is written; rethrows as push() does.
    void finish();

    // Whether a helper thread writes (for a test).
    bool threaded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace msdata
}  // namespace kavro
