// Reader registry: root-element detection, recognition by each format reader, the
// ordered reader list and its failures, the readers' shared read steps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "msdata/DefaultReaderList.hpp"
#include "msdata/MSDataFile.hpp"
#include "msdata/btdx/Reader_BTDX.hpp"
#include "msdata/mgf/Reader_MGF.hpp"
#include "msdata/mzml/Reader_mzML.hpp"
#include "msdata/mzxml/Reader_mzXML.hpp"
#include "msdata/reader/XMLRootElement.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using kavro::readertest::ScratchDir;
using kavro::testsupport::messageOf;

namespace {

const char kRootNotFound[] = "[GetXMLRootElement] Root element not found (header is not well-formed XML)";

// A 512-byte head as processFile makes it.
std::string head(const std::string& text) {
    std::string h = text.substr(0, 512);
    h.resize(512, '\0');
    return h;
}

// Accepts names ending in one of its suffixes; records what it was asked to read.
class FakeReader : public Reader {
public:
    FakeReader(const std::string& name, std::vector<std::string> suffixes) : name_(name), suffixes_(std::move(suffixes)) {}

    std::string recognize(const std::string& filename, const std::string&) const override {
        for (const std::string& s : suffixes_)
            if (filename.size() >= s.size() && filename.compare(filename.size() - s.size(), s.size(), s) == 0)
                return name_;
        return std::string();
    }
    void read(const std::string& filename, const std::string& head, std::vector<MSDataPtr>& results,
              const util::gzip_index_options& options) const override {
        results.push_back(std::make_shared<MSData>());
        read(filename, head, *results.back(), 0, options);
    }
    void read(const std::string& filename, const std::string& head, MSData& result, int runIndex,
              const util::gzip_index_options& options) const override {
        result.id = name_ + ":" + std::to_string(runIndex);
        lastHead = head;
        lastFile = filename;
        lastIndexDir = options.savedIndexDir;
    }
    const char* typeName() const override { return name_.c_str(); }

    mutable std::string lastHead;
    mutable std::string lastFile;
    mutable std::string lastIndexDir;  // the options' savedIndexDir

private:
    std::string name_;
    std::vector<std::string> suffixes_;
};

}  // namespace

TEST(GetXMLRootElement, FindsFirstElementAfterDeclaration) {
    struct Case {
        const char* text;
        const char* root;  // nullptr: not found
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1.0\">", "mzML"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><indexedmzML>", "indexedmzML"},
        {"<?xml version=\"1.0\"?>\r\n<mzXML\r\n xmlns=\"x\">", "mzXML"},
        {"<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<msRun scanCount=\"2\">", "msRun"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE root>\n<?xml-stylesheet href=\"a\"?>\n<root>", "root"},
        {"<?xml version=\"1.0\"?><x:mzML xmlns:x=\"u\">", "x:mzML"},
        {"<?xml version=\"1.0\"?>\n<mzML>", "mzML"},
        {"<mzML xmlns=\"http://psi.hupo.org/ms/mzml\">", nullptr},  // no declaration
        {"<?xml version=\"1.0\"?>\n<!-- only a comment -->", nullptr},
        {"<?xml version=\"1.0\"?>\n<mzML", nullptr},  // name not ended within the head
        {"", nullptr},
        {"BEGIN IONS\nEND IONS\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.root) {
            EXPECT_EQ(c.root, GetXMLRootElement(std::string(c.text)));
            EXPECT_EQ(c.root, GetXMLRootElement(head(c.text)));
        } else {
            EXPECT_EQ(kRootNotFound, messageOf([&] { GetXMLRootElement(std::string(c.text)); }));
        }
    }
}

TEST(GetXMLRootElement, IgnoresZeroAndHighBytes) {
    std::string text = "<?xml version=\"1.0\"?>\n<m";
    text += '\0';
    text += "zM\xC3\xA9L>";
    EXPECT_EQ("mzML", GetXMLRootElement(text));
}

