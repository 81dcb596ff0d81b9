// Quadric-error simplification of position-only triangle meshes.
#pragma once

class CMesh;

// Collapses edges in order of increasing quadric error until the cheapest remaining collapse would cost more
// than flMaxError, or nMaxCollapses collapses were made (a negative count allows vertex count - 4). Meshes below
// 4 vertices or 2 triangles, or a maximum error that is not positive, come back as a full copy.
void SimplifyTriangleMesh(CMesh& out, const CMesh& in, float flMaxError, int nMaxCollapses = -1);
