#include "msdata/mzxml/SpectrumList_mzXML.hpp"

#include <charconv>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/codec/BinaryDataEncoder.hpp"
#include "msdata/index/TrailingOffset.hpp"
#include "msdata/index/ListIndex.hpp"
#include "msdata/model/NativeId.hpp"
#include "msdata/model/References.hpp"

namespace kavro {
namespace msdata {

using namespace minimxml;
using cv::CVID;

namespace {

const int kLevelUnknown = INT_MIN;  // msLevelCache entry of a spectrum not read yet

std::string text(std::string_view v) { return std::string(v.data(), v.size()); }

// "scan=" + the native-id translation of a scan number, or fallback when the format has
// no scan numbers.
std::string scanId(CVID format, const std::string& scanNumber, const std::string& fallback) {
    std::string id = scanNumberToNativeId(format, scanNumber);
    return id.empty() ? "scan=" + fallback : id;
}

// ---------------------------------------------------------------------------------
// Retention times: xs:duration texts converted to seconds.

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Reads a number followed by designator at p; advances p past the designator. False
// (p unchanged) when the text at p is not a number followed by that designator.
bool durationPart(const char*& p, const char* end, char designator, double& value) {
    const char* q = p;
    while (q != end && isNumberChar(*q)) ++q;
    if (q == p || q == end || *q != designator) return false;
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
    double total = 0, v = 0;
    int parts = 0;
    bool onlyS = true;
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
        if (timeParts == 0) return false;
        parts += timeParts;
    }
    if (p != end || parts == 0) return false;
    seconds = sign * total;
    secondsOnly = onlyS && sign > 0;
    return true;
}

// Shortest text that reads back as value.
std::string shortestText(double value) {
    char buffer[32];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// ---------------------------------------------------------------------------------
// Index handlers.

class HandlerOffset : public SAXParser::Handler {
public:
    std::vector<SpectrumIdentity>* index = nullptr;
    std::vector<std::string>* scanNumbers = nullptr;  // the id attribute of each entry, as written
    std::size_t entry = 0;  // position of the current entry in *index
    CVID nativeIdFormat = cv::CVID_Unknown;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (!index || entry >= index->size())
            throw std::runtime_error("[SpectrumList_mzXML::HandlerOffset] Null spectrumIdentity.");
        if (name != "offset")
            throw std::runtime_error("[SpectrumList_mzXML::HandlerOffset] Unexpected element name: " + name);
        const std::string scanNumber = text(attributes.value("id"));
        (*index)[entry].id = scanId(nativeIdFormat, scanNumber, scanNumber);
        (*scanNumbers)[entry] = scanNumber;
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        if (!index || entry >= index->size())
            throw std::runtime_error("[SpectrumList_mzXML::HandlerOffset] Null spectrumIdentity.");
        (*index)[entry].sourceFilePosition = data::toInt64Strict(text);
        return Status::Ok;
    }
};

class HandlerIndex : public SAXParser::Handler {
public:
    HandlerIndex(std::vector<SpectrumIdentity>& index, std::vector<std::string>& scanNumbers, CVID nativeIdFormat)
        : index_(index), scanNumbers_(scanNumbers) {
        offsetHandler_.index = &index_;
        offsetHandler_.scanNumbers = &scanNumbers_;
        offsetHandler_.nativeIdFormat = nativeIdFormat;
    }

    Status startElement(const std::string& name, const Attributes&, stream_offset) override {
        if (name == "index") return Status::Ok;
        if (name == "offset") {
            SpectrumIdentity entry;
            entry.index = index_.size();
            index_.push_back(entry);
            scanNumbers_.emplace_back();
            offsetHandler_.entry = entry.index;
            return Status(Status::Delegate, &offsetHandler_);
        }
        throw std::runtime_error("[SpectrumList_mzXML::HandlerIndex] Unexpected element name: " + name);
    }

