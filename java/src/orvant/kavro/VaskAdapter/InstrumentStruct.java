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
     * Sets the {@code manufacturer} field.
     *
     * @param value the new value
     */
    public void setManufacturer(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_manufacturer_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code manufacturer} field.
     *
     * @return its value
     */
    public String getManufacturer() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_manufacturer_get(handle(), this);
        }
    }

    /**
     * Sets the {@code model} field.
     *
     * @param value the new value
     */
    public void setModel(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_model_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code model} field.
     *
     * @return its value
     */
    public String getModel() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_model_get(handle(), this);
        }
    }

    /**
     * Sets the {@code ionisation} field.
     *
     * @param value the new value
     */
    public void setIonisation(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_ionisation_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code ionisation} field.
     *
     * @return its value
     */
    public String getIonisation() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_ionisation_get(handle(), this);
        }
    }

    /**
     * Sets the {@code analyzer} field.
     *
     * @param value the new value
     */
    public void setAnalyzer(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_analyzer_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code analyzer} field.
     *
     * @return its value
     */
    public String getAnalyzer() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_analyzer_get(handle(), this);
        }
    }

    /**
     * Sets the {@code detector} field.
     *
     * @param value the new value
     */
    public void setDetector(String value) {
        synchronized (lock()) {
            tarnwellJNI.InstrumentStruct_detector_set(handle(), this, value);
        }
    }

    /**
     * Reads the {@code detector} field.
     *
     * @return its value
     */
    public String getDetector() {
        synchronized (lock()) {
            return tarnwellJNI.InstrumentStruct_detector_get(handle(), this);
        }
    }
}
