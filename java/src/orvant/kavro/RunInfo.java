package orvant.kavro;

import java.util.List;
import java.util.Optional;

/**
 * What the file's header says about the run. Each part is empty where the file says
 * nothing about it.
 *
 * @param runId the run's id
 * @param startTimeStamp when the run started, as the file writes it
 * @param fileFormat the format of the source file, for instance "mzML format"
 * @param nativeIdFormat how spectrum ids are written, for instance "scan number only nativeID format"
 * @param sourceFiles names of the files the data came from
 * @param fileContent kinds of data in the file, for instance "MSn spectrum"
 * @param software programs that wrote or processed the data, each with its version
 */
public record RunInfo(Optional<String> runId, Optional<String> startTimeStamp, Optional<String> fileFormat,
                      Optional<String> nativeIdFormat, List<String> sourceFiles, List<String> fileContent,
                      List<String> software) {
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
     */
    public RunInfo {
        sourceFiles = List.copyOf(sourceFiles);
        fileContent = List.copyOf(fileContent);
        software = List.copyOf(software);
    }

    static RunInfo of(String[][] parts) {
        String[] head = parts[0];
        return new RunInfo(Instrument.text(head[0]), Instrument.text(head[1]), Instrument.text(head[2]),
                           Instrument.text(head[3]), List.of(parts[1]), List.of(parts[2]), List.of(parts[3]));
    }
}
