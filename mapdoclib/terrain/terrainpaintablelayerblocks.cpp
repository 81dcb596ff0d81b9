// The block store of paintable terrain layers and the LZ4 stream of their stored samples.
#include <mapdoclib/terrain/terrainpaintableblocks.h>

#include <plinth0/compression.h>

#include <algorithm>
#include <climits>
#include <cstring>

void PaintableDataBlock_t::WidenDirty(int32 x, int32 y)
{
	if (x < m_nDirtyMinX)
		m_nDirtyMinX = x;
	if (y < m_nDirtyMinY)
		m_nDirtyMinY = y;
	if (x > m_nDirtyMaxX)
		m_nDirtyMaxX = x;
	if (y > m_nDirtyMaxY)
		m_nDirtyMaxY = y;
}

bool PaintableGridFits(int32 width, int32 height, int32 numFloats)
{
	if (width <= 0 || height <= 0)
		return true;
	// Block numbers and cells are 16-bit: 256 x 256 blocks of 64 samples a side is all there can be.
	if (width > 256 * kPaintableBlockSide || height > 256 * kPaintableBlockSide)
		return false;
	// The map file keeps the whole grid as one LZ4 block: a grid whose stream no block can hold could be neither
	// saved nor loaded, and at 16 values a sample it would ask for 16 GiB.
	const int64 bytes = int64(width) * int64(height) * int64(numFloats < 1 ? 1 : numFloats) * int64(sizeof(float));
	return bytes <= int64(INT_MAX) && Z_LZ4_compressBound(int(bytes)) > 0;
}

void CPaintableBlockGrid::Clear()
{
	m_nWidth = m_nHeight = 0;
	m_nBlocksX = m_nBlocksY = 0;
	m_Blocks.Purge();
}

bool CPaintableBlockGrid::Reset(int32 width, int32 height, int32 numFloats)
{
	m_nNumFloats = numFloats < 1 ? 1 : (numFloats > kPaintableMaxFloatsPerSample ? kPaintableMaxFloatsPerSample : numFloats);
	if (width <= 0 || height <= 0)
	{
		Clear();
		return true;
	}
	if (!PaintableGridFits(width, height, m_nNumFloats))
	{
		Clear();
		return false;
	}
	m_nWidth = width;
	m_nHeight = height;
	m_nBlocksX = ((width - 1) >> 6) + 1;
	m_nBlocksY = ((height - 1) >> 6) + 1;
	m_Blocks.SetCount(m_nBlocksX * m_nBlocksY);
	for (int32 i = 0; i < m_Blocks.Count(); ++i)
	{
		PaintableDataBlock_t& block = m_Blocks[i];
		block.m_nNumFloats = m_nNumFloats;
		block.m_Values.SetCount(kPaintableBlockCells * m_nNumFloats);
		memset(block.m_Values.Base(), 0, sizeof(float) * size_t(block.m_Values.Count()));
		block.MarkClean();
	}
	return true;
}

bool CPaintableBlockGrid::Locate(int32 sampleIndex, PaintableSampleLocation_t* out) const
{
	if (m_Blocks.Count() == 0 || sampleIndex < 0 || int64(sampleIndex) >= int64(m_nWidth) * int64(m_nHeight))
		return false;
	const int32 x = sampleIndex % m_nWidth;
	const int32 y = sampleIndex / m_nWidth;
	// Storage rows run from the -y edge; sample rows from the +y edge.
	const int32 r = m_nHeight - 1 - y;
	out->m_nCellX = x & (kPaintableBlockSide - 1);
	out->m_nCellY = r & (kPaintableBlockSide - 1);
	out->m_nBlock = (x >> 6) + (r >> 6) * m_nBlocksX;
	out->m_nCell = out->m_nCellX + out->m_nCellY * kPaintableBlockSide;
	return true;
}

bool CPaintableBlockGrid::WriteSample(int32 sampleIndex, const float* values)
{
	PaintableSampleLocation_t at;
	if (!Locate(sampleIndex, &at))
		return false;
	PaintableDataBlock_t& block = m_Blocks[at.m_nBlock];
	// A block always holds the grid's channel count (Reset keeps them equal); read that of the block to stay in it.
	const int32 n = block.m_nNumFloats < m_nNumFloats ? block.m_nNumFloats : m_nNumFloats;
	float* dst = block.m_Values.Base() + at.m_nCell * block.m_nNumFloats;
	for (int32 c = 0; c < n; ++c)
		dst[c] = values[c];
	block.WidenDirty(at.m_nCellX, at.m_nCellY);
	return true;
}

void CPaintableBlockGrid::ReadSample(int32 sampleIndex, float* out) const
{
	PaintableSampleLocation_t at;
	if (!Locate(sampleIndex, &at))
	{
		for (int32 c = 0; c < m_nNumFloats; ++c)
			out[c] = 0.0f;
		return;
	}
	const PaintableDataBlock_t& block = m_Blocks[at.m_nBlock];
	const float* src = block.m_Values.Base() + at.m_nCell * block.m_nNumFloats;
	for (int32 c = 0; c < m_nNumFloats; ++c)
		out[c] = c < block.m_nNumFloats ? src[c] : 0.0f;
}

