package orvant.kavro.VaskAdapter;

/**
 * Header record of one scan: numbers, times in seconds, precursor and scan type.
 * A new record holds zero in every number and empty text in every text field.
 */
public final class ScanHeaderStruct extends NativeObject {
    /** Allocates a new scan header in native memory, zero in every field. */
    public ScanHeaderStruct() {
        super(() -> tarnwellJNI.new_ScanHeaderStruct(), tarnwellJNI::delete_ScanHeaderStruct);
    }

    /**
     * Sets the {@code seqNum} field.
     *
     * @param value the new value
     */
    public void setSeqNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_seqNum_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code seqNum} field.
     *
     * @return its value
     */
    public int getSeqNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_seqNum_get(handle(), this);
        }
    }

    /**
     * Sets the {@code acquisitionNum} field.
     *
     * @param value the new value
     */
    public void setAcquisitionNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_acquisitionNum_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code acquisitionNum} field.
     *
     * @return its value
     */
    public int getAcquisitionNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_acquisitionNum_get(handle(), this);
        }
    }

    /**
     * Sets the {@code msLevel} field.
     *
     * @param value the new value
     */
    public void setMsLevel(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_msLevel_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code msLevel} field.
     *
     * @return its value
     */
    public int getMsLevel() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_msLevel_get(handle(), this);
        }
    }

    /**
     * Sets the {@code peaksCount} field.
     *
     * @param value the new value
     */
    public void setPeaksCount(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_peaksCount_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code peaksCount} field.
     *
     * @return its value
     */
    public int getPeaksCount() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_peaksCount_get(handle(), this);
        }
    }

    /**
     * Sets the {@code totIonCurrent} field.
     *
     * @param value the new value
     */
    public void setTotIonCurrent(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_totIonCurrent_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code totIonCurrent} field.
     *
     * @return its value
     */
    public double getTotIonCurrent() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_totIonCurrent_get(handle(), this);
        }
    }

    /**
     * Sets the {@code retentionTime} field.
     *
     * @param value the new value
     */
    public void setRetentionTime(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_retentionTime_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code retentionTime} field.
     *
     * @return its value
     */
    public double getRetentionTime() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_retentionTime_get(handle(), this);
        }
    }

    /**
     * Sets the {@code basePeakMZ} field.
     *
     * @param value the new value
     */
    public void setBasePeakMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_basePeakMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code basePeakMZ} field.
     *
     * @return its value
     */
    public double getBasePeakMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_basePeakMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code basePeakIntensity} field.
     *
     * @param value the new value
     */
    public void setBasePeakIntensity(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_basePeakIntensity_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code basePeakIntensity} field.
     *
     * @return its value
     */
    public double getBasePeakIntensity() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_basePeakIntensity_get(handle(), this);
        }
    }

    /**
     * Sets the {@code collisionEnergy} field.
     *
     * @param value the new value
     */
    public void setCollisionEnergy(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_collisionEnergy_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code collisionEnergy} field.
     *
     * @return its value
     */
    public double getCollisionEnergy() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_collisionEnergy_get(handle(), this);
        }
    }

    /**
     * Sets the {@code ionisationEnergy} field.
     *
     * @param value the new value
     */
    public void setIonisationEnergy(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_ionisationEnergy_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code ionisationEnergy} field.
     *
     * @return its value
     */
    public double getIonisationEnergy() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_ionisationEnergy_get(handle(), this);
        }
    }

    /**
     * Sets the {@code lowMZ} field.
     *
     * @param value the new value
     */
    public void setLowMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_lowMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code lowMZ} field.
     *
     * @return its value
     */
    public double getLowMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_lowMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code highMZ} field.
     *
     * @param value the new value
     */
    public void setHighMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_highMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code highMZ} field.
     *
     * @return its value
     */
    public double getHighMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_highMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code precursorScanNum} field.
     *
     * @param value the new value
     */
    public void setPrecursorScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorScanNum_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code precursorScanNum} field.
     *
     * @return its value
     */
    public int getPrecursorScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorScanNum_get(handle(), this);
        }
    }

    /**
     * Sets the {@code precursorMZ} field.
     *
     * @param value the new value
     */
    public void setPrecursorMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorMZ_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code precursorMZ} field.
     *
     * @return its value
     */
    public double getPrecursorMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorMZ_get(handle(), this);
        }
    }

    /**
     * Sets the {@code precursorCharge} field.
     *
     * @param value the new value
     */
    public void setPrecursorCharge(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorCharge_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code precursorCharge} field.
     *
     * @return its value
     */
    public int getPrecursorCharge() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorCharge_get(handle(), this);
        }
    }

    /**
     * Sets the {@code precursorIntensity} field.
     *
     * @param value the new value
     */
    public void setPrecursorIntensity(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorIntensity_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code precursorIntensity} field.
     *
     * @return its value
     */
    public double getPrecursorIntensity() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorIntensity_get(handle(), this);
        }
    }

    /**
     * Sets the {@code scanType} field.
     *
     * @param value the new value
     */
    public void setScanType(String value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_scanType_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code scanType} field.
     *
     * @return its value
     */
    public String getScanType() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_scanType_get(handle(), this);
        }
    }

    /**
     * Sets the {@code mergedScan} field.
     *
     * @param value the new value
     */
    public void setMergedScan(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedScan_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code mergedScan} field.
     *
     * @return its value
     */
    public int getMergedScan() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedScan_get(handle(), this);
        }
    }

    /**
     * Sets the {@code mergedResultScanNum} field.
     *
     * @param value the new value
     */
    public void setMergedResultScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedResultScanNum_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code mergedResultScanNum} field.
     *
     * @return its value
     */
    public int getMergedResultScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedResultScanNum_get(handle(), this);
        }
    }

    /**
     * Sets the {@code mergedResultStartScanNum} field.
     *
     * @param value the new value
     */
    public void setMergedResultStartScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedResultStartScanNum_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code mergedResultStartScanNum} field.
     *
     * @return its value
     */
    public int getMergedResultStartScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedResultStartScanNum_get(handle(), this);
        }
    }

    /**
     * Sets the {@code mergedResultEndScanNum} field.
     *
     * @param value the new value
     */
    public void setMergedResultEndScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedResultEndScanNum_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code mergedResultEndScanNum} field.
     *
     * @return its value
     */
    public int getMergedResultEndScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedResultEndScanNum_get(handle(), this);
        }
    }

    /**
     * Sets the {@code filePosition} field.
     *
     * @param value the new value
     */
    public void setFilePosition(long value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_filePosition_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code filePosition} field.
     *
     * @return its value
     */
    public long getFilePosition() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_filePosition_get(handle(), this);
        }
    }
}
