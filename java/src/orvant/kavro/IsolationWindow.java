package orvant.kavro;

/**
 * The m/z window isolated for fragmentation. A part the file does not give is NaN.
 *
 * @param targetMz the window's target m/z
 * @param lowerOffset how far the window reaches below the target, in m/z
 * @param upperOffset how far the window reaches above the target, in m/z
 */
public record IsolationWindow(double targetMz, double lowerOffset, double upperOffset) {
}
