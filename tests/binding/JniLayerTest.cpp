// The JNI functions called through a minimal stand-in for the Java environment, and
// the text conversions at the boundary.
#include <gtest/gtest.h>

#include <boost/iostreams/filter/zlib.hpp>
#include <boost/lexical_cast.hpp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "binding/VaskRecords.hpp"
#include "binding/jni/JniSupport.hpp"
#include "msdata/mzxml/SpectrumList_mzXML.hpp"
#include "msdata/reader/Reader.hpp"
#include "summary/Progress.hpp"
#include "tests/support/TestFiles.hpp"
#include "util/errors.hpp"
#include "util/gzip/random_access_compressed_streambuf.hpp"
#ifdef KAVRO_JNI_HEADER  // written by javac: declares the exported functions
#include "orvant_kavro_NativeMsFile.h"
#include "orvant_kavro_VaskAdapter_tarnwellJNI.h"
#endif

using namespace kavro::binding;

namespace {

// FindClass hands out one of these for each class name it is asked for; ThrowNew and NewObjectA
// read name back, so the tests see which Java class the native code picked.
struct FakeClass : _jclass {
    std::string name;
};
// A FakeString carries two texts: utf is set by a test for strings passed into native code and is
// what GetStringUTFChars lends out, while chars is filled by NewString for strings the native code
// returns; each string uses only one of them.
struct FakeString : _jstring {
    std::string utf;       // modified UTF-8, as the VM hands it out
    std::u16string chars;  // what the native code made the string of
};
// NewObjectA builds these: className comes from the jclass and message from the first constructor
// argument, which must be a FakeString made by NewString.
struct FakeThrowable : _jthrowable {
    std::string className;
    std::u16string message;
};
// GetArrayLength reports data.size(), and SetDoubleArrayRegion writes straight into data, so data
// must already hold at least start + n values before a copy.
struct FakeDoubleArray : _jdoubleArray {
    std::vector<double> data;
};

// UTF-8 of UTF-16 text made by the native code; a lone surrogate shows as <Dxxx>.
std::string utf8(const std::u16string& text) {
    std::string out;
    // Walks UTF-16 code units, joining a valid high/low pair into one code point before encoding
    // it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high unit followed by a low unit forms one code point: for D83D DD2C, 0x10000 + (0x3D
        // << 10) + 0x12C = 0x1F52C; the ++i consumes the low unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF) {
            // "<D800>" is six characters plus the terminating NUL, so eight bytes leave room for
            // any four-digit surrogate.
            char lone[8];
            std::snprintf(lone, sizeof lone, "<%04X>", unsigned(c));
            out += lone;
            continue;
        }
        // Standard UTF-8 widths: one byte below 0x80, two below 0x800, three below 0x10000 and
        // four above; for example, U+20AC becomes E2 82 AC, since 0x20AC >> 12 = 2 and (0x20AC >>
        // 6) & 0x3F = 0x02.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            // Only code points from 0x10000 reach here, and c >> 18 is at most 4 for U+10FFFF, so
            // the lead byte stays within F0..F4.
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Records what the native code does to the environment: the exception it throws, the
// strings it makes, the characters it borrows and gives back.
struct FakeJava {
    // Value-initialised, so every JNI entry the constructor does not assign is a null function
    // pointer; native code that calls one of those cannot work under this fake.
    JNINativeInterface_ table{};
    // env.functions is pointed at table at the end of the constructor, so every call made through
    // env lands in the lambdas below.
    JNIEnv env{};
    // std::map never moves its elements, so a jclass returned earlier stays valid after later
    // FindClass calls add entries, and the same name always gives the same pointer.
    std::map<std::string, FakeClass> classes;
    // Strings and throwables created during a test are owned here and freed in the destructor,
    // because DeleteLocalRef does nothing.
    std::vector<FakeString*> made;
    std::vector<FakeThrowable*> throwables;
    // Makes FindClass return null, so the tests can check what native code does when it cannot
    // find an exception class.
    bool findClassFails = false;
    // Makes GetStringUTFChars return null, as the VM does when it cannot supply the characters.
    bool charsUnavailable = false;
    // Number of GetStringUTFChars results not yet released; zero after a call means every borrowed
    // string was given back.
    int borrowed = 0;
    // Empty means no exception is pending; ThrowNew and Throw set it, and ExceptionClear empties
    // it.
    std::string thrownClass;
    std::string thrownMessage;

