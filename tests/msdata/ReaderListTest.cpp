// Reader registry: root-element detection, recognition by each format reader, the
// ordered reader list and its failures, the file opened once with its head.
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
#include "msdata/reader/FileSource.hpp"
#include "msdata/reader/XMLRootElement.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"
#include "util/errors.hpp"

using namespace kavro;
using namespace kavro::msdata;
using kavro::readertest::ScratchDir;
using kavro::testsupport::messageOf;

namespace {

// The whole message is compared, so any change to the wording GetXMLRootElement throws breaks
// every not-found case below.
const char kRootNotFound[] = "[GetXMLRootElement] Root element not found (header is not well-formed XML)";

// A 512-byte head as FileSource reads it.
std::string head(const std::string& text) {
    // A text shorter than 512 bytes is padded with zero bytes and a longer one is cut, so "<mzML>"
    // becomes its 6 bytes followed by 506 '\0'.
    std::string h = text.substr(0, 512);
    h.resize(512, '\0');
    return h;
}

// What recognition sees of a plain file named filename whose content begins with text.
FileHead headOf(const std::string& filename, const std::string& text) { return FileHead(filename, head(text), false); }

// The type name of the reader r chooses for file; "" for none.
std::string chosen(const Reader& r, const FileHead& file) {
    // readerFor gives null when no reader takes the file; mapping that to "" lets cases compare
    // one string for both outcomes.
    const Reader* reader = r.readerFor(file);
    return reader ? reader->typeName() : "";
}

// Accepts names ending in one of its suffixes; records what it was given to read.
class FakeReader : public Reader {
public:
    FakeReader(const std::string& name, std::vector<std::string> suffixes) : name_(name), suffixes_(std::move(suffixes)) {}

    // A case-sensitive suffix match; the size check comes first so that size() - s.size() cannot
    // wrap for a suffix longer than the name. For example, "x.b" against ".a" compares ".b" with
    // ".a" and fails.
    bool accepts(const FileHead& file) const override {
        for (const std::string& s : suffixes_)
            if (file.filename.size() >= s.size() &&
                file.filename.compare(file.filename.size() - s.size(), s.size(), s) == 0)
                return true;
        return false;
    }
    // Records the head, the name and the source pointer so that a test can check the reader got
    // the FileSource exactly as it was opened.
    void read(const FileSource& file, MSData& result) const override {
        result.id = name_;
        lastHead = file.head().bytes;
        lastFile = file.filename();
        lastSource = file.source().get();
    }
    const char* typeName() const override { return name_.c_str(); }

    // These are mutable because read() is a const override but still has to record what it was
    // given.
    mutable std::string lastHead;
    mutable std::string lastFile;
    // This pointer is only ever compared for identity and never dereferenced.
    mutable const util::InputSource* lastSource = nullptr;

private:
    std::string name_;
    std::vector<std::string> suffixes_;
};

}  // namespace

// Each found root is checked on the raw text and on the zero-padded 512-byte head, so the padding
// must not change the answer. Cases with no root are checked only on the raw text.
TEST(GetXMLRootElement, FindsFirstElementAfterDeclaration) {
    struct Case {
        const char* text;
        // A null root means the call must throw, with exactly kRootNotFound as its message.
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
            // messageOf runs the lambda and yields the message of what it threw.
            EXPECT_EQ(kRootNotFound, messageOf([&] { GetXMLRootElement(std::string(c.text)); }));
        }
    }
}

// A zero byte and the two high bytes inside the name are skipped, so "m\0zM\xC3\xA9L" reads as
// "mzML".
TEST(GetXMLRootElement, IgnoresZeroAndHighBytes) {
    std::string text = "<?xml version=\"1.0\"?>\n<m";
    text += '\0';
    text += "zM\xC3\xA9L>";
    EXPECT_EQ("mzML", GetXMLRootElement(text));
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
    // This head is left empty rather than padded, because it stands for the head of an empty file.
    const std::string empty;  // an empty file's head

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
        {"empty.mgf", &empty, "Mascot Generic"},
        {"empty", &empty, ""},
    };
    // Readers are asked in list order, so "a.MGF" holding an mzML head goes to mzML. MGF is taken
    // by its name alone, whatever the case of the extension. A prefixed root or a missing
    // declaration is taken by no reader.
    const DefaultReaderList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename);
        EXPECT_EQ(c.expected, chosen(list, headOf(c.filename, *c.head)));
    }

    // Each reader on its own.
    EXPECT_TRUE(Reader_mzML().accepts(headOf("x", indexed)));
    EXPECT_FALSE(Reader_mzML().accepts(headOf("x", mzxml)));
    EXPECT_TRUE(Reader_mzXML().accepts(headOf("x", msrun)));
    EXPECT_FALSE(Reader_mzXML().accepts(headOf("x", mzml)));
    EXPECT_TRUE(Reader_BTDX().accepts(headOf("x", btdx)));
    EXPECT_FALSE(Reader_BTDX().accepts(headOf("x.mgf", mgf)));
    EXPECT_TRUE(Reader_MGF().accepts(headOf("x.MGF", mzml)));
    EXPECT_FALSE(Reader_MGF().accepts(headOf("x.mgf.gz", mgf)));
    // With the compressed flag set, the final ".gz" is dropped before the name is checked, so the
    // name rejected just above is accepted here.
    EXPECT_TRUE(Reader_MGF().accepts(FileHead("x.mgf.gz", mgf, true)));
    // The root element is found once, as the head is taken.
    EXPECT_EQ("indexedmzML", headOf("x", indexed).root);
    EXPECT_EQ("", headOf("x", mgf).root);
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
        // Compression is judged by content, so "plain.mgf.gz" keeps ".gz" as its extension and is
        // not MGF. The gzip "x.gz" has nothing left once ".gz" is dropped, so it is not MGF
        // either.
        EXPECT_EQ(c.expected, chosen(list, FileSource::open(c.filename, {}).head()));
    }
    MSDataFile msd(cases[0].filename);
    // The first spectrum has the two peaks "100 1" and "200 2", hence a defaultArrayLength of 2.
    ASSERT_EQ(2u, msd.run.spectrumListPtr->size());
    EXPECT_EQ(2u, msd.run.spectrumListPtr->spectrum(0, true)->defaultArrayLength);
}

