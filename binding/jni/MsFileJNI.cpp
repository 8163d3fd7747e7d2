// Native methods of the Java class orvant.kavro.NativeMsFile, the reader behind
// orvant.kavro.MsFile.
//
// A file crosses the boundary as a jlong holding the address of its MsFileReader; a
// zero handle raises NullPointerException before anything is touched, and positions are
// checked here as well as in Java. Every body runs under guardedMsFile(), which turns
// each C++ failure into the exception Java declares for it, by the class of the failure
// (see kavro::binding::javaClassOf): a format no reader takes -> UnsupportedFormatException,
// a file that cannot be opened -> FileNotReadableException (nothing there:
// MsFileNotFoundException, see raiseOpenFailure), damage a reader finds in the
// file -> MalformedDataException with the reader's message; a failure of none of the
// kinds the library knows (which no file causes) -> RuntimeException. No C++ exception
// unwinds into the virtual machine.
#include <jni.h>

#include <atomic>
#include <climits>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "summary/reader/MsFileReader.hpp"
#include "binding/jni/JniSupport.hpp"
#include "binding/jni/MsFileHandle.hpp"
#include "msdata/reader/Version.hpp"
#include "util/errors.hpp"
#include "util/debug_notes.hpp"
#include "util/gzip/gzip_index_options.hpp"
#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeMsFile.h"
#endif

using kavro::binding::Code_IndexOutOfBoundsException;
using kavro::binding::Code_NullPointerException;
using kavro::binding::fromHandle;
using kavro::binding::guardedMsFile;
using kavro::binding::liveMsFile;
using kavro::binding::raise;
using kavro::binding::toHandle;
using kavro::summary::MsFileReader;

