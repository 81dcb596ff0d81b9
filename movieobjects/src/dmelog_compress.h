// Building the compressed key block of position and rotation layers (the layout is described beside its reader in
// dmelog_compressed.h): each channel quantised to signed 16-bit steps from key 0, runs of equal steps collapsed.
#pragma once

#include <mathlib/quaternion.h>
#include <mathlib/vector.h>

class CUtlBinaryBlock;

// The largest quantisation step Compress accepts on any channel.
constexpr float COMPRESSION_MAX_STEP = 0.1f;

// Builds the block for the values into block; leaves block untouched (empty for a fresh one) when there are fewer
// than three values or a channel would need a step above maxStep (with a warning line). True when a block was built.
bool CompressValues(const Vec3D<float>* pValues, int count, CUtlBinaryBlock& block, float maxStep);
bool CompressValues(const QuaternionStorage* pValues, int count, CUtlBinaryBlock& block, float maxStep);

// A deviation in whole steps, truncated toward zero and held inside int16; a NaN deviation gives 0 (the origin).
int16 QuantiseDeviation(float deviation, float step);

// The run encoding of one channel's quantised values, appended at pOut; the number of bytes written (at most
// 2 x count plus 2 per run).
int EncodeQuantisedRuns(const int16* pValues, int count, uint8* pOut);
