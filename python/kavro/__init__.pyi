import os
from typing import Callable, Optional, Union

from ._kavro import (
    CancelledError as CancelledError,
    CheckProblem as CheckProblem,
    CheckReport as CheckReport,
    CheckSeverity as CheckSeverity,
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
    Precursor as Precursor,
    ReadFormat as ReadFormat,
    RunInfo as RunInfo,
    SelectedIon as SelectedIon,
    Spectrum as Spectrum,
    SpectrumGroup as SpectrumGroup,
    SpectrumIterator as SpectrumIterator,
    SpectrumSelection as SpectrumSelection,
    Term as Term,
    UnsupportedFormatError as UnsupportedFormatError,
    Xic as Xic,
    version as version,
)
from .xic import xic as xic
from ._kavro import WriteFailedError as WriteFailedError
from .writer import MzmlWriter as MzmlWriter, convert as convert

def open(
    path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
    *,
    saved_index_dir: Optional[Union[str, "os.PathLike[str]"]] = None,
) -> MsFile: ...
def check(
    path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
    *,
    progress: Optional[Callable[[int, int], Optional[bool]]] = None,
) -> CheckReport: ...