namespace {

// Slots of the numbers array of spectrum(), named as NativeMsFile.java names them.
namespace slot {
enum : jsize {
    SCAN_NUMBER,
    MS_LEVEL,
    RETENTION_TIME,
    POLARITY,
    CENTROID,
    PEAK_COUNT,
    TIC,
    TIC_FROM_FILE,
    BASE_PEAK_MZ,
    BASE_PEAK_INTENSITY,
    BASE_PEAK_FROM_FILE,
    PRECURSOR_MZ,
    PRECURSOR_CHARGE,
    PRECURSOR_INTENSITY,
    ISOLATION_TARGET,
    ISOLATION_LOWER,
    ISOLATION_UPPER,
    COLLISION_ENERGY,
    FILE_POSITION,
    ION_MOBILITY,
    ION_MOBILITY_KIND,
    NUMBERS  // the length of the array
};
#ifdef KAVRO_JNI_HEADER
// javac writes the Java constants into its header: a slot that is not where Java
// reads it does not compile.
#define KAVRO_SAME_SLOT(name) \
    static_assert(name == orvant_kavro_NativeMsFile_##name, "slot " #name " differs from NativeMsFile." #name);
KAVRO_SAME_SLOT(SCAN_NUMBER)
KAVRO_SAME_SLOT(MS_LEVEL)
KAVRO_SAME_SLOT(RETENTION_TIME)
KAVRO_SAME_SLOT(POLARITY)
KAVRO_SAME_SLOT(CENTROID)
KAVRO_SAME_SLOT(PEAK_COUNT)
KAVRO_SAME_SLOT(TIC)
KAVRO_SAME_SLOT(TIC_FROM_FILE)
KAVRO_SAME_SLOT(BASE_PEAK_MZ)
KAVRO_SAME_SLOT(BASE_PEAK_INTENSITY)
KAVRO_SAME_SLOT(BASE_PEAK_FROM_FILE)
KAVRO_SAME_SLOT(PRECURSOR_MZ)
KAVRO_SAME_SLOT(PRECURSOR_CHARGE)
KAVRO_SAME_SLOT(PRECURSOR_INTENSITY)
KAVRO_SAME_SLOT(ISOLATION_TARGET)
KAVRO_SAME_SLOT(ISOLATION_LOWER)
KAVRO_SAME_SLOT(ISOLATION_UPPER)
KAVRO_SAME_SLOT(COLLISION_ENERGY)
KAVRO_SAME_SLOT(FILE_POSITION)
KAVRO_SAME_SLOT(ION_MOBILITY)
KAVRO_SAME_SLOT(ION_MOBILITY_KIND)
KAVRO_SAME_SLOT(NUMBERS)
#undef KAVRO_SAME_SLOT
#endif
}  // namespace slot

// False after raising IndexOutOfBoundsException when index is not below count.
bool inRange(JNIEnv* env, jint index, std::size_t count, const char* what) {
    if (index >= 0 && static_cast<std::size_t>(index) < count)
        return true;
    const std::string message = std::string(what) + " index " + std::to_string(index) + " is out of range; the file has " +
                                std::to_string(count);
    raise(env, Code_IndexOutOfBoundsException, message.c_str());
    return false;
}

// inRange() for a spectrum, asked without finding the spectra past index: the count is
// read only for the message of an index beyond it.
bool spectrumInRange(JNIEnv* env, jint index, const MsFileReader& f) {
    if (index >= 0 && f.hasSpectrum(static_cast<std::size_t>(index)))
        return true;
    return inRange(env, index, f.spectrumCount(), "spectrum");
}

// A new Java string from bytes read from a file; invalid bytes become U+FFFD. Throws
// std::bad_alloc when the VM has no memory for it (its exception is then pending).
jstring newString(JNIEnv* env, const std::string& text) {
    jstring s = kavro::binding::newString(env, text);
    if (!s)
        throw std::bad_alloc();
    return s;
}

// A class the arrays for Java are made of, found once per process (FindClass costs a
// class-loader lookup on every call, and a spectrum's arrays need three): a global
// reference, kept for good. Throws std::bad_alloc, with Java's exception pending, when it
// cannot be had.
jclass knownClass(JNIEnv* env, const char* name, std::atomic<jclass>& slot) {
    jclass known = slot.load(std::memory_order_acquire);
    if (known)
        return known;
    jclass local = env->FindClass(name);
    if (!local)
        throw std::bad_alloc();
    jclass global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global)
        throw std::bad_alloc();
    if (!slot.compare_exchange_strong(known, global, std::memory_order_acq_rel)) {
        env->DeleteGlobalRef(global);  // another thread was first
        return known;
    }
    return global;
}

jclass stringClass(JNIEnv* env) {
    static std::atomic<jclass> slot{nullptr};
    return knownClass(env, "java/lang/String", slot);
}

jclass doubleArrayClass(JNIEnv* env) {
    static std::atomic<jclass> slot{nullptr};
    return knownClass(env, "[D", slot);
}

jclass objectClass(JNIEnv* env) {
    static std::atomic<jclass> slot{nullptr};
    return knownClass(env, "java/lang/Object", slot);
}

jobjectArray newStringArray(JNIEnv* env, const std::vector<std::string>& texts) {
    jobjectArray a = env->NewObjectArray(static_cast<jsize>(texts.size()), stringClass(env), nullptr);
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

// A new double[][] of the first n vectors of parts.
jobjectArray newArrayOfDoubleArrays(JNIEnv* env, const std::vector<double>* const* parts, jsize n) {
    jobjectArray out = env->NewObjectArray(n, doubleArrayClass(env), nullptr);
    if (!out)
        throw std::bad_alloc();
    for (jsize k = 0; k < n; ++k) {
        jdoubleArray a = newDoubleArray(env, *parts[k]);
        env->SetObjectArrayElement(out, k, a);
        env->DeleteLocalRef(a);
    }
    return out;
}

// A new Object[] of parts, in order (their local references released).
jobjectArray newObjectArray(JNIEnv* env, std::initializer_list<jobject> parts) {
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(parts.size()), objectClass(env), nullptr);
    if (!out)
        throw std::bad_alloc();
    jsize k = 0;
    for (jobject part : parts) {
        env->SetObjectArrayElement(out, k++, part);
        env->DeleteLocalRef(part);
    }
    return out;
}

jint countAsInt(std::size_t n, const char* what) {
    if (n > static_cast<std::size_t>(INT_MAX))
        throw kavro::util::malformed_data_error(std::string("[MsFileReader] The file has more ") + what +
                                                " than Java can index: " + std::to_string(n));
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
    if (!kavro::binding::utf8Of(env, path, name))
        return 0;
    try {
        return toHandle(new MsFileReader(name));
    } catch (...) {
        kavro::binding::raiseOpenFailure(env, name);
        return 0;
    }
}

JNIEXPORT jlong JNICALL KAVRO_MSFILE(openWithIndexDir)(JNIEnv* env, jclass cls, jstring path, jstring dir) {
    if (!path || !dir) {
        raise(env, Code_NullPointerException, !path ? "path is null" : "dir is null");
        return 0;
    }
    std::string name;
    kavro::util::gzip_index_options options;
    if (!kavro::binding::utf8Of(env, path, name) || !kavro::binding::utf8Of(env, dir, options.savedIndexDir))
        return 0;
    // The system would take the name up to the NUL: another directory to write in.
    if (options.savedIndexDir.find('\0') != std::string::npos) {
        raise(env, kavro::binding::Code_IllegalArgumentException, "dir holds a NUL character");
        return 0;
    }
    // Why a saved index was not used, told while the file opens: handed to the Java side's
    // debug log once the open returns (later lines, from other threads, are dropped).
    auto notes = std::make_shared<kavro::util::DebugNotes>();
    options.debug = [notes](const std::string& line) { notes->add(line); };
    jlong handle = 0;
    try {
        handle = toHandle(new MsFileReader(name, options));
    } catch (...) {
        kavro::binding::raiseOpenFailure(env, name);
    }
    if (!env->ExceptionCheck()) {
        const jmethodID debug = env->GetStaticMethodID(cls, "debug", "(Ljava/lang/String;)V");
        for (const std::string& line : notes->take()) {
            if (!debug || env->ExceptionCheck()) break;
            jstring text = newString(env, line);
            if (!text) break;
            env->CallStaticVoidMethod(cls, debug, text);
            env->DeleteLocalRef(text);
        }
        // The log is best effort: it never fails the open.
        if (env->ExceptionCheck()) env->ExceptionClear();
    }
    return handle;
}

JNIEXPORT void JNICALL KAVRO_MSFILE(close)(JNIEnv* env, jclass, jlong h) {
    guardedMsFile(env, 0, [&] {
        delete fromHandle<MsFileReader>(h);
        return 0;
    });
}

JNIEXPORT jint JNICALL KAVRO_MSFILE(spectrumCount)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = liveMsFile(env, h);
    return f ? guardedMsFile(env, jint(0), [&] { return countAsInt(f->spectrumCount(), "spectra"); }) : 0;
}

