// Subdivision sample blocks of the editor mesh's corner patches: typed allocation from the pools of a data type,
// resampling between levels, and the resizing every level change runs. A block is an int level followed by the
// (2^(L-1)+1)^2 samples of its patch grid; a block pointer points at its first sample.
#pragma once

#include <meshutils/polygonmeshstreams.h>

// A block of the level from the pool of that level: every sample *pFill, or zero without a fill. Null for a level
// outside 1..5. T is int, float, Vector2D, Vector or Vector4D and must match the pools' data type.
template <class T>
T* AllocateSubdivisionSampleBlock(CPolygonMeshDataPoolSet& pools, int nLevel, const T* pFill);
// Copies (same level), picks every s-th sample (coarser target) or interpolates bilinearly cell by cell (finer
// target; ints truncate each product toward zero). Nothing when either stored level lies outside 1..5.
template <class T>
void ResampleSubdivisionSampleBlock(T* pTarget, const T* pFrom);
// The block for the new level: unchanged at the same level, null at level 0; otherwise a new block (filled only
// when there was none before) holding the old samples resampled, the old block returned to its pool.
template <class T>
T* ResizeSubdivisionSampleBlock(CPolygonMeshDataPoolSet& pools, T* pBlock, int nLevel, const T* pFill);

extern template int* AllocateSubdivisionSampleBlock<int>(CPolygonMeshDataPoolSet&, int, const int*);
extern template float* AllocateSubdivisionSampleBlock<float>(CPolygonMeshDataPoolSet&, int, const float*);
extern template Vector2D* AllocateSubdivisionSampleBlock<Vector2D>(CPolygonMeshDataPoolSet&, int, const Vector2D*);
extern template Vector* AllocateSubdivisionSampleBlock<Vector>(CPolygonMeshDataPoolSet&, int, const Vector*);
extern template Vector4D* AllocateSubdivisionSampleBlock<Vector4D>(CPolygonMeshDataPoolSet&, int, const Vector4D*);
extern template void ResampleSubdivisionSampleBlock<int>(int*, const int*);
extern template void ResampleSubdivisionSampleBlock<float>(float*, const float*);
extern template void ResampleSubdivisionSampleBlock<Vector2D>(Vector2D*, const Vector2D*);
extern template void ResampleSubdivisionSampleBlock<Vector>(Vector*, const Vector*);
extern template void ResampleSubdivisionSampleBlock<Vector4D>(Vector4D*, const Vector4D*);
extern template int* ResizeSubdivisionSampleBlock<int>(CPolygonMeshDataPoolSet&, int*, int, const int*);
extern template float* ResizeSubdivisionSampleBlock<float>(CPolygonMeshDataPoolSet&, float*, int, const float*);
extern template Vector2D* ResizeSubdivisionSampleBlock<Vector2D>(CPolygonMeshDataPoolSet&, Vector2D*, int, const Vector2D*);
extern template Vector* ResizeSubdivisionSampleBlock<Vector>(CPolygonMeshDataPoolSet&, Vector*, int, const Vector*);
extern template Vector4D* ResizeSubdivisionSampleBlock<Vector4D>(CPolygonMeshDataPoolSet&, Vector4D*, int, const Vector4D*);
