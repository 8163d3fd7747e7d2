// Parameters with their places, string and exact integer arrays, lookups by id and scan
// number, a stated charge of 0, the run id and a bare vendor term, read through
// MsFileReader from testdata/terms/terms.mzML in its plain and gzip forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "tests/support/TestFiles.hpp"

using namespace kavro::summary;
using kavro::testsupport::testdataPath;

namespace {

// Every test below runs once on each form, so the gzip file must read back exactly as the plain
// one does.
const std::vector<std::string> kFiles = {testdataPath("terms/terms.mzML"), testdataPath("terms/terms.mzML.gz")};

// The term at where with this accession (or user parameter name); null when none.
const TermSummary* find(const std::vector<TermSummary>& terms, const std::string& where, const std::string& key) {
    // A term with an accession matches only by that accession, and one without matches only by its
    // name. The first match in list order wins, so a term repeated at one place yields its
    // earliest copy.
    for (const TermSummary& t : terms)
        if (t.where == where && (t.accession == key || (t.accession.empty() && t.name == key))) return &t;
    // Callers assert the result is not null before dereferencing it.
    return nullptr;
}

}  // namespace

// Each case picks spectrum 0 or 1, a place and a key, then checks every field; an empty string
// means that field is expected empty, and only user parameters carry a type here.
TEST(Terms, SpectrumTermsWithTheirPlaces) {
    const struct {
        std::size_t spectrum;
        const char* where;
        const char* key;  // accession, or a user parameter's name
        const char* name;
        const char* value;
        const char* unitAccession;
        const char* unitName;
        const char* type;
    } cases[] = {
        {0, "spectrum", "MS:1000511", "ms level", "1", "", "", ""},
        {0, "scan list", "MS:1000795", "no combination", "", "", "", ""},
        {0, "scan", "MS:1000016", "scan start time", "1.5", "UO:0000031", "minute", ""},
        {0, "scan window", "MS:1000501", "scan window lower limit", "100", "MS:1000040", "m/z", ""},
        {0, "data array", "MS:1000786", "non-standard data array", "annotation", "", "", ""},
        {0, "data array", "MS:1001479", "null-terminated ASCII string", "", "", "", ""},
        // the referenced group's parameters count where the group is referenced
        {1, "spectrum", "MS:1000580", "MSn spectrum", "", "", "", ""},
        {1, "spectrum", "method", "method", "top3", "", "", "xsd:string"},
        {1, "isolation window", "MS:1000827", "isolation window target m/z", "445.3", "MS:1000040", "m/z", ""},
        {1, "selected ion", "MS:1000041", "charge state", "0", "", "", ""},
        {1, "selected ion", "monoisotopic guess", "monoisotopic guess", "445.33", "MS:1000040", "m/z", "xsd:double"},
        {1, "activation", "MS:1000133", "collision-induced dissociation", "", "", "", ""},
        {1, "activation", "MS:1000509", "activation energy", "35", "UO:0000266", "electronvolt", ""},
        {1, "product", "MS:1000827", "isolation window target m/z", "300.2", "MS:1000040", "m/z", ""},
    };
    for (const std::string& path : kFiles) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        // Indexed by each case's spectrum field, so the terms are read once per spectrum rather
        // than once per case.
        const std::vector<TermSummary> terms[] = {file.spectrumTerms(0), file.spectrumTerms(1)};
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.where) + " " + c.key);
            const TermSummary* t = find(terms[c.spectrum], c.where, c.key);
            // ASSERT ends this case when the term is missing, before t is dereferenced.
            ASSERT_NE(nullptr, t);
            EXPECT_EQ(c.name, t->name);
            EXPECT_EQ(c.value, t->value);
            EXPECT_EQ(c.unitAccession, t->unitAccession);
            EXPECT_EQ(c.unitName, t->unitName);
            EXPECT_EQ(c.type, t->type);
        }
        // Elements in order: the spectrum's own parameters come first, the arrays' last.
        EXPECT_EQ("spectrum", terms[1].front().where);
        // The front and back checks pin only the first and last places; the order of the places
        // between them is not tested here.
        EXPECT_EQ("data array", terms[1].back().where);
        // Spectrum 0 states no charge, so its terms have no selected-ion charge entry at all, not
        // one with an empty value.
        EXPECT_EQ(nullptr, find(terms[0], "selected ion", "MS:1000041"));
        // Index 3 is one past the last spectrum; the lookups below return this same count when
        // nothing matches.
        EXPECT_THROW(file.spectrumTerms(3), std::out_of_range);
    }
}

