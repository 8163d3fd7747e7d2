/*
 * Looks up, sets and clears a container's parameters. Both CV lookups share findParam and differ
 * only in the term test passed to it. The search checks the container's own parameters before its
 * groups and goes depth first, since a ParamGroup is itself a ParamContainer. The number overloads
 * of set turn the value into text and then call the string form.
 */
#include "data/ParamContainer.hpp"

#include "cv/CVTermInfo.hpp"

namespace kavro {
namespace data {

namespace {

// Own parameters first, then each group in order; a null group yields nothing.
template <typename Match>
CVParam findParam(const ParamContainer& c, cv::CVID cvid, Match match) {
    for (const CVParam& p : c.cvParams) {
        if (match(p.cvid, cvid)) return p;
    }
    for (const ParamGroupPtr& g : c.paramGroupPtrs) {
        if (!g) continue;
        // A group without a match gives an empty parameter, so the search moves on to the next
        // group.
        CVParam found = findParam(*g, cvid, match);
        if (!found.empty()) return found;
    }
    return CVParam();
}

}  // namespace

CVParam ParamContainer::cvParam(cv::CVID cvid) const {
    return findParam(*this, cvid, [](cv::CVID a, cv::CVID b) { return a == b; });
}

CVParam ParamContainer::cvParamChild(cv::CVID cvid) const {
    return findParam(*this, cvid, [](cv::CVID a, cv::CVID b) { return cv::isDescendantOf(a, b); });
}

UserParam ParamContainer::userParam(const std::string& name) const {
    for (const UserParam& p : userParams) {
        if (p.name == name) return p;
    }
    return UserParam();
}

void ParamContainer::set(cv::CVID cvid, const std::string& value, cv::CVID units) {
    // Only the first parameter with this term changes; any later duplicates keep their old values.
    for (CVParam& p : cvParams) {
        if (p.cvid == cvid) {
            p.value = value;
            p.units = units;
            return;
        }
    }
    cvParams.emplace_back(cvid, value, units);
}

void ParamContainer::set(cv::CVID cvid, const char* value, cv::CVID units) {
    set(cvid, std::string(value), units);
}

void ParamContainer::set(cv::CVID cvid, double value, cv::CVID units) {
    set(cvid, toText(value), units);
}

void ParamContainer::set(cv::CVID cvid, int value, cv::CVID units) {
    set(cvid, toText(value), units);
}

// Only this container's references to groups are dropped; a group still held elsewhere stays
// alive.
void ParamContainer::clear() {
    paramGroupPtrs.clear();
    cvParams.clear();
    userParams.clear();
}

}  // namespace data
}  // namespace kavro
