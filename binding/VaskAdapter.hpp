// Reads a mass-spectrometry data file as Vask scan-reader records: a run header, an
// instrument record, one header per scan and a flat m/z, intensity peak vector.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "binding/VaskRecords.hpp"

namespace kavro {
namespace msdata {
class MSData;
}  // namespace msdata

namespace binding {

class VaskAdapter {
public:
    // Opens the file with the default reader list (no checksums) and counts its scans by
    // reading each spectrum once. A spectrum that cannot be read still counts; only its
    // own getScanHeader and getScanPeaks throw. When no spectrum can be read, throws the
    // first spectrum's error.
    explicit VaskAdapter(const std::string& filename);
    // Serves a document that is already in memory, counting its scans the same way.
    explicit VaskAdapter(std::shared_ptr<msdata::MSData> document);

    // Number of spectra that count as scans: those of the run's default source file, or
    // all of them when the run names none (a merged run).
    std::size_t scanCount() const;
    // Position in the spectrum list of the spectrum with this scan number; the list
    // size when the native-id format names a scan term but no spectrum matches.
    std::size_t index(int scanNumber) const;

    void getScanHeader(std::size_t index, ScanHeaderStruct& header) const;
    // Replaces result by 2 * defaultArrayLength values: m/z, intensity, m/z, ... Arrays
    // whose sizes differ from that length throw, leaving the zeros.
    void getScanPeaks(std::size_t index, std::vector<double>& result) const;
    void getRunHeader(RunHeaderStruct& result) const;
    void getInstrument(InstrumentStruct& result) const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;  // shared by copies
};

}  // namespace binding
}  // namespace kavro
