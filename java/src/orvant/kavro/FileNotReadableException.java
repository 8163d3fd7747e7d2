package orvant.kavro;

/**
 * The path names something that cannot be read as a file: a directory, a file without
 * read permission, or one the library could not open.
 */
public class FileNotReadableException extends MsFileException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong
     */
    public FileNotReadableException(String message) {
        super(message);
    }

    /** The library's failure cause, with message naming where it happened first. */
    FileNotReadableException(String message, MsFileException cause) {
        super(message, cause);
    }
}