void CPaintableBlockGrid::CollectBlocks(const int32* sampleIndices, int32 count, CUtlVector<int32>* out) const
{
	out->RemoveAll();
	if (m_Blocks.Count() == 0)
		return;
	PaintableSampleLocation_t at;
	if (count < m_Blocks.Count())
	{
		// A brush dab touches a few samples of a grid of up to 65,536 blocks: sort what it touched rather than
		// clear and scan a mark per block of the grid on every stroke.
		for (int32 k = 0; k < count; ++k)
		{
			// Neighbouring samples mostly share a block: a repeat of the last one is not listed again.
			if (Locate(sampleIndices[k], &at) && (out->Count() == 0 || out->Tail() != at.m_nBlock))
				out->AddToTail(at.m_nBlock);
		}
		std::sort(out->begin(), out->end());
		out->SetCount(int32(std::unique(out->begin(), out->end()) - out->begin()));
		return;
	}
	CUtlVector<uint8> seen;
	seen.SetCount(m_Blocks.Count());
	memset(seen.Base(), 0, size_t(seen.Count()));
	for (int32 k = 0; k < count; ++k)
	{
		if (Locate(sampleIndices[k], &at))
			seen[at.m_nBlock] = 1;
	}
	for (int32 i = 0; i < seen.Count(); ++i)
	{
		if (seen[i])
			out->AddToTail(i);
	}
}

void CPaintableBlockGrid::CopyBlocksFrom(const CPaintableBlockGrid& other)
{
	if (&other == this)
	{
		for (int32 i = 0; i < m_Blocks.Count(); ++i)
			m_Blocks[i].MarkWholeDirty();
		return;
	}
	m_nWidth = other.m_nWidth;
	m_nHeight = other.m_nHeight;
	m_nNumFloats = other.m_nNumFloats;
	m_nBlocksX = other.m_nBlocksX;
	m_nBlocksY = other.m_nBlocksY;
	m_Blocks.SetCount(other.m_Blocks.Count());
	for (int32 i = 0; i < m_Blocks.Count(); ++i)
	{
		m_Blocks[i].m_nNumFloats = other.m_Blocks[i].m_nNumFloats;
		m_Blocks[i].m_Values = other.m_Blocks[i].m_Values;
		m_Blocks[i].MarkWholeDirty();
	}
}

int64 CPaintableBlockGrid::CountSamplesWithNonZeroFirstValue() const
{
	int64 count = 0;
	for (int32 b = 0; b < m_Blocks.Count(); ++b)
	{
		const PaintableDataBlock_t& block = m_Blocks[b];
		if (block.m_nNumFloats < 1)
			continue;
		// Blocks on the +x and +y ends reach past the grid: only the cells inside it are samples.
		const int32 columns = std::min(kPaintableBlockSide, m_nWidth - (b % m_nBlocksX) * kPaintableBlockSide);
		const int32 rows = std::min(kPaintableBlockSide, m_nHeight - (b / m_nBlocksX) * kPaintableBlockSide);
		const float* values = block.m_Values.Base();
		for (int32 cy = 0; cy < rows; ++cy)
		{
			for (int32 cx = 0; cx < columns; ++cx)
			{
				if (values[(cx + cy * kPaintableBlockSide) * block.m_nNumFloats] != 0.0f)
					++count;
			}
		}
	}
	return count;
}

bool CompressPaintableSampleStream(const float* values, int64 count, CUtlVector<uint8>* out)
{
	out->RemoveAll();
	const int64 byteCount = count * int64(sizeof(float));
	if (count <= 0 || byteCount > int64(INT_MAX))
		return false;
	const int bound = Z_LZ4_compressBound(int(byteCount));
	if (bound <= 0)
		return false;
	CUtlVector<uint8> raw;
	raw.SetCount(int(byteCount));
	uint8* bytes = raw.Base();
	for (int64 i = 0; i < count; ++i)
	{
		uint32 bits;
		memcpy(&bits, &values[i], sizeof(bits));
		bytes[i * 4 + 0] = uint8(bits);
		bytes[i * 4 + 1] = uint8(bits >> 8);
		bytes[i * 4 + 2] = uint8(bits >> 16);
		bytes[i * 4 + 3] = uint8(bits >> 24);
	}
	out->SetCount(bound);
	const int written = Z_LZ4_compress_HC(bytes, out->Base(), int(byteCount), bound, -1);
	if (written <= 0 || written >= bound)
	{
		out->RemoveAll();
		return false;
	}
	out->SetCount(written);
	return true;
}

bool DecompressPaintableSampleStream(const void* data, int64 size, int64 expectedCount, CUtlVector<float>* out)
{
	out->RemoveAll();
	const int64 byteCount = expectedCount * int64(sizeof(float));
	if (!data || size <= 0 || size > int64(INT_MAX) || expectedCount <= 0 || byteCount > int64(INT_MAX))
		return false;
	CUtlVector<uint8> raw;
	raw.SetCount(int(byteCount));
	const int decoded = Z_LZ4_decompress_safe(data, raw.Base(), int(size), int(byteCount));
	if (decoded != int(byteCount))
		return false;
	out->SetCount(int(expectedCount));
	const uint8* bytes = raw.Base();
	for (int64 i = 0; i < expectedCount; ++i)
	{
		const uint32 bits = uint32(bytes[i * 4]) | (uint32(bytes[i * 4 + 1]) << 8) | (uint32(bytes[i * 4 + 2]) << 16) |
			(uint32(bytes[i * 4 + 3]) << 24);
		memcpy(&(*out)[int(i)], &bits, sizeof(bits));
	}
	return true;
}
