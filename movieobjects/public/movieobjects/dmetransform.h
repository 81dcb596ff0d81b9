// The transform element: a position and an orientation, optionally a per-axis ("vscale") or uniform ("scale")
// scale, placing a DAG node relative to its parent.
#pragma once

#include <mathlib/quaternion.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeDag;

class CDmeTransform : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeTransform, CDmElement)

	void OnConstruction() override;
	// Every change is passed on to the elements that refer to the transform, so its node hears of it.
	void OnAttributeChanged(CDmAttribute* pAttribute) override;

	// The matrix of orientation, position and the scale attribute that is present ("vscale" first).
	void GetTransform(matrix3x4_t& out) const;
	// Splits the matrix into scale, rotation and translation; a non-uniform scale goes to "vscale", a uniform one
	// other than 1 to "scale" (created when missing); an existing scale attribute is never removed.
	void SetTransform(const matrix3x4_t& matrix);

	void SetPosition(const Vector& position);
	void SetOrientation(const Quaternion& orientation);
	const Vector& GetPosition() const { return m_Position; }
	const Quaternion& GetOrientation() const { return m_Orientation; }
	CDmAttribute* GetPositionAttribute() const { return m_pPosition; }
	CDmAttribute* GetOrientationAttribute() const { return m_pOrientation; }

private:
	Vector m_Position;
	Quaternion m_Orientation;
	CDmAttribute* m_pPosition = nullptr;
	CDmAttribute* m_pOrientation = nullptr;
	// Set while a change is passed on: transforms that refer to each other in a loop pass it on once.
	bool m_bNotifying = false;
};

// The first node of the transform's own file that holds it through an attribute named "transform".
CDmeDag* FindDagForTransform(CDmeTransform* pTransform);