TEST(FormatReaders, FileExtension) {
    struct Case {
        const char* filename;
        const char* extension;
    } cases[] = {{"a.mgf", ".mgf"},     {"d/a.MGF", ".MGF"},    {"a.mgf.gz", ".gz"}, {"a", ""},
                 {"d.x/a", ""},         {"/d/a.b.c", ".c"},     {"a.", "."},         {".hidden", ".hidden"}};
    // The extension starts at the last '.' in the final path part: "d.x/a" has none, "a." gives
    // ".", and ".hidden" gives the whole name. Case is kept.
    for (const Case& c : cases) EXPECT_EQ(c.extension, fileExtension(c.filename)) << c.filename;
}

TEST(FormatReaders, TypeNamesAndDefaultOrder) {
    DefaultReaderList list;
    ASSERT_EQ(5u, list.size());
    const char* names[] = {"imzML", "mzML", "mzXML", "Mascot Generic", "Bruker Data Exchange"};
    // Order matters because recognition takes the first reader that accepts, so imzML is asked
    // before mzML.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_STREQ(names[i], list.readers()[i]->typeName());
    EXPECT_STREQ("ReaderList", list.typeName());
}

namespace {

// The kind of failure f raises, told by its class alone.
std::string kindOf(const std::function<void()>& f) {
    // The failure is told apart by class only and its message is never read. "(no exception)" is
    // returned when f returns normally.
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
    // "END IONS" with no "BEGIN IONS" before it is damaged MGF, not an unknown format.
    const std::string badMgf = dir.write("bad.mgf", "END IONS\n");
    std::string whole = "BEGIN IONS\nTITLE=one\n";
    // The 2000 peak lines make a gzip stream long enough that cutting its bytes in half leaves a
    // truncated stream. The ".mgf" name still lets the file reach the MGF reader, so it fails as
    // damaged data.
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
    // A device and a directory fail as not readable in the same way as a missing path.
    std::vector<Case> cases = {
        {"FileSource, missing", [&] { FileSource::open(missing, {}); }, "not readable"},
        {"FileSource, device", [&] { FileSource::open("/dev/null", {}); }, "not readable"},
        {"FileSource, directory", [&] { FileSource::open(dir.path().string(), {}); }, "not readable"},
        {"MSDataFile, missing", [&] { MSDataFile m(missing); }, "not readable"},
        {"MSDataFile, text", [&] { MSDataFile m(text); }, "unsupported format"},
        {"readFile, text", [&] { readFile(FileSource::open(text, {}), msd, Reader_MGF()); }, "unsupported format"},
        {"empty ReaderList", [&] { ReaderList().read(FileSource::open(text, {}), msd); }, "unsupported format"},
        {"MSDataFile, cut gzip", [&] { MSDataFile m(cutGzip); }, "malformed data"},
        {"MSDataFile, bad MGF", [&] { MSDataFile m(badMgf); }, "malformed data"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.kind, kindOf(c.call)) << c.what;
}

TEST(ReaderFail, KeepsReasonWithoutPrefix) {
    ReaderFail fail("something went wrong");
    // what() carries the "[ReaderFail] " prefix while reason() keeps the bare text. The base
    // runtime_error view shows the prefixed text too.
    EXPECT_STREQ("[ReaderFail] something went wrong", fail.what());
    EXPECT_EQ("something went wrong", fail.reason());
    const std::runtime_error& base = fail;
    EXPECT_STREQ("[ReaderFail] something went wrong", base.what());
}

TEST(ReaderList, EmptyListRecognisesNothing) {
    ReaderList list;
    // With no members, readerFor gives null and accepts gives false for any head.
    EXPECT_EQ(nullptr, list.readerFor(headOf("a.mgf", "BEGIN IONS\n")));
    EXPECT_FALSE(list.accepts(headOf("a.mgf", "BEGIN IONS\n")));
    // The FileSource is built over an in-memory stream, so no file is involved.
    const FileSource file("a.mgf", util::InputSource::over(std::make_shared<std::istringstream>("BEGIN IONS\n")));
    MSData msd;
    try {
        list.read(file, msd);
        ADD_FAILURE() << "no exception";
    } catch (const ReaderFail& e) {
        // The double space comes from the reason itself beginning with a space after the prefix.
        EXPECT_STREQ("[ReaderFail]  don't know how to read a.mgf", e.what());
        EXPECT_EQ(" don't know how to read a.mgf", e.reason());
    }
}

TEST(ReaderList, FirstMemberThatRecognisesTheFileReadsIt) {
    auto a = std::make_shared<FakeReader>("A", std::vector<std::string>{".a"});
    auto b = std::make_shared<FakeReader>("B", std::vector<std::string>{".a", ".b"});
    ReaderList list;
    list.push_back(a);
    list.push_back(b);

    // b also accepts ".a", but a was pushed first and so wins "x.a".
    EXPECT_EQ(a.get(), list.readerFor(headOf("x.a", "")));
    EXPECT_EQ(b.get(), list.readerFor(headOf("x.b", "")));
    EXPECT_EQ(nullptr, list.readerFor(headOf("x.c", "")));

    // A list of lists answers with the member that reads the file.
    auto inner = std::make_shared<ReaderList>(list);
    ReaderList outer;
    outer.push_back(inner);
    // The nested list answers with the leaf reader b itself, not with the inner list that holds
    // it.
    EXPECT_EQ(b.get(), outer.readerFor(headOf("x.b", "")));

    // The member reads the file as it was opened: its source, its head.
    const FileSource file("x.b", util::InputSource::over(std::make_shared<std::istringstream>("the head")));
    MSData msd;
    list.read(file, msd);
    EXPECT_EQ("B", msd.id);
    // The recorded head is the 8 bytes padded to 512, the same as head() would make.
    EXPECT_EQ(head("the head"), b->lastHead);
    EXPECT_EQ("x.b", b->lastFile);
    // Same pointer: the reader gets the source that was opened, not a fresh one.
    EXPECT_EQ(file.source().get(), b->lastSource);

    const FileSource other("x.c", util::InputSource::over(std::make_shared<std::istringstream>("")));
    // No member accepts "x.c", so read throws the same "don't know how to read" message as an
    // empty list.
    EXPECT_EQ("[ReaderFail]  don't know how to read x.c", messageOf([&] { list.read(other, msd); }));
}

// The head is read once, decompressed and padded, and the stream is left at its start for
// the reader.
TEST(FileSource, ReadsTheHeadOnceAndRewinds) {
    ScratchDir dir;
    // The 600 trailing bytes make the text longer than the head, so the head is cut at 512.
    // Reading the whole text back then shows the stream was left at byte 0.
    const std::string text = "<?xml version=\"1.0\"?>\n<mzML>" + std::string(600, 'x');
    for (const std::string& path : {dir.write("file.mzML", text), dir.writeGz("file.mzML.gz", text)}) {
        SCOPED_TRACE(path);
        const FileSource file = FileSource::open(path, {});
        EXPECT_EQ(text.substr(0, 512), file.head().bytes);
        EXPECT_EQ("mzML", file.head().root);
        EXPECT_EQ(path, file.head().filename);
        // The compressed flag is expected to be true only for the path ending ".gz", which is the
        // one written with writeGz.
        EXPECT_EQ(path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0, file.head().compressed);
        std::string all(text.size(), '\0');
        file.source()->stream()->read(&all[0], static_cast<std::streamsize>(all.size()));
        EXPECT_EQ(text, all);
    }
    // A null source is refused at construction with invalid_argument.
    EXPECT_THROW(FileSource("x", nullptr), std::invalid_argument);
}

TEST(DefaultReaderList, OneSharedListForAllThreads) {
    std::vector<const DefaultReaderList*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = defaultReaderList().get(); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(nullptr, seen[0]);
    for (const DefaultReaderList* p : seen) EXPECT_EQ(seen[0], p);
    // A call made after the threads finish still returns the same instance, so exactly one list
    // exists.
    EXPECT_EQ(seen[0], defaultReaderList().get());
    EXPECT_EQ(5u, seen[0]->size());
}

TEST(GetXMLRootElement, UsableFromSeveralThreads) {
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- c -->\n<indexedmzML>";
    std::vector<std::string> roots(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < roots.size(); ++i)
        threads.emplace_back([&roots, &text, i] {
            // Repeated calls on eight threads at once must each still give the root, with no state
            // shared between calls disturbing the result.
            for (int k = 0; k < 200; ++k) roots[i] = GetXMLRootElement(text);
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& r : roots) EXPECT_EQ("indexedmzML", r);
}
