// Files from instruments newer than the 2.30 vocabulary (hand-written fixtures in
// testdata/instruments/): the model term is found below "instrument model" through the
// supplementary table, so both instrument records name the model and its manufacturer,
// and the newer source-file terms name the run's format.
//
// Expected values come from cv/obo/psi-ms-4.1.257.obo: the manufacturer is the first
// is_a parent that is itself below "instrument model" (Q Exactive: not "quadrupole
// orbitrap instrument" but "Thermo Scientific instrument model"), named as the newer
// vocabulary names it, since only that vocabulary knows the model: MS:1000121 is "AB SCIEX
// instrument model" in 2.30 and "SCIEX instrument model" in 4.1, so ZenoTOF 7600 gives
// "SCIEX". timsTOF Pro's vendor term, MS:1003123 "Bruker Daltonics timsTOF series", is
// newer itself and has no " instrument model" to cut.
#include <gtest/gtest.h>

#include <string>

#include "summary/reader/MsFileReader.hpp"
#include "binding/VaskAdapter.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::binding;
using kavro::summary::InstrumentSummary;
using kavro::summary::MsFileReader;
using kavro::summary::RunSummary;
using kavro::testsupport::testdataPath;

TEST(NewerInstrumentModels, BothRecordsNameModelAndManufacturer) {
    const struct {
        const char* file;
        const char* manufacturer;
        const char* model;
        const char* ionisation;
        const char* detector;
        const char* fileFormat;
        const char* nativeIdFormat;
    } cases[] = {
        {"q-exactive.mzML", "Thermo Scientific", "Q Exactive", "electrospray ionization", "inductive detector",
         "Thermo RAW file", "Thermo nativeID format"},
        {"orbitrap-fusion-lumos.mzML", "Thermo Scientific", "Orbitrap Fusion Lumos", "nanoelectrospray",
         "inductive detector", "Thermo RAW file", "Thermo nativeID format"},
        {"orbitrap-exploris-480.mzML", "Thermo Scientific", "Orbitrap Exploris 480", "electrospray ionization",
         "inductive detector", "Thermo RAW file", "Thermo nativeID format"},
        {"zenotof-7600.mzML", "SCIEX", "ZenoTOF 7600", "electrospray ionization", "microchannel plate detector",
         "ABI WIFF file", "WIFF nativeID format"},
        {"timstof-pro.mzML", "Bruker Daltonics timsTOF series", "timsTOF Pro", "electrospray ionization",
         "microchannel plate detector", "Bruker TDF format", "Bruker TDF nativeID format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = testdataPath(std::string("instruments/") + c.file);

        InstrumentStruct vask{};
        VaskAdapter(path).getInstrument(vask);
        EXPECT_STREQ(vask.manufacturer, c.manufacturer);
        EXPECT_STREQ(vask.model, c.model);
        EXPECT_STREQ(vask.ionisation, c.ionisation);
        EXPECT_STREQ(vask.analyzer, "quadrupole");  // the first analyzer of every fixture
        EXPECT_STREQ(vask.detector, c.detector);

        const MsFileReader reader(path);
        const InstrumentSummary instrument = reader.instrument();
        EXPECT_EQ(instrument.id, "IC1");
        EXPECT_EQ(instrument.manufacturer, c.manufacturer);
        EXPECT_EQ(instrument.model, c.model);
        EXPECT_EQ(instrument.ionisation, c.ionisation);
        EXPECT_EQ(instrument.analyzer, "quadrupole");
        EXPECT_EQ(instrument.detector, c.detector);
        const RunSummary run = reader.run();
        EXPECT_EQ(run.fileFormat, c.fileFormat);
        EXPECT_EQ(run.nativeIdFormat, c.nativeIdFormat);
    }
}

// A configuration naming only a vendor term: that vendor is the manufacturer and there is
// no model ("Unknown" in the scan-reader record, as for any text the file does not give).
TEST(NewerInstrumentModels, BareVendorTermNamesTheManufacturerOnly) {
    const std::string path = testdataPath("terms/terms.mzML");  // MS:1000483 alone
    InstrumentStruct vask{};
    VaskAdapter(path).getInstrument(vask);
    EXPECT_STREQ(vask.manufacturer, "Thermo Fisher Scientific");
    EXPECT_STREQ(vask.model, "Unknown");
    const InstrumentSummary instrument = MsFileReader(path).instrument();
    EXPECT_EQ(instrument.manufacturer, "Thermo Fisher Scientific");
    EXPECT_EQ(instrument.model, "");
}
