// The small indexedmzML the file check tests write (three spectra, one chromatogram, a
// referenced param group, a trailing index and a true fileChecksum), the edits that damage
// it, and the look-ups of a report's problems.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "summary/check/FileCheck.hpp"
#include "tests/support/Encodings.hpp"
#include "util/SHA1.hpp"

namespace kavro {
namespace testsupport {
namespace checkfixtures {

using namespace kavro::summary;

using Edit = std::function<void(std::string&)>;

// Replaces the n-th (from 0) occurrence of what; the test fails when there is none.
inline void replaceNth(std::string& s, const std::string& what, const std::string& with, int n = 0) {
    // The search starts at the first occurrence and each step looks again from one byte past the
    // last hit, so overlapping occurrences count: in "aaa", "aa" with n = 1 is found at 1. The
    // loop stops on npos, so an n past the last occurrence leaves at as npos.
    std::size_t at = s.find(what);
    for (int i = 0; i < n && at != std::string::npos; ++i) at = s.find(what, at + 1);
    // ASSERT_NE returns from this void function when it fails, so the replace below never runs
    // with npos, and the message names the text that was not found.
    ASSERT_NE(at, std::string::npos) << what;
    s.replace(at, what.size(), with);
}

// Finds the n-th occurrence the same way replaceNth does, but gives std::string::npos instead of
// failing the test when there are too few.
inline std::size_t nth(const std::string& s, const std::string& what, int n = 0) {
    std::size_t at = s.find(what);
    for (int i = 0; i < n && at != std::string::npos; ++i) at = s.find(what, at + 1);
    return at;
}

// Copies the values' bytes in the host's byte order, eight per value, so {1.0, 2.0} gives 16
// bytes, ready for base64.
inline std::string doubles(const std::vector<double>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}

// Four bytes per value; spectrum pairs this with the 32-bit float term on its intensity arrays.
inline std::string floats(const std::vector<float>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

// Gives the SHA-1 as 40 lowercase hex characters; finish has to run before the digest is read.
inline std::string sha1Hex(const std::string& bytes) {
    kavro::util::SHA1 sha;
    sha.update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    sha.finish();
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        // Each of the 20 digest bytes gives two characters, high nibble first, so the byte 0xa5
        // becomes "a5".
        hex += digits[sha.digest()[i] >> 4];
        hex += digits[sha.digest()[i] & 15];
    }
    return hex;
}

inline std::string binaryArray(const std::string& groupOrTerms, const std::string& encoded, const std::string& kind) {
    // encodedLength is taken from the encoded text itself, so it always matches the binary element
    // this builds. The group reference or encoding terms come before the array's kind term.
    return "<binaryDataArray encodedLength=\"" + std::to_string(encoded.size()) + "\">" + groupOrTerms +
           "<cvParam cvRef=\"MS\" accession=\"" + kind + "\" name=\"array\"/><binary>" + encoded +
           "</binary></binaryDataArray>";
}

// Spectrum k has index k and id "scan=k+1". Its m/z array is uncompressed 64-bit floats through
// the mz64 group, and its intensities are zlib-compressed 32-bit floats. Only k = 1 is MS level 2,
// with dataProcessingRef dp1 and a precursor that refers to scan=1. For k = 2: id "scan=3", m/z
// 102 and 202, intensities 30 and 20.
inline std::string spectrum(int k, const std::string& extra) {
    const std::string mz = base64(doubles({100.0 + k, 200.0 + k}));
    const std::string in = base64(zlibCompress(floats({10.0f * (k + 1), 20.0f})));
    return "<spectrum index=\"" + std::to_string(k) + "\" id=\"scan=" + std::to_string(k + 1) +
           "\" defaultArrayLength=\"2\"" + (k == 1 ? " dataProcessingRef=\"dp1\"" : "") + ">" +
           "<cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"" + (k == 1 ? "2" : "1") + "\"/>" +
           extra + "<scanList count=\"1\"><scan instrumentConfigurationRef=\"ic1\"/></scanList>" +
           (k == 1 ? "<precursorList count=\"1\"><precursor spectrumRef=\"scan=1\"/></precursorList>" : "") +
           "<binaryDataArrayList count=\"2\">" +
           binaryArray("<referenceableParamGroupRef ref=\"mz64\"/>", mz, "MS:1000514") +
           binaryArray("<cvParam cvRef=\"MS\" accession=\"MS:1000521\" name=\"32-bit float\"/>"
                       "<cvParam cvRef=\"MS\" accession=\"MS:1000574\" name=\"zlib compression\"/>",
                       in, "MS:1000515") +
           "</binaryDataArrayList></spectrum>\n";
}

// The mzML body; edit changes it before the index and checksum are written.
inline std::string mzmlBody() {
    // The chromatogram's arrays carry the 64-bit and no-compression terms inline rather than
    // through the mz64 group.
    const std::string time = base64(doubles({1.0, 2.0}));
    const std::string tic = base64(doubles({5.0, 6.0}));
    const std::string f64 = "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>"
                            "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\"/>";
    // The body opens indexedmzML but never closes it; indexed appends the index, the checksum and
    // the closing tag.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<indexedmzML xmlns=\"http://psi.hupo.org/ms/mzml\">\n"
           "<mzML version=\"1.1.0\">\n"
           "<cvList count=\"2\"><cv id=\"MS\" fullName=\"PSI-MS\"/><cv id=\"UO\" fullName=\"Unit\"/></cvList>\n"
           "<fileDescription><fileContent><cvParam cvRef=\"MS\" accession=\"MS:1000580\" name=\"MSn spectrum\"/>"
           "</fileContent><sourceFileList count=\"1\"><sourceFile id=\"sf1\" name=\"a.raw\" location=\"file:///d\"/>"
           "</sourceFileList></fileDescription>\n"
           "<referenceableParamGroupList count=\"1\"><referenceableParamGroup id=\"mz64\">" + f64 +
           "</referenceableParamGroup></referenceableParamGroupList>\n"
           "<softwareList count=\"1\"><software id=\"sw\" version=\"1\"/></softwareList>\n"
           "<instrumentConfigurationList count=\"1\"><instrumentConfiguration id=\"ic1\"><softwareRef ref=\"sw\"/>"
           "</instrumentConfiguration></instrumentConfigurationList>\n"
           "<dataProcessingList count=\"1\"><dataProcessing id=\"dp1\"><processingMethod order=\"1\" softwareRef=\"sw\">"
           "<cvParam cvRef=\"MS\" accession=\"MS:1000544\" name=\"Conversion to mzML\"/></processingMethod>"
           "</dataProcessing></dataProcessingList>\n"
           "<run id=\"r\" defaultInstrumentConfigurationRef=\"ic1\" defaultSourceFileRef=\"sf1\">\n"
           "<spectrumList count=\"3\" defaultDataProcessingRef=\"dp1\">\n" +
           spectrum(0, "") + spectrum(1, "") + spectrum(2, "") +
           "</spectrumList>\n"
           "<chromatogramList count=\"1\" defaultDataProcessingRef=\"dp1\">\n"
           "<chromatogram index=\"0\" id=\"TIC\" defaultArrayLength=\"2\"><binaryDataArrayList count=\"2\">" +
           binaryArray(f64, time, "MS:1000595") + binaryArray(f64, tic, "MS:1000515") +
           "</binaryDataArrayList></chromatogram>\n"
           "</chromatogramList>\n</run>\n</mzML>\n";
}

// The id attribute of the element at `at`.
inline std::string idAt(const std::string& s, std::size_t at) {
    // The +5 skips the five characters of ` id="`; the leading space keeps attributes such as
    // idRef from matching. For `<spectrum index="0" id="scan=1"` this gives scan=1.
    const std::size_t b = s.find(" id=\"", at) + 5;
    return s.substr(b, s.find('"', b) - b);
}

// The indexed document: body, index of every spectrum and chromatogram, checksum;
// indexEdit changes the index before the checksum is taken.
inline std::string indexed(const std::string& body, const Edit& indexEdit = nullptr) {
    std::string s = body + "<indexList count=\"2\">\n";
    // The index list begins right after the body, so the body's length is the value
    // indexListOffset must hold.
    const std::size_t listAt = body.size();
    for (const char* kind : {"spectrum", "chromatogram"}) {
        s += std::string("<index name=\"") + kind + "\">\n";
        const std::string tag = std::string("<") + kind + " ";
        // The trailing space in tag keeps "<spectrumList" and "<chromatogramList" out. Each offset
        // is the tag's byte in body, which is also its byte in s, since body is s's prefix.
        for (std::size_t at = body.find(tag); at != std::string::npos; at = body.find(tag, at + 1))
            s += "<offset idRef=\"" + idAt(body, at) + "\">" + std::to_string(at) + "</offset>\n";
        s += "</index>\n";
    }
    s += "</indexList>\n<indexListOffset>" + std::to_string(listAt) + "</indexListOffset>\n<fileChecksum>";
    // The edit runs after "<fileChecksum>" is appended, so it sees every byte the checksum covers,
    // and the checksum is then taken over the edited text.
    if (indexEdit) indexEdit(s);
    // The hash covers everything up to and including the fileChecksum start tag, so the checksum
    // stays true unless the caller edits the result afterward.
    s += sha1Hex(s) + "</fileChecksum>\n</indexedmzML>\n";
    return s;
}

// The undamaged document, with an index and checksum that match it.
inline std::string cleanMzml() { return indexed(mzmlBody()); }

// One problem a test looks for; -1 and "" mean it is tied to no spectrum.
struct Expected {
    std::string code;
    CheckSeverity severity;
    std::int64_t spectrumIndex;  // -1: none
    std::string spectrumId;      // "": none
};

// Gives the first problem with this code, or nullptr when there is none; the pointer points into r
// and lasts only as long as r does.
inline const CheckProblem* findProblem(const CheckReport& r, const std::string& code) {
    for (const CheckProblem& p : r.problems)
        if (p.code == code) return &p;
    return nullptr;
}

// One indented line per problem, appended to failure messages so they show the whole report.
inline std::string describe(const CheckReport& r) {
    std::string s;
    for (const CheckProblem& p : r.problems)
        s += "  " + p.code + " [" + severityName(p.severity) + "] at " + std::to_string(p.offset) + " #" +
             std::to_string(p.spectrumIndex) + " " + p.spectrumId + ": " + p.message + "\n";
    return s;
}

}  // namespace checkfixtures
}  // namespace testsupport
}  // namespace kavro
