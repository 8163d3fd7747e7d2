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
     * @param value the spectrum's position in the file, from 1
     */
    public void setSeqNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_seqNum_set(handle(), this, value);
        }
    }

    /**
     * @return the spectrum's position in the file, from 1
     */
    public int getSeqNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_seqNum_get(handle(), this);
        }
    }

    /**
     * @param value the scan number from the native id, else the position from 1
     */
    public void setAcquisitionNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_acquisitionNum_set(handle(), this, value);
        }
    }

    /**
     * @return the scan number from the native id, else the position from 1
     */
    public int getAcquisitionNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_acquisitionNum_get(handle(), this);
        }
    }

    /**
     * @param value the MS level; 0 when the file does not say
     */
    public void setMsLevel(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_msLevel_set(handle(), this, value);
        }
    }

    /**
     * @return the MS level; 0 when the file does not say
     */
    public int getMsLevel() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_msLevel_get(handle(), this);
        }
    }

    /**
     * @param value the number of peaks the spectrum declares
     */
    public void setPeaksCount(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_peaksCount_set(handle(), this, value);
        }
    }

    /**
     * @return the number of peaks the spectrum declares
     */
    public int getPeaksCount() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_peaksCount_get(handle(), this);
        }
    }

    /**
     * @param value the total ion current the file gives; 0 when it gives none
     */
    public void setTotIonCurrent(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_totIonCurrent_set(handle(), this, value);
        }
    }

    /**
     * @return the total ion current the file gives; 0 when it gives none
     */
    public double getTotIonCurrent() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_totIonCurrent_get(handle(), this);
        }
    }

    /**
     * @param value the scan start time in seconds; 0 when unknown
     */
    public void setRetentionTime(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_retentionTime_set(handle(), this, value);
        }
    }

    /**
     * @return the scan start time in seconds; 0 when unknown
     */
    public double getRetentionTime() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_retentionTime_get(handle(), this);
        }
    }

    /**
     * @param value the base peak m/z the file gives; 0 when it gives none
     */
    public void setBasePeakMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_basePeakMZ_set(handle(), this, value);
        }
    }

    /**
     * @return the base peak m/z the file gives; 0 when it gives none
     */
    public double getBasePeakMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_basePeakMZ_get(handle(), this);
        }
    }

    /**
     * @param value the base peak intensity the file gives; 0 when it gives none
     */
    public void setBasePeakIntensity(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_basePeakIntensity_set(handle(), this, value);
        }
    }

    /**
     * @return the base peak intensity the file gives; 0 when it gives none
     */
    public double getBasePeakIntensity() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_basePeakIntensity_get(handle(), this);
        }
    }

    /**
     * @param value the collision energy of the first precursor; 0 when unknown
     */
    public void setCollisionEnergy(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_collisionEnergy_set(handle(), this, value);
        }
    }

    /**
     * @return the collision energy of the first precursor; 0 when unknown
     */
    public double getCollisionEnergy() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_collisionEnergy_get(handle(), this);
        }
    }

    /**
     * @param value the ionisation energy; 0 when unknown
     */
    public void setIonisationEnergy(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_ionisationEnergy_set(handle(), this, value);
        }
    }

    /**
     * @return the ionisation energy; 0 when unknown
     */
    public double getIonisationEnergy() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_ionisationEnergy_get(handle(), this);
        }
    }

    /**
     * @param value the lowest observed m/z; 0 when unknown
     */
    public void setLowMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_lowMZ_set(handle(), this, value);
        }
    }

    /**
     * @return the lowest observed m/z; 0 when unknown
     */
    public double getLowMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_lowMZ_get(handle(), this);
        }
    }

    /**
     * @param value the highest observed m/z; 0 when unknown
     */
    public void setHighMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_highMZ_set(handle(), this, value);
        }
    }

    /**
     * @return the highest observed m/z; 0 when unknown
     */
    public double getHighMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_highMZ_get(handle(), this);
        }
    }

    /**
     * @param value the scan number of the precursor spectrum; 0 when the file has none of that id
     */
    public void setPrecursorScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorScanNum_set(handle(), this, value);
        }
    }

    /**
     * @return the scan number of the precursor spectrum; 0 when the file has none of that id
     */
    public int getPrecursorScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorScanNum_get(handle(), this);
        }
    }

    /**
     * @param value the m/z of the first selected ion; 0 when there is none
     */
    public void setPrecursorMZ(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorMZ_set(handle(), this, value);
        }
    }

    /**
     * @return the m/z of the first selected ion; 0 when there is none
     */
    public double getPrecursorMZ() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorMZ_get(handle(), this);
        }
    }

    /**
     * @param value the charge of the first selected ion; 0 when unknown
     */
    public void setPrecursorCharge(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorCharge_set(handle(), this, value);
        }
    }

    /**
     * @return the charge of the first selected ion; 0 when unknown
     */
    public int getPrecursorCharge() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorCharge_get(handle(), this);
        }
    }

    /**
     * @param value the intensity of the first selected ion; 0 when unknown
     */
    public void setPrecursorIntensity(double value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_precursorIntensity_set(handle(), this, value);
        }
    }

    /**
     * @return the intensity of the first selected ion; 0 when unknown
     */
    public double getPrecursorIntensity() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_precursorIntensity_get(handle(), this);
        }
    }

    /**
     * @param value "Full", or "Zoom" for a zoom scan
     */
    public void setScanType(String value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_scanType_set(handle(), this, value);
        }
    }

    /**
     * @return "Full", or "Zoom" for a zoom scan
     */
    public String getScanType() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_scanType_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setMergedScan(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedScan_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public int getMergedScan() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedScan_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setMergedResultScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedResultScanNum_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public int getMergedResultScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedResultScanNum_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setMergedResultStartScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedResultStartScanNum_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public int getMergedResultStartScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedResultStartScanNum_get(handle(), this);
        }
    }

    /**
     * @param value always 0 when read from a file
     */
    public void setMergedResultEndScanNum(int value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_mergedResultEndScanNum_set(handle(), this, value);
        }
    }

    /**
     * @return always 0 when read from a file
     */
    public int getMergedResultEndScanNum() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_mergedResultEndScanNum_get(handle(), this);
        }
    }

    /**
     * @param value the byte offset of the spectrum in its file; -1 when unknown
     */
    public void setFilePosition(long value) {
        synchronized (lock()) {
            tarnwellJNI.ScanHeaderStruct_filePosition_set(handle(), this, value);
        }
    }

    /**
     * @return the byte offset of the spectrum in its file; -1 when unknown
     */
    public long getFilePosition() {
        synchronized (lock()) {
            return tarnwellJNI.ScanHeaderStruct_filePosition_get(handle(), this);
        }
    }
}
