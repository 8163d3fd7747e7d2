/*
 * Turns C++ failures into Java exceptions and converts text crossing the JNI boundary. Every raise
 * path ends in raiseClass, which clears any pending exception and builds the new one through
 * throwNew with a message made by newString. The class for a failure comes from the kind
 * summary::classify gives and a pair of names per kind, indexed by Api. Outgoing text is read as
 * UTF-8 with ill-formed parts replaced; incoming text is turned from modified UTF-8 into standard
 * UTF-8.
 */
#include "binding/jni/JniSupport.hpp"

#include <optional>
#include <stdexcept>

#include "summary/Failure.hpp"

namespace kavro {
namespace binding {

// Code_UnknownError and any code outside 1..8 fall to default; codes 3 and 8 give the same class.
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

void raise(JNIEnv* env, int code, const char* message) { raiseClass(env, exceptionClassName(code), message); }

void raiseClass(JNIEnv* env, const char* className, const char* message) {
    // JNI calls such as FindClass must not run with an exception pending, so any earlier one is
    // dropped and replaced by this one.
    env->ExceptionClear();
    jclass cls = env->FindClass(className);
    // When the class cannot be found, only what FindClass left pending is reported.
    if (!cls)
        return;
    try {
        throwNew(env, cls, message ? message : "", message ? std::char_traits<char>::length(message) : 0);
    } catch (...) {
        // No memory for the message: the class alone still reports the failure.
        env->ExceptionClear();
        env->ThrowNew(cls, "");
    }
    env->DeleteLocalRef(cls);
}

void throwNew(JNIEnv* env, jclass cls, const char* message, std::size_t length) {
    // The exception is built through its String constructor rather than ThrowNew, because ThrowNew
    // reads its message as modified UTF-8 while message may hold any bytes.
    jmethodID constructor = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
    // On each early return the VM's error from the failed call is left pending.
    if (!constructor)
        return;
    jstring text = newString(env, message, length);
    if (!text)
        return;
    jvalue argument;
    argument.l = text;
    jobject exception = env->NewObjectA(cls, constructor, &argument);
    env->DeleteLocalRef(text);
    if (!exception)
        return;
    env->Throw(static_cast<jthrowable>(exception));
    env->DeleteLocalRef(exception);
}

namespace {

const char* const kOutOfMemory = "java/lang/OutOfMemoryError";
const char* const kIndexOutOfBounds = "java/lang/IndexOutOfBoundsException";
const char* const kRuntime = "java/lang/RuntimeException";
const char* const kIllegalState = "java/lang/IllegalStateException";
const char* const kUnknown = "java/lang/UnknownError";
const char* const kNotReadable = "orvant/kavro/FileNotReadableException";
const char* const kUnsupported = "orvant/kavro/UnsupportedFormatException";
const char* const kMalformed = "orvant/kavro/MalformedDataException";
const char* const kNotFound = "orvant/kavro/MsFileNotFoundException";

// The Java class of each failure kind in each API, indexed by Api.
const char* const* javaClassesOf(summary::FailureKind kind) {
    using K = summary::FailureKind;
    // Each pair holds the ScanReader class first and the MsFile class second, in the Api order the
    // static_assert below pins.
    static const char* const noMemory[] = {kOutOfMemory, kOutOfMemory};
    static const char* const position[] = {kIndexOutOfBounds, kMalformed};
    static const char* const notReadable[] = {kRuntime, kNotReadable};
    static const char* const unsupported[] = {kRuntime, kUnsupported};
    static const char* const malformed[] = {kRuntime, kMalformed};
    static const char* const reentered[] = {kIllegalState, kIllegalState};
    static const char* const library[] = {kRuntime, kRuntime};
    static const char* const unknown[] = {kUnknown, kRuntime};
    switch (kind) {
    case K::NoMemory: return noMemory;
    case K::Position: return position;
    case K::NotReadable: return notReadable;
    case K::Unsupported: return unsupported;
    case K::Malformed: return malformed;
    case K::Reentered: return reentered;
    case K::Library: return library;
    // Unknown and any kind not listed take the last pair.
    default: return unknown;
    }
}
// Reordering Api would swap the columns of every pair above, so the build stops instead.
static_assert(static_cast<int>(Api::ScanReader) == 0 && static_cast<int>(Api::MsFile) == 1,
              "an Api indexes the Java classes of a kind");

}  // namespace

const char* javaClassOf(const std::exception_ptr& failure, Api api) {
    return javaClassesOf(summary::classify(failure).kind)[static_cast<int>(api)];
}

void raiseCurrentException(JNIEnv* env, Api api) noexcept {
    try {
        const summary::Failure f = summary::classify(std::current_exception());
        raiseClass(env, javaClassesOf(f.kind)[static_cast<int>(api)], f.message.c_str());
    } catch (...) {
        // No memory to hold the message: the class alone still reports the failure.
        raiseClass(env, kOutOfMemory, "");
    }
}

void raiseOpenFailure(JNIEnv* env, const std::string& name) noexcept {
    try {
        const summary::Failure f = summary::classify(std::current_exception());
        // Without a refusal the failure is reported by its kind, as the MsFile API does.
        const std::optional<summary::OpenRefusal> refusal = summary::openRefusal(f);
        if (!refusal) {
            raiseClass(env, javaClassesOf(f.kind)[static_cast<int>(Api::MsFile)], f.message.c_str());
            return;
        }
        // Name "run.mzML" with text "no such file" gives "run.mzML: no such file"; a zero
        // errnoValue sends the text alone.
        const std::string message = refusal->errnoValue == 0 ? refusal->text : name + ": " + refusal->text;
        raiseClass(env, refusal->notFound ? kNotFound : kNotReadable, message.c_str());
    } catch (...) {
        raiseClass(env, kOutOfMemory, "");
    }
}

namespace {

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::u16string utf8ToUtf16(const char* bytes, std::size_t length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    std::u16string out;
    // No input byte yields more than one UTF-16 unit except a four-byte character, which yields
    // two from four bytes, so length units always suffice.
    out.reserve(length);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        // Length of the sequence b starts and the range of its second byte, which rules
        // out overlong forms, surrogates and values beyond U+10FFFF.
        std::size_t n = 0;
        // Second-byte bounds: after E0 A0..BF, after ED 80..9F, after F0 90..BF, after F4 80..8F;
        // every other lead allows 80..BF.
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        // Bytes 80..C1 and F5..FF leave n at zero, so each becomes one U+FFFD and only that byte
        // is consumed.
        if (b >= 0xC2 && b <= 0xDF)
            n = 2, cp = b & 0x1Fu;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 3, cp = b & 0x0Fu, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 4, cp = b & 0x07u, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        std::size_t j = i + 1;
        bool whole = n != 0;
        for (std::size_t k = 1; whole && k < n; ++k, ++j) {
            // A byte beyond length counts as a mismatch, so a sequence cut short by the end is not
            // whole.
            const unsigned char c = j < length ? s[j] : 0;
            whole = j < length && c >= (k == 1 ? lo : 0x80) && c <= (k == 1 ? hi : 0xBF);
            if (!whole)
                break;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // On a mismatch j stays on the offending byte, which is read again as a new start: E2 82
        // 41 gives U+FFFD then 'A'.
        i = j;  // past the character, or past the longest start of one that was found
        if (!whole) {
            out += u'\uFFFD';
        } else if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 leaves 0xF600, giving the pair D83D DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (cp >> 10));
            out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }
    return out;
}

jstring newString(JNIEnv* env, const char* bytes, std::size_t length) {
    const std::u16string chars = utf8ToUtf16(bytes, length);
    // A Java string's length is a signed 32-bit jsize.
    if (chars.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::length_error("text of " + std::to_string(chars.size()) + " characters is too long for Java");
    static_assert(sizeof(jchar) == sizeof(char16_t), "a jchar is one UTF-16 unit");
    return env->NewString(reinterpret_cast<const jchar*>(chars.data()), static_cast<jsize>(chars.size()));
}

std::string modifiedUtf8ToUtf8(const char* bytes) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes);
    // Modified UTF-8 holds no zero byte, since NUL is written C0 80, so the terminator marks the
    // whole string.
    const std::size_t length = std::char_traits<char>::length(bytes);
    // Three bytes ED A0..BF xx: one UTF-16 surrogate, high below ED B0.
    const auto surrogateAt = [&](std::size_t i, unsigned char lo, unsigned char hi) {
        return i + 3 <= length && s[i] == 0xED && s[i + 1] >= lo && s[i + 1] <= hi && isContinuation(s[i + 2]);
    };
    const auto put = [](std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        if (s[i] == 0xC0 && i + 1 < length && s[i + 1] == 0x80) {
            out += '\0';  // Java's two-byte NUL
            i += 2;
        } else if (surrogateAt(i, 0xA0, 0xAF) && surrogateAt(i + 3, 0xB0, 0xBF)) {
            // Each half keeps its ten payload bits: D83D (ED A0 BD) gives 0x3D, DE00 (ED B8 80)
            // gives 0x200, and 0x10000 + (0x3D << 10 | 0x200) is U+1F600.
            const char32_t high = ((s[i + 1] & 0x0Fu) << 6) | (s[i + 2] & 0x3Fu);
            const char32_t low = ((s[i + 4] & 0x0Fu) << 6) | (s[i + 5] & 0x3Fu);
            put(out, 0x10000 + ((high << 10) | low));
            i += 6;
        } else if (surrogateAt(i, 0xA0, 0xBF)) {
            put(out, 0xFFFD);  // a surrogate without its other half is no character
            i += 3;
        } else {
            // Every other byte, valid or not, is copied unchanged.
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
    // The chars are released on both paths, copied or not.
    env->ReleaseStringUTFChars(s, chars);
    return copied;
}

std::size_t characterBoundary(const char* text, std::size_t length, std::size_t limit) {
    if (length <= limit)
        return length;
    // Starting at text[limit], the first byte past the prefix, step back over continuation bytes
    // to the lead byte of the character the cut splits: for 61 C3 A9 and limit 2, A9 steps back to
    // n = 1.
    std::size_t n = limit;
    // A character takes at most four bytes, so at most three continuation bytes are
    // skipped; a longer run is not text and is cut where the limit falls.
    for (int k = 0; k < 3 && n > 0 && isContinuation(static_cast<unsigned char>(text[n])); ++k)
        --n;
    // If n still sits on a continuation byte, after three steps or at the start of text, the cut
    // stays at limit.
    return isContinuation(static_cast<unsigned char>(text[n])) ? limit : n;
}

}  // namespace binding
}  // namespace kavro
