/*
 * Creates the owned VaskAdapter from the file name and deletes it when the wrapper is destroyed.
 */
#include "binding/kavro_VaskAdapter.hpp"

namespace kavro {
namespace binding {

kavro_VaskAdapter::kavro_VaskAdapter(const std::string& filename) : adapter_(new VaskAdapter(filename)) {}

kavro_VaskAdapter::~kavro_VaskAdapter() { delete adapter_; }

}  // namespace binding
}  // namespace kavro
