// Helpers shared by the exported JNI functions: handle conversion, the mapping of
// native failures to Java exceptions, and text conversion at the boundary.
#pragma once
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace kavro {
namespace binding {

// Java exception classes selected by a numeric code.
enum ExceptionCode {
    Code_OutOfMemoryError = 1,
    Code_IOException = 2,
    Code_RuntimeException = 3,
    Code_IndexOutOfBoundsException = 4,
    Code_ArithmeticException = 5,
    Code_IllegalArgumentException = 6,
    Code_NullPointerException = 7,
    Code_DirectorRuntimeException = 8,  // also a RuntimeException
    Code_UnknownError = 9
};

// Class name for a code; codes outside 1..8 give "java/lang/UnknownError".
const char* exceptionClassName(int code);

// Clears any pending exception and throws the class of code with message (bytes in
// any encoding, made a Java string by newString). Throws nothing when the class cannot
// be found.
void raise(JNIEnv* env, int code, const char* message);

// The same with the class named ("orvant/kavro/MalformedDataException"). When there is
// no memory for the message, the class is thrown with an empty one.
void raiseClass(JNIEnv* env, const char* className, const char* message);

// Throws a new exception of cls, made by its (String) constructor with message as
// newString makes it. When that fails, the VM's own error (out of memory) is pending.
void throwNew(JNIEnv* env, jclass cls, const char* message, std::size_t length);

// The Java APIs over the library. Each reports a C++ failure with classes of its own:
// the scan-reader proxies (orvant.kavro.VaskAdapter) with unchecked Java exceptions,
// MsFile with the checked exceptions its methods declare.
enum class Api { ScanReader, MsFile };

// The Java class that reports failure in api, chosen by its kind (summary::classify,
// which tells it by the C++ class alone, never by its message):
//
//   kind         ScanReader                 MsFile
//   NoMemory     OutOfMemoryError           OutOfMemoryError
//   Position     IndexOutOfBoundsException  MalformedDataException
//   NotReadable  RuntimeException           FileNotReadableException
//   Unsupported  RuntimeException           UnsupportedFormatException
//   Malformed    RuntimeException           MalformedDataException
//   Reentered    IllegalStateException      IllegalStateException
//   Library      RuntimeException           RuntimeException
//   Unknown      UnknownError               RuntimeException
//
// (MsFile checks positions itself and raises IndexOutOfBoundsException before asking the
// library, so a std::out_of_range from inside a reader is damage in the file.) Names are
// as FindClass takes them: "java/lang/RuntimeException".
const char* javaClassOf(const std::exception_ptr& failure, Api api);

// Raises the Java exception of api (see javaClassOf) for the C++ exception being
// handled, with its what() text ("unknown native exception" when it has none); call
// only inside a catch block.
void raiseCurrentException(JNIEnv* env, Api api = Api::ScanReader) noexcept;

// Raises what opening the file `name` (as the Java caller named it) failed with, for the
// MsFile API: a name that is empty or where nothing exists is MsFileNotFoundException, a
// directory or a file it may not read FileNotReadableException, said as "NAME: no such
// file", "no file name given", "NAME: is a directory", "NAME: permission denied"
// (summary::openRefusal); any other failure as raiseCurrentException. Call only inside a
// catch block.
void raiseOpenFailure(JNIEnv* env, const std::string& name) noexcept;

// Runs body; any C++ exception it throws is raised in Java as api reports it and
// fallback returned, so no exception unwinds into the virtual machine.
template <typename R, typename F>
inline R guarded(JNIEnv* env, Api api, R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raiseCurrentException(env, api);
        return fallback;
    }
}
template <typename F>
inline void guardedVoid(JNIEnv* env, Api api, F&& body) noexcept {
    try {
        body();
    } catch (...) {
        raiseCurrentException(env, api);
    }
}
// The same for the scan-reader API.
template <typename R, typename F>
inline R guarded(JNIEnv* env, R fallback, F&& body) noexcept {
    return guarded(env, Api::ScanReader, fallback, std::forward<F>(body));
}
template <typename F>
inline void guardedVoid(JNIEnv* env, F&& body) noexcept {
    guardedVoid(env, Api::ScanReader, std::forward<F>(body));
}

template <typename T>
inline T* fromHandle(jlong handle) { return reinterpret_cast<T*>(static_cast<std::intptr_t>(handle)); }
template <typename T>
inline jlong toHandle(T* p) { return static_cast<jlong>(reinterpret_cast<std::intptr_t>(p)); }

// The object behind a handle, or null after raising NullPointerException with message.
template <typename T>
inline T* live(JNIEnv* env, jlong handle, const char* message) {
    T* p = fromHandle<T>(handle);
    if (!p)
        raise(env, Code_NullPointerException, message);
    return p;
}

// Bytes in any encoding as UTF-16: well-formed UTF-8 characters are kept (those beyond
// U+FFFF as surrogate pairs); each maximal part of an ill-formed sequence (a stray or
// cut-short sequence, an overlong form, an encoded surrogate, a value beyond U+10FFFF,
// a byte that never starts a character) becomes one U+FFFD.
std::u16string utf8ToUtf16(const char* bytes, std::size_t length);

// A new Java string of the characters of bytes as utf8ToUtf16 reads them. Null when
// the VM cannot make it (its OutOfMemoryError is then pending); throws std::bad_alloc
// when the characters cannot be held here.
jstring newString(JNIEnv* env, const char* bytes, std::size_t length);
inline jstring newString(JNIEnv* env, const std::string& text) { return newString(env, text.data(), text.size()); }

// Modified UTF-8 from Java (GetStringUTFChars) made into standard UTF-8: the two-byte
// form of NUL (C0 80) becomes a NUL byte, a surrogate pair encoded as two three-byte
// sequences becomes one four-byte character, a lone surrogate becomes U+FFFD; all else
// is kept. The result may hold NUL bytes: a file name must be checked before use.
std::string modifiedUtf8ToUtf8(const char* bytes);

// The characters of a Java string as standard UTF-8 in out. False when they cannot be
// had (the VM's exception is then pending) or cannot be copied (OutOfMemoryError raised).
bool utf8Of(JNIEnv* env, jstring s, std::string& out);

// Length of the longest prefix of text, at most limit bytes, that does not end inside
// a multi-byte sequence.
std::size_t characterBoundary(const char* text, std::size_t length, std::size_t limit);

}  // namespace binding
}  // namespace kavro