TEST(GetXMLRootElement, StreamFormReadsAtMost512BytesUpToTheFirstZero) {
    std::istringstream padded("<?xml version=\"1.0\"?>\n" + std::string(600, ' ') + "<mzML>");
    EXPECT_EQ(kRootNotFound, messageOf([&] { GetXMLRootElement(padded); }));

    std::istringstream zero(std::string("<?xml version=\"1.0\"?>\n", 22) + std::string(1, '\0') + "<mzML>");
    EXPECT_EQ(kRootNotFound, messageOf([&] { GetXMLRootElement(zero); }));

    std::istringstream fromPosition("junk<?xml version=\"1.0\"?><mzXML>");
    fromPosition.seekg(4);
    EXPECT_EQ("mzXML", GetXMLRootElement(fromPosition));
}

TEST(FormatReaders, Recognition) {
    const std::string mzml = head("<?xml version=\"1.0\"?>\n<mzML version=\"1.1.0\">");
    const std::string indexed = head("<?xml version=\"1.0\"?>\n<indexedmzML>");
    const std::string mzxml = head("<?xml version=\"1.0\"?>\n<mzXML>");
    const std::string msrun = head("<?xml version=\"1.0\"?>\n<msRun>");
    const std::string btdx = head("<?xml version=\"1.0\"?>\n<root>");
    const std::string prefixed = head("<?xml version=\"1.0\"?>\n<p:mzML>");
    const std::string noDeclaration = head("<mzML>");
    const std::string mgf = head("BEGIN IONS\n100 1\nEND IONS\n");
    const std::string empty;  // a directory's head

    struct Case {
        const char* filename;
        const std::string* head;
        const char* expected;  // what the default list answers; "" for none
    } cases[] = {
        {"a.mzML", &mzml, "mzML"},
        {"a.xml", &indexed, "mzML"},
        {"a.mzXML", &mzxml, "mzXML"},
        {"a.xml", &msrun, "mzXML"},
        {"a.xml", &btdx, "Bruker Data Exchange"},
        {"a.mzML", &prefixed, ""},
        {"a.mzML", &noDeclaration, ""},
        {"a.mgf", &mgf, "Mascot Generic"},
        {"dir/A.MGF", &mgf, "Mascot Generic"},
        {"a.Mgf", &noDeclaration, "Mascot Generic"},  // content not looked at
        {"a.MGF", &mzml, "mzML"},                     // mzML is asked first
        {"a.mgf.gz", &mgf, ""},
        {"a.mgf/b", &mgf, ""},
        {"mgf", &mgf, ""},
        {"dir.mgf", &empty, "Mascot Generic"},
        {"dir", &empty, ""},
    };
    const DefaultReaderList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        EXPECT_EQ(c.expected, list.recognize(c.filename, *c.head));
    }

    // Each reader on its own.
    EXPECT_EQ("mzML", Reader_mzML().recognize("x", indexed));
    EXPECT_EQ("", Reader_mzML().recognize("x", mzxml));
    EXPECT_EQ("mzXML", Reader_mzXML().recognize("x", msrun));
    EXPECT_EQ("", Reader_mzXML().recognize("x", mzml));
    EXPECT_EQ("Bruker Data Exchange", Reader_BTDX().recognize("x", btdx));
    EXPECT_EQ("", Reader_BTDX().recognize("x.mgf", mgf));
    EXPECT_EQ("Mascot Generic", Reader_MGF().recognize("x.MGF", mzml));
    EXPECT_EQ("", Reader_MGF().recognize("x.mgf.gz", mgf));
}

// A gzip MGF is known by its name without the final ".gz"; a name ending ".mgf.gz"
// whose content is not gzip is not.
TEST(FormatReaders, GzipMGFByNameWithoutGz) {
    ScratchDir dir;
    const std::string text = "BEGIN IONS\nTITLE=t\n100 1\n200 2\nEND IONS\nBEGIN IONS\n300 3\nEND IONS\n";
    struct Case {
        std::string filename;
        const char* expected;
    } cases[] = {
        {dir.writeGz("x.mgf.gz", text), "Mascot Generic"},
        {dir.writeGz("Y.MGF.GZ", text), "Mascot Generic"},
        {dir.write("plain.mgf.gz", text), ""},
        {dir.writeGz("x.txt.gz", text), ""},
        {dir.writeGz("x.gz", text), ""},
    };
    const DefaultReaderList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        EXPECT_EQ(c.expected, list.recognize(c.filename, processFile(c.filename, 512)));
    }
    MSDataFile msd(cases[0].filename);
    ASSERT_EQ(2u, msd.run.spectrumListPtr->size());
    EXPECT_EQ(2u, msd.run.spectrumListPtr->spectrum(0, true)->defaultArrayLength);
}

