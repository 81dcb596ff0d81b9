// Placing static overlays once every node exists: a decal finds the nearest surface within 16 units and faces away
// from it; an overlay moves onto the surface in front of it along its normal.
#include <zmftozmap/zmftozmap.h>

#include "worldrays.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mathlib/angles.h>
#include <mathlib/vectorbasis.h>

namespace
{
constexpr float kOverlaySearch = 16.0f;
constexpr float kDecalDepth = 8.0f;
constexpr float kDecalLift = 4.0f;
constexpr const char* kDecalSetName = "infodecal overlays";

const Vector kOverlaySearchDirections[] = {Vector(1, 0, 0), Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, -1, 0),
	Vector(0, 0, 1), Vector(0, 0, -1)};

bool IsNearlyZero(const Vector& v)
{
	return v.x > -0.01f && v.x < 0.01f && v.y > -0.01f && v.y < 0.01f && v.z > -0.01f && v.z < 0.01f;
}

void PlaceDecal(const CZmfWorldSurfaces& surfaces, CMapStaticOverlay* decal, CMapSelectionSet* set)
{
	const Vector origin = decal->GetOrigin();
	Vector normal(0.0f, 0.0f, 1.0f);
	// The decal goes a fixed distance off the surface it belongs to, so that its projection depth reaches that
	// surface wherever within the search it stood before; without a surface it moves off its own origin.
	Vector base = origin;
	float best = kOverlaySearch;
	for (const Vector& direction : kOverlaySearchDirections)
	{
		ZmfWorldHit_t hit;
		if (!surfaces.Trace(origin, direction * kOverlaySearch, true, hit))
			continue;
		const float distance = (hit.m_vPoint - origin).Length();
		if (distance < best)
		{
			best = distance;
			normal = hit.m_vNormal;
			base = hit.m_vPoint;
		}
	}
	decal->SetProjectionFar(kDecalDepth);
	decal->SetOrigin(base + normal * kDecalLift);

	Vector right = CrossProduct(normal, Vector(0.0f, 0.0f, 1.0f));
	if (IsNearlyZero(right))
		right = Vector(0.0f, 1.0f, 0.0f);
	else
		NormalizeVectorInPlace(right);
	Vector third = CrossProduct(right, normal);
	NormalizeVectorInPlace(third);
	matrix3x4_t rotation;
	MatrixFromAxesAndOrigin(Vector(0.0f, 0.0f, 0.0f), third, right, normal, rotation);
	decal->SetAngles(MatrixToAngles(rotation));

	if (set)
	{
		CObjectSelectionSet one(decal);
		set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
	}
}

void PlaceOverlay(const CZmfWorldSurfaces& surfaces, CMapStaticOverlay* overlay)
{
	Vector normal;
	AnglesToVectors(overlay->GetAngles(), nullptr, nullptr, &normal);
	const Vector origin = overlay->GetOrigin();
	ZmfWorldHit_t hit;
	if (!surfaces.Trace(origin + normal * kOverlaySearch, normal * (-2.0f * kOverlaySearch), false, hit))
		return;
	// A surface behind the overlay is not the one it lies on.
	if (DotProduct(hit.m_vPoint - origin, normal) > 0.0f)
		overlay->SetOrigin(hit.m_vPoint + normal);
}
} // namespace

void CZMFtoZMAP::PlaceStaticOverlays()
{
	if (!m_pDoc)
		return;
	// The post-processing volume's tools cube is no surface.
	const CZmfWorldSurfaces surfaces(m_pDoc, m_pPostProcessVolume);
	CMapSelectionSet* decalSet = nullptr;
	for (CMapStaticOverlay* overlay : m_StaticOverlays)
	{
		if (!overlay)
			continue;
		if (overlay->GetProjectionFar() < kOverlaySearch)
		{
			CMapRootElement* root = m_pDoc->GetRootElement();
			if (!decalSet && root && root->GetSelectionSetManager())
				decalSet = root->GetSelectionSetManager()->GetOrCreateSelectionSet(kDecalSetName, nullptr);
			PlaceDecal(surfaces, overlay, decalSet);
		}
		else
		{
			PlaceOverlay(surfaces, overlay);
		}
	}
}