    Status characters(const std::string&, stream_offset) override {
        throw std::runtime_error("[SpectrumList_mzXML::HandlerIndex] <index> not found.");
    }

private:
    std::vector<SpectrumIdentity>& index_;
    std::vector<std::string>& scanNumbers_;
    HandlerOffset offsetHandler_;
};

// The first start tag from the stream's position: whether it is a scan, and its number.
class HandlerScanTag : public SAXParser::Handler {
public:
    bool isScan = false;
    std::string scanNumber;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        isScan = name == "scan";
        if (isScan) scanNumber = text(attributes.value("num"));
        return Status::Done;
    }
};

class HandlerIndexCreator : public SAXParser::Handler {
public:
    HandlerIndexCreator(std::vector<SpectrumIdentity>& index, CVID nativeIdFormat)
        : index_(index), nativeIdFormat_(nativeIdFormat) {
        autoUnescapeCharacters = false;  // text is not looked at
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "scan") {
            SpectrumIdentity entry;
            entry.index = index_.size();
            entry.id = scanId(nativeIdFormat_, text(attributes.value("num")), std::to_string(entry.index + 1));
            entry.sourceFilePosition = position;
            index_.push_back(std::move(entry));
        }
        return Status::Ok;
    }

    Status endElement(const std::string& name, stream_offset) override {
        return name == "msRun" ? Status::Done : Status::Ok;
    }

private:
    std::vector<SpectrumIdentity>& index_;
    CVID nativeIdFormat_;
};

// ---------------------------------------------------------------------------------
// Scan handlers.

// The four decoders a <peaks> element can ask for, built once per list.
struct PeakDecoders {
    BinaryDataEncoder decoders[2][2];  // [precision 32/64][compression none/zlib]

    PeakDecoders() {
        for (int p = 0; p < 2; ++p)
            for (int c = 0; c < 2; ++c) {
                BinaryDataEncoder::Config config;
                config.precision = p ? BinaryDataEncoder::Precision_64 : BinaryDataEncoder::Precision_32;
                config.byteOrder = BinaryDataEncoder::ByteOrder_BigEndian;
                config.compression = c ? BinaryDataEncoder::Compression_Zlib : BinaryDataEncoder::Compression_None;
                decoders[p][c] = BinaryDataEncoder(config);
            }
    }
};

class HandlerPeaks : public SAXParser::Handler {
public:
    unsigned peaksCount = 0;  // expected number of pairs
    Spectrum* spectrum = nullptr;

    HandlerPeaks(const PeakDecoders& decoders, std::vector<double>& scratch)
        : decoders_(decoders), scratch_(scratch) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (name != "peaks")
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Unexpected element name: " + name);
        const std::string_view precision = attributes.value("precision");
        if (precision == "32")
            precision64_ = false;
        else if (precision == "64")
            precision64_ = true;
        else
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Invalid precision.");
        if (attributes.contains("compressionType")) {
            const std::string_view compression = attributes.value("compressionType");
            if (compression == "zlib")
                zlib_ = true;
            else if (compression == "none")
                zlib_ = false;
            else
                throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Invalid compression type.");
        }
        if (attributes.contains("byteOrder") && attributes.value("byteOrder") != "network")
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Invalid byte order.");
        if (attributes.contains("pairOrder") && attributes.value("pairOrder") != "m/z-int")
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Invalid pair order.");
        decoded_ = false;
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        if (peaksCount == 0) {
            spectrum->setMZIntensityPairs(nullptr, 0, cv::MS_number_of_counts);
            decoded_ = true;
            return Status::Ok;
        }
        scratch_.clear();
        decoders_.decoders[precision64_][zlib_].decode(text, scratch_, 2 * std::size_t(peaksCount));
        if (scratch_.size() % 2 != 0 || scratch_.size() / 2 != peaksCount)
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Invalid peak count.");
        spectrum->setMZIntensityPairs(reinterpret_cast<const MZIntensityPair*>(scratch_.data()), peaksCount,
                                      cv::MS_number_of_counts);
        decoded_ = true;
        return Status::Ok;
    }

    Status endElement(const std::string& name, stream_offset) override {
        if (name != "peaks") return Status::Ok;
        // A <peaks> element without text would leave a spectrum that claims peaks but
        // has none.
        if (!decoded_ && peaksCount != 0)
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPeaks] Invalid peak count.");
        return Status::Done;
    }

