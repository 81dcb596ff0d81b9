// CMapBox: a node whose extent is an oriented box centred on its origin. The box's size is the node's scales, so the
// editor's scale handles resize the box rather than scale a shape; the local matrix carries origin and angles only.
#pragma once

#include <mapdoclib/nodes/mapnode.h>

struct TransformOperation_t;

class CMapBox : public CMapNode
{
	// Not DECLARE_MAP_CLASS: a box is not a kind of "CMapNode" by map class, only by element type.
	DECLARE_MAP_ELEMENT_CLASS(CMapBox, CMapNode)
	static const char* StaticMapClassName() { return "CMapBox"; }
	const char* GetMapClassName() const override { return "CMapBox"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapBox"); }

	static const CMapClassInfo& GetClassInfo();
	static CMapNode* CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line);

	// Half the scales along each local axis.
	Vector GetLocalMaxs() const;
	Vector GetLocalMins() const;
	// The matrix a tool operation stands for when applied to a box (scale about the pivot in the operation's frame,
	// rotation about the pivot, else the stored matrix).
	static void ComputeOperationMatrix(const TransformOperation_t& operation, VMatrix& out);

	void OnConstruction() override;
	void OnDestruction() override;
	// Rotations (0x40) and scales (0x10) change the angles or the box size; flag 8 keeps the origin in place.
	void DoTransform(const VMatrix& m, int32 flags) override;
	// Builds the box's own matrix and hands it on with the operation's flags, so children receive the matrix.
	void DoTransformOperation(const MapTransformRequest_t& request) override;
	bool AppliesScaleToMatrix() const override { return false; }
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// Only the box's own class; derived classes (DECLARE_MAP_CLASS) add their own name to "CMapBox".
	bool IsKindOfMapClass(const char* name) const override { return MapClassNameEquals(name, "CMapBox"); }
	// Without case, the node's own class name or "CMapBox" (so derived classes need not override it).
	bool IsKindOfMapClassByName(const char* name) const override;
	void ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local) override;
};
