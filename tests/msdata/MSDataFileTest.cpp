// Opening files: the head, choosing the reader, provenance, run ids, checksums.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cv/CVTermInfo.hpp"
#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/reader/ReaderMetadata.hpp"
#include "msdata/mgf/Reader_MGF.hpp"
#include "msdata/model/SpectrumListSimple.hpp"
#include "msdata/reader/Version.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "util/SHA1Calculator.hpp"

using namespace kavro;
using namespace kavro::msdata;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;
using kavro::testsupport::messageOf;

namespace {

const char kSmallMGF[] = "BEGIN IONS\nTITLE=one\n100 1\nEND IONS\n";

// Restores the working directory when it goes out of scope.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

class ChromatogramListOfReader : public ChromatogramListBase {
public:
    std::size_t size() const override { return 0; }
    const ChromatogramIdentity& chromatogramIdentity(std::size_t) const override { throw std::runtime_error("none"); }
    ChromatogramPtr chromatogram(std::size_t, bool) const override { return nullptr; }
};

}  // namespace

TEST(ProcessFile, HeadIsTheFirstBytesOfTheContentPaddedWithZeros) {
    ScratchDir dir;
    std::string long1000;
    for (int i = 0; i < 1000; ++i) long1000 += static_cast<char>('a' + i % 26);

    struct Case {
        std::string path;
        std::size_t length;
        std::string expected;
    } cases[] = {
        {dir.write("short.txt", "abc"), 512, "abc" + std::string(509, '\0')},
        {dir.write("empty.txt", ""), 512, std::string(512, '\0')},
        {dir.write("long.txt", long1000), 512, long1000.substr(0, 512)},
        {dir.writeGz("long.gz", long1000), 512, long1000.substr(0, 512)},
        {dir.writeGz("short.mzML", "<?xml?>"), 512, "<?xml?>" + std::string(505, '\0')},
        {dir.write("four.txt", "abcdef"), 4, "abcd"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, processFile(c.path, c.length)) << c.path;

    EXPECT_EQ("", processFile(dir.path().string(), 512));
    EXPECT_EQ("[processFile()] Unable to open file " + dir.file("missing"),
              messageOf([&] { processFile(dir.file("missing"), 512); }));
}

// A FIFO would block the open for ever and a device would never end: what is neither a
// regular file nor a directory is refused before anything opens it.
TEST(ProcessFile, RefusesWhatIsNeitherAFileNorADirectory) {
    ScratchDir dir;
    const testsupport::Fifo fifo(dir, "pipe.mzML");
    for (const std::string& path : {fifo.path(), std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ("[processFile()] Unable to open file " + path + ": not a regular file",
                  messageOf([&] { MSDataFile msd(path); }));
        EXPECT_EQ("[openReaderStream()] Unable to open file " + path + ": not a regular file",
                  messageOf([&] { openReaderStream(path, {}); }));
    }
}

TEST(MSDataFile, RecordsProvenanceOfAnMGFFile) {
    ScratchDir dir;
    const std::string path = dir.write("sample.run.mgf", kSmallMGF);
    MSDataFile msd(path);

    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    const SourceFile& sf = *msd.fileDescription.sourceFilePtrs[0];
    EXPECT_EQ("sample.run.mgf", sf.id);
    EXPECT_EQ("sample.run.mgf", sf.name);
    EXPECT_EQ("file://" + dir.path().string(), sf.location);
    EXPECT_EQ(std::vector<CVParam>({CVParam(cv::MS_multiple_peak_list_nativeID_format), CVParam(cv::MS_Mascot_MGF_file)}),
              sf.cvParams);
    EXPECT_FALSE(sf.hasCVParam(cv::MS_SHA_1));

    ASSERT_EQ(cv::standardCVList().size(), msd.cvs.size());
    for (std::size_t i = 0; i < msd.cvs.size(); ++i) EXPECT_EQ(cv::standardCVList()[i].id, msd.cvs[i].id);

    ASSERT_EQ(1u, msd.softwarePtrs.size());
    const Software& sw = *msd.softwarePtrs[0];
    EXPECT_EQ("kavro_" + softwareVersion(), sw.id);
    EXPECT_EQ(softwareVersion(), sw.version);
    EXPECT_EQ(0u, softwareVersion().find("2.0.1607 ("));
    EXPECT_EQ(std::vector<CVParam>{CVParam(cv::MS_kavro)}, sw.cvParams);

    DataProcessingPtr dp = msd.run.spectrumListPtr->dataProcessingPtr();
    ASSERT_TRUE(dp);
    EXPECT_EQ("kavro_Reader_conversion", dp->id);
    ASSERT_EQ(1u, dp->processingMethods.size());
    EXPECT_EQ(0, dp->processingMethods[0].order);
    EXPECT_EQ(msd.softwarePtrs[0], dp->processingMethods[0].softwarePtr);
    EXPECT_EQ(std::vector<CVParam>{CVParam(cv::MS_Conversion_to_mzML)}, dp->processingMethods[0].cvParams);
    EXPECT_TRUE(msd.dataProcessingPtrs.empty());

    EXPECT_EQ("sample.run", msd.id);
    EXPECT_EQ("sample.run", msd.run.id);
    EXPECT_TRUE(msd.fileDescription.fileContent.hasCVParam(cv::MS_MSn_spectrum));
    EXPECT_EQ(1u, msd.run.spectrumListPtr->size());
    EXPECT_EQ("one", msd.run.spectrumListPtr->spectrum(0)->cvParam(cv::MS_spectrum_title).value);
}

TEST(MSDataFile, OpensWithTheGivenReader) {
    ScratchDir dir;
    const std::string path = dir.write("data.txt", kSmallMGF);
    EXPECT_EQ("[MSDataFile::readFile()] Unsupported file format.", messageOf([&] { MSDataFile msd(path); }));

    class AnyName : public Reader_MGF {
        std::string recognize(const std::string&, const std::string&) const override { return "any"; }
    } reader;
    MSDataFile msd(path, &reader);
    EXPECT_EQ(1u, msd.run.spectrumListPtr->size());
    EXPECT_EQ("data", msd.id);
}

TEST(MSDataFile, FilesThatCannotBeRead) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "plain");
    std::filesystem::create_directory(dir.path() / "peaks.mgf");
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("plain"), "[MSDataFile::readFile()] Unsupported file format."},
        {dir.file("peaks.mgf"), "[Reader_MGF::read] Unable to open file " + dir.file("peaks.mgf")},
        {dir.file("missing.mgf"), "[processFile()] Unable to open file " + dir.file("missing.mgf")},
        {dir.write("text.txt", "hello"), "[MSDataFile::readFile()] Unsupported file format."},
        {dir.write("noxml.mzML", "<mzML>"), "[MSDataFile::readFile()] Unsupported file format."},
        {dir.write("bad.mgf", "END IONS\n"),
         "[SpectrumList_MGF::createIndex] END IONS tag found without opening BEGIN IONS tag at line 1, offset 0\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, messageOf([&] { MSDataFile msd(c.path); })) << c.path;
}

