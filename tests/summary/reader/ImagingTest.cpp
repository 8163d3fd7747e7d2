// Imaging runs through MsFileReader: every value and pixel of the generated grids (whose
// values follow from x, y and the peak number, see scripts/make_imzml.py), the geometry,
// and ion images against a brute-force sum over the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::summary;
using kavro::testsupport::testdataPath;

namespace {

// The grid is 6 by 4 pixels with 400 peaks per spectrum. Only 23 spectra are stored, because pixel
// (6, 4) has none.
const int kWidth = 6, kHeight = 4, kPeaks = 400;

// The script's values, written out again.
double planted(int j, int x, int y, bool& is) {
    is = true;
    // Peak 200 lies at m/z 150. At x=5, y=3 it gives 1000 + 15 = 1015.
    if (j == 200) return 1000 + x * y;
    // Peak 302 lies at m/z 175.5. It makes a checkerboard, 5000 where x + y is even and 0
    // elsewhere.
    if (j == 302) return (x + y) % 2 == 0 ? 5000 : 0;
    if (j == 361) return 2000 + x;
    is = false;
    // Every other peak gets a background value from 0 to 100, so `is` reports false.
    return (7 * x + 13 * y + 3 * j) % 101;
}

void expectedPeaks(int x, int y, bool processed, std::vector<double>& mz, std::vector<double>& intensity) {
    mz.clear();
    intensity.clear();
    for (int j = 0; j < kPeaks; ++j) {
        bool isPlanted;
        const double v = planted(j, x, y, isPlanted);
        // Processed files drop the background peaks where (j + x + y) % 3 == 0, so each pixel has
        // its own m/z list, while the three planted peaks are always kept.
        if (processed && !isPlanted && (j + x + y) % 3 == 0) continue;
        // Peak j sits at m/z 100 + 0.25 j, so the m/z values run from 100 to 199.75 in quarter
        // steps.
        mz.push_back(100 + 0.25 * j);
        intensity.push_back(v);
    }
}

// The brute-force value of one window over a spectrum's peaks.
double bruteForce(const std::vector<double>& mz, const std::vector<double>& intensity, double low, double high,
                  XicMode mode) {
    // Both window ends count. A window with no peak gives 0, and Max can start at 0 because no
    // intensity is negative.
    double out = 0;
    for (std::size_t i = 0; i < mz.size(); ++i)
        if (mz[i] >= low && mz[i] <= high) out = mode == XicMode::Sum ? out + intensity[i] : std::max(out, intensity[i]);
    return out;
}

}  // namespace

TEST(Imaging, GridsReadEveryValueAndPixel) {
    for (const char* mode : {"continuous", "processed"}) {
        SCOPED_TRACE(mode);
        const bool processed = std::string(mode) == "processed";
        MsFileReader f(testdataPath(std::string("imzml/grid-") + mode + ".imzML"));
        // There is one spectrum per pixel except the last one.
        ASSERT_EQ(f.spectrumCount(), std::size_t(kWidth * kHeight - 1));
        std::vector<double> mz, intensity, wantMz, wantIntensity;
        for (std::size_t i = 0; i < f.spectrumCount(); ++i) {
            // Spectra run row by row with 1-based coordinates, so i = 7 gives x = 2, y = 2.
            const int x = static_cast<int>(i % kWidth) + 1, y = static_cast<int>(i / kWidth) + 1;
            const std::optional<Pixel> p = f.pixel(i);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->x, x);
            EXPECT_EQ(p->y, y);
            EXPECT_EQ(p->z, 0);
            f.peaks(i, mz, intensity);
            expectedPeaks(x, y, processed, wantMz, wantIntensity);
            ASSERT_EQ(mz, wantMz) << i;
            ASSERT_EQ(intensity, wantIntensity) << i;
        }
        const ImageGeometry g = f.imageGeometry();
        EXPECT_EQ(g.width, std::size_t(kWidth));
        EXPECT_EQ(g.height, std::size_t(kHeight));
        EXPECT_EQ(g.pixelSizeX, 25.0);
        EXPECT_EQ(g.pixelSizeY, 50.0);
        // The storage name is the same word as the file's mode.
        EXPECT_EQ(g.storage, mode);
        EXPECT_EQ(g.scanPattern,
                  (std::vector<std::string>{"top down", "flyback", "horizontal line scan", "linescan left right"}));
    }
}

