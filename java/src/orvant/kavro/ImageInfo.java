package orvant.kavro;

import java.util.List;

/**
 * The image of an imaging run (imzML) as its scan settings and file content state it, as
 * {@link MsFile#imageInfo()} gives it. Zeros and empty texts where the file states nothing.
 */
public final class ImageInfo {
    private final int width;
    private final int height;
    private final double pixelSizeX;
    private final double pixelSizeY;
    private final double maxDimensionX;
    private final double maxDimensionY;
    private final String storage;
    private final List<String> scanPattern;

    ImageInfo(double[] numbers, String storage, String[] scanPattern) {
        this.width = (int) Math.min(numbers[0], Integer.MAX_VALUE);
        this.height = (int) Math.min(numbers[1], Integer.MAX_VALUE);
        this.pixelSizeX = numbers[2];
        this.pixelSizeY = numbers[3];
        this.maxDimensionX = numbers[4];
        this.maxDimensionY = numbers[5];
        this.storage = storage;
        this.scanPattern = List.of(scanPattern);
    }

    /** @return the max count of pixels in x (IMS:1000042), 0 when not stated */
    public int width() {
        return width;
    }

    /** @return the max count of pixels in y (IMS:1000043), 0 when not stated */
    public int height() {
        return height;
    }

    /** @return the pixel size in x, micrometres (IMS:1000046), 0 when not stated */
    public double pixelSizeX() {
        return pixelSizeX;
    }

    /** @return the pixel size in y, micrometres (IMS:1000047, else the size in x), 0 when neither */
    public double pixelSizeY() {
        return pixelSizeY;
    }

    /** @return the max dimension in x, micrometres (IMS:1000044), 0 when not stated */
    public double maxDimensionX() {
        return maxDimensionX;
    }

    /** @return the max dimension in y, micrometres (IMS:1000045), 0 when not stated */
    public double maxDimensionY() {
        return maxDimensionY;
    }

    /** @return "continuous", "processed", or empty text when the file states neither */
    public String storage() {
        return storage;
    }

    /** @return the names of the scan pattern terms ("top down", "flyback", ...) in file order */
    public List<String> scanPattern() {
        return scanPattern;
    }
}
