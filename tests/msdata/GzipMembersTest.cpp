#include <gtest/gtest.h>

#include <string>

#include "msdata/MSDataFile.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "tests/util/GzipFixtures.hpp"

using namespace kavro::msdata;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;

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
