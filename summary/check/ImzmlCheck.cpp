/*
 * Checks the binary .ibd half of an imzML run against its document. It finds and opens the .ibd
 * beside the document, then reads the document with the mzML reader as the imaging reader does,
 * and compares the document's stated UUID with the one the .ibd carries. Next it walks each
 * spectrum's external arrays: arrays beyond the .ibd's end or inside its 16 UUID bytes are
 * reported, and the rest are collected as byte spans, sorted and compared with their neighbours
 * for partial overlap. Last it compares a stated SHA-1 with the .ibd's digest and notes a stated
 * MD5. A document or spectrum that fails to read adds nothing here.
 */
#include "summary/check/ImzmlCheck.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <vector>

#include "msdata/MSDataFile.hpp"
#include "msdata/imzml/ExternalArray.hpp"
#include "msdata/imzml/IbdFile.hpp"
#include "msdata/imzml/SpectrumList_imzML.hpp"
#include "msdata/mzml/Reader_mzML.hpp"
#include "msdata/reader/FileSource.hpp"
#include "util/SHA1Calculator.hpp"

namespace kavro {
namespace summary {

namespace {

// Each byte goes through unsigned char so bytes above 127 do not reach std::tolower as negative
// values; used so hex digests compare without regard to case.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The half-open byte range [begin, end) that one array occupies in the .ibd, with the spectrum's
// index and id for the overlap message.
struct Span {
    std::uint64_t begin, end;
    std::size_t spectrum;
    std::string id;
};

}  // namespace

void checkImzml(const std::string& path, CheckLog& log) {
    // An empty result means no .ibd was found; the message then names the path where one was
    // expected.
    const std::string ibdPath = msdata::imzml::findIbdBeside(path);
    if (ibdPath.empty()) {
        log.add("ibd-missing", CheckSeverity::Error,
                "[checkFile] The .ibd of this imaging run is missing: " + msdata::imzml::expectedIbdPath(path) +
                    " not found.");
        return;
    }
    std::shared_ptr<const msdata::imzml::IbdFile> ibd;
    try {
        // A failure to open is reported under the same code as a missing file, carrying the
        // opener's own message.
        ibd = msdata::imzml::IbdFile::open(ibdPath);
    } catch (const std::exception& e) {
        log.add("ibd-missing", CheckSeverity::Error, e.what());
        return;
    }
    // The document as the imaging reader reads it, without its .ibd.
    msdata::MSData msd;
    try {
        // Any exception ends the whole check here, before the UUID, array and checksum steps.
        msdata::Reader_mzML(true).read(msdata::FileSource::open(path, util::gzip_index_options()), msd);
    } catch (const std::exception&) {
        return;  // the mzML checks report it
    }
    // The UUID comparison runs only when the document states the term; without it this step is
    // skipped.
    const data::CVParam stated = msd.fileDescription.fileContent.cvParam(cv::IMS_universally_unique_identifier);
    if (!stated.empty()) {
        // Both sides are optional: a stated value that does not parse is reported as no UUID, and
        // an .ibd whose UUID cannot be read is shown as "none: too short".
        const auto expected = msdata::imzml::parseUuid(stated.value);
        const auto found = ibd->uuid();
        if (!expected)
            log.add("ibd-uuid", CheckSeverity::Error,
                    "[checkFile] The document's UUID (IMS:1000080) \"" + stated.value + "\" is no UUID.");
        else if (!found || *found != *expected)
            log.add("ibd-uuid", CheckSeverity::Error,
                    "[checkFile] The UUID of " + ibd->name() + " (" +
                        (found ? msdata::imzml::uuidText(*found) : std::string("none: too short")) +
                        ") differs from the document's (" + msdata::imzml::uuidText(*expected) + ").");
    }
    std::vector<Span> spans;
    const msdata::SpectrumListPtr list = msd.run.spectrumListPtr;
    // The list pointer is tested on each round, so a run without a spectrum list makes the loop do
    // nothing.
    for (std::size_t i = 0; list && i < list->size(); ++i) {
        msdata::SpectrumPtr s;
        try {
            s = list->spectrum(i, true);
        } catch (const std::exception&) {
            continue;  // the mzML checks report it
        }
        const std::string where = msdata::imzml::describeSpectrum(*s);
        for (const msdata::BinaryDataArrayPtr& a : s->binaryDataArrayPtrs) {
            if (!a) continue;
            try {
                // An empty result means the array is not stored in the .ibd; it is skipped and not
                // counted. A throw, when the array's terms do not read, is caught below as an
                // ibd-array error.
                const auto e = msdata::imzml::externalArrayOf(*a, where, s->sourceFilePosition);
                if (!e) continue;
                log.count("ibd arrays");
                const std::string span = "offset " + std::to_string(e->offset) + ", " +
                                         std::to_string(e->encodedLength) + " bytes";
                // The end test subtracts only after offset <= size is known, so offset +
                // encodedLength cannot overflow. Example: size 100, offset 90, length 20 gives 20
                // > 10, beyond the end. Arrays starting inside the first 16 bytes with any nonzero
                // length overlap the UUID; zero-length arrays never enter the overlap list.
                if (e->offset > ibd->size() || e->encodedLength > ibd->size() - e->offset)
                    log.add("ibd-array", CheckSeverity::Error,
                            "[checkFile] " + where + ": an array (" + span + ") lies beyond the end of " +
                                ibd->name() + " (" + std::to_string(ibd->size()) + " bytes).",
                            s->sourceFilePosition, static_cast<std::int64_t>(i), s->id);
                else if (e->offset < 16 && e->encodedLength > 0)
                    log.add("ibd-array", CheckSeverity::Error,
                            "[checkFile] " + where + ": an array (" + span + ") overlaps the UUID of " + ibd->name() +
                                ".",
                            s->sourceFilePosition, static_cast<std::int64_t>(i), s->id);
                else if (e->encodedLength > 0)
                    spans.push_back({e->offset, e->offset + e->encodedLength, i, s->id});
            } catch (const std::exception& ex) {
                // One failing array does not stop the remaining arrays of its spectrum.
                log.add("ibd-array", CheckSeverity::Error, ex.what(), s->sourceFilePosition,
                        static_cast<std::int64_t>(i), s->id);
            }
        }
    }
    // Arrays may share their bytes only whole (the m/z array of a continuous run).
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        // Ordering by begin, then end, then spectrum puts identical spans side by side and each
        // span after every span that starts earlier.
        return std::tie(a.begin, a.end, a.spectrum) < std::tie(b.begin, b.end, b.spectrum);
    });
    // Only neighbours are compared. Example: [16,40) then [30,50): 30 < 40, so the later spectrum
    // is reported. Two identical spans, as when a continuous run shares its m/z array, pass.
    for (std::size_t k = 1; k < spans.size(); ++k) {
        const Span& a = spans[k - 1];
        const Span& b = spans[k];
        if (a.begin == b.begin && a.end == b.end) continue;
        if (b.begin < a.end)
            log.add("ibd-overlap", CheckSeverity::Error,
                    "[checkFile] spectrum " + std::to_string(b.spectrum) + ": its array at offset " +
                        std::to_string(b.begin) + " (" + std::to_string(b.end - b.begin) +
                        " bytes) overlaps the array of spectrum " + std::to_string(a.spectrum) + " at offset " +
                        std::to_string(a.begin) + " (" + std::to_string(a.end - a.begin) + " bytes).",
                    -1, static_cast<std::int64_t>(b.spectrum), b.id);
    }
    // The digest covers the whole .ibd file read from disk, and both sides are lower-cased before
    // comparing.
    const data::CVParam sha1 = msd.fileDescription.fileContent.cvParam(cv::IMS_ibd_SHA_1);
    if (!sha1.empty()) {
        const std::string digest = util::SHA1Calculator::digestOfFile(ibdPath);
        if (lower(digest) != lower(sha1.value))
            log.add("ibd-checksum", CheckSeverity::Error,
                    "[checkFile] The SHA-1 of " + ibd->name() + " (" + lower(digest) +
                        ") differs from the document's (" + sha1.value + ").");
    }
    // A stated MD5 is only noted as an info entry; its value is not read.
    if (!msd.fileDescription.fileContent.cvParam(cv::IMS_ibd_MD5).empty())
        log.add("ibd-checksum", CheckSeverity::Info,
                "[checkFile] The document states an MD5 of " + ibd->name() + "; it is not compared.");
}

}  // namespace summary
}  // namespace kavro
