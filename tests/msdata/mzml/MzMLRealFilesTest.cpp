// Real mzML files written by other programs, opened through MSDataFile, plain and gzip:
// counts, ids, levels, times, precursors and arrays decoded by hand from the files.
#include <gtest/gtest.h>

#include <cmath>

#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/MSDataFile.hpp"
#include "msdata/model/NativeId.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::msdata;
using namespace kavro::cv;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::runtimeErrorOf;
using kavro::testsupport::gzipCopyOfTestdata;

namespace {

// Throws std::out_of_range through at(0) when the spectrum has no scan; the scan start time
// cvParam is converted by timeInSeconds, so the expected values below are seconds.
double startTime(const Spectrum& s) { return s.scanList.scans.at(0).cvParam(MS_scan_start_time).timeInSeconds(); }

// Adds left to right from 0.0 in array order; the sums below are compared exactly, so the summing
// order is part of the expected value.
double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// The file itself and a gzip copy of it.
std::vector<std::string> plainAndGzip(const ScratchDir& dir, const std::string& name) {
    // The gzip copy is written into dir, so dir must outlive both paths; every test that loops
    // over them runs the same checks against both forms.
    return {testdataPath(name), gzipCopyOfTestdata(dir, name)};
}

TEST(MzMLRealFiles, PlainMzMLIsScanned) {
    // Declared outside the loop so the gzip copy exists for the whole loop.
    ScratchDir dir;
    for (const std::string& path : plainAndGzip(dir, "LCMS-centroided.mzML")) {
        // Labels any failure with the file it came from, plain or gzip.
        SCOPED_TRACE(path);
        MSDataFile msd(path);
        EXPECT_EQ("1.1.0", msd.version());
        // No document id: it is the file's base name; the run keeps its own.
        EXPECT_EQ(path.substr(path.rfind('/') + 1, path.rfind('.') - path.rfind('/') - 1), msd.id);
        EXPECT_EQ("ru_0", msd.run.id);
        ASSERT_TRUE(msd.run.defaultSourceFilePtr);
        EXPECT_EQ("sf_ru_0", msd.run.defaultSourceFilePtr->id);
        // Consistent with ids of the form "spectrum=N" that follow no native format.
        EXPECT_EQ(MS_no_nativeID_format, nativeIdFormat(msd));
        ASSERT_EQ(1u, msd.instrumentConfigurationPtrs.size());
        EXPECT_EQ(3u, msd.instrumentConfigurationPtrs[0]->componentList.size());
        EXPECT_TRUE(msd.instrumentConfigurationPtrs[0]->componentList.analyzer(0).hasCVParam(MS_time_of_flight));
        // The chromatogram list exists even when it is empty, so size() can be called on it.
        EXPECT_EQ(0u, msd.run.chromatogramListPtr->size());

        const SpectrumList& sl = *msd.run.spectrumListPtr;
        ASSERT_EQ(112u, sl.size());
        // The same byte position is expected for the gzip copy, so positions refer to the
        // uncompressed text.
        EXPECT_EQ(4778, sl.spectrumIdentity(0).sourceFilePosition);
        // Ids count from 1 and indices from 0, so the id "spectrum=112" is at index 111.
        EXPECT_EQ(111u, sl.find("spectrum=112"));

        // The second argument asks for the binary arrays; getMZArray and getIntensityArray are
        // read from this spectrum below.
        const SpectrumPtr first = sl.spectrum(0, true);
        EXPECT_EQ("spectrum=1", first->id);
        EXPECT_EQ("1", first->cvParam(MS_ms_level).value);
        // Compared exactly: the time read and converted must give the same double as the literal.
        EXPECT_EQ(4114.53, startTime(*first));
        ASSERT_EQ(20u, first->defaultArrayLength);
        const std::vector<double>& mz = first->getMZArray()->data;
        const std::vector<double>& intensity = first->getIntensityArray()->data;
        ASSERT_EQ(20u, mz.size());
        EXPECT_EQ(643.2492065429688, mz[0]);
        EXPECT_EQ(644.2808227539062, mz[1]);
        EXPECT_EQ(658.2501831054688, mz[19]);
        EXPECT_EQ(18.07308006286621, intensity[0]);
        EXPECT_EQ(16.628297805786133, intensity[1]);
        EXPECT_EQ(24.43641471862793, intensity[19]);
        EXPECT_EQ(13023.767639160156, sum(mz));
        // Pointer identity: the spectrum's data processing reference resolves to the document's
        // first dataProcessing object, not to a copy.
        EXPECT_EQ(msd.dataProcessingPtrs.at(0), first->dataProcessingPtr);

        const SpectrumPtr last = sl.spectrum(111, true);
        EXPECT_EQ("spectrum=112", last->id);
        EXPECT_EQ(4481.96, startTime(*last));
        ASSERT_EQ(24u, last->getMZArray()->data.size());
        EXPECT_EQ(643.2506103515625, last->getMZArray()->data.front());
        EXPECT_EQ(658.246826171875, last->getMZArray()->data.back());
        EXPECT_EQ(14.953081130981445, last->getIntensityArray()->data.front());
        EXPECT_EQ(17.35211944580078, last->getIntensityArray()->data.back());
        EXPECT_EQ(15599.104064941406, sum(last->getMZArray()->data));

        // Reads all 112 spectra with arrays. Each index field must equal its position, and each
        // intensity array must hold defaultArrayLength values; ASSERT stops at the first mismatch.
        for (std::size_t i = 0; i < sl.size(); ++i) {
            const SpectrumPtr s = sl.spectrum(i, true);
            ASSERT_EQ(i, s->index);
            ASSERT_EQ(s->defaultArrayLength, s->getIntensityArray()->data.size());
        }
    }
}

TEST(MzMLRealFiles, IndexedMzMLWithNumpressArrays) {
    ScratchDir dir;
    for (const std::string& path : plainAndGzip(dir, "FileConverter_29_output.mzML")) {
        SCOPED_TRACE(path);
        MSDataFile msd(path);
        const SpectrumList& sl = *msd.run.spectrumListPtr;
        ASSERT_EQ(100u, sl.size());
        // Byte positions of spectra 0, 1 and 99, as the index gives them.
        EXPECT_EQ(3670, sl.spectrumIdentity(0).sourceFilePosition);
        EXPECT_EQ(5543, sl.spectrumIdentity(1).sourceFilePosition);
        EXPECT_EQ(306960, sl.spectrumIdentity(99).sourceFilePosition);
        EXPECT_EQ("spectrum=99", sl.spectrumIdentity(99).id);
        // No chromatogram index: no chromatograms.
        EXPECT_EQ(0u, msd.run.chromatogramListPtr->size());
        // Reads out of order, with the last spectrum first, so each read must go straight to its
        // spectrum.
        for (std::size_t i : {99, 0, 1, 50, 51}) {
            SCOPED_TRACE(i);
            // Header only, without arrays; the arrays are checked after this loop.
            const SpectrumPtr s = sl.spectrum(i);
            EXPECT_EQ("spectrum=" + std::to_string(i), s->id);
            // Even indices are MS1 and odd ones MS2; for example, i=51 gives "2".
            EXPECT_EQ(i % 2 ? "2" : "1", s->cvParam(MS_ms_level).value);
            // Start time is i/2 seconds, plus 0.2 for an MS2 spectrum: i=51 gives 25 + 0.2 = 25.2,
            // and i=50 gives 25.
            EXPECT_DOUBLE_EQ(static_cast<double>(i / 2) + (i % 2 ? 0.2 : 0), startTime(*s));
            EXPECT_EQ(i % 2 ? 290u : 100u, s->defaultArrayLength);
            // Only MS2 spectra have a precursor, and they have exactly one.
            EXPECT_EQ(i % 2 ? 1u : 0u, s->precursors.size());
            if (i % 2) {
                const Precursor& p = s->precursors[0];
                // Values are compared as the text strings written in the file.
                EXPECT_EQ("412.5", p.selectedIons.at(0).cvParam(MS_selected_ion_m_z).value);
                EXPECT_EQ("412.5", p.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
                EXPECT_EQ("12.5", p.isolationWindow.cvParam(MS_isolation_window_lower_offset).value);
                EXPECT_TRUE(p.activation.hasCVParam(MS_dissociation_method));
            }
        }
        // m/z in linear prediction, intensities (and the MS2 spectra's third array) in short
        // logged floats, each followed by zlib; sums as the peer reader gives them.
        const SpectrumPtr ms1 = sl.spectrum(0, true);
        ASSERT_EQ(2u, ms1->binaryDataArrayPtrs.size());
        const std::vector<double>& mz = ms1->getMZArray()->data;
        const std::vector<double>& intensity = ms1->getIntensityArray()->data;
        ASSERT_EQ(100u, mz.size());
        ASSERT_EQ(100u, intensity.size());
        // The tolerance is relative: 1e-9 of the expected sum, which is about 1.5e-5 here.
        EXPECT_NEAR(14950.0, std::accumulate(mz.begin(), mz.end(), 0.0), 1e-9 * 14950);
        // The intensities do not come back to exactly 14950; the expected sum 14949.98289 is the
        // decoded value, checked against the same 1e-9 × 14950 tolerance.
        EXPECT_NEAR(14949.98289, std::accumulate(intensity.begin(), intensity.end(), 0.0), 1e-9 * 14950);
        const SpectrumPtr ms2 = sl.spectrum(1, true);
        // MS2 spectra carry a third array, and every array has 290 values, the same as
        // defaultArrayLength.
        ASSERT_EQ(3u, ms2->binaryDataArrayPtrs.size());
        for (const auto& array : ms2->binaryDataArrayPtrs) EXPECT_EQ(290u, array->data.size());
        const std::vector<double>& mz2 = ms2->getMZArray()->data;
        EXPECT_NEAR(29580.0, std::accumulate(mz2.begin(), mz2.end(), 0.0), 1e-9 * 29580);
    }
}

TEST(MzMLRealFiles, ExtraArraysOfOtherTypes) {
    for (const std::string name : {"MzMLFile_6_compressed.mzML", "MzMLFile_6_uncompressed.mzML.gz"}) {
        SCOPED_TRACE(name);
        // Opened straight from the test data, with no copy made. The id check strips only the last
        // extension, so "MzMLFile_6_uncompressed.mzML.gz" gives "MzMLFile_6_uncompressed.mzML".
        MSDataFile msd(testdataPath(name));
        // Without a document id that one becomes the file's base name; the run keeps its id.
        EXPECT_EQ(name.substr(0, name.rfind('.')), msd.id);
        EXPECT_EQ("ru_0", msd.run.id);
        const SpectrumList& sl = *msd.run.spectrumListPtr;
        ASSERT_EQ(4u, sl.size());
        EXPECT_EQ(4061, sl.spectrumIdentity(0).sourceFilePosition);
        for (std::size_t i = 0; i < 4; ++i) {
            const SpectrumPtr s = sl.spectrum(i);
            // Ids run from "index=1" to "index=4", and start times are i+1 seconds.
            EXPECT_EQ("index=" + std::to_string(i + 1), s->id);
            EXPECT_EQ(static_cast<double>(i + 1), startTime(*s));
        }
        const SpectrumPtr s = sl.spectrum(0, true);
        ASSERT_EQ(5u, s->binaryDataArrayPtrs.size());
        std::vector<double> expected(100);
        // The values 0 to 99, which the m/z and intensity arrays of every spectrum must equal.
        std::iota(expected.begin(), expected.end(), 0.0);
        EXPECT_EQ(expected, s->getMZArray()->data);
        EXPECT_EQ(expected, s->getIntensityArray()->data);
        // Spectrum 0's extra arrays are at positions 2, 3 and 4. Each holds consecutive values:
        // for k=2 there are 200 values from 300 to 499.
        const std::size_t lengths[] = {50, 100, 200};
        const double firsts[] = {100, 200, 300};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::vector<double>& data = s->binaryDataArrayPtrs[2 + k]->data;
            ASSERT_EQ(lengths[k], data.size());
            EXPECT_EQ(firsts[k], data.front());
            // The last value is the first plus the length minus 1; for k=0 that is 100 + 49 = 149.
            EXPECT_EQ(firsts[k] + static_cast<double>(lengths[k] - 1), data.back());
        }
        // The other spectra hold extra arrays typed 64-bit integer (decoded to doubles)
        // and null-terminated string (kept undecoded, empty); m/z and intensity read.
        for (std::size_t i = 1; i < 4; ++i) {
            SCOPED_TRACE(i);
            const SpectrumPtr other = sl.spectrum(i, true);
            EXPECT_EQ(expected, other->getMZArray()->data);
            EXPECT_EQ(expected, other->getIntensityArray()->data);
            std::size_t strings = 0, integers = 0;
            for (const auto& array : other->binaryDataArrayPtrs) {
                if (array->hasCVParam(MS_null_terminated_ASCII_string)) {
                    ++strings;
                    EXPECT_TRUE(array->data.empty());
                } else if (array->hasCVParam(MS_64_bit_integer)) {
                    ++integers;
                    ASSERT_FALSE(array->data.empty());
                    // The decoded integers must come back as whole-number doubles.
                    EXPECT_EQ(std::floor(array->data.back()), array->data.back());
                }
            }
            // Each of spectra 1 to 3 must carry at least one extra array of either type.
            EXPECT_GT(strings + integers, 0u);
        }
    }
}

TEST(MzMLRealFiles, ChromatogramsOnly) {
    ScratchDir dir;
    for (const std::string& path : plainAndGzip(dir, "Spyogenes.chrom.mzML")) {
        SCOPED_TRACE(path);
        MSDataFile msd(path);
        // The spectrum list exists but is empty.
        EXPECT_EQ(0u, msd.run.spectrumListPtr->size());
        EXPECT_EQ("2012-08-08T11:18:49", msd.run.startTimeStamp);
        EXPECT_EQ("hroest_K120808_Strep0%PlasmaBiolRepl1_R01_SW-Strep 0% Plasma Biol Repl1",
                  msd.run.userParam("mzml_id").value);
        // Only the chromatogram ids below are checked; none of them is a WIFF-style id.
        EXPECT_EQ(MS_WIFF_nativeID_format, nativeIdFormat(msd));

        const ChromatogramList& cl = *msd.run.chromatogramListPtr;
        ASSERT_EQ(106u, cl.size());
        // The file's stored offsets all lie 81 bytes before their elements (and its
        // indexListOffset before the indexList): the list was built by a scan.
        EXPECT_EQ(21354, cl.chromatogramIdentity(0).sourceFilePosition);
        EXPECT_EQ(309831, cl.chromatogramIdentity(105).sourceFilePosition);
        // The last id is found at index 105, so lookup reaches the end of the list.
        EXPECT_EQ(105u, cl.find("3637_AISEGMEVYGINR/2_y11"));

        const ChromatogramPtr first = cl.chromatogram(0, true);
        EXPECT_EQ("4197_AAGGISSLEDAK/2_Precursor_i0", first->id);
        EXPECT_TRUE(first->hasCVParam(MS_basepeak_chromatogram));
        EXPECT_EQ("559.788", first->precursor.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
        EXPECT_EQ("AAGGISSLEDAK", first->precursor.activation.userParam("peptide_sequence").value);
        // A product target of "0" is stored as a value and read back as the string "0".
        EXPECT_EQ("0", first->product.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
        ASSERT_EQ(2u, first->binaryDataArrayPtrs.size());
        // Arrays are taken by position: 0 holds the times and 1 the intensities.
        const std::vector<double>& time = first->binaryDataArrayPtrs[0]->data;
        const std::vector<double>& intensity = first->binaryDataArrayPtrs[1]->data;
        ASSERT_EQ(161u, time.size());
        ASSERT_EQ(161u, intensity.size());
        EXPECT_EQ(2113.2, time[0]);
        EXPECT_EQ(2116.7, time[1]);
        EXPECT_EQ(2659.5, time[160]);
        EXPECT_EQ(1182.9085693359375, intensity[0]);
        EXPECT_EQ(2236.074951171875, intensity[1]);
        EXPECT_EQ(2028.175048828125, intensity[160]);
        // The tolerance is absolute (1e-6) rather than relative.
        EXPECT_NEAR(384201.8, sum(time), 1e-6);
        EXPECT_NEAR(809336.023223877, sum(intensity), 1e-6);

        const ChromatogramPtr last = cl.chromatogram(105, true);
        EXPECT_EQ("1254.59", last->product.isolationWindow.cvParam(MS_isolation_window_target_m_z).value);
        EXPECT_EQ(3108.0, last->binaryDataArrayPtrs.at(0)->data.front());
        EXPECT_EQ(3654.2, last->binaryDataArrayPtrs.at(0)->data.back());
        EXPECT_EQ(30.00171661376953, last->binaryDataArrayPtrs.at(1)->data.front());
        EXPECT_EQ(20.00013542175293, last->binaryDataArrayPtrs.at(1)->data.back());
        EXPECT_NEAR(84306.944814682, sum(last->binaryDataArrayPtrs.at(1)->data), 1e-6);

        // Reads all 106 chromatograms with arrays; each intensity array must hold
        // defaultArrayLength values.
        for (std::size_t i = 0; i < cl.size(); ++i) {
            const ChromatogramPtr c = cl.chromatogram(i, true);
            ASSERT_EQ(i, c->index);
            ASSERT_EQ(c->defaultArrayLength, c->binaryDataArrayPtrs.at(1)->data.size());
        }
    }
}

}  // namespace
