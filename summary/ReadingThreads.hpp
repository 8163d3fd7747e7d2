// How many threads of the process are reading spectra at this moment: callers inside a
// read of a list that reads ahead (ReadAheadList) or of a cursor lent to them
// (SpectrumCursors), and read-ahead helpers inside a run. A helper reads only while a
// core is left that no reader holds, so that files read side by side on every core do
// not also feed helpers that would take those cores. One count for the process, kept
// lock-free in a function-local static.
#pragma once

namespace kavro {
namespace summary {

class ReadingThreads {
public:
    // Counts the calling thread as a reader while it lives.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Counts a reader in, and out again, where a scope cannot hold it (a lease).
    static void arrive();
    static void leave();
    // Readers now.
    static int now();
    // The cores this process may run on (its CPU affinity), at least 1.
    static int cores();
    // Whether one more reader still leaves every reader a core.
    static bool coreLeft() { return now() < cores(); }
};

}  // namespace summary
}  // namespace kavro
