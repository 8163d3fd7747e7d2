// Precursor and product descriptions of a spectrum.
#pragma once
#include <string>
#include <vector>

#include "msdata/model/Description.hpp"

namespace kavro {
namespace msdata {

struct Activation : public ParamContainer {};

struct IsolationWindow : public ParamContainer {};

struct SelectedIon : public ParamContainer {
    SelectedIon() = default;
    // Sets selected ion m/z (unit m/z), peak intensity (intensityUnits) and charge state.
    SelectedIon(double mz, double intensity, int chargeState, cv::CVID intensityUnits);
};

struct Precursor : public ParamContainer {
    SourceFilePtr sourceFilePtr;
    std::string externalSpectrumID;
    std::string spectrumID;  // native id of the precursor spectrum
    IsolationWindow isolationWindow;
    std::vector<SelectedIon> selectedIons;
    Activation activation;

    Precursor() = default;
    // One selected ion built from the same four values; everything else empty.
    Precursor(double mz, double intensity, int chargeState, cv::CVID intensityUnits);
};

struct Product {
    IsolationWindow isolationWindow;
};

}  // namespace msdata
}  // namespace kavro
