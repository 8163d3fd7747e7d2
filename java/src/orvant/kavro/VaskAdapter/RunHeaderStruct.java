package orvant.kavro.VaskAdapter;

/**
 * Run header record: scan count and the start and end times in seconds.
 * A new record holds zero in every number and empty text in every text field.
 */
public final class RunHeaderStruct extends NativeObject {
    /** Allocates a new run header in native memory, zero in every field. */
    public RunHeaderStruct() {
        super(() -> tarnwellJNI.new_RunHeaderStruct(), tarnwellJNI::delete_RunHeaderStruct);
    }

    /**
     * @param value the number of spectra that count as scans
     */
    public void setScanCount(int value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_scanCount_set(handle(), this, value);
        }
    }

    /**
     * @return the number of spectra that count as scans
     */
    public int getScanCount() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_scanCount_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setLowMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_lowMZ_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public double getLowMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_lowMZ_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setHighMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_highMZ_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public double getHighMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_highMZ_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setStartMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_startMZ_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public double getStartMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_startMZ_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setEndMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_endMZ_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public double getEndMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_endMZ_get(handle(), this);
        }
    }

    /**
     * @param value the start time of the first scan, in seconds
     */
    public void setDStartTime(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_dStartTime_set(handle(), this, value);
        }
    }

    /**
     * @return the start time of the first scan, in seconds
     */
    public double getDStartTime() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_dStartTime_get(handle(), this);
        }
    }

    /**
     * @param value the start time of the last scan, in seconds
     */
    public void setDEndTime(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_dEndTime_set(handle(), this, value);
        }
    }

    /**
     * @return the start time of the last scan, in seconds
     */
    public double getDEndTime() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_dEndTime_get(handle(), this);
        }
    }
}
