#include "binding/kavro_VaskAdapter.hpp"

namespace kavro {
namespace msdata {

kavro_VaskAdapter::kavro_VaskAdapter(const std::string& filename) : adapter_(new VaskAdapter(filename)) {}

kavro_VaskAdapter::~kavro_VaskAdapter() { delete adapter_; }

}  // namespace msdata
}  // namespace kavro
