"""Where the package finds the shared libraries it loads: in the folders its build named,
beside its own modules first (where a wheel carries them)."""

import ctypes
import os

from ._config import LIBRARY_DIRS, LIBRARY_FILES


def path(target):
    """The file of the library built as `target`, from the first folder that holds it."""
    name = LIBRARY_FILES[target]
    here = os.path.dirname(os.path.abspath(__file__))
    tried = []
    for folder in LIBRARY_DIRS:
        candidate = os.path.normpath(os.path.join(here, folder, name))
        if os.path.exists(candidate):
            return candidate
        tried.append(candidate)
    raise ImportError("voxsift: %s not found (looked at %s): build %s" % (name, ", ".join(tried), target))


def load(target):
    """The library built as `target`, loaded from its file; the libraries it links are
    found beside it through its rpath."""
    return ctypes.CDLL(path(target))
