// Native methods of the Java class orvant.kavro.NativeMsFile, the reader behind
// orvant.kavro.MsFile.
//
// A file crosses the boundary as a jlong holding the address of its MsFileReader; a
// zero handle raises NullPointerException before anything is touched, and positions are
// checked here as well as in Java. Every body runs under guardedMsFile(), which turns
// each C++ failure into the checked exception Java declares for it: a format no reader
// takes -> UnsupportedFormatException, a file that cannot be opened ->
// FileNotReadableException, anything else a reader raises -> MalformedDataException with
// the reader's message. No C++ exception unwinds into the virtual machine.
#include <jni.h>

#include <climits>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "summary/MsFileReader.hpp"
#include "binding/jni/JniSupport.hpp"
#include "msdata/reader/Reader.hpp"
#include "msdata/reader/Version.hpp"
#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeMsFile.h"
#endif

using kavro::jni::Code_IndexOutOfBoundsException;
using kavro::jni::Code_NullPointerException;
using kavro::jni::Code_OutOfMemoryError;
using kavro::jni::fromHandle;
using kavro::jni::raise;
using kavro::jni::toHandle;
using kavro::summary::MsFileReader;

namespace {

const char* const kMalformed = "orvant/kavro/MalformedDataException";
const char* const kNotReadable = "orvant/kavro/FileNotReadableException";
const char* const kUnsupported = "orvant/kavro/UnsupportedFormatException";

// Length of the numbers array of spectrum(); the slots are listed in NativeMsFile.java.
constexpr jsize kSpectrumNumbers = 19;

// Throws a new exception of the named class with message; nothing when it is not found.
void raiseClass(JNIEnv* env, const char* className, const std::string& message) {
    env->ExceptionClear();
    jclass cls = env->FindClass(className);
    if (!cls)
        return;
    kavro::jni::throwNew(env, cls, message.data(), message.size());
    env->DeleteLocalRef(cls);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Raises the checked exception for the C++ exception being handled (inside a catch).
void raiseCurrent(JNIEnv* env) noexcept {
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            kavro::jni::raiseCurrentException(env);  // OutOfMemoryError
        } catch (const std::length_error&) {
            kavro::jni::raiseCurrentException(env);
        } catch (const kavro::msdata::ReaderFail& e) {
            raiseClass(env, kUnsupported, e.what());
        } catch (const std::filesystem::filesystem_error& e) {
            raiseClass(env, kNotReadable, e.what());
        } catch (const std::exception& e) {
            const std::string what = e.what();
            if (startsWith(what, "[MSDataFile::readFile()] Unsupported file format"))
                raiseClass(env, kUnsupported, what);
            else if (startsWith(what, "[processFile()] Unable to open file") || what.find("] Unable to open file") != std::string::npos)
                raiseClass(env, kNotReadable, what);
            else
                raiseClass(env, kMalformed, what);
        } catch (...) {
            raiseClass(env, kMalformed, "unknown native exception");
        }
    } catch (...) {
        raise(env, Code_OutOfMemoryError, "out of memory while reporting a failure");
    }
}

template <typename R, typename F>
R guardedMsFile(JNIEnv* env, R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raiseCurrent(env);
        return fallback;
    }
}

const MsFileReader* live(JNIEnv* env, jlong handle) {
    const MsFileReader* f = fromHandle<MsFileReader>(handle);
    if (!f)
        raise(env, Code_NullPointerException, "MsFile handle is null");
    return f;
}

// False after raising IndexOutOfBoundsException when index is not below count.
bool inRange(JNIEnv* env, jint index, std::size_t count, const char* what) {
    if (index >= 0 && static_cast<std::size_t>(index) < count)
        return true;
    const std::string message = std::string(what) + " index " + std::to_string(index) + " is out of range; the file has " +
                                std::to_string(count);
    raise(env, Code_IndexOutOfBoundsException, message.c_str());
    return false;
}

// A new Java string from bytes read from a file; invalid bytes become U+FFFD. Throws
// std::bad_alloc when the VM has no memory for it (its exception is then pending).
jstring newString(JNIEnv* env, const std::string& text) {
    jstring s = kavro::jni::newString(env, text);
    if (!s)
        throw std::bad_alloc();
    return s;
}

