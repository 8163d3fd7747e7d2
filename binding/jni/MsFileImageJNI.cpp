// JNI functions of orvant.kavro.NativeMsFileTimes for imaging runs: the pixel of a
// spectrum, the image's geometry and ion images (MsFileReader::pixel, imageGeometry,
// ionImage).
#include <jni.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding/jni/JniProgress.hpp"
#include "binding/jni/JniSupport.hpp"
#include "summary/reader/MsFileReader.hpp"

#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeMsFileTimes.h"
#endif

using kavro::summary::MsFileReader;

namespace {

using kavro::binding::JavaPending;
using kavro::binding::Relay;

// guardedLong is used even for short calls: a JavaPending from a failed JNI call keeps the VM's
// exception pending and a cancelled ion image becomes InterruptedIOException, whereas guarded
// would clear the pending exception and raise a class by kind.
template <typename R, typename F>
R guardedImage(JNIEnv* env, R fallback, F&& body) noexcept {
    return kavro::binding::guardedLong(env, kavro::binding::Api::MsFile, fallback, std::forward<F>(body));
}

// The handle is checked before any guarded work; null returns with NullPointerException raised.
const MsFileReader* live(JNIEnv* env, jlong handle) {
    return kavro::binding::live<const MsFileReader>(env, handle, "MsFile handle is null");
}

// The count is checked against INT_MAX before it becomes a jsize; type is a FindClass name, array
// classes as descriptors such as "[D".
jobjectArray newArrayOf(JNIEnv* env, const char* type, std::size_t n) {
    if (n > static_cast<std::size_t>(INT_MAX)) throw std::length_error("[MsFileReader] Too many values for Java");
    jclass c = env->FindClass(type);
    // FindClass and NewObjectArray leave their own exception pending when they fail.
    if (!c) throw JavaPending();
    jobjectArray a = env->NewObjectArray(static_cast<jsize>(n), c, nullptr);
    env->DeleteLocalRef(c);
    if (!a) throw JavaPending();
    return a;
}

}  // namespace

extern "C" {

// Gives each exported function the name the JVM looks up for NativeMsFileTimes.
#define KAVRO_IMAGE(name) Java_orvant_kavro_NativeMsFileTimes_##name

// {x, y, z} of the spectrum at index, null when it states no pixel.
JNIEXPORT jlongArray JNICALL KAVRO_IMAGE(pixel)(JNIEnv* env, jclass, jlong h, jint index) {
    const MsFileReader* f = live(env, h);
    if (!f) return nullptr;
    return guardedImage(env, jlongArray(nullptr), [&]() -> jlongArray {
        // Without this check, index -1 would turn into the largest size_t.
        if (index < 0) throw std::out_of_range("[MsFileReader] Spectrum index " + std::to_string(index) + " is negative.");
        const std::optional<kavro::summary::Pixel> p = f->pixel(static_cast<std::size_t>(index));
        // A spectrum that states no pixel gives null rather than an empty array.
        if (!p) return nullptr;
        const jlong xyz[3] = {p->x, p->y, p->z};
        jlongArray a = env->NewLongArray(3);
        if (!a) throw JavaPending();
        env->SetLongArrayRegion(a, 0, 3, xyz);
        return a;
    });
}

// {double[] {width, height, pixel size x, pixel size y, max dimension x, max dimension y},
// String storage, String[] scan pattern}.
JNIEXPORT jobjectArray JNICALL KAVRO_IMAGE(imageGeometry)(JNIEnv* env, jclass, jlong h) {
    const MsFileReader* f = live(env, h);
    if (!f) return nullptr;
    return guardedImage(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        const kavro::summary::ImageGeometry g = f->imageGeometry();
        // Width and height are counts, widened to double to share one array with the sizes.
        const jdouble numbers[6] = {static_cast<double>(g.width), static_cast<double>(g.height), g.pixelSizeX,
                                    g.pixelSizeY, g.maxDimensionX, g.maxDimensionY};
        jdoubleArray d = env->NewDoubleArray(6);
        if (!d) throw JavaPending();
        env->SetDoubleArrayRegion(d, 0, 6, numbers);
        jstring storage = env->NewStringUTF(g.storage.c_str());
        if (!storage) throw JavaPending();
        jobjectArray pattern = newArrayOf(env, "java/lang/String", g.scanPattern.size());
        for (std::size_t k = 0; k < g.scanPattern.size(); ++k) {
            jstring s = env->NewStringUTF(g.scanPattern[k].c_str());
            if (!s) throw JavaPending();
            env->SetObjectArrayElement(pattern, static_cast<jsize>(k), s);
            // Each string's local reference is freed once stored, so a long scan pattern holds
            // only one at a time.
            env->DeleteLocalRef(s);
        }
        jobjectArray out = newArrayOf(env, "java/lang/Object", 3);
        // The three parts are stored in order and their local references dropped, leaving only out
        // to return.
        jobject parts[3] = {d, storage, pattern};
        for (jsize k = 0; k < 3; ++k) {
            env->SetObjectArrayElement(out, k, parts[k]);
            env->DeleteLocalRef(parts[k]);
        }
        return out;
    });
}

