// Native methods of the Java class orvant.kavro.NativeMzmlWriter, behind
// orvant.kavro.MzmlWriter: a convert::ArrayWriter per Java writer (its address the
// handle; a zero handle raises NullPointerException), and the conversion of a file.
// Failures of the output (msdata::write_error) raise WriteFailedException, a caller's bad
// argument (std::invalid_argument) IllegalArgumentException, the rest as MsFile reports
// them (see kavro::binding::javaClassOf); a cancelled conversion raises
// InterruptedIOException, and an exception the Java filter throws stays pending.
#include <jni.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/jni/JniProgress.hpp"
#include "binding/jni/JniSupport.hpp"
#include "binding/jni/MsFileHandle.hpp"
#include "convert/ArrayWriter.hpp"
#include "convert/ConvertArguments.hpp"
#include "msdata/writer/WriteError.hpp"
#include "summary/reader/MsFileReader.hpp"
#ifdef KAVRO_JNI_HEADER
#include "orvant_kavro_NativeMzmlWriter.h"
#endif

using kavro::binding::Api;
using kavro::binding::Code_IllegalArgumentException;
using kavro::binding::Code_NullPointerException;
using kavro::binding::fromHandle;
using kavro::binding::raise;
using kavro::binding::toHandle;
using kavro::convert::ArrayWriter;
using kavro::summary::MsFileReader;

