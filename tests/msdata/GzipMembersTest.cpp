#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "msdata/MSDataFile.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "tests/util/gzip/GzipFixtures.hpp"

using namespace kavro::msdata;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;

namespace {

// A file gzipped in parts and concatenated (as `split` then `gzip` of each part, or a
// block-gzip writer, make it) reads as the plain file: every spectrum, the later parts
// through seeks across members as well. The MGF keeps its name without ".gz", which is
// how a gzip MGF is recognised.
TEST(GzipMembers, MultiMemberFilesReadLikeThePlainFile) {
    ScratchDir dir;
    for (const char* name : {"LCMS-centroided.mzML", "GNPSExport_1_out.mgf"}) {
        SCOPED_TRACE(name);
        const std::string bytes = readBytes(testdataPath(name));
        std::string members;
        const std::size_t part = bytes.size() / 7 + 1;
        for (std::size_t at = 0; at < bytes.size(); at += part)
            members += kavro::testsupport::gzipfixtures::gzip(bytes.substr(at, part));
        MSDataFile plain(testdataPath(name));
        MSDataFile gz(dir.write(name, members));
        const SpectrumList& a = *plain.run.spectrumListPtr;
        const SpectrumList& b = *gz.run.spectrumListPtr;
        ASSERT_GT(a.size(), 10u);
        ASSERT_EQ(a.size(), b.size());
        // Backwards, so that reads go back across the members.
        for (std::size_t i = a.size(); i-- > 0;) {
            SCOPED_TRACE(i);
            SpectrumPtr x = a.spectrum(i, true), y = b.spectrum(i, true);
            EXPECT_EQ(x->id, y->id);
            EXPECT_EQ(x->sourceFilePosition, y->sourceFilePosition);
            EXPECT_EQ(x->cvParams, y->cvParams);
            EXPECT_EQ(x->getMZArray()->data, y->getMZArray()->data);
            EXPECT_EQ(x->getIntensityArray()->data, y->getIntensityArray()->data);
        }
    }
}

// What opening the file and counting its spectra raises.
std::string failureOfOpening(const std::string& path) {
    return kavro::testsupport::messageOf([&] {
        MSDataFile file(path);
        file.run.spectrumListPtr->size();
    });
}

// A gzip file whose data inflate cleanly into other values than were written (one
// digit of a retention time changed in a stored block, the CRC left), or that is cut
// in half, raises the stream's message once its spectra are counted, which passes the
// whole file (the open of mzXML, MGF and BTDX files does; an mzML file finds its
// spectra as they are read). Each file keeps its own name, which is how a gzip MGF is
// recognised.
TEST(GzipMembers, DamagedOrCutFilesRaiseInsteadOfServingValues) {
    ScratchDir dir;
    struct Case {
        const char* name;
        const char* beforeDigit;  // text before the digit changed, searched from the middle
    };
    const Case cases[] = {
        {"LCMS-centroided.mzML", "scan start time\" value=\""},
        {"GNPSExport_1_out.mgf", "RTINSECONDS="},
        {"MzXMLFile_1.mzXML", "retentionTime=\"PT"},
        {"btdx/compounds.xml", "rt=\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = readBytes(testdataPath(c.name));
        const std::string name = std::filesystem::path(c.name).filename().string();
        const std::size_t at = bytes.find(c.beforeDigit, bytes.size() / 2);
        ASSERT_NE(at, std::string::npos);

        const std::string damaged =
            dir.write(name, kavro::testsupport::gzipfixtures::gzipWithChangedDigit(bytes, at + std::strlen(c.beforeDigit)));
        EXPECT_EQ(failureOfOpening(damaged),
                  "[random_access_compressed_streambuf] gzip data are damaged (CRC mismatch, member 1): " + damaged);

        const std::string whole = kavro::testsupport::gzipfixtures::gzip(bytes);
        const std::string cut = dir.write("cut_" + name, whole.substr(0, whole.size() / 2));
        EXPECT_EQ(failureOfOpening(cut), "[random_access_compressed_streambuf] gzip data end early (member 1): " + cut);
    }
}

}  // namespace
