package orvant.kavro.vaskdump;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;

import javax.imageio.ImageIO;

/**
 * Ion images as pictures: one panel per target, side by side, each pixel a square
 * coloured on one scale per panel (dark blue for its lowest value through green to yellow
 * for its highest; grey where no spectrum lies), with the colour scale beside it. The SVG
 * also names each panel's m/z and scale ends and labels the axes with the pixel size.
 * The PNG carries no text (it needs no fonts): its colour bar runs from the lowest value
 * at the bottom to the highest at the top.
 */
final class IonImagePicture {
    static final int[] NO_SPECTRUM = {200, 200, 200};
    private static final int BAR = 12;   // colour bar width, picture pixels
    private static final int GAP = 16;   // between panels and their bars

    private IonImagePicture() {
    }

    /** The colour of t in [0, 1]: dark blue, teal, green, yellow. */
    static int[] colour(double t) {
        double[][] stops = {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
        t = Math.max(0, Math.min(1, t));
        double pos = t * (stops.length - 1);
        int k = Math.min((int) pos, stops.length - 2);
        double f = pos - k;
        int[] c = new int[3];
        for (int i = 0; i < 3; ++i)
            c[i] = (int) Math.round(stops[k][i] + f * (stops[k + 1][i] - stops[k][i]));
        return c;
    }

    /** {lowest, highest} of the values that are not NaN; {0, 0} when there are none. */
    static double[] range(double[][] image) {
        double lo = Double.POSITIVE_INFINITY, hi = Double.NEGATIVE_INFINITY;
        for (double[] row : image)
            for (double v : row)
                if (!Double.isNaN(v)) {
                    lo = Math.min(lo, v);
                    hi = Math.max(hi, v);
                }
        return lo > hi ? new double[] {0, 0} : new double[] {lo, hi};
    }

    static int[] colourOf(double v, double[] range) {
        if (Double.isNaN(v))
            return NO_SPECTRUM;
        return colour(range[1] > range[0] ? (v - range[0]) / (range[1] - range[0]) : 0);
    }

    /** Side of one image pixel in the picture: pictures of at least about 300 pixels a panel. */
    static int scale(int width, int height) {
        int side = Math.max(1, Math.max(width, height));
        return Math.max(1, Math.min(32, 300 / side));
    }

    static void writePng(Path out, double[][][] images) throws IOException {
        int height = images.length == 0 ? 0 : images[0].length;
        int width = height == 0 ? 0 : images[0][0].length;
        int s = scale(width, height);
        int panel = width * s + GAP + BAR + GAP;
        BufferedImage picture = new BufferedImage(Math.max(1, panel * images.length), Math.max(1, height * s),
                                                  BufferedImage.TYPE_INT_RGB);
        for (int x = 0; x < picture.getWidth(); ++x)
            for (int y = 0; y < picture.getHeight(); ++y)
                picture.setRGB(x, y, 0xFFFFFF);
        for (int t = 0; t < images.length; ++t) {
            double[] range = range(images[t]);
            int left = t * panel;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    int[] c = colourOf(images[t][y][x], range);
                    for (int dy = 0; dy < s; ++dy)
                        for (int dx = 0; dx < s; ++dx)
                            picture.setRGB(left + x * s + dx, y * s + dy, c[0] << 16 | c[1] << 8 | c[2]);
                }
            int barLeft = left + width * s + GAP;
            for (int y = 0; y < height * s; ++y) {
                int[] c = colour(1 - (double) y / Math.max(1, height * s - 1));
                for (int dx = 0; dx < BAR; ++dx)
                    picture.setRGB(barLeft + dx, y, c[0] << 16 | c[1] << 8 | c[2]);
            }
        }
        if (!ImageIO.write(picture, "png", out.toFile()))
            throw new IOException("no PNG writer in this Java runtime");
    }

    static void writeSvg(Path out, double[][][] images, double[] targets, String window, double pixelSizeX,
                         double pixelSizeY) throws IOException {
        int height = images.length == 0 ? 0 : images[0].length;
        int width = height == 0 ? 0 : images[0][0].length;
        int s = scale(width, height);
        int top = 30, left = 50, bottom = 40;
        int panel = left + width * s + GAP + BAR + 90;
        StringBuilder b = new StringBuilder();
        b.append(String.format(Locale.ROOT,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" "
                + "font-size=\"11\" shape-rendering=\"crispEdges\">%n", Math.max(1, panel * images.length),
            top + height * s + bottom));
        String unit = pixelSizeX > 0 ? String.format(Locale.ROOT, "x (pixel %s \u00b5m)", number(pixelSizeX)) : "x (pixels)";
        String unitY = pixelSizeY > 0 ? String.format(Locale.ROOT, "y (pixel %s \u00b5m)", number(pixelSizeY)) : "y (pixels)";
        for (int t = 0; t < images.length; ++t) {
            double[] range = range(images[t]);
            int x0 = t * panel + left;
            b.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"18\">m/z %s %s</text>%n", x0, number(targets[t]),
                                   window));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    int[] c = colourOf(images[t][y][x], range);
                    b.append(String.format(Locale.ROOT,
                        "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"rgb(%d,%d,%d)\"/>%n",
                        x0 + x * s, top + y * s, s, s, c[0], c[1], c[2]));
                }
            // Axes: pixel numbers at the ends, the pixel size in the labels.
            b.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"%d\">1</text>%n", x0, top + height * s + 12));
            b.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d</text>%n",
                                   x0 + width * s, top + height * s + 12, width));
            b.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"%d\">%s</text>%n", x0, top + height * s + 28,
                                   escape(unit)));
            b.append(String.format(Locale.ROOT,
                "<text x=\"%d\" y=\"%d\" transform=\"rotate(-90 %d %d)\" text-anchor=\"end\">%s</text>%n",
                x0 - 8, top, x0 - 8, top, escape(unitY)));
            int barLeft = x0 + width * s + GAP;
            int steps = Math.max(2, Math.min(64, height * s));
            for (int k = 0; k < steps; ++k) {
                int[] c = colour(1 - (double) k / (steps - 1));
                double y0 = top + (double) height * s * k / steps, h = (double) height * s / steps;
                b.append(String.format(Locale.ROOT,
                    "<rect x=\"%d\" y=\"%.2f\" width=\"%d\" height=\"%.2f\" fill=\"rgb(%d,%d,%d)\"/>%n", barLeft, y0,
                    BAR, h + 0.5, c[0], c[1], c[2]));
            }
            b.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"%d\">%s</text>%n", barLeft + BAR + 4, top + 10,
                                   number(range[1])));
            b.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"%d\">%s</text>%n", barLeft + BAR + 4,
                                   top + height * s, number(range[0])));
        }
        b.append("</svg>\n");
        Files.writeString(out, b.toString(), StandardCharsets.UTF_8);
    }

    static String number(double v) {
        if (v == Math.rint(v) && Math.abs(v) < 1e15)
            return String.format(Locale.ROOT, "%d", (long) v);
        if (!Double.isFinite(v))
            return String.valueOf(v);
        // Six significant digits without trailing zeros: 0.01, 190.25.
        return java.math.BigDecimal.valueOf(Double.parseDouble(String.format(Locale.ROOT, "%.6g", v)))
            .stripTrailingZeros().toPlainString();
    }

    private static String escape(String s) {
        return s.replace("&", "&amp;").replace("<", "&lt;");
    }
}
