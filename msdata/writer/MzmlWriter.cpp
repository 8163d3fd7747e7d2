/*
 * Writes mzML text through a ContentSink: begin() emits the header and the spectrumList start tag,
 * each write call emits one element and records its offset and id in a WrittenIndex, and close()
 * ends the lists and writes the indexList, indexListOffset and fileChecksum before committing the
 * file. When both counts are known at begin(), the text goes straight to its final sink and is
 * hashed as it is emitted. Otherwise it goes uncompressed to the file (plain) or to a spill file
 * (gzip forms), and at close the counts are patched in, the text is hashed and, for gzip,
 * recompressed. A pending header value is patched in by offset once its future is ready. The State
 * enum enforces the call order begin, spectra, chromatograms, close.
 */
#include "msdata/writer/MzmlWriter.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/writer/ContentSink.hpp"
#include "msdata/writer/IdSet.hpp"
#include "msdata/writer/IdText.hpp"
#include "msdata/writer/MzmlXml.hpp"
#include "msdata/writer/OutputFile.hpp"
#include "msdata/writer/WriteError.hpp"
#include "msdata/writer/WrittenIndex.hpp"
#include "msdata/writer/XmlText.hpp"
#include "util/SHA1.hpp"
#include "util/gzip/gzip_member_table.hpp"

namespace kavro {
namespace msdata {

namespace {

constexpr std::size_t kCountWidth = 20;       // a count put in later: room for any 64-bit number
constexpr std::size_t kSpectrumNameWidth = 20; // member names: any 64-bit spectrum number
constexpr std::size_t kOffsetWidth = 12;       // member offsets: files below 1 TB
constexpr char kSpotSeparator = '\x01';        // between an id and its spotID in the index

// Returns an XML-escaped copy of `text`, for ids and spotIDs that go into attributes and the
// index.
std::string escaped(std::string_view text) {
    std::string out;
    xml::appendEscaped(out, text);
    return out;
}

// Turns the 20-byte SHA-1 digest into 40 lowercase hex digits, high nibble first; for example, a
// byte 0x3f gives "3f".
std::string hex(const unsigned char* digest) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 20; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// The member name of a spectrum of the self-indexed form: its id's number.
std::string spectrumMemberName(std::string_view id, std::size_t index, std::size_t width) {
    // A non-negative trailing number becomes the name; a negative result falls back to the
    // position. A name longer than `width` is also replaced by the position, so with width 4 a
    // number 123456 at position 7 gives "7".
    const std::int64_t number = util::trailingNumber(std::string(id));
    std::string name = std::to_string(number >= 0 ? static_cast<std::uint64_t>(number) : index);
    return name.size() <= width ? name : std::to_string(index);
}

// The member name of a chromatogram: its id when that fits, else "c" and its position.
std::string chromatogramMemberName(std::string_view id, std::size_t index, std::size_t width) {
    // An id is rejected when it is empty, longer than `width`, holds '&' or the byte 0xAC, or
    // equals "Head", "junk" or "tail", the names this writer gives its own pieces. For example,
    // position 3 then gives "c3".
    const bool fits = !id.empty() && id.size() <= width && id.find('&') == std::string_view::npos &&
                      id.find('\xAC') == std::string_view::npos && id != "Head" && id != "junk" && id != "tail";
    return fits ? std::string(id) : "c" + std::to_string(index);
}

}  // namespace

// All writer state sits behind the pimpl. `buffer`, `arrays` and `scratch` are reused from one
// element to the next, so a single writer's calls must not overlap.
struct MzmlWriter::Impl {
    // Created until begin(), Spectra until the first chromatogram or close(), Chromatograms after
    // endSpectrumList(), and Closed after close(); every public write checks the state first.
    enum State { Created, Spectra, Chromatograms, Closed };

    std::string path;
    WriterOptions options;
    std::unique_ptr<OutputFile> file;   // the file put in place at close
    std::unique_ptr<OutputFile> spill;  // the text first, for a gzip form with counts to come
    std::unique_ptr<ContentSink> sink;  // where the text goes now
    bool deferred = false;              // counts unknown at begin: put in at close
    bool hashing = false;               // the checksum follows the text as it goes
    util::SHA1 sha;

    MSData header;
    SoftwarePtr software;
    DataProcessingPtr processing;
    std::unique_ptr<MzmlXml> xml;
    DocumentPlan plan;

