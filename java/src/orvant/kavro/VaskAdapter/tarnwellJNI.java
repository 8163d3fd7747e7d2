package orvant.kavro.VaskAdapter;

/**
 * Native methods of libtarnwell. Every native object is passed as its handle (the
 * object's address) followed by its proxy, which keeps the proxy reachable for the
 * duration of the call. The library is loaded from the path in the system property
 * {@code orvant.kavro.tarnwell.library} when it is set, else by name from
 * {@code java.library.path}.
 */
public final class tarnwellJNI {
    /** System property naming the library file to load instead of searching by name. */
    public static final String LIBRARY_PROPERTY = "orvant.kavro.tarnwell.library";

    static {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path != null && !path.isEmpty())
            System.load(new java.io.File(path).getAbsolutePath());
        else
            System.loadLibrary("tarnwell");
    }

    private tarnwellJNI() {
    }

    public static final native int mzInt_get();
    public static final native int SCANTYPE_LENGTH_get();
    public static final native int INSTRUMENT_LENGTH_get();

    public static final native long new_ScanHeaderStruct();
    public static final native void delete_ScanHeaderStruct(long handle);
    public static final native void ScanHeaderStruct_seqNum_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_seqNum_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_acquisitionNum_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_acquisitionNum_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_msLevel_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_msLevel_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_peaksCount_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_peaksCount_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_totIonCurrent_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_totIonCurrent_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_retentionTime_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_retentionTime_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_basePeakMZ_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_basePeakMZ_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_basePeakIntensity_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_basePeakIntensity_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_collisionEnergy_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_collisionEnergy_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_ionisationEnergy_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_ionisationEnergy_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_lowMZ_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_lowMZ_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_highMZ_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_highMZ_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_precursorScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_precursorScanNum_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_precursorMZ_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_precursorMZ_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_precursorCharge_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_precursorCharge_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_precursorIntensity_set(long handle, ScanHeaderStruct proxy, double value);
    public static final native double ScanHeaderStruct_precursorIntensity_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_scanType_set(long handle, ScanHeaderStruct proxy, String value);
    public static final native String ScanHeaderStruct_scanType_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_mergedScan_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_mergedScan_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_mergedResultScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_mergedResultScanNum_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_mergedResultStartScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_mergedResultStartScanNum_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_mergedResultEndScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    public static final native int ScanHeaderStruct_mergedResultEndScanNum_get(long handle, ScanHeaderStruct proxy);
    public static final native void ScanHeaderStruct_filePosition_set(long handle, ScanHeaderStruct proxy, long value);
    public static final native long ScanHeaderStruct_filePosition_get(long handle, ScanHeaderStruct proxy);

    public static final native long new_RunHeaderStruct();
    public static final native void delete_RunHeaderStruct(long handle);
    public static final native void RunHeaderStruct_scanCount_set(long handle, RunHeaderStruct proxy, int value);
    public static final native int RunHeaderStruct_scanCount_get(long handle, RunHeaderStruct proxy);
    public static final native void RunHeaderStruct_lowMZ_set(long handle, RunHeaderStruct proxy, double value);
    public static final native double RunHeaderStruct_lowMZ_get(long handle, RunHeaderStruct proxy);
    public static final native void RunHeaderStruct_highMZ_set(long handle, RunHeaderStruct proxy, double value);
    public static final native double RunHeaderStruct_highMZ_get(long handle, RunHeaderStruct proxy);
    public static final native void RunHeaderStruct_startMZ_set(long handle, RunHeaderStruct proxy, double value);
    public static final native double RunHeaderStruct_startMZ_get(long handle, RunHeaderStruct proxy);
    public static final native void RunHeaderStruct_endMZ_set(long handle, RunHeaderStruct proxy, double value);
    public static final native double RunHeaderStruct_endMZ_get(long handle, RunHeaderStruct proxy);
    public static final native void RunHeaderStruct_dStartTime_set(long handle, RunHeaderStruct proxy, double value);
    public static final native double RunHeaderStruct_dStartTime_get(long handle, RunHeaderStruct proxy);
    public static final native void RunHeaderStruct_dEndTime_set(long handle, RunHeaderStruct proxy, double value);
    public static final native double RunHeaderStruct_dEndTime_get(long handle, RunHeaderStruct proxy);

    public static final native long new_InstrumentStruct();
    public static final native void delete_InstrumentStruct(long handle);
    public static final native void InstrumentStruct_manufacturer_set(long handle, InstrumentStruct proxy, String value);
    public static final native String InstrumentStruct_manufacturer_get(long handle, InstrumentStruct proxy);
    public static final native void InstrumentStruct_model_set(long handle, InstrumentStruct proxy, String value);
    public static final native String InstrumentStruct_model_get(long handle, InstrumentStruct proxy);
    public static final native void InstrumentStruct_ionisation_set(long handle, InstrumentStruct proxy, String value);
    public static final native String InstrumentStruct_ionisation_get(long handle, InstrumentStruct proxy);
    public static final native void InstrumentStruct_analyzer_set(long handle, InstrumentStruct proxy, String value);
    public static final native String InstrumentStruct_analyzer_get(long handle, InstrumentStruct proxy);
    public static final native void InstrumentStruct_detector_set(long handle, InstrumentStruct proxy, String value);
    public static final native String InstrumentStruct_detector_get(long handle, InstrumentStruct proxy);

    public static final native long new_kavro_VaskAdapter(String filename);
    public static final native void delete_kavro_VaskAdapter(long handle);
    public static final native long kavro_VaskAdapter_scanCount(long handle, kavro_VaskAdapter proxy);
    public static final native long kavro_VaskAdapter_index(long handle, kavro_VaskAdapter proxy, int scanNumber);
    public static final native void kavro_VaskAdapter_getScanHeader(long handle, kavro_VaskAdapter proxy, long index, long header, ScanHeaderStruct headerProxy);
    public static final native void kavro_VaskAdapter_getScanPeaks(long handle, kavro_VaskAdapter proxy, long index, long peaks, vectord peaksProxy);
    public static final native void kavro_VaskAdapter_getRunHeader(long handle, kavro_VaskAdapter proxy, long header, RunHeaderStruct headerProxy);
    public static final native void kavro_VaskAdapter_getInstrument(long handle, kavro_VaskAdapter proxy, long instrument, InstrumentStruct instrumentProxy);

    public static final native long new_vectord_SWIG_0();
    public static final native long new_vectord_SWIG_1(long n);
    public static final native long vectord_size(long handle, vectord proxy);
    public static final native long vectord_capacity(long handle, vectord proxy);
    public static final native void vectord_reserve(long handle, vectord proxy, long n);
    public static final native boolean vectord_isEmpty(long handle, vectord proxy);
    public static final native void vectord_clear(long handle, vectord proxy);
    public static final native void vectord_add(long handle, vectord proxy, double x);
    public static final native double vectord_get(long handle, vectord proxy, int i);
    public static final native void vectord_set(long handle, vectord proxy, int i, double x);
    public static final native void delete_vectord(long handle);

    // Beyond the generated surface: copies length values from position srcPos of the
    // vector into dst from dstPos in one call, with the bounds rules of System.arraycopy.
    public static final native void vectord_copyTo(long handle, vectord proxy, long srcPos, double[] dst, int dstPos, int length);
}