TEST(FormatReaders, FileExtension) {
    struct Case {
        const char* filename;
        const char* extension;
    } cases[] = {{"a.mgf", ".mgf"},     {"d/a.MGF", ".MGF"},    {"a.mgf.gz", ".gz"}, {"a", ""},
                 {"d.x/a", ""},         {"/d/a.b.c", ".c"},     {"a.", "."},         {".hidden", ".hidden"}};
    for (const Case& c : cases) EXPECT_EQ(c.extension, fileExtension(c.filename)) << c.filename;
}

TEST(FormatReaders, TypeNamesAndDefaultOrder) {
    DefaultReaderList list;
    ASSERT_EQ(5u, list.size());
    const char* names[] = {"imzML", "mzML", "mzXML", "Mascot Generic", "Bruker Data Exchange"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_STREQ(names[i], list.readers()[i]->typeName());
    EXPECT_STREQ("ReaderList", list.typeName());
}

TEST(FormatReaders, SecondRunIsRefused) {
    const std::shared_ptr<Reader> readers[] = {std::make_shared<Reader_mzML>(), std::make_shared<Reader_mzXML>(),
                                               std::make_shared<Reader_MGF>(), std::make_shared<Reader_BTDX>()};
    const char* classes[] = {"Reader_mzML", "Reader_mzXML", "Reader_MGF", "Reader_BTDX"};
    for (std::size_t i = 0; i < 4; ++i) {
        MSData msd;
        try {
            readers[i]->read(readertest::testdataPath("pyteomics-test.mgf"), "", msd, 1, {});
            ADD_FAILURE() << classes[i] << " read run 1";
        } catch (const ReaderFail& e) {
            EXPECT_EQ(std::string("[") + classes[i] + "::read] multiple runs not supported", e.reason());
            EXPECT_EQ(std::string("[ReaderFail] [") + classes[i] + "::read] multiple runs not supported", e.what());
        }
    }
}

TEST(FormatReaders, FileThatCannotBeOpened) {
    ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "d.mgf");
    const std::string missing = dir.file("missing.mzML");
    const std::string directory = dir.file("d.mgf");
    const std::shared_ptr<Reader> readers[] = {std::make_shared<Reader_mzML>(), std::make_shared<Reader_mzXML>(),
                                               std::make_shared<Reader_MGF>(), std::make_shared<Reader_BTDX>()};
    const char* classes[] = {"Reader_mzML", "Reader_mzXML", "Reader_MGF", "Reader_BTDX"};
    for (std::size_t i = 0; i < 4; ++i) {
        for (const std::string& name : {missing, directory}) {
            MSData msd;
            EXPECT_EQ(std::string("[") + classes[i] + "::read] Unable to open file " + name,
                      messageOf([&] { readers[i]->read(name, "", msd, 0, {}); }));
        }
    }
}

TEST(FormatReaders, MzMLReaderRefusesOtherRoots) {
    ScratchDir dir;
    const std::string path = dir.write("not.mzML", "<?xml version=\"1.0\"?>\n<mzXML>\n</mzXML>\n");
    MSData msd;
    EXPECT_EQ("[MSDataFile::Reader_mzML] This isn't happening.",
              messageOf([&] { Reader_mzML().read(path, processFile(path, 512), msd, 0, {}); }));
}

namespace {

// The kind of failure f raises, told by its class alone.
std::string kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const util::file_not_readable_error&) {
        return "not readable";
    } catch (const util::unsupported_format_error&) {
        return "unsupported format";
    } catch (const util::malformed_data_error&) {
        return "malformed data";
    } catch (const std::exception&) {
        return "untyped";
    }
    return "(no exception)";
}

}  // namespace

