#include "summary/check/FileCheck.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>

#include "minimxml/SAXParser.hpp"
#include "msdata/DefaultReaderList.hpp"
#include "summary/check/CheckLog.hpp"
#include "summary/check/CheckedContent.hpp"
#include "summary/check/ImzmlCheck.hpp"
#include "summary/check/MzmlCheck.hpp"
#include "summary/check/MemberTableCheck.hpp"
#include "summary/check/MzxmlCheck.hpp"
#include "summary/check/ReaderCheck.hpp"
#include "summary/check/StoredOffset.hpp"
#include "summary/check/XmlFrame.hpp"
#include "util/errors.hpp"
#include "util/gzip/gzip_member_table.hpp"

// Problem codes:
//   file-unreadable, unsupported-format            the file cannot be checked at all
//   xml                                            the XML breaks here; the XML checks end
//   xml-structure                                  an element where none belongs
//   header                                         the header does not read
//   count                                          declared count against what is present
//   duplicate-id, spectrum-index, chromatogram-index, scan-number
//   dangling-ref, precursor-ref (warning)
//   index-entry, index-offset, index-missing       the trailing index
//   array-length, encoded-length, base64, array-type, array-decode
//   spectrum-read, chromatogram-read               any other failure inside an element
//   value                                          a value readers convert does not convert
//   member-table                                   a self-indexed gzip table the content contradicts
//   gzip-crc, gzip-length, gzip-truncated, gzip-corrupt, gzip-trailing (warning)
//   file-checksum                                  fileChecksum (mzML) or sha1 (mzXML)
//   unknown-accession (warning)
//   read-error                                     the file could not be read to its end
//   ibd-missing, ibd-uuid, ibd-array, ibd-overlap, ibd-checksum   an imaging run's .ibd (ImzmlCheck.hpp)

