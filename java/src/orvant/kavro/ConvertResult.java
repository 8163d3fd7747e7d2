package orvant.kavro;

/**
 * What a conversion wrote.
 *
 * @param spectraRead spectra of the input looked at
 * @param spectraWritten spectra that passed the filters and were written
 * @param chromatograms chromatograms written
 */
public record ConvertResult(long spectraRead, long spectraWritten, long chromatograms) {
}
