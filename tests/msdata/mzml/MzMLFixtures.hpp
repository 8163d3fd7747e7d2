// Small mzML documents for the tests: binary arrays in the file's encoding, spectrum
// and chromatogram elements, and documents with or without a trailing index whose
// entries a test may falsify.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "msdata/model/SpectrumList.hpp"
#include "tests/support/TestFiles.hpp"

namespace kavro {
namespace mzmltest {

using testsupport::base64;
using testsupport::zlibCompress;

// Little-endian bytes of the values as 64-bit doubles or 32-bit floats.
inline std::string littleEndian(const std::vector<double>& values, bool precision64) {
    std::string out;
    for (double value : values) {
        if (precision64) {
            char bytes[8];
            std::memcpy(bytes, &value, 8);
            out.append(bytes, 8);
        } else {
            const float f = static_cast<float>(value);
            char bytes[4];
            std::memcpy(bytes, &f, 4);
            out.append(bytes, 4);
        }
    }
    return out;
}

// The base64 text of the values as a binary element holds them.
inline std::string binaryText(const std::vector<double>& values, bool precision64, bool zlib) {
    const std::string bytes = littleEndian(values, precision64);
    return base64(zlib ? zlibCompress(bytes) : bytes);
}

// A binaryDataArray element. arrayType is the accession of the array kind (MS:1000514
// m/z array, MS:1000515 intensity array, MS:1000595 time array).
inline std::string binaryDataArray(const std::vector<double>& values, const std::string& arrayType,
                                   bool precision64, bool zlib) {
    const std::string text = binaryText(values, precision64, zlib);
    return "<binaryDataArray arrayLength=\"" + std::to_string(values.size()) + "\" encodedLength=\"" +
           std::to_string(text.size()) + "\">\n" + "<cvParam cvRef=\"MS\" accession=\"" + arrayType +
           "\" name=\"array\"/>\n" + "<cvParam cvRef=\"MS\" accession=\"" +
           (precision64 ? "MS:1000523\" name=\"64-bit float\"/>\n" : "MS:1000521\" name=\"32-bit float\"/>\n") +
           "<cvParam cvRef=\"MS\" accession=\"" +
           (zlib ? "MS:1000574\" name=\"zlib compression\"/>\n" : "MS:1000576\" name=\"no compression\"/>\n") +
           "<binary>" + text + "</binary>\n</binaryDataArray>\n";
}

// Peaks of the test spectra: spectrum k has k + 1 peaks, m/z 100 * (k + 1) + j and
// intensity 10 * j + 0.5.
inline std::vector<double> mzOf(std::size_t k) {
    std::vector<double> v;
    for (std::size_t j = 0; j <= k; ++j) v.push_back(100.0 * static_cast<double>(k + 1) + static_cast<double>(j));
    return v;
}
inline std::vector<double> intensityOf(std::size_t k) {
    std::vector<double> v;
    for (std::size_t j = 0; j <= k; ++j) v.push_back(10.0 * static_cast<double>(j) + 0.5);
    return v;
}

// A spectrum element: MS level, a scan with start time k + 0.5 seconds, and the arrays of
// mzOf(k) (64-bit, zlib) and intensityOf(k) (32-bit, uncompressed). extraAttributes
// lands in the start tag; inner after the scan list.
inline std::string spectrumElement(std::size_t k, const std::string& id, const std::string& extraAttributes = "",
                                   const std::string& inner = "") {
    const std::vector<double> mz = mzOf(k);
    return "<spectrum index=\"" + std::to_string(k) + "\" id=\"" + id + "\" defaultArrayLength=\"" +
           std::to_string(mz.size()) + "\"" + extraAttributes + ">\n" +
           "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" + std::to_string(k % 2 + 1) +
           "\"/>\n<scanList count=\"1\">\n<scan>\n<cvParam cvRef=\"MS\" accession=\"MS:1000016\" "
           "name=\"scan start time\" value=\"" +
           std::to_string(k) + ".5\" unitAccession=\"UO:0000010\" unitName=\"second\"/>\n</scan>\n</scanList>\n" +
           inner + "<binaryDataArrayList count=\"2\">\n" + binaryDataArray(mz, "MS:1000514", true, true) +
           binaryDataArray(intensityOf(k), "MS:1000515", false, false) + "</binaryDataArrayList>\n</spectrum>\n";
}

// A chromatogram element with a time array (64-bit, zlib) and an intensity array.
inline std::string chromatogramElement(std::size_t k, const std::string& id) {
    std::vector<double> time, intensity;
    for (std::size_t j = 0; j < 3; ++j) {
        time.push_back(static_cast<double>(k) + 0.25 * static_cast<double>(j));
        intensity.push_back(static_cast<double>(1000 * (k + 1) + j));
    }
    return "<chromatogram index=\"" + std::to_string(k) + "\" id=\"" + id + "\" defaultArrayLength=\"3\">\n" +
           "<cvParam cvRef=\"MS\" accession=\"MS:1000235\" name=\"total ion current chromatogram\"/>\n" +
           "<binaryDataArrayList count=\"2\">\n" + binaryDataArray(time, "MS:1000595", true, true) +
           binaryDataArray(intensity, "MS:1000515", false, true) + "</binaryDataArrayList>\n</chromatogram>\n";
}

// The header of the test documents, up to and including the run start tag.
inline std::string header(const std::string& mzMLAttributes =
                              " xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml "
                              "http://psidev.info/files/ms/mzML/xsd/mzML1.1.0.xsd\" id=\"doc\" version=\"1.1.0\"") {
    return "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"" +
           mzMLAttributes +
           ">\n"
           "<cvList count=\"2\">\n"
           "<cv id=\"MS\" fullName=\"Mass spectrometry ontology\" version=\"4.1.0\" URI=\"https://example.org/ms.obo\"/>\n"
           "<cv id=\"UO\" fullName=\"Unit Ontology\" URI=\"https://example.org/uo.obo\"/>\n"
           "</cvList>\n"
           "<fileDescription>\n<fileContent>\n"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000579\" name=\"MS1 spectrum\"/>\n"
           "</fileContent>\n</fileDescription>\n"
           "<softwareList count=\"1\">\n<software id=\"sw1\" version=\"1.0\">\n"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000799\" name=\"custom unreleased software tool\" value=\"maker\"/>\n"
           "</software>\n</softwareList>\n"
           "<instrumentConfigurationList count=\"1\">\n<instrumentConfiguration id=\"ic1\">\n"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000031\" name=\"instrument model\"/>\n"
           "</instrumentConfiguration>\n</instrumentConfigurationList>\n"
           "<dataProcessingList count=\"1\">\n<dataProcessing id=\"dp1\">\n"
           "<processingMethod order=\"1\" softwareRef=\"sw1\">\n"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000544\" name=\"Conversion to mzML\"/>\n"
           "</processingMethod>\n</dataProcessing>\n</dataProcessingList>\n"
           "<run id=\"run1\" defaultInstrumentConfigurationRef=\"ic1\">\n";
}

// One index entry as the trailing index writes it.
struct IndexEntry {
    std::string idRef;
    std::string offset;  // text of the offset element
    std::string spotID;  // written when not empty
};

// Edits of the trailing index written by Document::indexed().
struct IndexEdits {
    std::function<void(std::vector<IndexEntry>&)> spectra;
    std::function<void(std::vector<IndexEntry>&)> chromatograms;
    bool chromatogramIndex = true;  // write the chromatogram index (when there are chromatograms)
    std::string indexListOffset;    // text of indexListOffset; empty: the true offset
    std::string afterIndex;         // text between </indexedmzML> and the end
};

// A document: its spectrum and chromatogram elements, with the ids the index names.
struct Document {
    std::vector<std::string> spectra;        // spectrum elements
    std::vector<std::string> spectrumIds;
    std::vector<std::string> chromatograms;  // chromatogram elements; none: no list
    std::vector<std::string> chromatogramIds;
    std::string spectrumListAttributes;      // default: count = number of spectra
    bool spectrumList = true;
    std::string head = header();

