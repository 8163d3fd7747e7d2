import os
from typing import Optional, Union

from ._kavro import (
    Chromatogram as Chromatogram,
    DataArray as DataArray,
    Error as Error,
    FileNotReadableError as FileNotReadableError,
    Instrument as Instrument,
    IonMobility as IonMobility,
    IonMobilityKind as IonMobilityKind,
    IsolationWindow as IsolationWindow,
    MalformedDataError as MalformedDataError,
    MsFile as MsFile,
    MsFileNotFoundError as MsFileNotFoundError,
    Peaks as Peaks,
    Polarity as Polarity,
    RunInfo as RunInfo,
    Spectrum as Spectrum,
    SpectrumIterator as SpectrumIterator,
    UnsupportedFormatError as UnsupportedFormatError,
    version as version,
)
from .xic import xic as xic

def open(
    path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
    *,
    saved_index_dir: Optional[Union[str, "os.PathLike[str]"]] = None,
) -> MsFile: ...
