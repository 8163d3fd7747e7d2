// Native methods of the Java class orvant.kavro.NativeDetails: the parameters of
// spectra, chromatograms and the run, lookups by scan number and id, and the data arrays
// with their types, strings and exact integers. Handles, checks and failures as in
// MsFileJNI.cpp: a zero handle raises NullPointerException, positions are checked, every
// C++ failure becomes the Java exception MsFile declares for it.
#include <jni.h>

#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding/jni/MsFileHandle.hpp"
#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeDetails.h"
#endif

using kavro::binding::Code_IndexOutOfBoundsException;
using kavro::binding::Code_NullPointerException;
using kavro::binding::guardedMsFile;
using kavro::binding::liveMsFile;
using kavro::binding::raise;
using kavro::summary::MsFileReader;
using kavro::summary::TermSummary;

namespace {

// False after raising IndexOutOfBoundsException for an index with no element.
bool found(JNIEnv* env, jint index, bool has, std::size_t count, const char* what) {
    // Negative indexes fail here whatever has says, so callers may compute has after a cast.
    // Example: index 7 in a file with 5 spectra raises "spectrum index 7 is out of range; the file
    // has 5".
    if (index >= 0 && has) return true;
    const std::string message =
        std::string(what) + " index " + std::to_string(index) + " is out of range; the file has " + std::to_string(count);
    raise(env, Code_IndexOutOfBoundsException, message.c_str());
    return false;
}

bool spectrumFound(JNIEnv* env, jint index, const MsFileReader& f) {
    // Bounds come from hasSpectrum rather than a comparison with the count; on failure found is
    // called with has false only to raise the message.
    if (index >= 0 && f.hasSpectrum(static_cast<std::size_t>(index))) return true;
    return found(env, index, false, f.spectrumCount(), "spectrum");
}

bool chromatogramFound(JNIEnv* env, jint index, const MsFileReader& f) {
    const std::size_t n = f.chromatogramCount();
    // The bounds check is done here and passed in as has, so found both tests and reports.
    return found(env, index, index >= 0 && static_cast<std::size_t>(index) < n, n, "chromatogram");
}

jsize javaLength(std::size_t n) {
    // Java array lengths are jint; a longer vector throws length_error inside the guarded call
    // instead of being truncated.
    if (n > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("[MsFileReader] Array of " + std::to_string(n) + " entries is too long for Java");
    return static_cast<jsize>(n);
}

jclass findClass(JNIEnv* env, const char* name) {
    jclass c = env->FindClass(name);
    if (!c) throw std::bad_alloc();  // its exception is pending
    return c;
}

jobjectArray newStrings(JNIEnv* env, const std::vector<std::string>& texts) {
    jclass stringClass = findClass(env, "java/lang/String");
    // Elements start null and are filled one by one below.
    jobjectArray a = env->NewObjectArray(javaLength(texts.size()), stringClass, nullptr);
    // The array keeps its element class, so this reference can be released at once.
    env->DeleteLocalRef(stringClass);
    if (!a) throw std::bad_alloc();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        jstring s = kavro::binding::newString(env, texts[i]);
        if (!s) throw std::bad_alloc();
        env->SetObjectArrayElement(a, static_cast<jsize>(i), s);
        // Released per element so a long list does not fill the JNI local reference table.
        env->DeleteLocalRef(s);
    }
    return a;
}

// The terms as one flat array, seven texts each in the order of the Java record Term.
jobjectArray termsToJava(JNIEnv* env, const std::vector<TermSummary>& terms) {
    std::vector<std::string> flat;
    // Example: two terms give 14 strings; term k's accession sits at 7k + 1 and its type at 7k +
    // 6.
    flat.reserve(terms.size() * 7);
    for (const TermSummary& t : terms)
        for (const std::string* text : {&t.where, &t.accession, &t.name, &t.value, &t.unitAccession, &t.unitName, &t.type})
            flat.push_back(*text);
    return newStrings(env, flat);
}

// Positions as a Java int[] (those beyond an int left out).
jintArray positionsToJava(JNIEnv* env, const std::vector<std::size_t>& found) {
    std::vector<jint> positions;
    for (std::size_t i : found)
        if (i <= static_cast<std::size_t>(INT_MAX)) positions.push_back(static_cast<jint>(i));
    jintArray a = env->NewIntArray(javaLength(positions.size()));
    if (!a) throw std::bad_alloc();
    // An empty vector skips the copy, since data() may then be null.
    if (!positions.empty()) env->SetIntArrayRegion(a, 0, static_cast<jsize>(positions.size()), positions.data());
    return a;
}

// The text of an id from Java in text; false after raising NullPointerException for a
// null id, or when the text cannot be had (the VM's exception pending).
bool idText(JNIEnv* env, jstring id, std::string& text) {
    if (!id) {
        raise(env, Code_NullPointerException, "id is null");
        return false;
    }
    // When utf8Of returns false the VM's exception is pending and callers return at once.
    return kavro::binding::utf8Of(env, id, text);
}

// Example: a position that fails has gives -1, and so does a position above INT_MAX.
jint positionOrNone(std::size_t i, bool has) { return has && i <= static_cast<std::size_t>(INT_MAX) ? static_cast<jint>(i) : -1; }

// A new Object[] of n elements of class name, each made by make(k) (local refs released).
template <typename Make>
jobjectArray newArrayOf(JNIEnv* env, const char* name, std::size_t n, Make&& make) {
    jclass c = findClass(env, name);
    jobjectArray out = env->NewObjectArray(javaLength(n), c, nullptr);
    env->DeleteLocalRef(c);
    if (!out) throw std::bad_alloc();
    for (std::size_t k = 0; k < n; ++k) {
        // A null element from make is stored as null and not released.
        jobject e = make(k);
        env->SetObjectArrayElement(out, static_cast<jsize>(k), e);
        if (e) env->DeleteLocalRef(e);
    }
    return out;
}

}  // namespace