TEST(Terms, ChromatogramAndRunTerms) {
    for (const std::string& path : kFiles) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        // Chromatogram 1 is the SRM trace; its transition user parameter, activation energy and
        // product window are all expected at their own places.
        const std::vector<TermSummary> srm = file.chromatogramTerms(1);
        ASSERT_NE(nullptr, find(srm, "chromatogram", "MS:1001473"));
        ASSERT_NE(nullptr, find(srm, "chromatogram", "transition"));
        EXPECT_EQ("y3", find(srm, "chromatogram", "transition")->value);
        ASSERT_NE(nullptr, find(srm, "activation", "MS:1000045"));
        EXPECT_EQ("22", find(srm, "activation", "MS:1000045")->value);
        EXPECT_EQ("300.2", find(srm, "product", "MS:1000827")->value);
        EXPECT_EQ("MS:1000595", find(srm, "data array", "MS:1000595")->accession);
        // Index 2 is one past the last chromatogram.
        EXPECT_THROW(file.chromatogramTerms(2), std::out_of_range);

        // The run terms gather parameters from every header element, each tagged with the element
        // it came from; the operator is a user parameter on the run itself.
        const std::vector<TermSummary> run = file.runTerms();
        const struct {
            const char* where;
            const char* key;
            const char* value;
        } cases[] = {
            {"file content", "MS:1000580", ""},
            {"source file", "MS:1000569", "0123456789abcdef0123456789abcdef01234567"},
            {"software", "MS:1000799", "by hand"},
            {"instrument", "MS:1000483", ""},
            {"source", "MS:1000073", ""},
            {"analyzer", "MS:1000484", ""},
            {"detector", "MS:1000624", ""},
            {"data processing", "MS:1000544", ""},
            {"run", "operator", "jd"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.where) + " " + c.key);
            const TermSummary* t = find(run, c.where, c.key);
            ASSERT_NE(nullptr, t);
            EXPECT_EQ(c.value, t->value);
        }
    }
}

TEST(DataArrays, StringsAndExactIntegers) {
    for (const std::string& path : kFiles) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        const std::vector<DataArraySummary> a = file.dataArrays(0);
        // Spectrum 0 has five arrays, and array 1 is not checked here.
        ASSERT_EQ(5u, a.size());
        EXPECT_EQ("MS:1000523", a[0].dataType);
        EXPECT_FALSE(a[0].isStrings());
        // A string array: its texts between the NULs, empty ones kept; no values.
        EXPECT_TRUE(a[2].isStrings());
        // The payload is split at each NUL, so two adjacent NULs yield the empty third text.
        EXPECT_EQ((std::vector<std::string>{"a", "bc", "", "d"}), a[2].strings);
        EXPECT_TRUE(a[2].values.empty());
        // 2^53 + 1 has no double: the integers keep it.
        EXPECT_TRUE(a[3].isIntegers());
        // 9007199254740993 as a double rounds to 9007199254740992, so only the integers field
        // holds it exactly; values still gets one entry per integer.
        EXPECT_EQ((std::vector<std::int64_t>{9007199254740993LL, -1}), a[3].integers);
        EXPECT_EQ(2u, a[3].values.size());
        // A zlib string array of no bytes is a string array without texts.
        EXPECT_TRUE(a[4].isStrings());
        // The flag comes from the array's declared type, not its content, so zero decoded bytes
        // still give a string array.
        EXPECT_TRUE(a[4].strings.empty());

        const std::vector<DataArraySummary> b = file.dataArrays(1);
        ASSERT_EQ(3u, b.size());
        EXPECT_EQ((std::vector<std::string>{"y1", "b2"}), b[2].strings);
        // A truly empty array is no string array.
        const std::vector<DataArraySummary> c = file.dataArrays(2);
        // Spectrum 2's first array has no string type and no data, so both vectors are empty and
        // isStrings is false.
        ASSERT_EQ(2u, c.size());
        EXPECT_FALSE(c[0].isStrings());
        EXPECT_TRUE(c[0].values.empty() && c[0].strings.empty());
    }
}

