// Damage in a file, met by each reader, is a util::malformed_data_error (never another
// kind of error) carrying the byte offset of the tag, text or line that holds it; the
// same offset when the file is gzip-compressed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "msdata/MSDataFile.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using kavro::testsupport::ScratchDir;

namespace {

const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// An mzML document of two spectra, the second as given, after the run's own content.
std::string mzml(const std::string& secondSpectrum, const std::string& runContent = "") {
    return std::string(kXmlDeclaration) +
           "<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">\n<run id=\"r\">\n" + runContent +
           "<spectrumList count=\"2\">\n"
           "<spectrum index=\"0\" id=\"scan=1\" defaultArrayLength=\"0\"/>\n" +
           secondSpectrum + "\n</spectrumList>\n</run>\n</mzML>\n";
}

// The second spectrum of mzml() with one 64-bit m/z array of text.
std::string mzmlArray(const std::string& encodedLength, const std::string& text) {
    return mzml("<spectrum index=\"1\" id=\"scan=2\" defaultArrayLength=\"1\"><binaryDataArrayList count=\"1\">"
                "<binaryDataArray encodedLength=\"" + encodedLength + "\">"
                "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>"
                "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\"/>"
                "<cvParam cvRef=\"MS\" accession=\"MS:1000514\" name=\"m/z array\"/>"
                "<binary>" + text + "</binary></binaryDataArray></binaryDataArrayList></spectrum>");
}

// An mzXML document: header, one sound scan, then the rest as given.
std::string mzxml(const std::string& header, const std::string& rest) {
    return std::string(kXmlDeclaration) +
           "<mzXML xmlns=\"http://sashimi.sourceforge.net/schema_revision/mzXML_3.2\">\n<msRun scanCount=\"2\">\n" +
           header +
           "<scan num=\"1\" msLevel=\"1\" peaksCount=\"0\" retentionTime=\"PT1S\">"
           "<peaks precision=\"32\" byteOrder=\"network\" pairOrder=\"m/z-int\"></peaks></scan>\n" +
           rest;
}
const char kMzXMLEnd[] = "\n</msRun>\n</mzXML>\n";

// A BTDX document of one sound compound and the second as given.
std::string btdx(const std::string& secondCompound) {
    return std::string(kXmlDeclaration) + "<root>\n<compounds>\n<cmpd cmpdnr=\"1\"><title>t</title></cmpd>\n" +
           secondCompound + "\n</compounds>\n</root>\n";
}

// text up to the first marker: a file cut short there.
std::string cutAt(const std::string& text, const std::string& marker) { return text.substr(0, text.find(marker)); }

const std::string kMGFFirst = "BEGIN IONS\nTITLE=a\n100 1\nEND IONS\n";

struct Case {
    const char* what;
    const char* name;  // the file's name (the MGF reader goes by it)
    std::string content;
    std::string message;  // the start of what()
    std::string at;       // offset() is where this first occurs in content; empty: -1
};

// Opens the file and reads every spectrum with its arrays, in order as far as there are
// spectra (a count would meet a cut before its spectrum): the first failure's
// malformed_data_error, rethrown; any other exception passes out and fails the test.
void readAll(const std::string& path) {
    MSDataFile msd(path);
    const SpectrumList& list = *msd.run.spectrumListPtr;
    for (std::size_t i = 0; list.has(i); ++i) list.spectrum(i, true);
}

}  // namespace

