// The document node that holds an editor mesh, as the mesh sees it: where the mesh sits in the world and which
// lattice deformer bends it. Mesh nodes implement it; tests give their own.
#pragma once

struct matrix3x4_t;
class CLatticeDeformer;

class IDravikMeshOwner
{
public:
	// The node's local matrix (mesh space to the node's parent space).
	virtual void GetMeshLocalMatrix(matrix3x4_t& out) const = 0;
	// The nearest active lattice deformer above the node, or null.
	virtual const CLatticeDeformer* GetMeshActiveDeformer() const = 0;

protected:
	~IDravikMeshOwner() = default;
};
