/*
 * Tests batches of moved triangle faces and gives each request a reject flag and a cost term.
 * RunFaceTests and RunFaceTestsToTarget choose between two paths: a scalar loop over
 * RunOneFaceTest, and an AVX2 kernel that RunLanes feeds one four-lane block at a time. Both paths
 * must keep the same order of arithmetic, so a change to a formula in one has to be made in the
 * other. The to-target variants override the moved corner as it is read and leave the blocks
 * unchanged, so the same blocks can be run again with another target.
 */
#include "meshsimplify_facetests.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FACETESTS_HAVE_LANES 1
#else
#define FACETESTS_HAVE_LANES 0
#endif

namespace
{
// Below this cross-product length the moved face counts as shrunk to nothing.
constexpr double kFaceTestMinLength = 5e-5;
// Below this cosine between the new and the stored normal the face has turned too far (60 degrees).
constexpr double kFaceTestMinDot = 0.5;
// With flMaxError 0.5, a ratio growing from 2 to 6 costs 4 * 0.05 * 0.5 = 0.1.
constexpr double kFaceTestPenaltyScale = 0.05;

// One request, written as the simplifier's own test is: every operation in the same order, nothing fused.
// With pTarget, the moved corner is taken from it instead of its rows.
void RunOneFaceTest(
	const FaceTestBlock_t& b, int lane, const double* pTarget, double flMaxError, double* pTerm, uint8_t* pReject)
{
	// Every row is a double, the moved slot included, which is why the slot is cast to int
	// wherever it serves as an index.
	auto row = [&](int r) { return b.m_Rows[r][lane]; };
	double c[3][3];
	for (int k = 0; k < 3; ++k)
	{
		for (int j = 0; j < 3; ++j)
			c[k][j] = row(FACETEST_CORNERS + k * 3 + j);
	}
	// A null pTarget means the rows already hold the corner's position after the move.
	if (pTarget)
	{
		for (int j = 0; j < 3; ++j)
			c[int(row(FACETEST_MOVED))][j] = pTarget[j];
	}
	const double e1x = c[1][0] - c[0][0], e1y = c[1][1] - c[0][1], e1z = c[1][2] - c[0][2];
	const double e2x = c[2][0] - c[0][0], e2y = c[2][1] - c[0][1], e2z = c[2][2] - c[0][2];
	const double nx = e1y * e2z - e1z * e2y;
	const double ny = e1z * e2x - e1x * e2z;
	const double nz = e1x * e2y - e1y * e2x;
	// The cross product's length is twice the face's area: corners (0,0,0), (1,0,0), (0,1,0) give
	// the normal (0,0,1) and length 1, for an area of 0.5.
	const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
	const double inv = 1.0 / len;
	const double dot =
		nx * inv * row(FACETEST_NORMAL) + ny * inv * row(FACETEST_NORMAL + 1) + nz * inv * row(FACETEST_NORMAL + 2);
	// Written as a negated >= so that a NaN length rejects too. A zero length makes inv infinite
	// and dot NaN, and the length test alone then rejects the face.
	const bool rejects = !(len >= kFaceTestMinLength) || dot < kFaceTestMinDot;

	// Side k runs from corner k to corner k + 1; the one across the moved corner keeps its length.
	const int moved = int(row(FACETEST_MOVED));
	// For moved 0 this gives across 1 (corner 1 to 2) and before 2 (corner 2 to 0), while side 0
	// leaves the moved corner. The three indices always differ, so every entry of sides is filled.
	const int across = moved == 2 ? 0 : moved + 1;
	const int before = moved == 0 ? 2 : moved - 1;
	auto sideLength = [&](int k) {
		const double* p = c[k];
		const double* q = c[k == 2 ? 0 : k + 1];
		const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
		return std::sqrt(dx * dx + dy * dy + dz * dz);
	};
	double sides[3];
	sides[across] = row(FACETEST_KEPT_SIDE);
	sides[before] = sideLength(before);
	sides[moved] = sideLength(moved);
	const double sa = sides[0], sb = sides[1], sc = sides[2];
	const double s = 0.5 * (sa + sb + sc);
	// Circumradius over twice the inradius: 1 for an equilateral face and larger the thinner it
	// gets. Sides 3, 4, 5 give s = 6 and 60 / (8 * 3 * 2 * 1) = 1.25.
	const double ratioAfter = sa * sb * sc / (8.0 * (s - sa) * (s - sb) * (s - sc));
	const double ratioBefore = row(FACETEST_RATIO_BEFORE);
	// Used only when the ratio grows. Otherwise the term is -0.0, which leaves any sum it is added
	// to unchanged, even a sum of -0.0; a NaN ratio fails the comparison and ends there as well.
	const double grown = (ratioAfter - ratioBefore) * kFaceTestPenaltyScale * flMaxError;
	*pTerm = rejects ? 0.0 : ratioBefore < ratioAfter ? grown : -0.0;
	*pReject = rejects ? 1 : 0;
}

#if FACETESTS_HAVE_LANES
// The four lanes' reject flags as bytes, by the mask of the lanes that reject.
constexpr uint8_t kRejectBytes[16][kFaceTestLanes] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0},
	{0, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1},
	{0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};