TEST(MSDataFile, RelativeNamesAreCompletedAgainstTheInitialDirectory) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    dir.write("sub/rel.mgf", kSmallMGF);
    dir.write("bare.mgf", kSmallMGF);

    // Fix the initial directory now, before the working directory changes.
    const std::filesystem::path initial = std::filesystem::current_path();
    MSData probe;
    appendSourceFile("x/probe.mgf", probe);
    ASSERT_EQ("file://" + (initial / "x").string(), probe.fileDescription.sourceFilePtrs[0]->location);

    WorkingDirectory cd(dir.path());
    MSDataFile rel("sub/rel.mgf");
    EXPECT_EQ("file://" + (initial / "sub").string(), rel.fileDescription.sourceFilePtrs[0]->location);
    EXPECT_EQ("rel.mgf", rel.fileDescription.sourceFilePtrs[0]->name);

    MSDataFile bare("bare.mgf", nullptr, true);
    EXPECT_EQ("file://.", bare.fileDescription.sourceFilePtrs[0]->location);
    EXPECT_EQ("bare", bare.run.id);
    // "file://." names the working directory, so the checksum finds the file.
    EXPECT_EQ(util::SHA1Calculator::digestOfFile(dir.file("bare.mgf")),
              bare.fileDescription.sourceFilePtrs[0]->cvParam(cv::MS_SHA_1).value);
}

