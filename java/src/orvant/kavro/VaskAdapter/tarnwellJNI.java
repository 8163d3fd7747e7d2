package orvant.kavro.VaskAdapter;

/**
 * Native methods of libtarnwell. Every native object is passed as its handle (the
 * object's address) followed by its proxy, which keeps the proxy reachable for the
 * duration of the call. The library is loaded by {@link orvant.kavro.NativeLibrary}:
 * from the path in the system property {@code orvant.kavro.tarnwell.library} when it is
 * set, else by name from {@code java.library.path}, else from the copy in the jar. The
 * proxies load it before their first call and hold their locks around every call; code
 * calling these methods directly does neither (call {@code NativeLibrary.load()} first to
 * get a failure to load as the same clear error on every attempt).
 */
public final class tarnwellJNI {
    /** System property naming the library file to load instead of searching by name. */
    public static final String LIBRARY_PROPERTY = orvant.kavro.NativeLibrary.LIBRARY_PROPERTY;

    static {
        orvant.kavro.NativeLibrary.load();
    }

    private tarnwellJNI() {
    }

    /**
     * Native function {@code mzInt_get}.
     *
     * @return the result
     */
    public static final native int mzInt_get();
    /**
     * Native function {@code SCANTYPE_LENGTH_get}.
     *
     * @return the result
     */
    public static final native int SCANTYPE_LENGTH_get();
    /**
     * Native function {@code INSTRUMENT_LENGTH_get}.
     *
     * @return the result
     */
    public static final native int INSTRUMENT_LENGTH_get();

