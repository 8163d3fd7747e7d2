/*
 * Turns the parts of an mzXML document into the spectrum model: index entries and first start tags
 * become spectrum ids, and one <scan> becomes a Spectrum through a chain of SAX handlers.
 * HandlerScan reads the scan's start tag itself and hands <precursorMz> to HandlerPrecursor,
 * <peaks> to HandlerPeaks and known extras to a skipping handler. It returns Done at the scan's
 * end tag or at a nested <scan>. HandlerPeaks decodes through one of four prebuilt decoders into a
 * scratch vector the caller keeps, so repeated reads reuse its storage. Retention times written as
 * xs:duration are turned into seconds by local parsing helpers.
 */
#include "msdata/mzxml/Handlers.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include <boost/lexical_cast.hpp>

#include "data/Conversions.hpp"
#include "msdata/model/NativeId.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {
namespace mzxml {

using cv::CVID;
using util::malformed_data_error;

namespace {

// Copies an attribute view into an owned string before it is stored, since the view belongs to the
// parser.
std::string text(std::string_view v) { return std::string(v.data(), v.size()); }

// "scan=" + the native-id translation of a scan number, or fallback when the format has
// no scan numbers.
std::string scanId(CVID format, const std::string& scanNumber, const std::string& fallback) {
    // An empty translation means the format has no scan numbers; the fallback then decides the id,
    // so a fallback "5" gives "scan=5".
    std::string id = scanNumberToNativeId(format, scanNumber);
    return id.empty() ? "scan=" + fallback : id;
}

// ---------------------------------------------------------------------------------
// Retention times: xs:duration texts converted to seconds.

bool isNumberChar(char c) {
    // Only gathers a candidate span; from_chars later decides whether the span really is a number,
    // so texts such as "1e" or "+5" pass here and are refused there.
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Reads a number followed by designator at p; advances p past the designator. False
// (p unchanged) when the text at p is not a number followed by that designator.
bool durationPart(const char*& p, const char* end, char designator, double& value) {
    // q runs over the longest span of number characters, which must be non-empty and followed
    // directly by the designator: in "PT1M30S" the 'H' attempt stops at "1M" and fails, leaving p
    // at '1' for the 'M' attempt.
    const char* q = p;
    while (q != end && isNumberChar(*q)) ++q;
    if (q == p || q == end || *q != designator) return false;
    // The whole span must be consumed: "1e" parses only "1" and leaves r.ptr short of q, and
    // from_chars takes no leading '+', so "PT+5S" is refused.
    std::from_chars_result r = std::from_chars(p, q, value);
    if (r.ec != std::errc() || r.ptr != q) return false;
    p = q + 1;
    return true;
}

// Seconds of an xs:duration of days, hours, minutes and seconds ("PT12.5S", "PT1M30S",
// "P1DT2H", "-PT5S"); false for any other text (years and months included: they have
// no fixed length).
bool durationSeconds(const std::string& s, double& seconds, bool& secondsOnly) {
    const char* p = s.data();
    const char* const end = p + s.size();
    double sign = 1;
    if (p != end && *p == '-') {
        sign = -1;
        ++p;
    }
    if (p == end || *p++ != 'P') return false;
    // Trace of "PT1M30S": no 'D' part; after 'T' the 'H' attempt fails, 'M' adds 60 and 'S' adds
    // 30, giving 90 seconds with secondsOnly false.
    double total = 0, v = 0;
    int parts = 0;
    bool onlyS = true;
    // Days come before 'T' and are optional; "P1DT2H" adds 86400 here and 7200 below, 93600 in
    // all.
    if (durationPart(p, end, 'D', v)) {
        total += v * 86400;
        ++parts;
        onlyS = false;
    }
    if (p != end && *p == 'T') {
        ++p;
        int timeParts = 0;
        if (durationPart(p, end, 'H', v)) {
            total += v * 3600;
            ++timeParts;
            onlyS = false;
        }
        if (durationPart(p, end, 'M', v)) {
            total += v * 60;
            ++timeParts;
            onlyS = false;
        }
        if (durationPart(p, end, 'S', v)) {
            total += v;
            ++timeParts;
        }
        // A 'T' must be followed by at least one time part, so "P1DT" is refused.
        if (timeParts == 0) return false;
        parts += timeParts;
    }
    // Leftover text such as a year or month part ("P1Y"), or no part at all ("P"), refuses the
    // text.
    if (p != end || parts == 0) return false;
    seconds = sign * total;
    // secondsOnly marks texts such as "PT12.5S" whose number can be kept as written; a minus sign
    // or any D, H or M part means the value must be stored as a computed total.
    secondsOnly = onlyS && sign > 0;
    return true;
}

// Shortest text that reads back as value.
std::string shortestText(double value) {
    // to_chars with no precision gives the shortest text that reads back as value: 90.0 gives
    // "90", 93600.0 gives "93600"; 32 characters hold any double in that form.
    char buffer[32];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Index and start tags.

void ScanElement::offsetEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) const {
    // The id attribute is used as both the scan number and its own fallback, so a format without
    // scan numbers still gives "scan=" + that attribute.
    const std::string scanNumber = text(attributes.value("id"));
    entry.id = scanId(nativeIdFormat_, scanNumber, scanNumber);
    if (!scanNumbers_) return;
    // The vector grows to reach the entry's position: index 4 on a two-element vector resizes it
    // to five, with empty strings in between.
    if (scanNumbers_->size() <= entry.index) scanNumbers_->resize(entry.index + 1);
    (*scanNumbers_)[entry.index] = scanNumber;
}

void ScanElement::elementEntry(const Handler::Attributes& attributes, SpectrumIdentity& entry) const {
    // The position fallback counts from one: the entry at index 0 becomes "scan=1" when the format
    // has no scan numbers.
    entry.id = scanId(nativeIdFormat_, text(attributes.value("num")), std::to_string(entry.index + 1));
}

Handler::Status HandlerScanTag::startElement(const std::string& name, const Attributes& attributes, stream_offset) {
    // Done after the first start tag, so nothing past it is parsed; a tag other than <scan> only
    // sets isScan false.
    isScan = name == "scan";
    if (isScan) scanNumber = text(attributes.value("num"));
    return Status::Done;
}

// ---------------------------------------------------------------------------------
// Scan handlers.

PeakDecoders::PeakDecoders() {
    // Index 0 means 32 bits or no compression and 1 means 64 bits or zlib, matching how
    // HandlerPeaks indexes with its bool flags; all four decoders are big-endian, the one byte
    // order HandlerPeaks accepts.
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 2; ++c) {
            BinaryDataEncoder::Config config;
            config.precision = p ? BinaryDataEncoder::Precision_64 : BinaryDataEncoder::Precision_32;
            config.byteOrder = BinaryDataEncoder::ByteOrder_BigEndian;
            config.compression = c ? BinaryDataEncoder::Compression_Zlib : BinaryDataEncoder::Compression_None;
            decoders[p][c] = BinaryDataEncoder(config);
        }
}

Handler::Status HandlerPeaks::startElement(const std::string& name, const Attributes& attributes,
                                           stream_offset position) {
    // Only the <peaks> element itself is expected here; a child element is a fault at its own
    // tag's offset.
    if (name != "peaks")
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPeaks] Unexpected element name: " + name, position);
    // Precision has no default: any value other than "32" or "64" is refused.
    const std::string_view precision = attributes.value("precision");
    if (precision == "32")
        precision64_ = false;
    else if (precision == "64")
        precision64_ = true;
    else
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPeaks] Invalid precision.", position);
    // Without compressionType, zlib_ keeps its value (false in a new handler), so the text is read
    // as plain.
    if (attributes.contains("compressionType")) {
        const std::string_view compression = attributes.value("compressionType");
        if (compression == "zlib")
            zlib_ = true;
        else if (compression == "none")
            zlib_ = false;
        else
            throw util::array_data_error(util::array_data_error::Fault::Type, "[SpectrumList_mzXML::HandlerPeaks] Invalid compression type.",
                                   position);
    }
    // byteOrder and pairOrder may be absent, but when present they must name the one layout the
    // decoders read.
    if (attributes.contains("byteOrder") && attributes.value("byteOrder") != "network")
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPeaks] Invalid byte order.", position);
    if (attributes.contains("pairOrder") && attributes.value("pairOrder") != "m/z-int")
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPeaks] Invalid pair order.", position);
    // Reset for each <peaks> so endElement can tell whether this element carried text.
    decoded_ = false;
    return Status::Ok;
}