    // The lambdas capture nothing, so they convert to the plain function pointers the table needs;
    // they reach the fake through this pointer instead. Calls from any env therefore go to the
    // most recently constructed FakeJava, so a test uses each one before making the next.
    static FakeJava* current;

    FakeJava() {
        current = this;
        // Only the class is cleared; tests treat an empty thrownClass as nothing pending, and the
        // message stays behind.
        table.ExceptionClear = [](JNIEnv*) { current->thrownClass.clear(); };
        // map::operator[] creates the entry the first time a name is asked for.
        table.FindClass = [](JNIEnv*, const char* name) -> jclass {
            if (current->findClassFails)
                return nullptr;
            FakeClass& c = current->classes[name];
            c.name = name;
            return &c;
        };
        // Records the message bytes exactly as the native code passed them, with no conversion.
        table.ThrowNew = [](JNIEnv*, jclass c, const char* message) -> jint {
            current->thrownClass = static_cast<FakeClass*>(c)->name;
            current->thrownMessage = message;
            return 0;
        };
        // Returns the address of a static char, which is never null, so any lookup succeeds; name
        // and signature are ignored.
        table.GetMethodID = [](JNIEnv*, jclass, const char*, const char*) -> jmethodID {
            static char constructor;
            return reinterpret_cast<jmethodID>(&constructor);
        };
        // Treats the call as constructing a throwable from a message string. A message that
        // reaches thrownMessage by this route goes NewString, then NewObjectA, then Throw, and is
        // converted from UTF-16 by utf8; one that goes through ThrowNew is recorded as raw bytes.
        table.NewObjectA = [](JNIEnv*, jclass c, jmethodID, const jvalue* args) -> jobject {
            auto* t = new FakeThrowable;
            t->className = static_cast<FakeClass*>(c)->name;
            t->message = static_cast<FakeString*>(args[0].l)->chars;
            current->throwables.push_back(t);
            return t;
        };
        table.Throw = [](JNIEnv*, jthrowable t) -> jint {
            current->thrownClass = static_cast<FakeThrowable*>(t)->className;
            current->thrownMessage = utf8(static_cast<FakeThrowable*>(t)->message);
            return 0;
        };
        // Nothing is freed here; the destructor releases everything that was made.
        table.DeleteLocalRef = [](JNIEnv*, jobject) {};
        // Copies n UTF-16 units; n is taken to be non-negative.
        table.NewString = [](JNIEnv*, const jchar* chars, jsize n) -> jstring {
            auto* s = new FakeString;
            s->chars.assign(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(n));
            current->made.push_back(s);
            return s;
        };
        // Lends utf.c_str(), which stays valid while the FakeString lives and its utf is left
        // unchanged.
        table.GetStringUTFChars = [](JNIEnv*, jstring s, jboolean*) -> const char* {
            if (current->charsUnavailable)
                return nullptr;
            ++current->borrowed;
            return static_cast<FakeString*>(s)->utf.c_str();
        };
        // Decrements whatever pointer is passed, so only the count shows whether every borrow was
        // paired with a release.
        table.ReleaseStringUTFChars = [](JNIEnv*, jstring, const char*) { --current->borrowed; };
        table.GetArrayLength = [](JNIEnv*, jarray a) -> jsize {
            return static_cast<jsize>(static_cast<FakeDoubleArray*>(a)->data.size());
        };
        table.SetDoubleArrayRegion = [](JNIEnv*, jdoubleArray a, jsize start, jsize n, const jdouble* values) {
            std::copy(values, values + n, static_cast<FakeDoubleArray*>(a)->data.begin() + start);
        };
        env.functions = &table;
    }
    // Resetting current means any call after the fake is gone dereferences null instead of a dead
    // object.
    ~FakeJava() {
        for (FakeString* s : made)
            delete s;
        for (FakeThrowable* t : throwables)
            delete t;
        current = nullptr;
    }
    // java() yields the JNIEnv* that is passed to the functions under test.
    JNIEnv* operator()() { return &env; }
    // Reads chars, so it only suits strings the native code made; a null jstring prints as
    // "(null)".
    std::string text(jstring s) const { return s ? utf8(static_cast<FakeString*>(s)->chars) : "(null)"; }
};
FakeJava* FakeJava::current = nullptr;

}  // namespace

