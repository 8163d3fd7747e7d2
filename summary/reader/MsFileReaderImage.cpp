// Imaging runs through MsFileReader: the pixel of each spectrum, the image's geometry and
// ion images.
#include <algorithm>
#include <cmath>
#include <limits>

#include "summary/reader/MsFileReader.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace summary {

std::optional<Pixel> MsFileReader::pixel(std::size_t index) const { return pixelOf(*modelSpectrum(index, false)); }

ImageGeometry MsFileReader::imageGeometry() const { return imageGeometryOf(document()); }

IonImages MsFileReader::ionImage(const std::vector<double>& targets, Tolerance tolerance, XicMode mode,
                                 Progress* progress) const {
    const XicExtractor extractor(targets, tolerance, mode);
    const ImageGeometry geometry = imageGeometry();
    if (progress) progress->setTotal(progress->done() + spectrumCount());
    // One pass: each spectrum's values with its pixel, placed once the size is known.
    std::vector<Pixel> pixels;
    std::vector<double> values;
    std::vector<double> one(targets.size());
    std::vector<std::size_t> scratch;
    std::size_t foundWidth = 0, foundHeight = 0;
    for (std::size_t i = 0; hasSpectrum(i); ++i) {
        poll(progress);
        const PeakView peaks = peakView(i);
        const std::optional<Pixel> p = peaks.spectrum ? pixelOf(*peaks.spectrum) : std::nullopt;
        advance(progress);
        if (!p) continue;
        std::fill(one.begin(), one.end(), 0.0);
        if (peaks.mz) extractor.extract(*peaks.mz, *peaks.intensity, one.data(), 1, scratch);
        pixels.push_back(*p);
        values.insert(values.end(), one.begin(), one.end());
        foundWidth = std::max(foundWidth, static_cast<std::size_t>(p->x));
        foundHeight = std::max(foundHeight, static_cast<std::size_t>(p->y));
    }
    // The image never holds far more pixels than spectra: a stated size beyond that is
    // not followed, and pixels that far apart are a damaged file.
    const double limit = std::max(16.0 * static_cast<double>(pixels.size()), double(1 << 22));
    std::size_t width = std::max(geometry.width, foundWidth), height = std::max(geometry.height, foundHeight);
    if (static_cast<double>(width) * static_cast<double>(height) > limit) width = foundWidth, height = foundHeight;
    if (static_cast<double>(width) * static_cast<double>(height) > limit)
        throw util::malformed_data_error("[MsFileReader::ionImage] The pixels of " + std::to_string(pixels.size()) +
                                         " spectra span " + std::to_string(width) + " x " + std::to_string(height) +
                                         " pixels: their positions are damaged.");
    IonImages out;
    out.width = width;
    out.height = height;
    out.images.assign(targets.size(),
                      std::vector<double>(width * height, std::numeric_limits<double>::quiet_NaN()));
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const std::size_t at = static_cast<std::size_t>(pixels[k].y - 1) * width + static_cast<std::size_t>(pixels[k].x - 1);
        for (std::size_t t = 0; t < targets.size(); ++t) out.images[t][at] = values[k * targets.size() + t];
    }
    if (progress) progress->finish();
    return out;
}

}  // namespace summary
}  // namespace kavro