Handler::Status HandlerPeaks::characters(const std::string& text, stream_offset position) {
    // A zero count needs no text: the spectrum gets empty pairs, and any text present is not
    // decoded.
    if (peaksCount == 0) {
        spectrum->setMZIntensityPairs(nullptr, 0, cv::MS_number_of_counts);
        decoded_ = true;
        return Status::Ok;
    }
    scratch_.clear();
    // The codec sees text alone: its faults are placed at the start of the text.
    try {
        // Twice the pair count of values is asked for: peaksCount 3 asks for 6 numbers, m/z and
        // intensity in turn.
        decoders_.decoders[precision64_][zlib_].decode(text, scratch_, 2 * std::size_t(peaksCount));
    } catch (const malformed_data_error& e) {
        // A fault that already has an offset keeps it; one without (negative) is raised again at
        // the offset of this text.
        if (e.offset() >= 0) throw;
        throw malformed_data_error(e.what(), position);
    }
    // The values must form exactly peaksCount pairs; the odd check matters because 7 values would
    // divide to 3 and match a count of 3.
    if (scratch_.size() % 2 != 0 || scratch_.size() / 2 != peaksCount)
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPeaks] Invalid peak count.", position);
    // The alternating m/z and intensity doubles in scratch_ are read in place as peaksCount pairs;
    // scratch_ belongs to the caller, so its storage carries over between scans.
    spectrum->setMZIntensityPairs(reinterpret_cast<const MZIntensityPair*>(scratch_.data()), peaksCount,
                                  cv::MS_number_of_counts);
    decoded_ = true;
    return Status::Ok;
}

