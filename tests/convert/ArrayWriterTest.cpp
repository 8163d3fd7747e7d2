// The writer behind the Java and Python writers: a spectrum read from a file with new
// arrays keeps every term but the sums it states, which follow the new values; a
// spectrum made from arrays states its fields as mzML's terms.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/ArrayWriter.hpp"
#include "tests/convert/ConvertFixtures.hpp"

using namespace kavro;
using namespace kavro::converttest;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

// The view holds `v`'s data pointer and size, so `v` must stay alive and unchanged for as long as
// the view is used.
convert::ValuesView view(const std::vector<double>& v) { return convert::ValuesView{v.data(), v.size(), true}; }

// The terms but the sums; with `peaksDropped`, also but those of arrays other than m/z
// and intensity, which no longer have a value per peak.
std::vector<std::string> kept(const std::vector<std::string>& terms, bool peaksDropped) {
    // Each string is built by `termsOf` as `where|accession|name|value|unit accession|unit
    // name|type`, so the accession is bounded by bars.
    std::vector<std::string> out;
    for (const std::string& t : terms) {
        // The bars on both sides match the accession field whole, so one accession is never found
        // as the prefix of a longer one.
        if (t.find("|MS:1000285|") != std::string::npos || t.find("|MS:1000504|") != std::string::npos ||
            t.find("|MS:1000505|") != std::string::npos || t.find("|MS:1000527|") != std::string::npos ||
            t.find("|MS:1000528|") != std::string::npos)
            continue;
        // Testing `rfind(..., 0) == 0` is a starts-with test on the `where` field. A term under an
        // array is kept only when its own string names the m/z or intensity accession.
        if (peaksDropped && t.rfind("data array|", 0) == 0 && t.find("|MS:1000514|") == std::string::npos &&
            t.find("|MS:1000515|") == std::string::npos)
            continue;
        out.push_back(t);
    }
    return out;
}

}  // namespace

TEST(ArrayWriter, ReadSpectraWithNewArraysKeepTheirTerms) {
    ScratchDir dir("array-writer-read");
    const std::string input = testdataPath("FileConverter_29_output.mzML"), output = dir.file("out.mzML");
    const summary::MsFileReader in(input);
    {
        // The writer lives in its own block so it is destroyed before the output is read back;
        // `in` is declared first and outlives it.
        convert::ArrayWriter w(output, msdata::WriterOptions(), &in, input);
        for (std::size_t i = 0; i < in.spectrumCount(); ++i) {
            std::vector<double> mz, intensity;
            in.peaks(i, mz, intensity);
            // Recalibrated m/z, the weaker half of the peaks left out.
            std::vector<double> newMz, newIntensity;
            // Stepping by two keeps the even positions: 5 peaks give positions 0, 2 and 4, which
            // is 3 peaks, or (5 + 1) / 2, the size checked below.
            for (std::size_t k = 0; k < mz.size(); k += 2) {
                // The shift is 2 parts per million of each m/z.
                newMz.push_back(mz[k] * (1 + 2e-6));
                newIntensity.push_back(intensity[k]);
            }
            // Every third spectrum (0, 3, 6, …) goes out unchanged, so both paths of `writeFrom`
            // are covered in one file.
            if (i % 3 == 0) {
                // Empty views ask for the arrays as read.
                w.writeFrom(in, i, convert::ValuesView(), convert::ValuesView());  // as read
            } else {
                w.writeFrom(in, i, view(newMz), view(newIntensity));
            }
        }
        // Chromatograms are written after every spectrum, and `finish` comes before the writer's
        // destructor.
        w.writeChromatograms(in);
        w.finish();
    }
    expectValid(output);
    expectCheckClean(output);
    const summary::MsFileReader out(output);
    ASSERT_EQ(out.spectrumCount(), in.spectrumCount());
    for (std::size_t i = 0; i < in.spectrumCount(); ++i) {
        SCOPED_TRACE(i);
        // On the input side the terms of dropped arrays are removed too, since the output no
        // longer holds them; unchanged spectra compare all their terms but the sums.
        EXPECT_EQ(kept(termsOf(out.spectrumTerms(i)), false), kept(termsOf(in.spectrumTerms(i)), i % 3 != 0));
        std::vector<double> mz, intensity, outMz, outIntensity;
        in.peaks(i, mz, intensity);
        out.peaks(i, outMz, outIntensity);
        if (i % 3 == 0) {
            EXPECT_EQ(outMz, mz);
            EXPECT_EQ(outIntensity, intensity);
            continue;
        }
        // New arrays must replace the old ones whole, holding neither old values nor padding.
        ASSERT_EQ(outMz.size(), (mz.size() + 1) / 2);
        double tic = 0;
        for (std::size_t k = 0; k < outMz.size(); ++k) {
            // Exact equality repeats the same multiplication on the same doubles, so the written
            // values must read back bit for bit.
            EXPECT_EQ(outMz[k], mz[2 * k] * (1 + 2e-6));
            tic += outIntensity[k];
        }
        const summary::SpectrumSummary s = out.spectrum(i);
        // The total is compared only when the file states it rather than having the reader sum it.
        if (s.totalIonCurrentFromFile) {
            // `EXPECT_DOUBLE_EQ` allows a few units in the last place, so a writer that sums in
            // another order still passes.
            EXPECT_DOUBLE_EQ(s.totalIonCurrent, tic);
        }
    }
}