    /**
     * Native function {@code new_ScanHeaderStruct}.
     *
     * @return the result
     */
    public static final native long new_ScanHeaderStruct();
    /**
     * Native function {@code delete_ScanHeaderStruct}.
     *
     * @param handle the native object
     */
    public static final native void delete_ScanHeaderStruct(long handle);
    /**
     * Native function {@code ScanHeaderStruct_seqNum_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_seqNum_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_seqNum_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_seqNum_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_acquisitionNum_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_acquisitionNum_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_acquisitionNum_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_acquisitionNum_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_msLevel_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_msLevel_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_msLevel_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_msLevel_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_peaksCount_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_peaksCount_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_peaksCount_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_peaksCount_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_totIonCurrent_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_totIonCurrent_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_totIonCurrent_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_totIonCurrent_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_retentionTime_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_retentionTime_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_retentionTime_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_retentionTime_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_basePeakMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_basePeakMZ_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_basePeakMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_basePeakMZ_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_basePeakIntensity_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_basePeakIntensity_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_basePeakIntensity_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_basePeakIntensity_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_collisionEnergy_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_collisionEnergy_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_collisionEnergy_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_collisionEnergy_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_ionisationEnergy_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_ionisationEnergy_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_ionisationEnergy_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_ionisationEnergy_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_lowMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_lowMZ_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_lowMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_lowMZ_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_highMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_highMZ_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_highMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_highMZ_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_precursorScanNum_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_precursorScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_precursorScanNum_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_precursorScanNum_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_precursorMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_precursorMZ_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_precursorMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_precursorMZ_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_precursorCharge_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_precursorCharge_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_precursorCharge_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_precursorCharge_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_precursorIntensity_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_precursorIntensity_set(long handle, ScanHeaderStruct proxy, double value);
    /**
     * Native function {@code ScanHeaderStruct_precursorIntensity_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double ScanHeaderStruct_precursorIntensity_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_scanType_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_scanType_set(long handle, ScanHeaderStruct proxy, String value);
    /**
     * Native function {@code ScanHeaderStruct_scanType_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native String ScanHeaderStruct_scanType_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_mergedScan_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_mergedScan_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_mergedScan_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_mergedScan_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_mergedResultScanNum_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_mergedResultScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_mergedResultScanNum_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_mergedResultScanNum_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_mergedResultStartScanNum_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_mergedResultStartScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_mergedResultStartScanNum_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_mergedResultStartScanNum_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_mergedResultEndScanNum_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_mergedResultEndScanNum_set(long handle, ScanHeaderStruct proxy, int value);
    /**
     * Native function {@code ScanHeaderStruct_mergedResultEndScanNum_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int ScanHeaderStruct_mergedResultEndScanNum_get(long handle, ScanHeaderStruct proxy);
    /**
     * Native function {@code ScanHeaderStruct_filePosition_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void ScanHeaderStruct_filePosition_set(long handle, ScanHeaderStruct proxy, long value);
    /**
     * Native function {@code ScanHeaderStruct_filePosition_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native long ScanHeaderStruct_filePosition_get(long handle, ScanHeaderStruct proxy);

    /**
     * Native function {@code new_RunHeaderStruct}.
     *
     * @return the result
     */
    public static final native long new_RunHeaderStruct();
    /**
     * Native function {@code delete_RunHeaderStruct}.
     *
     * @param handle the native object
     */
    public static final native void delete_RunHeaderStruct(long handle);
    /**
     * Native function {@code RunHeaderStruct_scanCount_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_scanCount_set(long handle, RunHeaderStruct proxy, int value);
    /**
     * Native function {@code RunHeaderStruct_scanCount_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native int RunHeaderStruct_scanCount_get(long handle, RunHeaderStruct proxy);
    /**
     * Native function {@code RunHeaderStruct_lowMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_lowMZ_set(long handle, RunHeaderStruct proxy, double value);
    /**
     * Native function {@code RunHeaderStruct_lowMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double RunHeaderStruct_lowMZ_get(long handle, RunHeaderStruct proxy);
    /**
     * Native function {@code RunHeaderStruct_highMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_highMZ_set(long handle, RunHeaderStruct proxy, double value);
    /**
     * Native function {@code RunHeaderStruct_highMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double RunHeaderStruct_highMZ_get(long handle, RunHeaderStruct proxy);
    /**
     * Native function {@code RunHeaderStruct_startMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_startMZ_set(long handle, RunHeaderStruct proxy, double value);
    /**
     * Native function {@code RunHeaderStruct_startMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double RunHeaderStruct_startMZ_get(long handle, RunHeaderStruct proxy);
    /**
     * Native function {@code RunHeaderStruct_endMZ_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_endMZ_set(long handle, RunHeaderStruct proxy, double value);
    /**
     * Native function {@code RunHeaderStruct_endMZ_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double RunHeaderStruct_endMZ_get(long handle, RunHeaderStruct proxy);
    /**
     * Native function {@code RunHeaderStruct_dStartTime_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_dStartTime_set(long handle, RunHeaderStruct proxy, double value);
    /**
     * Native function {@code RunHeaderStruct_dStartTime_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double RunHeaderStruct_dStartTime_get(long handle, RunHeaderStruct proxy);
    /**
     * Native function {@code RunHeaderStruct_dEndTime_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void RunHeaderStruct_dEndTime_set(long handle, RunHeaderStruct proxy, double value);
    /**
     * Native function {@code RunHeaderStruct_dEndTime_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native double RunHeaderStruct_dEndTime_get(long handle, RunHeaderStruct proxy);

    /**
     * Native function {@code new_InstrumentStruct}.
     *
     * @return the result
     */
    public static final native long new_InstrumentStruct();
    /**
     * Native function {@code delete_InstrumentStruct}.
     *
     * @param handle the native object
     */
    public static final native void delete_InstrumentStruct(long handle);
    /**
     * Native function {@code InstrumentStruct_manufacturer_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void InstrumentStruct_manufacturer_set(long handle, InstrumentStruct proxy, String value);
    /**
     * Native function {@code InstrumentStruct_manufacturer_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native String InstrumentStruct_manufacturer_get(long handle, InstrumentStruct proxy);
    /**
     * Native function {@code InstrumentStruct_model_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void InstrumentStruct_model_set(long handle, InstrumentStruct proxy, String value);
    /**
     * Native function {@code InstrumentStruct_model_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native String InstrumentStruct_model_get(long handle, InstrumentStruct proxy);
    /**
     * Native function {@code InstrumentStruct_ionisation_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void InstrumentStruct_ionisation_set(long handle, InstrumentStruct proxy, String value);
    /**
     * Native function {@code InstrumentStruct_ionisation_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native String InstrumentStruct_ionisation_get(long handle, InstrumentStruct proxy);
    /**
     * Native function {@code InstrumentStruct_analyzer_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void InstrumentStruct_analyzer_set(long handle, InstrumentStruct proxy, String value);
    /**
     * Native function {@code InstrumentStruct_analyzer_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native String InstrumentStruct_analyzer_get(long handle, InstrumentStruct proxy);
    /**
     * Native function {@code InstrumentStruct_detector_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param value the value to store
     */
    public static final native void InstrumentStruct_detector_set(long handle, InstrumentStruct proxy, String value);
    /**
     * Native function {@code InstrumentStruct_detector_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native String InstrumentStruct_detector_get(long handle, InstrumentStruct proxy);

    /**
     * Native function {@code new_kavro_VaskAdapter}.
     *
     * @param filename the data file to open
     * @return the result
     */
    public static final native long new_kavro_VaskAdapter(String filename);
    /**
     * Native function {@code delete_kavro_VaskAdapter}.
     *
     * @param handle the native object
     */
    public static final native void delete_kavro_VaskAdapter(long handle);
    /**
     * Native function {@code kavro_VaskAdapter_scanCount}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native long kavro_VaskAdapter_scanCount(long handle, kavro_VaskAdapter proxy);
    /**
     * Native function {@code kavro_VaskAdapter_index}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param scanNumber a scan number
     * @return the result
     */
    public static final native long kavro_VaskAdapter_index(long handle, kavro_VaskAdapter proxy, int scanNumber);
    /**
     * Native function {@code kavro_VaskAdapter_getScanHeader}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param index a spectrum index
     * @param header handle of the record to fill
     * @param headerProxy proxy of that record
     */
    public static final native void kavro_VaskAdapter_getScanHeader(long handle, kavro_VaskAdapter proxy, long index, long header, ScanHeaderStruct headerProxy);
    /**
     * Native function {@code kavro_VaskAdapter_getScanPeaks}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param index a spectrum index
     * @param peaks handle of the vector to fill
     * @param peaksProxy proxy of that vector
     */
    public static final native void kavro_VaskAdapter_getScanPeaks(long handle, kavro_VaskAdapter proxy, long index, long peaks, vectord peaksProxy);
    /**
     * Native function {@code kavro_VaskAdapter_getRunHeader}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param header handle of the record to fill
     * @param headerProxy proxy of that record
     */
    public static final native void kavro_VaskAdapter_getRunHeader(long handle, kavro_VaskAdapter proxy, long header, RunHeaderStruct headerProxy);
    /**
     * Native function {@code kavro_VaskAdapter_getInstrument}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param instrument handle of the record to fill
     * @param instrumentProxy proxy of that record
     */
    public static final native void kavro_VaskAdapter_getInstrument(long handle, kavro_VaskAdapter proxy, long instrument, InstrumentStruct instrumentProxy);

