// Files for the reader tests: paths into testdata/, and scratch directories with plain
// and gzip files written by the tests themselves.
#pragma once
#include "tests/support/TestFiles.hpp"

namespace kavro {
namespace readertest {

using testsupport::readBytes;
using testsupport::ScratchDir;
using testsupport::testdataPath;
using testsupport::writeBytes;
using testsupport::writeGzip;

}  // namespace readertest
}  // namespace kavro