TEST(ArrayWriter, NewSpectraStateTheirFieldsAsTerms) {
    ScratchDir dir("array-writer-new");
    const std::string output = dir.file("new.mzML");
    const std::vector<double> mz = {100.25, 200.5, 300.75}, intensity = {10, 30, 20};
    {
        // Without a source reader or input path, only `writeNew` has a spectrum to start from.
        convert::ArrayWriter w(output, msdata::WriterOptions(), nullptr, "");
        convert::SpectrumFields ms1;
        ms1.retentionTime = 61.5;
        ms1.polarity = 1;
        ms1.centroid = 1;
        // No id is given, so the writer makes one; the file reads it back as `scan=1`.
        w.writeNew(ms1, view(mz), view(intensity));
        convert::SpectrumFields ms2;
        ms2.id = "scan=7";
        ms2.msLevel = 2;
        ms2.precursorMz = 445.12;
        ms2.precursorCharge = 2;
        ms2.polarity = -1;
        ms2.terms.push_back({"MS:1000512", "FTMS + p NSI Full ms", ""});
        ms2.terms.push_back({"MS:1000927", "35.5", "UO:0000028"});
        w.writeNew(ms2, view(mz), view(intensity));
        convert::SpectrumFields bad;
        bad.terms.push_back({"MS:9999999", "", ""});
        // The unknown accession is refused with `std::invalid_argument`, and the writer can still
        // go on to `finish`.
        EXPECT_THROW(w.writeNew(bad, view(mz), view(intensity)), std::invalid_argument);
        // Three m/z values against one intensity is refused. The temporary vector lives to the end
        // of the full expression, so the view stays valid for the call.
        EXPECT_THROW(w.writeNew(convert::SpectrumFields(), view(mz), view({1.0})), std::invalid_argument);
        w.finish();
    }
    expectValid(output);
    expectCheckClean(output);
    const summary::MsFileReader f(output);
    // The two refused spectra left nothing in the file.
    ASSERT_EQ(f.spectrumCount(), 2u);
    const summary::SpectrumSummary a = f.spectrum(0), b = f.spectrum(1);
    EXPECT_EQ(a.id, "scan=1");
    EXPECT_EQ(a.msLevel, 1);
    EXPECT_EQ(a.retentionTime, 61.5);
    EXPECT_EQ(a.polarity, 1);
    EXPECT_EQ(a.centroid, 1);
    EXPECT_TRUE(a.totalIonCurrentFromFile);
    // The stated sums come from the arrays: 10 + 30 + 20 = 60, and the base peak is 200.5, the m/z
    // of intensity 30.
    EXPECT_EQ(a.totalIonCurrent, 60);
    EXPECT_EQ(a.basePeakMz, 200.5);
    EXPECT_EQ(b.id, "scan=7");
    EXPECT_EQ(b.msLevel, 2);
    // A retention time never set reads back as NaN, and a centroid never set reads back as -1.
    EXPECT_TRUE(std::isnan(b.retentionTime));
    EXPECT_EQ(b.precursorMz, 445.12);
    EXPECT_EQ(b.precursorCharge, 2);
    EXPECT_EQ(b.polarity, -1);
    EXPECT_EQ(b.centroid, -1);
    bool filter = false, injection = false;
    // The caller's terms must come through with their value and unit as given.
    for (const summary::TermSummary& t : f.spectrumTerms(1)) {
        filter = filter || (t.accession == "MS:1000512" && t.value == "FTMS + p NSI Full ms");
        injection = injection || (t.accession == "MS:1000927" && t.value == "35.5" && t.unitAccession == "UO:0000028");
    }
    EXPECT_TRUE(filter);
    EXPECT_TRUE(injection);
    std::vector<double> gotMz, gotIntensity;
    f.peaks(1, gotMz, gotIntensity);
    EXPECT_EQ(gotMz, mz);
    EXPECT_EQ(gotIntensity, intensity);
}
