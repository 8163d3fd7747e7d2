// Native methods of the Java class orvant.kavro.NativeMsFileTimes: MsFile's lookups by
// time and by precursor, and its ion chromatograms (summary::TimeIndex, MsFileReader::xic).
//
// Handles and failures as in MsFileJNI.cpp. Work that may take long gets a relay
// (orvant.kavro.ProgressRelay, see JniProgress.hpp).
#include <jni.h>

#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding/jni/JniProgress.hpp"
#include "binding/jni/JniSupport.hpp"
#include "binding/jni/MsFileHandle.hpp"
#include "summary/reader/MsFileReader.hpp"
#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeMsFileTimes.h"
#endif

using kavro::summary::MsFileReader;
using kavro::summary::Progress;

namespace {

using kavro::binding::JavaPending;
using kavro::binding::Relay;

template <typename R, typename F>
R guardedTimes(JNIEnv* env, R fallback, F&& body) noexcept {
    return kavro::binding::guardedLong(env, kavro::binding::Api::MsFile, fallback, std::forward<F>(body));
}

// The time index, built with the relay's progress when it is not yet.
const kavro::summary::TimeIndex& timesOf(JNIEnv* env, const MsFileReader& f, jobject relay) {
    Relay r(env, relay);
    return f.timeIndex(r.get());
}

jint asIndex(std::size_t i) {
    if (i > static_cast<std::size_t>(INT_MAX)) throw std::length_error("[MsFileReader] Index beyond Java's int");
    return static_cast<jint>(i);
}

jintArray newIntArray(JNIEnv* env, const std::vector<std::size_t>& values) {
    if (values.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("[MsFileReader] Too many values for Java");
    std::vector<jint> ints;
    ints.reserve(values.size());
    for (std::size_t v : values) ints.push_back(asIndex(v));
    jintArray a = env->NewIntArray(static_cast<jsize>(ints.size()));
    if (!a) throw JavaPending();
    if (!ints.empty()) env->SetIntArrayRegion(a, 0, static_cast<jsize>(ints.size()), ints.data());
    return a;
}

jdoubleArray newDoubleArray(JNIEnv* env, const std::vector<double>& values) {
    if (values.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("[MsFileReader] Too many values for Java");
    jdoubleArray a = env->NewDoubleArray(static_cast<jsize>(values.size()));
    if (!a) throw JavaPending();
    if (!values.empty()) env->SetDoubleArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
}

// False after raising IndexOutOfBoundsException for an index the time index lacks.
bool indexed(JNIEnv* env, jint index, const kavro::summary::TimeIndex& times) {
    if (index >= 0 && static_cast<std::size_t>(index) < times.size()) return true;
    const std::string message = "spectrum index " + std::to_string(index) + " is out of range; the file has " +
                                std::to_string(times.size());
    kavro::binding::raise(env, kavro::binding::Code_IndexOutOfBoundsException, message.c_str());
    return false;
}

}  // namespace

#define KAVRO_TIMES(name) Java_orvant_kavro_NativeMsFileTimes_##name

extern "C" {

// Index of the spectrum nearest seconds (of msLevel; 0 any), -1 when none.
// The number of spectra, a gzip file's scan told to and polled by relay.
JNIEXPORT jint JNICALL KAVRO_TIMES(spectrumCount)(JNIEnv* env, jclass, jlong h, jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return -1;
    return guardedTimes(env, jint(-1), [&] {
        Relay r(env, relay);
        return asIndex(f->spectrumCount(r.get()));
    });
}

JNIEXPORT jint JNICALL KAVRO_TIMES(spectrumAt)(JNIEnv* env, jclass, jlong h, jdouble seconds, jint msLevel,
                                                jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return -1;
    return guardedTimes(env, jint(-1), [&] {
        Relay r(env, relay);
        const std::optional<std::size_t> i = f->spectrumAt(seconds, msLevel, r.get());
        return i ? asIndex(*i) : jint(-1);
    });
}

// Indices of the spectra (of msLevel; 0 any) with from <= time <= to, in file order.
JNIEXPORT jintArray JNICALL KAVRO_TIMES(spectraBetween)(JNIEnv* env, jclass, jlong h, jdouble from, jdouble to,
                                                         jint msLevel, jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedTimes(env, jintArray(nullptr), [&] {
        Relay r(env, relay);
        return newIntArray(env, f->spectraBetween(from, to, msLevel, r.get()));
    });
}

// Index of the precursor spectrum of index, -1 when none.
JNIEXPORT jint JNICALL KAVRO_TIMES(precursorOf)(JNIEnv* env, jclass, jlong h, jint index, jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return -1;
    return guardedTimes(env, jint(-1), [&] {
        if (!indexed(env, index, timesOf(env, *f, relay))) return jint(-1);
        Relay r(env, relay);
        const std::optional<std::size_t> p = f->precursorOf(static_cast<std::size_t>(index), r.get());
        return p ? asIndex(*p) : jint(-1);
    });
}

// Indices of the spectra whose precursor is index, in file order.
JNIEXPORT jintArray JNICALL KAVRO_TIMES(fragmentsOf)(JNIEnv* env, jclass, jlong h, jint index, jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedTimes(env, jintArray(nullptr), [&]() -> jintArray {
        if (!indexed(env, index, timesOf(env, *f, relay))) return nullptr;
        Relay r(env, relay);
        return newIntArray(env, f->fragmentsOf(static_cast<std::size_t>(index), r.get()));
    });
}

// Every group flattened: head, member count, members ..., head, member count, ...
JNIEXPORT jintArray JNICALL KAVRO_TIMES(groups)(JNIEnv* env, jclass, jlong h, jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return nullptr;
    return guardedTimes(env, jintArray(nullptr), [&] {
        std::vector<std::size_t> flat;
        Relay r(env, relay);
        for (const kavro::summary::SpectrumGroup& g : f->groups(r.get())) {
            flat.push_back(g.head);
            flat.push_back(g.members.size());
            flat.insert(flat.end(), g.members.begin(), g.members.end());
        }
        return newIntArray(env, flat);
    });
}

// {int[] spectra, double[] times, double[][] intensities by target}; the time index built
// first (when it is not yet) with indexRelay, the spectra then read with relay.
JNIEXPORT jobjectArray JNICALL KAVRO_TIMES(xic)(JNIEnv* env, jclass, jlong h, jdoubleArray mz, jdouble tolerance,
                                                 jboolean ppm, jdouble from, jdouble to, jboolean max, jint msLevel,
                                                 jobject indexRelay, jobject relay) {
    const MsFileReader* f = kavro::binding::liveMsFile(env, h);
    if (!f) return nullptr;
    if (!mz) {
        kavro::binding::raise(env, kavro::binding::Code_NullPointerException, "mz is null");
        return nullptr;
    }
    return guardedTimes(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        std::vector<double> targets(static_cast<std::size_t>(env->GetArrayLength(mz)));
        if (!targets.empty()) env->GetDoubleArrayRegion(mz, 0, static_cast<jsize>(targets.size()), targets.data());
        const kavro::summary::Tolerance tol{tolerance, ppm ? kavro::summary::Tolerance::Unit::Ppm
                                                           : kavro::summary::Tolerance::Unit::Da};
        timesOf(env, *f, indexRelay);  // its own work, told apart from the spectra read for the xic
        Relay r(env, relay);
        const kavro::summary::XicResult x =
            f->xic(targets, tol, from, to, max ? kavro::summary::XicMode::Max : kavro::summary::XicMode::Sum, msLevel,
                   r.get());
        jclass doubles = env->FindClass("[D");
        if (!doubles) throw JavaPending();
        jobjectArray rows = env->NewObjectArray(static_cast<jsize>(targets.size()), doubles, nullptr);
        env->DeleteLocalRef(doubles);
        if (!rows) throw JavaPending();
        for (std::size_t t = 0; t < x.intensities.size(); ++t) {
            jdoubleArray a = newDoubleArray(env, x.intensities[t]);
            env->SetObjectArrayElement(rows, static_cast<jsize>(t), a);
            env->DeleteLocalRef(a);
        }
        jclass objects = env->FindClass("java/lang/Object");
        if (!objects) throw JavaPending();
        jobjectArray out = env->NewObjectArray(3, objects, nullptr);
        env->DeleteLocalRef(objects);
        if (!out) throw JavaPending();
        jobject parts[3] = {newIntArray(env, x.spectra), newDoubleArray(env, x.times), rows};
        for (jsize k = 0; k < 3; ++k) {
            env->SetObjectArrayElement(out, k, parts[k]);
            env->DeleteLocalRef(parts[k]);
        }
        return out;
    });
}

}  // extern "C"
