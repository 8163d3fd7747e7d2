package orvant.kavro;

/**
 * A file could not be written: its directory cannot be written, the disk is full, the
 * file exists and may not be replaced, or it is the file being read. The message names
 * the file and the cause; nothing is left under the file's name (an existing file there
 * is as it was).
 */
public class WriteFailedException extends MsFileException {
    private static final long serialVersionUID = 1L;

    /**
     * Makes an exception with a message.
     *
     * @param message what went wrong, naming the file
     */
    public WriteFailedException(String message) {
        super(message);
    }
}
