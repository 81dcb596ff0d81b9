// The sample store of a paintable terrain layer: 64 x 64 data blocks, each with the box of its changed cells, and the
// LZ4 sample stream of the map file.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#include <climits>

constexpr int32 kPaintableBlockSide = 64;
constexpr int32 kPaintableBlockCells = kPaintableBlockSide * kPaintableBlockSide;
constexpr int32 kPaintableMaxFloatsPerSample = 16;

struct PaintableDataBlock_t
{
	int32 m_nNumFloats = 0;
	int32 m_nDirtyMinX = INT_MAX;
	int32 m_nDirtyMinY = INT_MAX;
	int32 m_nDirtyMaxX = INT_MIN;
	int32 m_nDirtyMaxY = INT_MIN;
	CUtlVector<float> m_Values;

	bool IsDirty() const { return m_nDirtyMinX != INT_MAX; }
	void MarkClean()
	{
		m_nDirtyMinX = m_nDirtyMinY = INT_MAX;
		m_nDirtyMaxX = m_nDirtyMaxY = INT_MIN;
	}
	void MarkWholeDirty()
	{
		m_nDirtyMinX = m_nDirtyMinY = 0;
		m_nDirtyMaxX = m_nDirtyMaxY = kPaintableBlockSide - 1;
	}
	void WidenDirty(int32 x, int32 y);
};

// Where one sample lives: its block, its cell in the block and the cell's column and row (row counted from the layer's
// -y edge, the storage order).
struct PaintableSampleLocation_t
{
	int32 m_nBlock = 0;
	int32 m_nCell = 0;
	int32 m_nCellX = 0;
	int32 m_nCellY = 0;
};

// True when a grid of width x height samples of numFloats values can be held: each side within the 16,384 samples that
// 16-bit block numbers address, and its stored stream (four bytes a value) within what one LZ4 block holds. An empty
// grid (a side of 0 or less) fits.
bool PaintableGridFits(int32 width, int32 height, int32 numFloats);

class CPaintableBlockGrid
{
public:
	// Zero-fills a grid of width x height samples of numFloats values. A side of 0 (or less) leaves no blocks; a grid
	// that does not fit (PaintableGridFits) leaves no blocks and answers false.
	bool Reset(int32 width, int32 height, int32 numFloats);
	void Clear();

	int32 GetWidth() const { return m_nWidth; }
	int32 GetHeight() const { return m_nHeight; }
	int32 GetNumFloats() const { return m_nNumFloats; }
	int32 GetBlocksX() const { return m_nBlocksX; }
	int32 GetBlocksY() const { return m_nBlocksY; }
	int32 GetBlockCount() const { return m_Blocks.Count(); }
	bool HasSamples() const { return m_Blocks.Count() > 0; }
	PaintableDataBlock_t& GetBlock(int32 i) { return m_Blocks[i]; }
	const PaintableDataBlock_t& GetBlock(int32 i) const { return m_Blocks[i]; }

	// False for an index outside the grid.
	bool Locate(int32 sampleIndex, PaintableSampleLocation_t* out) const;
	// Writes numFloats values and widens the block's changed box; an index outside the grid is skipped.
	bool WriteSample(int32 sampleIndex, const float* values);
	// Reads numFloats values; zeros for an index outside the grid.
	void ReadSample(int32 sampleIndex, float* out) const;
	// The distinct blocks of the samples, ascending; indices outside the grid are left out.
	void CollectBlocks(const int32* sampleIndices, int32 count, CUtlVector<int32>* out) const;
	// Copies another grid's blocks (values and channel counts) and marks every block wholly changed.
	void CopyBlocksFrom(const CPaintableBlockGrid& other);
	// Samples of the grid whose first value is not 0.0 (a NaN counts), read from the blocks in place.
	int64 CountSamplesWithNonZeroFirstValue() const;

private:
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nNumFloats = 1;
	int32 m_nBlocksX = 0;
	int32 m_nBlocksY = 0;
	CUtlVector<PaintableDataBlock_t> m_Blocks;
};

// The stored sample stream: floats as little-endian IEEE singles, compressed to one raw LZ4 block (high-compression
// routine, level -1). False when the stream is too large for the compressor or does not compress below its bound.
bool CompressPaintableSampleStream(const float* values, int64 count, CUtlVector<uint8>* out);
// Decodes a raw LZ4 block that must hold exactly expectedCount floats; false (out emptied) for a block that fails to
// decode, decodes to another length, or a count too large to hold.
bool DecompressPaintableSampleStream(const void* data, int64 size, int64 expectedCount, CUtlVector<float>* out);
