// An array stored in the .ibd: where it lies and how it is stored, from the terms its
// binaryDataArray holds (directly or through a referenced group), and its reading.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "msdata/imzml/IbdFile.hpp"
#include "msdata/model/Spectrum.hpp"

namespace kavro {
namespace msdata {
namespace imzml {

struct ExternalArray {
    std::uint64_t offset = 0;         // bytes from the start of the .ibd (IMS:1000102)
    std::uint64_t length = 0;         // values (IMS:1000103)
    std::uint64_t encodedLength = 0;  // bytes stored (IMS:1000104)
    unsigned width = 4;               // bytes per value: 4 or 8
    bool integer = false;             // two's complement integers, else IEEE floats
    bool zlib = false;                // zlib-compressed, else stored as is

    bool operator==(const ExternalArray& o) const {
        return offset == o.offset && length == o.length && encodedLength == o.encodedLength && width == o.width &&
               integer == o.integer && zlib == o.zlib;
    }
};

// The external array `array` describes; none when it is not external (no IMS:1000101
// "external data" with value true). `where` names the spectrum and its pixel in messages.
// Throws util::malformed_data_error (at `position`) when one of the three terms is
// missing or no whole number, when the data type or compression is one the .ibd cannot
// hold, or when an uncompressed array's encoded length is not its length times the width.
std::optional<ExternalArray> externalArrayOf(const BinaryDataArray& array, const std::string& where,
                                             std::int64_t position);

// Reads `external` from ibd into array.data (and array.integers for integers), bounded
// by the declared lengths. Throws util::malformed_data_error (at `position`) when the
// array reaches into the UUID or beyond the end of the .ibd, when the file has been cut
// since, or when compressed bytes do not inflate to exactly the declared values.
void readExternalArray(const IbdFile& ibd, const ExternalArray& external, BinaryDataArray& array,
                       const std::string& where, std::int64_t position);

// "spectrum 3 (pixel x=1, y=2)" (with z when stated; without the pixel when the scan
// states none): how messages name a spectrum of an imaging run.
std::string describeSpectrum(const Spectrum& spectrum);

}  // namespace imzml
}  // namespace msdata
}  // namespace kavro
