// Scans of a spectrum and their scan windows.
#pragma once
#include <string>
#include <vector>

#include "msdata/model/Description.hpp"
#include "msdata/model/Instrument.hpp"

namespace kavro {
namespace msdata {

struct ScanWindow : public ParamContainer {
    ScanWindow() = default;
    // Appends scan window lower limit = low, then upper limit = high, both in units.
    ScanWindow(double low, double high, cv::CVID units);
};

struct Scan : public ParamContainer {
    SourceFilePtr sourceFilePtr;
    std::string externalSpectrumID;
    std::string spectrumID;  // id of the spectrum this scan belongs to
    InstrumentConfigurationPtr instrumentConfigurationPtr;
    std::vector<ScanWindow> scanWindows;
};

struct ScanList : public ParamContainer {
    std::vector<Scan> scans;
};

}  // namespace msdata
}  // namespace kavro
