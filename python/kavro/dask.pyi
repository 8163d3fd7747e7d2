from typing import Any, Callable, Dict, Iterable, List, Optional, Sequence, TypeVar, Union

import numpy as np
import numpy.typing as npt

from ._kavro import MsFile

T = TypeVar("T")

def map_files(func: Callable[..., T], paths: Iterable[str], client: Optional[Any] = ..., *args: Any,
              **kwargs: Any) -> List[T]: ...
def file_tic(f: MsFile) -> Dict[str, npt.NDArray[Any]]: ...
def tic_table(paths: Iterable[str], client: Optional[Any] = ...) -> Dict[str, npt.NDArray[Any]]: ...
def xic_table(paths: Iterable[str], targets: Union[Sequence[float], npt.ArrayLike], client: Optional[Any] = ..., *,
              ppm: Optional[float] = ..., da: Optional[float] = ..., mode: str = ...,
              ms_level: int = ...) -> Dict[str, Any]: ...
