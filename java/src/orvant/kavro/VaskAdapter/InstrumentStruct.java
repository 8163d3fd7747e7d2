package orvant.kavro.VaskAdapter;

/**
 * Instrument record: manufacturer, model, ionisation, analyzer and detector texts.
 * A new record holds zero in every number and empty text in every text field.
 */
public final class InstrumentStruct extends NativeObject {
    public InstrumentStruct() {
        super(tarnwellJNI.new_InstrumentStruct(), tarnwellJNI::delete_InstrumentStruct);
    }

    public void setManufacturer(String value) {
        tarnwellJNI.InstrumentStruct_manufacturer_set(handle(), this, value);
    }

    public String getManufacturer() {
        return tarnwellJNI.InstrumentStruct_manufacturer_get(handle(), this);
    }

    public void setModel(String value) {
        tarnwellJNI.InstrumentStruct_model_set(handle(), this, value);
    }

    public String getModel() {
        return tarnwellJNI.InstrumentStruct_model_get(handle(), this);
    }

    public void setIonisation(String value) {
        tarnwellJNI.InstrumentStruct_ionisation_set(handle(), this, value);
    }

    public String getIonisation() {
        return tarnwellJNI.InstrumentStruct_ionisation_get(handle(), this);
    }

    public void setAnalyzer(String value) {
        tarnwellJNI.InstrumentStruct_analyzer_set(handle(), this, value);
    }

    public String getAnalyzer() {
        return tarnwellJNI.InstrumentStruct_analyzer_get(handle(), this);
    }

    public void setDetector(String value) {
        tarnwellJNI.InstrumentStruct_detector_set(handle(), this, value);
    }

    public String getDetector() {
        return tarnwellJNI.InstrumentStruct_detector_get(handle(), this);
    }
}
