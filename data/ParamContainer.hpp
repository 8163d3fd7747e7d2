// Parameters of a model object: group references, CV parameters and user parameters.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "data/CVParam.hpp"
#include "data/UserParam.hpp"

namespace kavro {
namespace data {

struct ParamGroup;
typedef std::shared_ptr<ParamGroup> ParamGroupPtr;

struct ParamContainer {
    std::vector<ParamGroupPtr> paramGroupPtrs;  // shared groups; a null entry is an empty group
    std::vector<CVParam> cvParams;              // file order
    std::vector<UserParam> userParams;          // file order

    // First own parameter with this term, else the first found in the groups (searched
    // in order, recursively); empty when none.
    CVParam cvParam(cv::CVID cvid) const;
    // As cvParam, but a parameter whose term is cvid or an is_a descendant matches.
    CVParam cvParamChild(cv::CVID cvid) const;
    bool hasCVParam(cv::CVID cvid) const { return !cvParam(cvid).empty(); }
    // First own user parameter with this exact name (groups are not searched).
    UserParam userParam(const std::string& name) const;

    // Replaces value and units of the first own parameter with this term, else appends.
    void set(cv::CVID cvid, const std::string& value = std::string(), cv::CVID units = cv::CVID_Unknown);
    void set(cv::CVID cvid, const char* value, cv::CVID units = cv::CVID_Unknown);
    void set(cv::CVID cvid, double value, cv::CVID units = cv::CVID_Unknown);
    void set(cv::CVID cvid, int value, cv::CVID units = cv::CVID_Unknown);

    bool empty() const { return paramGroupPtrs.empty() && cvParams.empty() && userParams.empty(); }
    void clear();
};

struct ParamGroup : public ParamContainer {
    std::string id;

    explicit ParamGroup(const std::string& id_ = std::string()) : id(id_) {}
    bool empty() const { return id.empty() && ParamContainer::empty(); }
};

}  // namespace data
}  // namespace kavro
