/*
 * Flattens the parameters of a spectrum, precursor, selected ion, chromatogram or run into
 * TermSummary rows, each tagged with the place it stood. Collector appends to the caller's vector.
 * For each container it first expands referenced param groups, then CV terms, then user
 * parameters. The public functions walk the parts in a fixed order, which becomes the order of the
 * rows. accessionOf gives a term's accession text and formats one from the prefix and number when
 * the term table has none.
 */
#include "summary/values/Terms.hpp"

#include <cstdio>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace summary {

using namespace cv;
using namespace msdata;

namespace {

// Accession text of a CVID, also for one neither table holds ("MS:1009999").
std::string accessionOf(CVID cvid) {
    // An unknown term has no accession, and its row also gets an empty name.
    if (cvid == CVID_Unknown) return std::string();
    const CVTermRecord& record = termRecord(cvid);
    if (!record.accession.empty()) return record.accession;
    static const char* const prefixes[] = {"MS", "UO", "UNIMOD", "BTO", "IMS"};
    const int prefix = prefixOf(cvid);
    // prefixes is indexed by prefixOf's result, so a prefix past CVPrefix_IMS, or a negative CVID,
    // yields empty text.
    if (cvid < 0 || prefix > CVPrefix_IMS) return std::string();
    // The number is the CVID's offset within its prefix's block of kCVIDsPerPrefix values.
    const long number = static_cast<long>(cvid - prefix * kCVIDsPerPrefix);
    char text[32];
    // MS, UO, BTO and IMS numbers are zero-padded to seven digits, so an offset of 42 reads
    // "MS:0000042". UNIMOD numbers are not padded ("UNIMOD:42").
    std::snprintf(text, sizeof text, prefix == CVPrefix_UNIMOD ? "%s:%ld" : "%s:%07ld", prefixes[prefix], number);
    return text;
}

class Collector {
public:
    explicit Collector(std::vector<TermSummary>& out) : out_(out) {}

    // The parameters of p stated at where: its groups' (recursively), its terms, its user parameters.
    void add(const char* where, const data::ParamContainer& p, int depth = 0) {
        // Groups do not reference groups in the files read; the bound stops a cycle built in memory.
        if (depth < 8)
            for (const data::ParamGroupPtr& g : p.paramGroupPtrs)
                if (g) add(where, *g, depth + 1);
        for (const data::CVParam& c : p.cvParams) {
            TermSummary t;
            t.where = where;
            t.accession = accessionOf(c.cvid);
            t.name = c.cvid == CVID_Unknown ? std::string() : termRecord(c.cvid).name;
            t.value = c.value;
            // Unit fields are filled only when the parameter states a unit.
            unit(t, c.units);
            out_.push_back(std::move(t));
        }
        for (const data::UserParam& u : p.userParams) {
            TermSummary t;
            t.where = where;
            t.name = u.name;
            t.value = u.value;
            // Only user parameters carry a type; their rows keep an empty accession.
            t.type = u.type;
            unit(t, u.units);
            out_.push_back(std::move(t));
        }
    }

    // Rows come in this order: the precursor, its isolation window, each selected ion, then the
    // activation. precursorTerms leaves out the selected ions, which selectedIonTerms serves
    // alone.
    void precursor(const Precursor& p) {
        add("precursor", p);
        add("isolation window", p.isolationWindow);
        for (const SelectedIon& ion : p.selectedIons) add("selected ion", ion);
        add("activation", p.activation);
    }

    void arrays(const std::vector<BinaryDataArrayPtr>& arrays) {
        for (const BinaryDataArrayPtr& a : arrays)
            if (a) add("data array", *a);
    }

private:
    static void unit(TermSummary& t, CVID units) {
        if (units == CVID_Unknown) return;
        t.unitAccession = accessionOf(units);
        t.unitName = termRecord(units).name;
    }

    std::vector<TermSummary>& out_;
};

}  // namespace

// Rows run in this order: spectrum, scan list, each scan followed by its windows, precursors,
// products, then data arrays.
std::vector<TermSummary> spectrumTerms(const Spectrum& spectrum) {
    std::vector<TermSummary> out;
    Collector c(out);
    c.add("spectrum", spectrum);
    c.add("scan list", spectrum.scanList);
    for (const Scan& scan : spectrum.scanList.scans) {
        c.add("scan", scan);
        for (const ScanWindow& w : scan.scanWindows) c.add("scan window", w);
    }
    for (const Precursor& p : spectrum.precursors) c.precursor(p);
    // A product contributes only its isolation window.
    for (const Product& p : spectrum.products) c.add("product", p.isolationWindow);
    c.arrays(spectrum.binaryDataArrayPtrs);
    return out;
}

std::vector<TermSummary> precursorTerms(const Precursor& precursor) {
    std::vector<TermSummary> out;
    Collector c(out);
    c.add("precursor", precursor);
    c.add("isolation window", precursor.isolationWindow);
    c.add("activation", precursor.activation);
    return out;
}

std::vector<TermSummary> selectedIonTerms(const SelectedIon& ion) {
    std::vector<TermSummary> out;
    Collector(out).add("selected ion", ion);
    return out;
}

std::vector<TermSummary> chromatogramTerms(const Chromatogram& chromatogram) {
    std::vector<TermSummary> out;
    Collector c(out);
    c.add("chromatogram", chromatogram);
    // A chromatogram has a single precursor and product, so they are added directly.
    c.precursor(chromatogram.precursor);
    c.add("product", chromatogram.product.isolationWindow);
    c.arrays(chromatogram.binaryDataArrayPtrs);
    return out;
}

std::vector<TermSummary> runTerms(const MSData& msd) {
    std::vector<TermSummary> out;
    Collector c(out);
    // The pointer comparisons below tag only the exact entries the read record holds, not entries
    // of equal content.
    c.add("file content", msd.fileDescription.fileContent);
    // The entries the reader added, not the file, say so where they stood.
    for (const SourceFilePtr& f : msd.fileDescription.sourceFilePtrs)
        if (f) c.add(f == msd.readRecord.sourceFile ? "source file, added by kavro" : "source file", *f);
    for (const Contact& contact : msd.fileDescription.contacts) c.add("contact", contact);
    for (const SamplePtr& s : msd.samplePtrs)
        if (s) c.add("sample", *s);
    for (const SoftwarePtr& s : msd.softwarePtrs)
        if (s) c.add(s == msd.readRecord.software ? "software, added by kavro" : "software", *s);
    for (const InstrumentConfigurationPtr& ic : msd.instrumentConfigurationPtrs) {
        if (!ic) continue;
        c.add("instrument", *ic);
        // Any component type other than source or analyzer is labelled detector.
        for (const Component& part : ic->componentList)
            c.add(part.type == ComponentType_Source ? "source"
                  : part.type == ComponentType_Analyzer ? "analyzer" : "detector", part);
    }
    for (const DataProcessingPtr& dp : msd.dataProcessingPtrs)
        if (dp)
            for (const ProcessingMethod& m : dp->processingMethods) c.add("data processing", m);
    for (const ScanSettingsPtr& s : msd.scanSettingsPtrs)
        if (s) {
            c.add("scan settings", *s);
            // Targets are listed under the same label as their scan settings.
            for (const Target& t : s->targets) c.add("scan settings", t);
        }
    // The run's own parameters come last.
    c.add("run", msd.run);
    return out;
}

}  // namespace summary
}  // namespace kavro