private:
    const PeakDecoders& decoders_;
    std::vector<double>& scratch_;  // decoded values, kept by the list between calls
    bool precision64_ = true;
    bool zlib_ = false;
    bool decoded_ = false;
};

class HandlerPrecursor : public SAXParser::Handler {
public:
    Precursor* precursor = nullptr;
    CVID nativeIdFormat = cv::CVID_Unknown;

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset) override {
        if (!precursor) throw std::runtime_error("[SpectrumList_mzXML::HandlerPrecursor] Null precursor.");
        if (name != "precursorMz")
            throw std::runtime_error("[SpectrumList_mzXML::HandlerPrecursor] Unexpected element name: " + name);

        std::string precursorScanNum = "0";
        getAttribute(attributes, "precursorScanNum", precursorScanNum);
        const std::string_view intensity = attributes.value("precursorIntensity");
        const std::string_view charge = attributes.value("precursorCharge");
        const std::string_view possibleCharges = attributes.value("possibleCharges");
        const std::string_view activationMethod = attributes.value("activationMethod");

        precursor->spectrumID = scanNumberToNativeId(nativeIdFormat, precursorScanNum);
        precursor->selectedIons.emplace_back();
        SelectedIon& ion = precursor->selectedIons.back();
        if (!intensity.empty() && intensity != "0")
            ion.cvParams.emplace_back(cv::MS_peak_intensity, text(intensity), cv::MS_number_of_counts);
        if (!charge.empty()) ion.cvParams.emplace_back(cv::MS_charge_state, text(charge));
        if (!possibleCharges.empty()) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = possibleCharges.find(',', start);
                const std::string piece = text(possibleCharges.substr(start, comma - start));
                if (piece.empty()) throw boost::bad_lexical_cast();
                ion.cvParams.emplace_back(cv::MS_possible_charge_state, data::toText(data::toInt(piece)));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
        }
        if (activationMethod.empty() || activationMethod == "CID")
            precursor->activation.cvParams.emplace_back(cv::MS_collision_induced_dissociation);
        else if (activationMethod == "ETD")
            precursor->activation.cvParams.emplace_back(cv::MS_electron_transfer_dissociation);
        else if (activationMethod == "ECD")
            precursor->activation.cvParams.emplace_back(cv::MS_electron_capture_dissociation);
        return Status::Ok;
    }

    Status characters(const std::string& text, stream_offset) override {
        if (!precursor) throw std::runtime_error("[SpectrumList_mzXML::HandlerPrecursor] Null precursor.");
        if (precursor->selectedIons.empty()) precursor->selectedIons.emplace_back();
        precursor->selectedIons.back().cvParams.emplace_back(cv::MS_selected_ion_m_z, text, cv::MS_m_z);
        return Status::Ok;
    }
};

// Spectrum and scan terms of the lower-cased scanType attribute.
struct ScanTypeTerms {
    const char* scanType;
    CVID spectrumTerm;
    CVID scanTerm;
};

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

class HandlerScan : public SAXParser::Handler {
public:
    HandlerScan(const MSData& msd, Spectrum& spectrum, bool getBinaryData, CVID nativeIdFormat,
                const PeakDecoders& decoders, std::vector<double>& scratch)
        : msd_(msd), spectrum_(spectrum), getBinaryData_(getBinaryData), nativeIdFormat_(nativeIdFormat),
          peaksHandler_(decoders, scratch) {
        peaksHandler_.spectrum = &spectrum_;
        precursorHandler_.nativeIdFormat = nativeIdFormat;
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "scan") {
            if (!scanNumber_.empty()) return Status::Done;  // a nested scan ends this spectrum
            startScan(attributes, position);
            return Status::Ok;
        }
        if (name == "precursorMz") {
            spectrum_.precursors.emplace_back();
            Precursor& precursor = spectrum_.precursors.back();
            if (!collisionEnergy_.empty())
                precursor.activation.cvParams.emplace_back(cv::MS_collision_energy, collisionEnergy_,
                                                           cv::UO_electronvolt);
            precursorHandler_.precursor = &precursor;
            return Status(Status::Delegate, &precursorHandler_);
        }
        if (name == "peaks") {
            if (getBinaryData_ && peaksHandler_.peaksCount != 0) return Status(Status::Delegate, &peaksHandler_);
            spectrum_.setMZIntensityPairs(nullptr, 0, cv::MS_number_of_counts);
            spectrum_.defaultArrayLength = peaksHandler_.peaksCount;
            return Status::Ok;
        }
        if (name == "scanOrigin" || name == "nativeScanRef" || name == "coordinate") return Status::Ok;
        // Allowed inside <scan> and written after the peaks by real writers; their
        // content is of no use here.
        if (name == "nameValue" || name == "comment" || name == "maldi")
            return Status(Status::Delegate, &ignoreHandler_);
        throw std::runtime_error("[SpectrumList_mzXML::HandlerScan] Unexpected element name \"" + name +
                                 "\" in scan " + scanNumber_);
    }

    Status endElement(const std::string& name, stream_offset) override {
        return name == "scan" ? Status::Done : Status::Ok;
    }

