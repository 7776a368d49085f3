#pragma once
// libsndfile, loaded when the process first reads or writes an audio file rather than at start:
// it brings its codecs' libraries (FLAC, Vorbis, Opus, MP3), close to a megabyte resident, while
// the first screen plays and records nothing.
//
//     const audio::Libsndfile& sf = audio::libsndfile();   // throws AudioError
//     SNDFILE* file = sf.open(path.c_str(), SFM_READ, &info);
//
// The functions are libsndfile's own, resolved from its shared library; the header's types and
// constants are used as they are. Thread-safe; loaded once, never unloaded.

#include <sndfile.h>

namespace platform::audio {

struct Libsndfile {
    decltype(&::sf_open) open;
    decltype(&::sf_close) close;
    decltype(&::sf_error) error;
    decltype(&::sf_strerror) strerror;
    decltype(&::sf_readf_float) readf_float;
    decltype(&::sf_writef_short) writef_short;
    decltype(&::sf_command) command;
    decltype(&::sf_write_sync) write_sync;
};

// Loads the library on the first call. Throws AudioError (unsupportedFormat) naming what is missing:
// then no audio file can be read or written.
const Libsndfile& libsndfile();

}  // namespace platform::audio