// Codes 0 through 10 and one negative code: 3 and 8 share RuntimeException, and 0, 9, 10 and -1
// all give UnknownError.
TEST(JniLayer, ExceptionClassesByCode) {
    const char* expected[] = {"java/lang/UnknownError",
                              "java/lang/OutOfMemoryError",
                              "java/io/IOException",
                              "java/lang/RuntimeException",
                              "java/lang/IndexOutOfBoundsException",
                              "java/lang/ArithmeticException",
                              "java/lang/IllegalArgumentException",
                              "java/lang/NullPointerException",
                              "java/lang/RuntimeException",
                              "java/lang/UnknownError",
                              "java/lang/UnknownError"};
    // expected has eleven entries, so code 10 is the last one indexed.
    for (int code = 0; code <= 10; ++code)
        EXPECT_STREQ(expected[code], exceptionClassName(code)) << code;
    EXPECT_STREQ("java/lang/UnknownError", exceptionClassName(-1));
}

// Each thrower's exception must come out of guarded as the listed Java class and message: an
// unknown non-std exception gets a fixed text, and an invalid byte in what() arrives as the UTF-8
// of U+FFFD.
TEST(JniLayer, CppExceptionsBecomeJavaExceptions) {
    const struct {
        void (*thrower)();
        const char* javaClass;
        const char* message;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "java/lang/OutOfMemoryError", "std::bad_alloc"},
        {[] { throw std::length_error("too long"); }, "java/lang/OutOfMemoryError", "too long"},
        {[] { throw std::out_of_range("[VaskAdapter] scanNumber 0"); }, "java/lang/IndexOutOfBoundsException",
         "[VaskAdapter] scanNumber 0"},
        {[] { throw std::runtime_error("[processFile()] Unable to open file x"); }, "java/lang/RuntimeException",
         "[processFile()] Unable to open file x"},
        {[] { throw boost::bad_lexical_cast(); }, "java/lang/RuntimeException",
         "bad lexical cast: source type value could not be interpreted as target"},
        {[] { throw std::runtime_error("caf\xe9"); }, "java/lang/RuntimeException", "caf\xef\xbf\xbd"},
        {[] { throw 42; }, "java/lang/UnknownError", "unknown native exception"},
    };
    for (const auto& c : cases) {
        FakeJava java;
        java.thrownClass = "java/lang/Error";  // a pending exception is cleared first
        // guarded returns the callable's result, or the given fallback after raising the mapped
        // Java exception when the callable throws.
        const int result = guarded(java(), -1, [&] {
            c.thrower();
            return 1;
        });
        // The fallback -1 differs from the callable's 1, so the result shows that the throw cut
        // the call short.
        EXPECT_EQ(-1, result);
        EXPECT_EQ(c.javaClass, java.thrownClass);
        EXPECT_EQ(c.message, java.thrownMessage);
    }
}

// Java class names in the slash form that FindClass receives.
const char kRuntime[] = "java/lang/RuntimeException";
const char kNotReadable[] = "orvant/kavro/FileNotReadableException";
const char kNotFound[] = "orvant/kavro/MsFileNotFoundException";
const char kUnsupported[] = "orvant/kavro/UnsupportedFormatException";
const char kMalformed[] = "orvant/kavro/MalformedDataException";

