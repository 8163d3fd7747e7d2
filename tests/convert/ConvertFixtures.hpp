// What the conversion tests hold a written file to: its spectra, terms, arrays and
// chromatograms read back through kavro against the input's, the schema (xmllint, when
// it and the schema are installed) and kavro's own check.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/writer/IdText.hpp"
#include "summary/check/FileCheck.hpp"
#include "summary/reader/MsFileReader.hpp"
#include "tests/support/TestFiles.hpp"

namespace kavro {
namespace converttest {

// The indexed mzML 1.1 schema Debian's openms-common ships; empty when it is missing.
inline std::string indexedSchema() {
    const char* path = "/usr/share/openms/SCHEMAS/mzML_idx_1_10.xsd";
    return std::filesystem::exists(path) && std::system("command -v xmllint >/dev/null 2>&1") == 0 ? path : "";
}

// Runs a shell command; its exit status.
inline int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file (any form: xmllint reads the text through zcat) validates against the schema.
inline void expectValid(const std::string& file) {
    const std::string schema = indexedSchema();
    if (schema.empty()) return;
    EXPECT_EQ(run("zcat -f '" + file + "' | xmllint --noout --schema " + schema + " - >/dev/null 2>&1"), 0)
        << "schema validation failed for " << file;
}

inline void expectCheckClean(const std::string& file) {
    const summary::CheckReport report = summary::checkFile(file);
    EXPECT_EQ(report.format, "mzML");
    for (const summary::CheckProblem& p : report.problems)
        ADD_FAILURE() << file << ": " << summary::severityName(p.severity) << " " << p.code << " " << p.message;
}

// How the arrays may differ: not at all, or within an MS-Numpress bound.
enum class Values { Exact, Numpress };

inline bool isStorageAccession(const std::string& a) {
    static const char* const storage[] = {"MS:1000521", "MS:1000523", "MS:1000519", "MS:1000522", "MS:1001479",
                                          "MS:1000574", "MS:1000576", "MS:1002312", "MS:1002313", "MS:1002314",
                                          "MS:1002746", "MS:1002747", "MS:1002748", "MS:1003780", "MS:1003781",
                                          "MS:1003782", "MS:1003783", "MS:1003784", "MS:1003785"};
    for (const char* s : storage)
        if (a == s) return true;
    return false;
}

// The terms of an element but those that say how arrays are stored; `emptySums` also
// leaves out the base peak and m/z range a peak-summing list states for no peaks.
inline std::vector<std::string> termsOf(const std::vector<summary::TermSummary>& terms, bool emptySums = false) {
    std::vector<std::string> out;
    for (const summary::TermSummary& t : terms) {
        if (isStorageAccession(t.accession)) continue;
        if (emptySums && (t.accession == "MS:1000504" || t.accession == "MS:1000505" || t.accession == "MS:1000527" ||
                          t.accession == "MS:1000528"))
            continue;
        out.push_back(t.where + "|" + t.accession + "|" + t.name + "|" + t.value + "|" + t.unitAccession + "|" +
                      t.unitName + "|" + t.type);
    }
    return out;
}

inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values equal bit for bit, or within the bound of the MS-Numpress kind the writer
// chose for the array (linear for m/z and time, short logged floats for intensities).
inline void expectValues(const std::vector<double>& got, const std::vector<double>& expected, Values how,
                         const std::string& kind) {
    ASSERT_EQ(got.size(), expected.size()) << kind;
    double widest = 1;
    for (double v : expected) widest = std::max(widest, std::fabs(v));
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (how == Values::Exact || expected[k] < 0 || !std::isfinite(expected[k])) {
            EXPECT_TRUE(sameBits(got[k], expected[k])) << kind << " value " << k << ": " << got[k] << " != " << expected[k];
        } else if (kind == "MS:1000515") {
            // The fixed point is floor(65535 / L), L the largest log(v + 1) (at least 1).
            const double l = std::max(1.0, std::log(widest + 1));
            const double bound = 0.5 * l / (65535.0 - l - 1) * (1 + 1e-9);
            EXPECT_LE(std::fabs(std::log(got[k] + 1) - std::log(expected[k] + 1)), bound) << kind << " value " << k;
        } else {
            EXPECT_LE(std::fabs(got[k] - expected[k]), (2 * widest + 2) * 0x1.0p-31) << kind << " value " << k;
        }
    }
}

inline bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The ids the writer gives: native ids the schema takes, a repeat made unique.
inline std::vector<std::string> writtenIds(const summary::MsFileReader& in) {
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < in.spectrumCount(); ++i) {
        const std::string base = msdata::xml::nativeId(in.spectrum(i).id, i);
        std::string id = base;
        for (int k = 2; std::find(seen.begin(), seen.end(), id) != seen.end(); ++k) id = base + " dup=" + std::to_string(k);
        seen.push_back(id);
        out.push_back(id);
    }
    return out;
}