namespace kavro {
namespace summary {

namespace {

// Whether the name ends in ".imzML" in any case: an imaging run, whose .ibd is checked too.
bool isImzmlName(const std::string& path) {
    std::string ext = msdata::fileExtension(path);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".imzml";
}

// The format the content's head (or the file name) names; compressed: the file is gzip data.
std::string formatOf(const std::string& path, const std::string& head, bool compressed) {
    if (head.find("<indexedmzML") != std::string::npos || head.find("<mzML") != std::string::npos) return "mzML";
    if (head.find("<mzXML") != std::string::npos) return "mzXML";
    const msdata::Reader* reader = msdata::defaultReaderList()->readerFor(msdata::FileHead(path, head, compressed));
    if (!reader) return std::string();
    const std::string type = reader->typeName();
    if (type.find("MGF") != std::string::npos || type.find("Mascot") != std::string::npos) return "MGF";
    if (type.find("BTDX") != std::string::npos || type.find("Bruker") != std::string::npos) return "BTDX";
    return type;
}

// Whether the open file fd begins with the gzip magic bytes.
bool startsGzip(int fd) {
    unsigned char magic[2];
    return ::pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

void reportContent(const CheckedContent::Outcome& outcome, std::int64_t fileSize, CheckLog& log) {
    log.report().gzip = outcome.gzip;
    if (outcome.gzip) log.count("gzip members", outcome.members);
    for (const auto& f : outcome.faults)
        log.add(f.code, f.error ? CheckSeverity::Error : CheckSeverity::Warning, f.message, -1);
    if (!outcome.readError.empty() && !outcome.gzip)
        log.add("read-error", CheckSeverity::Error,
                "the file could not be read to its end (" + std::to_string(outcome.contentBytes) + " of its " +
                    bytesText(fileSize) + " read): " + outcome.readError,
                outcome.contentBytes);
    log.count("content bytes", outcome.contentBytes);
}

// Where the content stands; -1 when its stream cannot tell.
std::int64_t positionOf(std::istream& in) {
    return static_cast<std::int64_t>(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}

// Parses the content with an XML check, then what follows its root element; false when
// the XML broke or ended before the root closed (reported). Lets CheckCancelled pass.
// rootEnd: just after the root's end tag, -1 when it never closed.
bool parse(std::istream& in, minimxml::SAXParser::Handler& check, CheckLog& log, std::int64_t& rootEnd) {
    XmlFrame frame(check, log);
    frame.backslashEscapesQuotes = check.backslashEscapesQuotes;  // the root handler's choice is the frame's
    try {
        minimxml::SAXParser::parse(in, frame);
        if (!frame.rootClosed()) {
            reportCutDocument(frame, positionOf(in), log);
            return false;
        }
        rootEnd = frame.rootEnd();
        checkAfterRoot(in, frame, log);
        return true;
    } catch (const CheckCancelled&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const util::malformed_data_error& e) {
        // A fault found where the content had already ended (an "Empty tag" after the
        // last text) is the end of a document that never closed.
        if (e.offset() < 0 && in.eof())
            reportCutDocument(frame, positionOf(in), log);
        else
            log.add("xml", CheckSeverity::Error,
                    std::string("the XML breaks here; no XML check goes past it: ") + e.what(), e.offset());
    } catch (const std::exception& e) {
        log.add("xml", CheckSeverity::Error, std::string("the XML breaks; no XML check goes past it: ") + e.what(),
                positionOf(in));
    }
    return false;
}

}  // namespace

CheckReport checkFile(const std::string& path, const CheckOptions& options) {
    CheckReport report;
    CheckLog log(report);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string why = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) ::close(fd);
        log.add("file-unreadable", CheckSeverity::Error, "[checkFile] Cannot read " + path + ": " + why);
        return report;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Progress* const progress = options.progress;
    // A self-indexed gzip file's member table, held against the content once it is read.
    util::GzipMemberTable table;
    util::readGzipMemberTable(fd, static_cast<std::int64_t>(st.st_size), table);
    CheckedContent content(fd, st.st_size, progress, table.members.size());
    try {
        report.format = formatOf(path, content.head(), startsGzip(fd));
        if (report.format == "mzML" || report.format == "mzXML") {
            std::istream in(&content);
            in.exceptions(std::ios_base::badbit);  // a cancel raised in a read reaches parse()
            bool complete = false;
            std::int64_t rootEnd = -1;
            std::unique_ptr<MzmlCheck> mzml;
            std::unique_ptr<MzxmlCheck> mzxml;
            if (report.format == "mzML") {
                mzml = std::make_unique<MzmlCheck>(log, &content, isImzmlName(path));
                complete = parse(in, *mzml, log, rootEnd);
            } else {
                mzxml = std::make_unique<MzxmlCheck>(log, &content);
                complete = parse(in, *mzxml, log, rootEnd);
            }
            const CheckedContent::Outcome outcome = content.finish();
            if (progress) progress->finish();
            reportContent(outcome, st.st_size, log);
            // Damaged gzip data end the content early, and the XML with it.
            if (mzml)
                mzml->finish(outcome.marker == "<fileChecksum>" ? outcome.digest : std::string(), complete,
                             outcome.contentBytes);
            if (mzxml)
                mzxml->finish(outcome.marker == "<sha1>" ? outcome.digest : std::string(), complete,
                              outcome.contentBytes);
            if (mzml && complete) checkMemberTable(table, outcome.memberStarts, mzml->spectrumLayout(), rootEnd, log);
            if (mzml && isImzmlName(path)) checkImzml(path, log);
            return report;
        }
    } catch (const CheckCancelled&) {
        content.finish();
        content.raiseStop();
    }
    // Other formats: the gzip members first, then the reader.
    const CheckedContent::Outcome outcome = content.finish();
    if (progress && progress->cancelled()) throw Cancelled();
    reportContent(outcome, st.st_size, log);
    if (outcome.contentBytes == 0 && outcome.faults.empty()) {
        log.add("unsupported-format", CheckSeverity::Error,
                "[checkFile] The file is empty (" + bytesText(st.st_size) + ", no content).");
        return report;
    }
    checkThroughReader(path, options, log);
    if (progress) progress->finish();
    return report;
}

}  // namespace summary
}  // namespace kavro
