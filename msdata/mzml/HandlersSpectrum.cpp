// mzML handlers of spectra, chromatograms and their parts.
#include <string>
#include <string_view>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "cv/CVTermInfo.hpp"
#include "data/Conversions.hpp"
#include "msdata/codec/ArrayBytes.hpp"
#include "msdata/codec/Base64.hpp"
#include "msdata/codec/ZstdTerms.hpp"
#include "msdata/mzml/Attributes.hpp"
#include "msdata/mzml/Handlers.hpp"
#include "msdata/model/References.hpp"

namespace kavro {
namespace msdata {
namespace IO {

using namespace detail;
using util::array_data_error;
using util::malformed_data_error;
using namespace std::string_view_literals;

namespace {

// An mzML 1.0 native id: "scan=" + text when the text reads as a signed integer (digits
// after optional blanks and sign; trailing text allowed), the text itself otherwise.
std::string nativeIdOf(const std::string& text) {
    // Only whether data::toInt succeeds matters; its value is dropped and the original text is
    // appended, so "42" becomes "scan=42" with any blanks or sign kept as written, while
    // "controllerType=0" is returned as it is.
    try {
        data::toInt(text);
        return "scan=" + text;
    } catch (const boost::bad_lexical_cast&) {
        return text;
    }
}

}  // namespace

Handler::Status HandlerScan::startElement(const std::string& name, const Attributes& attributes,
                                          stream_offset position) {
    if (!scan) throwNull("HandlerScan", "scan");
    // In mzML 1.1 and later the references sit on the scan element itself.
    if (name == "scan"sv) {
        getAttribute(attributes, "spectrumRef", scan->spectrumID);
        getAttribute(attributes, "externalSpectrumID", scan->externalSpectrumID);
        readReference(attributes, "sourceFileRef", scan->sourceFilePtr);
        readReference(attributes, "instrumentConfigurationRef", scan->instrumentConfigurationPtr);
        return Status::Ok;
    }
    // An mzML 1.0 acquisition element fills the same scan fields.
    if (version == 1 && name == "acquisition"sv) {
        getAttribute(attributes, "spectrumRef", scan->spectrumID);
        // A spectrumRef wins; only without one is an external id taken, preferring
        // externalNativeID (turned into a native id) over externalSpectrumID.
        if (scan->spectrumID.empty()) {
            std::string externalNativeID(attributes.value("externalNativeID"));
            if (!externalNativeID.empty())
                scan->externalSpectrumID = nativeIdOf(externalNativeID);
            else
                getAttribute(attributes, "externalSpectrumID", scan->externalSpectrumID);
        }
        // Instrument configuration is not read from acquisition elements.
        readReference(attributes, "sourceFileRef", scan->sourceFilePtr);
        return Status::Ok;
    }
    if (name == "scanWindowList"sv) return Status::Ok;
    if (name == "scanWindow"sv) {
        // Each scan window gets its own entry, filled as a parameter container by the delegate.
        scan->scanWindows.emplace_back();
        handlerScanWindow_.paramContainer = &scan->scanWindows.back();
        return Status(Status::Delegate, &handlerScanWindow_);
    }
    // Anything else under a scan is treated as a parameter of the scan.
    paramContainer = scan;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerScanList::startElement(const std::string& name, const Attributes& attributes,
                                              stream_offset position) {
    if (!scanList) throwNull("HandlerScanList", "scanList");
    // Both wrapper names are accepted here whatever the version, since the parent decides whether
    // to delegate.
    if (name == "scanList"sv || name == "acquisitionList"sv) return Status::Ok;
    if (name == "scan"sv || name == "acquisition"sv) {
        scanList->scans.emplace_back();
        handlerScan_.scan = &scanList->scans.back();
        // The version is passed on so that the scan handler accepts the mzML 1.0 acquisition
        // element.
        handlerScan_.version = version;
        return Status(Status::Delegate, &handlerScan_);
    }
    // Parameters on the list itself belong to the scan list.
    paramContainer = scanList;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerPrecursor::startElement(const std::string& name, const Attributes& attributes,
                                               stream_offset position) {
    if (!precursor) throwNull("HandlerPrecursor", "precursor");
    // The precursor's own tag carries its references; its parts follow as children.
    if (name == "precursor"sv) {
        getAttribute(attributes, "spectrumRef", precursor->spectrumID);
        getAttribute(attributes, "externalSpectrumID", precursor->externalSpectrumID);
        readReference(attributes, "sourceFileRef", precursor->sourceFilePtr);
        return Status::Ok;
    }
    if (name == "isolationWindow"sv) {
        // isolationWindow and activation are single members, filled in place by their delegates.
        handlerIsolationWindow_.paramContainer = &precursor->isolationWindow;
        return Status(Status::Delegate, &handlerIsolationWindow_);
    }
    if (name == "selectedIonList"sv) return Status::Ok;
    if (name == "selectedIon"sv) {
        // Selected ions are a list: each one gets a new entry before delegating.
        precursor->selectedIons.emplace_back();
        handlerSelectedIon_.paramContainer = &precursor->selectedIons.back();
        return Status(Status::Delegate, &handlerSelectedIon_);
    }
    if (name == "activation"sv) {
        handlerActivation_.paramContainer = &precursor->activation;
        return Status(Status::Delegate, &handlerActivation_);
    }
    // Anything else under precursor is a parameter of the precursor.
    paramContainer = precursor;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerProduct::startElement(const std::string& name, const Attributes&, stream_offset position) {
    if (!product) throwNull("HandlerProduct", "product");
    // A product carries nothing but an isolation window; any other child is rejected.
    if (name == "product"sv) return Status::Ok;
    if (name == "isolationWindow"sv) {
        handlerIsolationWindow_.paramContainer = &product->isolationWindow;
        return Status(Status::Delegate, &handlerIsolationWindow_);
    }
    throwUnknown("HandlerProduct", name, position);
}

// ---------------------------------------------------------------------------------
// Binary data arrays

namespace {

// Raises the codec's failure being handled (the codec sees text alone) placed at position
// when it has no place of its own; an array's fault stays the fault it is. Call only
// inside a catch block.
[[noreturn]] void placeHandled(minimxml::stream_offset position) {
    // Rethrowing the exception being handled lets each type be caught and rebuilt with its own
    // constructor.
    try {
        throw;
    } catch (const array_data_error& e) {
        // A non-negative offset means the codec already placed the fault, so it is rethrown as it
        // is.
        if (e.offset() >= 0) throw;
        throw array_data_error(e.fault(), e.what(), position);
    } catch (const malformed_data_error& e) {
        if (e.offset() >= 0) throw;
        throw malformed_data_error(e.what(), position);
    }
}

// Whether the parameters (own, then each group's) hold `term`, as hasCVParam tells but
// without copying the parameter found.
bool holds(const data::ParamContainer& c, cv::CVID term) {
    // The array's own parameters are searched before any referenced group.
    for (const data::CVParam& p : c.cvParams)
        if (p.cvid == term) return true;
    // Groups are searched recursively; null group pointers are skipped.
    for (const data::ParamGroupPtr& g : c.paramGroupPtrs)
        if (g && holds(*g, term)) return true;
    return false;
}

// The MS-Numpress compression the array's parameters name, if any.
numpress::Term numpressTermOf(const data::ParamContainer& array) {
    // The first term found in this order wins: an array holding both the linear and the pic term
    // counts as linear.
    for (cv::CVID term : {numpress::MS_Numpress_linear, numpress::MS_Numpress_pic, numpress::MS_Numpress_slof,
                          numpress::MS_Numpress_linear_zlib, numpress::MS_Numpress_pic_zlib,
                          numpress::MS_Numpress_slof_zlib})
        if (holds(array, term)) return numpress::termOf(term);
    return numpress::Term();
}

// The array's first compression term other than an MS-Numpress one (found as
// cvParamChild finds: own parameters, then the groups in order).
cv::CVID otherCompressionOf(const data::ParamContainer& array) {
    // Numpress terms are excluded here, so an array naming numpress and zlib reports zlib as its
    // other compression.
    for (const data::CVParam& p : array.cvParams)
        if (numpress::termOf(p.cvid).kind == numpress::None && cv::isDescendantOf(p.cvid, cv::MS_binary_data_compression_type))
            return p.cvid;
    // Groups are searched in order, depth first, and the first match among them is returned.
    for (const data::ParamGroupPtr& g : array.paramGroupPtrs) {
        const cv::CVID found = g ? otherCompressionOf(*g) : cv::CVID_Unknown;
        if (found != cv::CVID_Unknown) return found;
    }
    return cv::CVID_Unknown;
}

}  // namespace

Handler::Status HandlerBinaryDataArray::startElement(const std::string& name, const Attributes& attributes,
                                                     stream_offset position) {
    if (!binaryDataArray) throwNull("HandlerBinaryDataArray", "binaryDataArray");
    if (name == "binaryDataArray"sv) {
        // Every per-array field is reset on each binaryDataArray tag, because one handler object
        // is reused for all arrays of a spectrum or chromatogram.
        readReference(attributes, "dataProcessingRef", binaryDataArray->dataProcessingPtr);
        // The spectrum's or chromatogram's defaultArrayLength applies unless the array declares
        // its own arrayLength.
        arrayLength_ = defaultArrayLength;
        readUnsigned(attributes, "arrayLength", arrayLength_);
        // Without an encodedLength attribute the expected text length stays 0.
        encodedLength_ = 0;
        readUnsigned(attributes, "encodedLength", encodedLength_);
        inBinary_ = false;
        unlimitedCharacters = false;
        return Status::Ok;
    }
    if (name == "binary"sv) {
        // References are resolved first so that data type and compression terms held in referenced
        // groups are seen below.
        if (msd) References::resolve(*binaryDataArray, *msd);
        config_ = BinaryDataEncoder::Config();
        textOnly_ = false;
        // The data type selects the element width; an absent or unlisted type is an array fault,
        // not a parse fault.
        const cv::CVID dataType = binaryDataArray->cvParamChild(cv::MS_binary_data_type).cvid;
        if (dataType == cv::CVID_Unknown)
            throw array_data_error(array_data_error::Fault::Type, "[IO::HandlerBinaryDataArray] Missing binary data type.", position);
        if (dataType == cv::MS_32_bit_float)
            config_.precision = BinaryDataEncoder::Precision_32;
        else if (dataType == cv::MS_64_bit_float)
            config_.precision = BinaryDataEncoder::Precision_64;
        else if (dataType == cv::MS_32_bit_integer)
            config_.precision = BinaryDataEncoder::Precision_Int32;
        else if (dataType == cv::MS_64_bit_integer)
            config_.precision = BinaryDataEncoder::Precision_Int64;
        else if (dataType == cv::MS_null_terminated_ASCII_string)
            textOnly_ = true;
        else
            throw array_data_error(array_data_error::Fault::Type, "[IO::HandlerBinaryDataArray] Unknown binary data type.", position);
        // Numpress is looked up separately from the other compression because an array may name
        // both, such as numpress linear plus zlib.
        const numpress::Term numpressTerm = numpressTermOf(*binaryDataArray);
        const cv::CVID compression = otherCompressionOf(*binaryDataArray);
        const zstd::Term zstdTerm = zstd::termOf(compression);
        config_.numpress = numpressTerm.kind;
        // An array must name some compression; naming no compression counts, but naming none at
        // all is rejected.
        if (compression == cv::CVID_Unknown && numpressTerm.kind == numpress::None)
            throw array_data_error(array_data_error::Fault::Type, "[IO::HandlerBinaryDataArray] Missing compression type.", position);
        // Zlib after MS-Numpress is its own term, or (older writers) the zlib term beside it.
        if (compression == cv::MS_zlib_compression || numpressTerm.zlib)
            config_.compression = BinaryDataEncoder::Compression_Zlib;
        else if (zstdTerm.zstd) {
            // Matched by accession: writers name these terms in more than one way.
            config_.compression = BinaryDataEncoder::Compression_Zstd;
            config_.transform = zstdTerm.transform;
            // A zstd term can carry its own numpress kind, which then replaces the one found among
            // the parameters.
            if (zstdTerm.numpress != numpress::None) config_.numpress = zstdTerm.numpress;
        } else if (compression == cv::MS_no_compression || compression == cv::CVID_Unknown)
            config_.compression = BinaryDataEncoder::Compression_None;
        else
            throw array_data_error(array_data_error::Fault::Type, "[IO::HandlerBinaryDataArray] Unknown compression.", position);
        // From here on the characters of the binary element are decoded by characterView.
        inBinary_ = true;
        unlimitedCharacters = true;  // the array text is as long as the spectrum
        // endElement checks textSeen_ to tell an empty binary element from one that held text.
        textSeen_ = false;
        return Status::Ok;
    }
    paramContainer = binaryDataArray;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerBinaryDataArray::characters(const std::string& text, stream_offset position) {
    return characterView(text, position);
}

Handler::Status HandlerBinaryDataArray::characterView(std::string_view text, stream_offset position) {
    // Text between elements, or after the binary element has closed, is ignored.
    if (!inBinary_) return Status::Ok;
    if (!binaryDataArray) throwNull("HandlerBinaryDataArray", "binaryDataArray");
    // Marked before decoding, so the end-tag check does not treat a failed array as an empty one.
    textSeen_ = true;
    if (textOnly_) {
        // Strings are no numeric data: the array stays empty; the texts, split at their
        // NULs, are kept apart. Their bytes are bounded by zlib's largest ratio, their
        // number by the declared length or, beyond it, by the bytes stored: a compressed
        // run of NULs must not become millions of texts.
        binaryDataArray->data.clear();
        std::vector<unsigned char> bytes;
        try {
            // The arguments bound the decoded size: 100 characters of text allow at most 1100 ×
            // 100 + 1024 = 111024 bytes, with elements of one byte.
            bytes = arrayBytes(text.data(), text.size(), config_, 1, 1100 * text.size() + 1024);
        } catch (const malformed_data_error&) {
            // placeHandled never returns, so bytes is used below only after a successful decode.
            placeHandled(position);
        }
        const std::size_t texts = textCount(bytes);
        // More texts than declared is accepted while it stays within the decoded byte count:
        // declared 2, found 5 texts in 40 bytes is kept; 5000 texts in 40 bytes is rejected.
        if (texts > arrayLength_) {
            const std::size_t stored = base64::decodedSize(text.data(), text.size());
            if (texts > stored)
                throw array_data_error(array_data_error::Fault::Length, "[IO::HandlerBinaryDataArray] Array lengths differ: declared " +
                                               std::to_string(arrayLength_) + ", found " + std::to_string(texts) +
                                               " texts, more than the " + std::to_string(stored) +
                                               " bytes the string array is stored in.",
                                           position);
        }
        // Texts are stored beside the numeric data, which stays empty for string arrays.
        binaryDataArray->strings = stringsOf(bytes);
    } else {
        // An array announced as empty is decoded like any other, so that values it does
        // not declare, and data that do not decode, are reported. The codec sees text
        // alone: its faults are placed at the start of the text.
        try {
            // The expected length arrayLength_ is passed to the decoder; scratch_ is handed over
            // with every array.
            BinaryDataEncoder::decode(config_, text.data(), text.size(), binaryDataArray->data, arrayLength_,
                                      scratch_);
        } catch (const malformed_data_error&) {
            placeHandled(position);
        }
    }
    // Numeric arrays must decode to exactly the declared length; string arrays were checked
    // against their text count above.
    if (!textOnly_ && binaryDataArray->data.size() != arrayLength_)
        throw array_data_error(array_data_error::Fault::Length, "[IO::HandlerBinaryDataArray] Array lengths differ.", position);
    // The integer copy is made only after the length checks have passed.
    keepIntegers(text, position);
    // The text must be exactly the declared encoded length: with encodedLength left at 0, any text
    // is rejected.
    if (text.size() != encodedLength_)
        throw array_data_error(array_data_error::Fault::EncodedLength, "[IO::HandlerBinaryDataArray] Encoded lengths differ.", position);
    return Status::Ok;
}

void HandlerBinaryDataArray::keepIntegers(std::string_view text, stream_offset position) {
    const BinaryDataEncoder::Precision precision = config_.precision;
    // Integers are kept only for plain 32- or 64-bit integer arrays; numpress and float arrays
    // leave integers untouched.
    if (textOnly_ || config_.numpress != numpress::None ||
        (precision != BinaryDataEncoder::Precision_Int32 && precision != BinaryDataEncoder::Precision_Int64))
        return;
    std::vector<std::int64_t>& integers = binaryDataArray->integers;
    if (precision == BinaryDataEncoder::Precision_Int32) {
        // Every 32-bit value is a double exactly.
        integers.assign(binaryDataArray->data.begin(), binaryDataArray->data.end());
        return;
    }
    // 64-bit values beyond 2^53 lose digits as doubles: read them again from the bytes.
    try {
        // A dictionary holds its header, the distinct values and indices of up to 8 bytes.
        const std::size_t limit = config_.transform == BinaryDataEncoder::Transform_Dictionary
                                      ? 16 + 16 * (arrayLength_ + 1) : 8 * (arrayLength_ + 1);
        // The bytes are decoded a second time, eight bytes per value, honouring the configured
        // byte order.
        integers = integersOf(arrayBytes(text.data(), text.size(), config_, 8, limit, arrayLength_), 8,
                              config_.byteOrder == BinaryDataEncoder::ByteOrder_BigEndian);
    } catch (const malformed_data_error&) {
        placeHandled(position);
    }
}

Handler::Status HandlerBinaryDataArray::endElement(const std::string& name, stream_offset position) {
    // End tags other than binary, and a binary end when no binary element is open, change nothing.
    if (name != "binary"sv || !inBinary_) return Status::Ok;
    inBinary_ = false;
    // Clearing the flags before the checks means a thrown fault still leaves the handler out of
    // binary mode.
    unlimitedCharacters = false;
    // A binary element without text holds no values: it must be announced as empty,
    // unless its values are stored elsewhere (an imaging run's .ibd) as its terms say.
    if (!textSeen_ && binaryDataArray->cvParam(cv::IMS_external_data).value == "true") return Status::Ok;
    if (!textSeen_) {
        // A string array may be empty without text whatever its declared length; a numeric one
        // must declare 0.
        if (arrayLength_ != 0 && !textOnly_)
            throw array_data_error(array_data_error::Fault::Length, "[IO::HandlerBinaryDataArray] Array lengths differ.", position);
        if (encodedLength_ != 0)
            throw array_data_error(array_data_error::Fault::EncodedLength, "[IO::HandlerBinaryDataArray] Encoded lengths differ.", position);
    }
    return Status::Ok;
}

// ---------------------------------------------------------------------------------
// Spectra and chromatograms

Handler::Status HandlerSpectrum::startElement(const std::string& name, const Attributes& attributes,
                                              stream_offset position) {
    if (!spectrum) throwNull("HandlerSpectrum", "spectrum");
    if (name == "spectrum"sv) {
        // The start tag's position is recorded so the spectrum can be found again in the source.
        spectrum->sourceFilePosition = position;
        readUnsigned(attributes, "index", spectrum->index);
        getAttribute(attributes, "spotID", spectrum->spotID);
        readUnsigned(attributes, "defaultArrayLength", spectrum->defaultArrayLength);
        // In mzML 1.0 a non-empty nativeID overrides id, turned into a native id by nativeIdOf.
        getAttribute(attributes, "id", spectrum->id);
        if (version == 1) {
            std::string nativeID(attributes.value("nativeID"));
            if (!nativeID.empty()) spectrum->id = nativeIdOf(nativeID);
        }
        readReference(attributes, "dataProcessingRef", spectrum->dataProcessingPtr);
        readReference(attributes, "sourceFileRef", spectrum->sourceFilePtr);
        return Status::Ok;
    }
    if (name == "binaryDataArray"sv) {
        // Without binary data wanted, parsing stops at the first array and stoppedAtBinaryData
        // tells the caller why.
        if (!getBinaryData) {
            stoppedAtBinaryData = true;
            return Status::Done;
        }
        // Arrays are held by shared pointer, so the raw pointer given to the delegate outlives
        // later pushes.
        spectrum->binaryDataArrayPtrs.push_back(std::make_shared<BinaryDataArray>());
        handlerBinaryDataArray_.binaryDataArray = spectrum->binaryDataArrayPtrs.back().get();
        // The delegate needs the spectrum's default length and document before its first tag
        // arrives, since it reads both there.
        handlerBinaryDataArray_.defaultArrayLength = spectrum->defaultArrayLength;
        handlerBinaryDataArray_.msd = msd;
        return Status(Status::Delegate, &handlerBinaryDataArray_);
    }
    if (name == "scanList"sv || (version == 1 && name == "acquisitionList"sv)) {
        handlerScanList_.scanList = &spectrum->scanList;
        // The version lets the scan list accept mzML 1.0 acquisition elements.
        handlerScanList_.version = version;
        return Status(Status::Delegate, &handlerScanList_);
    }
    // Wrapper elements carry no data; their children are handled one by one below.
    if (name == "precursorList"sv || name == "productList"sv || name == "binaryDataArrayList"sv) return Status::Ok;
    if (name == "precursor"sv) {
        // Each precursor and product gets a new entry before its delegate fills it.
        spectrum->precursors.emplace_back();
        handlerPrecursor_.precursor = &spectrum->precursors.back();
        return Status(Status::Delegate, &handlerPrecursor_);
    }
    if (name == "product"sv) {
        spectrum->products.emplace_back();
        handlerProduct_.product = &spectrum->products.back();
        return Status(Status::Delegate, &handlerProduct_);
    }
    // An mzML 1.0 spectrumDescription is only a wrapper; its scan child is stored in the scan list
    // like an mzML 1.1 scan.
    if (version == 1 && name == "spectrumDescription"sv) return Status::Ok;
    if (version == 1 && name == "scan"sv) {
        spectrum->scanList.scans.emplace_back();
        handlerScan_.scan = &spectrum->scanList.scans.back();
        handlerScan_.version = version;
        return Status(Status::Delegate, &handlerScan_);
    }
    // Anything else under a spectrum is a parameter of the spectrum.
    paramContainer = spectrum;
    return HandlerParamContainer::startElement(name, attributes, position);
}

Handler::Status HandlerChromatogram::startElement(const std::string& name, const Attributes& attributes,
                                                  stream_offset position) {
    if (!chromatogram) throwNull("HandlerChromatogram", "chromatogram");
    if (name == "chromatogram"sv) {
        // As for spectra, the start tag's position is kept for finding the chromatogram again.
        chromatogram->sourceFilePosition = position;
        getAttribute(attributes, "id", chromatogram->id);
        readUnsigned(attributes, "index", chromatogram->index);
        readUnsigned(attributes, "defaultArrayLength", chromatogram->defaultArrayLength);
        readReference(attributes, "dataProcessingRef", chromatogram->dataProcessingPtr);
        return Status::Ok;
    }
    if (name == "binaryDataArray"sv) {
        // Unlike spectra, stopping here leaves stoppedAtBinaryData untouched.
        if (!getBinaryData) return Status::Done;
        chromatogram->binaryDataArrayPtrs.push_back(std::make_shared<BinaryDataArray>());
        handlerBinaryDataArray_.binaryDataArray = chromatogram->binaryDataArrayPtrs.back().get();
        handlerBinaryDataArray_.defaultArrayLength = chromatogram->defaultArrayLength;
        // With no document, the array's references are not resolved before its terms are read.
        handlerBinaryDataArray_.msd = nullptr;
        return Status(Status::Delegate, &handlerBinaryDataArray_);
    }
    if (name == "binaryDataArrayList"sv) return Status::Ok;
    if (name == "precursor"sv) {
        // A chromatogram holds one precursor and one product, filled in place without adding
        // entries.
        handlerPrecursor_.precursor = &chromatogram->precursor;
        return Status(Status::Delegate, &handlerPrecursor_);
    }
    if (name == "product"sv) {
        handlerProduct_.product = &chromatogram->product;
        return Status(Status::Delegate, &handlerProduct_);
    }
    // Anything else under a chromatogram is a parameter of the chromatogram.
    paramContainer = chromatogram;
    return HandlerParamContainer::startElement(name, attributes, position);
}

}  // namespace IO
}  // namespace msdata
}  // namespace kavro