// Each C++ failure class, and the Java class it becomes in each API; the message is its
// what() either way. Only the class decides: texts that name other failures change nothing.
// A failure of a class the library does not know is none a file causes: RuntimeException.
TEST(JniLayer, FailureClassesMapToTheJavaClassesOfBothApis) {
    // The library builds the what() text of filesystem_error and zlib_error, so the cases compare
    // against these objects' what() rather than against literals.
    const std::filesystem::filesystem_error denied("cannot get status", "/d/run.mzML",
                                                   std::make_error_code(std::errc::permission_denied));
    const boost::iostreams::zlib_error zlibDataError(boost::iostreams::zlib::data_error);
    // Each case lists the Java class for the ScanReader API and for the MsFile API; the expected
    // message is the same for both.
    const struct {
        std::function<void()> thrower;
        const char* scanReader;
        const char* msFile;
        std::string message;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "java/lang/OutOfMemoryError", "java/lang/OutOfMemoryError", "std::bad_alloc"},
        {[] { throw std::length_error("too long"); }, "java/lang/OutOfMemoryError", "java/lang/OutOfMemoryError",
         "too long"},
        {[] { throw std::out_of_range("vector index out of range"); }, "java/lang/IndexOutOfBoundsException",
         kMalformed, "vector index out of range"},
        {[] { throw kavro::util::file_not_readable_error("[processFile()] Unable to open file x"); }, kRuntime,
         kNotReadable, "[processFile()] Unable to open file x"},
        {[&] { throw denied; }, kRuntime, kNotReadable, denied.what()},
        {[] { throw kavro::util::unsupported_format_error("[MSDataFile::readFile()] Unsupported file format."); },
         kRuntime, kUnsupported, "[MSDataFile::readFile()] Unsupported file format."},
        {[] { throw kavro::msdata::ReaderFail(" don't know how to read x"); }, kRuntime, kUnsupported,
         "[ReaderFail]  don't know how to read x"},
        {[] { throw kavro::util::malformed_data_error("bad"); }, kRuntime, kMalformed, "bad"},
        {[] { throw kavro::util::gzip_data_error("gzip data end early (member 1): x.gz"); }, kRuntime, kMalformed,
         "gzip data end early (member 1): x.gz"},
        {[] { throw kavro::util::malformed_data_error("[SAXParser::parse()] Empty tag.", 17); }, kRuntime, kMalformed,
         "[SAXParser::parse()] Empty tag."},
        {[] { throw kavro::msdata::SpectrumList_mzXML::index_not_found("no index"); }, kRuntime, kMalformed,
         "no index"},
        {[] { throw boost::bad_lexical_cast(); }, kRuntime, kMalformed,
         "bad lexical cast: source type value could not be interpreted as target"},
        {[] { throw boost::iostreams::zlib_error(boost::iostreams::zlib::data_error); }, kRuntime, kMalformed,
         zlibDataError.what()},
        {[] { throw std::runtime_error("[MSDataFile::readFile()] Unsupported file format."); }, kRuntime, kRuntime,
         "[MSDataFile::readFile()] Unsupported file format."},
        {[] { throw std::runtime_error("[Reader_MGF::read] Unable to open file x"); }, kRuntime, kRuntime,
         "[Reader_MGF::read] Unable to open file x"},
        {[] { throw std::logic_error("[SAXParser] Null delegate."); }, kRuntime, kRuntime, "[SAXParser] Null delegate."},
        {[] { throw kavro::summary::CalledFromProgress("[MsFileReader::timeIndex()] built by this thread"); },
         "java/lang/IllegalStateException", "java/lang/IllegalStateException",
         "[MsFileReader::timeIndex()] built by this thread"},
        {[] { throw std::invalid_argument("[Serializer_mzML::read()] Bad istream."); }, kRuntime, kRuntime,
         "[Serializer_mzML::read()] Bad istream."},
        {[] { throw 42; }, "java/lang/UnknownError", kRuntime, "unknown native exception"},
    };
    for (const auto& c : cases) {
        // Every case runs under both APIs, each with a fresh FakeJava, so nothing recorded carries
        // over between runs.
        for (const Api api : {Api::ScanReader, Api::MsFile}) {
            FakeJava java;
            java.thrownClass = "java/lang/Error";  // a pending exception is cleared first
            const int result = guarded(java(), api, -1, [&] {
                c.thrower();
                return 1;
            });
            EXPECT_EQ(-1, result);
            // The two APIs differ for out_of_range (IndexOutOfBounds against MalformedData), for
            // the file failure classes (RuntimeException against the orvant classes) and for a
            // non-std exception (UnknownError against RuntimeException).
            EXPECT_EQ(api == Api::MsFile ? c.msFile : c.scanReader, java.thrownClass) << c.message;
            EXPECT_EQ(c.message, java.thrownMessage);
        }
    }
}

