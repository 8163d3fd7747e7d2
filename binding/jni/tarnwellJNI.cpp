// Native methods of the Java class orvant.kavro.VaskAdapter.tarnwellJNI.
//
// Every native object crosses the boundary as a jlong holding its address; an object
// argument comes as that handle followed by its Java proxy, which is not used here but
// keeps the proxy (and so the native object) alive during the call. No C++ exception
// leaves these functions: each body runs under guarded(), which raises the matching
// Java exception and returns 0. A zero handle where an object is needed raises
// NullPointerException instead of being dereferenced.
#include <jni.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/VaskRecords.hpp"
#include "binding/jni/JniSupport.hpp"
#include "binding/kavro_VaskAdapter.hpp"
#ifdef KAVRO_JNI_HEADER
// Written by javac from the Java declarations: a definition below whose types differ
// from its declaration there does not compile.
#include "orvant_kavro_VaskAdapter_tarnwellJNI.h"
#endif

using kavro::binding::Code_IllegalArgumentException;
using kavro::binding::Code_IndexOutOfBoundsException;
using kavro::binding::Code_NullPointerException;
using kavro::binding::fromHandle;
using kavro::binding::guarded;
using kavro::binding::guardedVoid;
using kavro::binding::live;
using kavro::binding::raise;
using kavro::binding::toHandle;
using kavro::binding::InstrumentStruct;
using kavro::binding::kavro_VaskAdapter;
using kavro::binding::RunHeaderStruct;
using kavro::binding::ScanHeaderStruct;

// The double vector that Java handles as vectord; getScanPeaks fills one and copyTo reads it out.
typedef std::vector<double> vectord;