// Whether the input's reader sums the peaks itself (MGF, BTDX): the converter leaves out
// the base peak and m/z range it states for spectra without peaks.
inline bool sumsPeaks(const std::string& input) {
    return input.find(".mgf") != std::string::npos || input.find("btdx/") != std::string::npos;
}

// The written file reads as the input: every spectrum (`spectra` gives the input
// positions written, all when empty) with its fields, terms and arrays, every chromatogram.
inline void expectSameContent(const std::string& input, const std::string& output, Values how,
                              std::vector<std::size_t> spectra = {}) {
    const summary::MsFileReader in(input), out(output);
    if (spectra.empty())
        for (std::size_t i = 0; i < in.spectrumCount(); ++i) spectra.push_back(i);
    ASSERT_EQ(out.spectrumCount(), spectra.size());
    const std::vector<std::string> ids = writtenIds(in);
    for (std::size_t o = 0; o < spectra.size(); ++o) {
        const std::size_t i = spectra[o];
        SCOPED_TRACE("spectrum " + std::to_string(i));
        summary::PeakView peaksIn, peaksOut;
        const summary::SpectrumSummary a = in.spectrum(i, peaksIn), b = out.spectrum(o, peaksOut);
        EXPECT_EQ(b.id, ids[i]);
        EXPECT_EQ(b.msLevel, a.msLevel);
        EXPECT_TRUE(sameNumber(b.retentionTime, a.retentionTime));
        EXPECT_EQ(b.polarity, a.polarity);
        EXPECT_EQ(b.centroid, a.centroid);
        EXPECT_TRUE(sameNumber(b.precursorMz, a.precursorMz));
        EXPECT_EQ(b.precursorCharge, a.precursorCharge);
        EXPECT_EQ(b.precursorChargeGiven, a.precursorChargeGiven);
        EXPECT_TRUE(sameNumber(b.precursorIntensity, a.precursorIntensity));
        EXPECT_TRUE(sameNumber(b.isolationTarget, a.isolationTarget));
        EXPECT_EQ(b.activation, a.activation);
        EXPECT_TRUE(sameNumber(b.collisionEnergy, a.collisionEnergy));
        EXPECT_EQ(b.title, a.title);
        EXPECT_EQ(b.ionMobilityKind, a.ionMobilityKind);
        EXPECT_TRUE(sameNumber(b.ionMobility, a.ionMobility));
        // A precursor reference is kept when the output holds the spectrum it names.
        if (!a.precursorId.empty() && out.findById(msdata::xml::nativeId(a.precursorId, 0)) < out.spectrumCount()) {
            EXPECT_EQ(b.precursorId, msdata::xml::nativeId(a.precursorId, 0));
        }
        const bool noPeaks = a.peakCount == 0 && sumsPeaks(input);
        EXPECT_EQ(termsOf(out.spectrumTerms(o), noPeaks), termsOf(in.spectrumTerms(i), noPeaks));
        if (how == Values::Exact) {
            EXPECT_TRUE(sameNumber(b.totalIonCurrent, a.totalIonCurrent));
            EXPECT_TRUE(sameNumber(b.basePeakMz, a.basePeakMz));
        }
        const std::vector<summary::DataArraySummary> arraysIn = in.dataArrays(i), arraysOut = out.dataArrays(o);
        ASSERT_EQ(arraysOut.size(), arraysIn.size());
        for (std::size_t k = 0; k < arraysIn.size(); ++k) {
            EXPECT_EQ(arraysOut[k].accession, arraysIn[k].accession);
            EXPECT_EQ(arraysOut[k].name, arraysIn[k].name);
            EXPECT_EQ(arraysOut[k].unitAccession, arraysIn[k].unitAccession);
            EXPECT_EQ(arraysOut[k].strings, arraysIn[k].strings);
            EXPECT_EQ(arraysOut[k].integers, arraysIn[k].integers);
            const bool lossy = how == Values::Numpress && !arraysIn[k].isIntegers() && !arraysIn[k].isStrings() &&
                               (arraysIn[k].accession == "MS:1000514" || arraysIn[k].accession == "MS:1000515");
            expectValues(arraysOut[k].values, arraysIn[k].values, lossy ? Values::Numpress : Values::Exact,
                         arraysIn[k].accession);
        }
    }
    ASSERT_EQ(out.chromatogramCount(), in.chromatogramCount());
    for (std::size_t i = 0; i < in.chromatogramCount(); ++i) {
        SCOPED_TRACE("chromatogram " + std::to_string(i));
        const summary::ChromatogramData a = in.chromatogram(i), b = out.chromatogram(i);
        EXPECT_EQ(b.id, a.id);
        expectValues(b.time, a.time, how, "MS:1000595");
        expectValues(b.intensity, a.intensity, how, "MS:1000515");
        EXPECT_TRUE(sameNumber(b.precursorMz, a.precursorMz));
        EXPECT_TRUE(sameNumber(b.productMz, a.productMz));
        EXPECT_EQ(termsOf(out.chromatogramTerms(i)), termsOf(in.chromatogramTerms(i)));
    }
}

}  // namespace converttest
}  // namespace kavro
