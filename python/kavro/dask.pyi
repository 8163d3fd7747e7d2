from typing import Any, Callable, Dict, Iterable, List, Literal, Optional, Sequence, Tuple, TypeVar, Union

import numpy as np
import numpy.typing as npt

from ._kavro import MsFile

T = TypeVar("T")
Errors = Literal["raise", "skip", "collect"]

def map_files(func: Callable[..., T], paths: Iterable[str], client: Optional[Any] = ..., *args: Any,
              errors: Errors = ..., **kwargs: Any) -> Union[List[Optional[T]],
                                                            Tuple[List[Optional[T]], Dict[str, npt.NDArray[Any]]]]: ...
def file_tic(f: MsFile) -> Dict[str, npt.NDArray[Any]]: ...
def tic_table(paths: Iterable[str], client: Optional[Any] = ..., *, errors: Errors = ...) -> Union[
    Dict[str, npt.NDArray[Any]], Tuple[Dict[str, npt.NDArray[Any]], Dict[str, npt.NDArray[Any]]]]: ...
def xic_table(paths: Iterable[str], targets: Union[Sequence[float], npt.ArrayLike], client: Optional[Any] = ..., *,
              ppm: Optional[float] = ..., da: Optional[float] = ..., mode: str = ...,
              ms_level: int = ..., errors: Errors = ...) -> Union[Dict[str, Any],
                                                                 Tuple[Dict[str, Any], Dict[str, npt.NDArray[Any]]]]: ...
