// Maps free text (instrument, analyzer, ionisation or software names in any spelling) to
// the vocabulary term whose name or synonym it matches. Both sides are reduced to a
// canonical key that ignores case, punctuation and spacing: "Ion Trap" and "ion-trap"
// both give "ion_trap_".
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "cv/CVID.hpp"

namespace kavro {
namespace data {

class CVTranslator {
public:
    // Indexes every MS and UO term name and every MS synonym (obsolete terms and the
    // purgatory branch excluded), then "ITMS" and "FTMS". Each instance builds its own map.
    CVTranslator();

    // The term stored under text's key; CVID_Unknown when none (also for empty text).
    cv::CVID translate(const std::string& text) const;

    // Adds text -> cvid. A key already taken is kept; unless the pair is one of the known
    // vocabulary collisions this throws std::invalid_argument
    // "[CVTranslator::insert()] Collision: <existing> <cvid>". Copies share the map.
    void insert(const std::string& text, cv::CVID cvid);

    // Number of keys held.
    std::size_t size() const;

    // The canonical key of text: lower-case ASCII words, each followed by '_'.
    static std::string canonicalKey(const std::string& text);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace data
}  // namespace kavro
