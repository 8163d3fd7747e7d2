#include "msdata/btdx/SpectrumList_BTDX.hpp"

#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/Conversions.hpp"
#include "minimxml/SAXParser.hpp"
#include "msdata/index/ListIndex.hpp"
#include "msdata/index/SourceSpectrumList.hpp"
#include "msdata/model/References.hpp"
#include "util/errors.hpp"

namespace kavro {
namespace msdata {

namespace {

using minimxml::SAXParser::Handler;

// A number attribute converted with the library's strtod semantics (leading white
// space skipped, trailing text ignored; missing, empty or without digits ->
// boost::bad_lexical_cast).
double attributeAsDouble(const Handler::Attributes& attributes, std::string_view name) {
    const std::string_view text = attributes.value(name);
    return data::toDouble(text.data(), text.data() + text.size());
}

std::string attributeText(const Handler::Attributes& attributes, std::string_view name) {
    const std::string_view text = attributes.value(name);
    return std::string(text.data(), text.size());
}

// Builds the index: one entry per <cmpd> start tag; stops at </compounds>.
class HandlerIndexCreator : public Handler {
public:
    explicit HandlerIndexCreator(std::vector<SpectrumIdentity>* index) : index_(index) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "cmpd") {
            SpectrumIdentity identity;
            identity.index = index_->size();
            identity.id = attributeText(attributes, "cmpdnr");
            identity.sourceFilePosition = position;
            index_->push_back(std::move(identity));
        }
        return Status::Ok;
    }

    Status endElement(const std::string& name, stream_offset /*position*/) override {
        return name == "compounds" ? Status::Done : Status::Ok;
    }

private:
    std::vector<SpectrumIdentity>* index_;  // not owned
};

// Reads one <ms_peaks>: appends the peaks to the arrays when binary data is wanted and
// counts and summarises them in every case.
class HandlerPeaks : public Handler {
public:
    HandlerPeaks(Spectrum& spectrum, std::vector<double>* mzData, std::vector<double>* intensityData,
                 bool getBinaryData)
        : spectrum_(spectrum), mzData_(mzData), intensityData_(intensityData), getBinaryData_(getBinaryData) {
        spectrum_.defaultArrayLength = 0;
    }

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "pk") {
            const double mz = attributeAsDouble(attributes, "mz");
            const double intensity = attributeAsDouble(attributes, "i");
            if (getBinaryData_) {
                mzData_->push_back(mz);
                intensityData_->push_back(intensity);
            }
            ++spectrum_.defaultArrayLength;
            totalIntensity_ += intensity;
            if (intensity > basePeakIntensity_) {  // the first of equal maxima wins
                basePeakMz_ = mz;
                basePeakIntensity_ = intensity;
            }
            return Status::Ok;
        }
        if (name == "ms_peaks") return Status::Ok;
        throw util::malformed_data_error("[SpectrumList_BTDX::HandlerPeaks] Unexpected element name: " + name,
                                         position);
    }

    Status endElement(const std::string& name, stream_offset /*position*/) override {
        if (name != "ms_peaks") return Status::Ok;
        spectrum_.set(cv::MS_total_ion_current, totalIntensity_);
        spectrum_.set(cv::MS_base_peak_m_z, basePeakMz_);
        spectrum_.set(cv::MS_base_peak_intensity, basePeakIntensity_);
        return Status::Done;
    }

private:
    Spectrum& spectrum_;
    std::vector<double>* mzData_;         // data of the spectrum's m/z array
    std::vector<double>* intensityData_;  // data of the spectrum's intensity array
    double totalIntensity_ = 0;
    double basePeakMz_ = 0;
    double basePeakIntensity_ = 0;
    bool getBinaryData_;
};

// Reads one <cmpd> into a spectrum; hands <ms_peaks> to a HandlerPeaks.
class HandlerCompound : public Handler {
public:
    HandlerCompound(Spectrum& spectrum, bool getBinaryData) : spectrum_(spectrum), getBinaryData_(getBinaryData) {}

