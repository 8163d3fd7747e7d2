// What a written document says besides its spectra: the input described by a source file
// entry (format, native id format, SHA-1), kavro's software and conversion step, an index
// and checksum right even when the input's were wrong, and the writer's own rules for
// spectra made in memory (ids, repeated ids, float widths, counts announced).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/Convert.hpp"
#include "msdata/writer/MzmlWriter.hpp"
#include "tests/convert/ConvertFixtures.hpp"
#include "util/SHA1Calculator.hpp"

using namespace kavro;
using namespace kavro::converttest;
using kavro::testsupport::readBytes;
using kavro::testsupport::ScratchDir;
using kavro::testsupport::testdataPath;

namespace {

// The terms of the header element `where` whose name is `name`, by value.
std::vector<std::string> headerTerms(const std::string& file, const std::string& where) {
    std::vector<std::string> out;
    for (const summary::TermSummary& t : summary::MsFileReader(file).runTerms())
        if (t.where == where) out.push_back(t.accession + " " + t.name + (t.value.empty() ? "" : "=" + t.value));
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

TEST(Document, TheInputIsDescribedBySourceFileSoftwareAndProcessing) {
    struct Case {
        const char* file;
        const char* format;
        const char* idFormat;
    };
    const Case cases[] = {
        {"LCMS-centroided.mzML", "MS:1000584 mzML format", "MS:1000824 no nativeID format"},
        {"MzXMLFile_1.mzXML", "MS:1000566 ISB mzXML format", "MS:1000776 scan number only nativeID format"},
        {"GNPSExport_1_out.mgf", "MS:1001062 Mascot MGF format", "MS:1000774 multiple peak list nativeID format"},
        {"btdx/compounds.xml", "MS:1001247 Bruker XML format", "MS:1000824 no nativeID format"},
        {"igzip/tiny3.small.mzML.gz", "MS:1000584 mzML format", "MS:1000824 no nativeID format"},
    };
    ScratchDir dir("convert-document");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string input = testdataPath(c.file), output = dir.file("out.mzML");
        convert::convertFile(input, output, convert::ConvertOptions());
        const std::vector<std::string> sources = headerTerms(output, "source file");
        EXPECT_TRUE(has(sources, "MS:1000569 SHA-1=" + util::SHA1Calculator::digestOfFile(input))) << ::testing::PrintToString(sources);
        // The format and id format terms carry the newer vocabulary's names in the file,
        // read back through the 2.30 tables: compare the accessions.
        std::vector<std::string> accessions;
        for (const std::string& s : sources) accessions.push_back(s.substr(0, s.find(' ')));
        EXPECT_TRUE(has(accessions, std::string(c.format).substr(0, 10)));
        EXPECT_TRUE(has(accessions, std::string(c.idFormat).substr(0, 10)));
        const std::vector<std::string> software = headerTerms(output, "software");
        EXPECT_TRUE(has(software, "MS:1000799 custom unreleased software tool=kavro")) << ::testing::PrintToString(software);
        EXPECT_TRUE(has(headerTerms(output, "data processing"), "MS:1000544 Conversion to mzML"));
        std::filesystem::remove(output);
    }
}

// An index whose offsets are all off (the spectra found by a scan) and a wrong checksum:
// the written file has both right.
TEST(Document, AWrongIndexAndChecksumAreWrittenRight) {
    std::string text = readBytes(testdataPath("FileConverter_29_output.mzML"));
    for (std::size_t at = text.find("<offset"); at != std::string::npos; at = text.find("<offset", at + 1)) {
        const std::size_t digits = text.find('>', at) + 1;
        text.insert(digits, "1");  // every offset ten times and more
    }
    const std::size_t sum = text.find("<fileChecksum>") + 14;
    text.replace(sum, 40, std::string(40, '0'));
    ScratchDir dir("convert-index");
    const std::string input = dir.write("wrong.mzML", text), output = dir.file("out.mzML");
    bool inputFlagged = false;
    for (const summary::CheckProblem& p : summary::checkFile(input).problems) inputFlagged = inputFlagged || p.severity == summary::CheckSeverity::Error;
    EXPECT_TRUE(inputFlagged);
    convert::convertFile(input, output, convert::ConvertOptions());
    expectValid(output);
    expectCheckClean(output);
    expectSameContent(input, output, Values::Exact);
    if (run("command -v FileInfo >/dev/null 2>&1") == 0) {
        EXPECT_EQ(run("FileInfo -in '" + output + "' -i 2>&1 | grep -q 'Found a valid indexed mzML'"), 0);
    }
}

namespace {

msdata::SpectrumPtr spectrumOf(const std::string& id, const std::vector<double>& mz, const std::vector<double>& intensity) {
    auto s = std::make_shared<msdata::Spectrum>();
    s->id = id;
    s->set(cv::MS_ms_level, 1);
    s->setMZIntensityArrays(mz, intensity, cv::MS_number_of_counts);
    return s;
}

std::string dataTypeOf(const summary::MsFileReader& f, std::size_t i, const std::string& array) {
    for (const summary::DataArraySummary& a : f.dataArrays(i))
        if (a.accession == array) return a.dataType;
    return "";
}

}  // namespace

TEST(Document, SpectraMadeInMemory) {
    ScratchDir dir("writer-memory");
    msdata::MSData header;
    header.id = "made";
    const std::vector<msdata::SpectrumPtr> spectra = {
        spectrumOf("scan=1", {100.5, 200.25}, {1, 2}),         // floats exactly: 32 bits
        spectrumOf("7", {100.1, 200.2}, {1.5, 2.5}),           // a bare number; m/z needs 64 bits
        spectrumOf("scan=1", {}, {}),                          // a repeated id, no peaks
        spectrumOf("", {300}, {4}),                            // no id
        spectrumOf("a name with blanks", {1}, {16777217.0}),  // an intensity no float holds
    };
    for (bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "counts known" : "counts put in at the end");
        const std::string output = dir.file(counted ? "counted.mzML" : "later.mzML");
        msdata::MzmlWriter writer(output, msdata::WriterOptions());
        msdata::DocumentPlan plan;
        if (counted) plan.spectrumCount = spectra.size(), plan.chromatogramCount = 0;
        writer.begin(header, plan);
        for (const msdata::SpectrumPtr& s : spectra) writer.writeSpectrum(*s);
        writer.close();
        expectValid(output);
        expectCheckClean(output);
        const summary::MsFileReader f(output);
        ASSERT_EQ(f.spectrumCount(), spectra.size());
        const std::vector<std::string> ids = {"scan=1", "scan=7", "scan=1 dup=2", "index=3", "id=a_name_with_blanks"};
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(f.spectrum(i).id, ids[i]);
        EXPECT_EQ(dataTypeOf(f, 0, "MS:1000514"), "MS:1000521");
        EXPECT_EQ(dataTypeOf(f, 1, "MS:1000514"), "MS:1000523");
        EXPECT_EQ(dataTypeOf(f, 1, "MS:1000515"), "MS:1000521");
        EXPECT_EQ(dataTypeOf(f, 4, "MS:1000515"), "MS:1000523");
        std::vector<double> mz, intensity;
        f.peaks(4, mz, intensity);
        EXPECT_EQ(intensity, std::vector<double>{16777217.0});
        f.peaks(2, mz, intensity);
        EXPECT_TRUE(mz.empty());
    }
}

TEST(Document, CountsAnnouncedMustBeMet) {
    ScratchDir dir("writer-counts");
    msdata::MSData header;
    const msdata::SpectrumPtr s = spectrumOf("scan=1", {1}, {1});
    msdata::DocumentPlan plan;
    plan.spectrumCount = 1;
    plan.chromatogramCount = 0;
    {
        msdata::MzmlWriter writer(dir.file("more.mzML"), msdata::WriterOptions());
        writer.begin(header, plan);
        writer.writeSpectrum(*s);
        EXPECT_THROW(writer.writeSpectrum(*s), std::logic_error);
    }
    {
        msdata::MzmlWriter writer(dir.file("fewer.mzML"), msdata::WriterOptions());
        writer.begin(header, plan);
        EXPECT_THROW(writer.close(), std::logic_error);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // abandoned writers leave nothing
}
