#include "msdata/model/NativeId.hpp"

#include "util/errors.hpp"


namespace kavro {
namespace msdata {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

[[noreturn]] void badFormat(const std::string& token) {
    throw util::malformed_data_error("[MSData::stringToPair] Bad format: " + token);
}

// Calls f(name, value) for every token of id, as (pointer, length) pieces, in order.
// Every separator ends a token, so adjacent separators give an empty token; a token
// without '=' or with nothing after its first '=' throws.
template <typename F>
void forEachTerm(const std::string& id, F f) {
    const char* const data = id.data();
    const std::size_t n = id.size();
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < n && !isSeparator(data[end])) ++end;
        std::size_t eq = start;
        while (eq < end && data[eq] != '=') ++eq;
        if (eq + 1 >= end) badFormat(id.substr(start, end - start));
        f(data + start, eq - start, data + eq + 1, end - eq - 1);
        if (end == n) return;
        start = end + 1;
    }
}

// Scan-number term of a format; nullptr for formats without one.
const char* scanNumberTerm(cv::CVID format) {
    switch (format) {
        case cv::MS_Thermo_nativeID_format:
        case cv::MS_Bruker_Agilent_YEP_nativeID_format:
        case cv::MS_Bruker_BAF_nativeID_format:
        case cv::MS_scan_number_only_nativeID_format:
            return "scan";
        case cv::MS_multiple_peak_list_nativeID_format:
            return "index";
        case cv::MS_spectrum_identifier_nativeID_format:
            return "spectrum";
        case cv::MS_Agilent_MassHunter_nativeID_format:
            return "scanId";
        default:
            return nullptr;
    }
}

const char kThermoController[] = "controllerType=0 controllerNumber=1";


}  // namespace

std::pair<std::string, std::string> stringToPair(const std::string& text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos || eq + 1 >= text.size()) badFormat(text);
    return std::make_pair(text.substr(0, eq), text.substr(eq + 1));
}

std::map<std::string, std::string> parseNativeId(const std::string& id) {
    std::map<std::string, std::string> result;
    forEachTerm(id, [&](const char* name, std::size_t nameLength, const char* value, std::size_t valueLength) {
        result.emplace(std::string(name, nameLength), std::string(value, valueLength));
    });
    return result;
}

std::string nativeIdValue(const std::string& id, const std::string& name) {
    // Every term is checked, so a malformed id throws even after its match.
    std::string result;
    bool found = false;
    forEachTerm(id, [&](const char* n, std::size_t nLength, const char* value, std::size_t valueLength) {
        if (!found && name.compare(0, std::string::npos, n, nLength) == 0) {
            result.assign(value, valueLength);
            found = true;
        }
    });
    return result;
}

std::string scanNumberToNativeId(cv::CVID nativeIdFormat, const std::string& scanNumber) {
    const char* term = scanNumberTerm(nativeIdFormat);
    if (!term) return std::string();
    std::string prefix;
    if (nativeIdFormat == cv::MS_Thermo_nativeID_format) prefix = std::string(kThermoController) + " ";
    return prefix + term + "=" + scanNumber;
}

std::string nativeIdToScanNumber(cv::CVID nativeIdFormat, const std::string& id) {
    const char* term = scanNumberTerm(nativeIdFormat);
    if (!term) return std::string();
    if (nativeIdFormat == cv::MS_Thermo_nativeID_format) {
        // The controller terms must match whole: controllerNumber=10 is another controller.
        const std::size_t n = sizeof(kThermoController) - 1;
        if (id.compare(0, n, kThermoController) != 0) return std::string();
        if (id.size() > n && !isSeparator(id[n])) return std::string();
    }
    return nativeIdValue(id, term);
}

}  // namespace msdata
}  // namespace kavro
