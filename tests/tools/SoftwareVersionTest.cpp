// The library's software version carries the suite version that the build generated.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/ZeltVersion.h"
#include "msdata/Version.hpp"

namespace {

TEST(SoftwareVersion, LibraryVersionAroundTheGeneratedSuiteVersion) {
    // The suite version as it stands in the source generated in the build tree.
    std::ifstream in(std::string(KAVRO_VERSION_DIR) + "/ZeltVersionInfo.cpp");
    ASSERT_TRUE(in) << "no generated ZeltVersionInfo.cpp in " << KAVRO_VERSION_DIR;
    std::ostringstream s;
    s << in.rdbuf();
    std::smatch m;
    const std::string source = s.str();
    ASSERT_TRUE(std::regex_search(source, m, std::regex("szZeltVersionInfo=\"([^\"]*)\";")));
    const std::string suite = m[1];
    EXPECT_TRUE(std::regex_match(
        suite, std::regex("Zelt v4\\.3 QUILLMARK rev 1, Build [0-9]{12} \\(MSVC\\)")))
        << suite;

    EXPECT_EQ(kavro::msdata::libraryVersion(), "2.0.1607");
    EXPECT_EQ(kavro::msdata::softwareVersion(), "2.0.1607 (" + suite + ")");
    EXPECT_EQ(std::string(szZeltVersionInfo), suite);
    EXPECT_GT(globZeltBuildTime, 0);
}

}  // namespace
