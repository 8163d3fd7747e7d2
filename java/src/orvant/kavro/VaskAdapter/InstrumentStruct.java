package orvant.kavro.VaskAdapter;

/**
 * Instrument record: manufacturer, model, ionisation, analyzer and detector texts.
 * A new record holds zero in every number and empty text in every text field.
 */
public final class InstrumentStruct extends NativeObject {
    /** Allocates a new instrument record in native memory, zero in every field. */
    public InstrumentStruct() {
        super(() -> tarnwellJNI.new_InstrumentStruct(), tarnwellJNI::delete_InstrumentStruct);
    }

    /**
     * @param value the manufacturer, "Unknown" when the file does not name one
     */
    public void setManufacturer(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_manufacturer_set(handle(), this, value);
        }
    }

    /**
     * @return the manufacturer, "Unknown" when the file does not name one
     */
    public String getManufacturer() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_manufacturer_get(handle(), this);
        }
    }

    /**
     * @param value the instrument model, "Unknown" when the file does not name one
     */
    public void setModel(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_model_set(handle(), this, value);
        }
    }

    /**
     * @return the instrument model, "Unknown" when the file does not name one
     */
    public String getModel() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_model_get(handle(), this);
        }
    }

    /**
     * @param value the first source's ionisation type, "Unknown" when not named
     */
    public void setIonisation(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_ionisation_set(handle(), this, value);
        }
    }

    /**
     * @return the first source's ionisation type, "Unknown" when not named
     */
    public String getIonisation() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_ionisation_get(handle(), this);
        }
    }

    /**
     * @param value the first analyzer's type, "Unknown" when not named
     */
    public void setAnalyzer(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_analyzer_set(handle(), this, value);
        }
    }

    /**
     * @return the first analyzer's type, "Unknown" when not named
     */
    public String getAnalyzer() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_analyzer_get(handle(), this);
        }
    }

    /**
     * @param value the first detector's type, "Unknown" when not named
     */
    public void setDetector(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_detector_set(handle(), this, value);
        }
    }

    /**
     * @return the first detector's type, "Unknown" when not named
     */
    public String getDetector() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_detector_get(handle(), this);
        }
    }
}
