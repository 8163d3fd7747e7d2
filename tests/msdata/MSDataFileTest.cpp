// Opening files: what cannot be read, the head, choosing the reader, provenance, run ids,
// checksums.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "cv/CVTermInfo.hpp"
#include "msdata/model/ChromatogramListSimple.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/reader/FileSource.hpp"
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

// One spectrum titled "one" with a single peak at 100 of intensity 1; the provenance test reads
// that title back, and other tests use it only as a small MGF that opens.
const char kSmallMGF[] = "BEGIN IONS\nTITLE=one\n100 1\nEND IONS\n";

// Restores the working directory when it goes out of scope.
class WorkingDirectory {
public:
    // saved_ is set in the initializer list, before the body changes directory, so the destructor
    // returns to where the test started.
    explicit WorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Runs even when an ASSERT leaves the test early, so later tests keep the original working
    // directory.
    ~WorkingDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// A chromatogram list derived from ChromatogramListBase rather than ChromatogramListSimple. The
// data-processing test uses it to show that addReaderMetadata sets a data processing on such
// lists.
class ChromatogramListOfReader : public ChromatogramListBase {
public:
    std::size_t size() const override { return 0; }
    // With size 0 no index is valid, so any identity lookup throws.
    const ChromatogramIdentity& chromatogramIdentity(std::size_t) const override { throw std::runtime_error("none"); }
    ChromatogramPtr chromatogram(std::size_t, bool) const override { return nullptr; }
};

}  // namespace

TEST(FileSource, HeadIsTheFirstBytesOfTheContentPaddedWithZeros) {
    ScratchDir dir;
    std::string long1000;
    // Cycles a to z for 1000 bytes, more than the 512-byte head, so the long cases check the cut
    // at 512.
    for (int i = 0; i < 1000; ++i) long1000 += static_cast<char>('a' + i % 26);

    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir.write("short.txt", "abc"), "abc" + std::string(509, '\0')},
        {dir.write("empty.txt", ""), std::string(512, '\0')},
        {dir.write("long.txt", long1000), long1000.substr(0, 512)},
        {dir.writeGz("long.gz", long1000), long1000.substr(0, 512)},
        {dir.writeGz("short.mzML", "<?xml?>"), "<?xml?>" + std::string(505, '\0')},
    };
    // Every head is 512 bytes. For example, "abc" plus 509 zeros is 512 and "<?xml?>" plus 505
    // zeros is 512. The gzip cases expect the inflated bytes, not the compressed ones.
    for (const Case& c : cases) EXPECT_EQ(c.expected, FileSource::open(c.path, {}).head().bytes) << c.path;
}

namespace {

// The message and reason of the failure of opening path.
std::pair<std::string, util::file_not_readable_error::Reason> refusalOf(const std::string& path) {
    // Only file_not_readable_error is caught. Any other exception leaves the test and fails it.
    try {
        FileSource::open(path, {});
    } catch (const util::file_not_readable_error& e) {
        return {e.what(), e.reason()};
    }
    // A path that opens gives "(opened)" and Reason::Other, so each of the two expectations on it
    // shows the failure.
    return {"(opened)", util::file_not_readable_error::Reason::Other};
}

}  // namespace

// Whatever cannot be read is refused with its reason before anything opens it: a FIFO
// would block the open for ever and a device would never end; a name cut at its NUL
// would name another file.
TEST(FileSource, RefusesWhatCannotBeReadWithItsReason) {
    using Reason = util::file_not_readable_error::Reason;
    ScratchDir dir;
    // The FIFO has an .mzML name so that a reader would be chosen for it if the refusal did not
    // come first.
    const testsupport::Fifo fifo(dir, "pipe.mzML");
    // Also serves as a base for "/below": a path under a regular file is reported as Missing, not
    // as a directory.
    const std::string readable = dir.write("peaks.mgf", kSmallMGF);
    const std::string prefix = "[processFile()] Unable to open file ";
    struct Case {
        std::string path;
        std::string message;
        Reason reason;
    } cases[] = {
        {"", prefix, Reason::NoName},
        {dir.file("missing"), prefix + dir.file("missing"), Reason::Missing},
        {readable + "/below", prefix + readable + "/below", Reason::Missing},
        {dir.path().string(), prefix + dir.path().string() + ": is a directory", Reason::Directory},
        {fifo.path(), prefix + fifo.path() + ": not a regular file", Reason::NotRegular},
        {"/dev/zero", prefix + "/dev/zero: not a regular file", Reason::NotRegular},
        {readable + std::string(1, '\0') + ".bak", prefix + readable + "...: its name holds a NUL character",
         Reason::NulInName},
    };
    // For a NUL in the name, the message stops at the NUL and adds "...", so the suffix after the
    // NUL never appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto refusal = refusalOf(c.path);
        EXPECT_EQ(c.message, refusal.first);
        // The reasons are compared as ints so that a mismatch prints as numbers.
        EXPECT_EQ(static_cast<int>(c.reason), static_cast<int>(refusal.second));
        // MSDataFile must raise the same message as FileSource::open, so the refusal passes
        // through it unchanged.
        EXPECT_EQ(c.message, messageOf([&] { MSDataFile msd(c.path); }));
    }
    // Permissions do not bind the superuser: the case is seen only without its rights.
    const std::string locked = dir.write("locked.mgf", kSmallMGF);
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Only if read access is really denied; for the superuser access() succeeds and the case is
    // skipped.
    if (::access(locked.c_str(), R_OK) != 0) {
        const auto refusal = refusalOf(locked);
        EXPECT_EQ(prefix + locked + ": permission denied", refusal.first);
        EXPECT_EQ(static_cast<int>(Reason::NoPermission), static_cast<int>(refusal.second));
    }
}

