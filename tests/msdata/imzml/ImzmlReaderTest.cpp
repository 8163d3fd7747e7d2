// Reading imzML runs: arrays from the .ibd beside the document, its UUID check, its
// name's case, and the damaged forms (missing, mismatched, cut, offsets beyond).
// The expected values of the example pair were read off the .ibd by an independent
// script (struct.unpack of the offsets the document states, sums in file order).
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "msdata/MSDataFile.hpp"
#include "msdata/imzml/IbdFile.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using testsupport::readBytes;
using testsupport::ScratchDir;
using testsupport::testdataPath;

namespace {

struct PixelCase {
    int x, y;
    double intensitySum;
    double intensityMax;
};

// Indexed by spectrum number. x runs fastest and then y, from (1, 1) to (3, 3).
const PixelCase kPixels[] = {
    {1, 1, 121.85039039868471, 3.0508179664611816}, {2, 1, 182.31835420101888, 4.755075931549072},
    {3, 1, 161.8091904482675, 3.4822304248809814},  {1, 2, 200.9633277092539, 4.597296237945557},
    {2, 2, 135.30584173158496, 2.3783669471740723}, {3, 2, 108.39597418421639, 1.969549298286438},
    {1, 3, 127.84664447846832, 2.2677714824676514}, {2, 3, 168.27018147522492, 3.8307321071624756},
    {3, 3, 243.5395066031077, 9.244604110717773},
};

// Reads the term from the first scan as an int. at(0) throws if the spectrum has no scan.
int position(const Spectrum& s, cv::CVID term) { return s.scanList.scans.at(0).cvParam(term).valueAs<int>(); }

// A copy of the example pair in a scratch folder, the .ibd under ibdName and changed by edit.
struct Copy {
    // Declared before the constructor uses it, so the scratch folder exists when the files are
    // written.
    ScratchDir dir{"imzml"};
    std::string imzml;

    Copy(const std::string& example, const std::string& ibdName,
         const std::function<void(std::string& document, std::string& ibd)>& edit = nullptr) {
        std::string document = readBytes(testdataPath("imzml/" + example + ".imzML"));
        std::string ibd = readBytes(testdataPath("imzml/" + example + ".ibd"));
        // Both texts are edited before anything is written, so the reader only ever sees the
        // damaged forms.
        if (edit) edit(document, ibd);
        imzml = dir.write(example + ".imzML", document);
        // An empty ibdName writes no .ibd at all, which is how the missing-file test is set up.
        if (!ibdName.empty()) dir.write(ibdName, ibd);
    }
};

// If the text is absent, the ASSERT fails the test and returns from this helper before the
// replace, so the document stays as it was.
void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

}  // namespace

TEST(ImzmlReader, ExamplesReadTheValuesOfTheIbd) {
    for (const char* example : {"Example_Continuous", "Example_Processed"}) {
        SCOPED_TRACE(example);
        MSDataFile file(testdataPath(std::string("imzml/") + example + ".imzML"));
        EXPECT_EQ(file.readRecord.format, "imzML");
        SpectrumListPtr list = file.run.spectrumListPtr;
        ASSERT_EQ(list->size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            SCOPED_TRACE(i);
            // Without arrays, the spectrum still reports its length from the document but loads
            // nothing from the .ibd.
            SpectrumPtr header = list->spectrum(i, false);
            EXPECT_EQ(header->defaultArrayLength, 8399u);
            EXPECT_TRUE(header->binaryDataArrayPtrs.empty());
            SpectrumPtr s = list->spectrum(i, true);
            EXPECT_EQ(position(*s, cv::IMS_position_x), kPixels[i].x);
            EXPECT_EQ(position(*s, cv::IMS_position_y), kPixels[i].y);
            const std::vector<double>& mz = s->getMZArray()->data;
            const std::vector<double>& intensity = s->getIntensityArray()->data;
            ASSERT_EQ(mz.size(), 8399u);
            ASSERT_EQ(intensity.size(), 8399u);
            // Compared exactly: 33596 bytes hold 8399 values of 4 bytes each, and these are such
            // values widened to double.
            EXPECT_EQ(mz.front(), 100.08333587646484);
            EXPECT_EQ(mz.back(), 799.9166870117188);
            double mzSum = 0, sum = 0, max = 0;
            for (double v : mz) mzSum += v;
            // One pass gives both the sum and the maximum. The maximum starts at 0.
            for (double v : intensity) sum += v, max = v > max ? v : max;
            // The same m/z sum is expected for every pixel of both examples.
            EXPECT_EQ(mzSum, 3779550.104110718);
            EXPECT_EQ(sum, kPixels[i].intensitySum);
            EXPECT_EQ(max, kPixels[i].intensityMax);
        }
    }
}