namespace {

// Runs body, reporting a failure as the writer declares it.
template <typename R, typename F>
R guardedWriter(JNIEnv* env, R fallback, F&& body) noexcept {
    // Handlers are matched top to bottom, so the first type that fits decides the Java class.
    // JavaPending raises nothing, because Java already holds an exception. A std::out_of_range is
    // not an invalid_argument, so it falls to the catch-all. Every handler ends at the return of
    // fallback.
    try {
        return body();
    } catch (const kavro::msdata::write_error& e) {
        kavro::binding::raiseClass(env, "orvant/kavro/WriteFailedException", e.what());
    } catch (const std::invalid_argument& e) {
        raise(env, Code_IllegalArgumentException, e.what());
    } catch (const kavro::binding::JavaPending&) {
    } catch (const kavro::summary::Cancelled&) {
        kavro::binding::raiseClass(env, "java/io/InterruptedIOException", "interrupted");
    } catch (...) {
        // Anything else, std::bad_alloc included, is handed over here, inside the handler, where
        // the exception being handled is still current.
        kavro::binding::raiseCurrentException(env, Api::MsFile);
    }
    return fallback;
}

// The texts of a Java string array; throws JavaPending when Java has an exception.
std::vector<std::string> textsOf(JNIEnv* env, jobjectArray array) {
    // A null array yields no texts, so absent options or arguments parse as an empty list.
    std::vector<std::string> out;
    if (!array) return out;
    const jsize n = env->GetArrayLength(array);
    for (jsize i = 0; i < n; ++i) {
        // Each element's local reference is deleted after use, so a long array does not fill the
        // local reference table of this native call.
        jstring s = static_cast<jstring>(env->GetObjectArrayElement(array, i));
        // A null element becomes IllegalArgumentException through guardedWriter.
        if (!s) throw std::invalid_argument("an option is null");
        std::string text;
        const bool ok = kavro::binding::utf8Of(env, s, text);
        env->DeleteLocalRef(s);
        // utf8Of returning false means Java already holds an exception, which JavaPending leaves
        // in place.
        if (!ok) throw kavro::binding::JavaPending();
        out.push_back(std::move(text));
    }
    return out;
}

// Works like textsOf but for one string: a null string gives an empty text instead of an error, so
// a null sourcePath or id arrives as "".
std::string textOf(JNIEnv* env, jstring s) {
    std::string text;
    if (s && !kavro::binding::utf8Of(env, s, text)) throw kavro::binding::JavaPending();
    return text;
}

// The values of a Java array, copied once (null: none given).
struct Values {
    // held owns the copy and view points into it, so the view is valid only while this Values
    // lives and held is not resized.
    std::vector<double> held;
    kavro::convert::ValuesView view;
    Values(JNIEnv* env, jdoubleArray array) {
        // A null array leaves view default-constructed, while a non-null empty array still builds
        // a view of size 0, so the two stay distinct.
        if (!array) return;
        held.resize(static_cast<std::size_t>(env->GetArrayLength(array)));
        // The region copy is skipped for an empty array.
        if (!held.empty()) env->GetDoubleArrayRegion(array, 0, static_cast<jsize>(held.size()), held.data());
        view = kavro::convert::ValuesView{held.data(), held.size(), true};
    }
};

ArrayWriter* liveWriter(JNIEnv* env, jlong handle) {
    // Returns null, with NullPointerException raised, for a zero handle.
    return kavro::binding::live<ArrayWriter>(env, handle, "MzmlWriter handle is null");
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_orvant_kavro_NativeMzmlWriter_create(JNIEnv* env, jclass, jstring path, jobjectArray options,
                                                                  jlong source, jstring sourcePath) {
    // The path is checked before the guard because a null path must raise NullPointerException,
    // not become the empty text textOf would give.
    if (!path) {
        raise(env, Code_NullPointerException, "path is null");
        return 0;
    }
    return guardedWriter(env, jlong(0), [&] {
        const kavro::msdata::WriterOptions writerOptions = kavro::convert::parseWriterOptions(textsOf(env, options));
        // A zero source means no source file; a non-zero one is taken as a reader handle without a
        // liveness check.
        const MsFileReader* from = source ? fromHandle<const MsFileReader>(source) : nullptr;
        // Arguments are evaluated before the writer is built, so a failed string conversion
        // allocates nothing. On success ownership passes to Java with the handle, and free must be
        // called once to delete it.
        auto writer = std::make_unique<ArrayWriter>(textOf(env, path), writerOptions, from, textOf(env, sourcePath));
        return toHandle(writer.release());
    });
}

JNIEXPORT void JNICALL Java_orvant_kavro_NativeMzmlWriter_writeFrom(JNIEnv* env, jclass, jlong handle, jlong source,
                                                                   jint index, jdoubleArray mz, jdoubleArray intensity) {
    ArrayWriter* w = liveWriter(env, handle);
    // The source is looked up only when the writer is live, so a zero writer handle raises a
    // single NullPointerException; either lookup failing returns with an exception raised.
    const MsFileReader* file = w ? kavro::binding::liveMsFile(env, source) : nullptr;
    if (!file) return;
    guardedWriter(env, 0, [&] {
        // For index -1 the message reads "spectrum index -1 is negative"; out_of_range is reported
        // by the catch-all, not as IllegalArgumentException.
        if (index < 0) throw std::out_of_range("spectrum index " + std::to_string(index) + " is negative");
        // Both arrays are copied inside the guard, so a failed allocation is reported as a Java
        // exception.
        const Values mzValues(env, mz), intensityValues(env, intensity);
        w->writeFrom(*file, static_cast<std::size_t>(index), mzValues.view, intensityValues.view);
        return 0;
    });
}

JNIEXPORT void JNICALL Java_orvant_kavro_NativeMzmlWriter_writeNew(JNIEnv* env, jclass, jlong handle, jstring id,
                                                                  jint msLevel, jdouble retentionTime, jdouble precursorMz,
                                                                  jint precursorCharge, jint polarity, jint centroid,
                                                                  jobjectArray terms, jdoubleArray mz,
                                                                  jdoubleArray intensity) {
    ArrayWriter* w = liveWriter(env, handle);
    if (!w) return;
    guardedWriter(env, 0, [&] {
        kavro::convert::SpectrumFields f;
        f.id = textOf(env, id);
        f.msLevel = msLevel;
        f.retentionTime = retentionTime;
        f.precursorMz = precursorMz;
        f.precursorCharge = precursorCharge;
        f.polarity = polarity;
        f.centroid = centroid;
        const std::vector<std::string> t = textsOf(env, terms);  // accession, value, unit accession
        // Terms come flattened in triples and an incomplete tail is dropped: 7 texts give two
        // terms (k = 0 and 3), and an empty array gives none.
        for (std::size_t k = 0; k + 2 < t.size(); k += 3) f.terms.push_back({t[k], t[k + 1], t[k + 2]});
        const Values mzValues(env, mz), intensityValues(env, intensity);
        w->writeNew(f, mzValues.view, intensityValues.view);
        return 0;
    });
}

JNIEXPORT void JNICALL Java_orvant_kavro_NativeMzmlWriter_writeChromatograms(JNIEnv* env, jclass, jlong handle,
                                                                            jlong source) {
    ArrayWriter* w = liveWriter(env, handle);
    // Same order as writeFrom: writer first, then the source, so at most one NullPointerException
    // is raised.
    const MsFileReader* file = w ? kavro::binding::liveMsFile(env, source) : nullptr;
    if (!file) return;
    guardedWriter(env, 0, [&] {
        w->writeChromatograms(*file);
        return 0;
    });
}

JNIEXPORT void JNICALL Java_orvant_kavro_NativeMzmlWriter_finish(JNIEnv* env, jclass, jlong handle) {
    ArrayWriter* w = liveWriter(env, handle);
    if (!w) return;
    guardedWriter(env, 0, [&] {
        w->finish();
        return 0;
    });
}

JNIEXPORT void JNICALL Java_orvant_kavro_NativeMzmlWriter_free(JNIEnv*, jclass, jlong handle) {
    // There is no liveness check: a zero handle deletes nothing, and the handle must not be used
    // again after this.
    delete fromHandle<ArrayWriter>(handle);
}

JNIEXPORT jlongArray JNICALL Java_orvant_kavro_NativeMzmlWriter_convert(JNIEnv* env, jclass, jobjectArray args,
                                                                       jobject filter, jobject relay) {
    return guardedWriter(env, jlongArray(nullptr), [&] {
        // The whole command line is parsed first, so bad arguments fail before the filter is
        // looked up or convertFile runs.
        kavro::convert::ConvertCommand command = kavro::convert::parseConvertArguments(textsOf(env, args));
        if (filter) {
            jclass cls = env->GetObjectClass(filter);
            // The method is found on the filter's runtime class as test(int) returning boolean.
            // When it is missing, GetMethodID leaves a Java exception pending and JavaPending
            // keeps it.
            jmethodID test = cls ? env->GetMethodID(cls, "test", "(I)Z") : nullptr;
            // The class reference is released on both paths; only the method ID is needed later.
            if (cls) env->DeleteLocalRef(cls);
            if (!test) throw kavro::binding::JavaPending();
            // The predicate captures env and the local reference filter, both valid only on this
            // thread during this call, so it must not outlive convertFile or run on another
            // thread.
            command.options.filter.predicate = [env, filter, test](const kavro::msdata::Spectrum&, std::size_t index) {
                const jboolean keep = env->CallBooleanMethod(filter, test, static_cast<jint>(index));
                // An exception from Java's test stops the conversion as JavaPending and stays
                // pending for the caller.
                if (env->ExceptionCheck()) throw kavro::binding::JavaPending();
                return keep == JNI_TRUE;
            };
        }
        // progress must outlive convertFile, which reaches it through the pointer stored in
        // command.options.
        kavro::binding::Relay progress(env, relay);
        command.options.progress = progress.get();
        const kavro::convert::ConvertResult r =
            kavro::convert::convertFile(command.input, command.output, command.options);
        // The counts are returned in this order: read, written, chromatograms.
        const jlong counts[3] = {static_cast<jlong>(r.spectraRead), static_cast<jlong>(r.spectraWritten),
                                 static_cast<jlong>(r.chromatograms)};
        jlongArray out = env->NewLongArray(3);
        // A null array is turned into std::bad_alloc, handled by the catch-all.
        if (!out) throw std::bad_alloc();
        env->SetLongArrayRegion(out, 0, 3, counts);
        return out;
    });
}

JNIEXPORT jstring JNICALL Java_orvant_kavro_NativeMzmlWriter_usage(JNIEnv* env, jclass) {
    // Returns the conversion's usage text as a new Java string.
    return kavro::binding::newString(env, kavro::convert::convertUsage());
}

}  // extern "C"