    // n spectra with ids scan=1 .. scan=n.
    static Document withSpectra(std::size_t n) {
        Document d;
        for (std::size_t k = 0; k < n; ++k) d.addSpectrum("scan=" + std::to_string(k + 1));
        return d;
    }
    void addSpectrum(const std::string& id, const std::string& extraAttributes = "") {
        spectra.push_back(spectrumElement(spectra.size(), id, extraAttributes));
        spectrumIds.push_back(id);
    }
    void addChromatogram(const std::string& id) {
        chromatograms.push_back(chromatogramElement(chromatograms.size(), id));
        chromatogramIds.push_back(id);
    }

    // The mzML element.
    std::string mzML() const {
        std::string out = head;
        if (spectrumList) {
            out += "<spectrumList " +
                   (spectrumListAttributes.empty() ? "count=\"" + std::to_string(spectra.size()) + "\""
                                                   : spectrumListAttributes) +
                   " defaultDataProcessingRef=\"dp1\">\n";
            for (const std::string& s : spectra) out += s;
            out += "</spectrumList>\n";
        }
        if (!chromatograms.empty()) {
            out += "<chromatogramList count=\"" + std::to_string(chromatograms.size()) +
                   "\" defaultDataProcessingRef=\"dp1\">\n";
            for (const std::string& c : chromatograms) out += c;
            out += "</chromatogramList>\n";
        }
        out += "</run>\n</mzML>\n";
        return out;
    }

