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
     * Sets the {@code scanCount} field.
     *
     * @param value the new value
     */
    public void setScanCount(int value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_scanCount_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code scanCount} field.
     *
     * @return its value
     */
    public int getScanCount() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_scanCount_get(handle(), this);
        }
    }

    /**
     * Sets the {@code lowMZ} field.
     *
     * @param value the new value
     */
    public void setLowMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_lowMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code lowMZ} field.
     *
     * @return its value
     */
    public double getLowMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_lowMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code highMZ} field.
     *
     * @param value the new value
     */
    public void setHighMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_highMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code highMZ} field.
     *
     * @return its value
     */
    public double getHighMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_highMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code startMZ} field.
     *
     * @param value the new value
     */
    public void setStartMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_startMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code startMZ} field.
     *
     * @return its value
     */
    public double getStartMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_startMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code endMZ} field.
     *
     * @param value the new value
     */
    public void setEndMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_endMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code endMZ} field.
     *
     * @return its value
     */
    public double getEndMZ() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_endMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code dStartTime} field.
     *
     * @param value the new value
     */
    public void setDStartTime(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_dStartTime_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code dStartTime} field.
     *
     * @return its value
     */
    public double getDStartTime() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_dStartTime_get(handle(), this);
        }
    }

    /**
     * Sets the {@code dEndTime} field.
     *
     * @param value the new value
     */
    public void setDEndTime(double value) {
        synchronized (lock()) {
            tarnwellJNI.RunHeaderStruct_dEndTime_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code dEndTime} field.
     *
     * @return its value
     */
    public double getDEndTime() {
        synchronized (lock()) {
            return tarnwellJNI.RunHeaderStruct_dEndTime_get(handle(), this);
        }
    }
}