TEST(ImzmlReader, IbdFoundWhateverItsNameCase) {
    // The same file under three spellings of its name, differing only in letter case.
    for (const char* ibdName : {"Example_Continuous.ibd", "Example_Continuous.IBD", "example_continuous.Ibd"}) {
        Copy copy("Example_Continuous", ibdName);
        MSDataFile file(copy.imzml);
        EXPECT_EQ(file.run.spectrumListPtr->spectrum(8, true)->getIntensityArray()->data.size(), 8399u) << ibdName;
    }
}

// Accepted forms are 32 hex digits in either case, with or without hyphens, and with braces around
// the hyphenated form. Rejected are empty text, 31 or 34 digits, a non-hex letter, and an unclosed
// brace.
TEST(ImzmlReader, UuidTexts) {
    const imzml::Uuid expected = {0x55, 0x4a, 0x27, 0xfa, 0x79, 0xd2, 0x47, 0x66,
                                  0x9a, 0x2c, 0x86, 0x2e, 0x6d, 0x78, 0xb1, 0xf3};
    for (const char* text : {"554a27fa79d247669a2c862e6d78b1f3", "554A27FA79D247669A2C862E6D78B1F3",
                             "{554a27fa-79d2-4766-9a2c-862e6d78b1f3}", "554a27fa-79d2-4766-9a2c-862e6d78b1f3"}) {
        ASSERT_TRUE(imzml::parseUuid(text)) << text;
        EXPECT_EQ(*imzml::parseUuid(text), expected) << text;
    }
    for (const char* text : {"", "554a27fa79d247669a2c862e6d78b1f", "554a27fa79d247669a2c862e6d78b1f3aa",
                             "554a27fa79d247669a2c862e6d78b1g3", "{554a27fa79d247669a2c862e6d78b1f3"})
        EXPECT_FALSE(imzml::parseUuid(text)) << text;
    // The text form is lower case with no hyphens or braces.
    EXPECT_EQ(imzml::uuidText(expected), "554a27fa79d247669a2c862e6d78b1f3");
}