    IdSet spectrumIds, chromatogramIds;
    WrittenIndex spectra, chromatograms;
    State state = Created;
    bool chromatogramListOpen = false;
    std::int64_t spectrumCountAt = -1, chromatogramCountAt = -1;  // deferred: where the counts go
    std::int64_t spectraEnd = -1, chromatogramsEnd = -1;         // "</spectrumList>", "</chromatogramList>"
    std::int64_t pendingAt = -1;          // where the plan's pending value goes, until put in
    bool indexed = true;                  // wrapped in indexedmzML (not when nothing is to be indexed)
    std::int64_t indexedTagAt = -1;       // deferred: the indexedmzML start tag, blanked when nothing
    std::size_t indexedTagLength = 0;     // is written
    // Byte width of member names in the indexed gzip form: 20 unless the plan gives a width,
    // capped at 255. finishDeferred() recomputes it from the ids that were actually written.
    std::size_t nameWidth = kSpectrumNameWidth;

    std::string buffer;
    EncodedArrays arrays;
    EncodeScratch scratch;

    // All text passes through here, so when hashing is on the checksum sees exactly the bytes the
    // sink receives, in the same order.
    void emit(const char* data, std::size_t size) {
        if (hashing) sha.update(reinterpret_cast<const unsigned char*>(data), size);
        sink->write(data, size);
    }
    void emit(const std::string& s) { emit(s.data(), s.size()); }

    // Pieces are started during writing only when the final indexed-gzip sink exists from begin().
    // When counts are deferred, finishDeferred() starts them while it recompresses the spill.
    bool directPieces() const { return !deferred && options.form == OutputForm::IndexedGzip; }

    // Emits `text` whose element starts at its first '<', starting a piece named `name`
    // there; returns the element's offset.
    std::int64_t emitElement(const std::string& text, const std::string* name) {
        // Indentation before the '<' is emitted ahead of the recorded offset and the piece start,
        // so an index offset points at the tag and each member begins with it.
        const std::size_t lt = text.find('<');
        emit(text.data(), lt);
        const std::int64_t offset = sink->position();
        if (name) sink->startPiece(*name);
        emit(text.data() + lt, text.size() - lt);
        return offset;
    }

    // Puts the pending value in its place when it is ready (or, with `wait`, once it is),
    // then takes the checksum of the text written so far from the file.
    void settlePending(bool wait);

