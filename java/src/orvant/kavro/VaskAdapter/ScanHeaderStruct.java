package orvant.kavro.VaskAdapter;

/**
 * Header record of one scan: numbers, times in seconds, precursor and scan type.
 * A new record holds zero in every number and empty text in every text field.
 */
public final class ScanHeaderStruct extends NativeObject {
    public ScanHeaderStruct() {
        super(tarnwellJNI.new_ScanHeaderStruct(), tarnwellJNI::delete_ScanHeaderStruct);
    }

    public void setSeqNum(int value) {
        tarnwellJNI.ScanHeaderStruct_seqNum_set(handle(), this, value);
    }

    public int getSeqNum() {
        return tarnwellJNI.ScanHeaderStruct_seqNum_get(handle(), this);
    }

    public void setAcquisitionNum(int value) {
        tarnwellJNI.ScanHeaderStruct_acquisitionNum_set(handle(), this, value);
    }

    public int getAcquisitionNum() {
        return tarnwellJNI.ScanHeaderStruct_acquisitionNum_get(handle(), this);
    }

    public void setMsLevel(int value) {
        tarnwellJNI.ScanHeaderStruct_msLevel_set(handle(), this, value);
    }

    public int getMsLevel() {
        return tarnwellJNI.ScanHeaderStruct_msLevel_get(handle(), this);
    }

    public void setPeaksCount(int value) {
        tarnwellJNI.ScanHeaderStruct_peaksCount_set(handle(), this, value);
    }

    public int getPeaksCount() {
        return tarnwellJNI.ScanHeaderStruct_peaksCount_get(handle(), this);
    }

    public void setTotIonCurrent(double value) {
        tarnwellJNI.ScanHeaderStruct_totIonCurrent_set(handle(), this, value);
    }

    public double getTotIonCurrent() {
        return tarnwellJNI.ScanHeaderStruct_totIonCurrent_get(handle(), this);
    }

    public void setRetentionTime(double value) {
        tarnwellJNI.ScanHeaderStruct_retentionTime_set(handle(), this, value);
    }

    public double getRetentionTime() {
        return tarnwellJNI.ScanHeaderStruct_retentionTime_get(handle(), this);
    }

    public void setBasePeakMZ(double value) {
        tarnwellJNI.ScanHeaderStruct_basePeakMZ_set(handle(), this, value);
    }

    public double getBasePeakMZ() {
        return tarnwellJNI.ScanHeaderStruct_basePeakMZ_get(handle(), this);
    }

    public void setBasePeakIntensity(double value) {
        tarnwellJNI.ScanHeaderStruct_basePeakIntensity_set(handle(), this, value);
    }

    public double getBasePeakIntensity() {
        return tarnwellJNI.ScanHeaderStruct_basePeakIntensity_get(handle(), this);
    }

    public void setCollisionEnergy(double value) {
        tarnwellJNI.ScanHeaderStruct_collisionEnergy_set(handle(), this, value);
    }

    public double getCollisionEnergy() {
        return tarnwellJNI.ScanHeaderStruct_collisionEnergy_get(handle(), this);
    }

    public void setIonisationEnergy(double value) {
        tarnwellJNI.ScanHeaderStruct_ionisationEnergy_set(handle(), this, value);
    }

    public double getIonisationEnergy() {
        return tarnwellJNI.ScanHeaderStruct_ionisationEnergy_get(handle(), this);
    }

    public void setLowMZ(double value) {
        tarnwellJNI.ScanHeaderStruct_lowMZ_set(handle(), this, value);
    }

    public double getLowMZ() {
        return tarnwellJNI.ScanHeaderStruct_lowMZ_get(handle(), this);
    }

    public void setHighMZ(double value) {
        tarnwellJNI.ScanHeaderStruct_highMZ_set(handle(), this, value);
    }

    public double getHighMZ() {
        return tarnwellJNI.ScanHeaderStruct_highMZ_get(handle(), this);
    }

    public void setPrecursorScanNum(int value) {
        tarnwellJNI.ScanHeaderStruct_precursorScanNum_set(handle(), this, value);
    }

    public int getPrecursorScanNum() {
        return tarnwellJNI.ScanHeaderStruct_precursorScanNum_get(handle(), this);
    }

    public void setPrecursorMZ(double value) {
        tarnwellJNI.ScanHeaderStruct_precursorMZ_set(handle(), this, value);
    }

    public double getPrecursorMZ() {
        return tarnwellJNI.ScanHeaderStruct_precursorMZ_get(handle(), this);
    }

    public void setPrecursorCharge(int value) {
        tarnwellJNI.ScanHeaderStruct_precursorCharge_set(handle(), this, value);
    }

    public int getPrecursorCharge() {
        return tarnwellJNI.ScanHeaderStruct_precursorCharge_get(handle(), this);
    }

    public void setPrecursorIntensity(double value) {
        tarnwellJNI.ScanHeaderStruct_precursorIntensity_set(handle(), this, value);
    }

    public double getPrecursorIntensity() {
        return tarnwellJNI.ScanHeaderStruct_precursorIntensity_get(handle(), this);
    }

    public void setScanType(String value) {
        tarnwellJNI.ScanHeaderStruct_scanType_set(handle(), this, value);
    }

    public String getScanType() {
        return tarnwellJNI.ScanHeaderStruct_scanType_get(handle(), this);
    }

    public void setMergedScan(int value) {
        tarnwellJNI.ScanHeaderStruct_mergedScan_set(handle(), this, value);
    }

    public int getMergedScan() {
        return tarnwellJNI.ScanHeaderStruct_mergedScan_get(handle(), this);
    }

    public void setMergedResultScanNum(int value) {
        tarnwellJNI.ScanHeaderStruct_mergedResultScanNum_set(handle(), this, value);
    }

    public int getMergedResultScanNum() {
        return tarnwellJNI.ScanHeaderStruct_mergedResultScanNum_get(handle(), this);
    }

    public void setMergedResultStartScanNum(int value) {
        tarnwellJNI.ScanHeaderStruct_mergedResultStartScanNum_set(handle(), this, value);
    }

    public int getMergedResultStartScanNum() {
        return tarnwellJNI.ScanHeaderStruct_mergedResultStartScanNum_get(handle(), this);
    }

    public void setMergedResultEndScanNum(int value) {
        tarnwellJNI.ScanHeaderStruct_mergedResultEndScanNum_set(handle(), this, value);
    }

    public int getMergedResultEndScanNum() {
        return tarnwellJNI.ScanHeaderStruct_mergedResultEndScanNum_get(handle(), this);
    }

    public void setFilePosition(long value) {
        tarnwellJNI.ScanHeaderStruct_filePosition_set(handle(), this, value);
    }

    public long getFilePosition() {
        return tarnwellJNI.ScanHeaderStruct_filePosition_get(handle(), this);
    }
}
