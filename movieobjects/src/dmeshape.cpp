// Shapes, materials, axis systems and export tags: elements that are mostly their attributes.
#include <movieobjects/dmeaxissystem.h>
#include <movieobjects/dmeexporttags.h>
#include <movieobjects/dmematerial.h>
#include <movieobjects/dmeshape.h>

#include <datamodel/dmelementfactory.h>
#include <movieobjects/dmeelementcast.h>

// Registers four element types and, as each one is constructed, binds its members to named
// attributes so that their values live in the element. Each OnConstruction runs the base class
// first and then adds its own attributes. The base shape has no geometry of its own, so its two
// bounds queries report an empty volume at the origin.
IMPLEMENT_DME_CLASS(DmeShape, CDmeShape, CDmElement)
IMPLEMENT_DME_CLASS(DmeMaterial, CDmeMaterial, CDmElement)
IMPLEMENT_DME_CLASS(DmeAxisSystem, CDmeAxisSystem, CDmElement)
IMPLEMENT_DME_CLASS(DmeExportTags, CDmeExportTags, CDmElement)

void CDmeShape::OnConstruction()
{
	BaseClass::OnConstruction();
	m_bVisible.InitAndSet(this, "visible", true);
}

void CDmeShape::GetBoundingSphere(Vec3D<float>& center, float& radius) const
{
	// A radius of zero at the origin is a valid answer, so callers get defined values even from a
	// shape without geometry.
	center = Vec3D<float>(0.0f, 0.0f, 0.0f);
	radius = 0.0f;
}

void CDmeShape::GetBoundingBox(Vec3D<float>& min, Vec3D<float>& max) const
{
	min = Vec3D<float>(0.0f, 0.0f, 0.0f);
	// Copying min makes the box a single point.
	max = min;
}

void CDmeMaterial::OnConstruction()
{
	BaseClass::OnConstruction();
	m_MtlName.Init(this, "mtlName");
}

void CDmeAxisSystem::OnConstruction()
{
	BaseClass::OnConstruction();
	m_nUpAxis.InitAndSet(this, "upAxis", 2);
	m_nForwardParity.InitAndSet(this, "forwardParity", 2);
	m_nCoordSys.InitAndSet(this, "coordSys", 0);
}

void CDmeExportTags::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Date.Init(this, "date");
	m_Time.Init(this, "time");
	m_User.Init(this, "user");
	m_Machine.Init(this, "machine");
	m_App.Init(this, "app");
	m_AppVersion.Init(this, "appVersion");
}
