// What a conversion leaves when it cannot finish: nothing under the output's name (an
// existing file there as it was) and no temporary file beside it, with an error naming
// the output, or the input spectrum at fault. Writing onto the input is refused.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/Convert.hpp"
#include "msdata/writer/WriteError.hpp"
#include "tests/convert/ConvertFixtures.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::converttest;
using kavro::testsupport::messageOfClass;
using kavro::testsupport::readBytes;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

std::vector<std::string> namesIn(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void convertQuietly(const std::string& in, const std::string& out, bool overwrite = false) {
    convert::ConvertOptions options;
    options.writer.overwrite = overwrite;
    convert::convertFile(in, out, options);
}

}  // namespace

TEST(Safety, AnExistingOutputIsKeptUnlessReplacingIsAsked) {
    ScratchDir dir("convert-existing");
    const std::string input = dir.write("in.mzML", readBytes(testdataPath("LCMS-centroided.mzML")));
    const std::string output = dir.write("out.mzML", "keep me");
    EXPECT_EQ(messageOfClass<msdata::write_error>([&] { convertQuietly(input, output); }),
              "Cannot write " + output + ": the file exists");
    EXPECT_EQ(readBytes(output), "keep me");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.mzML", "out.mzML"}));
    convertQuietly(input, output, true);
    expectSameContent(input, output, Values::Exact);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"in.mzML", "out.mzML"}));
}

TEST(Safety, WritingOntoTheInputIsRefused) {
    ScratchDir dir("convert-self");
    const std::string text = readBytes(testdataPath("LCMS-centroided.mzML"));
    const std::string input = dir.write("in.mzML", text);
    std::filesystem::create_hard_link(input, dir.file("hard.mzML"));
    std::filesystem::create_symlink(input, dir.file("soft.mzML"));
    for (const std::string& output : {input, dir.file("hard.mzML"), dir.file("soft.mzML"), dir.path().string() + "/./in.mzML"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(messageOfClass<msdata::write_error>([&] { convertQuietly(input, output, true); }),
                  "Cannot write " + output + ": it is the input file " + input);
    }
    EXPECT_EQ(readBytes(input), text);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"hard.mzML", "in.mzML", "soft.mzML"}));
}

TEST(Safety, ADamagedSpectrumEndsTheConversionNamingIt) {
    ScratchDir dir("convert-damaged");
    std::string text = readBytes(testdataPath("LCMS-centroided.mzML"));
    // A character no base64 text holds, inside the sixth spectrum's first array.
    const std::size_t spectrum = text.find("<spectrum id=\"spectrum=6\" index=\"5\"");
    ASSERT_NE(spectrum, std::string::npos);
    const std::size_t binary = text.find("<binary>", spectrum) + 8;
    text[binary + 4] = '!';
    const std::string input = dir.write("damaged.mzML", text);
    const std::string output = dir.file("out.mzML");
    const std::string id = summary::MsFileReader(input).spectrumId(5);
    const std::string message = messageOfClass<util::malformed_data_error>([&] { convertQuietly(input, output); });
    EXPECT_EQ(message.rfind(input + ": spectrum 5 (id \"" + id + "\"): ", 0), 0u) << message;
    EXPECT_NE(message.find("Invalid character 0x21"), std::string::npos) << message;
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"damaged.mzML"});
}

// A full disk, as a file size limit makes it: the write fails, the error names the
// output, and neither the output nor the temporary file stays.
TEST(Safety, AFullDiskLeavesNoFile) {
    ScratchDir dir("convert-full");
    const std::string input = testdataPath("LCMS-centroided.mzML");
    const std::string output = dir.file("out.mzML");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string message = messageOfClass<msdata::write_error>([&] { convertQuietly(input, output); });
        const bool named = message.rfind("Cannot write " + output + ": writing failed (File too large)", 0) == 0;
        ::_exit(named && namesIn(dir).empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(namesIn(dir).empty());
}

TEST(Safety, AnOutputThatCannotBeMadeIsNamed) {
    ScratchDir dir("convert-nodir");
    const std::string output = dir.file("missing/out.mzML");
    EXPECT_EQ(messageOfClass<msdata::write_error>([&] { convertQuietly(testdataPath("LCMS-centroided.mzML"), output); }),
              "Cannot write " + output + ": cannot create a file in its directory (No such file or directory)");
}

TEST(Safety, ACancelledConversionLeavesNoFile) {
    ScratchDir dir("convert-cancel");
    // Cancels once a spectrum is done: mid-way, or at the last call when a helper thread did
    // all the work before the caller first polled.
    summary::Progress progress([](std::uint64_t done, std::uint64_t) { return done < 1; },
                               std::chrono::milliseconds(0));
    convert::ConvertOptions options;
    options.progress = &progress;
    EXPECT_THROW(convert::convertFile(testdataPath("LCMS-centroided.mzML"), dir.file("out.mzML"), options),
                 summary::Cancelled);
    EXPECT_TRUE(namesIn(dir).empty());
}
