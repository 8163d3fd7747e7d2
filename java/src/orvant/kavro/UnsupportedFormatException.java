package orvant.kavro;

/**
 * The file exists and can be read, but no reader recognises its format (mzML, mzXML,
 * MGF or BTDX, each also gzip-compressed).
 */
public class UnsupportedFormatException extends MsFileException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong
     */
    public UnsupportedFormatException(String message) {
        super(message);
    }

    /** The library's failure cause, with message naming where it happened first. */
    UnsupportedFormatException(String message, MsFileException cause) {
        super(message, cause);
    }
}