    std::string plain() const { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + mzML(); }

    // The document wrapped in indexedmzML with a trailing index of the true offsets,
    // edited as asked.
    std::string indexed() const { return indexed(IndexEdits()); }
    std::string indexed(const IndexEdits& edits) const {
        std::string out =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"http://psi.hupo.org/ms/mzml "
            "http://psidev.info/files/ms/mzML/xsd/mzML1.1.0_idx.xsd\">\n" +
            mzML();
        std::vector<IndexEntry> spectrumIndex, chromatogramIndex;
        std::size_t from = 0;
        for (std::size_t k = 0; k < spectra.size(); ++k) {
            from = out.find("<spectrum ", from);
            spectrumIndex.push_back({spectrumIds[k], std::to_string(from), ""});
            ++from;
        }
        from = 0;
        for (std::size_t k = 0; k < chromatograms.size(); ++k) {
            from = out.find("<chromatogram ", from);
            chromatogramIndex.push_back({chromatogramIds[k], std::to_string(from), ""});
            ++from;
        }
        if (edits.spectra) edits.spectra(spectrumIndex);
        if (edits.chromatograms) edits.chromatograms(chromatogramIndex);

        const std::size_t indexListOffset = out.size();
        const bool withChromatograms = edits.chromatogramIndex && !chromatograms.empty();
        out += "<indexList count=\"" + std::string(withChromatograms ? "2" : "1") + "\">\n";
        auto writeIndex = [&out](const char* name, const std::vector<IndexEntry>& entries) {
            out += std::string("<index name=\"") + name + "\">\n";
            for (const IndexEntry& e : entries) {
                out += "<offset idRef=\"" + e.idRef + "\"";
                if (!e.spotID.empty()) out += " spotID=\"" + e.spotID + "\"";
                out += ">" + e.offset + "</offset>\n";
            }
            out += "</index>\n";
        };
        writeIndex("spectrum", spectrumIndex);
        if (withChromatograms) writeIndex("chromatogram", chromatogramIndex);
        out += "</indexList>\n<indexListOffset>" +
               (edits.indexListOffset.empty() ? std::to_string(indexListOffset) : edits.indexListOffset) +
               "</indexListOffset>\n<fileChecksum>0</fileChecksum>\n</indexedmzML>\n" + edits.afterIndex;
        return out;
    }
};

// What a read of a list gives, as text: the spectrum's identity, declared length and
// arrays, or the failure; for comparing two ways of reading the same spectra.
inline std::string readingOf(const msdata::SpectrumList& list, std::size_t index, bool binary) {
    try {
        const msdata::SpectrumPtr s = list.spectrum(index, binary);
        std::ostringstream out;
        out.precision(17);
        out << s->index << ' ' << s->id << ' ' << s->cvParams.size() << ' ' << s->defaultArrayLength;
        for (const auto& a : s->binaryDataArrayPtrs)
            for (double v : a->data) out << ' ' << v;
        return out.str();
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

// What a call gives, as text: its value, or the failure; for comparing two lists' answers
// where either may raise (a count of a cut file).
template <class F>
std::string outcomeOf(F f) {
    try {
        std::ostringstream out;
        out << f();
        return out.str();
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
}

inline std::shared_ptr<std::istream> streamOf(const std::string& text) {
    return std::make_shared<std::istringstream>(text);
}

}  // namespace mzmltest
}  // namespace kavro
