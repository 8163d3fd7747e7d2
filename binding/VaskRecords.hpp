// Fixed-layout records of the Vask scan-reader interface: one header per scan, a run
// header and an instrument record. Plain C structures without constructors; the JNI
// layer allocates them zero-filled and hands their addresses to Java as handles.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kavro {
namespace binding {

const int SCANTYPE_LENGTH = 32;      // bytes of ScanHeaderStruct::scanType, NUL included
const int INSTRUMENT_LENGTH = 2000;  // bytes of each InstrumentStruct text field
const int mzInt = 0;                 // peak vectors hold m/z, intensity pairs

struct ScanHeaderStruct {
    int32_t seqNum;                    // spectrum index + 1
    int32_t acquisitionNum;            // scan number from the native id, else index + 1
    int32_t msLevel;
    int32_t peaksCount;                // defaultArrayLength
    double totIonCurrent;
    double retentionTime;              // seconds
    double basePeakMZ;
    double basePeakIntensity;
    double collisionEnergy;            // first precursor's activation, else 0
    double ionisationEnergy;
    double lowMZ;                      // lowest observed m/z
    double highMZ;                     // highest observed m/z
    int32_t precursorScanNum;          // scan number of the precursor spectrum, else 0
    double precursorMZ;                // first selected ion, else 0
    int32_t precursorCharge;
    double precursorIntensity;
    char scanType[SCANTYPE_LENGTH];    // "Full" or "Zoom", NUL-padded
    char reserved[196];                // not read or written by anything
    int32_t mergedScan;                // always 0
    int32_t mergedResultScanNum;       // always 0
    int32_t mergedResultStartScanNum;  // always 0
    int32_t mergedResultEndScanNum;    // always 0
    int64_t filePosition;              // byte offset of the spectrum in its file, -1 unknown
};

struct RunHeaderStruct {
    int32_t scanCount;
    double lowMZ;                      // always 0
    double highMZ;                     // always 0
    double startMZ;                    // always 0
    double endMZ;                      // always 0
    double dStartTime;                 // seconds, first counted scan
    double dEndTime;                   // seconds, last counted scan
};

struct InstrumentStruct {
    char manufacturer[INSTRUMENT_LENGTH];  // each field NUL-terminated text
    char model[INSTRUMENT_LENGTH];
    char ionisation[INSTRUMENT_LENGTH];
    char analyzer[INSTRUMENT_LENGTH];
    char detector[INSTRUMENT_LENGTH];
};

// The layout is an interface: programs that share these records rely on every offset.
static_assert(sizeof(double) == 8, "IEEE doubles expected");
static_assert(offsetof(ScanHeaderStruct, totIonCurrent) == 16, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, precursorScanNum) == 80, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, precursorMZ) == 88, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, precursorCharge) == 96, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, precursorIntensity) == 104, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, scanType) == 112, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, reserved) == 144, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, mergedScan) == 340, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, mergedResultEndScanNum) == 352, "ScanHeaderStruct layout");
static_assert(offsetof(ScanHeaderStruct, filePosition) == 360, "ScanHeaderStruct layout");
static_assert(sizeof(ScanHeaderStruct) == 368, "ScanHeaderStruct layout");
static_assert(offsetof(RunHeaderStruct, lowMZ) == 8, "RunHeaderStruct layout");
static_assert(offsetof(RunHeaderStruct, dEndTime) == 48, "RunHeaderStruct layout");
static_assert(sizeof(RunHeaderStruct) == 56, "RunHeaderStruct layout");
static_assert(offsetof(InstrumentStruct, detector) == 4 * INSTRUMENT_LENGTH, "InstrumentStruct layout");
static_assert(sizeof(InstrumentStruct) == 5 * INSTRUMENT_LENGTH, "InstrumentStruct layout");

}  // namespace binding
}  // namespace kavro