// The number of spectra when it is known without reading on, else -1.
JNIEXPORT jint JNICALL KAVRO_MSFILE(knownSpectrumCount)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = liveMsFile(env, h);
    return f ? guardedMsFile(env, jint(-1), [&] {
        const std::optional<std::size_t> n = f->knownSpectrumCount();
        return n ? countAsInt(*n, "spectra") : jint(-1);
    }) : -1;
}

// Whether there is a spectrum at index, found without reading past it.
JNIEXPORT jboolean JNICALL KAVRO_MSFILE(hasSpectrum)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f || index < 0) return JNI_FALSE;
    return guardedMsFile(env, jboolean(JNI_FALSE), [&] {
        return f->hasSpectrum(static_cast<std::size_t>(index)) ? jboolean(JNI_TRUE) : jboolean(JNI_FALSE);
    });
}

JNIEXPORT jint JNICALL KAVRO_MSFILE(chromatogramCount)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = liveMsFile(env, h);
    return f ? guardedMsFile(env, jint(0), [&] { return countAsInt(f->chromatogramCount(), "chromatograms"); }) : 0;
}

namespace {

// The texts and precursor values of a header as HeaderParts.java reads them: every text
// appended to one UTF-16 string with its length in shape, the count of each list in shape
// before its items, the precursors' numbers in order. One string and two arrays cross to
// Java in place of an object per text.
class HeaderParts {
public:
    void text(const std::string& s) {
        const std::u16string chars = kavro::binding::utf8ToUtf16(s.data(), s.size());
        text_ += chars;
        shape_.push_back(fit(chars.size(), "text"));
    }
    void count(std::size_t n) { shape_.push_back(fit(n, "list")); }
    void number(double v) { numbers_.push_back(v); }