// (x * x + y * y) + z * z.
__attribute__((target("avx2"), always_inline)) inline __m256d LengthSqrAVX2(__m256d x, __m256d y, __m256d z)
{
	// Separate multiplies and adds, summed left to right as in RunOneFaceTest; a fused
	// multiply-add would round once instead of twice and could change the last bit.
	return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z));
}

// With kToTarget, the moved corner of every request is pTarget instead of its rows.
template <bool kToTarget>
__attribute__((target("avx2"))) void RunFaceTestBlocksAVX2(const FaceTestBlock_t* pBlocks, size_t nBlocks,
	const double* pTarget, double flMaxError, double* pTerms, uint8_t* pRejects)
{
	// pTarget is read only when kToTarget is set, since RunFaceTestsLanes passes null.
	const __m256d tx = _mm256_set1_pd(kToTarget ? pTarget[0] : 0.0);
	const __m256d ty = _mm256_set1_pd(kToTarget ? pTarget[1] : 0.0);
	const __m256d tz = _mm256_set1_pd(kToTarget ? pTarget[2] : 0.0);
	const __m256d minLength = _mm256_set1_pd(kFaceTestMinLength);
	const __m256d minDot = _mm256_set1_pd(kFaceTestMinDot);
	const __m256d one = _mm256_set1_pd(1.0);
	const __m256d half = _mm256_set1_pd(0.5);
	const __m256d eight = _mm256_set1_pd(8.0);
	const __m256d scale = _mm256_set1_pd(kFaceTestPenaltyScale);
	const __m256d maxError = _mm256_set1_pd(flMaxError);
	const __m256d negZero = _mm256_set1_pd(-0.0);
	const __m256d slot0 = _mm256_setzero_pd();
	const __m256d slot1 = _mm256_set1_pd(1.0);
	const __m256d slot2 = _mm256_set1_pd(2.0);
	for (size_t i = 0; i < nBlocks; ++i)
	{
		const FaceTestBlock_t& b = pBlocks[i];
		// These loads require 32-byte alignment. The alignas on FaceTestBlock_t provides it for
		// every row, as a row is four doubles, exactly 32 bytes.
		__m256d c0x = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS]), c0y = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 1]),
				c0z = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 2]);
		__m256d c1x = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 3]), c1y = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 4]),
				c1z = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 5]);
		__m256d c2x = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 6]), c2y = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 7]),
				c2z = _mm256_load_pd(b.m_Rows[FACETEST_CORNERS + 8]);
		const __m256d moved = _mm256_load_pd(b.m_Rows[FACETEST_MOVED]);
		// Exact comparison works because the slots are the whole numbers 0, 1 and 2, which a
		// double holds exactly. The side blends below treat a lane in neither mask as slot 2.
		const __m256d is0 = _mm256_cmp_pd(moved, slot0, _CMP_EQ_OQ);
		const __m256d is1 = _mm256_cmp_pd(moved, slot1, _CMP_EQ_OQ);
		if constexpr (kToTarget)
		{
			const __m256d is2 = _mm256_cmp_pd(moved, slot2, _CMP_EQ_OQ);
			// A blend takes its second operand where the mask is set, so each lane swaps in the
			// target for its own moved corner only, and the four lanes may have different slots.
			c0x = _mm256_blendv_pd(c0x, tx, is0), c0y = _mm256_blendv_pd(c0y, ty, is0), c0z = _mm256_blendv_pd(c0z, tz, is0);
			c1x = _mm256_blendv_pd(c1x, tx, is1), c1y = _mm256_blendv_pd(c1y, ty, is1), c1z = _mm256_blendv_pd(c1z, tz, is1);
			c2x = _mm256_blendv_pd(c2x, tx, is2), c2y = _mm256_blendv_pd(c2y, ty, is2), c2z = _mm256_blendv_pd(c2z, tz, is2);
		}
		const __m256d e1x = _mm256_sub_pd(c1x, c0x), e1y = _mm256_sub_pd(c1y, c0y), e1z = _mm256_sub_pd(c1z, c0z);
		const __m256d e2x = _mm256_sub_pd(c2x, c0x), e2y = _mm256_sub_pd(c2y, c0y), e2z = _mm256_sub_pd(c2z, c0z);
		const __m256d nx = _mm256_sub_pd(_mm256_mul_pd(e1y, e2z), _mm256_mul_pd(e1z, e2y));
		const __m256d ny = _mm256_sub_pd(_mm256_mul_pd(e1z, e2x), _mm256_mul_pd(e1x, e2z));
		const __m256d nz = _mm256_sub_pd(_mm256_mul_pd(e1x, e2y), _mm256_mul_pd(e1y, e2x));
		const __m256d len = _mm256_sqrt_pd(LengthSqrAVX2(nx, ny, nz));
		const __m256d inv = _mm256_div_pd(one, len);
		const __m256d dot = _mm256_add_pd(
			_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(nx, inv), _mm256_load_pd(b.m_Rows[FACETEST_NORMAL])),
				_mm256_mul_pd(_mm256_mul_pd(ny, inv), _mm256_load_pd(b.m_Rows[FACETEST_NORMAL + 1]))),
			_mm256_mul_pd(_mm256_mul_pd(nz, inv), _mm256_load_pd(b.m_Rows[FACETEST_NORMAL + 2])));
		// Not-greater-or-equal is true for NaN as well, as !(len >= min) is.
		const __m256d rejects =
			_mm256_or_pd(_mm256_cmp_pd(len, minLength, _CMP_NGE_UQ), _mm256_cmp_pd(dot, minDot, _CMP_LT_OQ));

		// The squared lengths of the three sides, each side k from corner k to corner k + 1.
		const __m256d l0 = LengthSqrAVX2(e1x, e1y, e1z);
		const __m256d l1 = LengthSqrAVX2(_mm256_sub_pd(c2x, c1x), _mm256_sub_pd(c2y, c1y), _mm256_sub_pd(c2z, c1z));
		const __m256d l2 = LengthSqrAVX2(_mm256_sub_pd(c0x, c2x), _mm256_sub_pd(c0y, c2y), _mm256_sub_pd(c0z, c2z));
		// Only the two sides at the moved corner are measured: the side from it and the side into it.
		const __m256d fromMoved = _mm256_sqrt_pd(_mm256_blendv_pd(_mm256_blendv_pd(l2, l1, is1), l0, is0));
		// Choosing among the squared lengths first leaves two square roots per block instead of
		// three. For moved 1, the side from the corner is l1 and the side into it is l0.
		const __m256d intoMoved = _mm256_sqrt_pd(_mm256_blendv_pd(_mm256_blendv_pd(l1, l0, is1), l2, is0));
		const __m256d kept = _mm256_load_pd(b.m_Rows[FACETEST_KEPT_SIDE]);
		// moved 0: (from, kept, into); moved 1: (into, from, kept); moved 2: (kept, into, from).
		const __m256d sa = _mm256_blendv_pd(_mm256_blendv_pd(kept, intoMoved, is1), fromMoved, is0);
		const __m256d sb = _mm256_blendv_pd(_mm256_blendv_pd(intoMoved, fromMoved, is1), kept, is0);
		const __m256d sc = _mm256_blendv_pd(_mm256_blendv_pd(fromMoved, kept, is1), intoMoved, is0);
		// The sides were put back into slot order because rounding depends on the order of the sum
		// and the products; using from, kept, into directly could differ from the scalar result in
		// the last bit.
		const __m256d s = _mm256_mul_pd(half, _mm256_add_pd(_mm256_add_pd(sa, sb), sc));
		const __m256d num = _mm256_mul_pd(_mm256_mul_pd(sa, sb), sc);
		const __m256d den = _mm256_mul_pd(
			_mm256_mul_pd(_mm256_mul_pd(eight, _mm256_sub_pd(s, sa)), _mm256_sub_pd(s, sb)), _mm256_sub_pd(s, sc));
		const __m256d ratioAfter = _mm256_div_pd(num, den);
		const __m256d ratioBefore = _mm256_load_pd(b.m_Rows[FACETEST_RATIO_BEFORE]);
		const __m256d grown = _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(ratioAfter, ratioBefore), scale), maxError);
		const __m256d term =
			_mm256_blendv_pd(negZero, grown, _mm256_cmp_pd(ratioBefore, ratioAfter, _CMP_LT_OQ));
		// Clearing all bits of a rejected lane yields +0.0, whatever infinity or NaN the ratio
		// produced there. The store is unaligned because pTerms is the caller's array.
		_mm256_storeu_pd(pTerms + i * kFaceTestLanes, _mm256_andnot_pd(rejects, term));
		// Lane k sets bit k of the mask: rejects in lanes 0 and 2 give 5, whose table entry is {1,
		// 0, 1, 0}.
		std::memcpy(pRejects + i * kFaceTestLanes, kRejectBytes[_mm256_movemask_pd(rejects)], kFaceTestLanes);
	}
}
#endif
} // namespace

