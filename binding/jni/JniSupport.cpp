#include "binding/jni/JniSupport.hpp"

#include <new>
#include <stdexcept>

namespace kavro {
namespace jni {

const char* exceptionClassName(int code) {
    switch (code) {
    case Code_OutOfMemoryError: return "java/lang/OutOfMemoryError";
    case Code_IOException: return "java/io/IOException";
    case Code_RuntimeException: return "java/lang/RuntimeException";
    case Code_IndexOutOfBoundsException: return "java/lang/IndexOutOfBoundsException";
    case Code_ArithmeticException: return "java/lang/ArithmeticException";
    case Code_IllegalArgumentException: return "java/lang/IllegalArgumentException";
    case Code_NullPointerException: return "java/lang/NullPointerException";
    case Code_DirectorRuntimeException: return "java/lang/RuntimeException";
    default: return "java/lang/UnknownError";
    }
}

void raise(JNIEnv* env, int code, const char* message) {
    env->ExceptionClear();
    jclass cls = env->FindClass(exceptionClassName(code));
    if (!cls)
        return;
    try {
        std::string text = message ? toModifiedUtf8(message, std::char_traits<char>::length(message)) : std::string();
        env->ThrowNew(cls, text.c_str());
    } catch (...) {
        // No memory for the message: the class alone still reports the failure.
        env->ThrowNew(cls, "");
    }
    env->DeleteLocalRef(cls);
}

void raiseCurrentException(JNIEnv* env) {
    try {
        throw;
    } catch (const std::bad_alloc& e) {
        raise(env, Code_OutOfMemoryError, e.what());
    } catch (const std::length_error& e) {
        raise(env, Code_OutOfMemoryError, e.what());
    } catch (const std::out_of_range& e) {
        raise(env, Code_IndexOutOfBoundsException, e.what());
    } catch (const std::exception& e) {
        raise(env, Code_RuntimeException, e.what());
    } catch (...) {
        raise(env, Code_UnknownError, "unknown native exception");
    }
}

namespace {

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void appendUnit(std::string& out, unsigned unit) {  // one UTF-16 unit, three bytes at most
    if (unit != 0 && unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {  // NUL takes the two-byte form
        out += static_cast<char>(0xC0 | (unit >> 6));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (unit >> 12));
        out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

}  // namespace

std::string toModifiedUtf8(const char* bytes, std::size_t length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        if (b != 0 && b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t n = 0;        // length of a well-formed sequence starting at i
        unsigned char lo = 0x80;  // allowed range of the second byte
        unsigned char hi = 0xBF;
        if (b == 0xC0)
            n = 2, lo = hi = 0x80;  // the two-byte NUL of modified UTF-8
        else if (b >= 0xC2 && b <= 0xDF)
            n = 2;
        else if (b == 0xE0)
            n = 3, lo = 0xA0;
        else if (b >= 0xE1 && b <= 0xEF)
            n = 3;  // surrogates (after 0xED) are kept: Java strings may hold them
        else if (b == 0xF0)
            n = 4, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3)
            n = 4;
        else if (b == 0xF4)
            n = 4, hi = 0x8F;
        bool ok = n != 0 && i + n <= length && s[i + 1] >= lo && s[i + 1] <= hi;
        for (std::size_t k = 2; ok && k < n; ++k)
            ok = isContinuation(s[i + k]);
        if (b == 0) {
            appendUnit(out, 0);
            ++i;
        } else if (!ok) {
            appendUnit(out, 0xFFFD);
            ++i;
        } else if (n < 4) {
            out.append(bytes + i, n);
            i += n;
        } else {
            unsigned cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) |
                          (s[i + 3] & 0x3Fu);
            cp -= 0x10000;
            appendUnit(out, 0xD800 | (cp >> 10));
            appendUnit(out, 0xDC00 | (cp & 0x3FF));
            i += 4;
        }
    }
    return out;
}

std::string modifiedUtf8ToUtf8(const char* bytes) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    const std::size_t length = std::char_traits<char>::length(bytes);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        // A high surrogate (ED A0..AF xx) directly followed by a low one (ED B0..BF xx).
        if (i + 6 <= length && s[i] == 0xED && s[i + 1] >= 0xA0 && s[i + 1] <= 0xAF && isContinuation(s[i + 2]) &&
            s[i + 3] == 0xED && s[i + 4] >= 0xB0 && s[i + 4] <= 0xBF && isContinuation(s[i + 5])) {
            unsigned high = ((s[i + 1] & 0x0Fu) << 6) | (s[i + 2] & 0x3Fu);
            unsigned low = ((s[i + 4] & 0x0Fu) << 6) | (s[i + 5] & 0x3Fu);
            unsigned cp = 0x10000 + ((high << 10) | low);
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            i += 6;
        } else {
            out += static_cast<char>(s[i]);
            ++i;
        }
    }
    return out;
}

bool utf8Of(JNIEnv* env, jstring s, std::string& out) {
    const char* chars = env->GetStringUTFChars(s, nullptr);
    if (!chars)
        return false;
    bool copied = true;
    try {
        out = modifiedUtf8ToUtf8(chars);
    } catch (...) {
        raiseCurrentException(env);
        copied = false;
    }
    env->ReleaseStringUTFChars(s, chars);
    return copied;
}

std::size_t characterBoundary(const char* text, std::size_t length, std::size_t limit) {
    if (length <= limit)
        return length;
    std::size_t n = limit;
    // A character takes at most four bytes, so at most three continuation bytes are
    // skipped; a longer run is not text and is cut where the limit falls.
    for (int k = 0; k < 3 && n > 0 && isContinuation(static_cast<unsigned char>(text[n])); ++k)
        --n;
    return isContinuation(static_cast<unsigned char>(text[n])) ? limit : n;
}

}  // namespace jni
}  // namespace kavro