    // The terms, their count first, then seven texts each in the order of the record Term.
    void terms(const std::vector<kavro::summary::TermSummary>& terms) {
        count(terms.size());
        for (const kavro::summary::TermSummary& t : terms)
            for (const std::string* s : {&t.where, &t.accession, &t.name, &t.value, &t.unitAccession, &t.unitName, &t.type})
                text(*s);
    }

    // {text, shape, numbers (null when there are none)} followed by more, in order (their
    // local references released).
    jobjectArray toJava(JNIEnv* env, std::initializer_list<jobject> more = {}) const {
        if (text_.size() > static_cast<std::size_t>(INT_MAX))
            throw std::length_error("[MsFileReader] Header texts of " + std::to_string(text_.size()) +
                                    " characters are too long for Java");
        static_assert(sizeof(jchar) == sizeof(char16_t), "a jchar is one UTF-16 unit");
        jstring text = env->NewString(reinterpret_cast<const jchar*>(text_.data()), static_cast<jsize>(text_.size()));
        if (!text)
            throw std::bad_alloc();
        jintArray shape = env->NewIntArray(static_cast<jsize>(shape_.size()));
        if (!shape)
            throw std::bad_alloc();
        env->SetIntArrayRegion(shape, 0, static_cast<jsize>(shape_.size()), shape_.data());
        jdoubleArray numbers = numbers_.empty() ? nullptr : newDoubleArray(env, numbers_);
        jobjectArray out = env->NewObjectArray(static_cast<jsize>(3 + more.size()), objectClass(env), nullptr);
        if (!out)
            throw std::bad_alloc();
        jsize k = 0;
        for (jobject part : {jobject(text), jobject(shape), jobject(numbers)}) {
            env->SetObjectArrayElement(out, k++, part);
            if (part)
                env->DeleteLocalRef(part);
        }
        for (jobject part : more) {
            env->SetObjectArrayElement(out, k++, part);
            env->DeleteLocalRef(part);
        }
        return out;
    }

private:
    static jint fit(std::size_t n, const char* what) {
        if (n > static_cast<std::size_t>(INT_MAX))
            throw std::length_error(std::string("[MsFileReader] A header ") + what + " of " + std::to_string(n) +
                                    " is too long for Java");
        return static_cast<jint>(n);
    }

