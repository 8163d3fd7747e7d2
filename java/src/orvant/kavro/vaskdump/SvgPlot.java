package orvant.kavro.vaskdump;

import java.util.List;
import java.util.Locale;

/**
 * A self-contained SVG chart with labelled axes: vertical sticks (a spectrum) or
 * polylines (chromatograms). No scripts, fonts or external references, so any browser
 * shows it; however many points come in, it holds at most a few thousand path segments.
 */
final class SvgPlot {
    private static final int WIDTH = 900;
    private static final int HEIGHT = 500;
    private static final int LEFT = 90;
    private static final int RIGHT = 30;
    private static final int TOP = 50;
    private static final int BOTTOM = 60;

    private SvgPlot() {
    }

    /** Series with more points than this are drawn as one min/max segment per pixel column. */
    static final int MAX_POINTS = 3000;

    /** Line colours, one per series in turn. */
    private static final String[] COLOURS = {"#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad"};

    /** One named line of a chart. */
    static final class Series {
        final String name;
        final double[] x;
        final double[] y;

        Series(String name, double[] x, double[] y) {
            this.name = name;
            this.x = x;
            this.y = y;
        }
    }

    /**
     * Stick plot: one vertical line per (x[i], y[i]) from the x axis up; beyond
     * MAX_POINTS peaks, the highest stick of each pixel column. No points: a note says so.
     */
    static String sticks(String title, String xLabel, String yLabel, double[] x, double[] y) {
        return chart(title, xLabel, yLabel, List.of(new Series("", x, y)), true);
    }

    /** Line plot through the points of each series in order, with a legend for several. */
    static String lines(String title, String xLabel, String yLabel, List<Series> series) {
        return chart(title, xLabel, yLabel, series, false);
    }