// raise must not call ThrowNew with a null class when FindClass fails; the empty thrownClass shows
// that nothing was thrown.
TEST(JniLayer, NothingIsThrownWhenTheClassIsMissing) {
    FakeJava java;
    java.findClassFails = true;
    raise(java(), Code_NullPointerException, "x");
    EXPECT_EQ("", java.thrownClass);
}

// The table's rules: a valid sequence gives its character; a cut-short start gives one U+FFFD for
// the whole prefix; an overlong form, an encoded surrogate, anything above U+10FFFF, or a byte
// that never starts or continues a character gives one U+FFFD per byte.
TEST(JniLayer, Utf8ToUtf16) {
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"plain", u"plain"},
        {"", u""},
        {"caf\xc3\xa9", u"caf\u00e9"},                        // two bytes
        {"\xe2\x82\xac", u"\u20ac"},                          // three bytes
        {"\xed\x9f\xbf\xee\x80\x80", u"\ud7ff\ue000"},        // either side of the surrogates
        {"\xf0\x9f\x94\xac", u"\U0001f52c"},                  // four bytes -> surrogate pair
        {"\xf4\x8f\xbf\xbf", u"\U0010ffff"},                  // the last character
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // a NUL byte is a character
        {"caf\xe9", u"caf\ufffd"},                            // Latin-1 byte at the end
        {"caf\xe9s", u"caf\ufffds"},                          // ... and before ASCII
        {"\x80\xbf", u"\ufffd\ufffd"},                        // stray continuation bytes, one each
        {"\xfe\xff", u"\ufffd\ufffd"},                        // bytes that never start a character
        {"ab\xc3", u"ab\ufffd"},                              // cut short at the end
        {"\xe2\x82", u"\ufffd"},                              // one for the whole cut-short start
        {"\xe2\x82" "A", u"\ufffdA"},                         // ... and the next character kept
        {"\xf0\x9f\x94", u"\ufffd"},
        {"\xe2\x28\xa1", u"\ufffd(\ufffd"},                   // broken by ASCII
        {"\xc0\x80", u"\ufffd\ufffd"},                        // overlong NUL
        {"\xc1\xbf", u"\ufffd\ufffd"},                        // overlong two-byte form
        {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},              // overlong three-byte form
        {"\xf0\x8f\xbf\xbf", u"\ufffd\ufffd\ufffd\ufffd"},    // overlong four-byte form
        {"\xed\xa0\xbd", u"\ufffd\ufffd\ufffd"},              // encoded high surrogate
        {"\xed\xb4\xac", u"\ufffd\ufffd\ufffd"},              // encoded low surrogate
        {"\xed\xa0\xbd\xed\xb4\xac", std::u16string(6, u'\ufffd')},  // encoded pair (CESU-8)
        {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},    // beyond U+10FFFF
        {"\xf5\x80", u"\ufffd\ufffd"},
    };
    // PrintToString shows the input bytes escaped, which identifies the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(c.out, utf8ToUtf16(c.in.data(), c.in.size())) << testing::PrintToString(c.in);
}