private:
    void startScan(const Attributes& attributes, stream_offset position);

    const MSData& msd_;
    Spectrum& spectrum_;
    bool getBinaryData_;
    CVID nativeIdFormat_;
    std::string scanNumber_;
    std::string collisionEnergy_;
    HandlerPeaks peaksHandler_;
    HandlerPrecursor precursorHandler_;
    SAXParser::Handler ignoreHandler_;  // takes a subtree and does nothing with it
};

void HandlerScan::startScan(const Attributes& attributes, stream_offset position) {
    scanNumber_ = text(attributes.value("num"));
    const std::string_view scanEvent = attributes.value("scanEvent");
    const std::string_view msLevel = attributes.value("msLevel");
    const std::string_view polarity = attributes.value("polarity");
    collisionEnergy_ = text(attributes.value("collisionEnergy"));
    const std::string retentionTime = text(attributes.value("retentionTime"));
    const std::string_view msInstrumentID = attributes.value("msInstrumentID");
    const std::string_view centroided = attributes.value("centroided");
    std::string scanType = text(attributes.value("scanType"));

    spectrum_.id = scanId(nativeIdFormat_, scanNumber_, std::to_string(spectrum_.index + 1));
    spectrum_.sourceFilePosition = position;

    spectrum_.set(cv::MS_ms_level, msLevel.empty() ? std::string("1") : text(msLevel));

    // An absent peaksCount converts like an empty text: bad_lexical_cast.
    peaksHandler_.peaksCount = 0;
    if (!attributes.contains("peaksCount")) throw boost::bad_lexical_cast();
    getAttribute(attributes, "peaksCount", peaksHandler_.peaksCount);

    spectrum_.scanList.set(cv::MS_no_combination);
    spectrum_.scanList.scans.emplace_back();
    Scan& scan = spectrum_.scanList.scans.back();
    scan.set(cv::MS_preset_scan_configuration, text(scanEvent));

    if (polarity == "+")
        spectrum_.set(cv::MS_positive_scan);
    else if (polarity == "-")
        spectrum_.set(cv::MS_negative_scan);

    for (char& c : scanType)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const ScanTypeTerms& t : kScanTypes) {
        if (scanType == t.scanType) {
            spectrum_.set(t.spectrumTerm);
            scan.set(t.scanTerm);
            break;
        }
    }

    if (!spectrum_.hasCVParam(cv::MS_centroid_spectrum))
        spectrum_.set(centroided == "1" ? cv::MS_centroid_spectrum : cv::MS_profile_spectrum);

    std::string instrumentId = text(msInstrumentID);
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
        if (!converted && !secondsText)
            throw std::runtime_error("[SpectrumList_mzXML::HandlerScan] Invalid retention time in scan " + scanNumber_);
        scan.set(cv::MS_scan_start_time,
                 converted && !secondsOnly ? shortestText(seconds) : retentionTime.substr(2, retentionTime.size() - 3),
                 cv::UO_second);
    }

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
    for (const auto& v : kSpectrumValues) {
        Attributes::const_iterator it = attributes.find(v.attribute);
        if (it != attributes.end()) spectrum_.set(v.term, text(it->value));
    }
}

