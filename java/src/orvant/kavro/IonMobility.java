package orvant.kavro;

/**
 * The ion mobility of a spectrum, in the unit its kind names.
 *
 * @param value the value: milliseconds for a drift time (converted from the file's unit),
 *              volt-second per square centimetre for an inverse reduced mobility, volts for
 *              a FAIMS compensation voltage
 * @param kind what the value measures
 */
public record IonMobility(double value, Kind kind) {
    /** What an ion-mobility value measures. */
    public enum Kind {
        /** Drift time (MS:1002476), in milliseconds. */
        DRIFT_TIME(1, "MS:1002476"),
        /** Inverse reduced ion mobility (MS:1002815), in volt-second per square centimetre. */
        INVERSE_REDUCED(2, "MS:1002815"),
        /** FAIMS compensation voltage (MS:1001581), in volts. */
        FAIMS_COMPENSATION_VOLTAGE(3, "MS:1001581"),
        /**
         * Ion mobility in a unit the file does not name: an ion mobility array (MS:1002893)
         * such as a "mean ion mobility array" (MS:1002816) without a unit, or a
         * non-standard array named "Ion Mobility"; the values as the file gives them.
         */
        GENERIC(4, "MS:1002893");

        private final int code;
        private final String accession;

        Kind(int code, String accession) {
            this.code = code;
            this.accession = accession;
        }

        /**
         * The vocabulary term of a spectrum's value of this kind.
         *
         * @return its accession, e.g. "MS:1002476"
         */
        public String accession() {
            return accession;
        }

        /** The number the native reader gives this kind; 0 stands for none. */
        int code() {
            return code;
        }

        /** The kind of a native code; null for 0 or any other number. */
        static Kind ofCode(double code) {
            for (Kind k : values())
                if (k.code == code)
                    return k;
            return null;
        }
    }

    @Override
    public String toString() {
        return kind + " " + value;
    }
}