// Request i is lane i % 4 of block i / 4, so request 6 is lane 2 of block 1. Exactly nCount
// results are written.
void RunFaceTestsScalar(
	const FaceTestBlock_t* pBlocks, size_t nCount, double flMaxError, double* pTerms, uint8_t* pRejects)
{
	for (size_t i = 0; i < nCount; ++i)
		RunOneFaceTest(pBlocks[i / kFaceTestLanes], int(i % kFaceTestLanes), nullptr, flMaxError, pTerms + i,
			pRejects + i);
}

// Asks the processor at run time, because the kernel is compiled for AVX2 through its own target
// attribute. Other architectures answer false at compile time.
bool FaceTestLanesSupported()
{
#if FACETESTS_HAVE_LANES
	return __builtin_cpu_supports("avx2") != 0;
#else
	return false;
#endif
}

namespace
{
template <bool kToTarget>
void RunLanes(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget, double flMaxError, double* pTerms,
	uint8_t* pRejects)
{
#if FACETESTS_HAVE_LANES
	// With nCount 10, full is 2 and rest is 2: eight results go straight to the caller and two
	// come from a third block.
	const size_t full = nCount / kFaceTestLanes;
	RunFaceTestBlocksAVX2<kToTarget>(pBlocks, full, pTarget, flMaxError, pTerms, pRejects);
	const size_t rest = nCount - full * kFaceTestLanes;
	// Without this return, a count that is a multiple of four would make the kernel read a block
	// past the last one in use.
	if (rest == 0)
		return;
	// The last block's unused lanes are tested too (they hold numbers); only the used ones are handed back.
	double terms[kFaceTestLanes];
	uint8_t rejects[kFaceTestLanes];
	// The kernel always writes four results per block, so a partial block goes through local
	// arrays to keep from writing past nCount entries of the caller's.
	RunFaceTestBlocksAVX2<kToTarget>(pBlocks + full, 1, pTarget, flMaxError, terms, rejects);
	std::memcpy(pTerms + full * kFaceTestLanes, terms, rest * sizeof(double));
	std::memcpy(pRejects + full * kFaceTestLanes, rejects, rest);
#else
	// Without a lane kernel the same entry points still work, one request at a time.
	for (size_t i = 0; i < nCount; ++i)
		RunOneFaceTest(pBlocks[i / kFaceTestLanes], int(i % kFaceTestLanes), kToTarget ? pTarget : nullptr, flMaxError,
			pTerms + i, pRejects + i);
#endif
}
} // namespace

