package orvant.kavro.vaskdump;

import java.util.Locale;

/**
 * A self-contained SVG chart with labelled axes: vertical sticks (a spectrum) or a
 * polyline (a chromatogram). No scripts, fonts or external references, so any browser
 * shows it.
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

    /** Stick plot: one vertical line per (x[i], y[i]) from the x axis up. */
    static String sticks(String title, String xLabel, String yLabel, double[] x, double[] y) {
        return chart(title, xLabel, yLabel, x, y, true);
    }

    /** Line plot through the points in order. */
    static String line(String title, String xLabel, String yLabel, double[] x, double[] y) {
        return chart(title, xLabel, yLabel, x, y, false);
    }

    private static String chart(String title, String xLabel, String yLabel, double[] x, double[] y, boolean sticks) {
        double xMin = Double.POSITIVE_INFINITY;
        double xMax = Double.NEGATIVE_INFINITY;
        double yMax = 0;
        boolean any = false;
        for (int i = 0; i < x.length; ++i) {
            if (!Double.isFinite(x[i]) || !Double.isFinite(y[i]))
                continue;  // a damaged value is left out, not allowed to break the axes
            any = true;
            xMin = Math.min(xMin, x[i]);
            xMax = Math.max(xMax, x[i]);
            yMax = Math.max(yMax, y[i]);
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

        // The data, as one path.
        StringBuilder d = new StringBuilder();
        for (int i = 0; i < x.length; ++i) {
            if (!Double.isFinite(x[i]) || !Double.isFinite(y[i]))
                continue;
            double px = LEFT + (x[i] - xAxis.low) / (xAxis.high - xAxis.low) * plotW;
            double py = baseY - (y[i] - yAxis.low) / (yAxis.high - yAxis.low) * plotH;
            if (sticks)
                d.append(String.format(Locale.ROOT, "M%.2f %.2f V%.2f ", px, baseY, py));
            else
                d.append(String.format(Locale.ROOT, "%s%.2f %.2f ", d.length() == 0 ? "M" : "L", px, py));
        }
        if (d.length() > 0)
            s.append("<path d=\"").append(d.toString().trim())
                .append("\" stroke=\"#1f5fa8\" stroke-width=\"1\" fill=\"none\"/>\n");
        s.append("</svg>\n");
        return s.toString();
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
