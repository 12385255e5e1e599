#pragma once

// Process-wide tables for pitch ratios, decibel gains and velocity curves, built once when the
// first instrument is constructed (buildSharedTables is safe to call again), and the
// pseudo-random generator that sample selection uses.

#include <cstdint>

void buildSharedTables();

// Pitch ratio of a semitone offset: from the table (one entry per cent, truncated towards zero)
// within two octaves, computed directly outside.
float ratioForSemitones(float semitones);

// Linear gain of a level in dB: from the table (one entry per 0.01 dB) from -60 to 0 dB,
// computed directly outside.
float gainForDb(float db);

// Value of a velocity curve (VelocityCurve; out-of-range values read as "Weak") at a velocity 0-127.
float velocityCurveValue(int32_t curve, int velocity);

const float* pitchRatioTable();
const float* dbGainTable();
const float* velocityCurveTable(int curve); // 0 Normal, 1 Weak, 2 Strong; 128 entries each

// Uniform pseudo-random integers for sample selection, seeded from the clock. Audio thread only.
uint32_t nextRandom();
void seedRandom(uint32_t seed);