// double[target][y][x], NaN where no spectrum lies; the spectra read are told to relay.
JNIEXPORT jobjectArray JNICALL KAVRO_IMAGE(ionImage)(JNIEnv* env, jclass, jlong h, jdoubleArray mz,
                                                     jdouble tolerance, jboolean ppm, jboolean max, jobject relay) {
    const MsFileReader* f = live(env, h);
    if (!f) return nullptr;
    // mz is checked before the guard, since GetArrayLength needs a non-null array.
    if (!mz) {
        kavro::binding::raise(env, kavro::binding::Code_NullPointerException, "mz is null");
        return nullptr;
    }
    return guardedImage(env, jobjectArray(nullptr), [&]() -> jobjectArray {
        // The m/z targets are copied into native memory once; an empty array skips the region
        // copy.
        std::vector<double> targets(static_cast<std::size_t>(env->GetArrayLength(mz)));
        if (!targets.empty()) env->GetDoubleArrayRegion(mz, 0, static_cast<jsize>(targets.size()), targets.data());
        const kavro::summary::Tolerance tol{tolerance, ppm ? kavro::summary::Tolerance::Unit::Ppm
                                                           : kavro::summary::Tolerance::Unit::Da};
        // Built inside the guard, so a relay without a tell method ends the call through
        // JavaPending.
        Relay r(env, relay);
        const kavro::summary::IonImages images =
            f->ionImage(targets, tol, max ? kavro::summary::XicMode::Max : kavro::summary::XicMode::Sum, r.get());
        // Each row's length must fit a jsize; the row count is checked by newArrayOf.
        if (images.width > static_cast<std::size_t>(INT_MAX))
            throw std::length_error("[MsFileReader] Image too wide for Java");
        // One double[][] per image the reader returned.
        jobjectArray out = newArrayOf(env, "[[D", images.images.size());
        for (std::size_t t = 0; t < images.images.size(); ++t) {
            jobjectArray rows = newArrayOf(env, "[D", images.height);
            for (std::size_t y = 0; y < images.height; ++y) {
                // Each image is row-major: with width 4, row y = 2 starts at element 8.
                jdoubleArray row = env->NewDoubleArray(static_cast<jsize>(images.width));
                if (!row) throw JavaPending();
                // With width zero no region is set, so rows stay empty Java arrays.
                if (images.width)
                    env->SetDoubleArrayRegion(row, 0, static_cast<jsize>(images.width),
                                              images.images[t].data() + y * images.width);
                env->SetObjectArrayElement(rows, static_cast<jsize>(y), row);
                // Freeing each row and image once stored keeps the live local references few,
                // however large the image.
                env->DeleteLocalRef(row);
            }
            env->SetObjectArrayElement(out, static_cast<jsize>(t), rows);
            env->DeleteLocalRef(rows);
        }
        return out;
    });
}

}  // extern "C"