// What callers tell apart without reading messages: a file that cannot be read, one in
// no format a reader takes, damaged data. A reader's other complaints keep their class.
TEST(FormatReaders, EachFailureIsOfItsKind) {
    ScratchDir dir;
    const std::string missing = dir.file("missing.mzML");
    const std::string text = dir.write("text.txt", "hello");
    const std::string badMgf = dir.write("bad.mgf", "END IONS\n");
    std::string whole = "BEGIN IONS\nTITLE=one\n";
    for (int i = 0; i < 2000; ++i) whole += std::to_string(100 + i) + " 1\n";
    whole += "END IONS\n";
    const std::string packed = readertest::readBytes(dir.writeGz("whole.mgf", whole));
    const std::string cutGzip = dir.write("cut.mgf", packed.substr(0, packed.size() / 2));
    MSData msd;
    struct Case {
        std::string what;
        std::function<void()> call;
        const char* kind;
    };
    std::vector<Case> cases = {
        {"processFile, missing", [&] { processFile(missing, 512); }, "not readable"},
        {"processFile, device", [&] { processFile("/dev/null", 512); }, "not readable"},
        {"openReaderStream, device", [&] { openReaderStream("/dev/null", {}); }, "not readable"},
        {"MSDataFile, missing", [&] { MSDataFile m(missing); }, "not readable"},
        {"MSDataFile, text", [&] { MSDataFile m(text); }, "unsupported format"},
        {"readFile, text", [&] { readFile(text, msd, Reader_MGF(), processFile(text, 512), {}); },
         "unsupported format"},
        {"empty ReaderList", [&] { ReaderList().read(text, msd, 0, {}); }, "unsupported format"},
        {"MSDataFile, cut gzip", [&] { MSDataFile m(cutGzip); }, "malformed data"},
        {"MSDataFile, bad MGF", [&] { MSDataFile m(badMgf); }, "malformed data"},
    };
    const std::shared_ptr<Reader> readers[] = {std::make_shared<Reader_mzML>(), std::make_shared<Reader_mzXML>(),
                                               std::make_shared<Reader_MGF>(), std::make_shared<Reader_BTDX>()};
    for (const std::shared_ptr<Reader>& r : readers) {
        cases.push_back({std::string(r->typeName()) + ", missing", [&, r] { r->read(missing, "", msd, 0, {}); },
                         "not readable"});
        cases.push_back({std::string(r->typeName()) + ", second run",
                         [&, r] { r->read(readertest::testdataPath("pyteomics-test.mgf"), "", msd, 1, {}); },
                         "unsupported format"});
    }
    for (const Case& c : cases) EXPECT_EQ(c.kind, kindOf(c.call)) << c.what;
}

TEST(ReaderFail, KeepsReasonWithoutPrefix) {
    ReaderFail fail("something went wrong");
    EXPECT_STREQ("[ReaderFail] something went wrong", fail.what());
    EXPECT_EQ("something went wrong", fail.reason());
    const std::runtime_error& base = fail;
    EXPECT_STREQ("[ReaderFail] something went wrong", base.what());
}

TEST(ReaderList, EmptyListRecognisesNothing) {
    ReaderList list;
    EXPECT_EQ("", list.recognize("a.mgf", head("BEGIN IONS\n")));
    MSData msd;
    std::vector<MSDataPtr> all;
    std::vector<std::string> ids;
    const std::string message = "[ReaderFail]  don't know how to read a.mgf";
    EXPECT_EQ(message, messageOf([&] { list.read("a.mgf", "", msd, 0, {}); }));
    EXPECT_EQ(message, messageOf([&] { list.read("a.mgf", "", all, {}); }));
    EXPECT_EQ(message, messageOf([&] { list.readRunIds("a.mgf", "", ids, {}); }));
    try {
        list.read("a.mgf", "", msd, 0, {});
    } catch (const ReaderFail& e) {
        EXPECT_EQ(" don't know how to read a.mgf", e.reason());
    }
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(ids.empty());
}

