// The quadric simplifier in its plain form, for tests to compare the library's with (positions and indices only).
#pragma once

class CMesh;

void ReferenceSimplifyTriangleMesh(CMesh& out, const CMesh& in, float flMaxError, int nMaxCollapses);
