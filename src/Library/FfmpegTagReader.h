#pragma once
// Stream information and container metadata through FFmpeg, for the formats
// the tag reader does not parse itself (the MP4 family, MP3, WAV, AIFF, CAF,
// and a FLAC file whose own header gives no length).

#include <string>

#include "Library/TagSet.h"
#include "Records/Track.h"

namespace quavel::FfmpegTagReader {

// Sets codec, lossless, sampleRate, bitDepth (only while 0), channels, and
// duration and bitrate when the rate is known. Changes nothing when FFmpeg
// cannot open the file or it holds no audio stream.
void fillStreamInfo(const std::string& path, Track& track);

// Feeds the container's metadata items and attached picture into tags.
void readMetadata(const std::string& path, TagSet& tags, bool wantPicture);

// Both calls above hold FFmpeg to a bounded probe: a limited number of bytes
// beyond a leading ID3v2 tag and a few seconds. True when the last call on
// this thread was stopped by the time limit: a slow volume, so the file may
// well read next time, unlike one whose bytes made no stream.
bool lastProbeTimedOut();

}  // namespace quavel::FfmpegTagReader