TEST(ImzmlReader, DamagedFormsEndInTheirErrors) {
    struct Case {
        const char* what;
        const char* example;
        std::function<void(std::string&, std::string&)> edit;
        std::size_t spectrum;  // the first spectrum whose arrays fail
        const char* message;   // a part of the error's message
    };
    // Replaces the value of the document's UUID term, whose text is found by its exact current
    // value.
    auto setUuid = [](std::string& document, const std::string& value) {
        replaceFirst(document, "value=\"554a27fa79d247669a2c862e6d78b1f3\"", "value=\"" + value + "\"");
    };
    // For the cut .ibd, the last intensity array spans 571148 + 33596 = 604744 bytes, one past the
    // 604743 bytes left after removing the last byte. That is why spectrum 8 fails and spectra 0
    // to 7 still load.
    const Case cases[] = {
        {"other UUID in the .ibd", "Example_Continuous", [](std::string&, std::string& ibd) { ibd[3] ^= 1; }, 0,
         "spectrum 0 (pixel x=1, y=1): the UUID of Example_Continuous.ibd (554a27fb79d247669a2c862e6d78b1f3) "
         "differs from the document's (554a27fa79d247669a2c862e6d78b1f3)"},
        {"other UUID in the document", "Example_Continuous",
         [&](std::string& d, std::string&) { setUuid(d, "{00000000-79d2-4766-9a2c-862e6d78b1f3}"); }, 0,
         "differs from the document's (0000000079d247669a2c862e6d78b1f3)"},
        {"no UUID in the document's term", "Example_Continuous", [&](std::string& d, std::string&) { setUuid(d, "xyz"); },
         0, "\"xyz\" is no UUID"},
        {".ibd shorter than a UUID", "Example_Continuous", [](std::string&, std::string& ibd) { ibd.resize(10); }, 0,
         "Example_Continuous.ibd (10 bytes) is too short to hold the UUID"},
        {"cut .ibd", "Example_Processed", [](std::string&, std::string& ibd) { ibd.resize(ibd.size() - 1); }, 8,
         "spectrum 8 (pixel x=3, y=3), intensity array: the external array (offset 571148, 33596 bytes) lies beyond "
         "the end of Example_Processed.ibd (604743 bytes)"},
        {"offset past the end", "Example_Processed",
         [](std::string& d, std::string&) {
             replaceFirst(d, "name=\"external offset\" value=\"134400\"", "name=\"external offset\" value=\"99999999999\"");
         },
         2, "spectrum 2 (pixel x=3, y=1), m/z array: the external array (offset 99999999999, 33596 bytes) lies beyond"},
        {"offset inside the UUID", "Example_Processed",
         [](std::string& d, std::string&) {
             // Offset 4 lies within the first 16 bytes, which hold the UUID.
             replaceFirst(d, "name=\"external offset\" value=\"16\"", "name=\"external offset\" value=\"4\"");
         },
         0, "overlaps the 16-byte UUID"},
        {"lengths over the file", "Example_Continuous",
         [](std::string& d, std::string&) {
             // (2^62 - 1) values of 4 bytes each come to 2^64 - 4 bytes, exactly the encoded
             // length set on the next line. The two lengths agree, so the failure must come from
             // the check against the file's end, where offset plus length passes 2^64.
             replaceFirst(d, "value=\"8399\"", "value=\"4611686018427387903\"");
             replaceFirst(d, "value=\"33596\"", "value=\"18446744073709551612\"");
         },
         0, "lies beyond the end"},
        {"length beside the encoded length", "Example_Continuous",
         [](std::string& d, std::string&) { replaceFirst(d, "value=\"8399\"", "value=\"8400\""); }, 0,
         "external array length 8400 of 4-byte values differs from its encoded length 33596 bytes"},
        {"offset no number", "Example_Continuous",
         [](std::string& d, std::string&) {
             replaceFirst(d, "name=\"external offset\" value=\"16\"", "name=\"external offset\" value=\"-16\"");
         },
         0, "IMS:1000102 (external offset) \"-16\" is no whole number"},
        {"offset missing", "Example_Continuous",
         [](std::string& d, std::string&) {
             replaceFirst(d, "<cvParam cvRef=\"IMS\" accession=\"IMS:1000102\" name=\"external offset\" value=\"16\"/>", "");
         },
         0, "an external array without IMS:1000102 (external offset)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The .ibd keeps the example's own name here, so each error comes only from the edit.
        Copy copy(c.example, std::string(c.example) + ".ibd", c.edit);
        MSDataFile file(copy.imzml);
        SpectrumListPtr list = file.run.spectrumListPtr;
        // Every spectrum before the failing one must still load with its full arrays.
        for (std::size_t i = 0; i < c.spectrum; ++i) EXPECT_EQ(list->spectrum(i, true)->defaultArrayLength, 8399u);
        // The document's part stays readable; nothing is served from the .ibd.
        EXPECT_NO_THROW(list->spectrum(c.spectrum, false));
        try {
            // Only malformed_data_error is caught. Any other exception type escapes and fails the
            // test.
            list->spectrum(c.spectrum, true);
            ADD_FAILURE() << "no error";
        } catch (const util::malformed_data_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ImzmlReader, MissingIbdIsFileNotFoundNamingIt) {
    // With no .ibd written, opening the document itself fails, before any spectrum is read. The
    // message carries the full path of the expected file.
    Copy copy("Example_Processed", "");
    try {
        MSDataFile file(copy.imzml);
        FAIL() << "no error";
    } catch (const util::file_not_readable_error& e) {
        EXPECT_NE(std::string(e.what()).find(copy.dir.file("Example_Processed.ibd") + ": file not found"),
                  std::string::npos)
            << e.what();
    }
}

TEST(ImzmlReader, MzmlDocumentNotNamedImzmlStaysMzml) {
    // The example's header ends a Windows folder in a backslash before the closing quote.
    // Under an mzML name it is read as mzML, where such a quote counts as escaped and the
    // tag does not end; under its own name the quote ends the value.
    ScratchDir dir("imzml");
    const std::string document = readBytes(testdataPath("imzml/Example_Continuous.imzML"));
    // Confirms the example still contains the backslash before the quote; without it, the mzML
    // case below would prove nothing.
    ASSERT_NE(document.find("Example images\\\" name="), std::string::npos);
    // Read as mzML, the unterminated tag makes the document malformed.
    EXPECT_THROW(MSDataFile(dir.write("run.mzML", document)), util::malformed_data_error);
    Copy copy("Example_Continuous", "Example_Continuous.ibd");
    MSDataFile file(copy.imzml);
    ASSERT_EQ(file.fileDescription.sourceFilePtrs.size(), 2u);
    EXPECT_EQ(file.fileDescription.sourceFilePtrs[0]->name, "Example.raw");
    // Under its own name, the folder keeps its trailing backslash as part of the value.
    EXPECT_EQ(file.fileDescription.sourceFilePtrs[0]->location.back(), '\\');
}