TEST(ReaderList, FirstMemberThatRecognisesTheFileReadsIt) {
    auto a = std::make_shared<FakeReader>("A", std::vector<std::string>{".a"});
    auto b = std::make_shared<FakeReader>("B", std::vector<std::string>{".a", ".b"});
    ReaderList list;
    list.push_back(a);
    list.push_back(b);

    EXPECT_EQ("A", list.recognize("x.a", ""));
    EXPECT_EQ("B", list.recognize("x.b", ""));
    EXPECT_EQ("", list.recognize("x.c", ""));

    // runIndex and the options are passed on by every form.
    util::gzip_index_options options;
    options.savedIndexDir = "indexes";
    MSData msd;
    list.read("x.b", "the head", msd, 3, options);
    EXPECT_EQ("B:3", msd.id);
    EXPECT_EQ("the head", b->lastHead);
    EXPECT_EQ("x.b", b->lastFile);
    EXPECT_EQ("indexes", b->lastIndexDir);

    std::vector<MSDataPtr> all;
    list.read("x.a", "", all, options);
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ("A:0", all[0]->id);
    EXPECT_EQ("indexes", a->lastIndexDir);

    std::vector<std::string> ids;
    b->lastIndexDir.clear();
    list.readRunIds("x.b", "", ids, options);  // the base reads run 0 and reports its id
    EXPECT_EQ(std::vector<std::string>{"B:0"}, ids);
    EXPECT_EQ("indexes", b->lastIndexDir);

    EXPECT_EQ("[ReaderFail]  don't know how to read x.c", messageOf([&] { list.read("x.c", "", msd, 0, {}); }));
}

TEST(ReaderList, ConvenienceFormsReadTheHead) {
    ScratchDir dir;
    const std::string path = dir.writeGz("file.b", "<?xml version=\"1.0\"?>\n<mzML>");
    auto b = std::make_shared<FakeReader>("B", std::vector<std::string>{".b"});
    ReaderList list;
    list.push_back(b);

    EXPECT_EQ("B", list.recognize(path));
    util::gzip_index_options options;
    options.savedIndexDir = "indexes";
    MSData msd;
    list.read(path, msd, 2, options);
    EXPECT_EQ("B:2", msd.id);
    EXPECT_EQ(head("<?xml version=\"1.0\"?>\n<mzML>"), b->lastHead);  // decompressed and padded
    EXPECT_EQ("indexes", b->lastIndexDir);
    std::vector<MSDataPtr> all;
    list.read(path, all, {});
    EXPECT_EQ(1u, all.size());
    std::vector<std::string> ids;
    list.readRunIds(path, ids, {});
    EXPECT_EQ(std::vector<std::string>{"B:0"}, ids);

    EXPECT_EQ("[processFile()] Unable to open file " + dir.file("none.b"),
              messageOf([&] { list.recognize(dir.file("none.b")); }));
}

TEST(ReaderList, DefaultListReadsMGFWithEveryForm) {
    const std::string path = readertest::testdataPath("pyteomics-test.mgf");
    const ReaderList& list = *defaultReaderList();
    std::vector<MSDataPtr> all;
    list.read(path, all, {});
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(2u, all[0]->run.spectrumListPtr->size());
    std::vector<std::string> ids;
    list.readRunIds(path, ids, {});
    EXPECT_EQ(std::vector<std::string>{"pyteomics-test"}, ids);
}

TEST(DefaultReaderList, OneSharedListForAllThreads) {
    std::vector<const DefaultReaderList*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = defaultReaderList().get(); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(nullptr, seen[0]);
    for (const DefaultReaderList* p : seen) EXPECT_EQ(seen[0], p);
    EXPECT_EQ(seen[0], defaultReaderList().get());
    EXPECT_EQ(5u, seen[0]->size());
}

TEST(GetXMLRootElement, UsableFromSeveralThreads) {
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- c -->\n<indexedmzML>";
    std::vector<std::string> roots(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < roots.size(); ++i)
        threads.emplace_back([&roots, &text, i] {
            for (int k = 0; k < 200; ++k) roots[i] = GetXMLRootElement(text);
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& r : roots) EXPECT_EQ("indexedmzML", r);
}
