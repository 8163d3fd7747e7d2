// Cursors of a file's spectrum list: lists of the same spectra over streams of their own,
// read from several threads at once, that give what the list itself gives.
#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "msdata/MSDataFile.hpp"
#include "msdata/model/SpectrumListSimple.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::msdata;
using namespace kavro::readertest;
using kavro::testsupport::gzipCopyOfTestdata;

namespace {

// What a read of a spectrum gives, as text: identity, terms, precursor and arrays.
std::string fingerprint(const Spectrum& s) {
    std::ostringstream out;
    out.precision(17);
    out << s.index << ' ' << s.id << ' ' << s.sourceFilePosition << ' ' << s.defaultArrayLength << ' '
        << s.cvParams.size() << ' ' << s.userParams.size();
    for (const CVParam& p : s.cvParams) out << " [" << p.cvid << '=' << p.value << ']';
    if (!s.precursors.empty()) out << " precursor " << s.precursors.front().spectrumID;
    for (const BinaryDataArrayPtr& a : s.binaryDataArrayPtrs) {
        double sum = 0;
        if (a)
            for (double v : a->data) sum += v;
        out << " array " << (a ? a->data.size() : 0) << ' ' << sum;
    }
    return out.str();
}

// Every spectrum of list read in order from `first`, then wrapping round, with arrays.
std::vector<std::string> readAll(const SpectrumList& list, std::size_t first = 0) {
    const std::size_t n = list.size();
    std::vector<std::string> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (first + k) % n;
        out[i] = fingerprint(*list.spectrum(i, true));
    }
    return out;
}

struct Case {
    const char* name;
    const char* file;
    bool gzipCopy;  // read a gzip copy of the file
};

class CursorTest : public ::testing::TestWithParam<Case> {
protected:
    ScratchDir dir{"cursor"};

    std::string path() const {
        return GetParam().gzipCopy ? gzipCopyOfTestdata(dir, GetParam().file) : testdataPath(GetParam().file);
    }
};

TEST_P(CursorTest, CursorsReadWhatTheListReadsFromOtherThreadsAtOnce) {
    MSDataFile msd(path());
    const SpectrumListPtr list = msd.run.spectrumListPtr;
    ASSERT_TRUE(list);
    ASSERT_GT(list->size(), 1u);
    const std::vector<std::string> expected = readAll(*list);

    std::vector<SpectrumListPtr> cursors;
    for (int k = 0; k < 3; ++k) {
        cursors.push_back(list->cursor());
        ASSERT_TRUE(cursors.back());
        EXPECT_EQ(cursors.back()->size(), list->size());
        EXPECT_EQ(cursors.back()->dataProcessingPtr(), list->dataProcessingPtr());
    }
    EXPECT_EQ(cursors[0]->spectrumIdentity(1).id, list->spectrumIdentity(1).id);
    EXPECT_EQ(cursors[0]->find(list->spectrumIdentity(1).id), 1u);

    // Each thread starts elsewhere, so that the streams stand apart; the list is read too.
    std::vector<std::vector<std::string>> got(cursors.size() + 1);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < cursors.size(); ++k)
        threads.emplace_back([&, k] { got[k] = readAll(*cursors[k], (k + 1) * list->size() / 4); });
    got.back() = readAll(*list, list->size() / 2);
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expected) << "reader " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CursorTest,
    ::testing::Values(Case{"IndexedMzML", "FileConverter_29_output.mzML", false},
                      Case{"IndexedMzMLGzip", "FileConverter_29_output.mzML", true},
                      Case{"MzML", "LCMS-centroided.mzML", false},
                      Case{"MzXML", "MzXMLFile_1.mzXML", false},
                      Case{"MzXMLGzip", "MzXMLFile_1.mzXML", true},
                      Case{"MGF", "GNPSExport_1_out.mgf", false},
                      Case{"MGFGzip", "GNPSExport_1_out.mgf", true},
                      Case{"BTDX", "btdx/compounds.xml", false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Cursor, AListInMemoryHasNone) {
    auto list = std::make_shared<SpectrumListSimple>();
    list->spectra.push_back(std::make_shared<Spectrum>());
    EXPECT_EQ(list->cursor(), nullptr);
}

}  // namespace
