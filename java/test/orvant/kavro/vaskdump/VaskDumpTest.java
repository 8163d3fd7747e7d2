package orvant.kavro.vaskdump;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;

import javax.xml.parsers.DocumentBuilderFactory;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.w3c.dom.Document;
import org.w3c.dom.Element;

class VaskDumpTest {
    static final String SAMPLE =
        Paths.get(System.getProperty("kavro.testdata", "testdata")).resolve("pyteomics-test.mgf").toString();

    /** Exit status, stdout and stderr of one run. */
    static final class Result {
        int status;
        String out;
        String err;
    }

    static Result run(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        Result r = new Result();
        r.status = VaskDump.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
            new PrintStream(err, true, StandardCharsets.UTF_8), false);
        r.out = out.toString(StandardCharsets.UTF_8);
        r.err = err.toString(StandardCharsets.UTF_8);
        return r;
    }

    @Test
    void printsHeadersAndTheScanTable() {
        Result r = run(SAMPLE);
        assertEquals(0, r.status, r.err);
        String expected = String.join("\n",
            "File  " + SAMPLE,
            "Run header",
            "  scanCount     2",
            "  dStartTime    0 s",
            "  dEndTime      25 s",
            "  lowMZ 0  highMZ 0  startMZ 0  endMZ 0",
            "Instrument    none: [ComponentList::source] Source 0 is out of range; only found 0 sources",
            "",
            " index    scan  MS      RT(s)   peaks            TIC    base m/z      base int    prec m/z   z",
            "     0       0   2          0       6            578      1640.1           291       983.6   2",
            "     1       1   2         25       6           2533      1673.3          1007      1084.9   0",
            "");
        assertEquals(expected, r.out);
    }

    @Test
    void oneScanWithItsPeaks() {
        Result r = run(SAMPLE, "--scan", "1", "--peaks", "2");
        assertEquals(0, r.status, r.err);
        assertTrue(r.out.endsWith(String.join("\n",
            "     1       1   2         25       6           2533      1673.3          1007      1084.9   0",
            "                               345.1            237",
            "                               370.2            128",
            "")), r.out);
    }

    @Test
    void spectrumAndChromatogramAsSvg(@TempDir Path dir) throws Exception {
        Path spectrum = dir.resolve("spectrum.svg");
        Path tic = dir.resolve("tic.svg");
        Result r = run(SAMPLE, "--scan", "0", "--svg", spectrum.toString(), "--tic", tic.toString());
        assertEquals(0, r.status, r.err);

        Document s = DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(spectrum.toFile());
        assertEquals("svg", s.getDocumentElement().getTagName());
        String sticks = dataPath(s);
        assertEquals(6, sticks.split("M").length - 1, sticks);  // one stick per peak
        assertTrue(text(s).contains("m/z"));
        assertTrue(text(s).contains("intensity"));
        assertTrue(text(s).contains("scan 0"));

        Document t = DocumentBuilderFactory.newInstance().newDocumentBuilder().parse(tic.toFile());
        assertTrue(text(t).contains("retention time (s)"));
        assertTrue(text(t).contains("total ion current"));
        assertEquals(1, dataPath(t).split("M").length - 1);  // one line through both scans
    }

    static String dataPath(Document d) {
        var paths = d.getElementsByTagName("path");
        return ((Element) paths.item(paths.getLength() - 1)).getAttribute("d");
    }

    static String text(Document d) {
        return d.getDocumentElement().getTextContent();
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "--svg x.svg|--svg needs --scan",
        "--frobnicate|unknown option --frobnicate",
        "--peaks|--peaks needs a value",
        "--peaks -1|--peaks needs a count of 0 or more",
        "--scan two|--scan needs a whole number, not two",
        "a.mgf b.mgf|more than one file given",
    })
    void badCommandLines(String args, String message) {
        Result r = run(args.split(" "));
        assertEquals(2, r.status);
        assertTrue(r.err.startsWith("vaskdump: " + message + "\nusage: "), r.err);
    }

    @Test
    void failuresOfTheFileOrTheScan() {
        Result r = run(SAMPLE, "--scan", "7");
        assertEquals(1, r.status);
        assertEquals("vaskdump: no scan with number 7\n", r.err);

        r = run("/nonexistent/file.mgf");
        assertEquals(1, r.status);
        assertEquals("vaskdump: [processFile()] Unable to open file /nonexistent/file.mgf\n", r.err);
    }

    @Test
    void axesGetRoundTicks() {
        SvgPlot.Axis a = SvgPlot.Axis.covering(345.1, 1675.3);
        assertEquals(200, a.step);
        assertEquals(200, a.low);
        assertEquals(1800, a.high);
        a = SvgPlot.Axis.covering(0, 0);  // no data: still a usable axis
        assertTrue(a.high > a.low);
        assertEquals("&lt;a &amp; b&gt;", SvgPlot.escape("<a & b>"));
        a = SvgPlot.Axis.covering(0, 1.9e6);
        assertEquals("1.5e6", a.label(1.5e6));
        assertEquals("500000", a.label(5e5));
    }
}