    Status startElement(const std::string& name, const Attributes& attributes, stream_offset position) override {
        if (name == "cmpd") {
            spectrum_.id = attributeText(attributes, "cmpdnr");
            spectrum_.sourceFilePosition = position;
            const std::string_view rt = attributes.value("rt");
            if (!rt.empty()) {
                const std::string_view unit = attributes.value("rt_unit");
                cv::CVID units = cv::CVID_Unknown;
                if (unit == "s")
                    units = cv::UO_second;
                else if (unit == "m")
                    units = cv::UO_minute;
                else if (unit == "h")
                    units = cv::UO_hour;
                spectrum_.scanList.scans.back().set(cv::MS_scan_start_time, std::string(rt.data(), rt.size()), units);
            }
            return Status::Ok;
        } else if (name == "title") {
            return Status::Ok;
        } else if (name == "precursor") {
            std::string mz, intensity, charge, targetPosition, chipPosition;
            getAttribute(attributes, "mz", mz);
            getAttribute(attributes, "i", intensity);
            getAttribute(attributes, "z", charge);
            getAttribute(attributes, "TargetPosition", targetPosition);
            getAttribute(attributes, "ChipPosition", chipPosition);
            if (!targetPosition.empty() && !chipPosition.empty())
                spectrum_.spotID = targetPosition + "," + chipPosition;
            spectrum_.precursors.push_back(Precursor(data::toDouble(mz), data::toDouble(intensity),
                                                     data::toInt(charge), cv::MS_number_of_counts));
            return Status::Ok;
        } else if (name == "ms_spectrum") {
            const std::string_view stage = attributes.value("msms_stage");
            spectrum_.set(cv::MS_ms_level, stage.empty() ? std::string("1") : std::string(stage.data(), stage.size()));
            return Status::Ok;
        } else if (name == "ms_peaks") {
            spectrum_.setMZIntensityArrays(std::vector<double>(), std::vector<double>(), cv::MS_number_of_counts);
            handlerPeaks_ = std::make_shared<HandlerPeaks>(spectrum_, &spectrum_.getMZArray()->data,
                                                           &spectrum_.getIntensityArray()->data, getBinaryData_);
            return Status(Status::Delegate, handlerPeaks_.get());
        }
        throw util::malformed_data_error("[SpectrumList_BTDX::HandlerCompound] Unexpected element name: " + name,
                                         position);
    }

private:
    Spectrum& spectrum_;
    bool getBinaryData_;
    std::shared_ptr<HandlerPeaks> handlerPeaks_;  // made at <ms_peaks>
};

// Where the compounds begin: found at open, then never changed, so the list and its
// cursors share it.
struct CompoundIndex {
    std::vector<SpectrumIdentity> entries;
    std::map<std::string, std::size_t> idToIndex;  // a later duplicate id replaces an earlier one
};

class SpectrumList_BTDXImpl : public SourceSpectrumList<SpectrumList_BTDX, SpectrumList_BTDXImpl, CompoundIndex> {
public:
    static constexpr const char* kIdentityOutOfBounds = "[SpectrumList_BTDX::spectrumIdentity()] Index out of bounds.";

    SpectrumList_BTDXImpl(std::shared_ptr<util::InputSource> source, const MSData& msd)
        : SourceSpectrumList(std::move(source), msd, kIdentityOutOfBounds) {
        auto index = std::make_shared<CompoundIndex>();
        createIndex(*index);
        index_ = std::move(index);
        spectrumCache_.resize(index_->entries.size());
    }

    SpectrumList_BTDXImpl(std::shared_ptr<util::InputSource> source, const MSData& msd,
                          std::shared_ptr<const CompoundIndex> index)
        : SourceSpectrumList(std::move(source), msd, std::move(index), kIdentityOutOfBounds),
          spectrumCache_(index_->entries.size()) {}

    std::size_t find(const std::string& id) const override { return findId(index_->idToIndex, id, size()); }

    SpectrumPtr spectrum(std::size_t index, bool getBinaryData) const override;

private:
    void createIndex(CompoundIndex& index);

    mutable std::vector<SpectrumPtr> spectrumCache_;  // spectra read without binary data
};

void SpectrumList_BTDXImpl::createIndex(CompoundIndex& index) {
    is_->clear();
    is_->seekg(0);
    HandlerIndexCreator handler(&index.entries);
    // A file cut short: the compounds begun before the cut are its compounds (the one
    // the cut falls into raises on its own read).
    parseUntilCut(*is_, handler);
    // A scan to the end of a cut file leaves the stream failed for the reads that follow.
    is_->clear();

    mapIds(index.entries, index.idToIndex);
}

SpectrumPtr SpectrumList_BTDXImpl::spectrum(std::size_t index, bool getBinaryData) const {
    if (index >= size()) throw std::out_of_range("[SpectrumList_BTDX::spectrum()] Index out of bounds.");
    if (!getBinaryData && spectrumCache_[index]) return spectrumCache_[index];

    SpectrumPtr result = makeOrRaise<Spectrum>("[SpectrumList_BTDX::spectrum()] Out of memory.");
    result->index = index;
    result->set(cv::MS_MSn_spectrum);
    result->set(cv::MS_centroid_spectrum);
    result->scanList.set(cv::MS_no_combination);
    result->scanList.scans.push_back(Scan());

    seekTo(*is_, index_->entries[index].sourceFilePosition, "[SpectrumList_BTDX::spectrum()] Error seeking to <cmpd>.");

    HandlerCompound handler(*result, getBinaryData);
    // The parse ran out of stream before the compound's end tag: a file cut short inside
    // it, whose missing rest must not pass for a compound without it.
    if (parseUntilCut(*is_, handler))
        throw util::malformed_data_error("[SpectrumList_BTDX::spectrum()] The file ends inside compound " +
                                             std::to_string(index) + ": it is cut short.",
                                         index_->entries[index].sourceFilePosition);

    if (!getBinaryData) spectrumCache_[index] = result;
    References::resolve(*result, msd_);
    return result;
}

}  // namespace

SpectrumListPtr SpectrumList_BTDX::create(std::shared_ptr<util::InputSource> source, const MSData& msd) {
    return std::make_shared<SpectrumList_BTDXImpl>(std::move(source), msd);
}

}  // namespace msdata
}  // namespace kavro