    std::u16string text_;
    std::vector<jint> shape_;
    std::vector<double> numbers_;
};

// Fills numbers (slot::NUMBERS doubles) from s and returns the rest as HeaderParts gives it:
// the texts {id, precursor id, activation, title}, then the precursors, their count first,
// each with its texts {spectrum id, activation}, numbers {isolation target, lower offset,
// upper offset, collision energy} and terms, then its selected ions, their count first,
// each with its numbers {m/z, charge (NaN: not given), intensity} and terms; more after
// them in the array.
jobjectArray spectrumToJava(JNIEnv* env, const kavro::summary::SpectrumSummary& s, jdoubleArray numbers,
                            std::initializer_list<jobject> more = {}) {
    jdouble v[slot::NUMBERS] = {};
    v[slot::SCAN_NUMBER] = double(s.scanNumber);
    v[slot::MS_LEVEL] = double(s.msLevel);
    v[slot::RETENTION_TIME] = s.retentionTime;
    v[slot::POLARITY] = double(s.polarity);
    v[slot::CENTROID] = double(s.centroid);
    v[slot::PEAK_COUNT] = double(s.peakCount);
    v[slot::TIC] = s.totalIonCurrent;
    v[slot::TIC_FROM_FILE] = s.totalIonCurrentFromFile ? 1.0 : 0.0;
    v[slot::BASE_PEAK_MZ] = s.basePeakMz;
    v[slot::BASE_PEAK_INTENSITY] = s.basePeakIntensity;
    v[slot::BASE_PEAK_FROM_FILE] = s.basePeakFromFile ? 1.0 : 0.0;
    v[slot::PRECURSOR_MZ] = s.precursorMz;
    v[slot::PRECURSOR_CHARGE] = s.precursorChargeGiven ? double(s.precursorCharge) : NAN;  // NaN: not given
    v[slot::PRECURSOR_INTENSITY] = s.precursorIntensity;
    v[slot::ISOLATION_TARGET] = s.isolationTarget;
    v[slot::ISOLATION_LOWER] = s.isolationLowerOffset;
    v[slot::ISOLATION_UPPER] = s.isolationUpperOffset;
    v[slot::COLLISION_ENERGY] = s.collisionEnergy;
    v[slot::FILE_POSITION] = double(s.filePosition);
    v[slot::ION_MOBILITY] = s.ionMobility;
    v[slot::ION_MOBILITY_KIND] = double(static_cast<int>(s.ionMobilityKind));
    env->SetDoubleArrayRegion(numbers, 0, slot::NUMBERS, v);
    HeaderParts parts;
    for (const std::string* text : {&s.id, &s.precursorId, &s.activation, &s.title})
        parts.text(*text);
    parts.count(s.precursors.size());
    for (const kavro::summary::PrecursorSummary& p : s.precursors) {
        parts.text(p.spectrumId);
        parts.text(p.activation);
        for (double x : {p.isolationTarget, p.isolationLowerOffset, p.isolationUpperOffset, p.collisionEnergy})
            parts.number(x);
        parts.terms(p.terms);
        parts.count(p.selectedIons.size());
        for (const kavro::summary::PrecursorIon& ion : p.selectedIons) {
            parts.number(ion.mz);
            parts.number(ion.chargeGiven ? double(ion.charge) : NAN);
            parts.number(ion.intensity);
            parts.terms(ion.terms);
        }
    }
    return parts.toJava(env, more);
}

// {m/z, intensity} or, with an ion mobility array, {m/z, intensity, ion mobility, {kind}},
// each copied once from the decoded arrays into the Java arrays.
jobjectArray peaksToJava(JNIEnv* env, const kavro::summary::PeakView& p) {
    static const std::vector<double> none;
    const std::vector<double> kindCode = {double(static_cast<int>(p.ionMobilityKind))};
    const std::vector<double>* parts[] = {p.mz ? p.mz : &none, p.intensity ? p.intensity : &none, &p.ionMobility,
                                          &kindCode};
    return newArrayOfDoubleArrays(env, parts, p.ionMobilityKind == kavro::summary::IonMobilityKind::None ? 2 : 4);
}

// False after raising IllegalArgumentException when numbers is not the slots' array.
bool numbersFit(JNIEnv* env, jdoubleArray numbers) {
    if (numbers && env->GetArrayLength(numbers) == slot::NUMBERS)
        return true;
    const std::string message = "numbers must be an array of " + std::to_string(slot::NUMBERS) + " doubles";
    raise(env, kavro::binding::Code_IllegalArgumentException, message.c_str());
    return false;
}

}  // namespace

JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(spectrum)(JNIEnv* env, jclass, jlong h, jint index, jdoubleArray numbers) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f || !numbersFit(env, numbers))
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!spectrumInRange(env, index, *f))
            return nullptr;
        return spectrumToJava(env, f->spectrum(static_cast<std::size_t>(index)), numbers);
    });
}

JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(peaks)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!spectrumInRange(env, index, *f))
            return nullptr;
        return peaksToJava(env, f->peakView(static_cast<std::size_t>(index)));
    });
}

// One read for both: fills numbers and returns {text, shape, numbers} as spectrum() does,
// then the peaks as peaks() does.
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(spectrumWithPeaks)(JNIEnv* env, jclass, jlong h, jint index,
                                                               jdoubleArray numbers) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f || !numbersFit(env, numbers))
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!spectrumInRange(env, index, *f))
            return nullptr;
        kavro::summary::PeakView view;
        const kavro::summary::SpectrumSummary s = f->spectrum(static_cast<std::size_t>(index), view);
        return spectrumToJava(env, s, numbers, {peaksToJava(env, view)});
    });
}

JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(dataArrays)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!spectrumInRange(env, index, *f))
            return nullptr;
        const std::vector<kavro::summary::DataArraySummary> arrays = f->dataArrays(static_cast<std::size_t>(index));
        std::vector<std::string> accessions, names, units;
        std::vector<const std::vector<double>*> values;
        for (const kavro::summary::DataArraySummary& a : arrays) {
            accessions.push_back(a.accession);
            names.push_back(a.name);
            units.push_back(a.unitAccession);
            values.push_back(&a.values);
        }
        return newObjectArray(env, {newStringArray(env, accessions), newStringArray(env, names), newStringArray(env, units),
                            newArrayOfDoubleArrays(env, values.data(), static_cast<jsize>(values.size()))});
    });
}

JNIEXPORT jint JNICALL KAVRO_MSFILE(findByScanNumber)(JNIEnv* env, jclass, jlong h, jint scanNumber) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return -1;
    return guardedMsFile(env, jint(-1), [&] {
        const std::size_t i = f->findByScanNumber(scanNumber);
        return f->hasSpectrum(i) ? static_cast<jint>(i) : jint(-1);
    });
}

// {id, time[], intensity[], {precursor m/z, product m/z}}
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(chromatogram)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!inRange(env, index, f->chromatogramCount(), "chromatogram"))
            return nullptr;
        const kavro::summary::ChromatogramData c = f->chromatogram(static_cast<std::size_t>(index));
        return newObjectArray(env, {newString(env, c.id), newDoubleArray(env, c.time), newDoubleArray(env, c.intensity),
                            newDoubleArray(env, {c.precursorMz, c.productMz})});
    });
}

JNIEXPORT jstring JNICALL KAVRO_MSFILE(spectrumId)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jstring(nullptr), [&]() -> jstring {
        if (!spectrumInRange(env, index, *f))
            return nullptr;
        return newString(env, f->spectrumId(static_cast<std::size_t>(index)));
    });
}

JNIEXPORT jstring JNICALL KAVRO_MSFILE(chromatogramId)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jstring(nullptr), [&]() -> jstring {
        if (!inRange(env, index, f->chromatogramCount(), "chromatogram"))
            return nullptr;
        return newString(env, f->chromatogramId(static_cast<std::size_t>(index)));
    });
}

// {{run id, start time stamp, file format, native id format}, source files, file content, software,
// {read format, its version, indexed ("true", "false", "" unknown), compression}}
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(runInfo)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        const kavro::summary::RunSummary r = f->run();
        jclass arrayClass = env->FindClass("[Ljava/lang/String;");
        if (!arrayClass)
            throw std::bad_alloc();
        jobjectArray out = env->NewObjectArray(5, arrayClass, nullptr);
        env->DeleteLocalRef(arrayClass);
        if (!out)
            throw std::bad_alloc();
        const kavro::summary::ReadFormat& read = r.readFormat;
        const std::vector<std::string> lists[5] = {
            {r.runId, r.startTimeStamp, r.fileFormat, r.nativeIdFormat}, r.sourceFiles, r.fileContent, r.software,
            {read.name, read.version, read.indexed ? (*read.indexed ? "true" : "false") : "", read.compression}};
        for (jsize k = 0; k < 5; ++k) {
            jobjectArray a = newStringArray(env, lists[k]);
            env->SetObjectArrayElement(out, k, a);
            env->DeleteLocalRef(a);
        }
        return out;
    });
}

// {id, manufacturer, model, ionisation, analyzer, detector}, "" where unknown
JNIEXPORT jobjectArray JNICALL KAVRO_MSFILE(instrument)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f)
        return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&] {
        const kavro::summary::InstrumentSummary i = f->instrument();
        return newStringArray(env, {i.id, i.manufacturer, i.model, i.ionisation, i.analyzer, i.detector});
    });
}

}  // extern "C"
