package orvant.kavro;

/**
 * The file's content is damaged or breaks its format; the message is what the library
 * reported, for instance "[SpectrumList_MGF::parseSpectrum] Error parsing line ...".
 */
public class MalformedDataException extends MsFileException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong
     */
    public MalformedDataException(String message) {
        super(message);
    }

    /** The library's failure cause, with message naming where it happened first. */
    MalformedDataException(String message, MsFileException cause) {
        super(message, cause);
    }
}
