// Peaks in vectors of their own (MsFileReader::peakArrays and spectrum(i, PeakArrays&)):
// the values a view of the spectrum gives, taken over from a spectrum read for them and
// copied from one that something else still holds, such as a document in memory.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/model/SpectrumListSimple.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "tests/support/TestFiles.hpp"

using kavro::summary::MsFileReader;
using kavro::summary::PeakArrays;
using kavro::summary::PeakView;
using kavro::summary::SpectrumSummary;

namespace {

void expectSame(const PeakView& view, const PeakArrays& arrays, const std::string& at) {
    const std::vector<double> none;
    EXPECT_EQ(view.mz ? *view.mz : none, arrays.mz) << at;
    EXPECT_EQ(view.intensity ? *view.intensity : none, arrays.intensity) << at;
    EXPECT_EQ(view.ionMobility, arrays.ionMobility) << at;
    EXPECT_EQ(view.ionMobilityKind, arrays.ionMobilityKind) << at;
}

class PeakArraysTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PeakArraysTest, GiveWhatTheViewGives) {
    const MsFileReader reader(kavro::testsupport::testdataPath(GetParam()));
    ASSERT_GT(reader.spectrumCount(), 0u);
    for (std::size_t i = 0; i < reader.spectrumCount(); ++i) {
        const std::string at = std::string(GetParam()) + " spectrum " + std::to_string(i);
        const PeakView view = reader.peakView(i);
        expectSame(view, reader.peakArrays(i), at);
        PeakArrays arrays;
        PeakView viewed;
        const SpectrumSummary withArrays = reader.spectrum(i, arrays);
        const SpectrumSummary withView = reader.spectrum(i, viewed);
        EXPECT_EQ(withView.id, withArrays.id) << at;
        EXPECT_EQ(withView.totalIonCurrent, withArrays.totalIonCurrent) << at;
        expectSame(view, arrays, at);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PeakArraysTest,
                         ::testing::Values("LCMS-centroided.mzML", "MzXMLFile_1.mzXML", "pyteomics-test.mgf",
                                           "ionmobility/ionmobility.mzML", "MzMLFile_6_uncompressed.mzML.gz"));

// The spectra of a document in memory are its own: taking their peaks leaves them there.
TEST(PeakArrays, ADocumentInMemoryKeepsItsArrays) {
    auto msd = std::make_shared<kavro::msdata::MSData>();
    auto list = std::make_shared<kavro::msdata::SpectrumListSimple>();
    auto s = std::make_shared<kavro::msdata::Spectrum>();
    s->id = "scan=1";
    s->setMZIntensityArrays({100.0, 200.0}, {1.0, 2.0}, kavro::cv::MS_number_of_counts);
    list->spectra.push_back(s);
    msd->run.spectrumListPtr = list;
    const MsFileReader reader(msd);
    for (int round = 0; round < 2; ++round) {
        PeakArrays arrays;
        reader.spectrum(0, arrays);
        EXPECT_EQ(arrays.mz, (std::vector<double>{100.0, 200.0})) << round;
        EXPECT_EQ(reader.peakArrays(0).intensity, (std::vector<double>{1.0, 2.0})) << round;
    }
    EXPECT_EQ(s->getMZArray()->data, (std::vector<double>{100.0, 200.0}));
}

}  // namespace