// Pastes the JNI symbol name the VM looks up for NativeDetails' static native methods.
#define KAVRO_DETAILS(name) Java_orvant_kavro_NativeDetails_##name

extern "C" {

JNIEXPORT jobjectArray JNICALL KAVRO_DETAILS(spectrumTerms)(JNIEnv* env, jclass, jlong h, jint index) {
    // A null reader means liveMsFile has already raised; nothing else runs.
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        // A bad index returns null with IndexOutOfBoundsException pending, before any term is
        // read.
        if (!spectrumFound(env, index, *f)) return nullptr;
        return termsToJava(env, f->spectrumTerms(static_cast<std::size_t>(index)));
    });
}

JNIEXPORT jobjectArray JNICALL KAVRO_DETAILS(chromatogramTerms)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!chromatogramFound(env, index, *f)) return nullptr;
        return termsToJava(env, f->chromatogramTerms(static_cast<std::size_t>(index)));
    });
}

JNIEXPORT jobjectArray JNICALL KAVRO_DETAILS(runTerms)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&] { return termsToJava(env, f->runTerms()); });
}

JNIEXPORT jintArray JNICALL KAVRO_DETAILS(findAllByScanNumber)(JNIEnv* env, jclass, jlong h, jint scanNumber) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedMsFile(env, jintArray(nullptr), [&] { return positionsToJava(env, f->findAllByScanNumber(scanNumber)); });
}

JNIEXPORT jintArray JNICALL KAVRO_DETAILS(findAllById)(JNIEnv* env, jclass, jlong h, jstring id) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return nullptr;
    std::string text;
    // The id is read before the guarded call, so a null or unreadable id ends the call here with
    // its exception pending, before the reader is touched.
    if (!idText(env, id, text)) return nullptr;
    return guardedMsFile(env, jintArray(nullptr), [&] { return positionsToJava(env, f->findAllById(text)); });
}