    private static String chart(String title, String xLabel, String yLabel, List<Series> series, boolean sticks) {
        double xMin = Double.POSITIVE_INFINITY;
        double xMax = Double.NEGATIVE_INFINITY;
        double yMax = 0;
        boolean any = false;
        for (Series line : series) {
            for (int i = 0; i < line.x.length; ++i) {
                if (!Double.isFinite(line.x[i]) || !Double.isFinite(line.y[i]))
                    continue;  // a damaged value is left out, not allowed to break the axes
                any = true;
                xMin = Math.min(xMin, line.x[i]);
                xMax = Math.max(xMax, line.x[i]);
                yMax = Math.max(yMax, line.y[i]);
            }
        }
        if (!any) {
            xMin = 0;
            xMax = 1;
        }
        Axis xAxis = Axis.covering(xMin, xMax);
        Axis yAxis = Axis.covering(0, yMax);
        final double plotW = WIDTH - LEFT - RIGHT;
        final double plotH = HEIGHT - TOP - BOTTOM;
        final double baseY = TOP + plotH;

        StringBuilder s = new StringBuilder();
        s.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        s.append(String.format(Locale.ROOT,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\""
                + " font-family=\"sans-serif\" font-size=\"12\">\n", WIDTH, HEIGHT, WIDTH, HEIGHT));
        s.append(String.format(Locale.ROOT, "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", WIDTH, HEIGHT));
        s.append(String.format(Locale.ROOT, "<text x=\"%d\" y=\"28\" text-anchor=\"middle\" font-size=\"15\">%s</text>\n",
            WIDTH / 2, escape(title)));

        // Axes with ticks and labels.
        s.append(String.format(Locale.ROOT,
            "<path d=\"M%d %.1f H%.1f M%d %.1f V%d\" stroke=\"black\" fill=\"none\"/>\n",
            LEFT, baseY, LEFT + plotW, LEFT, baseY, TOP));
        for (double t = xAxis.low; t <= xAxis.high + xAxis.step / 2; t += xAxis.step) {
            double px = LEFT + (t - xAxis.low) / (xAxis.high - xAxis.low) * plotW;
            s.append(String.format(Locale.ROOT,
                "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>"
                    + "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                px, baseY, px, baseY + 5, px, baseY + 19, xAxis.label(t)));
        }
        for (double t = yAxis.low; t <= yAxis.high + yAxis.step / 2; t += yAxis.step) {
            double py = baseY - (t - yAxis.low) / (yAxis.high - yAxis.low) * plotH;
            s.append(String.format(Locale.ROOT,
                "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"black\"/>"
                    + "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n",
                LEFT - 5, py, LEFT, py, LEFT - 8, py + 4, yAxis.label(t)));
        }
        s.append(String.format(Locale.ROOT, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
            LEFT + plotW / 2, HEIGHT - 15, escape(xLabel)));
        s.append(String.format(Locale.ROOT,
            "<text x=\"20\" y=\"%.1f\" text-anchor=\"middle\" transform=\"rotate(-90 20 %.1f)\">%s</text>\n",
            TOP + plotH / 2, TOP + plotH / 2, escape(yLabel)));
        if (!any)
            s.append(String.format(Locale.ROOT, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>\n",
                LEFT + plotW / 2, TOP + plotH / 2, sticks ? "no peaks: the spectrum is empty" : "no data"));

        // Each series as one path; a legend when there are several.
        int k = 0;
        for (Series line : series) {
            String colour = COLOURS[k % COLOURS.length];
            Projection p = new Projection(xAxis, yAxis, plotW, plotH, baseY);
            String d = line.x.length > MAX_POINTS ? columns(line, p, sticks) : points(line, p, sticks);
            if (!d.isEmpty())
                s.append("<path d=\"").append(d).append("\" stroke=\"").append(colour)
                    .append("\" stroke-width=\"1\" fill=\"none\"/>\n");
            if (series.size() > 1)
                s.append(String.format(Locale.ROOT,
                    "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"/>"
                        + "<text x=\"%.1f\" y=\"%d\">%s</text>\n",
                    LEFT + plotW - 150, TOP + 12 + 16 * k, LEFT + plotW - 130, TOP + 12 + 16 * k, colour,
                    LEFT + plotW - 124, TOP + 16 + 16 * k, escape(line.name)));
            if (line.x.length > MAX_POINTS)
                s.append(String.format(Locale.ROOT, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"end\" font-size=\"10\">"
                    + "%d points, drawn as their range in each pixel column</text>\n",
                    LEFT + plotW, TOP - 6, line.x.length));
            ++k;
        }
        s.append("</svg>\n");
        return s.toString();
    }

    /** Data to pixel coordinates. */
    private static final class Projection {
        final Axis xAxis;
        final Axis yAxis;
        final double plotW;
        final double plotH;
        final double baseY;

        Projection(Axis xAxis, Axis yAxis, double plotW, double plotH, double baseY) {
            this.xAxis = xAxis;
            this.yAxis = yAxis;
            this.plotW = plotW;
            this.plotH = plotH;
            this.baseY = baseY;
        }

        double px(double x) {
            return LEFT + (x - xAxis.low) / (xAxis.high - xAxis.low) * plotW;
        }

        double py(double y) {
            return baseY - (y - yAxis.low) / (yAxis.high - yAxis.low) * plotH;
        }
    }

    /** Every point: a stick from the axis, or the next vertex of the line. */
    private static String points(Series line, Projection p, boolean sticks) {
        StringBuilder d = new StringBuilder();
        for (int i = 0; i < line.x.length; ++i) {
            if (!Double.isFinite(line.x[i]) || !Double.isFinite(line.y[i]))
                continue;
            if (sticks)
                d.append(String.format(Locale.ROOT, "M%.2f %.2f V%.2f ", p.px(line.x[i]), p.baseY, p.py(line.y[i])));
            else
                d.append(String.format(Locale.ROOT, "%s%.2f %.2f ", d.length() == 0 ? "M" : "L", p.px(line.x[i]),
                    p.py(line.y[i])));
        }
        return d.toString().trim();
    }

    /**
     * One vertical segment per pixel column, from the lowest to the highest value that
     * falls in it (sticks start at the axis, so their segment starts there): what the full
     * drawing would cover, in at most one element per column.
     */
    private static String columns(Series line, Projection p, boolean sticks) {
        int width = (int) Math.ceil(p.plotW) + 1;
        double[] low = new double[width];
        double[] high = new double[width];
        java.util.Arrays.fill(low, Double.POSITIVE_INFINITY);
        java.util.Arrays.fill(high, Double.NEGATIVE_INFINITY);
        for (int i = 0; i < line.x.length; ++i) {
            if (!Double.isFinite(line.x[i]) || !Double.isFinite(line.y[i]))
                continue;
            int c = (int) Math.max(0, Math.min(width - 1, Math.round(p.px(line.x[i]) - LEFT)));
            low[c] = Math.min(low[c], sticks ? 0 : line.y[i]);
            high[c] = Math.max(high[c], line.y[i]);
        }
        StringBuilder d = new StringBuilder();
        for (int c = 0; c < width; ++c) {
            if (high[c] == Double.NEGATIVE_INFINITY)
                continue;
            double top = p.py(high[c]);
            double bottom = p.py(low[c]);
            if (bottom - top < 0.5)
                bottom = top + 0.5;  // a column of equal values still shows
            if (sticks || d.length() == 0)
                d.append(String.format(Locale.ROOT, "M%d %.2f V%.2f ", LEFT + c, bottom, top));
            else
                d.append(String.format(Locale.ROOT, "L%d %.2f V%.2f ", LEFT + c, bottom, top));
        }
        return d.toString().trim();
    }

    /** An axis range widened to round tick values. */
    static final class Axis {
        final double low;
        final double high;
        final double step;

        private Axis(double low, double high, double step) {
            this.low = low;
            this.high = high;
            this.step = step;
        }

        /** About five to ten ticks at 1, 2 or 5 times a power of ten. */
        static Axis covering(double min, double max) {
            if (!(max > min)) {  // one value, or none: give the axis some width
                double pad = min == 0 ? 1 : Math.abs(min) * 0.1;
                min -= min == 0 ? 0 : pad;
                max += pad;
            }
            double raw = (max - min) / 8;
            double magnitude = Math.pow(10, Math.floor(Math.log10(raw)));
            double step = magnitude;
            for (double m : new double[] {1, 2, 5, 10}) {
                step = m * magnitude;
                if (raw <= step)
                    break;
            }
            return new Axis(Math.floor(min / step) * step, Math.ceil(max / step) * step, step);
        }

        String label(double t) {
            if (Math.abs(t) < step / 1e6)
                return "0";
            if (Math.abs(t) >= 1e6 || step < 1e-3) {  // 2.00e+06 becomes 2e6, 1.50e-04 1.5e-4
                String[] parts = String.format(Locale.ROOT, "%.3e", t).split("e");
                String mantissa = new java.math.BigDecimal(parts[0]).stripTrailingZeros().toPlainString();
                return mantissa + "e" + Integer.parseInt(parts[1]);
            }
            int decimals = step >= 1 ? 0 : (int) Math.ceil(-Math.log10(step));
            return String.format(Locale.ROOT, "%." + decimals + "f", t);
        }
    }

    static String escape(String text) {
        StringBuilder s = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            switch (c) {
            case '&': s.append("&amp;"); break;
            case '<': s.append("&lt;"); break;
            case '>': s.append("&gt;"); break;
            case '"': s.append("&quot;"); break;
            default:
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    s.append(' ');  // not allowed in XML 1.0
                else
                    s.append(c);
            }
        }
        return s.toString();
    }
}
