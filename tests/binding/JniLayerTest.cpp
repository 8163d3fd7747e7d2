// The JNI functions called through a minimal stand-in for the Java environment, and
// the text conversions at the boundary.
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/VaskRecords.hpp"
#include "binding/jni/JniSupport.hpp"
#ifdef KAVRO_JNI_HEADER  // written by javac: declares the exported functions
#include "orvant_kavro_VaskAdapter_tarnwellJNI.h"
#endif

using namespace kavro::jni;

namespace {

struct FakeClass : _jclass {
    std::string name;
};
struct FakeString : _jstring {
    std::string utf;  // modified UTF-8, as the VM hands it out
};
struct FakeDoubleArray : _jdoubleArray {
    std::vector<double> data;
};

// Records what the native code does to the environment: the exception it throws, the
// strings it makes, the characters it borrows and gives back.
struct FakeJava {
    JNINativeInterface_ table{};
    JNIEnv env{};
    std::map<std::string, FakeClass> classes;
    std::vector<FakeString*> made;
    bool findClassFails = false;
    bool charsUnavailable = false;
    int borrowed = 0;
    std::string thrownClass;
    std::string thrownMessage;

    static FakeJava* current;

    FakeJava() {
        current = this;
        table.ExceptionClear = [](JNIEnv*) { current->thrownClass.clear(); };
        table.FindClass = [](JNIEnv*, const char* name) -> jclass {
            if (current->findClassFails)
                return nullptr;
            FakeClass& c = current->classes[name];
            c.name = name;
            return &c;
        };
        table.ThrowNew = [](JNIEnv*, jclass c, const char* message) -> jint {
            current->thrownClass = static_cast<FakeClass*>(c)->name;
            current->thrownMessage = message;
            return 0;
        };
        table.DeleteLocalRef = [](JNIEnv*, jobject) {};
        table.NewStringUTF = [](JNIEnv*, const char* utf) -> jstring {
            auto* s = new FakeString;
            s->utf = utf;
            current->made.push_back(s);
            return s;
        };
        table.GetStringUTFChars = [](JNIEnv*, jstring s, jboolean*) -> const char* {
            if (current->charsUnavailable)
                return nullptr;
            ++current->borrowed;
            return static_cast<FakeString*>(s)->utf.c_str();
        };
        table.ReleaseStringUTFChars = [](JNIEnv*, jstring, const char*) { --current->borrowed; };
        table.GetArrayLength = [](JNIEnv*, jarray a) -> jsize {
            return static_cast<jsize>(static_cast<FakeDoubleArray*>(a)->data.size());
        };
        table.SetDoubleArrayRegion = [](JNIEnv*, jdoubleArray a, jsize start, jsize n, const jdouble* values) {
            std::copy(values, values + n, static_cast<FakeDoubleArray*>(a)->data.begin() + start);
        };
        env.functions = &table;
    }
    ~FakeJava() {
        for (FakeString* s : made)
            delete s;
        current = nullptr;
    }
    JNIEnv* operator()() { return &env; }
    std::string text(jstring s) const { return s ? static_cast<FakeString*>(s)->utf : "(null)"; }
};
FakeJava* FakeJava::current = nullptr;

}  // namespace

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
    for (int code = 0; code <= 10; ++code)
        EXPECT_STREQ(expected[code], exceptionClassName(code)) << code;
    EXPECT_STREQ("java/lang/UnknownError", exceptionClassName(-1));
}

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
        const int result = guarded(java(), -1, [&] {
            c.thrower();
            return 1;
        });
        EXPECT_EQ(-1, result);
        EXPECT_EQ(c.javaClass, java.thrownClass);
        EXPECT_EQ(c.message, java.thrownMessage);
    }
}

TEST(JniLayer, NothingIsThrownWhenTheClassIsMissing) {
    FakeJava java;
    java.findClassFails = true;
    raise(java(), Code_NullPointerException, "x");
    EXPECT_EQ("", java.thrownClass);
}

TEST(JniLayer, ToModifiedUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},                              // two-byte character kept
        {"\xe2\x82\xac", "\xe2\x82\xac"},                            // three-byte character kept
        {"\xf0\x9f\x94\xac", "\xed\xa0\xbd\xed\xb4\xac"},            // four bytes -> surrogate pair
        {"\xed\xa0\xbd", "\xed\xa0\xbd"},                            // a lone surrogate, as Java writes it
        {"\xc0\x80", "\xc0\x80"},                                    // NUL in its two-byte form
        {std::string("a\0b", 3), "a\xc0\x80" "b"},                   // a raw NUL byte
        {"caf\xe9", "caf\xef\xbf\xbd"},                              // Latin-1 byte
        {"\x80", "\xef\xbf\xbd"},                                    // stray continuation byte
        {"ab\xc3", "ab\xef\xbf\xbd"},                                // sequence cut at the end
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                    // overlong form
        {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},    // overlong three-byte form
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // beyond U+10FFFF
        {"\xf5\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, toModifiedUtf8(c.in.data(), c.in.size())) << testing::PrintToString(c.in);
}

