// The locator node: a transform node shown by a helper model that its owner node places.
#include <mapdoclib/transform/maplocator.h>

#include "helpermodelinstance.h"
#include "localboxbounds.h"

#include <datamodel/dmelementfactory.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/render/dravikmodelinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/transform/mapsnappoints.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

#include <cstring>
#include <toolrenderutils/toolrendercontext.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapLocator, CMapLocator, CMapTransform, 0)

const CMapClassInfo& CMapLocator::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapLocator", "CMapTransform", &CMapLocator::CreateNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("Locator"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapLocatorRegistration(&CMapLocator::GetClassInfo);

CMapNode* CMapLocator::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeOfType<CMapLocator>(file, name, fileName, line);
}

bool CMapLocator::IsKindOfMapClassByName(const char* name) const
{
	// The name test takes in the kinds of the base class, so a locator also answers to
	// "CMapTransform". A null name skips the first comparison and reaches the base, which returns
	// false for it.
	return (name && Z_stricmp_fast(name, "CMapLocator") == 0) || CMapTransform::IsKindOfMapClassByName(name);
}

// The helper model ------------------------------------------------------------------------------------------------------

bool CMapLocator::GetHelperModel(CResourceNameTyped* out) const
{
	// Parsed once; every call hands out a copy.
	static const CResourceNameTyped s_Default = [] {
		CResourceNameTyped name;
		name.SetName(DEFAULT_HELPER_MODEL);
		return name;
	}();
	*out = s_Default;
	return true;
}

void CMapLocator::GetDisplayScale(Vector* out) const
{
	*out = Vector(1.0f, 1.0f, 1.0f);
}

void CMapLocator::GetDisplayColor(Color* out) const
{
	*out = Color(255, 255, 255, 255);
}

CMapLocator::~CMapLocator()
{
	// Needed for a node destroyed without UnregisterRenderables; after that call the pointer is
	// already null and nothing is freed twice.
	ReleaseHelperModel();
}

void CMapLocator::ReleaseHelperModel()
{
	// The node owns the instance. Setting the pointer to null lets this run repeatedly, and Render
	// and HitTest then skip the model.
	delete m_pHelperModel;
	m_pHelperModel = nullptr;
}

void CMapLocator::RefreshHelperModel()
{
	// Brings the shown instance in line with GetHelperModel, which a derived class can answer with
	// false to show nothing. The render state is marked dirty just when an instance is dropped or
	// replaced, so calling this again without a change costs a name comparison.
	CResourceNameTyped name;
	if (!GetHelperModel(&name))
	{
		if (m_pHelperModel)
		{
			ReleaseHelperModel();
			MarkRenderDirty(1);
		}
		return;
	}
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (m_pHelperModel && resources && m_pHelperModel->GetResource())
	{
		CResourceNameTyped shown;
		shown.SetName(resources->GetName(m_pHelperModel->GetResource()));
		// The hash and type code settle most mismatches cheaply; the string comparison rules out
		// two names that share a hash.
		if (shown.GetNameHash() == name.GetNameHash() && shown.GetTypeCode() == name.GetTypeCode() &&
			std::strcmp(shown.GetName(), name.GetName()) == 0)
			return;
	}
	if (name.IsEmpty())
		return;
	// A model that cannot be loaded leaves the current instance as it is.
	if (CDravikModelInstance* instance = CreateHelperModelInstance(this, name, "MapLoctorModel", Vector(0, 0, 0)))
	{
		// The old instance is released only once the new one exists, and before the pointer is
		// overwritten, which would otherwise leak it.
		ReleaseHelperModel();
		m_pHelperModel = instance;
		MarkRenderDirty(1);
	}
}

void CMapLocator::RegisterRenderables(CMapDoc* doc)
{
	CMapTransform::RegisterRenderables(doc);
	RefreshHelperModel();
}

void CMapLocator::UnregisterRenderables(CMapDoc* doc)
{
	CMapTransform::UnregisterRenderables(doc);
	ReleaseHelperModel();
}

// Drawing, picking, bounds -----------------------------------------------------------------------------------------------

void CMapLocator::GetHelperModelMatrix(matrix3x4_t& out) const
{
	// Render and HitTest both take their matrix from here, so what can be picked lines up with
	// what is drawn. The display scale multiplies the axes on top of the node's own scales.
	GetLocalMatrixScaled(out);
	Vector displayScale;
	GetDisplayScale(&displayScale);
	ScaleMatrixAxes(displayScale, out);
}

void CMapLocator::Render(CToolRenderContext* context)
{
	if (!context || !IsVisible() || !m_pHelperModel)
		return;
	// DrawsOnlyInFlaggedViews holds a locator back only in a view whose record turns drawing off; the render
	// contexts of this library carry no view record, so every visible locator is drawn.
	matrix3x4_t m;
	GetHelperModelMatrix(m);
	// Each push needs the pop below; an early return between them would leave later nodes drawn
	// under this matrix.
	context->PushTransformConcat(m);
	Color color;
	GetDisplayColor(&color);
	m_pHelperModel->SetRenderParameters(nullptr);
	// The tint is set at each draw, so a new display colour needs a redraw but no new instance.
	m_pHelperModel->SetTint(color);
	m_pHelperModel->Render(context);
	context->PopTransform();
}

void CMapLocator::HitTest(CHitTestContext* context)
{
	CMapTransform::HitTest(context);
	if (!context || !m_pHelperModel || !IsVisible())
		return;
	matrix3x4_t m;
	GetHelperModelMatrix(m);
	m_pHelperModel->HitTest(*context, static_cast<IHitTestable*>(this), m, nullptr);
}

void CMapLocator::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// Without a model the box stays a point at the node's origin. With one, the model box is
	// multiplied per axis by both scales: x from -8 to 8 with display scale 2 and node scale 3
	// becomes -48 to 48.
	Vector mins(0, 0, 0), maxs(0, 0, 0);
	if (m_pHelperModel)
		m_pHelperModel->GetBounds(mins, maxs);
	Vector displayScale;
	GetDisplayScale(&displayScale);
	const Vector& scales = GetScales();
	for (int i = 0; i < 3; ++i)
	{
		mins[i] *= displayScale[i] * scales[i];
		maxs[i] *= displayScale[i] * scales[i];
	}
	SetOwnBoundsFromLocalBox(*this, mins, maxs, world, local);
}

void CMapLocator::CollectSnapPoints(MapSnapPointList_t* out)
{
	if (!out)
		return;
	// The point is appended and earlier entries stay. The reference is valid only until the list
	// grows again, so it is filled in at once.
	MapSnapPoint_t& point = out->m_Points[out->m_Points.AddToTail()];
	point.m_nKind = MAP_SNAP_POINT_ORIGIN;
	point.m_vPosition = GetOrigin();
}
