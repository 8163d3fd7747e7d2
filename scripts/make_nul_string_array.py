#!/usr/bin/python3
"""Writes testdata/string-array-nuls.mzML: a small mzML whose string array inflates to NULs.

Run from the repository root:
    /usr/bin/python3 scripts/make_nul_string_array.py
Plain mzML 1.1, two spectra of 3 peaks each: m/z (64-bit float), intensity (32-bit float)
and a third array of null-terminated ASCII strings, zlib-compressed, named "annotation".
In spectrum 0 that array is 40 MiB of NULs (about 41 KB compressed, 57 KB of file in
all), i.e. 41,943,040 empty texts where 3 are declared; in spectrum 1 it holds the three
texts "b1", "y2", "". The output is the same on every run.
"""
import base64
import os
import struct
import zlib

OUT = os.path.join("testdata", "string-array-nuls.mzML")
NULS = 40 << 20

HEAD = """<?xml version="1.0" encoding="utf-8"?>
<mzML xmlns="http://psi.hupo.org/ms/mzml" version="1.1.0" id="string_array_nuls">
  <cvList count="2">
    <cv id="MS" fullName="Proteomics Standards Initiative Mass Spectrometry Ontology" version="4.1.257" URI="https://raw.githubusercontent.com/HUPO-PSI/psi-ms-CV/master/psi-ms.obo"/>
    <cv id="UO" fullName="Unit Ontology" version="09:04:2014" URI="https://raw.githubusercontent.com/bio-ontology-research-group/unit-ontology/master/unit.obo"/>
  </cvList>
  <fileDescription>
    <fileContent>
      <cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum" value=""/>
    </fileContent>
  </fileDescription>
  <softwareList count="1">
    <software id="script" version="0">
      <userParam name="test fixture written by a script"/>
    </software>
  </softwareList>
  <instrumentConfigurationList count="1">
    <instrumentConfiguration id="IC1">
      <cvParam cvRef="MS" accession="MS:1000031" name="instrument model" value=""/>
    </instrumentConfiguration>
  </instrumentConfigurationList>
  <dataProcessingList count="1">
    <dataProcessing id="DP1">
      <processingMethod order="0" softwareRef="script">
        <cvParam cvRef="MS" accession="MS:1000544" name="Conversion to mzML" value=""/>
      </processingMethod>
    </dataProcessing>
  </dataProcessingList>
  <run id="run1" defaultInstrumentConfigurationRef="IC1">
    <spectrumList count="2" defaultDataProcessingRef="DP1">
"""

TAIL = """    </spectrumList>
  </run>
</mzML>
"""


def array(terms, text):
    params = "".join('            <cvParam cvRef="MS" accession="%s" name="%s" value="%s"/>\n' % t for t in terms)
    return ('          <binaryDataArray encodedLength="%d">\n%s            <binary>%s</binary>\n'
            '          </binaryDataArray>\n' % (len(text), params, text))


def spectrum(index, mz, intensity, texts):
    b64 = lambda raw: base64.b64encode(raw).decode("ascii")
    arrays = [
        array([("MS:1000523", "64-bit float", ""), ("MS:1000576", "no compression", ""),
               ("MS:1000514", "m/z array", "")], b64(struct.pack("<%dd" % len(mz), *mz))),
        array([("MS:1000521", "32-bit float", ""), ("MS:1000576", "no compression", ""),
               ("MS:1000515", "intensity array", "")], b64(struct.pack("<%df" % len(intensity), *intensity))),
        array([("MS:1001479", "null-terminated ASCII string", ""), ("MS:1000574", "zlib compression", ""),
               ("MS:1000786", "non-standard data array", "annotation")], b64(zlib.compress(texts, 9))),
    ]
    return ("""      <spectrum index="%d" id="scan=%d" defaultArrayLength="%d">
        <cvParam cvRef="MS" accession="MS:1000511" name="ms level" value="1"/>
        <cvParam cvRef="MS" accession="MS:1000579" name="MS1 spectrum" value=""/>
        <scanList count="1">
          <cvParam cvRef="MS" accession="MS:1000795" name="no combination" value=""/>
          <scan>
            <cvParam cvRef="MS" accession="MS:1000016" name="scan start time" value="%d" unitCvRef="UO" unitAccession="UO:0000010" unitName="second"/>
          </scan>
        </scanList>
        <binaryDataArrayList count="3">
%s        </binaryDataArrayList>
      </spectrum>
""" % (index, index + 1, len(mz), 10 * (index + 1), "".join(arrays)))


def main():
    body = (spectrum(0, [100.0, 200.0, 300.0], [1.0, 2.0, 3.0], bytes(NULS)) +
            spectrum(1, [150.0, 250.0, 350.0], [4.0, 5.0, 6.0], b"b1\0y2\0\0"))
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write(HEAD + body + TAIL)
    print(OUT, os.path.getsize(OUT), "bytes")


if __name__ == "__main__":
    main()
