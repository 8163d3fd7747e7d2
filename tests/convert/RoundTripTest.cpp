// Every readable file of testdata/ converted with every encoding and every output form:
// the written file validates against the indexed mzML schema, draws nothing from kavro's
// check, and reads back as its input (ids, fields, terms, arrays bit for bit or within
// the MS-Numpress bound, chromatograms).
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/Convert.hpp"
#include "tests/convert/ConvertFixtures.hpp"
#include "util/gzip/gzip_member_table.hpp"

using namespace kavro;
using namespace kavro::converttest;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

const char* const kInputs[] = {
    "FileConverter_29_output.mzML", "GNPSExport_1_out.mgf", "IDFileConverter_32_output.mgf", "LCMS-centroided.mzML",
    "MzMLFile_6_compressed.mzML", "MzMLFile_6_uncompressed.mzML.gz", "MzXMLFile_1.mzXML",
    "MzXMLFile_1_compressed.mzXML", "MzXMLFile_3_64bit.mzXML", "Spyogenes.chrom.mzML", "pyteomics-test.mgf",
    "pyteomics-test.mzXML", "scans-and-titles.mgf", "btdx/compounds.xml", "btdx/compounds.xml.gz",
    "btdx/duplicate_cmpdnr.xml", "igzip/tiny3.small.mzML.gz", "igzip/FileConverter_29_output.default.mzML.gz",
    "instruments/timstof-pro.mzML", "instruments/zenotof-7600.mzML", "ionmobility/ionmobility.mzML",
    "ionmobility/ionmobility.mzML.gz", "terms/terms.mzML", "terms/terms.mzML.gz",
    "zstd/FileConverter_29.numpress-zstd.mzML", "zstd/LCMS-centroided.dict-zstd.mzML",
    "zstd/LCMS-centroided.shuffle-zstd.mzML.gz", "zstd/Spyogenes.chrom.shuffle-zstd.mzML",
};

struct Encoding {
    const char* name;
    Values values;
};

const Encoding kEncodings[] = {
    {"none", Values::Exact},         {"zlib", Values::Exact},     {"zstd", Values::Exact},
    {"zstd-shuffle", Values::Exact}, {"zstd-dict", Values::Exact}, {"numpress", Values::Numpress},
    {"numpress-zstd", Values::Numpress},
};

void convertAndCompare(const std::string& input, const std::string& output, const std::string& encoding,
                       msdata::OutputForm form, Values values) {
    convert::ConvertOptions options;
    options.writer.encoding = msdata::EncodingOptions::named(encoding);
    options.writer.form = form;
    const convert::ConvertResult r = convert::convertFile(input, output, options);
    EXPECT_EQ(r.spectraWritten, r.spectraRead);
    expectValid(output);
    expectCheckClean(output);
    expectSameContent(input, output, values);
}

}  // namespace

TEST(RoundTrip, EveryFileWithEveryEncoding) {
    ScratchDir dir("convert-encodings");
    for (const char* name : kInputs)
        for (const Encoding& e : kEncodings) {
            SCOPED_TRACE(std::string(name) + " " + e.name);
            const std::string output = dir.file(std::string(e.name) + ".mzML");
            convertAndCompare(testdataPath(name), output, e.name, msdata::OutputForm::Plain, e.values);
            std::filesystem::remove(output);
        }
}

TEST(RoundTrip, EveryFileInEveryOutputForm) {
    ScratchDir dir("convert-forms");
    for (const char* name : kInputs)
        for (msdata::OutputForm form : {msdata::OutputForm::Gzip, msdata::OutputForm::IndexedGzip}) {
            SCOPED_TRACE(std::string(name) + (form == msdata::OutputForm::Gzip ? " gzip" : " indexed gzip"));
            const std::string output = dir.file("out.mzML.gz");
            convertAndCompare(testdataPath(name), output, "zlib", form, Values::Exact);
            std::filesystem::remove(output);
        }
}

// Floating-point values stored in 32 bits where the caller asks: within a float's
// rounding of the input, and the data type says so.
TEST(RoundTrip, FloatsNarrowedOnRequest) {
    ScratchDir dir("convert-float");
    convert::ConvertOptions options;
    for (msdata::ArrayEncoding* e : {&options.writer.encoding.mz, &options.writer.encoding.intensity,
                                     &options.writer.encoding.time, &options.writer.encoding.other})
        e->floatBits = 32;
    const std::string input = testdataPath("MzXMLFile_3_64bit.mzXML"), output = dir.file("f32.mzML");
    convert::convertFile(input, output, options);
    expectValid(output);
    const summary::MsFileReader in(input), out(output);
    ASSERT_EQ(out.spectrumCount(), in.spectrumCount());
    for (std::size_t i = 0; i < in.spectrumCount(); ++i)
        for (const summary::DataArraySummary& a : out.dataArrays(i)) {
            EXPECT_EQ(a.dataType, "MS:1000521");
            for (const summary::DataArraySummary& b : in.dataArrays(i))
                if (b.accession == a.accession) {
                    ASSERT_EQ(a.values.size(), b.values.size());
                    for (std::size_t k = 0; k < a.values.size(); ++k)
                        EXPECT_EQ(a.values[k], static_cast<double>(static_cast<float>(b.values[k])));
                }
        }
}

