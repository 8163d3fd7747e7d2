// What the scan-reader adapter gives for a file, as text: the run header, then per scan
// every header field by name and its peaks (every value, or their count and sums). Two
// readings of the same data compare as strings; the golden files of testdata/golden/
// hold the form with sums.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"

namespace kavro {
namespace testsupport {

// Number of peaks and sums of their m/z and intensities, over the vector
// m/z, intensity, m/z, ... that getScanPeaks fills, summed in order.
struct PeakTotals {
    std::size_t peaks = 0;
    double mzSum = 0;
    double intensitySum = 0;

    void add(const std::vector<double>& mzIntensity) {
        peaks += mzIntensity.size() / 2;
        for (std::size_t k = 0; k + 1 < mzIntensity.size(); k += 2) {
            mzSum += mzIntensity[k];
            intensitySum += mzIntensity[k + 1];
        }
    }
};

// Totals over every scan of the adapter.
inline PeakTotals peakTotals(const binding::VaskAdapter& a) {
    PeakTotals totals;
    std::vector<double> peaks;
    for (std::size_t i = 0; i < a.scanCount(); ++i) {
        a.getScanPeaks(i, peaks);
        totals.add(peaks);
    }
    return totals;
}

// Shortest text that reads back as the same double.
inline std::string numberText(double v) {
    char buffer[32];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
        if (std::strtod(buffer, nullptr) == v || v != v) break;
    }
    return buffer;
}

// "  name value" lines, one per field of the scan header.
inline std::string scanHeaderText(const binding::ScanHeaderStruct& h) {
    std::string out;
    auto field = [&out](const char* name, const std::string& value) {
        out += "  ";
        out += name;
        out += " ";
        out += value;
        out += "\n";
    };
    auto integer = [&field](const char* name, long long v) { field(name, std::to_string(v)); };
    auto real = [&field](const char* name, double v) { field(name, numberText(v)); };
    integer("seqNum", h.seqNum);
    integer("acquisitionNum", h.acquisitionNum);
    integer("msLevel", h.msLevel);
    integer("peaksCount", h.peaksCount);
    real("totIonCurrent", h.totIonCurrent);
    real("retentionTime", h.retentionTime);
    real("basePeakMZ", h.basePeakMZ);
    real("basePeakIntensity", h.basePeakIntensity);
    real("collisionEnergy", h.collisionEnergy);
    real("ionisationEnergy", h.ionisationEnergy);
    real("lowMZ", h.lowMZ);
    real("highMZ", h.highMZ);
    integer("precursorScanNum", h.precursorScanNum);
    real("precursorMZ", h.precursorMZ);
    integer("precursorCharge", h.precursorCharge);
    real("precursorIntensity", h.precursorIntensity);
    field("scanType", "\"" + std::string(h.scanType, strnlen(h.scanType, sizeof h.scanType)) + "\"");
    integer("mergedScan", h.mergedScan);
    integer("mergedResultScanNum", h.mergedResultScanNum);
    integer("mergedResultStartScanNum", h.mergedResultStartScanNum);
    integer("mergedResultEndScanNum", h.mergedResultEndScanNum);
    integer("filePosition", h.filePosition);
    return out;
}

enum class PeakDetail { Sums, EveryValue };

// The run header, then one block per scan: its header fields and its peaks. A call that
// throws shows as its message in place of what it would have given.
inline std::string adapterSummary(const binding::VaskAdapter& a, PeakDetail detail) {
    std::string out;
    binding::RunHeaderStruct run;
    std::memset(&run, 0, sizeof run);
    a.getRunHeader(run);
    out += "scanCount " + std::to_string(a.scanCount()) + "\n";
    out += "run.scanCount " + std::to_string(run.scanCount) + "\n";
    out += "run.dStartTime " + numberText(run.dStartTime) + "\n";
    out += "run.dEndTime " + numberText(run.dEndTime) + "\n";
    std::vector<double> peaks;
    for (std::size_t i = 0; i < a.scanCount(); ++i) {
        out += "\nscan " + std::to_string(i) + "\n";
        binding::ScanHeaderStruct h;
        std::memset(&h, 0, sizeof h);
        try {
            a.getScanHeader(i, h);
            out += scanHeaderText(h);
        } catch (const std::exception& e) {
            out += "  header error: " + std::string(e.what()) + "\n";
        }
        try {
            a.getScanPeaks(i, peaks);
            if (detail == PeakDetail::Sums) {
                PeakTotals t;
                t.add(peaks);
                out += "  peaks " + std::to_string(t.peaks) + "\n";
                out += "  mzSum " + numberText(t.mzSum) + "\n";
                out += "  intensitySum " + numberText(t.intensitySum) + "\n";
            } else {
                out += "  peaks";
                for (double v : peaks) out += " " + numberText(v);
                out += "\n";
            }
        } catch (const std::exception& e) {
            out += "  peaks error: " + std::string(e.what()) + "\n";
        }
    }
    return out;
}

}  // namespace testsupport
}  // namespace kavro
