/*
 * Answers for the newer PSI-MS release: a map built once from the rename rows gives newer names of
 * renamed 2.30 terms, other terms fall back to termRecord's name, and membership in the supplement
 * is a binary search.
 */
#include "cv/NewerNames.hpp"

#include <algorithm>
#include <map>

#include "cv/CVTables.hpp"
#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace cv {

namespace {

// The renamed terms' newer names, built once (thread-safe) and only read afterwards.
const std::map<CVID, std::string>& renamed() {
    static const std::map<CVID, std::string> names = [] {
        std::map<CVID, std::string> m;
        // The size leaves out the closing {CVID_Unknown, nullptr} row, so its null name never
        // becomes a string.
        for (std::size_t i = 0; i < detail::supplementRenameTableSize; ++i)
            m.emplace(detail::supplementRenameTable[i].term, detail::supplementRenameTable[i].name);
        return m;
    }();
    return names;
}

}  // namespace

bool onlyInNewerRelease(CVID cvid) {
    const std::vector<CVID>& newer = supplementCVIDs();
    // Needs supplementCVIDs ascending, as cvgen sorts them by CVID.
    return std::binary_search(newer.begin(), newer.end(), cvid);
}

const std::string& newerName(CVID cvid) {
    const auto it = renamed().find(cvid);
    // termRecord also answers supplementary terms, and gives the empty default name for unknown
    // ones.
    return it != renamed().end() ? it->second : termRecord(cvid).name;
}

}  // namespace cv
}  // namespace kavro