TEST(MSDataFile, RecordsProvenanceOfAnMGFFile) {
    ScratchDir dir;
    // The double extension shows that only the last suffix is stripped for the ids: "sample.run".
    const std::string path = dir.write("sample.run.mgf", kSmallMGF);
    MSDataFile msd(path);

    ASSERT_EQ(1u, msd.fileDescription.sourceFilePtrs.size());
    const SourceFile& sf = *msd.fileDescription.sourceFilePtrs[0];
    EXPECT_EQ("sample.run.mgf", sf.id);
    EXPECT_EQ("sample.run.mgf", sf.name);
    EXPECT_EQ("file://" + dir.path().string(), sf.location);
    EXPECT_EQ(std::vector<CVParam>({CVParam(cv::MS_multiple_peak_list_nativeID_format), CVParam(cv::MS_Mascot_MGF_file)}),
              sf.cvParams);
    // Without the checksum flag no SHA-1 term is added.
    EXPECT_FALSE(sf.hasCVParam(cv::MS_SHA_1));

    // The vocabularies must match the standard list entry by entry, in the same order.
    ASSERT_EQ(cv::standardCVList().size(), msd.cvs.size());
    for (std::size_t i = 0; i < msd.cvs.size(); ++i) EXPECT_EQ(cv::standardCVList()[i].id, msd.cvs[i].id);

    ASSERT_EQ(1u, msd.softwarePtrs.size());
    const Software& sw = *msd.softwarePtrs[0];
    EXPECT_EQ("kavro_" + softwareVersion(), sw.id);
    EXPECT_EQ(softwareVersion(), sw.version);
    EXPECT_EQ(0u, softwareVersion().find("2.0.1607 ("));
    EXPECT_EQ(std::vector<CVParam>{CVParam(cv::MS_kavro)}, sw.cvParams);

    // The reader's data processing hangs on the spectrum list, not on the document's list of data
    // processings, which stays empty.
    DataProcessingPtr dp = msd.run.spectrumListPtr->dataProcessingPtr();
    ASSERT_TRUE(dp);
    EXPECT_EQ("kavro_Reader_conversion", dp->id);
    ASSERT_EQ(1u, dp->processingMethods.size());
    EXPECT_EQ(0, dp->processingMethods[0].order);
    // The processing method points to the same Software object that the document holds, not to a
    // copy.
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
    // A ".txt" name is not taken by any reader when none is given.
    EXPECT_EQ("[MSDataFile::readFile()] Unsupported file format.", messageOf([&] { MSDataFile msd(path); }));

    // Accepts any head, so the given reader is used whatever the file's name; the id still drops
    // ".txt".
    class AnyName : public Reader_MGF {
        bool accepts(const FileHead&) const override { return true; }
    } reader;
    MSDataFile msd(path, &reader);
    EXPECT_EQ(1u, msd.run.spectrumListPtr->size());
    EXPECT_EQ("data", msd.id);
}

TEST(MSDataFile, FilesThatCannotBeRead) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "plain");
    // A directory with an MGF name is refused as a directory before any reader is chosen by name.
    std::filesystem::create_directory(dir.path() / "peaks.mgf");
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("plain"), "[processFile()] Unable to open file " + dir.file("plain") + ": is a directory"},
        {dir.file("peaks.mgf"), "[processFile()] Unable to open file " + dir.file("peaks.mgf") + ": is a directory"},
        {dir.file("missing.mgf"), "[processFile()] Unable to open file " + dir.file("missing.mgf")},
        {dir.write("text.txt", "hello"), "[MSDataFile::readFile()] Unsupported file format."},
        {dir.write("noxml.mzML", "<mzML>"), "[MSDataFile::readFile()] Unsupported file format."},
        {dir.write("bad.mgf", "END IONS\n"),
         "[SpectrumList_MGF::createIndex] END IONS tag found without opening BEGIN IONS tag at line 1, offset 0\n"},
    };
    // The cases span refusals by path, heads no reader accepts (".mzML" content without an XML
    // declaration) and an MGF whose index fails while the file opens, reported with line and byte
    // offset.
    for (const Case& c : cases) EXPECT_EQ(c.message, messageOf([&] { MSDataFile msd(c.path); })) << c.path;
}