TEST(JniLayer, ModifiedUtf8ToUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"/data/run 1.mgf", "/data/run 1.mgf"},
        {"/d/\xed\xa0\xbd\xed\xb4\xac.mgf", "/d/\xf0\x9f\x94\xac.mgf"},  // surrogate pair -> four bytes
        {"\xed\xa0\xbd" "x", "\xed\xa0\xbd" "x"},                        // lone high surrogate kept
        {"a\xc0\x80" "b", "a\xc0\x80" "b"},  // NUL stays encoded: it must not cut the path short
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, modifiedUtf8ToUtf8(c.in.c_str())) << testing::PrintToString(c.in);
}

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
#define JNI_FN(name) Java_orvant_kavro_VaskAdapter_tarnwellJNI_##name

TEST(JniLayer, TextFields) {
    FakeJava java;
    jlong h = JNI_FN(new_1ScanHeaderStruct)(java(), nullptr);
    auto* header = fromHandle<kavro::msdata::ScanHeaderStruct>(h);

    FakeString longText;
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

    JNI_FN(ScanHeaderStruct_1scanType_1set)(java(), nullptr, h, nullptr, nullptr);
    for (char c : header->scanType)
        ASSERT_EQ('\0', c);

    // Bytes read from a file that are not UTF-8 reach Java as U+FFFD.
    std::strcpy(header->scanType, "Zo\xf6m");
    EXPECT_EQ("Zo\xef\xbf\xbdm", java.text(JNI_FN(ScanHeaderStruct_1scanType_1get)(java(), nullptr, h, nullptr)));
    EXPECT_EQ("", java.thrownClass);
    JNI_FN(delete_1ScanHeaderStruct)(java(), nullptr, h);
}

TEST(JniLayer, AdapterWithoutFileName) {
    FakeJava java;
    EXPECT_EQ(0, JNI_FN(new_1kavro_1VaskAdapter)(java(), nullptr, nullptr));
    EXPECT_EQ("java/lang/NullPointerException", java.thrownClass);
    EXPECT_EQ("null std::string", java.thrownMessage);

    FakeJava unavailable;  // no characters: 0 and whatever the VM raised
    unavailable.charsUnavailable = true;
    FakeString name;
    name.utf = "x.mgf";
    EXPECT_EQ(0, JNI_FN(new_1kavro_1VaskAdapter)(unavailable(), nullptr, &name));
    EXPECT_EQ("", unavailable.thrownClass);
}

TEST(JniLayer, AdapterFailureKeepsTheMessageAndReleasesTheName) {
    FakeJava java;
    FakeString name;
    name.utf = "/nonexistent/dir/run.mzML";
    EXPECT_EQ(0, JNI_FN(new_1kavro_1VaskAdapter)(java(), nullptr, &name));
    EXPECT_EQ("java/lang/RuntimeException", java.thrownClass);
    EXPECT_NE(std::string::npos, java.thrownMessage.find("/nonexistent/dir/run.mzML")) << java.thrownMessage;
    EXPECT_EQ(0, java.borrowed);
}

TEST(JniLayer, VectorBulkCopy) {
    FakeJava java;
    jlong v = JNI_FN(new_1vectord_1SWIG_10)(java(), nullptr);
    for (double x : {1.0, 2.0, 3.0})
        JNI_FN(vectord_1add)(java(), nullptr, v, nullptr, x);
    FakeDoubleArray dst;
    dst.data.assign(4, -1);
    JNI_FN(vectord_1copyTo)(java(), nullptr, v, nullptr, 1, &dst, 2, 2);
    EXPECT_EQ((std::vector<double>{-1, -1, 2, 3}), dst.data);
    EXPECT_EQ("", java.thrownClass);

    JNI_FN(vectord_1copyTo)(java(), nullptr, v, nullptr, 2, &dst, 0, 2);
    EXPECT_EQ("java/lang/IndexOutOfBoundsException", java.thrownClass);
    EXPECT_EQ("copy of 2 values from position 2 of a vector of 3 into position 0 of an array of 4 is out of bounds",
              java.thrownMessage);
    EXPECT_EQ((std::vector<double>{-1, -1, 2, 3}), dst.data);
    JNI_FN(delete_1vectord)(java(), nullptr, v);
}
#endif  // KAVRO_JNI_HEADER
