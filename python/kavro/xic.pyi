from typing import Callable, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._kavro import MsFile

def xic(
    f: MsFile, targets: Union[Sequence[float], npt.ArrayLike], *, ppm: Optional[float] = ..., da: Optional[float] = ...,
    start: Optional[float] = ..., end: Optional[float] = ..., mode: Literal["sum", "max"] = ..., ms_level: int = ...,
    progress: Optional[Callable[[int, int], Optional[bool]]] = ...
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