TEST(MSDataFile, RelativeNamesAreCompletedAgainstTheInitialDirectory) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    dir.write("sub/rel.mgf", kSmallMGF);
    dir.write("bare.mgf", kSmallMGF);

    // Fix the initial directory now, before the working directory changes.
    const std::filesystem::path initial = std::filesystem::current_path();
    // With the working directory still the initial one, "x/probe.mgf" gives the location
    // initial/x: the directory part completed, the file name left out.
    MSData probe;
    appendSourceFile("x/probe.mgf", probe);
    ASSERT_EQ("file://" + (initial / "x").string(), probe.fileDescription.sourceFilePtrs[0]->location);

    // After the change, "sub/rel.mgf" is still completed against the initial directory, although
    // the file lies under dir.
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
    // The checksum of the plain file as read from the test data.
    EXPECT_EQ(CVParam(cv::MS_SHA_1, "a2937201a37d3ba7caf61af761720fee9ac1fd0f"), sf.cvParam(cv::MS_SHA_1));

    ScratchDir dir;
    const std::string gz = dir.writeGz("GNPSExport_1_out.mgf", readertest::readBytes(testdataPath("GNPSExport_1_out.mgf")));
    MSDataFile compressed(gz, nullptr, true);
    std::string digest = compressed.fileDescription.sourceFilePtrs.back()->cvParam(cv::MS_SHA_1).value;
    // For a gzip file the digest is of the compressed bytes on disk, so it differs from the plain
    // file's digest.
    EXPECT_EQ(util::SHA1Calculator::digestOfFile(gz), digest);
    EXPECT_NE("a2937201a37d3ba7caf61af761720fee9ac1fd0f", digest);
}

TEST(MSDataFile, ChecksumOnlyOnceAndOnlyForLocalFiles) {
    MSData none;
    // An empty source-file list is left as it is and raises nothing.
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
    // Non-file schemes and locations without a scheme are skipped. A SHA-1 term already present is
    // kept and the file is not hashed again, even though its path does not exist.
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
    // Only the last entry is hashed. Its file is missing, so the call throws with the joined path,
    // and the first entry, which exists, gets no term.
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
    // Only the last extension is removed ("run1.mzXML.gz" gives "run1.mzXML"), and a dot in a
    // directory name has no effect. The dotfile ".hidden" gives an empty id.
    for (const Case& c : cases) {
        MSData msd;
        addReaderMetadata(c.filename, msd);
        EXPECT_EQ(c.id, msd.id) << c.filename;
        EXPECT_EQ(c.id, msd.run.id) << c.filename;
    }

    MSData both;
    both.id = "doc";
    both.run.id = "run";
    // Both ids are already set, so neither is replaced by the file's name.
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
    // The existing source file stays first and the new one is appended with its directory as
    // location. The three blank vocabularies are replaced by the standard list, whose size is
    // checked.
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
    // Two reads into one document share a single library Software entry but add one source file
    // each.
    Reader_MGF().read(FileSource::open(a, {}), msd);
    Reader_MGF().read(FileSource::open(b, {}), msd);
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
    // Neither an entry with the library's term but another version nor one with the right version
    // but no term matches. The call therefore appends a third entry and returns it.
    SoftwarePtr sw = librarySoftware(other);
    ASSERT_EQ(3u, other.softwarePtrs.size());
    EXPECT_EQ(other.softwarePtrs[2], sw);
    // A second call finds the entry added by the first and does not grow the list.
    EXPECT_EQ(sw, librarySoftware(other));
    EXPECT_EQ(3u, other.softwarePtrs.size());
}

TEST(ReaderMetadata, DataProcessingGoesToReaderListsOnly) {
    MSData readerLists;
    readerLists.run.chromatogramListPtr = std::make_shared<ChromatogramListOfReader>();
    // A list derived from the base class gets the reader's data processing, while the document's
    // own list of data processings stays empty.
    addReaderMetadata("a.mgf", readerLists);
    ASSERT_TRUE(readerLists.run.chromatogramListPtr->dataProcessingPtr());
    EXPECT_EQ("kavro_Reader_conversion", readerLists.run.chromatogramListPtr->dataProcessingPtr()->id);
    EXPECT_TRUE(readerLists.dataProcessingPtrs.empty());

    MSData simple;
    simple.run.spectrumListPtr = std::make_shared<SpectrumListSimple>();
    simple.run.chromatogramListPtr = std::make_shared<ChromatogramListSimple>();
    // Simple in-memory lists get no data processing from addReaderMetadata.
    addReaderMetadata("a.mgf", simple);
    EXPECT_FALSE(simple.run.spectrumListPtr->dataProcessingPtr());
    EXPECT_FALSE(simple.run.chromatogramListPtr->dataProcessingPtr());
}
