// Shapes: everything in the scene that can be drawn and bounded.
#pragma once

#include <datamodel/dmvar.h>
#include <movieobjects/dmeclassmacros.h>

class CDmeShape : public CDmElement
{
	DME_ELEMENT_CLASS(CDmeShape, CDmElement)

public:
	void OnConstruction() override;

	// A bare shape has no extent: the origin and radius 0.
	virtual void GetBoundingSphere(Vec3D<float>& center, float& radius) const;
	virtual void GetBoundingBox(Vec3D<float>& min, Vec3D<float>& max) const;

	bool IsVisible() const { return m_bVisible; }
	void SetVisible(bool visible) { m_bVisible.Set(visible); }

private:
	CDmVar<bool> m_bVisible;
};
