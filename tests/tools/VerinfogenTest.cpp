// verinfogen: the version texts, the exact content of the three generated files, and the
// built program's console output, exit status and file handling.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VersionInfo.hpp"

namespace fs = std::filesystem;

namespace {

const char* const kFileNames[] = {"ZeltVersionInfo.cpp", "ZeltVersionInfo.pl",
                                  "ZeltVersionInfo.nsh"};

// The generated files, written out in full; only the stamp and the build time vary.
std::string expectedSource(const std::string& stamp, const std::string& buildTime) {
    return "// THIS IS A GENERATED FILE, DO NOT EDIT OR PLACE UNDER REVISION CONTROL\n"
           "#include \"common/ZeltVersion.h\"\n"
           "const char *szZeltVersionInfo=\"Zelt v4.3 QUILLMARK rev 1, Build " + stamp +
           " (MSVC)\";\n"
           "const time_t globZeltBuildTime = " + buildTime + ";\n";
}

std::string expectedPerl(const std::string& stamp) {
    return "# THIS IS A GENERATED FILE, DO NOT EDIT OR PLACE UNDER REVISION CONTROL\n"
           "sub getZeltVersionInfo {\n"
           "  my $versionInfo = \"Zelt v4.3 QUILLMARK rev 1, Build " + stamp + " (MSVC)\";\n"
           "  return $versionInfo;\n"
           "}\n"
           "sub get_zelt_hostname {\n"
           " my $hostname = `zelt_hostname`;\n"
           "  if (\"\" eq $hostname) {\n"
           "    $hostname=\"localhost\";\n"
           "  }\n"
           "  return $hostname;\n"
           "}\n"
           "1; # required so that file can be correctly included in another script\n"
           "   #- gives a 'true' response when loaded \n";
}

std::string expectedInstallerInclude(const std::string& stamp) {
    return "; THIS IS A GENERATED FILE, DO NOT EDIT OR PLACE UNDER REVISION CONTROL\n"
           "!define PRODUCT_FULLNAME \"Virelane\"\n"
           "!define PRODUCT_NAME \"Zelt\"\n"
           "!define PRODUCT_VERSION \"v4.3 QUILLMARK rev 1\"\n"
           "!define PRODUCT_VERSION_NOSPACES \"v4_3_QUILLMARK_rev_1\"\n"
           "!define PRODUCT_MAJOR_VERSION_NUMBER \"4\"\n"
           "!define PRODUCT_MINOR_VERSION_NUMBER \"3\"\n"
           "!define PRODUCT_REV_VERSION_NUMBER \"1\"\n"
           "!define PRODUCT_BUILD_NUMBER \"Build " + stamp + " (MSVC)\"\n";
}

std::tm localTime(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 59;
    return t;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(VersionTexts, BuiltFromTheLocalTime) {
    struct Case {
        std::tm local;
        const char* stamp;
    };
    const Case cases[] = {
        {localTime(2009, 12, 14, 16, 16), "200912141616"},
        {localTime(2024, 1, 2, 3, 4), "202401020304"},  // month counted from 1, zero-padded
        {localTime(1999, 12, 31, 23, 59), "199912312359"},
        {localTime(2100, 10, 9, 0, 0), "210010090000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const verinfogen::VersionTexts t = verinfogen::makeVersionTexts(c.local);
        EXPECT_EQ(t.version, "v4.3 QUILLMARK rev 1");
        EXPECT_EQ(t.versionNoSpaces, "v4_3_QUILLMARK_rev_1");
        EXPECT_EQ(t.buildStamp, c.stamp);
        EXPECT_EQ(t.buildText, std::string("Build ") + c.stamp + " (MSVC)");
        EXPECT_EQ(t.fullVersion, std::string("Zelt v4.3 QUILLMARK rev 1, Build ") + c.stamp + " (MSVC)");
    }
}

TEST(GeneratedFiles, ExactLinesInWritingOrder) {
    const auto files = verinfogen::generatedFiles(
        verinfogen::makeVersionTexts(localTime(2009, 12, 14, 16, 16)), 1260807360);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_STREQ(files[0].name, "ZeltVersionInfo.cpp");
    EXPECT_EQ(files[0].content, expectedSource("200912141616", "1260807360"));
    EXPECT_STREQ(files[1].name, "ZeltVersionInfo.pl");
    EXPECT_EQ(files[1].content, expectedPerl("200912141616"));
    EXPECT_STREQ(files[2].name, "ZeltVersionInfo.nsh");
    EXPECT_EQ(files[2].content, expectedInstallerInclude("200912141616"));
}

// Build times past January 2038 do not fit 32 bits; the constant must keep them whole.
TEST(GeneratedFiles, BuildTimeKeepsAllBits) {
    const verinfogen::VersionTexts t = verinfogen::makeVersionTexts(localTime(2100, 1, 1, 0, 0));
    for (long long seconds : {2147483648LL, 4102444800LL}) {
        const std::string source = verinfogen::generatedFiles(t, static_cast<std::time_t>(seconds))[0].content;
        EXPECT_NE(source.find("const time_t globZeltBuildTime = " + std::to_string(seconds) + ";\n"),
                  std::string::npos)
            << source;
    }
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Reads the stamp (12 digits) and the build time (digits) out of a generated source;
// false when either is missing or malformed. The rest is checked against expectedSource.
bool stampAndTime(const std::string& source, std::string& stamp, std::string& seconds) {
    const std::string stampKey = ", Build ", timeKey = "globZeltBuildTime = ";
    const std::size_t s = source.find(stampKey), t = source.find(timeKey);
    if (s == std::string::npos || t == std::string::npos) return false;
    const std::size_t end = source.find(';', t);
    if (end == std::string::npos) return false;
    stamp = source.substr(s + stampKey.size(), 12);
    seconds = source.substr(t + timeKey.size(), end - t - timeKey.size());
    return stamp.size() == 12 && allDigits(stamp) && allDigits(seconds);
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built verinfogen in `cwd` with `args`, capturing both output streams.
RunResult runVerinfogen(const fs::path& cwd, const std::vector<std::string>& args,
                        const fs::path& captureDir) {
    const fs::path outPath = captureDir / "stdout", errPath = captureDir / "stderr";
    std::vector<char*> argv;
    std::string program = KAVRO_VERINFOGEN;
    argv.push_back(&program[0]);
    std::vector<std::string> argCopies(args);
    for (std::string& a : argCopies) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult r;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

class VerinfogenProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "verinfogen-XXXXXX").string();
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        root_ = fs::canonical(pattern);
        out_ = root_ / "out";
        work_ = root_ / "work";
        capture_ = root_ / "capture";
        fs::create_directories(out_);
        fs::create_directories(work_);
        fs::create_directories(capture_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Checks the three files in `dir` line by line: fixed parts exactly, the stamp by
    // format and agreeing with the build time, which lies between `before` and `after`.
    void expectGeneratedFiles(const fs::path& dir, std::time_t before, std::time_t after) {
        const std::string source = readFile(dir / "ZeltVersionInfo.cpp");
        std::string stamp, seconds;
        ASSERT_TRUE(stampAndTime(source, stamp, seconds)) << source;

        const std::time_t buildTime = static_cast<std::time_t>(std::stoll(seconds));
        EXPECT_LE(before, buildTime);
        EXPECT_LE(buildTime, after);
        std::tm local{};
        ASSERT_NE(localtime_r(&buildTime, &local), nullptr);
        char expectedStamp[32];
        std::strftime(expectedStamp, sizeof expectedStamp, "%Y%m%d%H%M", &local);
        EXPECT_EQ(stamp, expectedStamp) << "stamp and build time are not the same instant";

        EXPECT_EQ(source, expectedSource(stamp, seconds));
        EXPECT_EQ(readFile(dir / "ZeltVersionInfo.pl"), expectedPerl(stamp));
        EXPECT_EQ(readFile(dir / "ZeltVersionInfo.nsh"), expectedInstallerInclude(stamp));
    }

    fs::path root_, out_, work_, capture_;
};

TEST_F(VerinfogenProgram, WritesTheThreeFilesAndReportsTheVersion) {
    struct Case {
        const char* what;
        bool inWorkDir;                 // run inside the output directory, no argument
        std::vector<std::string> extra; // arguments after the directory
    };
    const Case cases[] = {
        {"directory argument", false, {}},
        {"further arguments ignored", false, {"elsewhere", "more"}},
        {"no argument", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : kFileNames) fs::remove(out_ / name);
        std::vector<std::string> args;
        if (!c.inWorkDir) {
            args.push_back(out_.string());
            args.insert(args.end(), c.extra.begin(), c.extra.end());
        }
        const std::time_t before = std::time(nullptr);
        const RunResult r = runVerinfogen(c.inWorkDir ? out_ : work_, args, capture_);
        const std::time_t after = std::time(nullptr);

        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "regenerate_VersionInfo setting new version info string in " +
                             out_.string() + "\\ZeltVersionInfo: v4.3 QUILLMARK rev 1\n");
        expectGeneratedFiles(out_, before, after);
        EXPECT_TRUE(fs::is_empty(work_));
    }
}

TEST_F(VerinfogenProgram, MissingDirectory) {
    const fs::path missing = root_ / "no-such-dir";
    const RunResult r = runVerinfogen(work_, {missing.string()}, capture_);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "regenerate_VersionInfo failed to chdir(" + missing.string() + ")");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(work_));
}

// A file that cannot be created (a directory stands in its place, which also holds when
// running as root): the files before it are rewritten, the later ones are not touched.
TEST_F(VerinfogenProgram, FileThatCannotBeOpenedStopsTheRun) {
    for (std::size_t blocked = 0; blocked < 3; ++blocked) {
        SCOPED_TRACE(kFileNames[blocked]);
        fs::remove_all(out_);
        fs::create_directories(out_);
        for (std::size_t i = 0; i < 3; ++i) {
            if (i == blocked)
                fs::create_directory(out_ / kFileNames[i]);
            else
                writeFile(out_ / kFileNames[i], "old\n");
        }
        const RunResult r = runVerinfogen(work_, {out_.string()}, capture_);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("can't open ") + kFileNames[blocked] + " in mode w\n");
        EXPECT_TRUE(fs::is_directory(out_ / kFileNames[blocked]));
        if (blocked > 0) {
            // The source file was rewritten; the Perl module, if written, matches its stamp.
            const std::string source = readFile(out_ / kFileNames[0]);
            std::string stamp, seconds;
            ASSERT_TRUE(stampAndTime(source, stamp, seconds)) << source;
            EXPECT_EQ(source, expectedSource(stamp, seconds));
            if (blocked > 1) {
                EXPECT_EQ(readFile(out_ / kFileNames[1]), expectedPerl(stamp));
            }
        }
        for (std::size_t i = blocked + 1; i < 3; ++i)
            EXPECT_EQ(readFile(out_ / kFileNames[i]), "old\n") << kFileNames[i];
    }
}

}  // namespace