    void endSpectrumList();
    void endChromatogramList();
    void startChromatogramList();
    void finishDeferred();
    void writeIndex();
};

// Only records the path and options and opens the output file; no text is written until begin().
MzmlWriter::MzmlWriter(const std::string& path, const WriterOptions& options) : impl_(new Impl) {
    impl_->path = path;
    impl_->options = options;
    impl_->file = std::make_unique<OutputFile>(path);
}

MzmlWriter::~MzmlWriter() = default;

void MzmlWriter::encode(const std::vector<BinaryDataArrayPtr>& arrays, const EncodingOptions& options,
                        EncodedArrays& out, EncodeScratch& scratch) {
    encodeArrays(arrays, options, out, scratch);
}

void MzmlWriter::begin(const MSData& source, const DocumentPlan& plan) {
    Impl& w = *impl_;
    // The state leaves Created, and `xml` is set, on the first call, so a second begin() fails
    // here.
    if (w.state != Impl::Created || w.xml) throw std::logic_error("[MzmlWriter::begin()] Called twice.");
    w.plan = plan;
    // The lists are dropped from the copy so that MzmlXml writes the header only; elements arrive
    // through the write calls.
    w.header = source;
    w.header.run.spectrumListPtr.reset();
    w.header.run.chromatogramListPtr.reset();
    w.software = librarySoftware(w.header);
    // The writer's data processing: the conversion at order 0, then one step per filter in plan
    // order, so two filters give orders 0, 1 and 2.
    w.processing = std::make_shared<DataProcessing>("kavro_conversion");
    ProcessingMethod conversion;
    conversion.order = 0;
    conversion.softwarePtr = w.software;
    conversion.cvParams.push_back(CVParam(cv::MS_Conversion_to_mzML));
    w.processing->processingMethods.push_back(conversion);
    int order = 1;
    for (const std::string& filter : plan.filters) {
        ProcessingMethod step;
        step.order = order++;
        step.softwarePtr = w.software;
        step.cvParams.push_back(CVParam(cv::MS_data_filtering));
        step.userParams.push_back(UserParam("filter", filter, "xsd:string"));
        w.processing->processingMethods.push_back(step);
    }
    // Built only after `processing` holds all its methods, because MzmlXml assigns the ids it
    // writes in its constructor.
    w.xml = std::make_unique<MzmlXml>(w.header, w.software, w.processing);

    // Either count being unknown defers both the counts and the checksum to close().
    w.deferred = !plan.spectrumCount || !plan.chromatogramCount;
    // A plan width of 300 becomes 255; a width of 0 keeps 20.
    if (plan.memberNameWidth) w.nameWidth = std::min<std::size_t>(plan.memberNameWidth, 255);
    if (!w.deferred) {
        w.hashing = true;
        switch (w.options.form) {
        case OutputForm::Plain: w.sink = makePlainSink(*w.file); break;
        case OutputForm::Gzip: w.sink = makeGzipSink(*w.file, w.options.gzipLevel); break;
        case OutputForm::IndexedGzip: {
            MemberTableLayout layout;
            const std::size_t chromatograms = *plan.chromatogramCount;
            // One slot per spectrum plus 2, and, when chromatograms come, one per chromatogram
            // plus 1: 10 spectra and 3 chromatograms give 2 + 10 + 4 = 16 slots.
            layout.slots = 2 + *plan.spectrumCount + (chromatograms ? chromatograms + 1 : 0);
            layout.nameWidth = w.nameWidth;
            layout.offsetWidth = kOffsetWidth;
            w.sink = makeIndexedGzipSink(*w.file, w.options.gzipLevel, layout);
            break;
        }
        }
    } else if (w.options.form == OutputForm::Plain) {
        w.sink = makePlainSink(*w.file);
    } else {
        // Gzip forms cannot be patched after compression, so the uncompressed text goes to a
        // second OutputFile and is compressed at close.
        w.spill = std::make_unique<OutputFile>(w.path);
        w.sink = makePlainSink(*w.spill);
    }

    // The schema's index holds at least one offset: a document without spectra and
    // chromatograms is plain mzML.
    w.indexed = w.deferred || *plan.spectrumCount + *plan.chromatogramCount > 0;
    // When nothing is to be indexed, appendHeader leaves out the indexedmzML wrapper.
    w.buffer.clear();
    w.xml->appendHeader(w.buffer, w.indexed);
    // The placeholder must occur in the header text; an empty placeholder, or one that is not
    // found, throws before anything is emitted.
    if (plan.pendingValue.valid()) {
        const std::size_t at = w.buffer.find(plan.placeholder);
        if (plan.placeholder.empty() || at == std::string::npos)
            throw std::logic_error("[MzmlWriter::begin()] The header holds no placeholder of the pending value.");
        // The header is the first text emitted, so the placeholder's position in the buffer is its
        // position in the text.
        if (w.options.form == OutputForm::Plain) {
            // Written on; the checksum waits for the value.
            w.pendingAt = static_cast<std::int64_t>(at);
            // Bytes emitted before the value arrives go unhashed; settlePending() reads them back
            // and hashes them once the value is in place.
            w.hashing = false;
        } else {
            // get() blocks until the value is ready, so compression starts from the final header
            // and hashing stays on.
            const std::string value = plan.pendingValue.get();
            if (value.size() != plan.placeholder.size())
                throw std::logic_error("[MzmlWriter::begin()] The pending value is not as long as its placeholder.");
            w.buffer.replace(at, value.size(), value);
        }
    }
    if (w.deferred) {
        // Deferred implies indexed, so the wrapper tag is present. Its span is kept so close() can
        // overwrite it with blanks of the same length.
        w.indexedTagAt = static_cast<std::int64_t>(w.buffer.find("<indexedmzML"));
        w.indexedTagLength = w.buffer.find('>', static_cast<std::size_t>(w.indexedTagAt)) + 1 -
                             static_cast<std::size_t>(w.indexedTagAt);
    }
    w.emit(w.buffer);
    w.buffer.clear();
    // A known count gets no padding. An unknown count is written as 0 with room up to 20
    // characters, to be overwritten at close.
    const std::size_t countWidth = plan.spectrumCount ? 0 : kCountWidth;
    w.xml->appendSpectrumListStart(w.buffer, plan.spectrumCount.value_or(0), countWidth);
    // The first '"' in the list start tag closes `count=`, so one past it is the count's first
    // digit. Adding the sink position gives the offset of that digit in the text.
    if (!plan.spectrumCount) w.spectrumCountAt = w.sink->position() + static_cast<std::int64_t>(w.buffer.find('"') + 1);
    w.emit(w.buffer);
    w.state = Impl::Spectra;
}

void MzmlWriter::writeSpectrum(const Spectrum& spectrum) {
    Impl& w = *impl_;
    // Encodes into the writer's reused arrays, then takes the same path as a caller that encoded
    // beforehand.
    encode(spectrum.binaryDataArrayPtrs, w.options.encoding, w.arrays, w.scratch);
    writeSpectrum(spectrum, w.arrays);
}

void MzmlWriter::writeSpectrum(const Spectrum& spectrum, const EncodedArrays& arrays) {
    Impl& w = *impl_;
    if (w.state != Impl::Spectra) throw std::logic_error("[MzmlWriter::writeSpectrum()] Not writing spectra now.");
    // The index attribute is the number of spectra written so far, not any index the spectrum
    // carries.
    const std::size_t index = w.spectra.size();
    if (w.plan.spectrumCount && index >= *w.plan.spectrumCount)
        throw std::logic_error("[MzmlWriter::writeSpectrum()] More spectra than the " +
                               std::to_string(*w.plan.spectrumCount) + " announced.");
    // A pending value is tried without waiting before each spectrum, so hashing resumes as soon as
    // the value is ready.
    if (w.pendingAt >= 0) w.settlePending(false);
    const std::string base = escaped(xml::nativeId(spectrum.id, index));
    std::string id = base;
    // insert() fails on an id already used, and the suffix starts at 2: a third "scan=5" tries
    // "scan=5", then "scan=5 dup=2", and ends as "scan=5 dup=3".
    for (int k = 2; !w.spectrumIds.insert(id); ++k) id = base + " dup=" + std::to_string(k);
    // Fills `written` with the escaped native form of a referenced id. The reference is kept only
    // when that id was written already, or the plan says it is still to come.
    const auto reference = [&w](const std::string& raw, std::string& written) {
        written = escaped(xml::nativeId(raw, 0));
        // Only unsuffixed ids can match here, because references are normalised without any "
        // dup=N".
        return w.spectrumIds.contains(written) || (w.plan.writtenLater && w.plan.writtenLater(raw));
    };
    w.buffer.clear();
    w.xml->appendSpectrum(w.buffer, spectrum, index, id, arrays, reference);
    std::string name;
    // The member name is derived from the id before the spotID is appended, so the spotID never
    // affects it.
    if (w.directPieces()) name = spectrumMemberName(id, index, w.nameWidth);
    const std::int64_t offset = w.emitElement(w.buffer, w.directPieces() ? &name : nullptr);
    // The spotID rides in the same index record after kSpotSeparator; writeIndex() splits it back
    // into its own attribute.
    if (!spectrum.spotID.empty()) id += kSpotSeparator + escaped(spectrum.spotID);
    w.spectra.add(offset, id);
}

void MzmlWriter::Impl::endSpectrumList() {
    buffer.assign("    ");
    buffer += "</spectrumList>\n";
    // When counts are deferred this always says no chromatograms; finishDeferred() decides between
    // "junk" and "tail" again from the counts actually written.
    const bool chromatogramsFollow = deferred ? false : *plan.chromatogramCount > 0;
    std::string name = chromatogramsFollow ? "junk" : "tail";
    // spectraEnd is the offset of "</spectrumList>". finishDeferred() starts the same piece there
    // that the direct path starts here.
    spectraEnd = emitElement(buffer, directPieces() ? &name : nullptr);
    state = Chromatograms;
}

void MzmlWriter::Impl::startChromatogramList() {
    buffer.clear();
    const std::size_t countWidth = plan.chromatogramCount ? 0 : kCountWidth;
    xml->appendChromatogramListStart(buffer, plan.chromatogramCount.value_or(0), countWidth);
    // Same count room and offset rule as the spectrum list in begin().
    if (!plan.chromatogramCount) chromatogramCountAt = sink->position() + static_cast<std::int64_t>(buffer.find('"') + 1);
    emit(buffer);
    chromatogramListOpen = true;
}

void MzmlWriter::writeChromatogram(const Chromatogram& chromatogram) {
    Impl& w = *impl_;
    encode(chromatogram.binaryDataArrayPtrs, w.options.encoding, w.arrays, w.scratch);
    writeChromatogram(chromatogram, w.arrays);
}

void MzmlWriter::writeChromatogram(const Chromatogram& chromatogram, const EncodedArrays& arrays) {
    Impl& w = *impl_;
    // The first chromatogram closes the spectrum list; any spectrum after that fails its state
    // check.
    if (w.state == Impl::Spectra) w.endSpectrumList();
    if (w.state != Impl::Chromatograms)
        throw std::logic_error("[MzmlWriter::writeChromatogram()] Not writing chromatograms now.");
    const std::size_t index = w.chromatograms.size();
    if (w.plan.chromatogramCount && index >= *w.plan.chromatogramCount)
        throw std::logic_error("[MzmlWriter::writeChromatogram()] More chromatograms than the " +
                               std::to_string(*w.plan.chromatogramCount) + " announced.");
    // The list is opened only on the first chromatogram, so a document without chromatograms has
    // no chromatogramList at all.
    if (!w.chromatogramListOpen) w.startChromatogramList();
    // An empty id becomes "chromatogram=" plus the position, for example "chromatogram=2".
    const std::string base = escaped(chromatogram.id.empty() ? "chromatogram=" + std::to_string(index) : chromatogram.id);
    std::string id = base;
    for (int k = 2; !w.chromatogramIds.insert(id); ++k) id = base + " dup=" + std::to_string(k);
    w.buffer.clear();
    w.xml->appendChromatogram(w.buffer, chromatogram, index, id, arrays);
    std::string name;
    if (w.directPieces()) name = chromatogramMemberName(id, index, w.nameWidth);
    const std::int64_t offset = w.emitElement(w.buffer, w.directPieces() ? &name : nullptr);
    w.chromatograms.add(offset, id);
}

void MzmlWriter::Impl::endChromatogramList() {
    buffer.assign("    ");
    buffer += "</chromatogramList>\n";
    std::string name = "tail";
    chromatogramsEnd = emitElement(buffer, directPieces() ? &name : nullptr);
}

void MzmlWriter::close() {
    Impl& w = *impl_;
    // close() needs a begun, still open writer.
    if (w.state == Impl::Created || w.state == Impl::Closed)
        throw std::logic_error("[MzmlWriter::close()] Nothing begun, or closed already.");
    if (w.plan.spectrumCount && w.spectra.size() != *w.plan.spectrumCount)
        throw std::logic_error("[MzmlWriter::close()] " + std::to_string(w.spectra.size()) +
                               " spectra written where " + std::to_string(*w.plan.spectrumCount) + " were announced.");
    if (w.plan.chromatogramCount && w.chromatograms.size() != *w.plan.chromatogramCount)
        throw std::logic_error("[MzmlWriter::close()] " + std::to_string(w.chromatograms.size()) +
                               " chromatograms written where " + std::to_string(*w.plan.chromatogramCount) +
                               " were announced.");
    // Blocks on the pending value, so the header is final before the lists end and the checksum is
    // taken.
    if (w.pendingAt >= 0) w.settlePending(true);
    if (w.state == Impl::Spectra) w.endSpectrumList();
    if (w.chromatogramListOpen) w.endChromatogramList();
    w.emit(std::string("  </run>\n</mzML>\n"));
    // Possible only when counts were deferred; with both counts known as zero, begin() already
    // wrote plain mzML.
    if (w.deferred && w.spectra.size() + w.chromatograms.size() == 0) {
        // Nothing to index after all: the indexedmzML start tag becomes blanks.
        OutputFile& text = w.spill ? *w.spill : *w.file;
        const std::string blanks(w.indexedTagLength, ' ');
        text.writeAt(w.indexedTagAt, blanks.data(), blanks.size());
        w.indexed = false;
    }
    // Deferred counts are filled in before the index, because the index and checksum follow the
    // finished text.
    if (w.deferred) w.finishDeferred();
    if (w.indexed) w.writeIndex();
    w.sink->finish();
    // commit() puts the file at the path, replacing an existing one only when `overwrite` is set.
    w.file->commit(w.options.overwrite);
    w.state = Impl::Closed;
}

void MzmlWriter::Impl::settlePending(bool wait) {
    // Without `wait`, a value that is not yet ready leaves pendingAt set, and the next spectrum or
    // close() tries again.
    if (!wait && plan.pendingValue.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const std::string value = plan.pendingValue.get();
    if (value.size() != plan.placeholder.size())
        throw std::logic_error("[MzmlWriter] The pending value is not as long as its placeholder.");
    // Only the plain form sets pendingAt, so the value is always patched into the final file at
    // the placeholder's offset.
    file->writeAt(pendingAt, value.data(), value.size());
    pendingAt = -1;
    // The patched text is hashed as a whole by finishDeferred(); hashing it here as well would
    // count it twice.
    if (deferred) return;  // the checksum is taken at close
    const std::int64_t end = sink->position();
    // Hashes the text from its start to the current end, 1 MiB at a time. Later emits are then
    // hashed as they go, so the digest covers one continuous stream.
    std::vector<char> block(std::size_t(1) << 20);
    for (std::int64_t at = 0; at < end;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, std::int64_t(block.size())));
        file->readAt(at, block.data(), n);
        sha.update(reinterpret_cast<const unsigned char*>(block.data()), n);
        at += static_cast<std::int64_t>(n);
    }
    hashing = true;
}

void MzmlWriter::Impl::finishDeferred() {
    // The counts, in the room left for them.
    OutputFile& text = spill ? *spill : *file;
    auto putCount = [&text](std::int64_t at, std::size_t count) {
        if (at < 0) return;
        // The digits, the closing quote and blanks fill 21 bytes. A count of 7 writes `7"` and 19
        // blanks, covering the 20-byte room and the blank that starts the next attribute.
        std::string digits = std::to_string(count) + "\"";
        digits.resize(kCountWidth + 1, ' ');
        text.writeAt(at, digits.data(), digits.size());
    };
    putCount(spectrumCountAt, spectra.size());
    putCount(chromatogramCountAt, chromatograms.size());
    const std::int64_t end = sink->position();
    // The text is taken to end at the end of the file, so it starts at the file size less its
    // length.
    const std::int64_t base = spill ? 0 : file->size() - end;  // where the text starts in its file
    std::vector<char> block(std::size_t(1) << 20);
    // From here every emit is hashed: the recompressed text in the gzip forms, then the index in
    // all forms.
    hashing = true;

    if (!spill) {
        // Plain: the text is in place; the checksum is taken from it.
        for (std::int64_t at = 0; at < end;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, std::int64_t(block.size())));
            file->readAt(base + at, block.data(), n);
            sha.update(reinterpret_cast<const unsigned char*>(block.data()), n);
            at += static_cast<std::int64_t>(n);
        }
        return;
    }

    // A gzip form: compress the text, its pieces marked where the direct way marks them.
    std::int64_t copied = 0;
    // Copies spill bytes up to `to` through emit(), so they are both hashed and compressed.
    // `copied` carries over from one call to the next.
    auto copyTo = [&](std::int64_t to) {
        while (copied < to) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(to - copied, std::int64_t(block.size())));
            spill->readAt(copied, block.data(), n);
            emit(block.data(), n);
            copied += static_cast<std::int64_t>(n);
        }
    };
    const bool pieces = options.form == OutputForm::IndexedGzip;
    if (pieces) {
        // The width starts at 4 and grows to the longest spectrum name or chromatogram id, each
        // capped at 255. Spectrum numbers up to 12345 and an 8-character chromatogram id give 8.
        std::size_t width = 4, index = 0;
        spectra.forEach([&](std::int64_t, std::string_view record) {
            const std::string_view id = record.substr(0, record.find(kSpotSeparator));
            width = std::max(width, spectrumMemberName(id, index++, 255).size());
        });
        index = 0;
        chromatograms.forEach([&](std::int64_t, std::string_view id) {
            width = std::max(width, std::min<std::size_t>(id.size(), 255));
        });
        nameWidth = width;
        MemberTableLayout layout;
        // The same slot formula as begin(), now using the counts that were actually written.
        layout.slots = 2 + spectra.size() + (chromatograms.size() ? chromatograms.size() + 1 : 0);
        layout.nameWidth = nameWidth;
        layout.offsetWidth = kOffsetWidth;
        sink = makeIndexedGzipSink(*file, options.gzipLevel, layout);
    } else {
        sink = makeGzipSink(*file, options.gzipLevel);
    }
    // Replays the recorded offsets: copy up to each element, then start its piece there, so
    // members split where the direct path splits them.
    std::size_t index = 0;
    spectra.forEach([&](std::int64_t offset, std::string_view record) {
        copyTo(offset);
        if (pieces) sink->startPiece(spectrumMemberName(record.substr(0, record.find(kSpotSeparator)), index, nameWidth));
        ++index;
    });
    copyTo(spectraEnd);
    // Chosen from the counts actually written, which endSpectrumList() could not know when
    // deferring.
    if (pieces) sink->startPiece(chromatograms.size() ? "junk" : "tail");
    index = 0;
    chromatograms.forEach([&](std::int64_t offset, std::string_view id) {
        copyTo(offset);
        if (pieces) sink->startPiece(chromatogramMemberName(id, index, nameWidth));
        ++index;
    });
    // chromatogramsEnd stays at -1 when no chromatogram list was opened.
    if (chromatogramsEnd >= 0) {
        copyTo(chromatogramsEnd);
        if (pieces) sink->startPiece("tail");
    }
    copyTo(end);
    // Releases the spill once every byte has been copied out.
    spill.reset();
}

