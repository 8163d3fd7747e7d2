// The scan-reader adapter over BTDX files opened by name, plain and gzip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"

using namespace kavro::binding;

namespace {

std::string fixture(const std::string& name) { return std::string(KAVRO_TESTDATA_DIR) + "/btdx/" + name; }

}  // namespace

TEST(VaskAdapterBTDX, ScansOfAFixtureOpenedByName) {
    for (const char* name : {"compounds.xml", "compounds.xml.gz"}) {
        SCOPED_TRACE(name);
        VaskAdapter a(fixture(name));
        ASSERT_EQ(6u, a.scanCount());
        // Compound ids are no scan numbers the adapter knows: scan numbers count from 1.
        EXPECT_EQ(0u, a.index(1));
        EXPECT_EQ(5u, a.index(6));

        ScanHeaderStruct h;
        a.getScanHeader(0, h);
        EXPECT_EQ(1, h.seqNum);
        EXPECT_EQ(1, h.acquisitionNum);
        EXPECT_EQ(2, h.msLevel);
        EXPECT_EQ(3, h.peaksCount);
        EXPECT_EQ(23.0, h.totIonCurrent);
        EXPECT_EQ(12.5, h.retentionTime);
        EXPECT_EQ(200.2, h.basePeakMZ);
        EXPECT_EQ(9.0, h.basePeakIntensity);
        EXPECT_EQ(445.12, h.precursorMZ);
        EXPECT_EQ(2, h.precursorCharge);
        EXPECT_EQ(1200.0, h.precursorIntensity);
        EXPECT_EQ(0, h.precursorScanNum);

        // Retention times in minutes and hours come out in seconds; other units as 0.
        const double seconds[] = {12.5, 90, 900, 0, 0, 0};
        const int levels[] = {2, 2, 1, 1, 0, 3};
        const int peaks[] = {3, 2, 3, 0, 0, 0};
        for (std::size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            a.getScanHeader(i, h);
            EXPECT_EQ(seconds[i], h.retentionTime);
            EXPECT_EQ(levels[i], h.msLevel);
            EXPECT_EQ(peaks[i], h.peaksCount);
            std::vector<double> values(7, -1.0);
            a.getScanPeaks(i, values);
            EXPECT_EQ(2u * static_cast<std::size_t>(peaks[i]), values.size());
        }

        std::vector<double> values;
        a.getScanPeaks(0, values);
        EXPECT_EQ((std::vector<double>{100.1, 5, 200.2, 9, 300.3, 9}), values);

        RunHeaderStruct run;
        a.getRunHeader(run);
        EXPECT_EQ(6, run.scanCount);
        EXPECT_EQ(12.5, run.dStartTime);
        EXPECT_EQ(0.0, run.dEndTime);  // the last compound has no retention time
    }
}
