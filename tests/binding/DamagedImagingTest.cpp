// Imaging runs whose .ibd or offsets are damaged (cut .ibd, wrong UUID, bytes changed,
// offsets past the end, lengths over the file), read as the Java side does: open, every
// scan header and peak vector, the run header. Each step either succeeds or throws a
// std::exception with a message, and a run whose .ibd cannot serve a spectrum never
// serves that spectrum's peaks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "binding/VaskAdapter.hpp"
#include "tests/msdata/ReaderTestFiles.hpp"

using namespace kavro::binding;
using kavro::readertest::readBytes;
using kavro::readertest::ScratchDir;
using kavro::readertest::testdataPath;

namespace {

// Peaks served of each spectrum (-1: its read failed); empty when the open failed.
std::vector<long> readAll(const std::string& path) {
    std::vector<long> out;
    std::unique_ptr<VaskAdapter> adapter;
    try {
        adapter = std::make_unique<VaskAdapter>(path);
    } catch (const std::exception& e) {
        EXPECT_STRNE("", e.what());
        return out;
    }
    ScanHeaderStruct header{};
    std::vector<double> peaks;
    for (std::size_t i = 0; i < adapter->scanCount(); ++i) {
        try {
            adapter->getScanHeader(i, header);
        } catch (const std::exception& e) {
            EXPECT_STRNE("", e.what());
        }
        try {
            adapter->getScanPeaks(i, peaks);
            out.push_back(static_cast<long>(peaks.size()));
        } catch (const std::exception& e) {
            EXPECT_STRNE("", e.what());
            out.push_back(-1);
        }
    }
    RunHeaderStruct run{};
    try {
        adapter->getRunHeader(run);
    } catch (const std::exception& e) {
        EXPECT_STRNE("", e.what());
    }
    return out;
}

// Replaces the value of the n-th term named `term` in the document.
std::string withTerm(std::string doc, const std::string& term, std::size_t n, const std::string& value) {
    const std::string key = "name=\"" + term + "\" value=\"";
    std::size_t at = 0;
    for (std::size_t k = 0; k <= n; ++k) {
        at = doc.find(key, at);
        if (at == std::string::npos) return doc;
        at += key.size();
    }
    doc.replace(at, doc.find('"', at) - at, value);
    return doc;
}

}  // namespace

TEST(DamagedImaging, EveryFormReadsOrRaises) {
    for (const char* name : {"grid-continuous", "grid-processed", "Example_Processed"}) {
        SCOPED_TRACE(name);
        const std::string doc = readBytes(testdataPath(std::string("imzml/") + name + ".imzML"));
        const std::string ibd = readBytes(testdataPath(std::string("imzml/") + name + ".ibd"));
        ScratchDir dir("imzml-damaged");
        const std::string path = dir.file("run.imzML");
        struct Form {
            std::string what, doc, ibd;
            bool servesNothing;  // no spectrum's peaks may be served
        };
        std::vector<Form> forms;
        for (std::size_t p = 1; p <= 8; ++p) {
            const std::size_t cut = ibd.size() * p / 9;
            forms.push_back({"cut at " + std::to_string(cut), doc, ibd.substr(0, cut), cut < 16});
            std::string changed = ibd;
            changed[cut] = static_cast<char>(changed[cut] ^ 0x5a);
            forms.push_back({"byte changed at " + std::to_string(cut), doc, changed, false});
        }
        for (std::size_t at : {std::size_t(0), std::size_t(7), std::size_t(15)}) {
            std::string other = ibd;
            other[at] = static_cast<char>(other[at] ^ 1);
            forms.push_back({"UUID byte " + std::to_string(at), doc, other, true});
        }
        forms.push_back({"empty .ibd", doc, std::string(), true});
        for (std::size_t n : {std::size_t(0), std::size_t(3)}) {
            for (const char* value : {"4294967296", "18446744073709551615", "99999999999999999999999", "-1", "1e3", ""}) {
                forms.push_back({std::string("offset ") + value, withTerm(doc, "external offset", n, value), ibd, false});
                forms.push_back({std::string("array length ") + value, withTerm(doc, "external array length", n, value),
                                 ibd, false});
                forms.push_back({std::string("encoded length ") + value,
                                 withTerm(doc, "external encoded length", n, value), ibd, false});
            }
            forms.push_back({"lengths over the file", withTerm(withTerm(doc, "external array length", n, "1073741824"),
                                                                "external encoded length", n, "4294967296"),
                             ibd, false});
        }
        for (const Form& f : forms) {
            SCOPED_TRACE(f.what);
            kavro::readertest::writeBytes(path, f.doc);
            kavro::readertest::writeBytes(dir.file("run.ibd"), f.ibd);
            const std::vector<long> peaks = readAll(path);
            if (f.servesNothing) {
                for (long n : peaks) {
                    EXPECT_EQ(n, -1);
                }
            }
        }
    }
}