void MzmlWriter::Impl::writeIndex() {
    // The sink position just before "<indexList" is the value written into indexListOffset.
    const std::int64_t indexOffset = sink->position();
    buffer.clear();
    buffer += "<indexList count=\"";
    // Counts only non-empty lists, so the result is 1 or 2; writeList() skips empty ones to match.
    xml::appendUnsigned(buffer, (spectra.size() ? 1 : 0) + (chromatograms.size() ? 1 : 0));
    buffer += "\">\n";
    emit(buffer);
    auto writeList = [this](const WrittenIndex& list, const char* name) {
        if (!list.size()) return;
        buffer.assign("  <index name=\"");
        buffer += name;
        buffer += "\">\n";
        list.forEach([this](std::int64_t offset, std::string_view record) {
            const std::size_t spot = record.find(kSpotSeparator);
            buffer += "    <offset idRef=\"";
            // find() returns npos when there is no spotID; taking the minimum with the record's
            // size then writes the whole record as the idRef.
            buffer.append(record.data(), std::min(spot, record.size()));
            buffer += '"';
            if (spot != std::string_view::npos) {
                buffer += " spotID=\"";
                buffer.append(record.data() + spot + 1, record.size() - spot - 1);
                buffer += '"';
            }
            buffer += '>';
            xml::appendUnsigned(buffer, static_cast<std::uint64_t>(offset));
            buffer += "</offset>\n";
            // Flushes every 64 KiB so that a long index never sits whole in memory.
            if (buffer.size() >= (std::size_t(1) << 16)) {
                emit(buffer);
                buffer.clear();
            }
        });
        buffer += "  </index>\n";
        emit(buffer);
    };
    writeList(spectra, "spectrum");
    writeList(chromatograms, "chromatogram");
    // The "<fileChecksum>" tag is emitted while hashing is still on, so the digest covers the text
    // up to and including it.
    buffer.assign("</indexList>\n<indexListOffset>");
    xml::appendUnsigned(buffer, static_cast<std::uint64_t>(indexOffset));
    buffer += "</indexListOffset>\n<fileChecksum>";
    emit(buffer);
    // Hashing stops before the digest is emitted, so the digest does not feed into itself.
    sha.finish();
    hashing = false;
    buffer = hex(sha.digest());
    buffer += "</fileChecksum>\n</indexedmzML>\n";
    emit(buffer);
}

std::size_t MzmlWriter::spectraWritten() const { return impl_->spectra.size(); }
std::size_t MzmlWriter::chromatogramsWritten() const { return impl_->chromatograms.size(); }
const WriterOptions& MzmlWriter::options() const { return impl_->options; }
const std::string& MzmlWriter::path() const { return impl_->path; }

}  // namespace msdata
}  // namespace kavro