TEST(Imaging, IonImagesEqualABruteForceSumOverThePixels) {
    struct Case {
        std::vector<double> targets;
        Tolerance tolerance;
        XicMode mode;
    };
    const Case cases[] = {
        {{150.0, 175.5, 190.25}, {0.01, Tolerance::Unit::Da}, XicMode::Sum},  // the planted images alone
        {{175.5, 120.1, 150.0}, {0.3, Tolerance::Unit::Da}, XicMode::Sum},    // neighbours in the windows
        {{150.0, 199.0}, {2000, Tolerance::Unit::Ppm}, XicMode::Max},
        {{}, {10, Tolerance::Unit::Ppm}, XicMode::Sum},
    };
    // One reader per file serves every case in turn.
    for (const char* mode : {"continuous", "processed"}) {
        const bool processed = std::string(mode) == "processed";
        MsFileReader f(testdataPath(std::string("imzml/grid-") + mode + ".imzML"));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode) + ", " + std::to_string(c.targets.size()) + " targets");
            const IonImages images = f.ionImage(c.targets, c.tolerance, c.mode);
            ASSERT_EQ(images.width, std::size_t(kWidth));
            ASSERT_EQ(images.height, std::size_t(kHeight));
            // There is one image per target, so the empty target list must give no images.
            ASSERT_EQ(images.images.size(), c.targets.size());
            std::vector<double> mz, intensity;
            for (std::size_t t = 0; t < c.targets.size(); ++t) {
                // A Da tolerance is an absolute half-width. A ppm tolerance scales with the
                // target: 2000 ppm of 150 is 0.3, so the window 149.7 to 150.3 takes m/z 149.75,
                // 150 and 150.25.
                const double half = c.tolerance.unit == Tolerance::Unit::Da ? c.tolerance.value
                                                                             : c.targets[t] * c.tolerance.value * 1e-6;
                for (int y = 1; y <= kHeight; ++y)
                    for (int x = 1; x <= kWidth; ++x) {
                        // Images are stored row by row, so pixel (x, y) is at (y - 1) * width + (x
                        // - 1).
                        const double got = images.images[t][(y - 1) * kWidth + (x - 1)];
                        // The pixel without a spectrum reads as NaN, not 0.
                        if (x == kWidth && y == kHeight) {
                            EXPECT_TRUE(std::isnan(got));
                            continue;
                        }
                        expectedPeaks(x, y, processed, mz, intensity);
                        // Exact equality holds here because every intensity is a whole number, so
                        // the sums are exact in double.
                        EXPECT_EQ(got, bruteForce(mz, intensity, c.targets[t] - half, c.targets[t] + half, c.mode))
                            << "x=" << x << " y=" << y;
                    }
            }
        }
    }
    // The planted images, stated outright.
    MsFileReader f(testdataPath("imzml/grid-continuous.imzML"));
    const IonImages images = f.ionImage({150.0, 175.5, 190.25}, {0.01, Tolerance::Unit::Da}, XicMode::Sum);
    EXPECT_EQ(images.images[0][0], 1001);                // x=1, y=1: 1000 + x * y
    EXPECT_EQ(images.images[0][2 * kWidth + 4], 1015);   // x=5, y=3
    EXPECT_EQ(images.images[1][1 * kWidth + 1], 5000);   // x=2, y=2: x + y even
    // At x=3, y=2 the sum x + y is odd, so the planted value is 0.
    EXPECT_EQ(images.images[1][1 * kWidth + 2], 0);      // x=3, y=2
    EXPECT_EQ(images.images[2][3 * kWidth + 3], 2004);   // x=4, y=4
}

TEST(Imaging, ExamplePixelsAndGeometry) {
    MsFileReader f(testdataPath("imzml/Example_Continuous.imzML"));
    const ImageGeometry g = f.imageGeometry();
    EXPECT_EQ(g.width, 3u);
    EXPECT_EQ(g.height, 3u);
    EXPECT_EQ(g.pixelSizeX, 100.0);
    // The width along x is 3 pixels of 100 each.
    EXPECT_EQ(g.maxDimensionX, 300.0);
    EXPECT_EQ(g.storage, "continuous");
    const IonImages images = f.ionImage({500.0}, {1, Tolerance::Unit::Da}, XicMode::Sum);
    ASSERT_EQ(images.images.at(0).size(), 9u);
    // All 9 pixels of this 3-by-3 file have spectra, so none reads as NaN.
    for (double v : images.images[0]) EXPECT_FALSE(std::isnan(v));
    // Spectrum 5 is in row 2, column 3, in the same row-by-row order as the grid.
    EXPECT_EQ(f.pixel(5)->x, 3);
    EXPECT_EQ(f.pixel(5)->y, 2);
}