Handler::Status HandlerPeaks::endElement(const std::string& name, stream_offset position) {
    // End tags of anything but <peaks> pass untouched.
    if (name != "peaks") return Status::Ok;
    // A <peaks> element without text would leave a spectrum that claims peaks but
    // has none.
    if (!decoded_ && peaksCount != 0)
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPeaks] Invalid peak count.", position);
    // The scan goes on to its end: a scan cut short after its peaks is cut short for
    // every read, with or without them.
    return Status::Ok;
}

Handler::Status HandlerPrecursor::startElement(const std::string& name, const Attributes& attributes,
                                               stream_offset position) {
    // HandlerScan sets precursor before handing this handler the element; a null one is a usage
    // fault, not a document fault.
    if (!precursor) throw std::logic_error("[SpectrumList_mzXML::HandlerPrecursor] Null precursor.");
    if (name != "precursorMz")
        throw malformed_data_error("[SpectrumList_mzXML::HandlerPrecursor] Unexpected element name: " + name,
                                   position);

    // Without a precursorScanNum the file names no precursor spectrum: no reference is made up.
    const std::string precursorScanNum = text(attributes.value("precursorScanNum"));
    const std::string_view intensity = attributes.value("precursorIntensity");
    const std::string_view charge = attributes.value("precursorCharge");
    const std::string_view possibleCharges = attributes.value("possibleCharges");
    const std::string_view activationMethod = attributes.value("activationMethod");

    // Only a named precursor scan gets a spectrumID, translated with the same native-id format as
    // the scan's own number.
    if (!precursorScanNum.empty()) precursor->spectrumID = scanNumberToNativeId(nativeIdFormat, precursorScanNum);
    // Each <precursorMz> adds one selected ion; characters later puts the m/z on this last ion.
    precursor->selectedIons.emplace_back();
    SelectedIon& ion = precursor->selectedIons.back();
    // Only the exact text "0" counts as no intensity; "0.0" is stored.
    if (!intensity.empty() && intensity != "0")
        ion.cvParams.emplace_back(cv::MS_peak_intensity, text(intensity), cv::MS_number_of_counts);
    if (!charge.empty()) ion.cvParams.emplace_back(cv::MS_charge_state, text(charge));
    // Comma-separated charges become one term each: "2,3" gives two, while an empty piece, as in
    // "2,,3" or a trailing comma, counts as a number that does not parse.
    if (!possibleCharges.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = possibleCharges.find(',', start);
            // When no comma remains, comma - start is very large and substr takes the rest of the
            // text.
            const std::string piece = text(possibleCharges.substr(start, comma - start));
            if (piece.empty()) throw boost::bad_lexical_cast();
            // Each piece goes through an integer and back, so the stored text is the integer's own
            // form.
            ion.cvParams.emplace_back(cv::MS_possible_charge_state, data::toText(data::toInt(piece)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
    }
    // An absent method means CID; a method not listed here adds no activation term.
    if (activationMethod.empty() || activationMethod == "CID")
        precursor->activation.cvParams.emplace_back(cv::MS_collision_induced_dissociation);
    else if (activationMethod == "ETD")
        precursor->activation.cvParams.emplace_back(cv::MS_electron_transfer_dissociation);
    else if (activationMethod == "ECD")
        precursor->activation.cvParams.emplace_back(cv::MS_electron_capture_dissociation);
    return Status::Ok;
}

Handler::Status HandlerPrecursor::characters(const std::string& text, stream_offset) {
    if (!precursor) throw std::logic_error("[SpectrumList_mzXML::HandlerPrecursor] Null precursor.");
    // An ion is made when the text arrives with none, so the m/z always has an ion to go to.
    if (precursor->selectedIons.empty()) precursor->selectedIons.emplace_back();
    precursor->selectedIons.back().cvParams.emplace_back(cv::MS_selected_ion_m_z, text, cv::MS_m_z);
    return Status::Ok;
}

namespace {

// Spectrum and scan terms of the lower-cased scanType attribute.
struct ScanTypeTerms {
    const char* scanType;
    CVID spectrumTerm;
    CVID scanTerm;
};

// Searched in order with the lower-cased scanType; the empty entry makes a scan without scanType
// an MSn full scan, and a type not listed sets neither term.
const ScanTypeTerms kScanTypes[] = {
    {"", cv::MS_MSn_spectrum, cv::MS_full_scan},
    {"full", cv::MS_MSn_spectrum, cv::MS_full_scan},
    {"zoom", cv::MS_MSn_spectrum, cv::MS_zoom_scan},
    {"sim", cv::MS_SIM_spectrum, cv::MS_selected_ion_monitoring},
    {"srm", cv::MS_SRM_spectrum, cv::MS_selected_reaction_monitoring},
    {"mrm", cv::MS_SRM_spectrum, cv::MS_selected_reaction_monitoring},
    {"multiplereaction", cv::MS_SRM_spectrum, cv::MS_selected_reaction_monitoring},
    {"crm", cv::MS_CRM_spectrum, cv::MS_consecutive_reaction_monitoring},
    {"q1", cv::MS_precursor_ion_spectrum, cv::MS_precursor_ion_scan},
    {"q3", cv::MS_MSn_spectrum, cv::MS_product_ion_scan},
};

}  // namespace

HandlerScan::HandlerScan(const MSData& msd, Spectrum& spectrum, bool getBinaryData, CVID nativeIdFormat,
                         const PeakDecoders& decoders, std::vector<double>& scratch)
    : msd_(msd), spectrum_(spectrum), getBinaryData_(getBinaryData), nativeIdFormat_(nativeIdFormat),
      peaksHandler_(decoders, scratch) {
    // The peaks handler writes directly into the spectrum this scan handler fills.
    peaksHandler_.spectrum = &spectrum_;
    // The precursor handler needs the format to turn precursorScanNum into a native id.
    precursorHandler_.nativeIdFormat = nativeIdFormat;
}

Handler::Status HandlerScan::startElement(const std::string& name, const Attributes& attributes,
                                          stream_offset position) {
    if (name == "scan") {
        // Counts the first <scan> and any nested one, so endedAlone can tell a lone scan from one
        // with nested scans.
        ++scansMet_;
        if (!scanNumber_.empty()) return Status::Done;  // a nested scan ends this spectrum
        startScan(attributes, position);
        return Status::Ok;
    }
    if (name == "precursorMz") {
        spectrum_.precursors.emplace_back();
        Precursor& precursor = spectrum_.precursors.back();
        // The scan's collisionEnergy is copied onto every precursor it holds.
        if (!collisionEnergy_.empty())
            precursor.activation.cvParams.emplace_back(cv::MS_collision_energy, collisionEnergy_,
                                                       cv::UO_electronvolt);
        precursorHandler_.precursor = &precursor;
        return Status(Status::Delegate, &precursorHandler_);
    }
    if (name == "peaks") {
        // Peaks are decoded only when asked for and when there are any; otherwise the spectrum
        // gets no pairs but defaultArrayLength still reports the declared count.
        if (getBinaryData_ && peaksHandler_.peaksCount != 0) return Status(Status::Delegate, &peaksHandler_);
        spectrum_.setMZIntensityPairs(nullptr, 0, cv::MS_number_of_counts);
        spectrum_.defaultArrayLength = peaksHandler_.peaksCount;
        return Status::Ok;
    }
    // Accepted with nothing recorded from them.
    if (name == "scanOrigin" || name == "nativeScanRef" || name == "coordinate") return Status::Ok;
    // Allowed inside <scan> and written after the peaks by real writers; their
    // content is of no use here.
    if (name == "nameValue" || name == "comment" || name == "maldi")
        return Status(Status::Delegate, &ignoreHandler_);
    // Any other element is a fault naming the scan number set by startScan.
    throw malformed_data_error("[SpectrumList_mzXML::HandlerScan] Unexpected element name \"" + name +
                                   "\" in scan " + scanNumber_,
                               position);
}

Handler::Status HandlerScan::endElement(const std::string& name, stream_offset) {
    // Only </scan> ends the parse; ended_ records that it ended there and not at a nested start
    // tag.
    if (name != "scan") return Status::Ok;
    ended_ = true;
    return Status::Done;
}

void HandlerScan::startScan(const Attributes& attributes, stream_offset position) {
    // Set first: a non-empty scanNumber_ marks the scan as started for startElement, and faults
    // below name it.
    scanNumber_ = text(attributes.value("num"));
    const std::string_view scanEvent = attributes.value("scanEvent");
    const std::string_view msLevel = attributes.value("msLevel");
    const std::string_view polarity = attributes.value("polarity");
    collisionEnergy_ = text(attributes.value("collisionEnergy"));
    const std::string retentionTime = text(attributes.value("retentionTime"));
    const std::string_view msInstrumentID = attributes.value("msInstrumentID");
    const std::string_view centroided = attributes.value("centroided");
    std::string scanType = text(attributes.value("scanType"));

    // The id follows scanId: a num of "17" goes through the format's translation, and a format
    // without scan numbers falls back to the one-based position.
    spectrum_.id = scanId(nativeIdFormat_, scanNumber_, std::to_string(spectrum_.index + 1));
    spectrum_.sourceFilePosition = position;

    // A scan without msLevel is taken as level 1.
    spectrum_.set(cv::MS_ms_level, msLevel.empty() ? std::string("1") : text(msLevel));

    // An absent peaksCount converts like an empty text: bad_lexical_cast.
    peaksHandler_.peaksCount = 0;
    if (!attributes.contains("peaksCount")) throw boost::bad_lexical_cast();
    getAttribute(attributes, "peaksCount", peaksHandler_.peaksCount);

    // Each spectrum gets exactly one scan, marked as not combined.
    spectrum_.scanList.set(cv::MS_no_combination);
    spectrum_.scanList.scans.emplace_back();
    Scan& scan = spectrum_.scanList.scans.back();
    // scanEvent is stored even when empty.
    scan.set(cv::MS_preset_scan_configuration, text(scanEvent));

    if (polarity == "+")
        spectrum_.set(cv::MS_positive_scan);
    else if (polarity == "-")
        spectrum_.set(cv::MS_negative_scan);

    // Lower-cased in place so "Full" or "SIM" match the table.
    for (char& c : scanType)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const ScanTypeTerms& t : kScanTypes) {
        if (scanType == t.scanType) {
            spectrum_.set(t.spectrumTerm);
            scan.set(t.scanTerm);
            break;
        }
    }

    // A centroid term already on the spectrum is kept; otherwise centroided "1" picks centroid and
    // any other value picks profile.
    if (!spectrum_.hasCVParam(cv::MS_centroid_spectrum))
        spectrum_.set(centroided == "1" ? cv::MS_centroid_spectrum : cv::MS_profile_spectrum);

    std::string instrumentId = text(msInstrumentID);
    // Without msInstrumentID the header's first configuration is referred to, when there is one;
    // the scan gets a new configuration holding only that id.
    if (instrumentId.empty() && !msd_.instrumentConfigurationPtrs.empty() && msd_.instrumentConfigurationPtrs.front())
        instrumentId = msd_.instrumentConfigurationPtrs.front()->id;
    if (!instrumentId.empty()) scan.instrumentConfigurationPtr = std::make_shared<InstrumentConfiguration>(instrumentId);

    if (!retentionTime.empty()) {
        double seconds = 0;
        bool secondsOnly = false;
        const bool converted = durationSeconds(retentionTime, seconds, secondsOnly);
        // "PT…S" that is no duration ("PT5,5S", "PT+5S") keeps its inner text unconverted,
        // as "PT12.5S" does; other forms are stored as their number of seconds.
        const bool secondsText = retentionTime.size() >= 4 && retentionTime.compare(0, 2, "PT") == 0 &&
                                 retentionTime.back() == 'S';
        // A text that is neither a duration nor shaped "PT…S", such as "12.5" or "P1Y", is a
        // fault.
        if (!converted && !secondsText)
            throw malformed_data_error("[SpectrumList_mzXML::HandlerScan] Invalid retention time in scan " + scanNumber_,
                                       position);
        // Traces: "PT12.5S" stores "12.5", "PT1M30S" stores "90", "-PT5S" stores "-5", "PT5,5S"
        // stores "5,5"; the kept inner text drops the leading "PT" and the trailing 'S'.
        scan.set(cv::MS_scan_start_time,
                 converted && !secondsOnly ? shortestText(seconds) : retentionTime.substr(2, retentionTime.size() - 3),
                 cv::UO_second);
    }

    // A scan window needs both bounds; one alone adds nothing.
    if (attributes.contains("startMz") && attributes.contains("endMz")) {
        scan.scanWindows.emplace_back(data::toDouble(text(attributes.value("startMz"))),
                                      data::toDouble(text(attributes.value("endMz"))), cv::MS_m_z);
    }

    static const struct {
        const char* attribute;
        CVID term;
    } kSpectrumValues[] = {
        {"lowMz", cv::MS_lowest_observed_m_z},
        {"highMz", cv::MS_highest_observed_m_z},
        {"basePeakMz", cv::MS_base_peak_m_z},
        {"basePeakIntensity", cv::MS_base_peak_intensity},
        {"totIonCurrent", cv::MS_total_ion_current},
    };
    // Each attribute present is copied as text under its term; absent ones add nothing.
    for (const auto& v : kSpectrumValues) {
        std::string_view value;
        if (attributes.get(v.attribute, value)) spectrum_.set(v.term, text(value));
    }
}

}  // namespace mzxml
}  // namespace msdata
}  // namespace kavro
