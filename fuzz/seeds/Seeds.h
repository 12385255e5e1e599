#pragma once

// The seed inputs of the fuzz targets, made by the project's own builders: the instrument writer,
// the test suite's file builders, the processor's state writer and JUCE's picture encoders. Each
// function fills the folder of one target (or two that share a format). Main thread.

#include <cstdint>
#include <string>
#include <vector>

class SeedFolder
{
public:
    explicit SeedFolder(std::string folderPath);

    // Writes one seed; the name says what it is.
    void add(const std::string& name, const std::vector<uint8_t>& bytes);
    void add(const std::string& name, const std::string& text);

    int written = 0;
    bool failed = false;

private:
    std::string folder;
};

void writeInstrumentSeeds(SeedFolder& instrument);
void writeWavSeeds(SeedFolder& wav);
void writeEmbeddedSeeds(SeedFolder& embedded);
void writePackSeeds(SeedFolder& pack);
void writeMidiSeeds(SeedFolder& midi);
void writeLayoutSeeds(SeedFolder& layout);
void writeStateSeeds(SeedFolder& state);

// Bytes of a file, empty when it cannot be read.
std::vector<uint8_t> fileBytes(const std::string& path);