// Java's modified UTF-8 made standard, and the string Java gets back from it.
TEST(JniLayer, ModifiedUtf8ToUtf8AndBack) {
    // Modified UTF-8 writes NUL as C0 80 and a supplementary character as two three-byte
    // surrogates. Conversion turns these into a real NUL and one four-byte sequence, and turns
    // each lone or misordered surrogate into EF BF BD.
    const struct {
        std::string in, out;
        std::u16string back;
    } cases[] = {
        {"/data/run 1.mgf", "/data/run 1.mgf", u"/data/run 1.mgf"},
        {"", "", u""},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac", u"caf\u00e9 \u20ac"},
        {"a\xc0\x80" "b", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},  // Java's NUL
        {"\xc0\x80\xc0\x80", std::string(2, '\0'), std::u16string(2, u'\0')},
        {"/d/\xed\xa0\xbd\xed\xb4\xac.mgf", "/d/\xf0\x9f\x94\xac.mgf", u"/d/\U0001f52c.mgf"},  // pair
        {"\xed\xaf\xbf\xed\xbf\xbf", "\xf4\x8f\xbf\xbf", u"\U0010ffff"},  // the last pair
        {"\xed\xa0\xbd" "x", "\xef\xbf\xbd" "x", u"\ufffdx"},    // lone high surrogate
        {"x\xed\xb4\xac", "x\xef\xbf\xbd", u"x\ufffd"},          // lone low surrogate
        {"\xed\xb4\xac\xed\xa0\xbd", "\xef\xbf\xbd\xef\xbf\xbd", u"\ufffd\ufffd"},  // pair reversed
        {"\xed\xa0\xbd\xed\xa0\xbd\xed\xb4\xac", "\xef\xbf\xbd\xf0\x9f\x94\xac", u"\ufffd\U0001f52c"},
        {"Zo\xc0\x80\xc3\xa9\xed\xa0\xbd\xed\xb8\x80", "Zo" + std::string(1, '\0') + "\xc3\xa9\xf0\x9f\x98\x80",
         std::u16string(u"Zo\0\u00e9\U0001f600", 6)},
    };
    for (const auto& c : cases) {
        // The input can go in as a C string because modified UTF-8 never holds a zero byte; the
        // output may hold NULs, so it is a sized std::string.
        const std::string out = modifiedUtf8ToUtf8(c.in.c_str());
        EXPECT_EQ(c.out, out) << testing::PrintToString(c.in);
        // Feeding the output to utf8ToUtf16 gives what Java would receive back, so both steps are
        // checked together.
        EXPECT_EQ(c.back, utf8ToUtf16(out.data(), out.size())) << testing::PrintToString(c.in);
    }
}

// characterBoundary gives the largest cut at or below limit that does not split a UTF-8 character.
// For "a€b", limits 2 and 3 fall inside the euro's bytes 1 to 3, so the cut is 1; limit 4 gives 4,
// and text shorter than the limit gives its size.
TEST(JniLayer, CharacterBoundary) {
    const struct {
        std::string text;
        std::size_t limit, expected;
    } cases[] = {
        {"abcdef", 3, 3},
        {"ab", 3, 2},
        {"ab\xc3\xa9", 3, 2},               // would split the two-byte é
        {"ab\xc3\xa9", 4, 4},
        {"a\xe2\x82\xac" "b", 2, 1},        // inside the euro sign
        {"a\xe2\x82\xac" "b", 3, 1},
        {"a\xe2\x82\xac" "b", 4, 4},
        {"\x80\x80\x80\x80\x80x", 4, 4},  // not text: cut where the limit falls
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, characterBoundary(c.text.data(), c.text.size(), c.limit))
            << testing::PrintToString(c.text) << " limit " << c.limit;
}

#ifdef KAVRO_JNI_HEADER
// JNI mangling writes an underscore of the Java name as "_1", so new_1ScanHeaderStruct is
// new_ScanHeaderStruct.
#define JNI_FN(name) Java_orvant_kavro_VaskAdapter_tarnwellJNI_##name

TEST(JniLayer, TextFields) {
    FakeJava java;
    jlong h = JNI_FN(new_1ScanHeaderStruct)(java(), nullptr);
    auto* header = fromHandle<kavro::binding::ScanHeaderStruct>(h);

    FakeString longText;
    // Forty characters set into scanType come back as 31 with a NUL at index 31, so the setter
    // keeps at most 31 bytes and terminates them.
    longText.utf = std::string(40, 'q');
    JNI_FN(ScanHeaderStruct_1scanType_1set)(java(), nullptr, h, nullptr, &longText);
    EXPECT_EQ(std::string(31, 'q'), java.text(JNI_FN(ScanHeaderStruct_1scanType_1get)(java(), nullptr, h, nullptr)));
    EXPECT_EQ('\0', header->scanType[31]);
    EXPECT_EQ(0, java.borrowed);  // characters given back

    java.charsUnavailable = true;  // the VM cannot give the characters: field unchanged
    FakeString other;
    other.utf = "Full";
    JNI_FN(ScanHeaderStruct_1scanType_1set)(java(), nullptr, h, nullptr, &other);
    EXPECT_EQ(std::string(31, 'q'), header->scanType);
    java.charsUnavailable = false;

    // A null jstring zeroes the whole field, not just its first byte.
    JNI_FN(ScanHeaderStruct_1scanType_1set)(java(), nullptr, h, nullptr, nullptr);
    for (char c : header->scanType)
        ASSERT_EQ('\0', c);

    // A NUL and a supplementary character set from Java come back as they went.
    FakeString javaText;
    javaText.utf = "Zo\xc0\x80\xc3\xa9\xed\xa0\xbd\xed\xb8\x80";  // "Zo", NUL, "é", U+1F600
    JNI_FN(ScanHeaderStruct_1scanType_1set)(java(), nullptr, h, nullptr, &javaText);
    jstring back = JNI_FN(ScanHeaderStruct_1scanType_1get)(java(), nullptr, h, nullptr);
    // chars is compared directly because the string holds a NUL, which a C-string comparison would
    // stop at.
    EXPECT_EQ(std::u16string(u"Zo\0\u00e9\U0001f600", 6), static_cast<FakeString*>(back)->chars);

    // Bytes read from a file that are not UTF-8 reach Java as U+FFFD.
    std::memset(header->scanType, 0, sizeof header->scanType);
    std::strcpy(header->scanType, "Zo\xf6m");
    // The single 0xF6 byte is not valid UTF-8 and is replaced; no exception is raised for it.
    EXPECT_EQ("Zo\xef\xbf\xbdm", java.text(JNI_FN(ScanHeaderStruct_1scanType_1get)(java(), nullptr, h, nullptr)));
    EXPECT_EQ("", java.thrownClass);
    JNI_FN(delete_1ScanHeaderStruct)(java(), nullptr, h);
}