TEST(MalformedData, EachReaderReportsTheClassAndTheOffset) {
    const std::string spectrum1 = "<spectrum index=\"1\" id=\"scan=2\" defaultArrayLength=\"0\"";
    const std::string scan2 = "<scan num=\"2\" msLevel=\"1\" peaksCount=\"1\"";
    const Case cases[] = {
        // mzML: syntax, elements, arrays, a cut, and the header
        {"mzML attribute without value", "a.mzML", mzml(spectrum1 + " bogus></spectrum>"),
         "[SAXParser::parseAttribute()] Error at index", spectrum1},
        {"mzML end tag of another element", "a.mzML", mzml(spectrum1 + "></scan></spectrum>"),
         "[SAXParser::ParserWrangler::elementEnd()] Illegal end tag: scan", "</scan>"},
        {"mzML unknown element in a spectrum", "a.mzML", mzml(spectrum1 + "><bogus/></spectrum>"),
         "[IO::HandlerParamContainer] Unknown element bogus", "<bogus/>"},
        {"mzML base64 with a foreign character", "a.mzML", mzmlArray("12", "AAAA!AAAAAA="),
         "[base64::decode()] Invalid character 0x21 at position 4.", "AAAA!"},
        {"mzML array text of another length", "a.mzML", mzmlArray("16", "AAAAAAAAAAA="),
         "[IO::HandlerBinaryDataArray] Encoded lengths differ.", "AAAAAAAAAAA="},
        {"mzML cut inside a spectrum", "a.mzML",
         cutAt(mzml(spectrum1 + "><cvParam cvRef=\"MS\" accession=\"MS:1000511\" value=\"1\"/>"), "\n</spectrumList>"),
         "[SpectrumList_mzML::spectrum()] The file ends inside spectrum 1: it is cut short.", spectrum1},
        {"mzML accession without prefix", "a.mzML",
         mzml(spectrum1 + "/>", "<cvParam cvRef=\"MS\" accession=\"MS1000031\"/>\n"),
         "[cvinfo] Error splitting id \"MS1000031\"", "<cvParam cvRef=\"MS\" accession=\"MS1000031\""},
        // mzXML: header, scan attributes, peaks, a cut
        {"mzXML unknown header element", "a.mzXML", mzxml("<bogus/>\n", kMzXMLEnd),
         "[Serializer_mzXML::Handler_mzXML] Unexpected element name: bogus", "<bogus/>"},
        {"mzXML retention time that is no duration", "a.mzXML",
         mzxml("", scan2 + " retentionTime=\"5 min\"></scan>" + kMzXMLEnd),
         "[SpectrumList_mzXML::HandlerScan] Invalid retention time in scan 2", scan2},
        {"mzXML peaks of 16 bits", "a.mzXML",
         mzxml("", scan2 + "><peaks precision=\"16\">AAAAAAAAAAA=</peaks></scan>" + kMzXMLEnd),
         "[SpectrumList_mzXML::HandlerPeaks] Invalid precision.", "<peaks precision=\"16\""},
        {"mzXML peaks with a foreign character", "a.mzXML",
         mzxml("", scan2 + "><peaks precision=\"32\">AAAA!AAAAAA=</peaks></scan>" + kMzXMLEnd),
         "[base64::decode()] Invalid character 0x21 at position 4.", "AAAA!"},
        {"mzXML cut inside a scan", "a.mzXML",
         cutAt(mzxml("", scan2 + "><peaks precision=\"32\">AAAAAAAAAAA=</peaks></scan>" + kMzXMLEnd), "AAAAAAAA="),
         "[SpectrumList_mzXML::spectrum()] The file ends inside scan 1: it is cut short.", scan2},
        // MGF: a peak line, a cut
        {"MGF peak line that is no number", "a.mgf", kMGFFirst + "BEGIN IONS\nTITLE=b\n100 x1\nEND IONS\n",
         "[SpectrumList_MGF::parseSpectrum] Error parsing line 7, offset 53", "100 x1"},
        {"MGF cut inside a spectrum", "a.mgf", kMGFFirst + "BEGIN IONS\nTITLE=b\n100 1\n",
         "[SpectrumList_MGF::parseSpectrum] The file ends inside spectrum 1", "BEGIN IONS\nTITLE=b"},
        // BTDX: an element, a cut
        {"BTDX unknown element in a compound", "a.xml", btdx("<cmpd cmpdnr=\"2\"><bogus/></cmpd>"),
         "[SpectrumList_BTDX::HandlerCompound] Unexpected element name: bogus", "<bogus/>"},
        {"BTDX cut inside a compound", "a.xml", cutAt(btdx("<cmpd cmpdnr=\"2\"><title>t</title></cmpd>"), "</cmpd>\n</"),
         "[SpectrumList_BTDX::spectrum()] The file ends inside compound 1: it is cut short.", "<cmpd cmpdnr=\"2\""},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        for (const bool gzip : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (gzip ? ", gzip" : ", plain"));
            const std::string name = std::string(gzip ? "gz-" : "") + c.name + (gzip ? ".gz" : "");
            const std::string path = gzip ? dir.writeGz(name, c.content) : dir.write(name, c.content);
            const std::size_t at = c.at.empty() ? std::string::npos : c.content.find(c.at);
            ASSERT_TRUE(c.at.empty() || at != std::string::npos) << "marker not in the document";
            try {
                readAll(path);
                ADD_FAILURE() << "read without error";
            } catch (const util::malformed_data_error& e) {
                EXPECT_EQ(c.message, std::string(e.what()).substr(0, c.message.size()));
                EXPECT_EQ(c.at.empty() ? -1 : static_cast<std::int64_t>(at), e.offset()) << e.what();
            }
        }
    }
}