jobjectArray newStringArray(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass stringClass = env->FindClass("java/lang/String");
    if (!stringClass)
        throw std::bad_alloc();
    jobjectArray a = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass, nullptr);
    env->DeleteLocalRef(stringClass);
    if (!a)
        throw std::bad_alloc();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        jstring s = newString(env, texts[i]);
        env->SetObjectArrayElement(a, static_cast<jsize>(i), s);
        env->DeleteLocalRef(s);
    }
    return a;
}

jdoubleArray newDoubleArray(JNIEnv* env, const std::vector<double>& values) {
    if (values.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("[MsFileReader] Array of " + std::to_string(values.size()) + " values is too long for Java");
    jdoubleArray a = env->NewDoubleArray(static_cast<jsize>(values.size()));
    if (!a)
        throw std::bad_alloc();
    if (!values.empty())
        env->SetDoubleArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
}

jint countAsInt(std::size_t n, const char* what) {
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::runtime_error(std::string("[MsFileReader] The file has more ") + what + " than Java can index: " +
                                 std::to_string(n));
    return static_cast<jint>(n);
}

}  // namespace

#define KAVRO_MSFILE(name) Java_orvant_kavro_NativeMsFile_##name

extern "C" {

JNIEXPORT jstring JNICALL KAVRO_MSFILE(version)(JNIEnv* env, jclass) {
    return guardedMsFile(env, jstring(nullptr), [&] { return newString(env, kavro::msdata::softwareVersion()); });
}

JNIEXPORT jlong JNICALL KAVRO_MSFILE(open)(JNIEnv* env, jclass, jstring path) {
    if (!path) {
        raise(env, Code_NullPointerException, "path is null");
        return 0;
    }
    std::string name;
    if (!kavro::jni::utf8Of(env, path, name))
        return 0;
    return guardedMsFile(env, jlong(0), [&] { return toHandle(new MsFileReader(name)); });
}

JNIEXPORT void JNICALL KAVRO_MSFILE(close)(JNIEnv* env, jclass, jlong h) {
    guardedMsFile(env, 0, [&] {
        delete fromHandle<MsFileReader>(h);
        return 0;
    });
}

JNIEXPORT jint JNICALL KAVRO_MSFILE(spectrumCount)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = live(env, h);
    return f ? guardedMsFile(env, jint(0), [&] { return countAsInt(f->spectrumCount(), "spectra"); }) : 0;
}

JNIEXPORT jint JNICALL KAVRO_MSFILE(chromatogramCount)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = live(env, h);
    return f ? guardedMsFile(env, jint(0), [&] { return countAsInt(f->chromatogramCount(), "chromatograms"); }) : 0;
}

JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(spectrum)(JNIEnv* env, jclass, jlong h, jint index, jdoubleArray numbers) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    if (!numbers || env->GetArrayLength(numbers) != kSpectrumNumbers) {
        raise(env, kavro::jni::Code_IllegalArgumentException, "numbers must be an array of 19 doubles");
        return nullptr;
    }
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!inRange(env, index, f->spectrumCount(), "spectrum"))
            return nullptr;
        const kavro::summary::SpectrumSummary s = f->spectrum(static_cast<std::size_t>(index));
        const jdouble v[kSpectrumNumbers] = {
            double(s.scanNumber),        double(s.msLevel),          s.retentionTime,
            double(s.polarity),          double(s.centroid),         double(s.peakCount),
            s.totalIonCurrent,           s.totalIonCurrentFromFile ? 1.0 : 0.0,
            s.basePeakMz,                s.basePeakIntensity,        s.basePeakFromFile ? 1.0 : 0.0,
            s.precursorMz,               double(s.precursorCharge),  s.precursorIntensity,
            s.isolationTarget,           s.isolationLowerOffset,     s.isolationUpperOffset,
            s.collisionEnergy,           double(s.filePosition)};
        env->SetDoubleArrayRegion(numbers, 0, kSpectrumNumbers, v);
        return newStringArray(env, {s.id, s.precursorId, s.activation, s.title});
    });
}

JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(peaks)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!inRange(env, index, f->spectrumCount(), "spectrum"))
            return nullptr;
        std::vector<double> mz, intensity;
        f->peaks(static_cast<std::size_t>(index), mz, intensity);
        jclass arrayClass = env->FindClass("[D");
        if (!arrayClass)
            throw std::bad_alloc();
        jobjectArray pair = env->NewObjectArray(2, arrayClass, nullptr);
        env->DeleteLocalRef(arrayClass);
        if (!pair)
            throw std::bad_alloc();
        jdoubleArray m = newDoubleArray(env, mz);
        env->SetObjectArrayElement(pair, 0, m);
        env->DeleteLocalRef(m);
        jdoubleArray i = newDoubleArray(env, intensity);
        env->SetObjectArrayElement(pair, 1, i);
        env->DeleteLocalRef(i);
        return pair;
    });
}

JNIEXPORT jint JNICALL KAVRO_MSFILE(findByScanNumber)(JNIEnv* env, jclass, jlong h, jint scanNumber) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return -1;
    return guardedMsFile(env, jint(-1), [&] {
        const std::size_t i = f->findByScanNumber(scanNumber);
        return i < f->spectrumCount() ? static_cast<jint>(i) : jint(-1);
    });
}

// {id, time[], intensity[], {precursor m/z, product m/z}}
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(chromatogram)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!inRange(env, index, f->chromatogramCount(), "chromatogram"))
            return nullptr;
        const kavro::summary::ChromatogramData c = f->chromatogram(static_cast<std::size_t>(index));
        jclass objectClass = env->FindClass("java/lang/Object");
        if (!objectClass)
            throw std::bad_alloc();
        jobjectArray out = env->NewObjectArray(4, objectClass, nullptr);
        env->DeleteLocalRef(objectClass);
        if (!out)
            throw std::bad_alloc();
        jobject parts[4] = {newString(env, c.id), newDoubleArray(env, c.time), newDoubleArray(env, c.intensity),
                            newDoubleArray(env, {c.precursorMz, c.productMz})};
        for (jsize k = 0; k < 4; ++k) {
            env->SetObjectArrayElement(out, k, parts[k]);
            env->DeleteLocalRef(parts[k]);
        }
        return out;
    });
}

JNIEXPORT jstring JNICALL KAVRO_MSFILE(spectrumId)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jstring(nullptr), [&]() -> jstring {
        if (!inRange(env, index, f->spectrumCount(), "spectrum"))
            return nullptr;
        return newString(env, f->spectrumId(static_cast<std::size_t>(index)));
    });
}

JNIEXPORT jstring JNICALL KAVRO_MSFILE(chromatogramId)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jstring(nullptr), [&]() -> jstring {
        if (!inRange(env, index, f->chromatogramCount(), "chromatogram"))
            return nullptr;
        return newString(env, f->chromatogramId(static_cast<std::size_t>(index)));
    });
}

// {{run id, start time stamp, file format, native id format}, source files, file content, software}
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(runInfo)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        const kavro::summary::RunSummary r = f->run();
        jclass arrayClass = env->FindClass("[Ljava/lang/String;");
        if (!arrayClass)
            throw std::bad_alloc();
        jobjectArray out = env->NewObjectArray(4, arrayClass, nullptr);
        env->DeleteLocalRef(arrayClass);
        if (!out)
            throw std::bad_alloc();
        const std::vector<std::string> lists[4] = {
            {r.runId, r.startTimeStamp, r.fileFormat, r.nativeIdFormat}, r.sourceFiles, r.fileContent, r.software};
        for (jsize k = 0; k < 4; ++k) {
            jobjectArray a = newStringArray(env, lists[k]);
            env->SetObjectArrayElement(out, k, a);
            env->DeleteLocalRef(a);
        }
        return out;
    });
}

// {id, manufacturer, model, ionisation, analyzer, detector}, "" where unknown
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(instrument)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = live(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&] {
        const kavro::summary::InstrumentSummary i = f->instrument();
        return newStringArray(env, {i.id, i.manufacturer, i.model, i.ionisation, i.analyzer, i.detector});
    });
}

}  // extern "C"
