package orvant.kavro.VaskAdapter;

/** Constants of the scan-reader records, as the library defines them. */
public final class tarnwellConstants {
    /** Peak vectors hold m/z, intensity pairs. */
    public static final int mzInt = tarnwellJNI.mzInt_get();
    /** Bytes of ScanHeaderStruct.scanType, terminating NUL included. */
    public static final int SCANTYPE_LENGTH = tarnwellJNI.SCANTYPE_LENGTH_get();
    /** Bytes of each InstrumentStruct text field, terminating NUL included. */
    public static final int INSTRUMENT_LENGTH = tarnwellJNI.INSTRUMENT_LENGTH_get();

    private tarnwellConstants() {
    }
}