TEST(Lookups, ScanNumberIdAndChromatogramId) {
    for (const std::string& path : kFiles) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        // Spectra 1 and 2 are both scan 6 (ids with and without demux=0): the id the number
        // gives names spectrum 2, the first is 1.
        EXPECT_EQ(1u, file.findByScanNumber(6));
        // All matches come back in index order; findByScanNumber gives the first of them.
        EXPECT_EQ((std::vector<std::size_t>{1, 2}), file.findAllByScanNumber(6));
        EXPECT_EQ((std::vector<std::size_t>{0}), file.findAllByScanNumber(5));
        EXPECT_TRUE(file.findAllByScanNumber(7).empty());
        // A scan number with no spectrum gives 3, the spectrum count, not an exception.
        EXPECT_EQ(3u, file.findByScanNumber(7));

        // Ids match whole: the id without demux=0 names spectrum 2, the one with it names 1, and
        // the bare "scan=6" matches none, giving the count 3.
        EXPECT_EQ(2u, file.findById("controllerType=0 controllerNumber=1 scan=6"));
        EXPECT_EQ(1u, file.findById("controllerType=0 controllerNumber=1 scan=6 demux=0"));
        EXPECT_EQ(3u, file.findById("scan=6"));
        EXPECT_EQ(1u, file.findChromatogramById("SRM SIC 445.3,300.2"));
        EXPECT_EQ(0u, file.findChromatogramById("TIC"));
        // No chromatogram has this id, so the result is 2, the chromatogram count.
        EXPECT_EQ(2u, file.findChromatogramById("BPC"));
    }
}

TEST(Precursor, StatedChargeZeroIsToldFromNone) {
    for (const std::string& path : kFiles) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        const SpectrumSummary stated = file.spectrum(1);
        EXPECT_TRUE(stated.precursorChargeGiven);
        // Both this spectrum and the next report charge 0, so only precursorChargeGiven tells a
        // stated 0 from no charge.
        EXPECT_EQ(0, stated.precursorCharge);
        const SpectrumSummary none = file.spectrum(2);
        EXPECT_FALSE(none.precursorChargeGiven);
        EXPECT_EQ(0, none.precursorCharge);
        // Spectrum 0 has no precursor at all, and it also reads as not given.
        EXPECT_FALSE(file.spectrum(0).precursorChargeGiven);
    }
}

TEST(RunHeader, RunIdKeptWithoutDocumentIdAndBareVendor) {
    for (const std::string& path : kFiles) {
        SCOPED_TRACE(path);
        const MsFileReader file(path);
        // The run id is read even though the file has no document id.
        EXPECT_EQ("ru_0", file.run().runId);
        // Only the vendor is named: it is the manufacturer, and there is no model.
        const InstrumentSummary instrument = file.instrument();
        // With only the vendor term present, its name fills the manufacturer, the model stays
        // empty and the analyzer still comes from its own term.
        EXPECT_EQ("Thermo Fisher Scientific", instrument.manufacturer);
        EXPECT_EQ("", instrument.model);
        EXPECT_EQ("orbitrap", instrument.analyzer);
    }
}