namespace {

// The texts of the binary elements of a file, in order.
std::vector<std::string> binaryTexts(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = text.find("<binary>"); at != std::string::npos; at = text.find("<binary>", at + 1))
        out.push_back(text.substr(at + 8, text.find("</binary>", at) - at - 8));
    return out;
}

}  // namespace

// Arrays a plain input stores as the output would are copied as they are; other arrays,
// and those of an element the copy cannot trust (a comment in it), are encoded. An
// element far larger than the one before it, read in several steps, is copied whole.
TEST(RoundTrip, ArraysStoredAsAskedAreCopied) {
    ScratchDir dir("convert-copied");
    const std::string input = testdataPath("MzMLFile_6_compressed.mzML");
    const std::string text = testsupport::readBytes(input);
    const std::size_t second = text.find("<spectrum ", text.find("<spectrum ") + 1);
    std::string commented = text;
    commented.insert(commented.find("<binaryDataArrayList", second), "<!-- a comment -->");
    const std::string withComment = dir.write("commented.mzML", commented);
    std::string large = text;
    large.insert(large.find("<binaryDataArrayList", second),
                 "<userParam name=\"padding\" type=\"xsd:string\" value=\"" + std::string(150000, 'x') + "\"/>\n");
    const std::string withLarge = dir.write("large.mzML", large);
    struct Case {
        const char* label;
        std::string input;
        const char* compression;
        bool copied;     // the first spectrum's arrays keep their text
        bool allCopied;  // every array keeps its text
    };
    const Case cases[] = {
        {"zlib to zlib", input, "zlib", true, true},
        {"zlib to zstd", input, "zstd", false, false},
        {"a comment in the second spectrum", withComment, "zlib", true, false},
        {"a second spectrum of 150 KB", withLarge, "zlib", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string output = dir.file("out.mzML");
        convert::ConvertOptions options;
        options.writer.encoding = msdata::EncodingOptions::named(c.compression);
        convert::convertFile(c.input, output, options);
        expectCheckClean(output);
        expectSameContent(c.input, output, Values::Exact);
        const std::vector<std::string> in = binaryTexts(testsupport::readBytes(c.input));
        const std::vector<std::string> out = binaryTexts(testsupport::readBytes(output));
        ASSERT_GE(in.size(), 2u);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_EQ(out[0] == in[0], c.copied);
        if (c.allCopied) {
            EXPECT_EQ(out, in);
        }
        std::filesystem::remove(output);
    }
}

// The self-indexed form opens through its member table: a member per spectrum and
// chromatogram, and the count known at open, before any spectrum is read (a gzip file of
// one member finds its spectra as they are read).
TEST(RoundTrip, TheSelfIndexedFormOpensThroughItsTable) {
    ScratchDir dir("convert-table");
    struct Case {
        const char* input;
        std::size_t spectra, chromatograms;
    };
    for (const Case& c : {Case{"FileConverter_29_output.mzML", 100, 0}, Case{"terms/terms.mzML", 3, 2},
                          Case{"btdx/compounds.xml", 6, 0}}) {
        SCOPED_TRACE(c.input);
        for (bool filtered : {false, true}) {  // counts known at the start, or put in at the end
            const std::string output = dir.file(filtered ? "filtered.mzML.gz" : "all.mzML.gz");
            convert::ConvertOptions options;
            options.writer.form = msdata::OutputForm::IndexedGzip;
            if (filtered) options.filter.predicate = [](const msdata::Spectrum&, std::size_t) { return true; };
            convert::convertFile(testdataPath(c.input), output, options);
            util::GzipMemberTable table;
            const int fd = ::open(output.c_str(), O_RDONLY);
            ASSERT_TRUE(util::readGzipMemberTable(fd, static_cast<std::int64_t>(std::filesystem::file_size(output)), table));
            ::close(fd);
            EXPECT_EQ(table.members.size(), 2 + c.spectra + (c.chromatograms ? c.chromatograms + 1 : 0));
            EXPECT_EQ(table.members.front().name, "Head");
            EXPECT_EQ(table.members.back().name, "tail");
            const summary::MsFileReader reader(output);
            EXPECT_EQ(reader.knownSpectrumCount(), std::optional<std::size_t>(c.spectra));
            expectSameContent(testdataPath(c.input), output, Values::Exact);
            std::filesystem::remove(output);
        }
    }
}