TEST(JniLayer, AdapterWithoutFileName) {
    FakeJava java;
    // A null file name returns handle 0 and raises NullPointerException with the text below.
    EXPECT_EQ(0, JNI_FN(new_1kavro_1VaskAdapter)(java(), nullptr, nullptr));
    EXPECT_EQ("java/lang/NullPointerException", java.thrownClass);
    EXPECT_EQ("null std::string", java.thrownMessage);

    FakeJava unavailable;  // no characters: 0 and whatever the VM raised
    unavailable.charsUnavailable = true;
    FakeString name;
    name.utf = "x.mgf";
    EXPECT_EQ(0, JNI_FN(new_1kavro_1VaskAdapter)(unavailable(), nullptr, &name));
    // When the characters cannot be borrowed, the function raises nothing of its own and leaves
    // whatever the VM had pending, here nothing.
    EXPECT_EQ("", unavailable.thrownClass);
}

TEST(JniLayer, AdapterFailureKeepsTheMessageAndReleasesTheName) {
    FakeJava java;
    FakeString name;
    name.utf = "/nonexistent/dir/run.mzML";
    // The path cannot be opened, so construction fails; borrowed returning to 0 shows the name is
    // released even on that path.
    EXPECT_EQ(0, JNI_FN(new_1kavro_1VaskAdapter)(java(), nullptr, &name));
    EXPECT_EQ("java/lang/RuntimeException", java.thrownClass);
    EXPECT_NE(std::string::npos, java.thrownMessage.find("/nonexistent/dir/run.mzML")) << java.thrownMessage;
    EXPECT_EQ(0, java.borrowed);
}

