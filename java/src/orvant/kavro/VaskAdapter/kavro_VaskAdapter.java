package orvant.kavro.VaskAdapter;

/**
 * A mass-spectrometry data file opened for reading scans (mzML, mzXML, MGF, BTDX, each
 * also gzip-compressed). Failures of the native reader arrive as RuntimeException
 * carrying its message; positions out of range as IndexOutOfBoundsException. Calls on
 * one file from several threads run one at a time; a call that fills a record also holds
 * that record, so closing either waits for the call to end.
 */
public final class kavro_VaskAdapter extends NativeObject {
    /**
     * Opens the file; NullPointerException "null std::string" for a null name.
     *
     * @param filename the data file
     */
    public kavro_VaskAdapter(String filename) {
        super(() -> tarnwellJNI.new_kavro_VaskAdapter(filename), tarnwellJNI::delete_kavro_VaskAdapter);
    }

    /**
     * Number of spectra that count as scans.
     *
     * @return the count
     */
    public long scanCount() {
        synchronized (lock()) {
            return tarnwellJNI.kavro_VaskAdapter_scanCount(handle(), this);
        }
    }

    /**
     * Spectrum index of a scan number.
     *
     * @param scanNumber the scan number
     * @return the index
     */
    public long index(int scanNumber) {
        synchronized (lock()) {
            return tarnwellJNI.kavro_VaskAdapter_index(handle(), this, scanNumber);
        }
    }

    /**
     * Fills a scan header record.
     *
     * @param index the spectrum index
     * @param header the record to fill
     */
    public void getScanHeader(long index, ScanHeaderStruct header) {
        synchronized (lock()) {
            synchronized (lockOf(header)) {
                tarnwellJNI.kavro_VaskAdapter_getScanHeader(handle(), this, index, handleOf(header), header);
            }
        }
    }

    /**
     * Replaces the contents of peaks by m/z, intensity, m/z, intensity, ...
     *
     * @param index the spectrum index
     * @param peaks the vector to fill
     */
    public void getScanPeaks(long index, vectord peaks) {
        synchronized (lock()) {
            synchronized (lockOf(peaks)) {
                tarnwellJNI.kavro_VaskAdapter_getScanPeaks(handle(), this, index, handleOf(peaks), peaks);
            }
        }
    }

    /**
     * Fills the run header record.
     *
     * @param header the record to fill
     */
    public void getRunHeader(RunHeaderStruct header) {
        synchronized (lock()) {
            synchronized (lockOf(header)) {
                tarnwellJNI.kavro_VaskAdapter_getRunHeader(handle(), this, handleOf(header), header);
            }
        }
    }

    /**
     * Fills the instrument record.
     *
     * @param instrument the record to fill
     */
    public void getInstrument(InstrumentStruct instrument) {
        synchronized (lock()) {
            synchronized (lockOf(instrument)) {
                tarnwellJNI.kavro_VaskAdapter_getInstrument(handle(), this, handleOf(instrument), instrument);
            }
        }
    }
}