TEST(MSDataFile, ChecksumOfTheStoredBytesWhenAsked) {
    MSDataFile msd(testdataPath("GNPSExport_1_out.mgf"), nullptr, true);
    const SourceFile& sf = *msd.fileDescription.sourceFilePtrs.back();
    EXPECT_EQ(CVParam(cv::MS_SHA_1, "a2937201a37d3ba7caf61af761720fee9ac1fd0f"), sf.cvParam(cv::MS_SHA_1));

    ScratchDir dir;
    const std::string gz = dir.writeGz("GNPSExport_1_out.mgf", readertest::readBytes(testdataPath("GNPSExport_1_out.mgf")));
    MSDataFile compressed(gz, nullptr, true);
    std::string digest = compressed.fileDescription.sourceFilePtrs.back()->cvParam(cv::MS_SHA_1).value;
    EXPECT_EQ(util::SHA1Calculator::digestOfFile(gz), digest);
    EXPECT_NE("a2937201a37d3ba7caf61af761720fee9ac1fd0f", digest);
}

TEST(MSDataFile, ChecksumOnlyOnceAndOnlyForLocalFiles) {
    MSData none;
    calculateSourceFileChecksum(none);  // no source file: nothing to do
    EXPECT_TRUE(none.fileDescription.sourceFilePtrs.empty());

    struct Case {
        const char* location;
        const char* name;
        std::vector<CVParam> before;
        std::vector<CVParam> after;
    } cases[] = {
        {"http://example.org/data", "x.mgf", {}, {}},
        {"/no/scheme", "x.mgf", {}, {}},
        {"file:///does/not/matter", "x.mgf", {CVParam(cv::MS_SHA_1, "abc")}, {CVParam(cv::MS_SHA_1, "abc")}},
    };
    for (const Case& c : cases) {
        MSData msd;
        auto sf = std::make_shared<SourceFile>("x", c.name, c.location);
        sf->cvParams = c.before;
        msd.fileDescription.sourceFilePtrs.push_back(sf);
        calculateSourceFileChecksum(msd);
        EXPECT_EQ(c.after, sf->cvParams) << c.location;
    }

    // Only the last entry is looked at; a missing file is an error.
    MSData msd;
    auto first = std::make_shared<SourceFile>("a", "GNPSExport_1_out.mgf", std::string("file://") + KAVRO_TESTDATA_DIR);
    auto last = std::make_shared<SourceFile>("b", "missing.mgf", std::string("file://") + KAVRO_TESTDATA_DIR);
    msd.fileDescription.sourceFilePtrs = {first, last};
    EXPECT_EQ(std::string("[SHA1Calculator] Error hashing file ") +
                  (std::filesystem::path(KAVRO_TESTDATA_DIR) / "missing.mgf").string(),
              messageOf([&] { calculateSourceFileChecksum(msd); }));
    EXPECT_FALSE(first->hasCVParam(cv::MS_SHA_1));
}

