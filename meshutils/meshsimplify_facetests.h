#pragma once

// The simplifier's face test (would moving one corner of a face onto a collapse's target shrink the face to nothing,
// turn it by more than 60 degrees, or make it more sliver-like?) run over a batch of requests. A collapse re-tests
// about a hundred and fifty faces; the test is bound by its square roots and divisions, which four double lanes do
// for about the price of one. Both kernels do the same IEEE operations in the same order, so they give the same bits.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kFaceTestLanes = 4;

// Four requests, one per lane; each value has its own row so that a lane kernel loads it for all four at once.
// Rows: the corners after the move in the face's corner order (x, y, z of corner 0, then of 1, then of 2), the
// face's stored unit normal, the length of the side across the moved corner (it does not change), the face's shape
// ratio before the move and the slot of the moved corner (0, 1 or 2).
enum EFaceTestRow
{
	FACETEST_CORNERS = 0,
	FACETEST_NORMAL = 9,
	FACETEST_KEPT_SIDE = 12,
	FACETEST_RATIO_BEFORE = 13,
	FACETEST_MOVED = 14,
	FACETEST_ROWS = 16 // one spare: a block is 512 bytes
};

struct alignas(32) FaceTestBlock_t
{
	double m_Rows[FACETEST_ROWS][kFaceTestLanes];
};

// Requests appended in order; request i is lane i % 4 of block i / 4.
class CFaceTestBatch
{
public:
	void Clear() { m_nCount = 0; }
	size_t Count() const { return m_nCount; }
	// Requests the blocks made so far hold.
	size_t Capacity() const { return m_nBlocks * kFaceTestLanes; }
	const FaceTestBlock_t* Blocks() const { return m_Blocks.data(); }

	// A new request: its value of row r is to be written at [r * kFaceTestLanes].
	double* Append()
	{
		const size_t block = m_nCount / kFaceTestLanes;
		if (block == m_nBlocks)
		{
			m_Blocks.emplace_back(); // zeroed: the unused lanes of a last block hold numbers
			++m_nBlocks;
		}
		return &m_Blocks[block].m_Rows[0][m_nCount++ % kFaceTestLanes];
	}
	// Blocks for nMore requests after those appended, so that the next nMore of them may take AppendReserved.
	void Reserve(size_t nMore)
	{
		const size_t blocks = (m_nCount + nMore + kFaceTestLanes - 1) / kFaceTestLanes;
		for (; m_nBlocks < blocks; ++m_nBlocks)
			m_Blocks.emplace_back();
	}
	// Leaves the rest of the last block unused, so that the next request starts a block.
	void EndBlock()
	{
		Reserve(0);
		m_nCount = (m_nCount + kFaceTestLanes - 1) / kFaceTestLanes * kFaceTestLanes;
	}
	// Append within what Reserve made room for: no block to add, no check.
	double* AppendReserved()
	{
		const size_t i = m_nCount++;
		return &m_Blocks[i / kFaceTestLanes].m_Rows[0][i % kFaceTestLanes];
	}

private:
	std::vector<FaceTestBlock_t> m_Blocks;
	size_t m_nBlocks = 0;
	size_t m_nCount = 0;
};

// Runs nCount requests of pBlocks: pRejects[i] is 1 when request i rejects the collapse (and pTerms[i] is +0),
// else 0 and pTerms[i] is what the face adds to the cost: the growth of its shape ratio times 0.05 * flMaxError, or
// -0 when the ratio does not grow.
void RunFaceTestsScalar(
	const FaceTestBlock_t* pBlocks, size_t nCount, double flMaxError, double* pTerms, uint8_t* pRejects);
// The same in four double lanes; only where FaceTestLanesSupported().
void RunFaceTestsLanes(
	const FaceTestBlock_t* pBlocks, size_t nCount, double flMaxError, double* pTerms, uint8_t* pRejects);
bool FaceTestLanesSupported();
// The same with the moved corner of every request taken from pTarget (x, y, z) instead of its rows: the requests of
// one vertex's faces are written once and run for each target the vertex may move to.
void RunFaceTestsToTargetScalar(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget,
	double flMaxError, double* pTerms, uint8_t* pRejects);
void RunFaceTestsToTargetLanes(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget,
	double flMaxError, double* pTerms, uint8_t* pRejects);
void RunFaceTestsToTarget(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget, double flMaxError,
	double* pTerms, uint8_t* pRejects);
// The lanes where the processor has them, else the scalar loop.
void RunFaceTests(const FaceTestBlock_t* pBlocks, size_t nCount, double flMaxError, double* pTerms, uint8_t* pRejects);