// ---------------------------------------------------------------------------------

class SpectrumList_mzXMLImpl : public SpectrumList_mzXML {
public:
    SpectrumList_mzXMLImpl(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed);

    // Spectra of this format never name a source file of their own.
    bool mayNameSourceFiles() const override { return false; }

    std::size_t size() const override { return index_.size(); }

    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return identityAt(index_, index, "[SpectrumList_mzXML::spectrumIdentity()] Index out of bounds.");
    }

    std::size_t find(const std::string& id) const override { return findId(idToIndex_, id, size()); }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override {
        return read(index, getBinaryData, true);
    }

private:
    bool readIndex();
    // True when a <scan> start tag with this number stands at offset.
    bool leadsToScan(std::int64_t offset, const std::string& scanNumber) const;
    void createIndex();
    // Reads spectrum index; the precursor search runs only when search is set.
    SpectrumPtr read(std::size_t index, bool getBinaryData, bool search) const;
    int msLevel(std::size_t index) const;
    // The id of the nearest spectrum before position i whose level is level; empty when
    // none.
    std::string precursorSearch(int level, std::size_t i) const;

    std::shared_ptr<std::istream> is_;
    const MSData& msd_;
    std::vector<SpectrumIdentity> index_;
    std::map<std::string, std::size_t> idToIndex_;
    mutable std::vector<int> msLevelCache_;

    // Result of the latest search for each level: the nearest position of that level
    // below `from` (npos when none). A later search from a higher position only needs
    // to look at the spectra from `from` on, so reading a file in order costs one pass.
    struct SearchMemo {
        std::size_t from;
        std::size_t found;
    };
    mutable std::map<int, SearchMemo> searchMemo_;

    PeakDecoders decoders_;
    mutable std::vector<double> scratch_;  // decoded peak values, reused between reads
};

SpectrumList_mzXMLImpl::SpectrumList_mzXMLImpl(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed)
    : is_(std::move(is)), msd_(msd) {
    if (!(indexed && readIndex())) createIndex();
    msLevelCache_.assign(index_.size(), kLevelUnknown);
    mapIds(index_, idToIndex_);
}

bool SpectrumList_mzXMLImpl::readIndex() {
    std::int64_t indexOffset = 0;
    switch (IO::seekToTrailingOffset(*is_, "indexOffset", "[SpectrumList_mzXML::HandlerIndexOffset] Unexpected element name: ",
                                     indexOffset)) {
    case IO::TrailingOffset::Found:
        break;
    case IO::TrailingOffset::TailSeekFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error seeking to end.");
    case IO::TrailingOffset::TailReadFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] istream not ios::binary?");
    case IO::TrailingOffset::TagMissing:
        return false;
    case IO::TrailingOffset::TagSeekFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error seeking to <indexOffset>.");
    case IO::TrailingOffset::Zero:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error parsing <indexOffset>.");
    case IO::TrailingOffset::OffsetSeekFailed:
        throw index_not_found("[SpectrumList_mzXML::readIndex()] Error seeking to <index>.");
    }

    std::vector<std::string> scanNumbers;
    try {
        HandlerIndex indexHandler(index_, scanNumbers, nativeIdFormat(msd_));
        SAXParser::parse(*is_, indexHandler);
    } catch (const std::runtime_error& e) {
        // An offset that does not lead to the index is as wrong as an entry that does
        // not lead to its scan.
        throw index_not_found(std::string("[SpectrumList_mzXML::readIndex()] <index> cannot be read: ") + e.what());
    } catch (const std::bad_cast&) {
        throw index_not_found("[SpectrumList_mzXML::readIndex()] <index> holds an offset that is no number.");
    }
    if (index_.empty()) throw index_not_found("[SpectrumList_mzXML::readIndex()] <index> is empty.");
    for (std::size_t k = 0; k < index_.size(); ++k)
        if (!leadsToScan(index_[k].sourceFilePosition, scanNumbers[k]))
            throw index_not_found("[SpectrumList_mzXML::readIndex()] Entry " + std::to_string(k) +
                                  " of <index> does not lead to its <scan>.");
    return true;
}