    /**
     * Native function {@code new_vectord_SWIG_0}.
     *
     * @return the result
     */
    public static final native long new_vectord_SWIG_0();
    /**
     * Native function {@code new_vectord_SWIG_1}.
     *
     * @param n a number of elements
     * @return the result
     */
    public static final native long new_vectord_SWIG_1(long n);
    /**
     * Native function {@code vectord_size}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native long vectord_size(long handle, vectord proxy);
    /**
     * Native function {@code vectord_capacity}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native long vectord_capacity(long handle, vectord proxy);
    /**
     * Native function {@code vectord_reserve}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param n a number of elements
     */
    public static final native void vectord_reserve(long handle, vectord proxy, long n);
    /**
     * Native function {@code vectord_isEmpty}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @return the result
     */
    public static final native boolean vectord_isEmpty(long handle, vectord proxy);
    /**
     * Native function {@code vectord_clear}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     */
    public static final native void vectord_clear(long handle, vectord proxy);
    /**
     * Native function {@code vectord_add}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param x a value
     */
    public static final native void vectord_add(long handle, vectord proxy, double x);
    /**
     * Native function {@code vectord_get}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param i a position
     * @return the result
     */
    public static final native double vectord_get(long handle, vectord proxy, int i);
    /**
     * Native function {@code vectord_set}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param i a position
     * @param x a value
     */
    public static final native void vectord_set(long handle, vectord proxy, int i, double x);
    /**
     * Native function {@code delete_vectord}.
     *
     * @param handle the native object
     */
    public static final native void delete_vectord(long handle);

    // Beyond the generated surface: copies length values from position srcPos of the
    // vector into dst from dstPos in one call, with the bounds rules of System.arraycopy.
    /**
     * Native function {@code vectord_copyTo}.
     *
     * @param handle the native object
     * @param proxy its proxy, kept reachable during the call
     * @param srcPos first position in the vector
     * @param dst the destination array
     * @param dstPos first position in dst
     * @param length number of values
     */
    public static final native void vectord_copyTo(long handle, vectord proxy, long srcPos, double[] dst, int dstPos, int length);
}