// Files that fail to open, through the open functions of both APIs: the class the
// reader's failure has decides the Java class, the message is the reader's, except where
// the MsFile API says that nothing is there, or a directory, in words of its own.
TEST(JniLayer, OpenFailuresReachEachApiWithTheirClass) {
    const kavro::testsupport::ScratchDir dir;
    // Two thousand peak lines make the gzip data large enough that keeping only its first half, as
    // cut.mgf, ends decompression early.
    std::string mgf = "BEGIN IONS\nTITLE=one\n";
    for (int i = 0; i < 2000; ++i)
        mgf += std::to_string(100 + i) + " 1\n";
    mgf += "END IONS\n";
    const std::string packed = kavro::testsupport::readBytes(dir.writeGz("whole.mgf", mgf));
    const std::string cut = dir.write("cut.mgf", packed.substr(0, packed.size() / 2));
    // Only the name is built; nothing is written, so the file does not exist.
    const std::string missing = dir.file("missing.mzML");
    const std::string unsupported = kavro::testsupport::testdataPath("PROVENANCE");
    // whole.mgf exists and is readable, so the NUL case would open it if the name were cut at the
    // NUL.
    const std::string whole = dir.file("whole.mgf");
    const std::string directory = dir.path().string();
    const struct {
        std::string path;
        const char* msFile;
        std::string message;
        std::string msFileMessage;  // the MsFile API's words for what is not there; empty: message
    } cases[] = {
        {missing, kNotFound, "[processFile()] Unable to open file " + missing, missing + ": no such file"},
        {"", kNotFound, "[processFile()] Unable to open file ", "no file name given"},
        {directory, kNotReadable, "[processFile()] Unable to open file " + directory + ": is a directory",
         directory + ": is a directory"},
        {"/dev/null", kNotReadable, "[processFile()] Unable to open file /dev/null: not a regular file", ""},
        // A NUL (as Java writes it) must not cut the name short to that of a readable file.
        {whole + "\xc0\x80.bak", kNotReadable,
         "[processFile()] Unable to open file " + whole + "...: its name holds a NUL character", ""},
        {unsupported, kUnsupported, "[MSDataFile::readFile()] Unsupported file format.", ""},
        {cut, kMalformed, "[random_access_compressed_streambuf] gzip data end early (member 1): " + cut, ""},
        {dir.write("bad.mgf", "END IONS\n"), kMalformed,
         "[SpectrumList_MGF::createIndex] END IONS tag found without opening BEGIN IONS tag at line 1, offset 0\n", ""},
    };
    // Each path is opened through both APIs, each with its own FakeJava; the MsFile one is used up
    // before the second is constructed.
    for (const auto& c : cases) {
        FakeString path;
        path.utf = c.path;
        FakeJava msFile;
        const jlong file = Java_orvant_kavro_NativeMsFile_open(msFile(), nullptr, &path);
        EXPECT_EQ(0, file) << c.path;
        // Closing only on an unexpected success keeps a wrong result from leaking the handle.
        if (file)
            Java_orvant_kavro_NativeMsFile_close(msFile(), nullptr, file);
        EXPECT_EQ(c.msFile, msFile.thrownClass) << c.path;
        EXPECT_EQ(c.msFileMessage.empty() ? c.message : c.msFileMessage, msFile.thrownMessage);

        FakeJava scanReader;
        const jlong adapter = JNI_FN(new_1kavro_1VaskAdapter)(scanReader(), nullptr, &path);
        EXPECT_EQ(0, adapter) << c.path;
        if (adapter)
            JNI_FN(delete_1kavro_1VaskAdapter)(scanReader(), nullptr, adapter);
        // The ScanReader API raises RuntimeException for all of these failures; only the MsFile
        // API separates them by class.
        EXPECT_EQ(kRuntime, scanReader.thrownClass) << c.path;
        EXPECT_EQ(c.message, scanReader.thrownMessage);
    }
}

// Arguments after the vector are start in the vector, destination array, start in the array and
// count.
TEST(JniLayer, VectorBulkCopy) {
    FakeJava java;
    jlong v = JNI_FN(new_1vectord_1SWIG_10)(java(), nullptr);
    for (double x : {1.0, 2.0, 3.0})
        JNI_FN(vectord_1add)(java(), nullptr, v, nullptr, x);
    FakeDoubleArray dst;
    dst.data.assign(4, -1);
    // Copying two values from vector position 1 into array position 2 puts 2 and 3 at indices 2
    // and 3 and leaves indices 0 and 1 at -1.
    JNI_FN(vectord_1copyTo)(java(), nullptr, v, nullptr, 1, &dst, 2, 2);
    EXPECT_EQ((std::vector<double>{-1, -1, 2, 3}), dst.data);
    EXPECT_EQ("", java.thrownClass);

    // Start 2 plus count 2 is 4, past the vector's size of 3, so the copy raises IndexOutOfBounds
    // and leaves the array exactly as before.
    JNI_FN(vectord_1copyTo)(java(), nullptr, v, nullptr, 2, &dst, 0, 2);
    EXPECT_EQ("java/lang/IndexOutOfBoundsException", java.thrownClass);
    EXPECT_EQ("copy of 2 values from position 2 of a vector of 3 into position 0 of an array of 4 is out of bounds",
              java.thrownMessage);
    EXPECT_EQ((std::vector<double>{-1, -1, 2, 3}), dst.data);
    JNI_FN(delete_1vectord)(java(), nullptr, v);
}
#endif  // KAVRO_JNI_HEADER
