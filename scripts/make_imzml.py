#!/usr/bin/env python3
"""Writes an imzML run (NAME.imzML and NAME.ibd) with known values, for tests and benchmarks.

    make_imzml.py OUT_BASE WIDTH HEIGHT {continuous|processed} [PEAKS]

Every value follows from the pixel (x, y) and the peak number j (0 <= j < PEAKS, 400 by
default), so a reader's output can be checked exactly:

  m/z of peak j             100 + 0.25 * j
  intensity of peak j       (7 * x + 13 * y + 3 * j) % 101, except the planted peaks:
    j = 200 (m/z 150.0)     1000 + x * y
    j = 302 (m/z 175.5)     5000 when x + y is even, else 0
    j = 361 (m/z 190.25)    2000 + x
  continuous                one m/z array of 32-bit floats for every pixel, 32-bit float
                            intensities
  processed                 per pixel the peaks with (j + x + y) % 3 != 0 and the planted
                            ones, m/z as 64-bit floats, intensities as 64-bit integers
The pixel (WIDTH, HEIGHT) has no spectrum. Spectra go row by row, x fastest. The UUID is
derived from the arguments, so a run is written the same every time.
"""
import hashlib
import struct
import sys

PLANTED = {200: lambda x, y: 1000 + x * y, 302: lambda x, y: 5000 if (x + y) % 2 == 0 else 0,
           361: lambda x, y: 2000 + x}


def peaks(x, y, n, processed):
    for j in range(n):
        if processed and j not in PLANTED and (j + x + y) % 3 == 0:
            continue
        value = PLANTED[j](x, y) if j in PLANTED else (7 * x + 13 * y + 3 * j) % 101
        yield 100 + 0.25 * j, value


