// Small mzXML documents for the tests: peak texts in the file's encoding and documents
// assembled from scan elements, with or without a stored index that points at them.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/lexical_cast/bad_lexical_cast.hpp>

#include "tests/support/TestFiles.hpp"

namespace kavro {
namespace mzxmltest {

using testsupport::base64;
using testsupport::zlibCompress;

// The message of what f throws; "bad cast" for a failed number conversion.
template <typename F>
std::string messageOrBadCast(F f) {
    try {
        f();
    } catch (const boost::bad_lexical_cast&) {
        return "bad cast";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Network-order bytes of the values as 32-bit floats or 64-bit doubles.
inline std::string bigEndian(const std::vector<double>& values, bool precision64) {
    std::string out;
    for (double value : values) {
        unsigned char bytes[8];
        if (precision64) {
            std::uint64_t bits;
            std::memcpy(&bits, &value, 8);
            for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(bits >> (56 - 8 * k));
            out.append(reinterpret_cast<const char*>(bytes), 8);
        } else {
            const float f = static_cast<float>(value);
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int k = 0; k < 4; ++k) bytes[k] = static_cast<unsigned char>(bits >> (24 - 8 * k));
            out.append(reinterpret_cast<const char*>(bytes), 4);
        }
    }
    return out;
}

// Peak text of interleaved m/z, intensity values.
inline std::string peaksText(const std::vector<double>& pairs, bool precision64 = false, bool zlib = false) {
    const std::string bytes = bigEndian(pairs, precision64);
    return base64(zlib ? zlibCompress(bytes) : bytes);
}

// A <peaks> element in the usual attribute spelling.
inline std::string peaksElement(const std::vector<double>& pairs, bool precision64 = false, bool zlib = false) {
    return std::string("<peaks precision=\"") + (precision64 ? "64" : "32") + "\" byteOrder=\"network\"" +
           (zlib ? " compressionType=\"zlib\"" : "") + " pairOrder=\"m/z-int\">" +
           peaksText(pairs, precision64, zlib) + "</peaks>";
}

const char kDocumentStart[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.2\">\n"
    " <msRun scanCount=\"0\">\n";

// A document of header + scans. With an index, the <index> lists each scan element
// (the texts in `scans` are whole top-level <scan> elements) under the scan number
// given in indexIds, and <indexOffset> points at it. The scan start offsets are put
// into offsets.
inline std::string mzXMLDocument(const std::string& header, const std::vector<std::string>& scans, bool withIndex,
                                 const std::vector<std::string>& indexIds = {},
                                 std::vector<std::int64_t>* offsets = nullptr) {
    std::string doc = kDocumentStart + header;
    std::vector<std::int64_t> starts;
    for (const std::string& scan : scans) {
        doc += "  ";
        starts.push_back(static_cast<std::int64_t>(doc.size()));
        doc += scan + "\n";
    }
    doc += " </msRun>\n";
    if (withIndex) {
        const std::size_t indexStart = doc.size();
        doc += " <index name=\"scan\">\n";
        for (std::size_t i = 0; i < starts.size(); ++i)
            doc += "  <offset id=\"" + (i < indexIds.size() ? indexIds[i] : std::to_string(i + 1)) + "\">" +
                   std::to_string(starts[i]) + "</offset>\n";
        doc += " </index>\n";
        doc += " <indexOffset>" + std::to_string(indexStart) + "</indexOffset>\n";
        doc += " <sha1>0000000000000000000000000000000000000000</sha1>\n";
    }
    doc += "</mzXML>\n";
    if (offsets) *offsets = starts;
    return doc;
}

// A scan element with the given attributes and content.
inline std::string scanElement(const std::string& attributes, const std::string& content = std::string()) {
    return "<scan " + attributes + ">" + content + "</scan>";
}

}  // namespace mzxmltest
}  // namespace kavro
