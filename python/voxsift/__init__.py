"""Log mel features of telephone audio, through the C exports of varnel.voxsift.native.

    import voxsift
    features = voxsift.analyze_file("call.wav", features=20)  # float64, frames x features
    samples = voxsift.load_wav("call.wav")                     # int16, 8000 Hz mono
    features = voxsift.analyze(samples, features=20)           # the same values
    mfcc = voxsift.analyze_file("call.flac", mfcc=13, deltas=2, convert=True)
    voxsift.analyze_files(["a.wav", "b.wav"], "out")           # out/a.npy, out/b.npy
    info = voxsift.inspect_wav("call.wav")                     # rate, ..., verdict "ok"
    with voxsift.listen("127.0.0.1:5004", seconds=60) as frames:  # an RTP call, live
        for values in frames: ...                              # float64, features each
"""

try:
    from ._config import SAMPLE_RATE, __version__
except ModuleNotFoundError as error:
    if error.name != __name__ + "._config":
        raise
    raise ImportError("voxsift: this is the package's source, without the _config.py the build writes: build "
                      "varnel.voxsift.native (cmake -S . -B build/release && cmake --build build/release --target "
                      "varnel.voxsift.native) and import voxsift from build/release/python") from None

from ._analysis import analyze, analyze_file
from ._batch import BatchError, analyze_files
from ._live import Frames, analyze_stream, listen
from ._wav import WavInfo, check_wav, inspect_wav, load_wav, save_wav

__all__ = ["analyze", "analyze_file", "analyze_files", "analyze_stream", "BatchError", "check_wav", "inspect_wav", "listen", "load_wav", "save_wav",
           "Frames", "WavInfo", "SAMPLE_RATE", "__version__"]
