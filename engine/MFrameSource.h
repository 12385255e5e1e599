#pragma once

// Where a sample's frames come from. The engine reads a sample's sound only through this; the
// file layer implements it for WAV files on disk and for sounds embedded in instrument files.
// Used by one thread at a time: the loading thread while its sample is made and loaded, the
// streaming thread afterwards (the instrument's suspended flag keeps the two apart).

#include <cstdint>

class MFrameSource
{
public:
    virtual ~MFrameSource() = default;

    // Makes the frames readable for a run of reads (a WAV file is opened); false when they
    // cannot be read now.
    virtual bool beginReads() = 0;
    // After a run of reads: a source may keep what it opened for them when more runs follow (the
    // windows of a streamed sample), and gives it back when none do.
    virtual void endReads(bool moreReadsFollow) = 0;
    // The sound's channel count as the source finds it now; a file changed on disk since the
    // sample was made may have another.
    virtual int32_t channelCount() const = 0;
    // Reads up to count frames from frame on into dest, interleaved, channelCount() values each:
    // 16-bit integers when sixteenBit is set, floats otherwise. Returns the number of whole frames
    // read, fewer at the sound's end or when the read fails.
    virtual uint64_t readFrames(uint64_t frame, uint64_t count, bool sixteenBit, void* dest) = 0;

    // Streaming thread, before a pass reads: frames that a readFrames of the pass will ask for. A
    // source may fetch them now, together with those that other sources expect, and serve those
    // reads from what it fetched; whatever it was not told of, or could not fetch, it reads as ever.
    virtual void expectFrames(uint64_t /*frame*/, uint64_t /*count*/) {}
    // The pass is over: what was expected and not read is let go.
    virtual void dropExpectedFrames() {}
};
