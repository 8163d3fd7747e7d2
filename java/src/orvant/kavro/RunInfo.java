package orvant.kavro;

import java.util.List;
import java.util.Objects;
import java.util.Optional;

/**
 * What the file's header says about the run. Each part is empty where the file says
 * nothing about it.
 *
 * @param runId the run's id
 * @param startTimeStamp when the run started, as the file writes it
 * @param fileFormat the format of the source file the header states, for instance "mzML format"
 *                   (an mzML converted from mzData states "PSI mzData file"); what kavro
 *                   read is {@code readFormat}
 * @param nativeIdFormat how spectrum ids are written, for instance "scan number only nativeID format"
 * @param sourceFiles names of the files the data came from
 * @param fileContent kinds of data in the file, for instance "MSn spectrum"
 * @param software programs that wrote or processed the data, each with its version
 * @param readFormat the form kavro read the file in: format, version, indexed, compression
 */
public record RunInfo(Optional<String> runId, Optional<String> startTimeStamp, Optional<String> fileFormat,
                      Optional<String> nativeIdFormat, List<String> sourceFiles, List<String> fileContent,
                      List<String> software, ReadFormat readFormat) {
    /**
     * Copies the lists, so that the record cannot change.
     *
     * @param runId the run's id
     * @param startTimeStamp when the run started
     * @param fileFormat the format of the source file
     * @param nativeIdFormat how spectrum ids are written
     * @param sourceFiles names of the source files
     * @param fileContent kinds of data in the file
     * @param software programs with their versions
     * @param readFormat the form kavro read the file in
     */
    public RunInfo {
        sourceFiles = List.copyOf(sourceFiles);
        fileContent = List.copyOf(fileContent);
        software = List.copyOf(software);
        Objects.requireNonNull(readFormat, "readFormat");
    }

    /**
     * Run information without a read format (its texts empty), as before it was added.
     *
     * @param runId the run's id
     * @param startTimeStamp when the run started
     * @param fileFormat the format of the source file
     * @param nativeIdFormat how spectrum ids are written
     * @param sourceFiles names of the source files
     * @param fileContent kinds of data in the file
     * @param software programs with their versions
     */
    public RunInfo(Optional<String> runId, Optional<String> startTimeStamp, Optional<String> fileFormat,
                   Optional<String> nativeIdFormat, List<String> sourceFiles, List<String> fileContent,
                   List<String> software) {
        this(runId, startTimeStamp, fileFormat, nativeIdFormat, sourceFiles, fileContent, software,
             ReadFormat.of(null));
    }

    static RunInfo of(String[][] parts) {
        String[] head = parts[0];
        return new RunInfo(Instrument.text(head[0]), Instrument.text(head[1]), Instrument.text(head[2]),
                           Instrument.text(head[3]), List.of(parts[1]), List.of(parts[2]), List.of(parts[3]),
                           ReadFormat.of(parts.length > 4 ? parts[4] : null));
    }
}
