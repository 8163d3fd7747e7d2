// What an imaging run (imzML) states about its image: the pixel of each spectrum and
// the grid the scan settings describe.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "msdata/model/MSData.hpp"

namespace kavro {
namespace summary {

// A spectrum's place in the image, 1-based as the file states it.
struct Pixel {
    long x = 0;
    long y = 0;
    long z = 0;  // 0 when the spectrum states none
};

// The image of a run, from its first scan settings and its file content.
struct ImageGeometry {
    std::size_t width = 0;    // max count of pixels x (IMS:1000042); 0 when not stated
    std::size_t height = 0;   // max count of pixels y (IMS:1000043); 0 when not stated
    double pixelSizeX = 0;    // micrometres (IMS:1000046); 0 when not stated
    double pixelSizeY = 0;    // micrometres (IMS:1000047, else pixel size x); 0 when neither
    double maxDimensionX = 0; // micrometres (IMS:1000044); 0 when not stated
    double maxDimensionY = 0; // micrometres (IMS:1000045); 0 when not stated
    std::vector<std::string> scanPattern;  // names of the scan settings' valueless imaging terms, in order
    std::string storage;      // "continuous", "processed" or empty text when the file states neither
};

// Ion images: one per target, row by row, width * height values; the value of the pixel
// (x, y) at (y - 1) * width + (x - 1); NaN where no spectrum lies.
struct IonImages {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::vector<double>> images;  // [target][(y - 1) * width + (x - 1)]
};

// The pixel the spectrum's first scan states (IMS:1000050/51/52); none when it states no
// x or no y, or one that is no whole number of 1 or more.
std::optional<Pixel> pixelOf(const msdata::Spectrum& spectrum);

// The geometry the document states (zeros and empty texts where it states nothing).
ImageGeometry imageGeometryOf(const msdata::MSData& msd);

}  // namespace summary
}  // namespace kavro