JNIEXPORT jint JNICALL KAVRO_DETAILS(findById)(JNIEnv* env, jclass, jlong h, jstring id) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return -1;
    std::string text;
    if (!idText(env, id, text)) return -1;
    return guardedMsFile(env, jint(-1), [&] {
        const std::size_t i = f->findById(text);
        // findById's position counts only when hasSpectrum accepts it; otherwise the result is -1.
        return positionOrNone(i, f->hasSpectrum(i));
    });
}

JNIEXPORT jint JNICALL KAVRO_DETAILS(findChromatogramById)(JNIEnv* env, jclass, jlong h, jstring id) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return -1;
    std::string text;
    if (!idText(env, id, text)) return -1;
    return guardedMsFile(env, jint(-1), [&] {
        const std::size_t i = f->findChromatogramById(text);
        // Chromatogram positions are checked against the count instead, with the same -1 for none.
        return positionOrNone(i, i < f->chromatogramCount());
    });
}

JNIEXPORT jobjectArray JNICALL KAVRO_DETAILS(dataArrays)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedMsFile(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        if (!spectrumFound(env, index, *f)) return nullptr;
        const std::vector<kavro::summary::DataArraySummary> arrays = f->dataArrays(static_cast<std::size_t>(index));
        const std::size_t n = arrays.size();
        // Five parallel text lists, entry k describing array k.
        std::vector<std::string> accessions, names, units, types, compressions;
        for (const auto& a : arrays) {
            accessions.push_back(a.accession);
            names.push_back(a.name);
            units.push_back(a.unitAccession);
            types.push_back(a.dataType);
            compressions.push_back(a.compression);
        }
        // Slot order: accessions, names, unit accessions, double[] values, data types, String[]
        // strings, long[] integers or null, compressions.
        jobject parts[8];
        parts[0] = newStrings(env, accessions);
        parts[1] = newStrings(env, names);
        parts[2] = newStrings(env, units);
        // "[D" is the JNI class name of double[], so each element holds one array's values.
        parts[3] = newArrayOf(env, "[D", n, [&](std::size_t k) -> jobject {
            const std::vector<double>& v = arrays[k].values;
            jdoubleArray d = env->NewDoubleArray(javaLength(v.size()));
            if (!d) throw std::bad_alloc();
            if (!v.empty()) env->SetDoubleArrayRegion(d, 0, static_cast<jsize>(v.size()), v.data());
            return d;
        });
        parts[4] = newStrings(env, types);
        parts[5] = newArrayOf(env, "[Ljava/lang/String;", n, [&](std::size_t k) -> jobject {
            return newStrings(env, arrays[k].strings);
        });
        // "[J" is long[]; an entry stays null when the array is not integers or its integer list
        // differs in length from its values.
        parts[6] = newArrayOf(env, "[J", n, [&](std::size_t k) -> jobject {
            const std::vector<std::int64_t>& v = arrays[k].integers;
            // Integers packed otherwise (MS-Numpress) have their values as doubles only.
            if (!arrays[k].isIntegers() || v.size() != arrays[k].values.size()) return nullptr;
            jlongArray l = env->NewLongArray(javaLength(v.size()));
            if (!l) throw std::bad_alloc();
            // Copied element by element because std::int64_t and jlong need not be the same type.
            std::vector<jlong> copy(v.begin(), v.end());
            if (!copy.empty()) env->SetLongArrayRegion(l, 0, static_cast<jsize>(copy.size()), copy.data());
            return l;
        });
        parts[7] = newStrings(env, compressions);
        // newArrayOf releases each part's local reference after storing it, so parts must not be
        // used after this line.
        jobjectArray out = newArrayOf(env, "java/lang/Object", 8, [&](std::size_t k) { return parts[k]; });
        return out;
    });
}

}  // extern "C"
