// Triangle lists written into a "CDmeMesh" element for the map builder: one face set of the triangles and the
// per-vertex fields of the "bind" base state. Paths and cables hand their tubes to the builder this way.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

class CDmeMesh;

// Optional lists are used only when they hold one entry per position (tangents four floats, texture coordinates two
// per vertex); tint colours and tint alphas make one four-float "VertexPaintTintColor$0" field together. Fewer than
// three indices add nothing.
struct DmeMeshTriangles_t
{
	const char* m_pszMaterial = nullptr;
	const CUtlVector<int32>* m_pIndices = nullptr;
	const CUtlVector<Vector>* m_pPositions = nullptr;
	const CUtlVector<Vector>* m_pNormals = nullptr;
	const CUtlVector<float>* m_pTangents = nullptr;
	const CUtlVector<float>* m_pTexCoords = nullptr;
	const CUtlVector<Vector>* m_pTintColors = nullptr;
	const CUtlVector<float>* m_pTintAlphas = nullptr;
};

void FillDmeMeshFromTriangles(CDmeMesh* mesh, const DmeMeshTriangles_t& triangles);
