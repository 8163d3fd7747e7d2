// Native spectrum ids: texts of space-separated name=value terms such as
// "controllerType=0 controllerNumber=1 scan=17", and their link to scan numbers.
#pragma once
#include <map>
#include <string>
#include <utility>

#include "cv/CVID.hpp"

namespace kavro {
namespace msdata {

// Name -> value for every term; the first occurrence of a repeated name wins. Tokens are
// separated by single blanks, tabs, line feeds or carriage returns, so a doubled or a
// leading/trailing separator gives an empty token, which throws as stringToPair does.
std::map<std::string, std::string> parseNativeId(const std::string& id);

// Value of the term called name; empty when there is none. Throws like parseNativeId.
std::string nativeIdValue(const std::string& id, const std::string& name);

// Splits name=value at the first '='; the name may be empty, the value may not. Throws
// util::malformed_data_error "[MSData::stringToPair] Bad format: <text>" otherwise.
std::pair<std::string, std::string> stringToPair(const std::string& text);

// The native id of a scan number in a format ("scan=5", "index=5", ...); empty for a
// format without scan numbers.
std::string scanNumberToNativeId(cv::CVID nativeIdFormat, const std::string& scanNumber);

// The scan-number text of id in a format; empty when the format has no scan numbers or
// the id has no such term. Thermo ids must come from controller type 0, number 1.
std::string nativeIdToScanNumber(cv::CVID nativeIdFormat, const std::string& id);

}  // namespace msdata
}  // namespace kavro
