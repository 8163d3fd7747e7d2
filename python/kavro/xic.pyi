from typing import Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from ._kavro import MsFile

def xic(
    f: MsFile, targets: Union[Sequence[float], npt.ArrayLike], *, ppm: float = ..., ms_level: int = ...
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
