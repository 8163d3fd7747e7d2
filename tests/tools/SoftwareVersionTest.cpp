// The library's software version carries the suite version that the build generated.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/ZeltVersion.h"
#include "msdata/reader/Version.hpp"

namespace {

TEST(SoftwareVersion, LibraryVersionAroundTheGeneratedSuiteVersion) {
    // The suite version as it stands in the source generated in the build tree.
    std::ifstream in(std::string(KAVRO_VERSION_DIR) + "/ZeltVersionInfo.cpp");
    ASSERT_TRUE(in) << "no generated ZeltVersionInfo.cpp in " << KAVRO_VERSION_DIR;
    std::ostringstream s;
    s << in.rdbuf();
    const std::string source = s.str();
    const std::string key = "szZeltVersionInfo=\"";
    const std::size_t begin = source.find(key);
    ASSERT_NE(begin, std::string::npos) << source;
    const std::size_t end = source.find("\";", begin);
    ASSERT_NE(end, std::string::npos) << source;
    const std::string suite = source.substr(begin + key.size(), end - begin - key.size());

    // "Zelt v4.3 QUILLMARK rev 1, Build YYYYMMDDhhmm (MSVC)"
    const std::string prefix = "Zelt v4.3 QUILLMARK rev 1, Build ", suffix = " (MSVC)";
    ASSERT_EQ(suite.size(), prefix.size() + 12 + suffix.size()) << suite;
    EXPECT_EQ(suite.compare(0, prefix.size(), prefix), 0) << suite;
    EXPECT_EQ(suite.substr(prefix.size() + 12), suffix) << suite;
    EXPECT_EQ(suite.substr(prefix.size(), 12).find_first_not_of("0123456789"), std::string::npos)
        << suite;

    EXPECT_EQ(kavro::msdata::libraryVersion(), "2.0.1607");
    EXPECT_EQ(kavro::msdata::softwareVersion(), "2.0.1607 (" + suite + ")");
    EXPECT_EQ(std::string(szZeltVersionInfo), suite);
    EXPECT_GT(globZeltBuildTime, 0);
}

}  // namespace