void RunFaceTestsLanes(
	const FaceTestBlock_t* pBlocks, size_t nCount, double flMaxError, double* pTerms, uint8_t* pRejects)
{
	RunLanes<false>(pBlocks, nCount, nullptr, flMaxError, pTerms, pRejects);
}

// pTarget must not be null: RunOneFaceTest would take that as a request to use the rows.
void RunFaceTestsToTargetScalar(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget,
	double flMaxError, double* pTerms, uint8_t* pRejects)
{
	for (size_t i = 0; i < nCount; ++i)
		RunOneFaceTest(pBlocks[i / kFaceTestLanes], int(i % kFaceTestLanes), pTarget, flMaxError, pTerms + i,
			pRejects + i);
}

void RunFaceTestsToTargetLanes(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget,
	double flMaxError, double* pTerms, uint8_t* pRejects)
{
	// The kernel loads the three target values before its loop, so pTarget must be readable even
	// when nCount is 0.
	RunLanes<true>(pBlocks, nCount, pTarget, flMaxError, pTerms, pRejects);
}

void RunFaceTestsToTarget(const FaceTestBlock_t* pBlocks, size_t nCount, const double* pTarget, double flMaxError,
	double* pTerms, uint8_t* pRejects)
{
	// The processor is asked once, on the first call, and the answer is kept.
	static const bool s_bLanes = FaceTestLanesSupported();
	if (s_bLanes)
		RunFaceTestsToTargetLanes(pBlocks, nCount, pTarget, flMaxError, pTerms, pRejects);
	else
		RunFaceTestsToTargetScalar(pBlocks, nCount, pTarget, flMaxError, pTerms, pRejects);
}

void RunFaceTests(const FaceTestBlock_t* pBlocks, size_t nCount, double flMaxError, double* pTerms, uint8_t* pRejects)
{
	static const bool s_bLanes = FaceTestLanesSupported();
	if (s_bLanes)
		RunFaceTestsLanes(pBlocks, nCount, flMaxError, pTerms, pRejects);
	else
		RunFaceTestsScalar(pBlocks, nCount, flMaxError, pTerms, pRejects);
}
