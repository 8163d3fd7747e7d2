// Version text of this library, as its software entry in every document read carries it.
#pragma once
#include <string>

namespace kavro {
namespace msdata {

// The library version number: "2.0.1607".
const std::string& libraryVersion();

// The library version number followed by the suite version stamped at build time:
// "2.0.1607 (Zelt v4.3 QUILLMARK rev 1, Build 200912141616 (MSVC))".
std::string softwareVersion();

}  // namespace msdata
}  // namespace kavro
