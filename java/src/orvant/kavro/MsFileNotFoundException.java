package orvant.kavro;

/**
 * No file or directory exists at the path given.
 */
public class MsFileNotFoundException extends MsFileException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong
     */
    public MsFileNotFoundException(String message) {
        super(message);
    }
}
