// Imaging runs with any offsets, lengths, data types and .ibd: the input's first 64 bytes
// give, for two spectra of two arrays each, the external offset, array length and
// encoded length (4 bytes each, little-endian) and the arrays' data types (low bits of
// the last bytes); the rest is the .ibd (its first 16 bytes the UUID the document states,
// unless bit 0 of byte 63 says to state another). The run is read through MsFileReader:
// every spectrum with its arrays, its pixel and an ion image. Each step may fail, but only
// with a std::exception that carries a message.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "summary/reader/MsFileReader.hpp"

namespace {

std::uint32_t word(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += digits[b >> 4], out += digits[b & 15];
    return out;
}

template <typename F>
void attempt(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        kavro::fuzz::expectMessage(e);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 64) return 0;
    static const char* const kTypes[][2] = {{"MS:1000521", "32-bit float"}, {"MS:1000523", "64-bit float"},
                                            {"MS:1000519", "32-bit integer"}, {"MS:1000522", "64-bit integer"}};
    const std::string ibd(reinterpret_cast<const char*>(data) + 64, size - 64);
    std::string uuid = ibd.substr(0, 16);
    uuid.resize(16, '\0');
    if (data[63] & 1) uuid[0] = static_cast<char>(uuid[0] ^ 0x5a);
    std::string doc =
        "<?xml version=\"1.0\"?>\n<mzML xmlns=\"http://psi.hupo.org/ms/mzml\" version=\"1.1\">\n"
        "<fileDescription><fileContent>\n"
        "<cvParam cvRef=\"IMS\" accession=\"IMS:1000080\" name=\"universally unique identifier\" value=\"" +
        hex(uuid) + "\"/>\n<cvParam cvRef=\"IMS\" accession=\"IMS:1000031\" name=\"processed\"/>\n"
        "</fileContent></fileDescription>\n"
        "<run id=\"r\"><spectrumList count=\"2\">\n";
    for (int s = 0; s < 2; ++s) {
        doc += "<spectrum id=\"p" + std::to_string(s) + "\" index=\"" + std::to_string(s) +
               "\" defaultArrayLength=\"0\"><scanList count=\"1\"><scan>"
               "<cvParam cvRef=\"IMS\" accession=\"IMS:1000050\" name=\"position x\" value=\"" +
               std::to_string(s + 1) +
               "\"/><cvParam cvRef=\"IMS\" accession=\"IMS:1000051\" name=\"position y\" value=\"1\"/>"
               "</scan></scanList><binaryDataArrayList count=\"2\">\n";
        for (int a = 0; a < 2; ++a) {
            const std::uint8_t* p = data + (s * 2 + a) * 12;
            const char* const* type = kTypes[(data[48 + s * 2 + a] >> 1) & 3];
            doc += std::string("<binaryDataArray encodedLength=\"0\">") +
                   "<cvParam cvRef=\"MS\" accession=\"" + (a == 0 ? "MS:1000514\" name=\"m/z array" : "MS:1000515\" name=\"intensity array") +
                   "\"/><cvParam cvRef=\"MS\" accession=\"" + type[0] + "\" name=\"" + type[1] +
                   "\"/><cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\"/>"
                   "<cvParam cvRef=\"IMS\" accession=\"IMS:1000101\" name=\"external data\" value=\"true\"/>"
                   "<cvParam cvRef=\"IMS\" accession=\"IMS:1000102\" name=\"external offset\" value=\"" +
                   std::to_string(word(p)) +
                   "\"/><cvParam cvRef=\"IMS\" accession=\"IMS:1000103\" name=\"external array length\" value=\"" +
                   std::to_string(word(p + 4)) +
                   "\"/><cvParam cvRef=\"IMS\" accession=\"IMS:1000104\" name=\"external encoded length\" value=\"" +
                   std::to_string(word(p + 8)) + "\"/><binary/></binaryDataArray>\n";
        }
        doc += "</binaryDataArrayList></spectrum>\n";
    }
    doc += "</spectrumList></run>\n</mzML>\n";
    const std::string path = kavro::fuzz::writeScratch("input.imzML", doc);
    kavro::fuzz::writeScratch("input.ibd", ibd);

    attempt([&] {
        const kavro::summary::MsFileReader file(path);
        std::vector<double> mz, intensity;
        for (std::size_t i = 0; i < file.spectrumCount(); ++i) {
            attempt([&] { file.peaks(i, mz, intensity); });
            attempt([&] { file.pixel(i); });
        }
        attempt([&] { file.ionImage({100.0, 500.0}, {10, kavro::summary::Tolerance::Unit::Ppm},
                                    kavro::summary::XicMode::Sum); });
    });
    return 0;
}