def main():
    if len(sys.argv) not in (5, 6) or sys.argv[4] not in ("continuous", "processed"):
        sys.exit(__doc__)
    base, width, height, mode = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    n = int(sys.argv[5]) if len(sys.argv) == 6 else 400
    processed = mode == "processed"
    uuid = hashlib.md5(("%d %d %s %d" % (width, height, mode, n)).encode()).digest()
    ibd = bytearray(uuid)
    mz_type, int_type = (("MS:1000523", "64-bit float"), ("MS:1000522", "64-bit integer")) if processed else \
        (("MS:1000521", "32-bit float"), ("MS:1000521", "32-bit float"))
    mz_fmt, int_fmt = ("d", "q") if processed else ("f", "f")

    shared = None
    if not processed:
        mzs = [m for m, _ in peaks(1, 1, n, False)]
        shared = (len(ibd), len(mzs))
        ibd += struct.pack("<%d%s" % (len(mzs), mz_fmt), *mzs)

    spectra = []
    for y in range(1, height + 1):
        for x in range(1, width + 1):
            if (x, y) == (width, height):
                continue
            ps = list(peaks(x, y, n, processed))
            if processed:
                mz_at = len(ibd)
                ibd += struct.pack("<%d%s" % (len(ps), mz_fmt), *[m for m, _ in ps])
                mz_ref = (mz_at, len(ps))
            else:
                mz_ref = shared
            int_at = len(ibd)
            ibd += struct.pack("<%d%s" % (len(ps), int_fmt), *[v for _, v in ps])
            spectra.append((x, y, mz_ref, (int_at, len(ps))))

    width_mz = 8 if processed else 4
    width_int = 8 if processed else 4
    out = []
    w = out.append
    w('<?xml version="1.0" encoding="ISO-8859-1"?>\n')
    w('<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1">\n')
    w('  <cvList count="3">\n')
    w('    <cv URI="https://raw.githubusercontent.com/hupo-psi/psi-ms-cv/master/psi-ms.obo" '
      'fullName="Proteomics Standards Initiative Mass Spectrometry Ontology" id="MS" version="4.1.0"/>\n')
    w('    <cv URI="http://ontologies.berkeleybop.org/uo.obo" fullName="Units of Measurement Ontology" id="UO"/>\n')
    w('    <cv URI="https://raw.githubusercontent.com/imzML/imzML/master/imagingMS.obo" '
      'fullName="Mass Spectrometry Imaging Ontology" id="IMS" version="1.1.0"/>\n')
    w('  </cvList>\n  <fileDescription>\n    <fileContent>\n')
    w('      <cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum"/>\n')
    w('      <cvParam cvRef="IMS" accession="IMS:1000080" name="universally unique identifier" value="{%s}"/>\n'
      % "-".join([uuid.hex()[:8], uuid.hex()[8:12], uuid.hex()[12:16], uuid.hex()[16:20], uuid.hex()[20:]]))
    w('      <cvParam cvRef="IMS" accession="IMS:1000091" name="ibd SHA-1" value="%s"/>\n'
      % hashlib.sha1(bytes(ibd)).hexdigest())
    w('      <cvParam cvRef="IMS" accession="%s" name="%s"/>\n'
      % (("IMS:1000031", "processed") if processed else ("IMS:1000030", "continuous")))
    w('    </fileContent>\n  </fileDescription>\n')
    w('  <referenceableParamGroupList count="2">\n')
    for gid, kind, dtype in (("mzArray", ("MS:1000514", "m/z array"), mz_type),
                             ("intensityArray", ("MS:1000515", "intensity array"), int_type)):
        w('    <referenceableParamGroup id="%s">\n' % gid)
        w('      <cvParam cvRef="MS" accession="%s" name="%s"/>\n' % kind)
        w('      <cvParam cvRef="MS" accession="%s" name="%s"/>\n' % dtype)
        w('      <cvParam cvRef="MS" accession="MS:1000576" name="no compression"/>\n')
        w('      <cvParam cvRef="IMS" accession="IMS:1000101" name="external data" value="true"/>\n')
        w('    </referenceableParamGroup>\n')
    w('  </referenceableParamGroupList>\n')
    w('  <softwareList count="1">\n    <software id="maker" version="1">\n'
      '      <cvParam cvRef="MS" accession="MS:1000799" name="custom unreleased software tool" value="make_imzml"/>\n'
      '    </software>\n  </softwareList>\n')
    w('  <scanSettingsList count="1">\n    <scanSettings id="settings">\n')
    for acc, name in (("IMS:1000401", "top down"), ("IMS:1000413", "flyback"),
                      ("IMS:1000480", "horizontal line scan"), ("IMS:1000491", "linescan left right")):
        w('      <cvParam cvRef="IMS" accession="%s" name="%s"/>\n' % (acc, name))
    w('      <cvParam cvRef="IMS" accession="IMS:1000042" name="max count of pixels x" value="%d"/>\n' % width)
    w('      <cvParam cvRef="IMS" accession="IMS:1000043" name="max count of pixels y" value="%d"/>\n' % height)
    w('      <cvParam cvRef="IMS" accession="IMS:1000046" name="pixel size (x)" value="25.0" '
      'unitCvRef="UO" unitAccession="UO:0000017" unitName="micrometer"/>\n')
    w('      <cvParam cvRef="IMS" accession="IMS:1000047" name="pixel size y" value="50.0" '
      'unitCvRef="UO" unitAccession="UO:0000017" unitName="micrometer"/>\n')
    w('    </scanSettings>\n  </scanSettingsList>\n')
    w('  <instrumentConfigurationList count="1">\n    <instrumentConfiguration id="IC1">\n'
      '      <cvParam cvRef="MS" accession="MS:1000031" name="instrument model"/>\n'
      '    </instrumentConfiguration>\n  </instrumentConfigurationList>\n')
    w('  <dataProcessingList count="1">\n    <dataProcessing id="making">\n'
      '      <processingMethod order="1" softwareRef="maker">\n'
      '        <cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML"/>\n'
      '      </processingMethod>\n    </dataProcessing>\n  </dataProcessingList>\n')
    w('  <run defaultInstrumentConfigurationRef="IC1" id="image">\n')
    w('    <spectrumList count="%d" defaultDataProcessingRef="making">\n' % len(spectra))
    for i, (x, y, mz_ref, int_ref) in enumerate(spectra):
        w('      <spectrum id="pixel=%d" defaultArrayLength="0" index="%d">\n' % (i + 1, i))
        w('        <cvParam cvRef="MS" accession="MS:1000511" name="ms level" value="1"/>\n')
        w('        <scanList count="1">\n          <cvParam cvRef="MS" accession="MS:1000795" name="no combination"/>\n')
        w('          <scan instrumentConfigurationRef="IC1">\n')
        w('            <cvParam cvRef="IMS" accession="IMS:1000050" name="position x" value="%d"/>\n' % x)
        w('            <cvParam cvRef="IMS" accession="IMS:1000051" name="position y" value="%d"/>\n' % y)
        w('          </scan>\n        </scanList>\n        <binaryDataArrayList count="2">\n')
        for ref, (at, count), size in (("mzArray", mz_ref, width_mz), ("intensityArray", int_ref, width_int)):
            w('          <binaryDataArray encodedLength="0">\n')
            w('            <referenceableParamGroupRef ref="%s"/>\n' % ref)
            w('            <cvParam cvRef="IMS" accession="IMS:1000103" name="external array length" value="%d"/>\n'
              % count)
            w('            <cvParam cvRef="IMS" accession="IMS:1000102" name="external offset" value="%d"/>\n' % at)
            w('            <cvParam cvRef="IMS" accession="IMS:1000104" name="external encoded length" value="%d"/>\n'
              % (count * size))
            w('            <binary/>\n          </binaryDataArray>\n')
        w('        </binaryDataArrayList>\n      </spectrum>\n')
    w('    </spectrumList>\n  </run>\n</mzML>\n')
    with open(base + ".imzML", "w", encoding="ascii", newline="\n") as f:
        f.write("".join(out))
    with open(base + ".ibd", "wb") as f:
        f.write(ibd)


if __name__ == "__main__":
    main()