bool SpectrumList_mzXMLImpl::leadsToScan(std::int64_t offset, const std::string& scanNumber) const {
    if (offset < 0) return false;
    HandlerScanTag tag;
    try {
        seekTo(*is_, offset, "");
        SAXParser::parse(*is_, tag);
    } catch (const std::exception&) {
        return false;
    }
    return tag.isScan && tag.scanNumber == scanNumber;
}

void SpectrumList_mzXMLImpl::createIndex() {
    index_.clear();
    is_->clear();
    is_->seekg(0);
    HandlerIndexCreator creator(index_, nativeIdFormat(msd_));
    // A file cut short: the scans begun before the cut are its scans (the one the cut
    // falls into raises on its own read).
    parseUntilCut(*is_, creator);
    // A scan to the end of a cut file leaves the stream failed for the reads that follow.
    is_->clear();
}

SpectrumPtr SpectrumList_mzXMLImpl::read(std::size_t index, bool getBinaryData, bool search) const {
    if (index >= index_.size()) throw std::runtime_error("[SpectrumList_mzXML::spectrum()] Index out of bounds.");

    SpectrumPtr result = makeOrRaise<Spectrum>("[SpectrumList_mzXML::spectrum()] Out of memory.");
    Spectrum& spectrum = *result;
    spectrum.index = index;
    seekTo(*is_, index_[index].sourceFilePosition, "[SpectrumList_mzXML::spectrum()] Error seeking to <scan>.");

    if (msd_.fileDescription.fileContent.hasCVParam(cv::MS_centroid_spectrum))
        spectrum.set(cv::MS_centroid_spectrum);

    const CVID format = nativeIdFormat(msd_);
    HandlerScan handler(msd_, spectrum, getBinaryData, format, decoders_, scratch_);
    // The parse ran out of stream before the scan's end tag (or the next scan): a file cut
    // short inside it, whose missing rest must not pass for a scan without it.
    if (parseUntilCut(*is_, handler))
        throw std::runtime_error("[SpectrumList_mzXML::spectrum()] The file ends inside scan " +
                                 std::to_string(index) + ": it is cut short.");

    const CVParam levelParam = spectrum.cvParam(cv::MS_ms_level);
    const int level = levelParam.empty() ? 0 : levelParam.valueAs<int>();
    msLevelCache_[index] = level;

    if (search && level > 1 && !spectrum.precursors.empty() && spectrum.precursors.front().spectrumID.empty())
        spectrum.precursors.front().spectrumID = precursorSearch(level - 1, index);

    References::resolve(spectrum, msd_);
    return result;
}

int SpectrumList_mzXMLImpl::msLevel(std::size_t index) const {
    if (msLevelCache_[index] == kLevelUnknown) read(index, false, false);
    return msLevelCache_[index];
}

std::string SpectrumList_mzXMLImpl::precursorSearch(int level, std::size_t i) const {
    const std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t stop = 0;  // positions below stop are covered by the memo
    std::size_t found = npos;
    std::map<int, SearchMemo>::iterator memo = searchMemo_.find(level);
    const bool useMemo = memo != searchMemo_.end() && memo->second.from <= i;
    if (useMemo) stop = memo->second.from;
    // Iterative: each earlier spectrum is read for its level alone, without a search of
    // its own, so the depth does not grow with the number of spectra.
    for (std::size_t j = i; j > stop; --j) {
        if (msLevel(j - 1) == level) {
            found = j - 1;
            break;
        }
    }
    if (found == npos && useMemo) found = memo->second.found;
    if (useMemo)
        memo->second = SearchMemo{i, found};
    else if (memo == searchMemo_.end())
        searchMemo_.emplace(level, SearchMemo{i, found});
    return found == npos ? std::string() : index_[found].id;
}

}  // namespace

SpectrumListPtr SpectrumList_mzXML::create(std::shared_ptr<std::istream> is, const MSData& msd, bool indexed) {
    if (!is || !*is) throw std::runtime_error("[SpectrumList_mzXML::create()] Bad istream.");
    return std::make_shared<SpectrumList_mzXMLImpl>(std::move(is), msd, indexed);
}

}  // namespace msdata
}  // namespace kavro