TEST(ReaderMetadata, RunIdIsTheBaseName) {
    struct Case {
        const char* filename;
        const char* id;
    } cases[] = {
        {"/data/run7/sample.mzML", "sample"}, {"sample.mzML", "sample"},  {"d/run1.mzXML.gz", "run1.mzXML"},
        {"noext", "noext"},                   {"a.b/noext", "noext"},     {"dir/.hidden", ""},
    };
    for (const Case& c : cases) {
        MSData msd;
        addReaderMetadata(c.filename, msd);
        EXPECT_EQ(c.id, msd.id) << c.filename;
        EXPECT_EQ(c.id, msd.run.id) << c.filename;
    }

    MSData both;
    both.id = "doc";
    both.run.id = "run";
    addReaderMetadata("/x/sample.mzML", both);
    EXPECT_EQ("doc", both.id);
    EXPECT_EQ("run", both.run.id);

    // Only the missing id is named after the file; the one given is kept.
    MSData noRunId;
    noRunId.id = "doc";
    addReaderMetadata("/x/sample.mzML", noRunId);
    EXPECT_EQ("doc", noRunId.id);
    EXPECT_EQ("sample", noRunId.run.id);

    MSData noDocumentId;
    noDocumentId.run.id = "ru_0";
    addReaderMetadata("/x/sample.mzML", noDocumentId);
    EXPECT_EQ("sample", noDocumentId.id);
    EXPECT_EQ("ru_0", noDocumentId.run.id);
}

TEST(ReaderMetadata, SourceFileAppendedAndVocabulariesReplaced) {
    MSData msd;
    msd.fileDescription.sourceFilePtrs.push_back(std::make_shared<SourceFile>("old"));
    msd.cvs.push_back(CV());
    msd.cvs.push_back(CV());
    msd.cvs.push_back(CV());
    addReaderMetadata("/abs/dir/f.mgf", msd);
    ASSERT_EQ(2u, msd.fileDescription.sourceFilePtrs.size());
    EXPECT_EQ("old", msd.fileDescription.sourceFilePtrs[0]->id);
    EXPECT_EQ("file:///abs/dir", msd.fileDescription.sourceFilePtrs[1]->location);
    EXPECT_EQ(cv::standardCVList().size(), msd.cvs.size());
}

TEST(ReaderMetadata, LibrarySoftwareIsNotAddedTwice) {
    ScratchDir dir;
    const std::string a = dir.write("a.mgf", kSmallMGF);
    const std::string b = dir.write("b.mgf", kSmallMGF);
    MSData msd;
    Reader_MGF().read(a, "", msd, 0, {});
    Reader_MGF().read(b, "", msd, 0, {});
    ASSERT_EQ(1u, msd.softwarePtrs.size());
    EXPECT_EQ(2u, msd.fileDescription.sourceFilePtrs.size());
    EXPECT_EQ(msd.softwarePtrs[0], msd.run.spectrumListPtr->dataProcessingPtr()->processingMethods[0].softwarePtr);

    // Another version of the library, or the right version text under another term, is
    // a different entry.
    MSData other;
    auto older = std::make_shared<Software>("kavro_1.0");
    older->cvParams.push_back(CVParam(cv::MS_kavro));
    older->version = "1.0";
    auto unrelated = std::make_shared<Software>("other");
    unrelated->version = softwareVersion();
    other.softwarePtrs = {older, unrelated};
    SoftwarePtr sw = librarySoftware(other);
    ASSERT_EQ(3u, other.softwarePtrs.size());
    EXPECT_EQ(other.softwarePtrs[2], sw);
    EXPECT_EQ(sw, librarySoftware(other));
    EXPECT_EQ(3u, other.softwarePtrs.size());
}

TEST(ReaderMetadata, DataProcessingGoesToReaderListsOnly) {
    MSData readerLists;
    readerLists.run.chromatogramListPtr = std::make_shared<ChromatogramListOfReader>();
    addReaderMetadata("a.mgf", readerLists);
    ASSERT_TRUE(readerLists.run.chromatogramListPtr->dataProcessingPtr());
    EXPECT_EQ("kavro_Reader_conversion", readerLists.run.chromatogramListPtr->dataProcessingPtr()->id);
    EXPECT_TRUE(readerLists.dataProcessingPtrs.empty());

    MSData simple;
    simple.run.spectrumListPtr = std::make_shared<SpectrumListSimple>();
    simple.run.chromatogramListPtr = std::make_shared<ChromatogramListSimple>();
    addReaderMetadata("a.mgf", simple);
    EXPECT_FALSE(simple.run.spectrumListPtr->dataProcessingPtr());
    EXPECT_FALSE(simple.run.chromatogramListPtr->dataProcessingPtr());
}
