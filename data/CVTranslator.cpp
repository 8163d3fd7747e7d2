#include "data/CVTranslator.hpp"

#include <map>
#include <stdexcept>
#include <vector>

#include "cv/CVIDArithmetic.hpp"
#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace data {

namespace {

// Lower-case form of ASCII letters and digits; 0 for every other byte (a word break).
struct KeyTable {
    char map[256];
    KeyTable() {
        for (int c = 0; c < 256; ++c) map[c] = 0;
        for (int c = '0'; c <= '9'; ++c) map[c] = static_cast<char>(c);
        for (int c = 'a'; c <= 'z'; ++c) map[c] = static_cast<char>(c);
        for (int c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<char>(c - 'A' + 'a');
    }
};

const KeyTable& keyTable() {
    static const KeyTable table;
    return table;
}

struct Collision {
    const char* key;
    cv::CVID kept;
    cv::CVID refused;
};

// Key clashes the vocabulary is known to produce; the first entry wins.
const Collision kAllowedCollisions[] = {
    {"unit_", cv::MS_unit, cv::UO_unit},                          // "unit" in MS and UO
    {"pi_", cv::MS_photoionization, cv::UO_pi},                   // synonym "PI" and UO "pi"
    {"pi_", cv::MS_photoionization, cv::MS_isoelectric_point},    // synonyms "PI" and "pI"
    {"de_", cv::MS_delayed_extraction, cv::MS_____DE__},  // synonym "DE" and "(?=[DE])"
};

bool allowedCollision(const std::string& key, cv::CVID existing, cv::CVID inserted) {
    for (const Collision& c : kAllowedCollisions) {
        if (key == c.key && existing == c.kept && inserted == c.refused) return true;
    }
    return false;
}

// Terms at or below purgatory, computed once per construction over the is_a graph
// (memoised per term, so each term's ancestry is walked once).
class PurgatoryTest {
public:
    bool operator()(cv::CVID cvid) {
        auto it = memo_.find(cvid);
        if (it != memo_.end()) return it->second;
        bool result = cvid == cv::MS_purgatory;
        if (!result) {
            for (cv::CVID parent : cv::termRecord(cvid).isAParents) {
                if ((*this)(parent)) {
                    result = true;
                    break;
                }
            }
        }
        memo_.emplace(cvid, result);
        return result;
    }

private:
    std::map<cv::CVID, bool> memo_;
};

}  // namespace

class CVTranslator::Impl {
public:
    std::map<std::string, cv::CVID> map;

    void insert(const std::string& text, cv::CVID cvid) {
        std::string key = canonicalKey(text);
        auto result = map.emplace(key, cvid);
        if (result.second) return;
        const cv::CVID existing = result.first->second;
        if (allowedCollision(key, existing, cvid)) return;
        throw std::invalid_argument("[CVTranslator::insert()] Collision: " +
                                    std::to_string(static_cast<int>(existing)) + " " +
                                    std::to_string(static_cast<int>(cvid)));
    }
};

CVTranslator::CVTranslator() : impl_(std::make_shared<Impl>()) {
    PurgatoryTest inPurgatory;
    for (cv::CVID cvid : cv::allCVIDs()) {
        // Cheapest test first: most terms are UNIMOD or BTO.
        const cv::CVTermRecord& term = cv::termRecord(cvid);
        if (term.accession.compare(0, 2, "MS") != 0 && term.accession.compare(0, 2, "UO") != 0) continue;
        if (term.obsolete || inPurgatory(cvid)) continue;
        impl_->insert(term.name, cvid);
        if (cv::prefixOf(cvid) == cv::CVPrefix_MS) {
            for (const std::string& synonym : term.synonyms) impl_->insert(synonym, cvid);
        }
    }
    impl_->insert("ITMS", cv::MS_ion_trap);
    impl_->insert("FTMS", cv::MS_fourier_transform_ion_cyclotron_resonance_mass_spectrometer);
}

cv::CVID CVTranslator::translate(const std::string& text) const {
    auto it = impl_->map.find(canonicalKey(text));
    return it == impl_->map.end() ? cv::CVID_Unknown : it->second;
}

void CVTranslator::insert(const std::string& text, cv::CVID cvid) { impl_->insert(text, cvid); }

std::size_t CVTranslator::size() const { return impl_->map.size(); }

std::string CVTranslator::canonicalKey(const std::string& text) {
    const char* map = keyTable().map;
    std::string key;
    key.reserve(text.size() + 1);
    bool inWord = false;
    for (unsigned char c : text) {
        const char k = map[c];
        if (k) {
            key += k;
            inWord = true;
        } else if (inWord) {
            key += '_';
            inWord = false;
        }
    }
    if (inWord) key += '_';
    return key;
}

}  // namespace data
}  // namespace kavro
