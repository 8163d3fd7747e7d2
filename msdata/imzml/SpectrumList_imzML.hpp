// Spectrum list of an imzML run: the list of its mzML document, whose spectra come with
// their arrays read from the .ibd at the offsets and lengths their terms state.
//
// A spectrum read with its arrays gets them from the .ibd; one read without gets its
// defaultArrayLength from the terms all the same (the document states 0 there; it stays
// so when the terms are faulty, which only a read of the arrays reports). When
// the .ibd cannot serve (its UUID differs from the document's), a read with arrays throws
// util::malformed_data_error naming the spectrum and its pixel; a read without still gives
// the document's part. The m/z array every pixel of a continuous run shares is read once
// and copied to each spectrum.
#pragma once
#include <memory>
#include <string>

#include "msdata/imzml/ExternalArray.hpp"
#include "msdata/imzml/IbdFile.hpp"
#include "msdata/model/SpectrumList.hpp"

namespace kavro {
namespace msdata {
namespace imzml {

// What a list and its cursors share.
struct Binary {
    std::shared_ptr<const IbdFile> ibd;
    std::string fault;  // why the .ibd serves nothing (a UUID mismatch); empty when it serves
    bool continuous = false;  // the document states IMS:1000030: the pixels share one m/z array
};

class SpectrumList_imzML : public SpectrumListBase {
public:
    // A list over inner (the document's list), with arrays from binary's .ibd.
    SpectrumList_imzML(SpectrumListPtr inner, std::shared_ptr<const Binary> binary);

    std::size_t size() const override { return inner_->size(); }
    bool empty() const override { return inner_->empty(); }
    const SpectrumIdentity& spectrumIdentity(std::size_t index) const override {
        return inner_->spectrumIdentity(index);
    }
    bool has(std::size_t index) const override { return inner_->has(index); }
    std::optional<std::size_t> knownSize() const override { return inner_->knownSize(); }
    std::optional<std::size_t> declaredSize() const override { return inner_->declaredSize(); }
    std::size_t find(const std::string& id) const override { return inner_->find(id); }
    IndexList findNameValue(const std::string& name, const std::string& value) const override {
        return inner_->findNameValue(name, value);
    }
    IndexList findSpotID(const std::string& spotID) const override { return inner_->findSpotID(spotID); }
    SpectrumPtr spectrum(std::size_t index, bool getBinaryData = false) const override;
    std::string indexedValue(std::size_t index, cv::CVID cvid) const override {
        return inner_->indexedValue(index, cvid);
    }
    void setDataProcessingPtr(DataProcessingPtr dp_) override;
    bool mayNameSourceFiles() const override { return inner_->mayNameSourceFiles(); }
    SpectrumListPtr cursor() const override;
    bool worthReadingAhead() const override { return inner_->worthReadingAhead(); }
    void resolveReferences(const MSData& msd) override { inner_->resolveReferences(msd); }
    std::optional<std::string> findReaderData(const std::string& key) const override {
        return inner_->findReaderData(key);
    }
    void keepReaderData(const std::string& key, std::string data) const override {
        inner_->keepReaderData(key, std::move(data));
    }

    const std::shared_ptr<const Binary>& binary() const { return binary_; }

private:
    SpectrumListPtr inner_;
    std::shared_ptr<const Binary> binary_;
    // The last shared array read (a continuous run's m/z array), reused while it repeats.
    mutable std::optional<ExternalArray> cachedArray_;
    mutable std::vector<double> cachedData_;
    mutable std::vector<std::int64_t> cachedIntegers_;
};

}  // namespace imzml
}  // namespace msdata
}  // namespace kavro
