package orvant.kavro;

/**
 * The texts and precursor values of a spectrum's header as the native reader passes them,
 * read in order: every text in one string, cut at the lengths that shape lists, where
 * shape also gives the count of each list before its items; the precursors' numbers in
 * one array. One string and two arrays cross from the native side instead of an object per
 * text, and the precursors are made only when asked for.
 */
final class HeaderParts {
    private final String text;
    private final int[] shape;
    private final double[] numbers;
    private int at;      // in text
    private int next;    // in shape
    private int number;  // in numbers

    /** parts: {text, shape, numbers (null for none)}, as NativeMsFile.spectrum() returns them. */
    HeaderParts(Object[] parts) {
        this.text = (String) parts[0];
        this.shape = (int[]) parts[1];
        this.numbers = (double[]) parts[2];
    }

    /** The next text. */
    String text() {
        int length = shape[next++];
        String s = text.substring(at, at + length);
        at += length;
        return s;
    }

    /** The count of the list that comes next. */
    int count() {
        return shape[next++];
    }

    /** The next number. */
    double number() {
        return numbers[number++];
    }
}
