// Document header objects: file description, samples, software, data processing and
// scan settings. Plain data; objects referenced from several places are held through
// shared pointers.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cv/CV.hpp"
#include "data/ParamContainer.hpp"

namespace kavro {
namespace msdata {

using cv::CV;
using data::CVParam;
using data::ParamContainer;
using data::ParamGroup;
using data::ParamGroupPtr;
using data::UserParam;

struct Contact : public ParamContainer {};

struct SourceFile : public ParamContainer {
    std::string id;
    std::string name;      // file name without directory
    std::string location;  // URI-like text of the directory, e.g. "file:///data"

    SourceFile(const std::string& id_ = std::string(), const std::string& name_ = std::string(),
               const std::string& location_ = std::string())
        : id(id_), name(name_), location(location_) {}
};
typedef std::shared_ptr<SourceFile> SourceFilePtr;

struct FileDescription {
    ParamContainer fileContent;
    std::vector<SourceFilePtr> sourceFilePtrs;
    std::vector<Contact> contacts;
};

struct Sample : public ParamContainer {
    std::string id;
    std::string name;

    Sample(const std::string& id_ = std::string(), const std::string& name_ = std::string())
        : id(id_), name(name_) {}
};
typedef std::shared_ptr<Sample> SamplePtr;

struct Software : public ParamContainer {
    std::string id;
    std::string version;

    explicit Software(const std::string& id_ = std::string()) : id(id_) {}
};
typedef std::shared_ptr<Software> SoftwarePtr;

struct ProcessingMethod : public ParamContainer {
    int order = 0;
    SoftwarePtr softwarePtr;
};

struct DataProcessing {
    std::string id;
    std::vector<ProcessingMethod> processingMethods;

    explicit DataProcessing(const std::string& id_ = std::string()) : id(id_) {}
};
typedef std::shared_ptr<DataProcessing> DataProcessingPtr;

struct Target : public ParamContainer {};

// Parameters are read only from imaging documents (the image's size, pixel size, scan pattern).
struct ScanSettings : public ParamContainer {
    std::string id;
    std::vector<SourceFilePtr> sourceFilePtrs;
    std::vector<Target> targets;

    explicit ScanSettings(const std::string& id_ = std::string()) : id(id_) {}
};
typedef std::shared_ptr<ScanSettings> ScanSettingsPtr;

}  // namespace msdata
}  // namespace kavro