namespace {

// Field text as a new Java string; invalid bytes read from files become U+FFFD. The text
// ends at the NUL padding: a NUL set from Java inside the text is kept (at the end it
// cannot be told from the padding).
jstring textGet(JNIEnv* env, const char* field, std::size_t size) {
    // Only trailing NULs are trimmed. For a 5-byte field holding "ab\0\0\0", n ends at 2; an
    // all-NUL field gives an empty string; a field with no NUL gives all size bytes.
    std::size_t n = size;
    while (n > 0 && field[n - 1] == '\0')
        --n;
    return kavro::binding::newString(env, field, n);
}

// Stores at most size - 1 bytes of value as UTF-8, cut before a character that would
// not fit whole, NUL-padded; null stores "". Unchanged when the characters cannot be had.
void textSet(JNIEnv* env, char* field, std::size_t size, jstring value) {
    // A null value clears the whole field to NULs.
    if (!value) {
        std::memset(field, 0, size);
        return;
    }
    std::string text;
    // On failure a Java exception is pending and the field keeps its old bytes.
    if (!kavro::binding::utf8Of(env, value, text))
        return;
    // The limit of size - 1 keeps at least one NUL at the end. For a 3-byte field and "aé" (3
    // bytes of UTF-8), the limit is 2, so only "a" is stored, as é would not fit whole.
    std::size_t n = kavro::binding::characterBoundary(text.data(), text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    // Padding the rest with NULs removes every byte of a longer previous value, so textGet stops
    // at the new end.
    std::memset(field + n, 0, size - n);
}

// Checks a vectord position the way Java lists do, on the signed value.
void checkIndex(jint i, const vectord& v) {
    // Testing i < 0 on the signed value first keeps -1 from wrapping to a huge size_t. The
    // out_of_range thrown here becomes a Java exception through guarded.
    if (i < 0 || static_cast<std::size_t>(i) >= v.size())
        throw std::out_of_range("vector index out of range");
}

}  // namespace

// Builds the exported names. In JNI names, _1 stands for an underscore of the Java name, so
// ScanHeaderStruct_1seqNum_1get is the native method ScanHeaderStruct_seqNum_get.
#define KAVRO_JNI(name) Java_orvant_kavro_VaskAdapter_tarnwellJNI_##name

// Number fields: the getter needs a live record, the setter ignores a zero handle.
#define KAVRO_NUMBER_FIELD(Record, field, JType)                                           \
    JNIEXPORT JType JNICALL KAVRO_JNI(Record##_1##field##_1get)(JNIEnv * env, jclass,      \
                                                                jlong h, jobject) {        \
        Record* r = live<Record>(env, h, #Record " handle is null");                       \
        return r ? static_cast<JType>(r->field) : JType(0);                                \
    }                                                                                      \
    JNIEXPORT void JNICALL KAVRO_JNI(Record##_1##field##_1set)(JNIEnv*, jclass, jlong h,   \
                                                               jobject, JType value) {     \
        if (Record* r = fromHandle<Record>(h))                                             \
            r->field = value;                                                              \
    }

// Text fields: both operations need a live record.
#define KAVRO_TEXT_FIELD(Record, field)                                                    \
    JNIEXPORT jstring JNICALL KAVRO_JNI(Record##_1##field##_1get)(JNIEnv * env, jclass,    \
                                                                  jlong h, jobject) {      \
        Record* r = live<Record>(env, h, #Record " handle is null");                       \
        if (!r)                                                                            \
            return nullptr;                                                                \
        return guarded(env, jstring(nullptr),                                              \
                       [&] { return textGet(env, r->field, sizeof r->field); });           \
    }                                                                                      \
    JNIEXPORT void JNICALL KAVRO_JNI(Record##_1##field##_1set)(JNIEnv * env, jclass,       \
                                                               jlong h, jobject,           \
                                                               jstring value) {            \
        if (Record* r = live<Record>(env, h, #Record " handle is null"))                   \
            textSet(env, r->field, sizeof r->field, value);                                \
    }

// new Record() value-initialises the plain structure, so every byte, padding and the
// reserved area included, is zero. A zero handle is ignored by delete.
#define KAVRO_RECORD_LIFECYCLE(Record)                                                     \
    JNIEXPORT jlong JNICALL KAVRO_JNI(new_1##Record)(JNIEnv * env, jclass) {               \
        return guarded(env, jlong(0), [] { return toHandle(new Record()); });              \
    }                                                                                      \
    JNIEXPORT void JNICALL KAVRO_JNI(delete_1##Record)(JNIEnv*, jclass, jlong h) {         \
        delete fromHandle<Record>(h);                                                      \
    }

extern "C" {

// Constants read by Java as static getters; they need no handle and cannot fail.
JNIEXPORT jint JNICALL KAVRO_JNI(mzInt_1get)(JNIEnv*, jclass) { return kavro::binding::mzInt; }
JNIEXPORT jint JNICALL KAVRO_JNI(SCANTYPE_1LENGTH_1get)(JNIEnv*, jclass) { return kavro::binding::SCANTYPE_LENGTH; }
JNIEXPORT jint JNICALL KAVRO_JNI(INSTRUMENT_1LENGTH_1get)(JNIEnv*, jclass) { return kavro::binding::INSTRUMENT_LENGTH; }

// Each record gets new_ and delete_ from the lifecycle macro and a get/set pair per field. A
// number getter casts the field to the Java type named, and its setter converts the Java value
// back on assignment. Every getter raises NullPointerException for a zero handle and returns 0 or
// null.
KAVRO_RECORD_LIFECYCLE(ScanHeaderStruct)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, seqNum, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, acquisitionNum, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, msLevel, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, peaksCount, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, totIonCurrent, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, retentionTime, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, basePeakMZ, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, basePeakIntensity, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, collisionEnergy, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, ionisationEnergy, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, lowMZ, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, highMZ, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, precursorScanNum, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, precursorMZ, jdouble)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, precursorCharge, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, precursorIntensity, jdouble)
KAVRO_TEXT_FIELD(ScanHeaderStruct, scanType)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, mergedScan, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, mergedResultScanNum, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, mergedResultStartScanNum, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, mergedResultEndScanNum, jint)
KAVRO_NUMBER_FIELD(ScanHeaderStruct, filePosition, jlong)

KAVRO_RECORD_LIFECYCLE(RunHeaderStruct)
KAVRO_NUMBER_FIELD(RunHeaderStruct, scanCount, jint)
KAVRO_NUMBER_FIELD(RunHeaderStruct, lowMZ, jdouble)
KAVRO_NUMBER_FIELD(RunHeaderStruct, highMZ, jdouble)
KAVRO_NUMBER_FIELD(RunHeaderStruct, startMZ, jdouble)
KAVRO_NUMBER_FIELD(RunHeaderStruct, endMZ, jdouble)
KAVRO_NUMBER_FIELD(RunHeaderStruct, dStartTime, jdouble)
KAVRO_NUMBER_FIELD(RunHeaderStruct, dEndTime, jdouble)

KAVRO_RECORD_LIFECYCLE(InstrumentStruct)
KAVRO_TEXT_FIELD(InstrumentStruct, manufacturer)
KAVRO_TEXT_FIELD(InstrumentStruct, model)
KAVRO_TEXT_FIELD(InstrumentStruct, ionisation)
KAVRO_TEXT_FIELD(InstrumentStruct, analyzer)
KAVRO_TEXT_FIELD(InstrumentStruct, detector)

// ---- the adapter ----

JNIEXPORT jlong JNICALL KAVRO_JNI(new_1kavro_1VaskAdapter)(JNIEnv* env, jclass, jstring filename) {
    // A null name raises NullPointerException before any conversion or allocation.
    if (!filename) {
        raise(env, Code_NullPointerException, "null std::string");
        return 0;
    }
    std::string name;
    // A failed conversion returns 0 with the Java exception already pending.
    if (!kavro::binding::utf8Of(env, filename, name))
        return 0;
    // Whatever the constructor throws becomes a Java exception through guarded, and the handle
    // returned is 0.
    return guarded(env, jlong(0), [&] { return toHandle(new kavro_VaskAdapter(name)); });
}

// A zero handle deletes nothing.
JNIEXPORT void JNICALL KAVRO_JNI(delete_1kavro_1VaskAdapter)(JNIEnv* env, jclass, jlong h) {
    // Closing the document releases its streams; nothing in it is expected to throw.
    guardedVoid(env, [&] { delete fromHandle<kavro_VaskAdapter>(h); });
}

// The size_t count is widened to jlong; a zero handle returns 0 with NullPointerException raised.
JNIEXPORT jlong JNICALL KAVRO_JNI(kavro_1VaskAdapter_1scanCount)(JNIEnv* env, jclass, jlong h, jobject) {
    const kavro_VaskAdapter* a = live<kavro_VaskAdapter>(env, h, "kavro_VaskAdapter handle is null");
    return a ? guarded(env, jlong(0), [&] { return static_cast<jlong>(a->scanCount()); }) : 0;
}

JNIEXPORT jlong JNICALL KAVRO_JNI(kavro_1VaskAdapter_1index)(JNIEnv* env, jclass, jlong h, jobject,
                                                             jint scanNumber) {
    const kavro_VaskAdapter* a = live<kavro_VaskAdapter>(env, h, "kavro_VaskAdapter handle is null");
    // The scan number is passed on as the int it came in as; the resulting position is returned as
    // a jlong.
    return a ? guarded(env, jlong(0), [&] { return static_cast<jlong>(a->index(scanNumber)); }) : 0;
}

JNIEXPORT void JNICALL KAVRO_JNI(kavro_1VaskAdapter_1getScanHeader)(JNIEnv* env, jclass, jlong h, jobject,
                                                                    jlong index, jlong header, jobject) {
    // The output record is checked before the adapter, so a zero record handle raises
    // NullPointerException even when the adapter handle is also zero. The trailing jobject is the
    // record's proxy.
    ScanHeaderStruct* record = fromHandle<ScanHeaderStruct>(header);
    if (!record) {
        raise(env, Code_NullPointerException, "ScanHeaderStruct & reference is null");
        return;
    }
    if (const kavro_VaskAdapter* a = live<kavro_VaskAdapter>(env, h, "kavro_VaskAdapter handle is null"))
        guardedVoid(env, [&] { a->getScanHeader(static_cast<std::size_t>(index), *record); });
}

JNIEXPORT void JNICALL KAVRO_JNI(kavro_1VaskAdapter_1getScanPeaks)(JNIEnv* env, jclass, jlong h, jobject,
                                                                   jlong index, jlong peaks, jobject) {
    // The vector is the output: the adapter's getScanPeaks writes into it, and Java reads the
    // values back through vectord_get or vectord_copyTo.
    vectord* v = fromHandle<vectord>(peaks);
    if (!v) {
        raise(env, Code_NullPointerException, "std::vector< double > & reference is null");
        return;
    }
    if (const kavro_VaskAdapter* a = live<kavro_VaskAdapter>(env, h, "kavro_VaskAdapter handle is null"))
        guardedVoid(env, [&] { a->getScanPeaks(static_cast<std::size_t>(index), *v); });
}

JNIEXPORT void JNICALL KAVRO_JNI(kavro_1VaskAdapter_1getRunHeader)(JNIEnv* env, jclass, jlong h, jobject,
                                                                   jlong header, jobject) {
    // As in getScanHeader, the output record is checked first, then the adapter.
    RunHeaderStruct* record = fromHandle<RunHeaderStruct>(header);
    if (!record) {
        raise(env, Code_NullPointerException, "RunHeaderStruct & reference is null");
        return;
    }
    if (const kavro_VaskAdapter* a = live<kavro_VaskAdapter>(env, h, "kavro_VaskAdapter handle is null"))
        guardedVoid(env, [&] { a->getRunHeader(*record); });
}

JNIEXPORT void JNICALL KAVRO_JNI(kavro_1VaskAdapter_1getInstrument)(JNIEnv* env, jclass, jlong h, jobject,
                                                                    jlong instrument, jobject) {
    // As in getScanHeader, the output record is checked first, then the adapter.
    InstrumentStruct* record = fromHandle<InstrumentStruct>(instrument);
    if (!record) {
        raise(env, Code_NullPointerException, "InstrumentStruct & reference is null");
        return;
    }
    if (const kavro_VaskAdapter* a = live<kavro_VaskAdapter>(env, h, "kavro_VaskAdapter handle is null"))
        guardedVoid(env, [&] { a->getInstrument(*record); });
}

// ---- vectord ----

JNIEXPORT jlong JNICALL KAVRO_JNI(new_1vectord_1SWIG_10)(JNIEnv* env, jclass) {
    // Returns an empty vector; an allocation failure becomes a Java exception and the handle is 0.
    return guarded(env, jlong(0), [] { return toHandle(new vectord()); });
}

JNIEXPORT jlong JNICALL KAVRO_JNI(new_1vectord_1SWIG_11)(JNIEnv* env, jclass, jlong n) {
    // A negative size is rejected before allocation, since the cast to size_t would turn it into a
    // huge one.
    if (n < 0) {
        raise(env, Code_IllegalArgumentException, "vector size is negative");
        return 0;
    }
    // The n elements are value-initialised to 0.0.
    return guarded(env, jlong(0), [&] { return toHandle(new vectord(static_cast<std::size_t>(n))); });
}

JNIEXPORT jlong JNICALL KAVRO_JNI(vectord_1size)(JNIEnv* env, jclass, jlong h, jobject) {
    const vectord* v = live<vectord>(env, h, "vectord handle is null");
    // A zero handle returns 0 with NullPointerException raised.
    return v ? static_cast<jlong>(v->size()) : 0;
}

JNIEXPORT jlong JNICALL KAVRO_JNI(vectord_1capacity)(JNIEnv* env, jclass, jlong h, jobject) {
    // Capacity can exceed size after reserve, or after clear.
    const vectord* v = live<vectord>(env, h, "vectord handle is null");
    return v ? static_cast<jlong>(v->capacity()) : 0;
}

JNIEXPORT void JNICALL KAVRO_JNI(vectord_1reserve)(JNIEnv* env, jclass, jlong h, jobject, jlong n) {
    vectord* v = live<vectord>(env, h, "vectord handle is null");
    if (!v)
        return;
    // The handle is checked before n, so a zero handle raises NullPointerException even for a
    // negative n.
    if (n < 0) {
        raise(env, Code_IllegalArgumentException, "vector size is negative");
        return;
    }
    // A request past the vector's maximum size throws std::length_error, which guardedVoid
    // reports.
    guardedVoid(env, [&] { v->reserve(static_cast<std::size_t>(n)); });
}

JNIEXPORT jboolean JNICALL KAVRO_JNI(vectord_1isEmpty)(JNIEnv* env, jclass, jlong h, jobject) {
    const vectord* v = live<vectord>(env, h, "vectord handle is null");
    // A zero handle answers JNI_FALSE, with NullPointerException pending.
    return v && v->empty() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL KAVRO_JNI(vectord_1clear)(JNIEnv* env, jclass, jlong h, jobject) {
    // clear sets the size to 0 and keeps the capacity.
    if (vectord* v = live<vectord>(env, h, "vectord handle is null"))
        v->clear();
}

JNIEXPORT void JNICALL KAVRO_JNI(vectord_1add)(JNIEnv* env, jclass, jlong h, jobject, jdouble x) {
    // push_back may reallocate. No pointer into the vector is kept across calls; copyTo reads
    // data() only within its own call.
    if (vectord* v = live<vectord>(env, h, "vectord handle is null"))
        guardedVoid(env, [&] { v->push_back(x); });
}

JNIEXPORT jdouble JNICALL KAVRO_JNI(vectord_1get)(JNIEnv* env, jclass, jlong h, jobject, jint i) {
    const vectord* v = live<vectord>(env, h, "vectord handle is null");
    if (!v)
        return 0;
    return guarded(env, jdouble(0), [&] {
        // For a vector of 3, i = 3 and i = -1 both throw; only positions 0 to 2 are read.
        checkIndex(i, *v);
        return (*v)[static_cast<std::size_t>(i)];
    });
}

// set only replaces an existing value and never grows the vector; add is the way to append.
JNIEXPORT void JNICALL KAVRO_JNI(vectord_1set)(JNIEnv* env, jclass, jlong h, jobject, jint i, jdouble x) {
    if (vectord* v = live<vectord>(env, h, "vectord handle is null"))
        guardedVoid(env, [&] {
            checkIndex(i, *v);
            (*v)[static_cast<std::size_t>(i)] = x;
        });
}

// A zero handle deletes nothing; the handle must not be used after this.
JNIEXPORT void JNICALL KAVRO_JNI(delete_1vectord)(JNIEnv*, jclass, jlong h) { delete fromHandle<vectord>(h); }

// Bulk transfer, with the checks of System.arraycopy: copies length values starting
// at srcPos of the vector into dst starting at dstPos, in one crossing.
JNIEXPORT void JNICALL KAVRO_JNI(vectord_1copyTo)(JNIEnv* env, jclass, jlong h, jobject, jlong srcPos,
                                                  jdoubleArray dst, jint dstPos, jint length) {
    // The vector handle is checked first, then the destination array.
    const vectord* v = live<vectord>(env, h, "vectord handle is null");
    if (!v)
        return;
    if (!dst) {
        raise(env, Code_NullPointerException, "destination array is null");
        return;
    }
    const jsize dstLength = env->GetArrayLength(dst);
    // The size as jlong lets the checks below compare signed values.
    const jlong size = static_cast<jlong>(v->size());
    // The bounds are written as subtractions so no sum can overflow: length is known non-negative
    // by then, so size - length and dstLength - length stay in range. For a vector of 10, srcPos 7
    // with length 3 copies positions 7 to 9, while srcPos 8 fails because 8 > 7.
    if (srcPos < 0 || dstPos < 0 || length < 0 || srcPos > size - length || dstPos > dstLength - length) {
        // The message is thrown inside guardedVoid only to reuse its mapping of std::out_of_range
        // to a Java exception.
        guardedVoid(env, [&] {
            throw std::out_of_range("copy of " + std::to_string(length) + " values from position " +
                                    std::to_string(srcPos) + " of a vector of " + std::to_string(size) +
                                    " into position " + std::to_string(dstPos) + " of an array of " +
                                    std::to_string(dstLength) + " is out of bounds");
        });
        return;
    }
    // A zero length skips the copy, so srcPos may equal the vector size, and data() of an empty
    // vector is never read.
    if (length > 0)
        env->SetDoubleArrayRegion(dst, dstPos, length, v->data() + srcPos);
}

}  // extern "C"
