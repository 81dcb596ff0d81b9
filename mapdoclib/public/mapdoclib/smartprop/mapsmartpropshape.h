// The input shapes of a smart-prop node: one shape object per shape reference, refreshed from the referenced node in
// the update job and handed to the evaluation, which finds them by name. Paths are the one shape kind with data; a
// mesh input has no shape object.
#pragma once

#include <mathlib/pathcurve.h>
#include <smartprops/smartpropshape.h>

class CMapNode;

class IMapSmartPropShape
{
public:
	virtual ~IMapSmartPropShape() = default;
	// Replaces the shape's data by what the node offers; a node of the wrong kind, or none, leaves it empty.
	virtual void SetPath(CMapNode* node) = 0;
	// The shape as the evaluation sees it.
	virtual ISmartPropShape* AsSmartPropShape() = 0;
};

// A path input: a copy of the referenced path's curve in the path's own space.
class CMapSmartPropShapePath final : public IMapSmartPropShape, public ISmartPropShapePath
{
public:
	void SetPath(CMapNode* node) override;
	ISmartPropShape* AsSmartPropShape() override { return static_cast<ISmartPropShapePath*>(this); }

	const CPathCurve& GetPathSpline() const { return m_Path; }
	// The evaluation's name for the same curve.
	const CPathCurve& GetPathData() const override { return m_Path; }

private:
	CPathCurve m_Path;
};

// The evaluation's view of a node's shape object; null for a missing one (a mesh input).
inline ISmartPropShape* AsSmartPropShape(IMapSmartPropShape* shape)
{
	return shape ? shape->AsSmartPropShape() : nullptr;
}
