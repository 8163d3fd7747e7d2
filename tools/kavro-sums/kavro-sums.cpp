// kavro-sums: one TSV line per scan of a file as the scan-reader adapter gives it, for
// comparison with other readers: position, ms level, retention time (s), peak count, and
// left-to-right sums of m/z, of intensity, and of intensity rounded to 32-bit float (as
// readers that hold intensities in floats sum them). A scan whose header or peaks raise
// shows "ERROR <message>". The first line gives the scan count, or "ERROR <message>"
// when the file cannot be opened (exit status 1).
#include <cstdio>
#include <exception>
#include <vector>

#include "binding/VaskAdapter.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavro-sums FILE\n");
        return 2;
    }
    try {
        const kavro::binding::VaskAdapter a(argv[1]);
        std::printf("#scans\t%zu\n#pos\tms_level\trt_s\tpeaks\tsum_mz\tsum_int\tsum_int_float\n", a.scanCount());
        std::vector<double> peaks;
        for (std::size_t i = 0; i < a.scanCount(); ++i) {
            try {
                kavro::binding::ScanHeaderStruct h{};
                a.getScanHeader(i, h);
                a.getScanPeaks(i, peaks);
                double mz = 0, intensity = 0, intensityFloat = 0;
                for (std::size_t k = 0; k + 1 < peaks.size(); k += 2) {
                    mz += peaks[k];
                    intensity += peaks[k + 1];
                    intensityFloat += static_cast<float>(peaks[k + 1]);
                }
                std::printf("%zu\t%d\t%.10g\t%zu\t%.17g\t%.17g\t%.17g\n", i, h.msLevel, h.retentionTime,
                            peaks.size() / 2, mz, intensity, intensityFloat);
            } catch (const std::exception& e) {
                std::printf("%zu\tERROR %s\n", i, e.what());
            }
        }
    } catch (const std::exception& e) {
        std::printf("ERROR %s\n", e.what());
        return 1;
    }
    return 0;
}
